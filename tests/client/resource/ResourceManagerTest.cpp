// The resource manager: the start-up preload on a real worker with the main queue run by hand,
// the snapshot it ends in, the restore after a level, and definitions a level adds.
#include "resource/ResourceManager.h"

#include "resource/CGOCache.h"
#include "resource/ResourceLoader.h"
#include "resource/ShutdownException.h"
#include "util/GameTaskExecutor.h"

#include "ResourceFixtures.h"
#include "ResourceWorld.h"
#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace resourcemanagertest {

using GameClient::ResourceLoaderBucket;
using GameClient::ResourceLoaderBucketPtr;
using GameClient::ResourceLocation;
using resourcetest::ResourceWorld;
using resourcetest::ScopedLocator;

// Runs the manager's preload as the client does: on the worker, then one process call posted to
// the main queue; the main queue is run here until the bucket has nothing left.
class PreloadTask : public GameClient::GameTask {
public:
    PreloadTask(ResourceWorld& world, const ResourceLoaderBucketPtr& bucket) : m_world(world), m_bucket(bucket) {}
    void run(bool cancelled) override {
        if (!cancelled) m_world.manager->preload(m_bucket);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        condition.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait_for(lock, std::chrono::seconds(20), [this] { return done; });
    }

    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;

private:
    ResourceWorld& m_world;
    ResourceLoaderBucketPtr m_bucket;
};

void runPreload(ResourceWorld& world, const ResourceLoaderBucketPtr& bucket) {
    GameClient::GameTaskExecutorPtr executor(new GameClient::GameTaskExecutor);
    executor->start();
    eng::Handle<PreloadTask> task(new PreloadTask(world, bucket));
    executor->execute(task);
    // The main thread keeps working its queue while the worker preloads, as the window does.
    for (int i = 0; i < 20000 && !task->done; ++i) {
        world.mainQueue->run();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    task->wait();
    executor->destroy();
    bucket->process(false);
    for (int i = 0; i < 100; ++i) world.mainQueue->run();
}

const std::set<std::string> FOLDER{"level.a", "character.b", "character.survivor.male.c", "config.upgrades",
                                   "config.upgradesX", "relic.r", "achievement.x", "prop.powerUp.p", "fx.unrelated",
                                   "material.fx.galdimar.wedge.marker.01"};

TEST(ResourceManager, PreloadSortsLoadsAndSnapshots) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, FOLDER);
    world.definitions->variants = {"character.b.02", "fx.b.02"};
    ScopedLocator variants({&ResourceLocation::CGO}, {"character.b.02", "fx.b.02"}, false);
    testsupport::ScopedLogLevel level("com.corvane.client.resource", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    ResourceLoaderBucketPtr bucket = world.manager->createPreloadBucket();
    runPreload(world, bucket);

    EXPECT_EQ(std::set<std::string>{"level.a"}, world.manager->getLevels());
    EXPECT_EQ(std::set<std::string>{"character.b"}, world.manager->getCharacters());
    EXPECT_EQ(std::set<std::string>{"relic.r"}, world.manager->getRelics());
    EXPECT_TRUE(world.manager->getUnreadableCharacters().empty());
    for (const char* name : {"level.a", "character.b", "character.b.02", "config.upgrades", "relic.r", "achievement.x",
                             "prop.powerUp.p", "material.fx.galdimar.wedge.marker.01"})
        EXPECT_TRUE(world.definitions->wasMade(name)) << name;
    for (const char* name : {"config.upgradesX", "character.survivor.male.c", "fx.unrelated"})
        EXPECT_FALSE(world.definitions->wasMade(name)) << name;
    // Levels, characters, relics and the other preloads: 1 + 1 + 1 + 3.
    EXPECT_TRUE(capture.contains("Adding 6 preloads to resource loader bucket."));
    EXPECT_TRUE(capture.contains("Preload complete."));
    EXPECT_EQ(ResourceLoaderBucket::Finished, bucket->getState());
    EXPECT_EQ(1u, capture.count("Preload snapshot."));
    // The characters were deferred: their dependencies loaded on the main thread, once.
    eng::Handle<GameClient::CGO> character = world.manager->getCGO("character.b");
    ASSERT_TRUE(character);
    EXPECT_TRUE(world.manager->getCGO<GameClient::CharacterCGO>("character.b"));
    EXPECT_FALSE(world.manager->getCGO<GameClient::CharacterCGO>("level.a"));
    EXPECT_FALSE(world.manager->getCGO("fx.unrelated"));

    // A level's definitions go with the next restore; the preload's stay.
    ResourceLoaderBucketPtr levelBucket = world.manager->createBucket();
    ASSERT_TRUE(levelBucket->loadCGO<GameClient::CGO>("fx.unrelated"));
    capture.clear();
    world.manager->restoreToSnapshot();
    EXPECT_TRUE(capture.contains("restoreToSnapshot: erased 1 assets"));
    EXPECT_FALSE(world.manager->getCGO("fx.unrelated"));
    EXPECT_TRUE(world.manager->getCGO("level.a"));
}

