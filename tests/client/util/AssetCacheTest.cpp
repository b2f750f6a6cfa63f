// The asset cache over a test tree: the itinerary's entries, where their files lie, what the
// locators find and list, reading plain and compressed files, and the itinerary's failures.
#include "util/AssetCache.h"
#include "util/HexString.h"
#include "util/Utils.h"

#include "ItineraryFixtures.h"

#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/IO>
#include <eng/IOWriter>
#include <eng/Logger>
#include <eng/Spatial>

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace assetcachetest {

using namespace GameClient;

typedef std::vector<unsigned char> Bytes;

const char* const MESH = R"({"type": "Mesh", "name": "crate",
    "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,0,1]},
    "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]}, "indexMode": "Triangles"})";

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes bytesOf(const eng::ByteBufferHandle& buffer) { return Bytes(buffer->begin(), buffer->end()); }

// resources/content of a temporary folder, with the files of the fixture's itinerary; the
// resources folder points there while the object lives.
class CacheTree {
public:
    explicit CacheTree(const char* itinerary = itineraryfixture::FULL)
        : payload(eng::encodeAsset(assetc::assetFromJsonText(MESH))), root(dir.file("resources/content")) {
        dir.write("resources/content/itinerary.xml", itinerary);
        dir.write("resources/content/texture/plain.png", "plain");
        dir.write("resources/content/blobs/7", text(eng::containerFromPayload(payload)));
        dir.write("resources/content/files/moved.bin", "moved");
        dir.write("resources/content/elsewhere.png", "the duplicate's file");
        dir.write("resources/content/texture/deep/inner.png", "inner");
        dir.write("resources/content/texture/unlisted.png", "unlisted");
        dir.write("resources/content/levels/a.level", "");
        setResourcesPath(dir.file("resources"));
    }
    ~CacheTree() { setResourcesPath(""); }

    testsupport::TempDir dir;
    const Bytes payload;
    const std::string root;
};

std::vector<std::string> namesOf(const std::vector<eng::Handle<eng::ResourceSource> >& sources) {
    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(source->getName());
    return names;
}

TEST(HexString, DecodesDigitPairs) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"", {}},
        {"0aFF", {10, 255}},
        {"0A1b", {10, 27}},
        {"zz", {0}},
        {"g1", {1}},
        {"abc", {0xab}}, // the last character has no partner
        {"7", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, hexToBytes(c.text)) << c.text;
}

TEST(AssetCache, ReadsTheItineraryAndSkipsWhatItCannotServe) {
    testsupport::ScopedLogLevel level("com.corvane.client.utils.AssetCache", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const std::vector<ItineraryEntry> entries = parseItinerary(itineraryfixture::FULL, assetCacheTypeFolders());

    const struct {
        const char* name;
        int32_t type;
        const char* shortName;
        bool compressed;
        Bytes checksum;
        int32_t bytes;
    } expected[] = {
        {"plain.png", 1, "texture/plain.png", false, {10, 27}, 5},
        {"packed", 0, "blobs/7", true, {}, 123},
        {"moved.png", 1, "files//moved.bin", false, {}, 0},
        {"plain.png", 1, "elsewhere.png", false, {}, 0},
        {"gone.png", 1, "texture/gone.png", false, {}, 0},
        {"deep/inner.png", 1, "texture/deep/inner.png", false, {}, 0},
        // A later element of any tag is an asset; a text that is no boolean is false.
        {"level.a", 23, "levels/a.level", false, {}, 0},
    };
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, entries[i].name);
        EXPECT_EQ(expected[i].type, entries[i].type);
        EXPECT_EQ(expected[i].shortName, entries[i].shortName);
        EXPECT_EQ(expected[i].compressed, entries[i].compressed);
        EXPECT_EQ(expected[i].checksum, entries[i].checksum);
        EXPECT_EQ(expected[i].bytes, entries[i].bytes);
    }
    // Unknown type (letter case counts), no type, a type without folder, and three ways out of
    // the root: each skipped with a warning that names it.
    for (const char* skipped : {"`odd'", "`untyped'", "`server'", "`../../escape'", "`/etc/passwd'", "`../../outside'"})
        EXPECT_EQ(1u, capture.count(skipped)) << skipped;
}

