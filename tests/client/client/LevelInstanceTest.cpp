// The client level instance: its dependency list (the intro textures it never loads, a list that
// does not decode), its loading across the worker and the main thread with a destroy in between,
// a checkpoint reload, a level id that would name a file outside the level folder, the chat
// trigger and the forwarding of input to the player's layer; levels that the session lets go
// without waiting for their end (a destroy while the assets load, a level entered over the last).
#include "client/AssetManager.h"
#include "client/LevelData.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "cgo/FXNodeCGO.h"
#include "lua/ScriptingManager.h"
#include "platform/PlatformService.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/GameTaskExecutor.h"

#include "support/CaptureAppender.h"
#include "SessionFixture.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"
#include "WorkerGate.h"

#include <GameContract/Asset.h>
#include <GameContract/Packing.h>

#include <glm/gtc/epsilon.hpp>

#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/Key>
#include <eng/KeyboardState>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace GameClient;

namespace LevelInstanceTest {

GameContract::AssetId dependency(const std::string& name, GameContract::AssetType type) {
    GameContract::AssetId id;
    id.name = name;
    id.type = type;
    return id;
}

std::vector<std::string> names(const std::vector<GameContract::AssetId>& deps) {
    std::vector<std::string> out;
    for (const GameContract::AssetId& d : deps) out.push_back(d.name);
    return out;
}

TEST(LevelDependencies, IntroTexturesAreDroppedWithOrWithoutTheirExtension) {
    const std::string intro = "t1.p3.q4.01.nibbles.intro.01";
    struct Case {
        std::vector<GameContract::AssetId> deps;
        std::vector<std::string> kept;
    } cases[] = {
        {{dependency(intro + ".png", GameContract::TEXTURE), dependency("a", GameContract::CGO)}, {"a"}},
        {{dependency(intro + ".dds", GameContract::TEXTURE), dependency(intro + ".gnf", GameContract::TEXTURE),
          dependency("floor.pvr", GameContract::TEXTURE)},
         {"floor"}},
        // Another extension, or another asset type, keeps the name.
        {{dependency(intro + ".jpg", GameContract::TEXTURE), dependency(intro, GameContract::CGO)},
         {intro + ".jpg", intro}},
        // The last entry takes a dropped one's place, and the place is examined again: two
        // excluded entries at the end both go.
        {{dependency(intro, GameContract::TEXTURE), dependency("b", GameContract::MODEL),
          dependency("t1.p2.q2.01.zombilly.intro.01", GameContract::TEXTURE),
          dependency("t1.p3.q5.02.ward.intro.01.png", GameContract::TEXTURE)},
         {"b"}},
        {{dependency("c", GameContract::CGO), dependency(intro, GameContract::TEXTURE), dependency("d", GameContract::CGO),
          dependency("e", GameContract::CGO)},
         {"c", "e", "d"}},
    };
    for (Case& c : cases) {
        Level::filterDependencies(c.deps);
        EXPECT_EQ(c.kept, names(c.deps));
    }
    const std::vector<std::string>& excluded = Level::introTextureExclusions();
    EXPECT_EQ(23u, excluded.size());
    EXPECT_TRUE(std::is_sorted(excluded.begin(), excluded.end()));
}

TEST(LevelDependencies, LevelIdsThatWouldLeaveTheLevelFolderAreRefused) {
    const std::pair<const char*, bool> ids[] = {{"field", true},       {"t1.p1.q1", true}, {"", false},
                                                {"..", false},         {"a/b", false},     {"../x", false},
                                                {"a\\b", false},       {"/etc", false},    {".", false}};
    for (const auto& id : ids) EXPECT_EQ(id.second, Level::isSafeLevelId(id.first)) << id.first;
}

// A level of no session that records when the asset manager lets it load.
class RecordingLevel : public Level {
public:
    void loadLevel() override { ++loads; }
    int loads = 0;
};

// What the loading screen's listener hears: the picture name the level's id gives.
class RecordingAssetListener : public AssetManagerListener {
public:
    void downloading(const std::string&, int, int64_t) override {}
    void setRemaining(int) override {}
    void setTexture(const std::string& name) override { texture = name; }
    std::string texture;
};

class AssetManagerTest : public ::testing::Test {
protected:
    AssetManagerTest() : communicator(Ice::initialize()), locator(new eng::DirectoryResourceLocator(dir.path())) {
        eng::ResourceLocatorTool::addLocator(22, locator);
        level = new RecordingLevel();
        level->levelId = "field";
        manager = new AssetManager(level.get(), eng::Handle<AssetCache>());
        listener = new RecordingAssetListener();
        manager->listener = listener;
        manager->proxy = GameContract::LevelFacadePrx::uncheckedCast(communicator->stringToProxy("facade:tcp -h 127.0.0.1 -p 1"));
    }
    ~AssetManagerTest() override {
        eng::ResourceLocatorTool::removeLocator(22, locator);
        communicator->destroy();
    }

