// The resource locations: their table, the names they strip, the order in which a request's
// names are tried, and the locators registered for them over the folders and the asset cache.
#include "resource/ResourceLocation.h"
#include "resource/ResourceRequest.h"

#include "util/AssetCache.h"
#include "util/Utils.h"

#include <eng/ResourceLocatorTool>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace resourcelocationtest {

using GameClient::ResourceLocation;

// Records every name it is asked for and has the names it was given.
class RecordingLocator : public eng::ResourceLocator {
public:
    explicit RecordingLocator(const std::set<std::string>& names) : m_names(names) {}

    // The name is recorded before the lookup, so misses show up in the list as well as hits. A hit
    // returns a source that carries the requested name, which lets a test tell from getName()
    // which of the tried names won.
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        asked.push_back(name);
        if (!m_names.count(name)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::FileResourceSource(name));
    }

    // Kept in call order with repeats, because the tests compare the exact sequence and a name may
    // be tried twice.
    std::vector<std::string> asked;

private:
    std::set<std::string> m_names;
};

// Builds the request that locate() takes, with the base name worked out by the location itself:
// "B.png" for Texture gives the base name "B", while "hit.ogg" for Sound stays whole. The request
// holds a pointer to the location, so the location has to outlive it.
GameClient::ResourceRequest request(const ResourceLocation& location, const std::string& name) {
    return GameClient::ResourceRequest{nullptr, &location, name, location.stripExtension(name), 1};
}

TEST(ResourceLocation, TheTableOfLocations) {
    const struct {
        // A reference, not a copy, so that the address taken in the loop is that of the location
        // itself and can be compared with the pointer in the table.
        const ResourceLocation& location;
        const char* name;
        // The kind is not the row number: Foley is the first row but has kind 2. The kinds run
        // from 0 to 23 and each appears once.
        int32_t kind;
        const char* folder;
        const char* extension;
        const char* second;
        int32_t assetType;
    } rows[] = {
        {ResourceLocation::Foley, "Foley", 2, "foley", ".", "", 18},
        {ResourceLocation::Music, "Music", 3, "music", ".", "", 26},
        {ResourceLocation::Sound, "Sound", 4, "sound", ".", "", 25},
        {ResourceLocation::Level, "Level", 19, "client_level", ".level", "", 23},
        {ResourceLocation::Model, "Model", 5, "model", ".afe", "", 0},
        {ResourceLocation::NavMesh, "NavMesh", 6, "navmesh", ".afe", "", 3},
        {ResourceLocation::Obstruction, "Obstruction", 7, "obstruction", ".afe", "", 4},
        {ResourceLocation::Particle, "Particle", 8, "particle", "", "", 14},
        {ResourceLocation::Scripts, "Scripts", 9, "client_scripts", "", "", 8},
        {ResourceLocation::Animation, "Animation", 10, "animation", ".afe", "", 20},
        {ResourceLocation::Texture, "Texture", 0, "texture", ".dds", ".png", 1},
        {ResourceLocation::Unknown, "Unknown", 11, "unknown", "", "", 8},
        {ResourceLocation::Marker, "Marker", 13, "markers", "", "", 8},
        {ResourceLocation::Loader, "Loader", 14, "loader", "", "", 8},
        {ResourceLocation::UIWidget, "UIWidget", 15, "ui/widget", "", "", 8},
        {ResourceLocation::UIPortrait, "UIPortrait", 16, "ui/portrait", "", "", 8},
        {ResourceLocation::UICursor, "UICursor", 17, "ui/cursor", "", "", 8},
        {ResourceLocation::UIStyle, "UIStyle", 20, "ui", "", "", 8},
        {ResourceLocation::Resources, "Resources", 21, "", "", "", 8},
        {ResourceLocation::Dependency, "Dependency", 22, "dependency", "", "", 27},
        {ResourceLocation::ContentZip, "ContentZip", 23, "content", "", "", 8},
        {ResourceLocation::CGO, "CGO", 12, "cgo", ".", "", 21},
        {ResourceLocation::Shader, "Shader", 18, "shader", "", "", 8},
        {ResourceLocation::Font, "Font", 1, "fonts", "", "", 8},
    };
    const size_t count = sizeof(rows) / sizeof(rows[0]);
    // This counts the rows above, not the table. Together with the null check after the loop it
    // pins the table's length, so a new location needs a row here and a new count.
    ASSERT_EQ(24u, count);
    const GameClient::AssetTypeFolders& cacheFolders = GameClient::assetCacheTypeFolders();
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        const ResourceLocation& l = rows[i].location;
        // The table holds the locations in registration order.
        EXPECT_EQ(&l, ResourceLocation::all[i]);
        EXPECT_EQ(rows[i].name, l.name);
        EXPECT_EQ(rows[i].kind, l.kind);
        EXPECT_EQ(rows[i].folder, l.folder);
        EXPECT_EQ(rows[i].extension, l.extension);
        EXPECT_EQ(rows[i].second, l.secondExtension);
        EXPECT_EQ(rows[i].assetType, l.assetType());
        // The lookup by kind and the member must agree on the asset type.
        EXPECT_EQ(rows[i].assetType, ResourceLocation::assetType(rows[i].kind));
        // The asset cache keeps each kind's files in the kind's own folder.
        if (l.assetType() != 8) {
            // Asset type 8 is shared by the kinds that have no folder in the cache, so they are
            // skipped. For the others at() throws if the type has no entry.
            EXPECT_EQ(l.folder, cacheFolders.at(l.assetType()));
        }
    }
    // The table ends in a null pointer, which loops over it rely on to stop.
    EXPECT_EQ(nullptr, ResourceLocation::all[count]);
    // Twelve rows have an asset type other than 8, all different, and each was looked up above. A
    // size of twelve therefore means the map has no further entries.
    EXPECT_EQ(12u, cacheFolders.size());
    // No row has kind 99; such a kind gets the folder of the Unknown location.
    EXPECT_EQ("unknown", ResourceLocation::folderFor(99));
}

