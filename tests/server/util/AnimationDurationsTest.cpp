// Animation durations over an asset loader that reads from a stub content database, with the
// animation assets written by the asset writer library.
#include "util/AnimationDurations.h"

#include "scripting/AssetLoader.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "util/Utils.h"

#include <GameServer/ContentDB.h>

#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/IOWriter>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace animationdurationstest {

using namespace LevelServer;
using GameContract::AssetId;

namespace {

// Tables are compared whole, so an extra or missing key fails a test just as a wrong duration
// does. The durations in the test data, such as 1.25, 3.5 and 0.75, are exact in binary, so
// comparing floats for equality holds.
typedef AnimationDurations::DurationTable Table;

// Assets by id, and how many requests reached the stub.
class StubAssetCache : public ContentDB::AssetCache {
public:
    std::map<AssetId, std::vector<unsigned char> > assets;
    // Ice dispatches requests on a thread of the server communicator while the test thread reads
    // the count, hence the atomic.
    std::atomic<int> reads{0};

    Ice::ByteSeq readAsset(const AssetId& id, const Ice::Current&) override {
        // Counted before the lookup, so a request for an asset that does not exist counts as a
        // read too.
        ++reads;
        std::map<AssetId, std::vector<unsigned char> >::const_iterator it = assets.find(id);
        if (it == assets.end())
            throw GameContract::AssetNotExistException(id);
        return it->second;
    }
    Ice::StringSeq resolveLevelDependencies(const std::string&, const Ice::Current&) override { return {}; }
    Ice::StringSeq resolveAssetDependencies(const AssetId&, const Ice::Current&) override { return {}; }
    void removeLevel(const std::string&, const Ice::Current&) override {}
    void streamAssets(const Ice::StringSeq&, const GameContract::AssetCallbackPrx&, const Ice::Current&) override {}
    Ice::StringSeq getAssetsByType(GameContract::AssetType, const Ice::Current&) override { return {}; }
};
typedef IceUtil::Handle<StubAssetCache> StubAssetCachePtr;

// Clips Run.1 (keys up to 1.25), run.2 (2.0), Idle.Loop (two channels ending at 3.0 and 3.5), a
// clip without keys and a state without a clip.
const char* const HERO = R"({
  "type": "Animation",
  "states": [
    {"name": "Run.1", "clip": {"name": "run", "channels": [{"name": "_jnt0", "times": [0, 0.5, 1.25]}]}},
    {"name": "run.2", "clip": {"name": "run2", "channels": [{"name": "_jnt0", "times": [0, 2]}]}},
    {"name": "Idle.Loop", "clip": {"name": "idle", "channels": [{"name": "_jnt0", "times": [0, 3]},
                                                                {"name": "_jnt1", "times": [0, 1, 3.5]}]}},
    {"name": "Pose", "clip": {"name": "pose", "channels": [{"name": "_jnt0"}]}},
    {"name": "Wave.", "clip": null}
  ]
})";

// A well-formed asset whose root is a node. It loads without trouble, so only its kind can be what
// getDurations objects to.
const char* const CRATE = R"({"type": "Node", "name": "crate"})";

// Runs the stub behind a real Ice adapter and hands its proxy to an AssetLoader, so a call to
// getDurations passes through the loader and a remote request before it reaches the assets map.
// Tests change that map between calls to set up the next answer.
class AnimationDurationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = Ice::initialize();
        // Port 0 lets the system choose a free port, so the address is known only from the proxy
        // that the adapter returns.
        Ice::ObjectAdapterPtr adapter = server->createObjectAdapterWithEndpoints("ContentDB", "tcp -h 127.0.0.1 -p 0");
        stub = new StubAssetCache();
        stub->assets[id("hero")] = eng::writeAssetContainer(assetc::assetFromJsonText(HERO));
        // Differs from "hero" in letter case only and holds other clips, so a cache or id that
        // ignored the case would return the wrong table.
        stub->assets[id("Hero")] = eng::writeAssetContainer(assetc::assetFromJsonText(
            R"({"type": "Animation", "states": [{"name": "Jump", "clip": {"channels": [{"times": [0.75]}]}}]})"));
        stub->assets[id("crate")] = eng::writeAssetContainer(assetc::assetFromJsonText(CRATE));
        const Ice::ObjectPrx served = adapter->add(stub, Ice::stringToIdentity("cache"));
        adapter->activate();
        // A proxy belongs to the communicator that made it. Passing it through its string form
        // binds it to the reader's communicator, and the unchecked cast sends no request of its
        // own.
        const ContentDB::AssetCachePrx proxy =
            ContentDB::AssetCachePrx::uncheckedCast(reader.communicator()->stringToProxy(server->proxyToString(served)));
        durations = new AnimationDurations(eng::Handle<AssetLoader>(new AssetLoader(proxy)));
    }
    void TearDown() override { server->destroy(); }

    // Each id gets the animation type, even for the crate, because the id has to match what the
    // loader asks for and not what the bytes hold.
    static AssetId id(const std::string& name) { return makeAssetId(name, GameContract::ANIMATION); }

    // Declared first and so destroyed last, after the durations whose loader holds a proxy of this
    // scope's communicator.
    testsupport::AssetReaderScope reader;
    Ice::CommunicatorPtr server;
    StubAssetCachePtr stub;
    eng::Handle<AnimationDurations> durations;
};