    void writeList(const GameContract::AssetIdSeq& assets, int lastKind = -1) {
        Ice::OutputStream out(communicator, Ice::Encoding_1_1);
        out.write(assets);
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        if (lastKind >= 0) bytes.back() = static_cast<Ice::Byte>(lastKind);
        dir.write("field", std::string(bytes.begin(), bytes.end()));
    }

    testsupport::TempDir dir;
    Ice::CommunicatorPtr communicator;
    eng::Handle<eng::ResourceLocator> locator;
    eng::Handle<RecordingLevel> level;
    AssetManagerPtr manager;
    eng::Handle<RecordingAssetListener> listener;
};

TEST_F(AssetManagerTest, TheListIsReadThenTheLevelLoads) {
    // Without a file: an empty list, and the level loads; the listener heard the level's id.
    manager->loadLevelAssets();
    EXPECT_TRUE(manager->getDependencies().empty());
    EXPECT_EQ(1, level->loads);
    EXPECT_EQ("field", listener->texture);

    writeList({dependency("monster.wolf", GameContract::CGO), dependency("floor.png", GameContract::TEXTURE)});
    manager->loadLevelAssets();
    ASSERT_EQ(2u, manager->getDependencies().size());
    EXPECT_EQ("monster.wolf", manager->getDependencies()[0].name);
    EXPECT_EQ(GameContract::TEXTURE, manager->getDependencies()[1].type);
    EXPECT_EQ(2, level->loads);
}

TEST_F(AssetManagerTest, AKindOutOfRangeFailsAndTheLevelDoesNotLoad) {
    writeList({dependency("monster.wolf", GameContract::CGO), dependency("floor.png", GameContract::TEXTURE)}, 28);
    try {
        manager->loadLevelAssets();
        FAIL() << "kind 28 was read";
    } catch (const Ice::MarshalException& ex) {
        EXPECT_EQ("enumerator out of range", ex.reason);
    }
    EXPECT_EQ(0, level->loads);
    // A count larger than the bytes left is refused before anything is allocated.
    dir.write("field", std::string("\xff\xff\xff\xff\x7f", 5));
    EXPECT_THROW(manager->loadLevelAssets(), Ice::UnmarshalOutOfBoundsException);
    EXPECT_EQ(0, level->loads);
    manager->listener = nullptr;
    EXPECT_THROW(manager->loadLevelAssets(), eng::NullHandleException);
}

// A real level over a logged-in session: its files in a folder of the test, its facade a recording
// servant of the test's servers, the worker a real executor.
class LevelLoadingTest : public sessiontest::SessionFixture {
protected:
    void SetUp() override {
        login();
        levels = new eng::DirectoryResourceLocator(dir.file("client_level"));
        eng::ResourceLocatorTool::addLocator(19, levels);
        dir.write("client_level/field.level", "<level tileSize='4'><monster id='wolf'><script goId='monster.wolf'/>"
                                              "</monster></level>");
        executor = new GameTaskExecutor();
        executor->start();
        client->executor = executor;
        ResourceServices services;
        services.window = window.get();
        services.mainQueue = window->getMainQueue();
        resources = new ResourceManager(services);
        facadeServant = new sessiontest::ScriptedServant;
        facadeProxy = GameContract::LevelFacadePrx::uncheckedCast(
            servers.adapter->add(facadeServant, Ice::stringToIdentity("facade")));
        session->setLobbyLevel("field");
    }
    void TearDown() override {
        if (level) {
            level->destroy();
            runUntil([this] { return !level->update(0.0f); });
            level = nullptr;
        }
        executor->destroy();
        // What the workers posted before they stopped runs while the resource manager it belongs
        // to still lives; the base fixture runs the main queue again after this fixture's members
        // are gone.
        window->getMainQueue()->run();
        resources = nullptr;
        eng::ResourceLocatorTool::removeLocator(19, levels);
    }

