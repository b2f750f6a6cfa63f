// The one fake scene of the client's FX, definition and scene tests: a real level scene (with a
// level that owns the FX controller manager, a camera and a grid for world FX) on real engine
// nodes, the player's character and other beings where a test puts them, a manual clock that
// steps the scene's frame update, and recording hooks. Tests derive their own fakes from it.
//
//     testsupport::SceneKit kit;
//     auto wolf = kit.addMonster("monster.wolf", glm::vec3(4, 0, 0));
//     eng::Handle<testsupport::RecordingFXController> fx(new testsupport::RecordingFXController(
//         kit.scene, "fx", GameClient::WithdrawType::createTime(2.0f), kit.events));
//     fx->deploy();
//     kit.step(1.0f, 2);          // two frames of 1 s: withdrawn and destroyed at 2 s
//     EXPECT_EQ("deploy withdraw destroy", kit.events->joined());
//
// Main thread only, like the scene. No GL is needed: nothing is drawn unless a test renders.
#ifndef THQ_TEST_SUPPORT_SCENE_SCENEKIT_H
#define THQ_TEST_SUPPORT_SCENE_SCENEKIT_H

#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"

#include <eng/Camera>
#include <eng/Handle>
#include <eng/Mesh>
#include <eng/Node>

#include <glm/vec3.hpp>

#include <functional>

#include <string>
#include <vector>

namespace testsupport {

// What recording hooks saw, in order ("deploy", "withdraw", "hit:start", ...).
class EventLog : public EngObject {
public:
    void add(const std::string& event) { events.push_back(event); }
    // The events separated by single spaces.
    std::string joined() const;
    void clear() { events.clear(); }

    std::vector<std::string> events;
};
typedef eng::Handle<EventLog> EventLogPtr;

// A level with no connection that owns the FX controller manager, as the client's level does.
class KitLevel : public GameClient::Level {
public:
    void enter(const eng::Handle<GameClient::SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override {}
    const GameClient::LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }
    // The client's teardown: FX first, then the scene.
    void tearDown();

    GameClient::LoadingTrackerPtr tracker;
};

// An FX controller that records its callbacks (prefixed with its name when `prefix` is set):
// "deploy", "reset", "redeploy", "withdraw", "destroy". Its own time-to-live rule is the base's.
class RecordingFXController : public GameClient::FXController {
public:
    RecordingFXController(const eng::Handle<GameClient::LevelScene>& scene, const std::string& name,
                          const eng::Handle<GameClient::WithdrawType>& withdrawType, const EventLogPtr& log,
                          bool prefix = false);

    void deployCallback() override { record("deploy"); }
    void resetCallback() override { record("reset"); }
    void redeployCallback() override { record("redeploy"); }
    void withdrawCallback() override { record("withdraw"); }
    void destroyCallback() override { record("destroy"); }