// Stripping is case-sensitive and takes off one extension at most: "hero.png.dds" becomes
// "hero.png", not "hero". An extension of "." strips nothing, not even a trailing dot, so "step."
// stays as it is. A name that is nothing but the extension becomes empty.
TEST(ResourceLocation, StripsItsOwnExtensionsOnly) {
    const struct {
        const ResourceLocation& location;
        const char* name;
        const char* stripped;
    } cases[] = {
        {ResourceLocation::Model, "crate.afe", "crate"},
        {ResourceLocation::Model, "crate", "crate"},
        {ResourceLocation::Model, ".afe", ""},
        {ResourceLocation::Model, "crate.AFE", "crate.AFE"},
        {ResourceLocation::Texture, "hero.dds", "hero"},
        {ResourceLocation::Texture, "hero.png", "hero"},
        {ResourceLocation::Texture, "hero.PNG", "hero.PNG"},
        {ResourceLocation::Texture, "hero.png.dds", "hero.png"},
        {ResourceLocation::Level, "level.a.level", "level.a"},
        {ResourceLocation::Foley, "step.", "step."},
        {ResourceLocation::Music, "theme.ogg", "theme.ogg"},
        {ResourceLocation::Sound, "hit.", "hit."},
        {ResourceLocation::CGO, "fx.boom", "fx.boom"},
        {ResourceLocation::Shader, "scene.blur.frag", "scene.blur.frag"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.stripped, c.location.stripExtension(c.name)) << c.location.name << " " << c.name;
}

// The full name is tried first when it differs from its base name. "B.png" has the base name "B",
// so the order is "B.png", then "B.dds" and "B.png" built from the base, then "B". "crate" is its
// own base name, so the search begins with "crate.afe". The search ends at the first hit.
TEST(ResourceLocation, LocateTriesTheNameThenEachExtensionThenTheBaseName) {
    const struct {
        const ResourceLocation& location;
        const char* requested;
        std::set<std::string> present;
        std::vector<std::string> asked;
        const char* found; // empty: nothing
    } cases[] = {
        {ResourceLocation::Texture, "B", {"B.png"}, {"B.dds", "B.png"}, "B.png"},
        {ResourceLocation::Texture, "B", {"B.dds", "B.png"}, {"B.dds"}, "B.dds"},
        {ResourceLocation::Texture, "B.png", {"B"}, {"B.png", "B.dds", "B.png", "B"}, "B"},
        {ResourceLocation::Texture, "B.png", {}, {"B.png", "B.dds", "B.png", "B"}, ""},
        {ResourceLocation::Model, "crate.afe", {"crate.afe"}, {"crate.afe"}, "crate.afe"},
        {ResourceLocation::Model, "crate", {"crate"}, {"crate.afe", "crate"}, "crate"},
        {ResourceLocation::Sound, "hit.ogg", {"hit.ogg"}, {"hit.ogg"}, "hit.ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.location.name) + " " + c.requested);
        // A new locator for each case, so that the recorded names start empty.
        eng::Handle<RecordingLocator> locator(new RecordingLocator(c.present));
        eng::ResourceLocatorTool::addLocator(c.location.kind, locator);
        eng::Handle<eng::ResourceSource> source = c.location.locate(request(c.location, c.requested));
        // Several cases share a kind, and a locator left registered would answer or be asked in
        // the next one.
        eng::ResourceLocatorTool::removeLocator(c.location.kind, locator);
        EXPECT_EQ(c.asked, locator->asked);
        EXPECT_EQ(c.found, source ? source->getName() : std::string());
    }
    // A kind without locators finds nothing.
    EXPECT_FALSE(ResourceLocation::Unknown.open("anything"));
    EXPECT_FALSE(ResourceLocation::Unknown.locate(request(ResourceLocation::Unknown, "anything")));
}

TEST(ResourceLocation, ShaderOpensThroughTheLocatorsOfItsKindOnly) {
    const ResourceLocation& shader = ResourceLocation::Shader;
    testsupport::TempDir dir;
    dir.write("scene.blur.frag", "void main() {}\n");
    eng::Handle<eng::ResourceLocator> locator(new eng::DirectoryResourceLocator(dir.path()));

    // Registered for textures, the file is no shader.
    eng::ResourceLocatorTool::addLocator(0, locator);
    EXPECT_FALSE(shader.open("scene.blur.frag"));
    eng::ResourceLocatorTool::removeLocator(0, locator);

    eng::ResourceLocatorTool::addLocator(18, locator);
    eng::Handle<eng::ResourceSource> source = shader.open("scene.blur.frag");
    ASSERT_TRUE(source);
    // The type is what follows the last dot, so "scene.blur.frag" is of type "frag".
    EXPECT_EQ("frag", source->getType());
    EXPECT_FALSE(shader.open("scene.missing.frag"));
    // The name is used as it stands: no extension is added.
    EXPECT_FALSE(shader.open("scene.blur"));
    eng::ResourceLocatorTool::removeLocator(18, locator);
}

// The folders under "resources" come before the asset cache.
TEST(ResourceLocation, RegisteredLocatorsAskTheFolderBeforeTheAssetCache) {
    testsupport::TempDir dir;
    // Each file's text says where it lies, so the text read back shows which locator answered.
    dir.write("resources/texture/both.png", "folder");
    dir.write("resources/content/texture/both.png", "cache");
    dir.write("resources/content/texture/cached.png", "cache");
    // The "short" attribute gives the file's path under the content folder: "a.lua" is read from
    // "scripts/a". Entries without it are found by name in the folder of their type.
    dir.write("resources/content/itinerary.xml",
              "<itinerary><asset name=\"both.png\" type=\"TEXTURE\"/><asset name=\"cached.png\" type=\"TEXTURE\"/>"
              "<asset name=\"a.lua\" type=\"CGO\" short=\"scripts/a\"/></itinerary>");
    dir.write("resources/content/scripts/a", "return {}");
    dir.write("resources/fonts/ui.fnt", "font");
    dir.write("resources/top.txt", "top");
    // The calls below take no path; the root they work from is set here.
    GameClient::setResourcesPath(dir.file("resources"));

    // A locator already registered comes after the folder's.
    eng::Handle<RecordingLocator> earlier(new RecordingLocator({}));
    eng::ResourceLocatorTool::addLocator(0, earlier);
    ResourceLocation::registerDirectoryLocators();
    eng::Handle<GameClient::AssetCache> cache = GameClient::createAssetCache();
    // Registered last, which leaves three locators for textures: the folder, the earlier one, the
    // cache.
    ResourceLocation::registerAssetCacheLocators(cache);

    const auto read = [](const eng::Handle<eng::ResourceSource>& source) {
        // A text of its own, so that finding nothing is not mistaken for an empty file.
        if (!source) return std::string("(none)");
        eng::ByteBufferHandle bytes = source->readAll(false);
        return std::string(bytes->begin(), bytes->end());
    };
    EXPECT_EQ("folder", read(ResourceLocation::Texture.open("both.png")));
    EXPECT_EQ("cache", read(ResourceLocation::Texture.open("cached.png")));
    // "cached" has no extension, so "cached.dds" is tried through all the locators before
    // "cached.png" is found in the cache.
    EXPECT_EQ("cache", read(ResourceLocation::Texture.locate(request(ResourceLocation::Texture, "cached"))));
    EXPECT_EQ("return {}", read(ResourceLocation::CGO.open("a.lua")));
    EXPECT_EQ("font", read(ResourceLocation::Font.open("ui.fnt")));
    // The folder of Resources is empty, so its names are looked up directly under the root.
    EXPECT_EQ("top", read(ResourceLocation::Resources.open("top.txt")));
    // On disk this path leads back to a file that exists, yet a name that climbs out of the folder
    // is not found.
    EXPECT_EQ("(none)", read(ResourceLocation::Texture.open("../texture/both.png")));
    // The earlier locator sits between the folder and the cache: asked for what the folder lacks.
    EXPECT_EQ(std::vector<std::string>({"cached.png", "cached.dds", "cached.png", "../texture/both.png"}),
              earlier->asked);

    // Kinds without an asset type have only their folder; the others the folder, then the cache.
    for (const ResourceLocation* const* l = ResourceLocation::all; *l; ++l) {
        // Kind 0 has the earlier locator on top of the usual two, so three are expected for
        // Texture, two for Model and one for Font.
        const size_t expected = ((*l)->assetType() == 8 ? 1u : 2u) + ((*l)->kind == 0 ? 1u : 0u);
        EXPECT_EQ(expected, eng::ResourceLocatorTool::getLocators((*l)->kind).size()) << (*l)->name;
    }
    // Locators and the resources path are shared by the whole process, and other tests count on
    // kinds that have no locators.
    eng::ResourceLocatorTool::clear();
    GameClient::setResourcesPath("");
}

} // namespace resourcelocationtest