    // Runs the window's queues, as frames do, until `condition` holds; false on timeout.
    bool runUntil(const std::function<bool()>& condition) {
        return pumpUntil([&] {
            window->getLevelQueue()->run();
            return condition();
        });
    }

    eng::Handle<eng::ResourceLocator> levels;
    eng::Handle<GameTaskExecutor> executor;
    eng::Handle<ResourceManager> resources;
    sessiontest::ScriptedServantPtr facadeServant;
    GameContract::LevelFacadePrx facadeProxy;
    LevelPtr level;
};

TEST_F(LevelLoadingTest, ADestroyDuringTheWorkersLoadingTearsDownAfterTheFirstProcessAssets) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    EXPECT_EQ(1u, capture.count("loading level assets"));
    ASSERT_TRUE(level->isAssetsPending());
    level->destroy();
    // Nothing is torn down while the worker may still touch the level's parts.
    EXPECT_TRUE(level->update(0.0f));
    ASSERT_TRUE(runUntil([this] { return !level->isAssetsPending(); }));
    EXPECT_FALSE(level->update(0.0f));
    EXPECT_EQ(0u, capture.count("assets for level `field' loaded"));
    // The level never asked to enter; its teardown sent destroy.
    pumpUntil([this] { return facadeServant->count("destroy") > 0; });
    EXPECT_EQ(0, facadeServant->count("enterLevel"));
    EXPECT_EQ(1, facadeServant->count("destroy"));
    level = nullptr;
}

TEST_F(LevelLoadingTest, ACheckpointReloadSkipsTheDependenciesAndActivatesAtOnce) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    session->setReloading(true);
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    EXPECT_EQ(0u, capture.count("loading level assets"));
    ASSERT_TRUE(runUntil([this] { return level->getFacade()->isPresubscribed(); }));
    EXPECT_EQ(1u, capture.count("assets for level `field' loaded"));
    EXPECT_EQ(nullptr, level->getLevelData());

    level->subscribeCompleted();
    EXPECT_FALSE(level->isLoading());
    EXPECT_FALSE(session->isReloading());
    // No start menu on a reload: the level activates by itself.
    EXPECT_TRUE(!level->uiManager->getSpawnMenu() || level->uiManager->getSpawnMenu()->IsHidden());
    EXPECT_TRUE(pumpUntil([this] { return facadeServant->count("activate") > 0; }));
    // A second swap (the main character arriving) changes nothing.
    level->swapScene();
    EXPECT_EQ(1u, capture.count("swapScene"));
    EXPECT_TRUE(pumpUntil([this] { return facadeServant->count("enterLevel") > 0; }));
    EXPECT_TRUE(pumpUntil([this] { return facadeServant->count("getGoalState") > 0; }));
}

TEST_F(LevelLoadingTest, AFailureOfTheWorkersLoadingClearsThePendingFlagAndLogsOut) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    // A static FX without its definition text fails while the grid's resources are queued.
    dir.write("client_level/field.level", "<level tileSize='4'><levelFx><staticFx id='fog'/></levelFx></level>");
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    ASSERT_TRUE(runUntil([this] { return !level->isAssetsPending(); }));
    EXPECT_EQ(1u, capture.count("Error loading level `field': ")) << ::testing::PrintToString(capture.messages());
    EXPECT_TRUE(runUntil([this] { return session->isLoggingOut(); }));
    // The teardown no longer waits for the worker.
    level->destroy();
    EXPECT_FALSE(level->update(0.0f));
    level = nullptr;
}

