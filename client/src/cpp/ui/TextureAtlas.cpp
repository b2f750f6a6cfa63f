/*
 * Turns atlas description files into two process-wide tables, one of sprites by name and one of
 * loaded pages by set, and answers picture lookups from the first. load finds the files,
 * parseDescription reads one without touching the tables, and loadAtlasFile registers the result
 * once its page has loaded. The lookups go from a name to its rectangle and page name, and fetch
 * the page from the engine's texture manager rather than from the Gwen records. Those records
 * serve to tell which sets are loaded and to free the pages in unload.
 */
#include "ui/TextureAtlas.h"

#include "util/Utils.h"

#include <Gwen/Renderer.h>
#include <Gwen/Structures.h>
#include <Gwen/Utility.h>

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/SubTex>
#include <eng/TextureManager>
#include <eng/XmlText>

#include <tinyxml.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

eng::Logger textureAtlasLogger("com.corvane.client.ui.TextureAtlas", __FILE__);

// Description files of one atlas name: "%s.0.xml" up to "%s.9.xml".
const int ATLAS_FILE_LIMIT = 10;

// Both live until process exit, emptied by unload; the page records hold their renderer's
// texture until then.
std::map<std::string, TextureAtlas::SubTextureInfo>& atlasSubTextures() {
    // Allocated on first use and not deleted, so no destructor runs during static teardown and no
    // caller can meet the table before it exists.
    static std::map<std::string, TextureAtlas::SubTextureInfo>* table =
        new std::map<std::string, TextureAtlas::SubTextureInfo>();
    return *table;
}

std::map<int, std::vector<std::unique_ptr<Gwen::Texture> > >& atlasPagesBySet() {
    static std::map<int, std::vector<std::unique_ptr<Gwen::Texture> > >* table =
        new std::map<int, std::vector<std::unique_ptr<Gwen::Texture> > >();
    return *table;
}

// "%d" as sscanf reads it: leading digits count, the rest is ignored. False when the attribute is
// absent or does not start with a number, so no field is left unset.
bool atlasNumberAttribute(const TiXmlElement* element, const char* name, int& value) {
    const char* text = element->Attribute(name);
    // sscanf gives 0 for text such as "abc" and EOF for an empty one, so comparing with 1 turns
    // both away; "12px" passes as 12.
    return text && std::sscanf(text, "%d", &value) == 1;
}

// Whatever can throw comes before the first change to the tables, so a file that fails leaves
// neither a page nor sprites behind.
void loadAtlasFile(Gwen::Renderer::Base* renderer, int set, const std::string& atlasName,
                   const std::string& imageExtension, const eng::Handle<eng::ResourceSource>& source) {
    eng::ByteBufferHandle bytes = source->readAll(true);
    const TextureAtlas::Description description = TextureAtlas::parseDescription(
        reinterpret_cast<const char*>(bytes->data()), set, atlasName, imageExtension);

    // The page is a resource name for the locators, never a path of its own.
    if (!eng::isSafeRelativePath(description.imagePath))
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("Failed to load UI texture atlas \"%s\"", description.imagePath));
    std::unique_ptr<Gwen::Texture> page(new Gwen::Texture());
    page->name = description.imagePath;
    renderer->LoadTexture(page.get());
    page->smooth = true;
    // LoadTexture reports failure through this flag; the throw then releases the record through
    // its unique_ptr.
    if (page->failed)
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("Failed to load UI texture atlas \"%s\"", description.imagePath));
    // The set's entry comes into being here, with its first loaded page, which is what isSetLoaded
    // asks about. A later file of the set that fails does not undo it.
    atlasPagesBySet()[set].push_back(std::move(page));

    // insert leaves an existing entry alone, so when files 0 and 1 both define "frame.main", file
    // 0's rectangle stays. Names are shared by all sets, so a clash between two sets ends the same
    // way.
    for (const std::pair<std::string, TextureAtlas::SubTextureInfo>& sprite : description.sprites)
        if (!atlasSubTextures().insert(sprite).second)
            ENG_LOG_WARN(textureAtlasLogger, "Duplicate sub-texture name \"%s\"", sprite.first);
}

} // namespace

