// The level observer's state updates and initial state applied to the fake scene: batches written
// by the level server's writer go through `u` into the scene's nodes, the HUD stand-ins, the
// camera and the level facade.
#include "contract/EntityEffectI.h"
#include "contract/LevelObserverI.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/MessageCGO.h"
#include "cgo/entityfx/EffectUpdater.h"
#include "client/AuraController.h"
#include "client/CameraControl.h"
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "fx/EffectAgent.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "ui/UIManager.h"
#include "util/GameTask.h"

#include "client/contract/ContractFixtures.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <GameContract/Packing.h>

#include <eng/Clock>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ObserverUpdatesTest {

using namespace GameClient;
using namespace contracttest;
using GameContract::packCoordinate;
using GameContract::packPosition;

// A monster that records the animations its death controller was asked for and the moves it got.
// A despawn plays on until it is withdrawn; "death" has no controller, so the node goes at once.
class RecordingMonster : public MonsterNode {
public:
    RecordingMonster(const eng::Handle<LevelScene>& scene, const std::string& id)
        : MonsterNode(scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id), log(new testsupport::EventLog) {}
    eng::Handle<FXController> createDeathController(const eng::Handle<Animation>& animation,
                                                    const eng::Handle<FXContext>&, float) override {
        deaths.push_back(animation->name);
        if (animation->name == "death") return eng::Handle<FXController>();
        return eng::Handle<FXController>(
            new testsupport::RecordingFXController(getLevelScene(), animation->name, WithdrawType::external(), log));
    }
    testsupport::EventLogPtr log;
    void moveAlongPath(const PathInfo& path, float facing, int32_t kind, bool faceMovement, bool hasFacing) override {
        paths.push_back(path);
        kinds.push_back(kind);
        moving.push_back(faceMovement);
        (void)facing;
        (void)hasFacing;
    }
    std::vector<std::string> deaths;
    std::vector<PathInfo> paths;
    std::vector<int32_t> kinds;
    std::vector<bool> moving;
};

// What the level requests that the updates send.
class RequestFacade : public testsupport::RecordingLevelFacade {
public:
    void publishHealth(int32_t health, const std::string& sourceId) override {
        published.push_back(health);
        (void)sourceId;
    }
    void cameraPanArrived(const std::string& id) override { arrived.push_back(id); }
    void cameraPanReturned(const std::string& id) override { returned.push_back(id); }
    std::vector<int32_t> published;
    std::vector<std::string> arrived;
    std::vector<std::string> returned;
};

// A session that only holds the start countdown.
class CountdownSession : public GameClient::Session {
public:
    CountdownSession() {}
};

// Definition texts by name, served from memory.
class Definitions : public eng::ResourceLocator {
public:
    Definitions() {
        eng::ResourceLocatorTool::prependLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    void uninstall() {
        eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        const auto found = texts.find(name);
        if (found == texts.end()) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(found->second.c_str()));
    }
    std::map<std::string, std::string> texts;
};

// The fake scene's level with a camera, a UI, a session, a resource manager and a main-thread
// queue on a manual clock, and an observer over it.
struct ObserverScene {
    ObserverScene()
        : definitions(new Definitions), clock(new eng::ManualClock(IceUtil::Time::seconds(100))),
          queue(new GameTaskQueue(clock)), facade(new RequestFacade), session(new CountdownSession) {
        definitions->texts["message.doorLocked"] = "{ script = \"cgo/message\", parameters = { message = \"LOCKED OUT\" } }";
        ResourceServices services;
        services.definitions = new ScriptingManager();
        manager = new ResourceManager(services);
        kit.level->resourceManager = manager.get();
        kit.level->cameraControl = new CameraControl;
        kit.level->uiManager = new UIManager;
        kit.level->session = session.get();
        kit.scene->uiManager = kit.level->uiManager;
        kit.scene->levelFacade = facade;
        kit.scene->chatWindowModel = new ChatWindowModel(nullptr);
        kit.scene->sceneTextController = new SceneTextController;
        servant = new LevelObserverI(manager.get(), kit.scene.get(), "s:1",
                                     std::unique_ptr<LevelObserverImpl>(
                                         new LevelObserverImpl("s:1", kit.scene.get(), queue.get(), manager.get())));
    }
    ~ObserverScene() {
        servant = nullptr;
        manager = nullptr;
        definitions->uninstall();
    }

