// Loader buckets: initializers run at once or queued, the process slices on the main queue, the
// preload states, shutdown, and the request map shared by two threads.
#include "cgo/FXNodeCGO.h"
#include "cgo/ModelCGO.h"
#include "lua/ScriptingManager.h"
#include "resource/CGOCache.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ShutdownException.h"
#include "scene/builder/BuilderFailure.h"

#include "ResourceFixtures.h"
#include "ResourceWorld.h"
#include "support/CaptureAppender.h"

#include <GameContract/Asset.h>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace resourceloaderbuckettest {

using GameClient::ResourceLoaderBucket;
using GameClient::ResourceLoaderBucketPtr;
using GameClient::ResourceLocation;
using resourcetest::ResourceWorld;
using resourcetest::ScopedLocator;
using resourcetest::StepInitializer;
using resourcetest::TestCGO;

const char* const BUCKET_LOGGER = "com.corvane.client.resource.ResourceLoaderBucket";

GameClient::AbstractResourceInitializerPtr step(std::atomic<int>& runs, ResourceWorld& world, int ms = 0,
                                                std::function<void()> body = nullptr) {
    return new StepInitializer(runs, world.clock, ms, body);
}

// Adds from another thread, as the worker does: those are always queued.
void addFromWorker(const ResourceLoaderBucketPtr& bucket, const std::vector<GameClient::AbstractResourceInitializerPtr>& all) {
    std::thread worker([&] {
        for (const GameClient::AbstractResourceInitializerPtr& i : all) bucket->addInitializer(i);
    });
    worker.join();
}