TEST_F(LevelLoadingTest, ALevelIdThatWouldLeaveTheLevelFolderLogsOutAsAMissingFileDoes) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    // The file exists beside the level folder: the id is refused before it names a file.
    dir.write("escape.level", "<level/>");
    testsupport::CaptureAppender capture;
    session->setLobbyLevel("../escape");
    const LevelPtr refused(new Level(session.get(), resources));
    refused->enter(helper, facadeProxy);
    EXPECT_EQ(1u, capture.count("Error loading level `../escape', couldn't find level file"));
    EXPECT_EQ(nullptr, refused->getLevelData());
    EXPECT_FALSE(refused->isAssetsPending());
    EXPECT_TRUE(session->isLoggingOut());
    refused->destroy();
    EXPECT_FALSE(refused->update(0.0f));
}

// An FX whose children name the FX itself once loaded without end and took the client down with
// the level. The reference that closes the loop stays empty with one Error line, and the level loads.
TEST_F(LevelLoadingTest, AnFXThatNamesItselfLoadsWithoutThatChildAndTheLevelLoads) {
    dir.write("cgo/fx.loop.self", "{ script = \"cgo/fx/node\", parameters = { children = { "
                                  "[1] = { cgo = \"fx.loop.self\", name = \"start\" } } } }");
    const eng::Handle<eng::ResourceLocator> definitions(new eng::DirectoryResourceLocator(dir.file("cgo")));
    eng::ResourceLocatorTool::addLocator(ResourceLocation::CGO.kind, definitions);
    ResourceServices services = resources->getServices();
    services.definitions = new ScriptingManager();
    resources = new ResourceManager(services);
    dir.write("client_level/field.level", "<level tileSize='4'><levelFx><staticFx id='glow'>"
                                          "<fxConfig>\"fx.loop.self\"</fxConfig></staticFx></levelFx></level>");
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    ASSERT_TRUE(runUntil([this] { return level->getFacade()->isPresubscribed(); }));
    EXPECT_EQ(1u, capture.count("assets for level `field' loaded"));
    EXPECT_EQ(0u, capture.count("Error loading level"));
    std::vector<std::string> errors;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level >= eng::LEVEL_ERROR) errors.push_back(line.message);
    ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(errors);
    EXPECT_NE(std::string::npos, errors[0].find("failed to load CGO '"));
    EXPECT_NE(std::string::npos, errors[0].find("looping reference chain: fx.loop.self > fx.loop.self"));
    const eng::Handle<FXNodeCGO> fx = resources->getCGO<FXNodeCGO>("fx.loop.self");
    ASSERT_TRUE(fx);
    ASSERT_EQ(1u, fx->children.size());
    EXPECT_FALSE(fx->children.begin()->second);
    eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, definitions);
}

TEST_F(LevelLoadingTest, ATeleportPutsTheCameraTargetAtTheUnpackedPosition) {
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    struct Case {
        Ice::Short packed;
        float position;
    } cases[] = {{static_cast<Ice::Short>(32768), 0.0f}, {0, -1024.0f}, {static_cast<Ice::Short>(32800), 1.0f}};
    for (const Case& c : cases) {
        GameContract::Vector v;
        v.x = c.packed;
        v.y = 0;
        v.z = c.packed;
        level->moveTo(v);
        ASSERT_TRUE(level->cameraControl->target);
        EXPECT_EQ("emptyState", level->cameraControl->target->getName());
        EXPECT_EQ(glm::vec3(c.position, -1024.0f, c.position), level->cameraControl->target->getTranslation());
        // The grid was rebuilt around it: load state 7 (on the main thread), the texts emptied.
        window->getMainQueue()->run();
        EXPECT_EQ(7, level->getLoadingTracker()->getState());
        EXPECT_EQ("", level->getLoadingTracker()->getDetailText());
        EXPECT_EQ("", level->getLoadingTracker()->getStatusText());
    }
}