    template <class... T>
    void u(const T&... actions) {
        const Ice::ByteSeq bytes = batch(client.communicator, actions...);
        servant->u(std::make_pair(bytes.data(), bytes.data() + bytes.size()), client.current);
    }
    // The clock moves on and the main thread works its queue off.
    void runAfter(float seconds) {
        clock->advance(IceUtil::Time::milliSeconds(static_cast<IceUtil::Int64>(seconds * 1000.0f)));
        queue->run();
    }
    eng::Handle<RecordingMonster> addMonster(const std::string& id) {
        eng::Handle<RecordingMonster> monster(new RecordingMonster(kit.scene, id));
        kit.scene->addMonster(monster);
        return monster;
    }
    bool waitsForDestruction(const EngObject* node) const {
        for (const eng::Handle<SceneSpatial>& waiting : kit.scene->getDestroyList())
            if (static_cast<const EngObject*>(waiting.get()) == node) return true;
        return false;
    }

    testsupport::SceneKit kit;
    ClientCommunicator client;
    eng::Handle<Definitions> definitions;
    eng::Handle<ResourceManager> manager;
    eng::Handle<eng::ManualClock> clock;
    GameTaskQueuePtr queue;
    eng::Handle<RequestFacade> facade;
    eng::Handle<CountdownSession> session;
    LevelObserverIPtr servant;
};

GameContract::SARemoveMonster removeMonster(const std::string& id, const std::string& animation, int time) {
    GameContract::SARemoveMonster action;
    action.id = id;
    action.animation = animation;
    action.time = static_cast<Ice::Byte>(time);
    return action;
}

} // namespace ObserverUpdatesTest

using namespace ObserverUpdatesTest;

// A despawn plays the animation under its lower-case name and removes the node after the despawn
// time in whole seconds; without animation or time the monster dies in place.
TEST(ObserverUpdates, MonsterRemovalDespawnsAfterWholeSecondsOrDiesAtOnce) {
    struct Case {
        const char* animation;
        int timeByte;
        float removedAfter;  // seconds; 0 with the next pass of the queue
        const char* played;
    };
    const Case cases[] = {
        {"Spawn.SpawnOut", 17, 2.0f, "spawn.spawnout"},  // 2.0 s
        {"spawnout", 8, 0.0f, "spawnout"},               // 0.94 s truncates to no delay
        {"spawnout", 0, 0.0f, "spawnout"},               // an animation alone still despawns
    };
    for (const Case& c : cases) {
        ObserverScene scene;
        const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
        scene.u(removeMonster("monster.wolf.1", c.animation, c.timeByte));
        ASSERT_EQ(std::vector<std::string>{c.played}, wolf->deaths) << c.animation;
        EXPECT_FALSE(scene.waitsForDestruction(wolf.get())) << c.timeByte;
        if (c.removedAfter > 0.0f) {
            scene.runAfter(c.removedAfter - 0.01f);
            EXPECT_FALSE(scene.waitsForDestruction(wolf.get())) << c.timeByte;
        }
        scene.runAfter(0.02f);
        EXPECT_TRUE(scene.waitsForDestruction(wolf.get())) << c.timeByte;
    }

    ObserverScene scene;
    const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
    scene.u(removeMonster("monster.wolf.1", "", 0));
    EXPECT_EQ(std::vector<std::string>{"death"}, wolf->deaths);
    // Without a death controller the node goes at the next scene update.
    EXPECT_TRUE(scene.waitsForDestruction(wolf.get()));
}

TEST(ObserverUpdates, MonsterGoneBeforeItsRemovalTaskIsOneWarn) {
    ObserverScene scene;
    const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
    scene.u(removeMonster("monster.wolf.1", "spawnout", 17));
    scene.kit.scene->removeMonster(wolf);
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    scene.runAfter(3.0f);
    EXPECT_EQ(1u, capture.count("removeMonster: unknown monster `monster.wolf.1'"));
}

