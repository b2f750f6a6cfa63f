// The level scene on the fake scene: nodes by kind with their listeners and duplicates, the frame
// update's order (nodes, then the deferred destructions, then the controllers), the grey fade and
// the background colour, grid cells, the camera's focus, and the teardown.
#include "client/CameraControl.h"
#include "scene/node/GridNode.h"
#include "scene/node/MonsterNode.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/BuiltInMaterials>
#include <eng/InputWrappers>
#include <eng/Node>
#include <eng/Renderer>
#include <eng/SpatialController>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using namespace GameClient;

// A monster that records its updates and destroy in the kit's log; it can throw or queue another
// node for destruction from its update.
class StandInMonster : public MonsterNode {
public:
    StandInMonster(testsupport::SceneKit& kit, const std::string& id)
        : MonsterNode(kit.scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id), log(kit.events) {}
    void updateTime(float dt) override {
        MonsterNode::updateTime(dt);
        log->add("update:" + getName());
        if (throwEngine) throw eng::Exception(__FILE__, __LINE__, "broken");
        if (throwStd) throw std::runtime_error("bent");
        if (doomed) {
            doomed->destroyLater();
            doomed = nullptr;
        }
    }
    void destroy() override {
        if (!isDestroyed()) log->add("destroy:" + getName());
        MonsterNode::destroy();
    }
    testsupport::EventLogPtr log;
    bool throwEngine = false;
    bool throwStd = false;
    eng::Handle<SceneSpatial> doomed;
};

class RecordingController : public eng::SpatialController {
public:
    explicit RecordingController(const testsupport::EventLogPtr& log) : log(log) {}
    void update(float, const eng::Handle<eng::Spatial>&) override { log->add("controllers"); }
    testsupport::EventLogPtr log;
};

class Listener : public CharacterListener, public MonsterListener, public MainCharacterListener {
public:
    explicit Listener(const testsupport::EventLogPtr& log) : log(log) {}
    void characterAdded(const eng::Handle<CharacterNode>& n) override { log->add("added:" + n->getName()); }
    void characterRemoved(const eng::Handle<CharacterNode>& n) override { log->add("removed:" + n->getName()); }
    void characterSwapped(const eng::Handle<CharacterNode>& n) override { log->add("swapped:" + n->getName()); }
    void monsterAdded(const eng::Handle<MonsterNode>& n) override { log->add("monster:" + n->getName()); }
    void monsterRemoved(const eng::Handle<MonsterNode>& n) override { log->add("gone:" + n->getName()); }
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& n) override {
        log->add(n ? "main:" + n->getName() : std::string("main:none"));
    }
    testsupport::EventLogPtr log;
};

class LevelSceneTest : public ::testing::Test {
protected:
    eng::Handle<StandInMonster> monster(const std::string& id) {
        eng::Handle<StandInMonster> node(new StandInMonster(kit, id));
        kit.scene->addMonster(node);
        return node;
    }

    testsupport::SceneKit kit;
};

TEST_F(LevelSceneTest, ANodeThatThrowsIsLoggedAndEveryOtherNodeStillUpdates) {
    testsupport::CaptureAppender capture;
    const auto first = monster("monster.a");
    const auto second = monster("monster.b");
    first->throwEngine = true;
    second->throwStd = true;
    monster("monster.c");
    kit.events->clear();
    kit.step(0.1f);
    EXPECT_EQ("update:monster.a update:monster.b update:monster.c", kit.events->joined());
    EXPECT_EQ(1u, capture.count("MonsterNode::updateTime: Exception\n"));
    EXPECT_EQ(1u, capture.count("MonsterNode::updateTime: std::exception: `bent'"));
}

TEST_F(LevelSceneTest, ANodeQueuedDuringTheUpdateIsDestroyedInTheSameFrameBeforeTheControllers) {
    const auto queuer = monster("monster.a");
    const auto victim = monster("monster.b");
    queuer->doomed = victim;
    eng::Handle<RecordingController> controller(new RecordingController(kit.events));
    kit.scene->getSpatialControllerManager()->addController(controller, queuer->getSpatial());
    kit.events->clear();
    kit.step(0.1f);
    EXPECT_EQ("update:monster.a update:monster.b destroy:monster.b controllers", kit.events->joined());
    EXPECT_FALSE(kit.scene->findMonster("monster.b")) << "its destroy took it out of the map";
}