// The chat trigger itself is tested with the chat window on the HUD's canvas (the window of this
// fixture has no GUI, so its level has no chat window).
TEST_F(LevelLoadingTest, TheLevelsLayerPassesEveryInputStepOnToThePlayersLayer) {
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    level->registerInputTriggers();
    const eng::Handle<eng::LogicalLayer>& layer = level->getLogicalLayer();
    const eng::Handle<eng::LogicalLayer>& player = level->getPlayerLayer();
    ASSERT_TRUE(player);
    struct Counter : eng::TriggerAction {
        void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override { ++count; }
        int count = 0;
    };
    const eng::Handle<Counter> forwarded(new Counter);
    player->registerTrigger(new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>, forwarded));

    eng::KeyMap map;
    map[eng::KEY_A] = eng::KeyRecord{eng::KEY_A, true};
    const eng::Handle<eng::InputState> none = eng::InputState::initial();
    const eng::Handle<eng::InputState> a(new eng::InputState(new eng::KeyboardState(map, eng::KeyEvent{eng::KEY_A, 0, 'a'}),
                                                             none->getMouse(), none->getTouch(), none->getGamepad()));
    const eng::Handle<eng::LogicalTriggersApplier> applier = layer->getApplier();
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(none, a), 0.0f);
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(a, a), 0.0f);
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(a, none), 0.0f);
    EXPECT_EQ(3, forwarded->count);
    EXPECT_EQ(0, level->playerControl->movementStops);
}

// What the platform services ask of the client: an online login with no voice channels.
class VoiceHost : public SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

TEST_F(LevelLoadingTest, PushToTalkInTheLevelSwitchesTheVoiceOfThePlatformLogin) {
    // The local platform service with a login begun: the voice chat exists from here on.
    testsupport::TempDir platformDir;
    Platform::Service service;
    Platform::Settings settings;
    settings.folder = platformDir.path();
    service.start(settings);
    VoiceHost host;
    const char* argv[] = {"thornquill"};
    SteamWorks steam(host, service, 1, argv);
    for (int i = 0; i < 10 && steam.getStatsState() != SteamWorks::STATS_LOADED; ++i) service.runCallbacks();
    steam.beginLogin();
    ASSERT_TRUE(steam.getVoice());

    level = new Level(session.get(), resources);
    level->registerInputTriggers();
    service.clearCalls();
    // The talk key (G by default) through the level's own layer, down, held, up.
    eng::KeyMap map;
    map[eng::KEY_G] = eng::KeyRecord{eng::KEY_G, true};
    const eng::Handle<eng::InputState> none = eng::InputState::initial();
    const eng::Handle<eng::InputState> g(new eng::InputState(new eng::KeyboardState(map, eng::KeyEvent{eng::KEY_G, 0, 'g'}),
                                                             none->getMouse(), none->getTouch(), none->getGamepad()));
    const eng::Handle<eng::LogicalLayer>& layer = level->getLogicalLayer();
    const eng::Handle<eng::LogicalTriggersApplier> applier = layer->getApplier();
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(none, g), 0.0f);
    EXPECT_TRUE(steam.getVoice()->isRecording());
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(g, g), 0.0f);
    applier->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(g, none), 0.0f);
    EXPECT_FALSE(steam.getVoice()->isRecording());
    std::vector<std::string> recording;
    for (const std::string& call : service.calls())
        if (call.find("VoiceRecording") != std::string::npos) recording.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"startVoiceRecording()", "stopVoiceRecording()"}), recording);

    // The level goes before the platform services do.
    level->destroy();
    runUntil([this] { return !level->update(0.0f); });
    level = nullptr;
}