// Movement of other beings: speed 0 places and stands, a dash's direction and length come from
// its two points, the local player's character is not moved by the server.
TEST(ObserverUpdates, MovesAndDashesOfBeings) {
    ObserverScene scene;
    const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
    GameContract::SAMoved standing;
    standing.id = "monster.wolf.1";
    standing.x = packCoordinate(2.0f);
    standing.z = packCoordinate(-3.0f);
    standing.speed = 0;
    GameContract::SAMoved walking = standing;
    walking.speed = 1;
    GameContract::SADashed dash;
    dash.id = "monster.wolf.1";
    dash.fromX = packCoordinate(0.0f);
    dash.fromZ = packCoordinate(0.0f);
    dash.toX = packCoordinate(3.0f);
    dash.toZ = packCoordinate(4.0f);
    dash.speed = 85;
    scene.u(standing, walking, dash);

    ASSERT_EQ(3u, wolf->paths.size());
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, -3.0f), wolf->paths[0].position);
    EXPECT_FALSE(wolf->moving[0]);
    EXPECT_TRUE(wolf->moving[1]);
    EXPECT_NEAR(30.0f / 255.0f, wolf->paths[1].speed, 1e-6f);
    EXPECT_FLOAT_EQ(5.0f, wolf->paths[2].distance);
    EXPECT_NEAR(std::atan2(3.0f, 4.0f), wolf->paths[2].heading, 1e-6f);
    EXPECT_EQ(static_cast<int32_t>(GameContract::DASH), wolf->kinds[2]);

    GameContract::SAMoved own = standing;
    own.id = scene.kit.mainCharacter->getName();
    own.speed = 200;
    const glm::vec3 before = scene.kit.mainCharacter->getWorldPosition();
    scene.u(own);
    EXPECT_EQ(before, scene.kit.mainCharacter->getWorldPosition());
}

// Health of others: a character at 0 plays its death, a monster at 0 does not, the local
// player's own character is left to the level callback; a full restore tops characters up.
TEST(ObserverUpdates, HealthOfOthersAndFullRestore) {
    ObserverScene scene;
    const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
    wolf->maxHealth = 50.0f;
    wolf->setHealth(50.0f, false);
    const eng::Handle<CharacterNode> squire = scene.kit.addCharacter("hero.squire", glm::vec3(1.0f, 0.0f, 0.0f));
    squire->maxHealth = 120.0f;
    squire->setHealth(30.0f, false);
    scene.kit.mainCharacter->maxHealth = 100.0f;
    scene.kit.mainCharacter->setHealth(100.0f, false);

    GameContract::SASetCurrentHealth monsterDown;
    monsterDown.id = "monster.wolf.1";
    GameContract::SASetCurrentHealth own;
    own.id = scene.kit.mainCharacter->getName();
    own.health = 5;
    GameContract::SASetHealth maximum;
    maximum.id = "hero.squire";
    maximum.health = 40;
    maximum.maxHealth = 150;
    scene.u(monsterDown, own, maximum);

    EXPECT_EQ(0.0f, wolf->getHealth());
    EXPECT_TRUE(wolf->deaths.empty());
    EXPECT_EQ(100.0f, scene.kit.mainCharacter->getHealth());
    EXPECT_EQ(150.0f, squire->getMaxHealth());
    EXPECT_EQ(40.0f, squire->getHealth());

    GameContract::SAFullRestore restore;
    scene.u(restore);
    EXPECT_EQ(150.0f, squire->getHealth());
    EXPECT_EQ(100.0f, scene.kit.mainCharacter->getHealth());
}