    EventLogPtr log;

private:
    void record(const std::string& event);
    bool prefix;
};

// A level scene whose picks a test scripts: each pick answers what its function says (nothing is
// hit while it is empty) and the rays asked are kept in order.
class KitLevelScene : public GameClient::LevelScene {
public:
    typedef std::function<bool(const eng::Ray&, glm::vec3&)> Pick;
    KitLevelScene(GameClient::Level* level, const eng::Handle<eng::Camera>& camera)
        : GameClient::LevelScene(level, camera) {}
    bool pickNavGrid(const eng::Ray& ray, glm::vec3& hitPoint) override {
        navGridRays.push_back(ray);
        return navGridPick ? navGridPick(ray, hitPoint) : false;
    }
    bool pickObstructions(const eng::Ray& ray, glm::vec3& hitPoint, bool monsters, bool props) override {
        (void)monsters;
        (void)props;
        obstructionRays.push_back(ray);
        return obstructionPick ? obstructionPick(ray, hitPoint) : false;
    }
    Pick navGridPick;
    Pick obstructionPick;
    std::vector<eng::Ray> navGridRays;
    std::vector<eng::Ray> obstructionRays;
};

// The player's level requests as the level facade would send them, recorded.
class RecordingLevelFacade : public GameClient::LevelFacade {
public:
    RecordingLevelFacade() : GameClient::LevelFacade(GameContract::LevelFacadePrx()) {}
    struct HitConfirmation {
        std::string resultId;
        bool hit;
        int32_t health;
    };
    void confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth) override {
        confirmations.push_back(HitConfirmation{resultId, hit, currentHealth});
    }
    std::vector<HitConfirmation> confirmations;
    void teleportCompleted() override { ++teleportsCompleted; }
    int32_t teleportsCompleted = 0;
    void startResurrect(const std::string& targetId) override { resurrectsStarted.push_back(targetId); }
    std::vector<std::string> resurrectsStarted;
    void resurrectFinished() override { ++resurrectsFinished; }
    int32_t resurrectsFinished = 0;
    void pickup(const std::string& entityId) override { pickups.push_back(entityId); }
    std::vector<std::string> pickups;
    struct Swap {
        glm::vec3 position;
        int32_t health;
        int32_t expectedHealth;
    };
    void swap(const glm::vec3& position, int32_t health, int32_t expectedHealth) override {
        swaps.push_back(Swap{position, health, expectedHealth});
    }
    std::vector<Swap> swaps;
    void stop(const glm::vec3& position) override { stops.push_back(position); }
    std::vector<glm::vec3> stops;
    void endOngoingAbility(Ice::Byte abilityIndex) override { endedAbilities.push_back(abilityIndex); }
    std::vector<int32_t> endedAbilities;
    // The in-level menus' requests.
    void activate() override { ++activates; }
    int32_t activates = 0;
    void getGoalState() override { ++goalStateRequests; }
    int32_t goalStateRequests = 0;
    void resurrect() override { ++resurrects; }
    int32_t resurrects = 0;
    void loadLastCheckpoint() override { ++checkpointLoads; }
    int32_t checkpointLoads = 0;
};

// A horizontal rectangle from (x0, z0) to (x1, z1) at height y, two triangles facing up, hung
// under `parent` as one mesh with its bound (a floor of the navigation grid, say).
eng::Handle<eng::Mesh> addFloor(const eng::Handle<eng::Node>& parent, const std::string& name, float x0, float z0,
                                float x1, float z1, float y);

class SceneKit {
public:
    // A scene with a 1280x1024 camera at (0, 10, 10) looking at the origin, a grid node, and a
    // main character "character.main" at the origin.
    SceneKit();
    // The same around a level of the test's own (a kit level with more behind it).
    explicit SceneKit(const eng::Handle<KitLevel>& level);
    // Tears the level down as the client does (FX first), then the scene.
    ~SceneKit();
    SceneKit(const SceneKit&) = delete;
    SceneKit& operator=(const SceneKit&) = delete;

    // Other beings on real engine nodes named after their id, filed in the scene.
    eng::Handle<GameClient::CharacterNode> addCharacter(const std::string& id, const glm::vec3& position);
    eng::Handle<GameClient::MonsterNode> addMonster(const std::string& id, const glm::vec3& position);
    // A plain node (an FX node, say) on an engine node of that name; not in the scene.
    eng::Handle<GameClient::SceneSpatial> makeNode(const std::string& name);

    // The manual clock: `frames` frame updates of `dt` seconds each, each followed by the main
    // character's player update as the player control runs it.
    void step(float dt, int frames = 1);
    float now() const { return time; }

    GameClient::FXControllerManager& fx() const { return *level->getFXControllerManager(); }

    eng::Handle<KitLevel> level;
    eng::Handle<eng::Camera> camera;
    eng::Handle<GameClient::LevelScene> scene;
    // The same scene, with its scripted picks.
    KitLevelScene* picks;
    // The scene's level facade.
    eng::Handle<RecordingLevelFacade> facade;
    eng::Handle<GameClient::GridNode> grid;
    eng::Handle<GameClient::MainCharacterNode> mainCharacter;
    EventLogPtr events;

private:
    float time;
};

} // namespace testsupport

#endif