TEST_F(LevelLoadingTest, ANewMainCharacterStandsOnTheFirstGroundBelowIt) {
    level = new Level(session.get(), resources);
    level->enter(helper, facadeProxy);
    ASSERT_TRUE(runUntil([this] { return level->getFacade()->isPresubscribed(); }));
    const eng::Handle<LevelScene>& scene = level->getLevelScene();
    ASSERT_TRUE(scene->getGridNode());
    // The ground is raised to 2 where the characters arrive; a bridge at 6 spans part of it.
    eng::Handle<eng::Node>& navGrid = scene->getNavGridNode();
    testsupport::addFloor(navGrid, "ground", -10.0f, -10.0f, 10.0f, 10.0f, 2.0f);
    testsupport::addFloor(navGrid, "bridge", 4.0f, -10.0f, 6.0f, 10.0f, 6.0f);
    struct Case {
        const char* id;
        glm::vec3 arrives;
        float stands;  // height after the arrival
    } cases[] = {
        {"below the ground: up onto it", glm::vec3(0.0f, 0.0f, 1.0f), 2.0f},
        {"above the ground: down onto it", glm::vec3(-3.0f, 9.0f, 1.0f), 2.0f},
        {"under the bridge: onto the bridge, the first ground from above", glm::vec3(5.0f, 2.0f, 1.0f), 6.0f},
        {"beyond the ground: where it was", glm::vec3(20.0f, 0.5f, 1.0f), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const eng::Handle<MainCharacterNode> hero(
            new MainCharacterNode(scene, eng::Handle<eng::Spatial>(new eng::Node(c.id)), "Hero", "Hero"));
        hero->setPosition(c.arrives);
        hero->getSpatial()->updateGeometricState(0.0f, true);
        scene->addCharacter(hero);
        scene->setMainCharacter(hero);
        const glm::vec3 at = hero->getSpatial()->getTranslation();
        EXPECT_FLOAT_EQ(c.arrives.x, at.x);
        EXPECT_FLOAT_EQ(c.stands, at.y);
        EXPECT_FLOAT_EQ(c.arrives.z, at.z);
        scene->setMainCharacter(eng::Handle<MainCharacterNode>());
        scene->removeCharacter(eng::Handle<CharacterNode>(hero.get()));
    }
}

// Levels that the session makes itself, for its lobby's launch or a checkpoint reload. Their
// level servers are scripted servants beside the lobby on its server, so that the level's
// callbacks come back over the lobby's connection as the real server sends them: each answers
// the enter request with a teleport to a spawn point of its own.
class SessionLevelTest : public LevelLoadingTest {
protected:
    void SetUp() override {
        LevelLoadingTest::SetUp();
        client->levelFactory = [this](Session* owner) { return LevelPtr(new Level(owner, resources)); };
        servers.session->script("joinLevel", sessiontest::answer([this](Ice::OutputStream& out) {
                                    out.write(servers.factoryProxy);
                                    out.write(Ice::ByteSeq{1});
                                }));
        session->joinLevel("field", true, false, std::string());
        ASSERT_TRUE(pumpUntil([this] { return bool(session->getLobby()); })) << "no lobby";
    }
    void TearDown() override {
        gate->open();
        if (session) session->destroy();
        LevelLoadingTest::TearDown();
    }

    // What the client does with the session of the attempt before when the login screen asks for
    // the next one: destroy, and every handle dropped. The test keeps none either, and waits
    // until the session is gone; false when it was not.
    bool dropTheSessionAsANewLoginDoes(testsupport::CaptureAppender& capture) {
        session->destroy();
        client->session = nullptr;
        window->setSession(nullptr);
        session = nullptr;
        return pumpUntil([&] { return capture.count("~Session") == 1; });
    }

    // A level server at `name` whose answer to the enter request is a teleport to `spawn`; the
    // level callback it reached is kept in `callback`.
    GameContract::LevelFacadePrx levelServer(const std::string& name, const glm::vec3& spawn,
                                             sessiontest::ScriptedServantPtr& servant) {
        servant = new sessiontest::ScriptedServant;
        servant->script("enterLevel", [this, spawn](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                                    const Ice::Current& current) {
            const GameContract::LevelCallbackPrx reached = GameContract::LevelCallbackPrx::uncheckedCast(
                current.con->createProxy(Ice::stringToIdentity("l"))->ice_oneway());
            {
                std::lock_guard<std::mutex> lock(callbackMutex);
                callback = reached;
            }
            reached->begin_moveTo(GameContract::packPosition(spawn));
            // The dispatch ends here, oneway as it is.
            cb->ice_response(true, sessiontest::ScriptedServant::emptyEncapsulation(current));
        });
        // As the launch notice brings it: a proxy of the client's communicator.
        const Ice::ObjectPrx added = servers.lobbyAdapter->add(servant, Ice::stringToIdentity(name));
        return GameContract::LevelFacadePrx::uncheckedCast(
            helper->communicator()->stringToProxy(servers.communicator->proxyToString(added)));
    }

    // The lobby's launch, and the server's launch notice with the level's facade.
    LevelPtr launch(const GameContract::LevelFacadePrx& facade) {
        session->getLobby()->launch();
        session->enterLevel(facade);
        return session->getLevel();
    }

    // The level's camera was put at `spawn` by a teleport.
    static bool teleportedTo(const LevelPtr& level, const glm::vec3& spawn) {
        if (!level->cameraControl) return false;
        const eng::Handle<eng::Spatial>& target = level->cameraControl->target;
        return target && target->getName() == "emptyState" &&
               glm::all(glm::epsilonEqual(target->getTranslation(), spawn, 0.05f));
    }

    GameContract::LevelCallbackPrx reachedCallback() {
        std::lock_guard<std::mutex> lock(callbackMutex);
        return callback;
    }

    const eng::Handle<clienttest::WorkerGate> gate{new clienttest::WorkerGate};
    std::mutex callbackMutex;
    GameContract::LevelCallbackPrx callback;
};

// A logout while the level's assets load, which the client ends with destroy when it cannot wait
// for it (a new login, its shutdown), and then drops the session: the level is torn down at once,
// its servants gone before it is, and the session goes while the worker, held until afterwards,
// has still to run. The worker then finishes without it, and nothing but the test holds the level
// or its facade.
TEST_F(SessionLevelTest, ADestroyWhileTheAssetsLoadTearsTheLevelDownAndTheSessionGoesBeforeTheWorkerRuns) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    executor->execute(gate);
    sessiontest::ScriptedServantPtr server;
    const LevelPtr loading = launch(levelServer("facade.a", glm::vec3(3.0f, 0.0f, 5.0f), server));
    ASSERT_TRUE(loading && loading->isAssetsPending());
    const LevelFacadePtr facade = loading->getFacade();
    const Ice::ObjectAdapterPtr adapter = helper->objectAdapter();
    ASSERT_TRUE(adapter->find(Ice::stringToIdentity("l")));

    session->logout();
    ASSERT_TRUE(dropTheSessionAsANewLoginDoes(capture)) << "the session outlived its destroy";
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("o"))) << "the level observer outlived the level's teardown";
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("l"))) << "the level callback outlived the level's teardown";
    EXPECT_FALSE(loading->uiManager);
    EXPECT_EQ(nullptr, loading->session);
    EXPECT_TRUE(pumpUntil([&] { return server->count("destroy") == 1; })) << "the facade was not destroyed";

    gate->open();
    ASSERT_TRUE(runUntil([&] { return !loading->isAssetsPending(); }));
    EXPECT_EQ(0u, capture.count("Error loading level")) << ::testing::PrintToString(capture.messages());
    EXPECT_EQ(0u, capture.count("assets for level `field' loaded"));
    EXPECT_EQ(0, server->count("enterLevel"));
    // What the worker read goes with its completion.
    EXPECT_EQ(nullptr, loading->getLevelData());
    EXPECT_FALSE(loading->getAssetManager());
    EXPECT_TRUE(runUntil([&] { return loading->getRefCount() == 1; }))
        << "the level is held " << loading->getRefCount() - 1 << " more times";
    EXPECT_TRUE(pumpUntil([&] { return facade->getRefCount() == 1; }))
        << "the facade is held " << facade->getRefCount() - 1 << " more times";
}