// A prop an action result announced and has not made is only forgotten; a second removal finds
// no prop.
TEST(ObserverUpdates, RemovingAnAnnouncedPropForgetsItOnce) {
    ObserverScene scene;
    scene.kit.scene->propIds.insert("prop.coin.7");
    GameContract::SARemoveProp removal;
    removal.id = "prop.coin.7";
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    scene.u(removal);
    EXPECT_EQ(0u, scene.kit.scene->propIds.count("prop.coin.7"));
    EXPECT_FALSE(capture.contains("unknown prop"));
    scene.u(removal);
    EXPECT_TRUE(capture.contains("prop.coin.7: removeProp: unknown prop"));
}

namespace ObserverUpdatesTest {

// Sets the main character's health to the next value each update, as an effect's results would.
class HealthUpdater : public EffectUpdater {
public:
    HealthUpdater(MainCharacterNode* character, float value) : character(character), value(value) {}
    void update(const ActionResultIList&) override { character->setHealth(value, false); }
    MainCharacterNode* character;
    float value;
};

} // namespace ObserverUpdatesTest

// The local player's health after the effects' updates goes to the server when its whole number
// changed.
TEST(ObserverUpdates, EffectUpdatesPublishTheLocalPlayersNewHealth) {
    struct Case {
        float before;
        float after;
        std::vector<int32_t> published;
    };
    const Case cases[] = {{100.7f, 95.2f, {95}}, {100.2f, 100.9f, {}}};
    for (const Case& c : cases) {
        ObserverScene scene;
        MainCharacterNode* hero = scene.kit.mainCharacter.get();
        hero->maxHealth = 200.0f;
        hero->setHealth(c.before, false);
        const eng::Handle<FXContext> context(
            new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(hero), eng::Handle<EntityNode>(hero)));
        const eng::Handle<EffectAgent> agent(new EffectAgent(scene.kit.scene, "effect.burn", context));
        agent->addUpdater(new HealthUpdater(hero, c.after));
        ASSERT_TRUE(agent->addToScene());
        GameContract::SAUpdateEffects updates;
        GameContract::EffectUpdatePtr update = new GameContract::EffectUpdate;
        update->id = "effect.burn";
        updates.updates.push_back(update);
        scene.u(updates);
        EXPECT_EQ(c.published, scene.facade->published) << c.before << " to " << c.after;
    }
}

// An update for an agent that has not come yet: a removing one keeps the agent from coming.
TEST(ObserverUpdates, RemovingUpdateOfAnAbsentAgentIsRemembered) {
    ObserverScene scene;
    GameContract::SAUpdateEffects updates;
    GameContract::EffectUpdatePtr update = new GameContract::EffectUpdate;
    update->id = "effect.late";
    update->remove = true;
    updates.updates.push_back(update);
    scene.u(updates);
    MainCharacterNode* hero = scene.kit.mainCharacter.get();
    const eng::Handle<FXContext> context(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(hero), eng::Handle<EntityNode>(hero)));
    const eng::Handle<EffectAgent> agent(new EffectAgent(scene.kit.scene, "effect.late", context));
    EXPECT_FALSE(agent->addToScene());
}

// Pans while the facade is not active are answered at once; the camera keeps them all the same.
TEST(ObserverUpdates, CameraPanBeforeActivationIsAnsweredAtOnce) {
    ObserverScene scene;
    GameContract::SAStartCameraPan pan;
    pan.id = "pan.gate";
    pan.target = packPosition(4.0f, 0.0f, 8.0f);
    pan.zoom = 18.0f;
    pan.disableInteractions = true;
    GameContract::SAStopCameraPan stop;
    stop.id = "pan.gate";
    GameContract::SASetCameraZoom zoom;
    zoom.zoom = 31.0f;
    scene.u(pan);
    const CameraControlPtr& camera = scene.kit.level->cameraControl;
    ASSERT_EQ(1u, camera->pans.size());
    EXPECT_EQ(glm::vec3(4.0f, 0.0f, 8.0f), camera->pans[0].focus);
    EXPECT_EQ(18.0f, camera->pans[0].distance);
    EXPECT_TRUE(camera->pans[0].lockPlayer);
    EXPECT_EQ(std::vector<std::string>{"pan.gate"}, scene.facade->arrived);
    scene.u(stop, zoom);
    // Marked for dropping: the camera's next update drops it.
    ASSERT_EQ(1u, camera->pans.size());
    EXPECT_TRUE(camera->pans[0].popRequested);
    EXPECT_EQ(std::vector<std::string>{"pan.gate"}, scene.facade->returned);
    EXPECT_EQ(31.0f, camera->maxDistance);
    // A zoom of 0 (a level that sets none) keeps the distance the camera has.
    zoom.zoom = 0.0f;
    scene.u(zoom);
    EXPECT_EQ(31.0f, camera->maxDistance);
}