namespace TextureAtlas {

Description parseDescription(const char* text, int set, const std::string& atlasName,
                             const std::string& imageExtension) {
    TiXmlDocument document;
    const std::string parserText = eng::xmlParserText(text);
    document.Parse(parserText.c_str());
    if (document.Error())
        throw eng::IOException(__FILE__, __LINE__, eng::formatString("Failed to parse texture atlas XML \"%s\"", atlasName));
    const TiXmlElement* atlas = document.FirstChildElement("TextureAtlas");
    if (!atlas) throw eng::IOException(__FILE__, __LINE__, "Missing \"TextureAtlas\" node");

    Description description;
    const char* path = atlas->Attribute("imagePath");
    description.imagePath = path ? path : "";
    // The extension is passed without its dot: with "dds", "ui.atlas.panels.nocompress.0.png"
    // becomes "ui.atlas.panels.nocompress.0.dds". This must precede the sprite loop, which copies
    // the path into each sprite for findSubTexture to load the page by.
    if (!imageExtension.empty())
        description.imagePath = GameClient::stripImageExtension(description.imagePath) + "." + imageExtension;
    // The first "sprite" element and every element after it, whatever its name.
    for (const TiXmlElement* sprite = atlas->FirstChildElement("sprite"); sprite; sprite = sprite->NextSiblingElement()) {
        const char* n = sprite->Attribute("n");
        SubTextureInfo info{set, description.imagePath, 0, 0, 0, 0};
        if (!atlasNumberAttribute(sprite, "x", info.x) || !atlasNumberAttribute(sprite, "y", info.y) ||
            !atlasNumberAttribute(sprite, "w", info.w) || !atlasNumberAttribute(sprite, "h", info.h)) {
            ENG_LOG_WARN(textureAtlasLogger, "Sprite \"%s\" of \"%s\" lacks a number in x, y, w or h: skipped",
                         n ? n : "", atlasName);
            // A bad sprite costs only itself; the rest of the file is still read.
            continue;
        }
        description.sprites.emplace_back(n ? n : "", info);
    }
    return description;
}

void load(Gwen::Renderer::Base* renderer, int set, const std::string& atlasName, const std::string& imageExtension) {
    Gwen::AssertCheck(renderer != nullptr, "No renderer!");
    std::vector<eng::Handle<eng::ResourceSource> > sources;
    for (int n = 0; n < ATLAS_FILE_LIMIT; ++n) {
        eng::Handle<eng::ResourceSource> source =
            eng::ResourceLocatorTool::locate(0, eng::formatString("%s.%d.xml", atlasName, n));
        // The numbers must run without a gap: with files 0, 1 and 3 present, the list ends at two
        // sources and file 3 is not read.
        if (!source) break;
        sources.push_back(source);
    }
    if (sources.empty()) {
        ENG_LOG_WARN(textureAtlasLogger, "No texture atlas sources found for name \"%s\"", atlasName);
        return;
    }
    for (const eng::Handle<eng::ResourceSource>& source : sources) {
        // Caught per file, so that one broken description or page does not keep the atlas's
        // remaining files from loading.
        try {
            loadAtlasFile(renderer, set, atlasName, imageExtension, source);
        } catch (const eng::IOException& e) {
            ENG_LOG_ERROR(textureAtlasLogger, "Failed to preload texture atlas \"%s\"\n%s", atlasName, e);
        }
    }
}

// count rather than operator[], which would add an empty entry and make the set look loaded from
// then on.
bool isSetLoaded(int set) { return atlasPagesBySet().count(set) != 0; }

void unload(Gwen::Renderer::Base* renderer) {
    Gwen::AssertCheck(renderer != nullptr, "No renderer!");
    // The textures are freed before the tables are cleared, because clearing deletes the records
    // that FreeTexture needs.
    for (std::pair<const int, std::vector<std::unique_ptr<Gwen::Texture> > >& set : atlasPagesBySet())
        for (std::unique_ptr<Gwen::Texture>& page : set.second) renderer->FreeTexture(page.get());
    atlasPagesBySet().clear();
    // Left in place, the old sprites would make a later load report each name as a duplicate and
    // keep the old entries.
    atlasSubTextures().clear();
}

const SubTextureInfo* findInfo(const std::string& name) {
    std::map<std::string, SubTextureInfo>::const_iterator found = atlasSubTextures().find(name);
    // Points into the table itself: later loads do not move a map's entries, but unload leaves the
    // pointer dangling.
    return found == atlasSubTextures().end() ? nullptr : &found->second;
}

eng::Handle<eng::SubTex> findSubTexture(const std::string& name) {
    const SubTextureInfo* info = findInfo(name);
    if (!info) {
        ENG_LOG_ERROR(textureAtlasLogger, "No sub-texture for \"%s\"", name);
        return eng::Handle<eng::SubTex>();
    }
    eng::Handle<eng::TextureKey> page = eng::TextureManager::loadTexture(info->imagePath, false);
    if (!page) {
        ENG_LOG_ERROR(textureAtlasLogger, "No texture for \"%s\"", name);
        return eng::Handle<eng::SubTex>();
    }
    // A new object per call, so callers should keep the result rather than look the name up for
    // each frame.
    return new eng::SubTex(page, info->x, info->y, info->w, info->h);
}

eng::Handle<eng::SubTex> getTexture(const std::string& name, const std::string& fallback) {
    eng::Handle<eng::SubTex> found = findSubTexture(name);
    if (found) return found;
    // The second call gets no fallback of its own, so the recursion ends after one step. When both
    // names are unknown, two errors are logged and the error texture follows.
    if (!fallback.empty()) return getTexture(fallback, std::string());
    eng::Handle<eng::TextureKey> error = eng::TextureManager::loadTexture("error.dds", true);
    if (!error) {
        // Callers draw whatever they get: the engine's one transparent pixel keeps them working.
        ENG_LOG_ERROR(textureAtlasLogger, "Failed to load error texture!");
        eng::TextureManager::initDefaultTexture();
        return new eng::SubTex(eng::TextureManager::defaultTexture());
    }
    return new eng::SubTex(error);
}

std::vector<std::string> listNames(const std::string& prefix) {
    std::vector<std::string> names;
    const std::map<std::string, SubTextureInfo>& table = atlasSubTextures();
    // The table is sorted, so names sharing a prefix lie together. For "hud." among "frame.main",
    // "hud.a", "hud.b" and "icon.x", the loop starts at "hud.a" and stops at "icon.x". An empty
    // prefix matches everything.
    for (std::map<std::string, SubTextureInfo>::const_iterator it = table.lower_bound(prefix); it != table.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        names.push_back(it->first);
    }
    return names;
}

} // namespace TextureAtlas