// Only a number or nothing after the last dot is cut: "attack.01" and "attack." both become
// "attack", while "attack.left" and "a.1.b" keep all their parts.
TEST(AnimationClipKey, CutsANumberedSuffixAndLowersTheCase) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"attack.01", "attack"},   {"attack.", "attack"},       {"attack.left", "attack.left"},
                 {"Idle.Loop", "idle.loop"}, {"Run.1", "run"},           {"RUN", "run"},
                 {"a.1.b", "a.1.b"},         {".5", ""},                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.key, AnimationDurations::clipKey(c.name)) << c.name;
}

TEST_F(AnimationDurationsTest, KeysTheClipsOfTheAssetKeepingTheFirstOfAKey) {
    // Run.1 and run.2 share the key "run", and the first one's 1.25 stays. Idle.Loop takes the
    // later end of its two channels, 3.5 over 3.0. A clip without keys and a state without a clip
    // still get an entry, with duration 0.
    const Table expected = {{"run", 1.25f}, {"idle.loop", 3.5f}, {"pose", 0.0f}, {"wave", 0.0f}};
    EXPECT_EQ(expected, durations->getDurations("hero"));
    EXPECT_EQ(1, stub->reads.load());

    // Cached: a second request reads nothing, and the caller's copy is its own.
    Table copy = durations->getDurations("hero");
    copy["run"] = 9.0f;
    EXPECT_EQ(expected, durations->getDurations("hero"));
    EXPECT_EQ(1, stub->reads.load());

    // The cache keys the name as given.
    EXPECT_EQ((Table{{"jump", 0.75f}}), durations->getDurations("Hero"));
    EXPECT_EQ(2, stub->reads.load());
}

// The wrong kind gives an empty table and a log line instead of an exception. That result is not
// cached, so two calls make two reads and two messages.
TEST_F(AnimationDurationsTest, AnAssetOfAnotherKindIsLoggedAndTriedAgain) {
    testsupport::CaptureAppender capture;
    EXPECT_TRUE(durations->getDurations("crate").empty());
    EXPECT_TRUE(durations->getDurations("crate").empty());
    EXPECT_EQ(2, stub->reads.load());
    EXPECT_EQ(2u, capture.count("error while reading `crate'"));
}

TEST_F(AnimationDurationsTest, LoaderFailuresPassAndNothingIsCached) {
    EXPECT_THROW(durations->getDurations("missing"), GameContract::AssetNotExistException);
    stub->assets[id("missing")] = eng::writeAssetContainer(assetc::assetFromJsonText(HERO));
    // Five states give four keys, as two of them share "run". The earlier failure left nothing
    // behind, so the asset is found as soon as the stub has it.
    EXPECT_EQ(4u, durations->getDurations("missing").size());

    stub->assets[id("broken")] = std::vector<unsigned char>{'V', 'Q', 'M', '0', 1, 2, 3, 4, 5};
    EXPECT_THROW(durations->getDurations("broken"), eng::IOException);
    EXPECT_THROW(durations->getDurations("broken"), eng::IOException);
    // Two reads for "missing", one refused and one served, and two for "broken", whose bytes
    // arrive but cannot be read as an asset.
    EXPECT_EQ(4, stub->reads.load());

    // The constructor accepts a null loader; the exception comes only with the first request that
    // needs it.
    const eng::Handle<AnimationDurations> unloaded(new AnimationDurations(eng::Handle<AssetLoader>()));
    EXPECT_THROW(unloaded->getDurations("hero"), eng::NullHandleException);
}

} // namespace

} // namespace animationdurationstest