// The failure's message is quoted; none (or bare quotes) is "YOU HAVE FAILED"; a message that is
// not loaded fails nothing.
TEST(ObserverUpdates, FailLevelTitles) {
    struct Case {
        const char* messageId;
        bool failed;
        const char* title;
    };
    const Case cases[] = {
        {"", true, "YOU HAVE FAILED"},
        {"\"\"", true, "YOU HAVE FAILED"},
        {"\"message.doorLocked\"", true, "LOCKED OUT"},
        {"\"message.missing\"", false, ""},
        {"\"../message.doorLocked\"", false, ""},
    };
    for (const Case& c : cases) {
        ObserverScene scene;
        const ResourceLoaderBucketPtr bucket = scene.manager->createBucket();
        ASSERT_TRUE(bucket->loadCGO<MessageCGO>("message.doorLocked"));
        GameContract::SAFailLevel fail;
        fail.messageCgo = c.messageId;
        testsupport::ScopedLogLevel all("com.corvane.client", eng::LEVEL_ALL);
        testsupport::CaptureAppender capture;
        scene.u(fail);
        EXPECT_EQ(c.failed, scene.kit.level->levelFailed) << c.messageId;
        // The title the death menu is given (this level's UI has no Gwen HUD, so no menu).
        EXPECT_EQ(c.failed, capture.contains(std::string("SAFailLevel: title `") + c.title + "'")) << c.messageId;
        EXPECT_EQ(!c.failed, scene.kit.level->cameraControl->followingOwnCharacter) << c.messageId;
        if (!c.failed) { EXPECT_TRUE(capture.contains("couldn't find messageCGO")) << c.messageId; }
    }
}

// The server's text reaches the chat and the log as it is, never as a format.
TEST(ObserverUpdates, ServerMessageIsTextNeverAFormat) {
    ObserverScene scene;
    GameContract::SAServerMessage message;
    message.message = "100% %s %n done";
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    scene.u(message);
    ASSERT_EQ(1u, scene.kit.scene->chatWindowModel->getMessages().size());
    EXPECT_EQ("100% %s %n done", scene.kit.scene->chatWindowModel->getMessages()[0]->text);
    EXPECT_EQ(1, scene.kit.scene->chatWindowModel->getMessages()[0]->type);
    EXPECT_TRUE(capture.contains("100% %s %n done"));
}

// A server's texts of 1000 KiB: the chat shows the message whole, while each log line quotes 64
// bytes and the size.
TEST(ObserverUpdates, AServersLongTextsAreQuotedInTheLog) {
    ObserverScene scene;
    const std::string huge(1000 * 1024, 'm');
    GameContract::SAServerMessage message;
    message.message = huge;
    GameContract::SARemoveProp removal;
    removal.id = huge;
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    scene.u(message);
    scene.u(removal);
    ASSERT_EQ(1u, scene.kit.scene->chatWindowModel->getMessages().size());
    EXPECT_EQ(huge, scene.kit.scene->chatWindowModel->getMessages()[0]->text);
    EXPECT_TRUE(capture.contains(huge.substr(0, 64) + "... (1024000 bytes): removeProp: unknown prop"));
    ASSERT_EQ(2u, capture.size());
    for (const std::string& line : capture.messages())
        EXPECT_LT(line.size(), 400u);
}