// A hero definition that cannot be read is kept with the source it came from, for the start-up
// report; an upgrade made from it fails with it and has no source of its own.
TEST(ResourceManager, UnreadableHeroDefinitionsAreKeptWithTheirSources) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, FOLDER);
    world.definitions->variants = {"character.b.02"};
    ScopedLocator variants({&ResourceLocation::CGO}, {"character.b.02"}, false);
    world.definitions->failing = {"character.b", "character.b.02"};
    ResourceLoaderBucketPtr bucket = world.manager->createPreloadBucket();
    runPreload(world, bucket);
    const std::map<std::string, std::string>& unreadable = world.manager->getUnreadableCharacters();
    ASSERT_EQ(2u, unreadable.size());
    ASSERT_EQ(1u, unreadable.count("character.b"));
    // The name of the source the folder listing gave.
    EXPECT_EQ("cgo/character.b", unreadable.at("character.b"));
    EXPECT_EQ("", unreadable.at("character.b.02"));
}

TEST(ResourceManager, WithoutThePreloadSettingNoDeferringAndNoSnapshot) {
    ResourceWorld world(false);
    ScopedLocator locator({&ResourceLocation::CGO}, FOLDER);
    world.definitions->failing.insert("level.a");
    testsupport::ScopedLogLevel level("com.corvane.client.resource", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    ResourceLoaderBucketPtr bucket = world.manager->createPreloadBucket();
    // The one character would be deferred if the setting were on.
    std::vector<ResourceLoaderBucket::State> states;
    world.definitions->onCreate = [&](GameClient::ResourceLoaderBucket* b, const std::string&) {
        if (b) states.push_back(b->getState());
    };
    runPreload(world, bucket);
    for (ResourceLoaderBucket::State s : states) EXPECT_EQ(ResourceLoaderBucket::OpenAtStartup, s);
    EXPECT_FALSE(world.definitions->wasMade("character.b"));
    EXPECT_TRUE(world.definitions->wasMade("relic.r"));
    EXPECT_TRUE(capture.contains("Failed to preload level \"level.a\""));
    EXPECT_TRUE(world.manager->getLevels().empty());
    EXPECT_TRUE(capture.contains("Preload complete."));
    EXPECT_FALSE(capture.contains("snapshot"));
    // No snapshot and no restore: a level's definitions stay.
    world.manager->createBucket()->loadCGO<GameClient::CGO>("fx.unrelated");
    world.manager->restoreToSnapshot();
    EXPECT_TRUE(world.manager->getCGO("fx.unrelated"));
    EXPECT_FALSE(capture.contains("restoreToSnapshot"));
}

TEST(ResourceManager, ABucketShutDownMidPreloadEndsIt) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, FOLDER);
    testsupport::ScopedLogLevel level("com.corvane.client.resource", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    ResourceLoaderBucketPtr bucket = world.manager->createPreloadBucket();
    // The player quits while the levels load.
    world.definitions->onCreate = [](GameClient::ResourceLoaderBucket* b, const std::string& name) {
        if (name == "level.a") b->shutdown();
    };
    runPreload(world, bucket);
    EXPECT_TRUE(world.definitions->wasMade("level.a"));
    EXPECT_FALSE(world.definitions->wasMade("relic.r"));
    EXPECT_FALSE(capture.contains("Preload complete."));
    EXPECT_FALSE(capture.contains("Preload snapshot."));
}

TEST(ResourceManager, AddCGOByNameOrInline) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, {"prop.crate"});
    ResourceLoaderBucketPtr preload = world.manager->createPreloadBucket();
    runPreload(world, preload);

    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    // A quoted name loads that definition, which the cache then holds already.
    EXPECT_FALSE(world.manager->addCGO(bucket, "crate", "\"prop.crate\""));
    EXPECT_TRUE(world.manager->getCGO("prop.crate"));
    EXPECT_FALSE(world.manager->addCGO(bucket, "missing", "\"prop.missing\""));
    // An inline table becomes a definition of the element's name, until the next restore.
    EXPECT_TRUE(world.manager->addCGO(bucket, "level.inline.1", "{ script = \"cgo/fx/node\", parameters = { } }"));
    ASSERT_TRUE(world.manager->getCGO("level.inline.1"));
    EXPECT_FALSE(world.manager->addCGO(bucket, "level.inline.1", "{ script = \"cgo/fx/node\", parameters = { } }"));
    EXPECT_FALSE(world.manager->addCGO(bucket, "level.inline.2", "{ broken"));
    world.manager->restoreToSnapshot();
    EXPECT_FALSE(world.manager->getCGO("level.inline.1"));
}

TEST(ResourceLoader, ClearAllEmptiesTheCachesAndTellsTheReader) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, {"prop.crate"});
    world.manager->createBucket()->loadCGO<GameClient::CGO>("prop.crate");
    EXPECT_EQ(7u, world.manager->getLoader()->getCaches().size());
    world.manager->getLoader()->clearAll();
    EXPECT_FALSE(world.manager->getCGO("prop.crate"));
    EXPECT_TRUE(world.definitions->isShuttingDown());
}

} // namespace resourcemanagertest