// The worker's loading failed, and the logout that follows it waits on the level queue when the
// client destroys and drops the session: the queued logout finds no session and does nothing.
TEST_F(SessionLevelTest, ALogoutQueuedAfterAFailedLoadDoesNothingOnceTheSessionIsGone) {
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    // A static FX without its definition text fails while the grid's resources are queued.
    dir.write("client_level/field.level", "<level tileSize='4'><levelFx><staticFx id='fog'/></levelFx></level>");
    sessiontest::ScriptedServantPtr server;
    const LevelPtr failed = launch(levelServer("facade.a", glm::vec3(3.0f, 0.0f, 5.0f), server));
    ASSERT_TRUE(failed);
    // The run that clears the flag is the one whose processAssets posts the logout for the next.
    ASSERT_TRUE(runUntil([&] { return !failed->isAssetsPending(); }));
    ASSERT_EQ(1u, capture.count("Error loading level `field': ")) << ::testing::PrintToString(capture.messages());
    EXPECT_FALSE(session->isLoggingOut()) << "the logout ran before the level queue's next run";

    ASSERT_TRUE(dropTheSessionAsANewLoginDoes(capture)) << "the session outlived its destroy";
    window->getLevelQueue()->run();
    EXPECT_EQ(0u, capture.count("uncaught exception")) << ::testing::PrintToString(capture.messages());
    EXPECT_TRUE(runUntil([&] { return failed->getRefCount() == 1; }))
        << "the level is held " << failed->getRefCount() - 1 << " more times";
}