// A resurrection's health share is held to the maximum.
TEST(ObserverUpdates, ResurrectionHealthPercentIsClamped) {
    for (int percent : {50, 100, 250}) {
        ObserverScene scene;
        const eng::Handle<CharacterNode> squire = scene.kit.addCharacter("hero.squire", glm::vec3(0.0f));
        GameContract::SAResurrectCharacter resurrect;
        resurrect.id = "hero.squire";
        resurrect.healthPercent = static_cast<Ice::Byte>(percent);
        resurrect.position = packPosition(3.0f, 0.0f, 1.0f);
        resurrect.effect = new EntityEffectI("effect.revive", "hero.squire", "\"entityfx.revive\"");
        scene.u(resurrect);
        EXPECT_FLOAT_EQ(std::min(percent, 100) / 100.0f, squire->getResurrectHealth()) << percent;
    }
}

TEST(ObserverUpdates, UnlockStopsTheStartTimerAndAurasGoToTheController) {
    ObserverScene scene;
    scene.kit.level->uiManager->getStartGameTimer()->start();
    GameContract::SAUnlockLevel unlock;
    GameContract::SAAddEntityAura aura;
    aura.id = "aura.heal";
    aura.entityId = "hero.squire";
    aura.radius = 3.0f;
    aura.angle = 90;
    GameContract::SAAddPolygonAura polygon;
    polygon.id = "aura.pit";
    polygon.points = {packPosition(0.0f, 0.0f, 0.0f), packPosition(2.0f, 0.0f, 0.0f), packPosition(2.0f, 0.0f, 2.0f)};
    GameContract::SARemoveAura remove;
    remove.id = "aura.heal";
    scene.u(unlock, aura, polygon);
    EXPECT_TRUE(scene.kit.level->uiManager->getStartGameTimer()->finished);
    const std::map<std::string, AuraDefinitionPtr>& auras = scene.kit.scene->getAuraController()->auras;
    ASSERT_EQ(2u, auras.size());
    EXPECT_EQ("aura.heal", auras.at("aura.heal")->id);
    EXPECT_TRUE(auras.at("aura.pit")->contains(glm::vec3(1.5f, 0.0f, 0.5f)));
    EXPECT_FALSE(auras.at("aura.pit")->contains(glm::vec3(0.5f, 0.0f, 1.5f)));
    scene.u(remove);
    EXPECT_EQ(0u, scene.kit.scene->getAuraController()->auras.count("aura.heal"));
}

namespace ObserverUpdatesTest {

// Monsters of the initial state made as the tests' own beings, so that the order of building
// and of the entity effects shows.
class InitImpl : public LevelObserverImpl {
public:
    InitImpl(LevelScene* scene, GameTaskQueue* queue, ResourceManager* manager)
        : LevelObserverImpl("s:1", scene, queue, manager) {}

    // A model definition of an empty node.
    class EmptyModel : public AbstractModelCGO {
    public:
        eng::Handle<eng::Spatial> createModel() override { return eng::Handle<eng::Spatial>(new eng::Node("model")); }
        void prepareRenderingType() override {}
        eng::Handle<RenderingType> getRenderingType() const override { return eng::Handle<RenderingType>(); }
    };

    class Builder : public DynamicEntityBuilder {
    public:
        Builder(LevelScene* scene, const std::string& id) : DynamicEntityBuilder(id), scene(scene) {}
        void loadDependencies(ResourceLoaderBucket&) override { cgo = new EmptyModel; }
        void validate() override {}
        void initNode() override {}
        eng::Handle<DynamicEntityNode> finish() override {
            const eng::Handle<RecordingMonster> node(new RecordingMonster(scene, getName()));
            scene->addMonster(node);
            return node;
        }
        LevelScene* scene;
    };