TEST(AssetCache, ServesEntriesFromTheirFiles) {
    CacheTree tree;
    eng::Handle<AssetCache> cache = createAssetCache();
    // Seven entries, one of them a duplicate.
    EXPECT_EQ(6u, cache->size());
    EXPECT_EQ("texture", cache->folderOf(1));
    EXPECT_EQ("client_level", cache->folderOf(23));
    EXPECT_EQ("", cache->folderOf(24));

    const struct {
        const char* key;
        std::string path;
        bool compressed;
    } cases[] = {
        {"texture/plain.png", "texture/plain.png", false}, // the first of the two entries
        {"model/packed", "blobs/7", true},
        {"texture/moved.png", "files/moved.bin", false},
        {"client_level/level.a", "levels/a.level", false},
        {"texture/unlisted.png", "texture/unlisted.png", false}, // not listed: the key itself
        {"texture/not/there", "texture/not/there", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree.root + "/" + c.path, cache->resolve(c.key)) << c.key;
        EXPECT_EQ(c.compressed, cache->isCompressed(c.key)) << c.key;
    }

    eng::Handle<eng::ResourceLocator> textures = cache->createLocator(1);
    ASSERT_TRUE(textures);
    EXPECT_EQ("moved", text(bytesOf(textures->locateResource("moved.png")->readAll(false))));
    EXPECT_TRUE(textures->locateResource("unlisted.png"));
    EXPECT_TRUE(textures->locateResource("deep/inner.png"));
    // Listed, but its file is missing: not located, still listed.
    EXPECT_FALSE(textures->locateResource("gone.png"));
    EXPECT_FALSE(textures->locateResource("missing.png"));
    // Names are confined to the root like the itinerary's.
    for (const char* outside : {"../texture/plain.png", "../../content/texture/plain.png", "/etc/passwd", ""})
        EXPECT_FALSE(textures->locateResource(outside)) << outside;
    EXPECT_FALSE(cache->openSource("../itinerary.xml"));
    EXPECT_FALSE(cache->createLocator(24));

    std::vector<eng::Handle<eng::ResourceSource> > listed;
    textures->listResources(listed, "");
    EXPECT_EQ(std::vector<std::string>({"texture/gone.png", "texture/moved.png", "texture/plain.png"}), namesOf(listed));
    listed.clear();
    textures->listResources(listed, "pl");
    EXPECT_EQ(std::vector<std::string>({"texture/plain.png"}), namesOf(listed));
    listed.clear();
    cache->createLocator("texture/deep")->listResources(listed, "");
    EXPECT_EQ(std::vector<std::string>({"texture/deep/inner.png"}), namesOf(listed));
}

TEST(AssetCache, ReadsPlainAndCompressedFiles) {
    CacheTree tree;
    eng::Handle<AssetCache> cache = createAssetCache();

    eng::Handle<eng::ResourceSource> packed = cache->createLocator(0)->locateResource("packed");
    ASSERT_TRUE(packed);
    EXPECT_EQ(tree.payload, bytesOf(packed->readAll(false)));
    Bytes terminated = tree.payload;
    terminated.push_back(0);
    EXPECT_EQ(terminated, bytesOf(packed->readAll(true)));

    eng::Handle<eng::ResourceSource> plain = cache->openSource("texture/plain.png");
    EXPECT_EQ("plain", text(bytesOf(plain->readAll(false))));
    EXPECT_EQ(std::string("plain", 6), text(bytesOf(plain->readAll(true))));
    eng::Handle<eng::ResourceSource> empty = cache->openSource("client_level/level.a");
    EXPECT_EQ(Bytes(), bytesOf(empty->readAll(false)));
    EXPECT_EQ(Bytes(1, 0), bytesOf(empty->readAll(true)));

    // A compressed asset streams from memory (-1 at its end), a plain file from disk (0).
    eng::Handle<eng::InputStream> memory = packed->openStream();
    EXPECT_EQ(static_cast<int32_t>(tree.payload.size()), memory->size());
    Bytes streamed(tree.payload.size() + 10);
    EXPECT_EQ(static_cast<int32_t>(tree.payload.size()), memory->read(streamed.data(), 1000000));
    EXPECT_EQ(tree.payload, Bytes(streamed.begin(), streamed.begin() + tree.payload.size()));
    EXPECT_EQ(-1, memory->read(streamed.data(), 1));
    eng::Handle<eng::InputStream> file = plain->openStream();
    EXPECT_EQ(5, file->size());
    EXPECT_EQ(5, file->read(streamed.data(), 100));
    EXPECT_EQ(0, file->read(streamed.data(), 100));

    // The cached model is the asset the writer made.
    testsupport::AssetReaderScope reader;
    eng::Handle<eng::Spatial> mesh = eng::dynamicHandleCast<eng::Spatial>(eng::readAssetFromSource(packed));
    ASSERT_TRUE(mesh);
    EXPECT_EQ("crate", mesh->getName());

    // Failures: a listed file that is missing, and a "z" file that is no container.
    try {
        cache->openSource("texture/gone.png")->readAll(true);
        FAIL();
    } catch (const eng::IOException& e) {
        EXPECT_EQ("cannot open `" + tree.root + "/texture/gone.png' error: No such file or directory", e.message());
    }
    tree.dir.write("resources/content/blobs/7", "not a container");
    EXPECT_THROW(packed->readAll(false), eng::IOException);
}

