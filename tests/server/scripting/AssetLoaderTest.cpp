// The asset loader over the local content archive and over a content
// database's asset cache served on loopback by a second communicator.
#include "scripting/AssetLoader.h"

#include "util/AssetCache.h"
#include "util/Utils.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/IOWriter>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Spatial>

#include <GameServer/ContentDB.h>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

namespace assetloadertest {

using namespace LevelServer;
using GameContract::AssetId;

namespace {

std::string asText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<unsigned char> asBytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Encodes a JSON description into the payload bytes a loader decodes. The local archive stores
// these bytes as they are, while the remote stub first wraps them with containerFromPayload.
std::vector<unsigned char> payload(const std::string& json) {
    return eng::encodeAsset(assetc::assetFromJsonText(json));
}

// CRATE has exactly one child, which is what childName needs to answer "lid". ELEVATION holds no
// scene object, so loadObject has nothing to return for it.
const char* const CRATE = R"({"type": "Node", "name": "crate", "children": [{"type": "Node", "name": "lid"}]})";
const char* const ELEVATION = R"({"type": "ElevationData", "heights": [1, 2], "originX": 0, "maxZ": 0})";

// The name of the copy's only child, or "" when it has none.
std::string childName(const eng::Handle<eng::Spatial>& spatial) {
    eng::Node* node = dynamic_cast<eng::Node*>(spatial.get());
    if (!node || node->getChildren().size() != 1) return std::string();
    return node->getChildren().front()->getName();
}

// The loaders here are made without arguments and still read this fixture's archive, so SetUp must
// have created the AssetCache before a test loads anything.
class LocalAssetLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries are named by type and then asset name, as in "model/crate". The length 14 is
        // given because the literal holds a zero byte: 4 for "text", 1 for the zero and 9 for
        // "with zero"; without it the string would end after "text".
        testsupport::ZipBuilder zip;
        zip.add("model/crate", asText(payload(CRATE)))
            .add("obstruction/crate", asText(payload(ELEVATION)))
            .add("model/garbage", "not an asset")
            .add("sgo/character.a", std::string("text\0with zero", 14));
        cache = new AssetCache(zip.write(dir.file("00000000")));
    }

    testsupport::AssetReaderScope reader;
    testsupport::TempDir dir;
    eng::Handle<AssetCache> cache;
};

TEST_F(LocalAssetLoaderTest, EveryCallGetsItsOwnCopyOfOneDecode) {
    eng::Handle<AssetLoader> loader(new AssetLoader());
    eng::Handle<eng::Spatial> first = loader->loadObject(makeAssetId("crate", GameContract::MODEL));
    // Without the archive the loader can only answer from what it decoded.
    cache = nullptr;
    eng::Handle<eng::Spatial> second = loader->loadObject(makeAssetId("crate", GameContract::MODEL));

    ASSERT_TRUE(first && second);
    // Both loads answer from one decode, yet the pointers must differ, since a caller may change
    // its object. Renaming `first` below must leave the next load still named "crate".
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ("crate", first->getName());
    EXPECT_EQ("lid", childName(second));
    first->setName("changed");
    EXPECT_EQ("crate", loader->loadObject(makeAssetId("crate", GameContract::MODEL))->getName());
}

TEST_F(LocalAssetLoaderTest, LoadsBytesAsTheArchiveHoldsThem) {
    eng::Handle<AssetLoader> loader(new AssetLoader());
    EXPECT_EQ(std::string("text\0with zero", 14), asText(loader->load(makeAssetId("character.a", GameContract::SGO))));
    // load reports a missing local asset as empty bytes and does not throw; it is loadObject that
    // turns the absence into AssetNotExistException.
    EXPECT_TRUE(loader->load(makeAssetId("character.z", GameContract::SGO)).empty());
}