    eng::Handle<DynamicEntityBuilder> makeMonsterBuilder(const GameContract::MonsterInfo& info, const std::string& animation,
                                                         float time) override {
        spawns.push_back(animation + "/" + std::to_string(time));
        return eng::Handle<DynamicEntityBuilder>(new Builder(scene, info.id));
    }
    std::vector<std::string> spawns;
};

// An entity effect that remembers the entities its context was made with: "target<source".
class ProbeEffect : public EntityEffectI {
public:
    explicit ProbeEffect(const std::string& source = std::string()) : EntityEffectI("effect.probe", source, "") {}
    eng::Handle<FXController> build(const AttachmentType&, const eng::Handle<EntityTargetFXContext>& context) override {
        const eng::Handle<EntityNode> target = context->getTargetEntity();
        const eng::Handle<EntityNode> source = context->getSourceEntity();
        builtFor = (target ? target->getName() : std::string("none")) + "<" +
                   (source ? source->getName() : std::string("none"));
        return eng::Handle<FXController>();
    }
    void loadResources(const eng::Handle<ResourceLoaderBucket>&) override {}
    std::string builtFor;
};

class SubscribingLevel : public testsupport::KitLevel {
public:
    void subscribeCompleted() override { ++subscribed; }
    int subscribed = 0;
};

} // namespace ObserverUpdatesTest

// The initial state: zoom, countdown, monsters without spawn animations, entity effects on the
// entities of the same init (the entity the effect is on is the context's target, as for an
// effect that arrives by update, and a real incapacitation holds the monster), and the level told
// that the subscription completed.
TEST(ObserverInit, BuildsEntitiesBeforeTheirEffectsAndStartsTheCountdown) {
    struct Case {
        int countdown;
        bool timerShows;
    };
    for (const Case c : {Case{3, true}, Case{0, false}}) {
        ObserverScene scene;
        // A level that counts the subscriptions, with the parts of the fake scene's level.
        eng::Handle<SubscribingLevel> level(new SubscribingLevel);
        level->cameraControl = scene.kit.level->cameraControl;
        level->uiManager = scene.kit.level->uiManager;
        level->session = scene.session.get();
        level->resourceManager = scene.manager.get();
        eng::Handle<testsupport::KitLevelScene> levelScene(new testsupport::KitLevelScene(level.get(), scene.kit.camera));
        levelScene->uiManager = level->uiManager;
        level->scene = levelScene;
        InitImpl* impl = new InitImpl(levelScene.get(), scene.queue.get(), scene.manager.get());
        const LevelObserverIPtr observer(new LevelObserverI(scene.manager.get(), levelScene.get(), "s:1",
                                                            std::unique_ptr<LevelObserverImpl>(impl)));
        GameContract::MonsterInfo wolf;
        wolf.id = "monster.wolf.1";
        GameContract::MonsterInfo bear;
        bear.id = "monster.bear.1";
        GameContract::EntityEffectInfoPtr onWolf = new GameContract::EntityEffectInfo;
        onWolf->entityId = "monster.wolf.1";
        IceInternal::Handle<ProbeEffect> probe(new ProbeEffect("monster.bear.1"));
        onWolf->effect = probe;
        // A stun the server keeps by its id, read through the client's own definition kind.
        GameContract::EntityEffectInfoPtr stun = new GameContract::EntityEffectInfo;
        stun->entityId = "monster.bear.1";
        IceInternal::Handle<IncapacitateEffectI> incapacitate(new IncapacitateEffectI(LevelPtr(level)));
        incapacitate->id = "stun.1";
        incapacitate->cgo = "{ script = \"cgo/entityfx/incapacitate\", parameters = { stunned = true } }";
        stun->effect = incapacitate;
        GameContract::EntityEffectInfoPtr onNobody = new GameContract::EntityEffectInfo;
        onNobody->entityId = "monster.gone";
        onNobody->effect = new ProbeEffect;

        testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
        observer->init({}, {wolf, bear}, {}, {}, {}, {}, {onWolf, GameContract::EntityEffectInfoPtr(), onNobody, stun},
                       22.5f, {}, {}, {}, c.countdown, true, scene.client.current);

        EXPECT_EQ(22.5f, level->cameraControl->maxDistance);
        EXPECT_EQ((std::vector<std::string>{"/" + std::to_string(0.0f), "/" + std::to_string(0.0f)}), impl->spawns);
        std::string logged;
        for (const std::string& line : capture.messages()) logged += line + "\n";
        ASSERT_NE(nullptr, levelScene->findMonster("monster.wolf.1")) << logged;
        EXPECT_EQ("monster.wolf.1<monster.bear.1", probe->builtFor);
        BeingNode* stunned = levelScene->findMonster("monster.bear.1");
        ASSERT_NE(nullptr, stunned);
        EXPECT_TRUE(stunned->isImmobilized()) << logged;
        EXPECT_TRUE(levelScene->findEffectAgent("stun.1"));
        EXPECT_EQ(1u, capture.count("an entity effect without a record is skipped"));
        EXPECT_EQ(1, level->subscribed);
        EXPECT_EQ(static_cast<float>(c.countdown), scene.session->getLobbyTimer());
        EXPECT_EQ(c.timerShows, level->uiManager->getStartGameTimer()->isShowing());
        level->tearDown();
    }
}