TEST(AssetCache, SourcesNameCompareAndFindNeighbours) {
    CacheTree tree;
    eng::Handle<AssetCache> cache = createAssetCache();
    eng::Handle<eng::ResourceLocator> textures = cache->createLocator(1);
    eng::Handle<eng::ResourceSource> moved = textures->locateResource("moved.png");
    EXPECT_EQ("texture/moved.png", moved->getName());
    EXPECT_EQ("png", moved->getType());
    EXPECT_EQ("", cache->openSource("model/packed")->getType());
    EXPECT_EQ(3, moved->getKind());
    std::ostringstream printed;
    moved->print(printed);
    EXPECT_EQ("FileResourceSource: file: `texture/moved.png'", printed.str());

    // Sources of one file are equal, whatever name they were asked under; cached sources sort
    // after file sources and by path among themselves.
    eng::Handle<eng::ResourceSource> again = cache->openSource("texture/moved.png");
    EXPECT_TRUE(moved->equals(*again));
    EXPECT_EQ(moved->hashCode(), again->hashCode());
    eng::Handle<eng::ResourceSource> plain = textures->locateResource("plain.png");
    eng::FileResourceSource onDisk(tree.root + "/files/moved.bin");
    EXPECT_FALSE(moved->equals(onDisk));
    EXPECT_TRUE(onDisk.lessThan(*moved));
    EXPECT_FALSE(moved->lessThan(onDisk));
    EXPECT_TRUE(moved->lessThan(*plain)); // files/... before texture/...
    EXPECT_FALSE(plain->lessThan(*moved));

    // Neighbours are looked up as keys, listed or not, and stay inside the root.
    eng::Handle<eng::ResourceSource> unlisted = moved->getRelativeSource("unlisted.png");
    ASSERT_TRUE(unlisted);
    EXPECT_EQ("texture/unlisted.png", unlisted->getName());
    EXPECT_EQ("plain", text(bytesOf(moved->getRelativeSource("plain.png")->readAll(false))));
    EXPECT_FALSE(moved->getRelativeSource("gone.png"));
    EXPECT_FALSE(moved->getRelativeSource("../itinerary.xml"));
}

TEST(AssetCache, ItineraryFailures) {
    {
        // A UTF-8 lead byte at the end of a value, then a zero byte: the parser stops at the zero
        // instead of stepping over it into the bytes after it.
        const char bytes[] = "<?xml version=\"1.0\"?><itinerary><asset name=\"a\xF3\0ab\" type=\"TEXTURE\"/>"
                             "</itinerary>";
        EXPECT_THROW(parseItinerary(bytes, assetCacheTypeFolders()), eng::IOException);
    }
    {
        testsupport::ScopedLogLevel level("com.corvane.client.utils.AssetCache", eng::LEVEL_WARN);
        testsupport::CaptureAppender capture;
        CacheTree tree(itineraryfixture::MALFORMED);
        EXPECT_THROW(createAssetCache(), eng::IOException);
        EXPECT_TRUE(capture.contains("Parsing the itinerary failed"));
    }
    for (const char* empty : {itineraryfixture::NO_ASSETS, itineraryfixture::NO_ITINERARY}) {
        CacheTree tree(empty);
        eng::Handle<AssetCache> cache = createAssetCache();
        EXPECT_EQ(0u, cache->size()) << empty;
        // Unlisted files are still served by name.
        EXPECT_TRUE(cache->createLocator(1)->locateResource("plain.png"));
    }
    testsupport::TempDir bare;
    setResourcesPath(bare.path());
    try {
        createAssetCache();
        ADD_FAILURE();
    } catch (const eng::IOException& e) {
        EXPECT_EQ(0u, e.message().find("cannot open `" + bare.path() + "/content/itinerary.xml' error: ")) << e.message();
    }
    setResourcesPath("");
}

} // namespace assetcachetest