TEST(ResourceLoaderBucket, OnTheMainThreadAnOpenBucketRunsAtOnce) {
    ResourceWorld world;
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    eng::Handle<TestCGO> cgo(new TestCGO);
    bucket->addCGOInitializer(cgo);
    EXPECT_EQ(1, cgo->dependencies.load());
    EXPECT_EQ(1, cgo->finished.load());
    // Nothing was queued: the process step finds no work.
    testsupport::ScopedLogLevel level(BUCKET_LOGGER, eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    EXPECT_TRUE(bucket->process(false));
    EXPECT_TRUE(capture.contains("loading 0 initializers"));

    // A BuilderFailure of an initializer run at once reaches the caller of the add.
    std::atomic<int> runs(0);
    EXPECT_THROW(bucket->addInitializer(step(runs, world, 0, [] { throw GameClient::BuilderFailure(__FILE__, __LINE__, "no model"); })),
                 GameClient::BuilderFailure);
}

TEST(ResourceLoaderBucket, ADeferringBucketQueuesAndPostsOneTask) {
    ResourceWorld world;
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    bucket->defer();
    eng::Handle<TestCGO> cgo(new TestCGO);
    bucket->addCGOInitializer(cgo);
    std::atomic<int> runs(0);
    bucket->addInitializer(step(runs, world));
    bucket->addInitializer(step(runs, world));
    // Deferred: the definition loads its dependencies only when its initializer runs.
    EXPECT_EQ(0, cgo->dependencies.load());
    EXPECT_EQ(0, runs.load());

    testsupport::ScopedLogLevel level(BUCKET_LOGGER, eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    // While deferring, the posted task does nothing and comes back.
    world.mainQueue->run();
    world.mainQueue->run();
    EXPECT_EQ(0, runs.load());
    EXPECT_FALSE(capture.contains("loading"));

    // finish posts nothing more: one task is pending, and it does the work.
    bucket->finish();
    world.mainQueue->run();
    EXPECT_EQ(1u, capture.count("loading 3 initializers"));
    EXPECT_EQ(1u, capture.count("loading"));
    EXPECT_EQ(2, runs.load());
    EXPECT_EQ(1, cgo->dependencies.load());
    EXPECT_EQ(1, cgo->finished.load());
    EXPECT_EQ(ResourceLoaderBucket::Finished, bucket->getState());
}

TEST(ResourceLoaderBucket, ASliceEndsAfterAThirtiethOfASecond) {
    ResourceWorld world;
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    std::atomic<int> runs(0);
    addFromWorker(bucket, {step(runs, world, 10), step(runs, world, 10), step(runs, world, 10), step(runs, world, 10),
                           step(runs, world, 10)});
    EXPECT_EQ(0, runs.load());
    // 40 ms after the fourth: the slice is over, the bucket posts itself and answers false.
    EXPECT_FALSE(bucket->process(false));
    EXPECT_EQ(4, runs.load());
    // The task the worker's adds posted and the one this call posted: the first does the last
    // initializer, the second finds nothing.
    world.mainQueue->run();
    EXPECT_EQ(5, runs.load());
    EXPECT_TRUE(bucket->process(false));
}

TEST(ResourceLoaderBucket, ABuilderFailureCostsOnlyItsInitializer) {
    ResourceWorld world;
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    testsupport::ScopedLogLevel level(BUCKET_LOGGER, eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    std::atomic<int> runs(0);
    addFromWorker(bucket, {step(runs, world), step(runs, world, 0, [] { throw GameClient::BuilderFailure(__FILE__, __LINE__, "missing attachment"); }),
                           step(runs, world)});
    EXPECT_TRUE(bucket->process(false));
    EXPECT_EQ(3, runs.load());
    ASSERT_EQ(1u, capture.count("BuilderFailure\n"));
    EXPECT_TRUE(capture.contains("missing attachment"));
}

TEST(ResourceLoaderBucket, AnotherExceptionLeavesProcessButTheRestStillRun) {
    ResourceWorld world;
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    std::atomic<int> runs(0);
    addFromWorker(bucket, {step(runs, world, 0, [] { throw std::runtime_error("GL out of memory"); })});
    EXPECT_THROW(bucket->process(false), std::runtime_error);
    // The pending task runs (finds nothing); a later add from the worker posts a fresh one.
    world.mainQueue->run();
    addFromWorker(bucket, {step(runs, world)});
    world.mainQueue->run();
    EXPECT_EQ(2, runs.load());

    // With no adds to come, the initializers behind the failed one still run and a finishing
    // bucket still finishes: the failure posts the rest a task of their own.
    ResourceLoaderBucketPtr preload = world.manager->createPreloadBucket();
    addFromWorker(preload, {step(runs, world, 0, [] { throw std::runtime_error("no camera"); }), step(runs, world)});
    preload->finish();
    for (int i = 0; i < 3; ++i) world.mainQueue->run();
    EXPECT_EQ(4, runs.load());
    EXPECT_EQ(ResourceLoaderBucket::Finished, preload->getState());
}

TEST(ResourceLoaderBucket, FinishingBecomesFinishedOnce) {
    ResourceWorld world;
    testsupport::ScopedLogLevel level("com.corvane.client.resource", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    ResourceLoaderBucketPtr bucket = world.manager->createPreloadBucket();
    EXPECT_EQ(ResourceLoaderBucket::OpenAtStartup, bucket->getState());
    std::atomic<int> runs(0);
    addFromWorker(bucket, {step(runs, world, 20), step(runs, world, 20), step(runs, world, 20)});
    bucket->finish();
    EXPECT_EQ(ResourceLoaderBucket::Finishing, bucket->getState());
    for (int i = 0; i < 4; ++i) world.mainQueue->run();
    EXPECT_EQ(3, runs.load());
    EXPECT_EQ(ResourceLoaderBucket::Finished, bucket->getState());
    EXPECT_EQ(1u, capture.count("Preload snapshot."));
    // Finished behaves as Open: on the main thread an add runs at once.
    bucket->addInitializer(step(runs, world));
    EXPECT_EQ(4, runs.load());
}

TEST(ResourceLoaderBucket, AfterShutdownRequestsThrowAndAddsDoNothing) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, {"prop.a"});
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    std::atomic<int> runs(0);
    addFromWorker(bucket, {step(runs, world)});
    bucket->shutdown();
    try {
        bucket->loadCGO<GameClient::CGO>("prop.a");
        FAIL() << "no ShutdownException";
    } catch (const GameClient::ShutdownException& e) {
        const std::string text = e.what();
        EXPECT_NE(std::string::npos, text.find("ResourceLoaderBucket.cpp:")) << text;
        EXPECT_EQ(": ShutdownException", text.substr(text.size() - 19)) << text;
    }
    bucket->addInitializer(step(runs, world));
    bucket->finish();
    EXPECT_TRUE(bucket->process(false));
    world.mainQueue->run();
    EXPECT_EQ(0, runs.load());
    EXPECT_EQ(ResourceLoaderBucket::Open, bucket->getState());
}

TEST(ResourceLoaderBucket, OneLoadPerKeyAndFailuresRemembered) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, {"prop.a"});
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    eng::Handle<GameClient::CGO> a = bucket->loadCGO<GameClient::CGO>("prop.a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), bucket->loadCGO<GameClient::CGO>("prop.a").get());
    // Another bucket finds it in the cache.
    EXPECT_EQ(a.get(), world.manager->createBucket()->loadCGO<GameClient::CGO>("prop.a").get());
    EXPECT_EQ(1u, world.definitions->made.size());
    // Of another class: empty, without a second load.
    EXPECT_FALSE(bucket->loadCGO<GameClient::CharacterCGO>("prop.a"));
    // Missing when first asked: stays missing for this bucket, not for a new one.
    EXPECT_FALSE(bucket->loadCGO<GameClient::CGO>("prop.late"));
    locator.locator->add("prop.late");
    EXPECT_FALSE(bucket->loadCGO<GameClient::CGO>("prop.late"));
    EXPECT_TRUE(world.manager->createBucket()->loadCGO<GameClient::CGO>("prop.late"));
    // An empty name asks nothing.
    const int asked = locator.locator->asked.load();
    EXPECT_FALSE(bucket->loadCGO<GameClient::CGO>(""));
    EXPECT_EQ(asked, locator.locator->asked.load());
}

TEST(ResourceLoaderBucket, TwoThreadsRequestThroughOneBucket) {
    ResourceWorld world;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) names.insert("prop." + std::to_string(i));
    ScopedLocator locator({&ResourceLocation::CGO}, names);
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    std::vector<eng::Handle<GameClient::CGO> > fromWorker(200), fromMain(200);
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) fromWorker[i] = bucket->loadCGO<GameClient::CGO>("prop." + std::to_string(i));
    });
    for (int i = 199; i >= 0; --i) fromMain[i] = bucket->loadCGO<GameClient::CGO>("prop." + std::to_string(i));
    worker.join();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(fromMain[i]);
        EXPECT_EQ(fromMain[i].get(), fromWorker[i].get()) << i;
    }
}