namespace ObserverUpdatesTest {

// Records the local flag the observer builds each character with.
class CharacterImpl : public LevelObserverImpl {
public:
    explicit CharacterImpl(LevelScene* scene) : LevelObserverImpl("s:1", scene, nullptr, nullptr) {}
    eng::Handle<DynamicEntityBuilder> makeCharacterBuilder(const GameContract::LevelPlayerInfo& info, bool local,
                                                           bool swap) override {
        built.push_back(info.characterId + (local ? " local" : " remote") + (swap ? " swap" : ""));
        return eng::Handle<DynamicEntityBuilder>();
    }
    std::vector<std::string> built;
};

} // namespace ObserverUpdatesTest

// The local player's own character is the one whose player id is exactly the observer's account
// id; every player's name is registered either way.
TEST(ObserverUpdates, AddedCharacterIsTheLocalPlayersOnlyForTheExactAccountId) {
    ObserverScene scene;
    PersonaRegistry names;
    CharacterImpl* impl = new CharacterImpl(scene.kit.scene.get());
    const LevelObserverIPtr observer(
        new LevelObserverI(nullptr, scene.kit.scene.get(), "s:1", std::unique_ptr<LevelObserverImpl>(impl)));
    std::vector<GameContract::SAAddCharacter> adds(3);
    const char* const ids[] = {"s:1", "S:1", "s:10"};
    for (int i = 0; i < 3; ++i) {
        adds[i].info.playerId = ids[i];
        adds[i].info.characterId = std::string("hero.") + std::to_string(i);
        adds[i].info.playerName = std::string("Player ") + std::to_string(i);
    }
    const Ice::ByteSeq bytes = batch(scene.client.communicator, adds[0], adds[1], adds[2]);
    observer->u(std::make_pair(bytes.data(), bytes.data() + bytes.size()), scene.client.current);
    EXPECT_EQ((std::vector<std::string>{"hero.0 local", "hero.1 remote", "hero.2 remote"}), impl->built);
    EXPECT_EQ("Player 1", names.getName("S:1"));
}

// A resisted effect shows "RESISTED" above the entity it names; it has no client class, so it
// also gives the Warn of an effect without a builder. A null effect is skipped with a Warn.
TEST(ObserverUpdates, ResistedEffectShowsItsTextAndNullEffectsAreSkipped) {
    ObserverScene scene;
    const eng::Handle<RecordingMonster> wolf = scene.addMonster("monster.wolf.1");
    GameContract::SAAddEntityEffects effects;
    effects.entityId = "monster.wolf.1";
    GameContract::ResistedEffectPtr resisted = new GameContract::ResistedEffect;
    resisted->id = "monster.wolf.1";
    resisted->source = scene.kit.mainCharacter->getName();
    effects.effects = {resisted, GameContract::EntityEffectPtr()};
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    scene.u(effects);
    ASSERT_EQ(1u, scene.kit.scene->sceneTextController->getTexts().size());
    EXPECT_EQ("RESISTED", scene.kit.scene->sceneTextController->getTexts()[0]->text);
    EXPECT_EQ(1u, capture.count("received an entity effect which has no EntityEffectBuilder"));
    EXPECT_EQ(1u, capture.count("a null effect on `monster.wolf.1' is skipped"));
}