TEST_F(LevelSceneTest, TheGreyFadeTakesTwoSecondsInAndHalfASecondOut) {
    kit.scene->greyscaleTarget = true;
    kit.step(0.5f, 2);
    EXPECT_NEAR(0.5f, kit.scene->greyscaleFade, 1e-6f);
    kit.step(0.5f, 2);
    EXPECT_NEAR(1.0f, kit.scene->greyscaleFade, 1e-6f);
    kit.step(0.5f);
    EXPECT_EQ(1.0f, kit.scene->greyscaleFade);
    kit.scene->greyscaleTarget = false;
    kit.step(0.25f);
    EXPECT_NEAR(0.5f, kit.scene->greyscaleFade, 1e-6f);
    kit.step(0.25f, 2);
    EXPECT_EQ(0.0f, kit.scene->greyscaleFade);
}

TEST_F(LevelSceneTest, TheBackgroundIsTheFogGammaCorrectedAndGreyedByTheFade) {
    kit.scene->fogController = new FogController(kit.level.get());
    kit.scene->fogController->color = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    kit.scene->greyscaleFade = 1.0f;
    kit.scene->greyscaleTarget = true;
    kit.step(0.1f);
    const glm::vec4 grey = kit.scene->backgroundColour;
    EXPECT_NEAR(0.299f, grey.r, 1e-6f);
    EXPECT_NEAR(0.299f, grey.g, 1e-6f);
    EXPECT_NEAR(0.299f, grey.b, 1e-6f);
    EXPECT_EQ(1.0f, grey.a);

    kit.scene->greyscaleTarget = false;
    kit.step(1.0f);
    kit.scene->fogController->color = glm::vec4(0.5f, 0.25f, 1.0f, 0.5f);
    const bool gammaWas = eng::gammaEnabled;
    const float gammaValue = eng::gamma;
    eng::gammaEnabled = true;
    eng::gamma = 2.0f;
    kit.step(0.1f);
    eng::gammaEnabled = gammaWas;
    eng::gamma = gammaValue;
    EXPECT_EQ(glm::vec4(0.25f, 0.0625f, 1.0f, 0.5f), kit.scene->backgroundColour);
}

TEST_F(LevelSceneTest, GridCellsKeepPlainZeroAndAWindowOfOneHasOneCell) {
    kit.grid->tileSize = 10.0f;
    const glm::vec2 cell = kit.scene->getGridCell(glm::vec3(-0.1f, 7.0f, -0.0f));
    EXPECT_EQ(-1.0f, cell.x);
    EXPECT_EQ(0.0f, cell.y);
    EXPECT_FALSE(std::signbit(cell.y));
    GridNodePtr single(new GridNode(kit.scene, eng::Handle<eng::Node>(new eng::Node("one")), 10.0f, 1));
    kit.scene->setGridNode(single);
    EXPECT_EQ(glm::vec2(0.0f), kit.scene->getGridCell(glm::vec3(-55.0f, 0.0f, 99.0f)));
    kit.scene->setGridNode(GridNodePtr());
    EXPECT_THROW(kit.scene->getGridCell(glm::vec3(0.0f)), eng::NullHandleException);
    kit.scene->setGridNode(kit.grid);
}