TEST(ResourceLoaderBucket, EntityDependenciesLoadOnlyEntityDefinitions) {
    ResourceWorld world;
    ScopedLocator locator({&ResourceLocation::CGO}, {"entityfx.burn", "prop.crate", "monster.rat", "level.a", "fx.b"});
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    std::vector<GameContract::AssetId> assets(6);
    const char* names[] = {"entityfx.burn", "prop.crate", "monster.rat", "level.a", "fx.b", "prop.crate"};
    for (int i = 0; i < 6; ++i) {
        assets[i].name = names[i];
        assets[i].type = i == 5 ? GameContract::MODEL : GameContract::CGO;
    }
    bucket->loadEntityDependencies(assets);
    EXPECT_EQ((std::vector<std::string>{"entityfx.burn", "prop.crate", "monster.rat"}), world.definitions->made);
}

TEST(ResourceLoaderBucket, SoundsComeFromTheFolderOfTheirAssetType) {
    ResourceWorld world;
    ScopedLocator foley({&ResourceLocation::Foley}, {"step.ogg"});
    ScopedLocator sound({&ResourceLocation::Sound}, {"hit.ogg"});
    ScopedLocator music({&ResourceLocation::Music}, {"theme.ogg"});
    const struct {
        const char* name;
        int32_t assetType;
        bool found;
    } rows[] = {
        {"step.ogg", 18, true}, {"hit.ogg", 25, true}, {"theme.ogg", 26, true},
        // Any other type: the music folder, for data and streams alike.
        {"theme.ogg", 0, true}, {"hit.ogg", 26, false}, {"step.ogg", 25, false}, {"hit.ogg", 8, false},
    };
    for (const auto& row : rows) {
        ResourceLoaderBucketPtr bucket = world.manager->createBucket();
        EXPECT_EQ(row.found, static_cast<bool>(bucket->requestAudioData(row.name, row.assetType)))
            << row.name << " " << row.assetType;
        EXPECT_EQ(row.found, static_cast<bool>(bucket->requestAudioStream(row.name, row.assetType)))
            << row.name << " " << row.assetType;
    }
    EXPECT_TRUE(world.manager->getAudioData() == nullptr);
    ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    EXPECT_FALSE(bucket->requestAudioData("", 25));
    EXPECT_TRUE(world.manager->getAudioStreamFactory("hit.ogg"));
}

// Definition texts by id, read through the client's own reader.
class TextDefinitions : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        const auto found = texts.find(name);
        if (found == texts.end()) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(found->second.c_str()));
    }
    std::map<std::string, std::string> texts;
};

std::string fxNode(const std::string& children) {
    return "{ script = \"cgo/fx/node\", parameters = { children = { " + children + " } } }";
}

std::string child(const std::string& name) { return "{ cgo = \"" + name + "\", name = \"start\" }"; }