// A missing asset fails as it does over the content database, not in the
// decoder; the warning of the local read stays.
TEST_F(LocalAssetLoaderTest, MissingAssetThrowsAssetNotExist) {
    testsupport::ScopedLogLevel level("com.corvane.server.util.Utils", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    eng::Handle<AssetLoader> loader(new AssetLoader());
    // The second id uses a name the archive does hold, but as model and obstruction, so the type
    // has to take part in the lookup.
    const AssetId ids[] = {makeAssetId("missing", GameContract::MODEL), makeAssetId("crate", GameContract::TEXTURE)};
    for (const AssetId& id : ids) {
        SCOPED_TRACE(describeAssetId(id));
        try {
            loader->loadObject(id);
            ADD_FAILURE() << "no exception";
        } catch (const GameContract::AssetNotExistException& e) {
            EXPECT_EQ(id, e.id);
        }
    }
    EXPECT_EQ(1u, capture.count("Could not load asset: missing/MODEL"));
}

TEST_F(LocalAssetLoaderTest, FailedDecodesAreNotCached) {
    eng::Handle<AssetLoader> loader(new AssetLoader());
    // Same name, another asset type: another entry, and no scene object.
    EXPECT_THROW(loader->loadObject(makeAssetId("crate", GameContract::OBSTRUCTION)), eng::NullHandleException);
    EXPECT_THROW(loader->loadObject(makeAssetId("crate", GameContract::OBSTRUCTION)), eng::NullHandleException);
    EXPECT_EQ("crate", loader->loadObject(makeAssetId("crate", GameContract::MODEL))->getName());

    EXPECT_THROW(loader->loadObject(makeAssetId("garbage", GameContract::MODEL)), Ice::Exception);
    EXPECT_THROW(loader->loadObject(makeAssetId("garbage", GameContract::MODEL)), Ice::Exception);
}

// The content database's asset cache as a stub: containers by asset id, and
// a count of the requests it served.
class StubAssetCache : public ContentDB::AssetCache {
public:
    // Filled before the adapter is activated and not changed afterwards, so the servant reads it
    // without a lock. The lookup with [] in a later test uses a key that is already there and so
    // inserts nothing.
    std::map<AssetId, std::vector<unsigned char> > assets;
    // Atomic because Ice dispatches requests on its own threads while the test thread reads the
    // count.
    std::atomic<int> reads{0};

    Ice::ByteSeq readAsset(const AssetId& id, const Ice::Current&) override {
        // Counted before the lookup, so a request for a missing asset counts as well; the failure
        // test relies on that for its total of 4.
        ++reads;
        std::map<AssetId, std::vector<unsigned char> >::const_iterator it = assets.find(id);
        if (it == assets.end()) throw GameContract::AssetNotExistException(id);
        return it->second;
    }
    Ice::StringSeq resolveLevelDependencies(const std::string&, const Ice::Current&) override { return {}; }
    Ice::StringSeq resolveAssetDependencies(const AssetId&, const Ice::Current&) override { return {}; }
    void removeLevel(const std::string&, const Ice::Current&) override {}
    void streamAssets(const Ice::StringSeq&, const GameContract::AssetCallbackPrx&, const Ice::Current&) override {}
    Ice::StringSeq getAssetsByType(GameContract::AssetType, const Ice::Current&) override { return {}; }
};
typedef IceUtil::Handle<StubAssetCache> StubAssetCachePtr;

// The stub on its own communicator, reached over 127.0.0.1 from the asset
// reader's communicator.
class RemoteAssetLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = Ice::initialize();
        // Port 0 lets the system pick a free port, which keeps parallel runs from colliding; the
        // proxy made from the adapter carries the port in use.
        Ice::ObjectAdapterPtr adapter = server->createObjectAdapterWithEndpoints("ContentDB", "tcp -h 127.0.0.1 -p 0");
        stub = new StubAssetCache();
        stub->assets[makeAssetId("crate", GameContract::MODEL)] = eng::containerFromPayload(payload(CRATE));
        // Same bytes under another type, so that a cache keyed by name alone would show up as one
        // request too few.
        stub->assets[makeAssetId("crate", GameContract::NAVMESH)] = eng::containerFromPayload(payload(CRATE));
        stub->assets[makeAssetId("broken", GameContract::MODEL)] = asBytes("VQM0 and not a container");
        const Ice::ObjectPrx served = adapter->add(stub, Ice::stringToIdentity("cache"));
        adapter->activate();
        // An Ice proxy belongs to the communicator that made it. Going through its string form
        // binds the new one to the reader's communicator, so calls travel over TCP to the server.
        // uncheckedCast sends no request to ask for the type.
        proxy = ContentDB::AssetCachePrx::uncheckedCast(
            reader.communicator()->stringToProxy(server->proxyToString(served)));
    }
    void TearDown() override { server->destroy(); }

    testsupport::AssetReaderScope reader;
    Ice::CommunicatorPtr server;
    StubAssetCachePtr stub;
    ContentDB::AssetCachePrx proxy;
};

TEST_F(RemoteAssetLoaderTest, DecompressesTheContainerOncePerAssetId) {
    eng::Handle<AssetLoader> loader(new AssetLoader(proxy));
    eng::Handle<eng::Spatial> first = loader->loadObject(makeAssetId("crate", GameContract::MODEL));
    eng::Handle<eng::Spatial> second = loader->loadObject(makeAssetId("crate", GameContract::MODEL));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ("lid", childName(first));
    EXPECT_EQ("lid", childName(second));
    EXPECT_EQ(1, stub->reads.load());

    loader->loadObject(makeAssetId("crate", GameContract::NAVMESH));
    EXPECT_EQ(2, stub->reads.load());

    // load itself is not cached and hands over the container as it came.
    EXPECT_EQ(stub->assets[makeAssetId("crate", GameContract::MODEL)],
              loader->load(makeAssetId("crate", GameContract::MODEL)));
    // 1 for the model, 1 for the navmesh and 1 for this load, which goes to the database although
    // loadObject has already decoded the model.
    EXPECT_EQ(3, stub->reads.load());
}

TEST_F(RemoteAssetLoaderTest, ContentDatabaseAndDecoderFailuresPassThrough) {
    eng::Handle<AssetLoader> loader(new AssetLoader(proxy));
    const AssetId missing = makeAssetId("missing", GameContract::MODEL);
    try {
        loader->loadObject(missing);
        ADD_FAILURE() << "no exception";
    } catch (const GameContract::AssetNotExistException& e) {
        EXPECT_EQ(missing, e.id);
    }
    // Over the database, load throws for a missing asset, where the local loader returns empty
    // bytes.
    EXPECT_THROW(loader->load(missing), GameContract::AssetNotExistException);

    EXPECT_THROW(loader->loadObject(makeAssetId("broken", GameContract::MODEL)), eng::IOException);
    EXPECT_THROW(loader->loadObject(makeAssetId("broken", GameContract::MODEL)), eng::IOException);
    // Two requests for the missing id, one from loadObject and one from load, and two for the
    // broken one: after a failed decode the container is fetched again.
    EXPECT_EQ(4, stub->reads.load());
}

} // namespace

} // namespace assetloadertest