TEST_F(LevelSceneTest, CharactersAndMonstersAreHeardAddedReplacedAndRemoved) {
    testsupport::CaptureAppender capture;
    eng::Handle<Listener> listener(new Listener(kit.events));
    kit.addCharacter("character.b", glm::vec3(0.0f));
    kit.scene->addCharacterListener(listener);
    kit.scene->addMonsterListener(listener);
    EXPECT_EQ("added:character.b added:character.main", kit.events->joined()) << "replayed in id order";

    kit.events->clear();
    const auto replaced = kit.scene->findCharacter("character.b");
    const auto again = kit.addCharacter("character.b", glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(1u, capture.count("addCharacter: duplicate"));
    EXPECT_TRUE(replaced->isDestroyed());
    EXPECT_EQ(again.get(), kit.scene->findCharacter("character.b"));
    EXPECT_EQ(kit.scene->getCharacterNodeRoot().get(), again->getSpatial()->getParent());

    eng::Handle<StandInMonster> stray(new StandInMonster(kit, "monster.never"));
    kit.scene->removeMonster(stray);
    EXPECT_EQ(1u, capture.count("removeMonster: node not in map"));
    EXPECT_EQ("removed:character.b added:character.b gone:monster.never", kit.events->joined());
    EXPECT_EQ(nullptr, kit.scene->findEntity("monster.never"));
}

TEST_F(LevelSceneTest, ACollidableMonsterHangsItsVolumeInTheMonsterObstructions) {
    eng::Handle<StandInMonster> wolf(new StandInMonster(kit, "monster.wolf"));
    wolf->collidable = true;
    kit.scene->addMonster(wolf);
    ASSERT_TRUE(wolf->collisionVolume);
    EXPECT_EQ(kit.grid->getMonsterObstructionGridNode().get(), wolf->collisionVolume->getParent());
    kit.scene->removeMonster(wolf);
    EXPECT_FALSE(wolf->collisionVolume->getParent());
}

TEST_F(LevelSceneTest, TheCameraMovesTheGridsFocusToTheGroundPointOnItsViewAxis) {
    kit.grid->tileSize = 10.0f;
    kit.camera->location = glm::vec3(25.0f, 10.0f, 10.0f);
    kit.camera->direction = glm::vec3(0.0f, -1.0f, 0.0f);
    kit.scene->cameraTargetMoved(glm::vec3(0.0f));
    ASSERT_TRUE(kit.grid->getCurrentTile());
    EXPECT_EQ(TileKey(2.0f, 1.0f), kit.grid->getCurrentTile()->getKey());
    kit.camera->direction = glm::vec3(1.0f, 0.0f, 0.0f);
    kit.camera->location = glm::vec3(-5.0f, 10.0f, -5.0f);
    kit.scene->cameraTargetMoved(glm::vec3(0.0f));
    EXPECT_EQ(TileKey(-1.0f, -1.0f), kit.grid->getCurrentTile()->getKey()) << "looking level: the camera's own place";
}

TEST_F(LevelSceneTest, TheCameraControlFindsTheSceneWhileItIsActive) {
    kit.level->cameraControl = new CameraControl;
    kit.scene->activate();
    ASSERT_EQ(1u, kit.level->cameraControl->getListeners().size());
    kit.level->cameraControl->notifyTargetMoved(glm::vec3(15.0f, 0.0f, 15.0f));
    ASSERT_TRUE(kit.grid->getCurrentTile());
    kit.scene->destroy();
    EXPECT_TRUE(kit.level->cameraControl->getListeners().empty());
}

TEST_F(LevelSceneTest, TeardownEndsEveryNodeAndListenerAndRendersNothingMore) {
    eng::Handle<Listener> listener(new Listener(kit.events));
    kit.scene->addSceneListener(listener);
    EXPECT_TRUE(kit.events->events.empty()) << "adding replays nothing";
    const auto wolf = monster("monster.wolf");
    eng::ExternalGamepadWrapper().setVibration(0.5f, 0.75f);
    kit.events->clear();
    kit.scene->destroy();
    EXPECT_TRUE(kit.scene->isDestroying());
    EXPECT_EQ("destroy:monster.wolf main:none", kit.events->joined());
    EXPECT_TRUE(kit.mainCharacter->isDestroyed());
    EXPECT_TRUE(kit.scene->getMonsters().empty());
    EXPECT_TRUE(kit.scene->getCharacters().empty());
    EXPECT_FALSE(kit.scene->getMainCharacter());
    EXPECT_EQ(0.0f, eng::ExternalGamepadWrapper::leftVibration());
    EXPECT_EQ(0.0f, eng::ExternalGamepadWrapper::rightVibration());
    eng::Renderer renderer;
    EXPECT_FALSE(kit.scene->render(renderer));
}

} // namespace