// A definition whose references lead back into one being loaded (itself, or through others, of
// any kind) used to load without end until the stack ran out. The loop is refused where it
// closes: that one reference stays empty, one Error line names the loop, and everything else loads.
// A definition reached twice without a loop (a diamond) is no loop.
TEST(ResourceLoaderBucket, AReferenceLoopLeavesTheReferenceThatClosesItEmpty) {
    eng::Handle<TextDefinitions> texts(new TextDefinitions);
    texts->texts = {
        {"fx.self", fxNode("[1] = " + child("fx.self"))},
        {"fx.a", fxNode("[1] = " + child("fx.b"))},
        {"fx.b", fxNode("[1] = " + child("fx.a"))},
        // A model's "fxs" back to the model through an FX of its own.
        {"model.loop", "{ script = \"cgo/model/model\", parameters = { fxs = { [1] = " + child("fx.round") + " } } }"},
        {"fx.round", fxNode("[1] = " + child("model.loop"))},
        {"fx.top", fxNode("[1] = " + child("fx.left") + ", [2] = " + child("fx.right"))},
        {"fx.left", fxNode("[1] = " + child("fx.leaf"))},
        {"fx.right", fxNode("[1] = " + child("fx.leaf"))},
        {"fx.leaf", fxNode("")},
    };
    eng::ResourceLocatorTool::prependLocator(ResourceLocation::CGO.kind, texts);
    GameClient::ResourceServices services;
    services.mainQueue = new GameClient::GameTaskQueue;
    services.definitions = new GameClient::ScriptingManager();
    GameClient::ResourceManagerPtr manager(new GameClient::ResourceManager(services));

    typedef eng::Handle<GameClient::FXNodeCGO> FX;
    // The one child of an FX node, as a node; empty otherwise.
    auto only = [](const FX& fx) {
        return fx && fx->children.size() == 1 ? eng::dynamicHandleCast<GameClient::FXNodeCGO>(fx->children.begin()->second)
                                              : FX();
    };
    testsupport::ScopedLogLevel errors("com.corvane.client", eng::LEVEL_ERROR);
    const struct {
        const char* load;
        const char* loop;
    } cases[] = {
        {"fx.self", "fx.self > fx.self"},
        {"fx.a", "fx.a > fx.b > fx.a"},
        {"model.loop", "model.loop > fx.round > model.loop"},
        {"fx.top", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        testsupport::CaptureAppender capture;
        ResourceLoaderBucketPtr bucket = manager->createBucket();
        eng::Handle<GameClient::CGO> loaded = bucket->loadCGO<GameClient::CGO>(c.load);
        ASSERT_TRUE(loaded);
        if (c.loop) {
            ASSERT_EQ(1u, capture.messages().size()) << ::testing::PrintToString(capture.messages());
            EXPECT_EQ(1u, capture.count("failed to load CGO '"));
            EXPECT_EQ(1u, capture.count(std::string("looping reference chain: ") + c.loop));
        } else {
            EXPECT_TRUE(capture.messages().empty()) << ::testing::PrintToString(capture.messages());
        }
        // The load in progress recorded its own result: asked again, the bucket gives it.
        EXPECT_EQ(loaded.get(), bucket->loadCGO<GameClient::CGO>(c.load).get());
    }

    // What each loop left: the reference that closed it is empty, the others hold.
    ResourceLoaderBucketPtr bucket = manager->createBucket();
    const FX self = bucket->loadCGO<GameClient::FXNodeCGO>("fx.self");
    ASSERT_EQ(1u, self->children.size());
    EXPECT_FALSE(self->children.begin()->second);
    const FX b = only(bucket->loadCGO<GameClient::FXNodeCGO>("fx.a"));
    ASSERT_TRUE(b);
    EXPECT_EQ("fx.b", b->name);
    EXPECT_EQ(1u, b->children.size());
    EXPECT_FALSE(only(b));
    const eng::Handle<GameClient::ModelCGO> model = bucket->loadCGO<GameClient::ModelCGO>("model.loop");
    ASSERT_TRUE(model);
    ASSERT_EQ(1u, model->getFxs().size());
    const FX round = eng::dynamicHandleCast<GameClient::FXNodeCGO>(model->getFxs().begin()->second);
    ASSERT_TRUE(round);
    EXPECT_FALSE(only(round));
    // The diamond shares its one leaf.
    const FX top = bucket->loadCGO<GameClient::FXNodeCGO>("fx.top");
    ASSERT_EQ(2u, top->children.size());
    const FX left = eng::dynamicHandleCast<GameClient::FXNodeCGO>(top->children.begin()->second);
    const FX right = eng::dynamicHandleCast<GameClient::FXNodeCGO>(std::next(top->children.begin())->second);
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(only(left));
    EXPECT_EQ(only(left).get(), only(right).get());

    manager = nullptr;
    services.mainQueue->destroy();
    eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, texts);
}

} // namespace resourceloaderbuckettest