// A checkpoint reload whose launch notice arrives before a frame has ended the last level: the
// last level is torn down as the next is entered, the level callback reaches the new level (the
// server's teleport moves the new level's camera), and nothing but the test holds the last level
// or its facade.
TEST_F(SessionLevelTest, ALevelEnteredOverTheLastTearsItDownAndTheCallbacksReachTheNewLevel) {
    const glm::vec3 firstSpawn(3.0f, 0.0f, 5.0f), nextSpawn(-7.0f, 1.0f, 2.0f);
    sessiontest::ScriptedServantPtr firstServer, nextServer;
    LevelPtr first = launch(levelServer("facade.a", firstSpawn, firstServer));
    ASSERT_TRUE(first);
    ASSERT_TRUE(runUntil([&] { return teleportedTo(first, firstSpawn); })) << "the first level's teleport";
    const LevelFacadePtr firstFacade = first->getFacade();

    // The server's checkpoint notice, through the level callback as the server sends it, then its
    // launch notice of the level that replaces the last.
    reachedCallback()->begin_checkpoint();
    ASSERT_TRUE(pumpUntil([&] { return session->isReloading() && first->isDestroyed(); }));
    const LevelPtr next = launch(levelServer("facade.b", nextSpawn, nextServer));
    ASSERT_TRUE(next);
    ASSERT_NE(first, next);
    EXPECT_EQ(next, session->getObjectFactory()->getLevel());
    EXPECT_FALSE(first->uiManager) << "the last level was not torn down";
    EXPECT_EQ(0, firstServer->count("destroy")) << "a reload keeps the server's facade";

    EXPECT_TRUE(runUntil([&] { return teleportedTo(next, nextSpawn); })) << "the teleport did not reach the new level";
    EXPECT_FALSE(teleportedTo(first, nextSpawn));
    EXPECT_TRUE(runUntil([&] { return first->getRefCount() == 1; }))
        << "the last level is held " << first->getRefCount() - 1 << " more times";
    // A reload's level keeps its facade until the level itself goes.
    first = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return firstFacade->getRefCount() == 1; }))
        << "the last level's facade is held " << firstFacade->getRefCount() - 1 << " more times";
}

} // namespace LevelInstanceTest
