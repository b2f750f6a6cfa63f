// The level scene on the fake scene: nodes by kind with their listeners and duplicates, the frame
// update's order (nodes, then the deferred destructions, then the controllers), the grey fade and
// the background colour, grid cells, the camera's focus, and the teardown.
#include "client/CameraControl.h"
#include "scene/node/GridNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/MonsterNode.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/BuiltInMaterials>
#include <eng/InputWrappers>
#include <eng/Node>
#include <eng/Renderer>
#include <eng/SpatialController>

#include <GameContract/Level.h>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

namespace levelscenetest {

using namespace GameClient;

// A monster that records its updates and destroy in the kit's log; it can throw or queue another
// node for destruction from its update.
class StandInMonster : public MonsterNode {
public:
    // The id also serves as the name of the node and of the monster, so the log entries show the
    // id.
    StandInMonster(testsupport::SceneKit& kit, const std::string& id)
        : MonsterNode(kit.scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id), log(kit.events) {}
    // The entry is written before anything is thrown, so the log proves that the update was
    // reached even for a monster that fails.
    void updateTime(float dt) override {
        MonsterNode::updateTime(dt);
        log->add("update:" + getName());
        if (throwEngine) throw eng::Exception(__FILE__, __LINE__, "broken");
        if (throwStd) throw std::runtime_error("bent");
        if (doomed) {
            // The qualified call bypasses any override in the monster classes. Clearing the handle
            // afterwards makes sure that the node is queued once and not again in the next frame.
            doomed->SceneSpatial::destroyLater();  // the queue itself, not a monster's death
            doomed = nullptr;
        }
    }
    // As the monster kind does: a destroyed monster leaves the scene's map.
    void destroy() override {
        // Keeps a second destroy from adding another log entry or asking the scene for another
        // removal.
        if (isDestroyed()) return;
        log->add("destroy:" + getName());
        MonsterNode::destroy();
        // The temporary handle holds the monster during the removal, when the scene's map lets go
        // of its own reference.
        getLevelScene()->removeMonster(eng::Handle<MonsterNode>(this));
    }
    testsupport::EventLogPtr log;
    bool throwEngine = false;
    bool throwStd = false;
    eng::Handle<SceneSpatial> doomed;
};

// Marks the point in a frame at which the controllers run, so that its place among the update and
// destroy entries can be compared.
class RecordingController : public eng::SpatialController {
public:
    explicit RecordingController(const testsupport::EventLogPtr& log) : log(log) {}
    void update(float, const eng::Handle<eng::Spatial>&) override { log->add("controllers"); }
    testsupport::EventLogPtr log;
};

// One listener for three kinds of notice, writing to the same log as the monsters, so the order
// between notices and destructions is visible. Monsters use their own words, "monster" and "gone",
// to stay apart from the characters' "added" and "removed".
class Listener : public CharacterListener, public MonsterListener, public MainCharacterListener {
public:
    explicit Listener(const testsupport::EventLogPtr& log) : log(log) {}
    void characterAdded(const eng::Handle<CharacterNode>& n) override { log->add("added:" + n->getName()); }
    void characterRemoved(const eng::Handle<CharacterNode>& n) override { log->add("removed:" + n->getName()); }
    void characterSwapped(const eng::Handle<CharacterNode>& n) override { log->add("swapped:" + n->getName()); }
    void monsterAdded(const eng::Handle<BeingNode>& n) override { log->add("monster:" + n->getName()); }
    void monsterRemoved(const eng::Handle<BeingNode>& n) override { log->add("gone:" + n->getName()); }
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& n) override {
        // The handle is null when the scene loses its main character, so the name is read only
        // after a check.
        log->add(n ? "main:" + n->getName() : std::string("main:none"));
    }
    testsupport::EventLogPtr log;
};

class LevelSceneTest : public ::testing::Test {
protected:
    // The returned handle keeps the monster alive for the test after the scene has dropped it.
    eng::Handle<StandInMonster> monster(const std::string& id) {
        eng::Handle<StandInMonster> node(new StandInMonster(kit, id));
        kit.scene->addMonster(node);
        return node;
    }

    testsupport::SceneKit kit;
};

// The two monsters that fail come before the healthy one in id order, so its update proves that
// the loop went on after both. An engine exception and a standard one are logged with different
// texts, the latter with its message.
TEST_F(LevelSceneTest, ANodeThatThrowsIsLoggedAndEveryOtherNodeStillUpdates) {
    testsupport::CaptureAppender capture;
    const auto first = monster("monster.a");
    const auto second = monster("monster.b");
    first->throwEngine = true;
    second->throwStd = true;
    monster("monster.c");
    // Drops what was logged before the frame, so the comparison covers this one step.
    kit.events->clear();
    kit.step(0.1f);
    EXPECT_EQ("update:monster.a update:monster.b update:monster.c", kit.events->joined());
    EXPECT_EQ(1u, capture.count("MonsterNode::updateTime: Exception\n"));
    EXPECT_EQ(1u, capture.count("MonsterNode::updateTime: std::exception: `bent'"));
}

// The first monster queues the second while the nodes are being updated. The second still gets its
// update in this frame, is destroyed after the last update, and is gone before the controllers
// run.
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

// The fade rises by 0.5 a second and falls by 2 a second. One second in gives 0.5 and two give 1;
// on the way out 0.25 s takes it back to 0.5.
TEST_F(LevelSceneTest, TheGreyFadeTakesTwoSecondsInAndHalfASecondOut) {
    kit.scene->greyscaleTarget = true;
    kit.step(0.5f, 2);
    EXPECT_NEAR(0.5f, kit.scene->greyscaleFade, 1e-6f);
    kit.step(0.5f, 2);
    EXPECT_NEAR(1.0f, kit.scene->greyscaleFade, 1e-6f);
    // Another half second would lead to 1.25; the fade stops at exactly 1.
    kit.step(0.5f);
    EXPECT_EQ(1.0f, kit.scene->greyscaleFade);
    kit.scene->greyscaleTarget = false;
    kit.step(0.25f);
    EXPECT_NEAR(0.5f, kit.scene->greyscaleFade, 1e-6f);
    // Two more quarter seconds would lead to -0.5; the fade stops at exactly 0.
    kit.step(0.25f, 2);
    EXPECT_EQ(0.0f, kit.scene->greyscaleFade);
}

// Checks the two steps apart: first a full grey without any influence of gamma, since 1 and 0 stay
// the same under any positive exponent, then the gamma without grey.
TEST_F(LevelSceneTest, TheBackgroundIsTheFogGammaCorrectedAndGreyedByTheFade) {
    kit.scene->fogController = new FogController(kit.level.get());
    kit.scene->fogController->color = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    kit.scene->greyscaleFade = 1.0f;
    kit.scene->greyscaleTarget = true;
    kit.step(0.1f);
    const glm::vec4 grey = kit.scene->backgroundColour;
    // Pure red turns grey by its brightness weight of 0.299, which all three channels then share.
    // The alpha is left alone.
    EXPECT_NEAR(0.299f, grey.r, 1e-6f);
    EXPECT_NEAR(0.299f, grey.g, 1e-6f);
    EXPECT_NEAR(0.299f, grey.b, 1e-6f);
    EXPECT_EQ(1.0f, grey.a);

    kit.scene->greyscaleTarget = false;
    // At 2 a second, one second is more than enough to bring the fade from 1 to 0, so the next
    // colour is not greyed.
    kit.step(1.0f);
    kit.scene->fogController->color = glm::vec4(0.5f, 0.25f, 1.0f, 0.5f);
    // Gamma is a global setting of the engine. It is put back right after the step, before the
    // check, so that later tests see the old values.
    const bool gammaWas = eng::gammaEnabled;
    const float gammaValue = eng::gamma;
    eng::gammaEnabled = true;
    eng::gamma = 2.0f;
    kit.step(0.1f);
    eng::gammaEnabled = gammaWas;
    eng::gamma = gammaValue;
    // Each colour channel is raised to the power 2: 0.5 becomes 0.25 and 0.25 becomes 0.0625,
    // while the alpha stays at 0.5. These numbers are exact in binary, which allows the plain
    // comparison.
    EXPECT_EQ(glm::vec4(0.25f, 0.0625f, 1.0f, 0.5f), kit.scene->backgroundColour);
}

// A cell is the position divided by the tile size and rounded down, so -0.1 with tiles of 10 lies
// in cell -1 and not in 0.
TEST_F(LevelSceneTest, GridCellsKeepPlainZeroAndAWindowOfOneHasOneCell) {
    kit.grid->tileSize = 10.0f;
    const glm::vec2 cell = kit.scene->getGridCell(glm::vec3(-0.1f, 7.0f, -0.0f));
    EXPECT_EQ(-1.0f, cell.x);
    EXPECT_EQ(0.0f, cell.y);
    // The comparison above cannot tell -0 from 0, because they are equal as floats; the sign has
    // to be tested by itself.
    EXPECT_FALSE(std::signbit(cell.y));
    GridNodePtr single(new GridNode(kit.scene, eng::Handle<eng::Node>(new eng::Node("one")), 10.0f, 1));
    kit.scene->setGridNode(single);
    // With tiles of 10 this place would lie in cell (-6, 9), but a window of one tile has no cell
    // other than (0, 0).
    EXPECT_EQ(glm::vec2(0.0f), kit.scene->getGridCell(glm::vec3(-55.0f, 0.0f, 99.0f)));
    kit.scene->setGridNode(GridNodePtr());
    // Without a grid there is no tile size to divide by, and the call throws instead of returning
    // a default cell.
    EXPECT_THROW(kit.scene->getGridCell(glm::vec3(0.0f)), eng::NullHandleException);
    kit.scene->setGridNode(kit.grid);
}

// Follows one listener through a late registration, a replacement and the removal of a monster
// that was never added.
TEST_F(LevelSceneTest, CharactersAndMonstersAreHeardAddedReplacedAndRemoved) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.LevelScene", eng::LEVEL_WARN);
    eng::Handle<Listener> listener(new Listener(kit.events));
    kit.addCharacter("character.b", glm::vec3(0.0f));
    // The listener comes after both characters and is told of them at once, so a late listener
    // needs no separate look at the map.
    kit.scene->addCharacterListener(listener);
    kit.scene->addMonsterListener(listener);
    EXPECT_EQ("added:character.b added:character.main", kit.events->joined()) << "replayed in id order";

    kit.events->clear();
    // Held: the scene lets go of the node it replaces.
    const eng::Handle<CharacterNode> replaced(kit.scene->findCharacter("character.b"));
    const auto again = kit.addCharacter("character.b", glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(1u, capture.count("addCharacter: duplicate"));
    EXPECT_TRUE(replaced->isDestroyed());
    EXPECT_EQ(again.get(), kit.scene->findCharacter("character.b"));
    EXPECT_EQ(kit.scene->getCharacterNodeRoot().get(), again->getSpatial()->getParent());

    // This monster was never added. Its removal writes a warning, yet the listeners still hear
    // "gone", so a listener must expect notices for nodes it never saw arrive.
    eng::Handle<StandInMonster> stray(new StandInMonster(kit, "monster.never"));
    kit.scene->removeMonster(stray);
    EXPECT_EQ(1u, capture.count("removeMonster: node not in map"));
    // The old hero's destroy takes it out of the map, and the listeners hear it leave.
    EXPECT_EQ("removed:character.b added:character.b gone:monster.never", kit.events->joined());
    EXPECT_EQ(nullptr, kit.scene->findEntity("monster.never"));
}

TEST_F(LevelSceneTest, ACollidableMonsterHangsItsVolumeInTheMonsterObstructions) {
    eng::Handle<StandInMonster> wolf(new StandInMonster(kit, "monster.wolf"));
    // Set before the monster is added, because adding it is what hangs the volume into the grid.
    wolf->collidable = true;
    kit.scene->addMonster(wolf);
    ASSERT_TRUE(wolf->collisionVolume);
    EXPECT_EQ(kit.grid->getMonsterObstructionGridNode().get(), wolf->collisionVolume->getParent());
    kit.scene->removeMonster(wolf);
    // The monster keeps its volume after the removal; it is merely detached, so it no longer
    // obstructs anything through the grid.
    EXPECT_FALSE(wolf->collisionVolume->getParent());
}

// From (25, 10, 10) straight down the view meets the ground at (25, 0, 10), which is tile (2, 1).
// A level view never meets the ground, so the camera's own x and z of -5 count, giving tile (-1,
// -1).
TEST_F(LevelSceneTest, TheCameraMovesTheGridsFocusToTheGroundPointOnItsViewAxis) {
    kit.grid->tileSize = 10.0f;
    kit.camera->location = glm::vec3(25.0f, 10.0f, 10.0f);
    kit.camera->direction = glm::vec3(0.0f, -1.0f, 0.0f);
    // The scene reads the camera itself and not the position it is passed: a focus at the origin
    // would be tile (0, 0).
    kit.scene->cameraMoved(glm::vec3(0.0f));
    ASSERT_TRUE(kit.grid->getCurrentTile());
    EXPECT_EQ(TileKey(2.0f, 1.0f), kit.grid->getCurrentTile()->getKey());
    kit.camera->direction = glm::vec3(1.0f, 0.0f, 0.0f);
    kit.camera->location = glm::vec3(-5.0f, 10.0f, -5.0f);
    kit.scene->cameraMoved(glm::vec3(0.0f));
    EXPECT_EQ(TileKey(-1.0f, -1.0f), kit.grid->getCurrentTile()->getKey()) << "looking level: the camera's own place";
}

// Activating the scene registers it with the camera control and destroying it takes it off again.
// Otherwise the control would go on notifying a scene that has ended.
TEST_F(LevelSceneTest, TheCameraControlFindsTheSceneWhileItIsActive) {
    // The control must be in place before activate(), which is when the scene registers with it.
    kit.level->cameraControl = new CameraControl;
    kit.scene->activate();
    ASSERT_EQ(1u, kit.level->cameraControl->getListeners().size());
    kit.level->cameraControl->notifyMoved(glm::vec3(15.0f, 0.0f, 15.0f));
    ASSERT_TRUE(kit.grid->getCurrentTile());
    kit.scene->destroy();
    EXPECT_TRUE(kit.level->cameraControl->getListeners().empty());
}

// Destroying the scene ends its monsters and characters, empties both maps, announces that there
// is no main character any more, and silences the gamepad.
TEST_F(LevelSceneTest, TeardownEndsEveryNodeAndListenerAndRendersNothingMore) {
    eng::Handle<Listener> listener(new Listener(kit.events));
    kit.scene->addSceneListener(listener);
    EXPECT_TRUE(kit.events->events.empty()) << "adding replays nothing";
    const auto wolf = monster("monster.wolf");
    // Both motors are set to values other than 0, so that the zeros read after the teardown must
    // come from the teardown.
    eng::ExternalGamepadWrapper().setVibration(0.5f, 0.75f);
    kit.events->clear();
    kit.scene->destroy();
    EXPECT_TRUE(kit.scene->isDestroying());
    // The monster's destroy asks the scene to remove it, but no "gone" follows, and no "removed"
    // for the hero. The loss of the main character is the one notice that arrives.
    EXPECT_EQ("destroy:monster.wolf main:none", kit.events->joined());
    EXPECT_TRUE(kit.mainCharacter->isDestroyed());
    EXPECT_TRUE(kit.scene->getMonsters().empty());
    EXPECT_TRUE(kit.scene->getCharacters().empty());
    EXPECT_FALSE(kit.scene->getMainCharacter());
    EXPECT_EQ(0.0f, eng::ExternalGamepadWrapper::leftVibration());
    EXPECT_EQ(0.0f, eng::ExternalGamepadWrapper::rightVibration());
    eng::Renderer renderer;
    // A scene that has been destroyed reports that it drew nothing, even with a renderer at hand.
    EXPECT_FALSE(kit.scene->render(renderer));
}

// The level server's facade as a servant on 127.0.0.1 that records the objects used.
class RecordingFacadeServant : public GameContract::LevelFacade {
public:
    typedef GameContract::Vector Vector;
    // Ice calls this on one of its own threads while the test waits on another, so the list is
    // changed under the lock and the waiting thread is woken.
    void interact(const std::string& id, const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        used.push_back(id);
        changed.notify_all();
    }
    // The ids used, once `count` arrived or half a minute went by.
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before the first wait, so a use that arrived earlier is not
        // missed. When the time runs out the list is returned as it is, and the test fails on the
        // comparison instead of hanging.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return used.size() >= count; });
        return used;
    }

    // From here on the methods exist because the interface demands them. Those with a callback
    // answer at once, since a caller that waits for the reply would otherwise never get one.
    void enterLevel(const Ice::Current&) override {}
    void subscribe_async(const GameContract::AMD_LevelFacade_subscribePtr& cb, const Ice::Current&) override {
        cb->ice_response();
    }
    void slash_async(const GameContract::AMD_LevelFacade_slashPtr& cb, const std::string&, const Ice::Current&) override {
        cb->ice_response();
    }
    void activate_async(const GameContract::AMD_LevelFacade_activatePtr& cb, const Ice::Current&) override {
        cb->ice_response();
    }
    void destroy_async(const GameContract::AMD_LevelFacade_destroyPtr& cb, const Ice::Current&) override {
        cb->ice_response();
    }
    void getAssetDependencies_async(const GameContract::AMD_LevelFacade_getAssetDependenciesPtr& cb,
                                    const GameContract::AssetIdSeq&, const Ice::Current&) override {
        // An empty list is a complete answer: no dependencies.
        cb->ice_response(GameContract::AssetDependencySeq());
    }
    void getAssets(GameContract::PlatformType, GameContract::AssetDescSeq&, GameContract::AssetDescSeq&,
                   GameContract::AssetId&, const Ice::Current&) override {}
    void move(const Vector&, Ice::Byte, Ice::Byte, GameContract::MovementType, const std::string&,
              const Ice::Current&) override {}
    void streamAssets_async(const GameContract::AMD_LevelFacade_streamAssetsPtr& cb, const GameContract::AssetIdSeq&,
                            const Ice::Current&) override {
        cb->ice_response();
    }
    void emote(const std::string&, const Ice::Current&) override {}
    void resurrect(const Ice::Current&) override {}
    void resurrectFinished(const Ice::Current&) override {}
    void startResurrect(const std::string&, const Ice::Current&) override {}
    void abortResurrect(const Ice::Current&) override {}
    void endResurrect(const Ice::Current&) override {}
    void swap(const Vector&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void updateOngoingAbility(Ice::Byte, const GameContract::HitInfoSeq&, const Vector&, const Ice::Current&) override {}
    void endOngoingAbility(Ice::Byte, const Ice::Current&) override {}
    void perform(Ice::Byte, const std::string&, const GameContract::HitInfoSeq&, const Vector&,
                 const GameContract::VectorSeq&, bool, const Ice::Current&) override {}
    void setAbilityMode(Ice::Byte, const Vector&, bool, const Ice::Current&) override {}
    void confirmResultHit(const std::string&, bool, Ice::Int, const Ice::Current&) override {}
    void pickup(const std::string&, const Ice::Current&) override {}
    void usePowerup(const Ice::Current&) override {}
    void say(const std::string&, const Ice::Current&) override {}
    void dash(const Vector&, const Vector&, Ice::Byte, const std::string&, const Ice::Current&) override {}
    void stop(const Vector&, const Ice::Current&) override {}
    void publishHealth(Ice::Int, const std::string&, const Ice::Current&) override {}
    void cameraPanArrived(const std::string&, const Ice::Current&) override {}
    void cameraPanReturned(const std::string&, const Ice::Current&) override {}
    void auraEnter(const std::string&, const Vector&, const Ice::Current&) override {}
    void auraLeave(const std::string&, const Vector&, const Ice::Current&) override {}
    void getGoalState(const Ice::Current&) override {}
    void teleportCompleted(const Ice::Current&) override {}
    void loadLastCheckpoint(const Ice::Current&) override {}

private:
    // Guards the list of used ids, which the Ice threads write and the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> used;
};

// A lever of the level as a plain entity that answers the interactive's defaults.
class StandInLever : public EntityNode, public Interactive {
public:
    StandInLever(const eng::Handle<LevelScene>& scene, const std::string& id)
        : EntityNode(scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id) {}
    float getInteractRange() const override { return 2.0f; }
    eng::Handle<SceneSpatial> getNode() const override {
        // The method is const but has to hand out a handle to a changeable node. The lever must
        // already be held by a handle itself, as it is in the test, or the last handle returned
        // would delete it.
        return eng::Handle<SceneSpatial>(const_cast<StandInLever*>(this));
    }
};

// Goes the whole way over a real connection: the interactive's default use, the client's facade,
// the proxy, and the servant that records the id.
TEST_F(LevelSceneTest, AnInteractiveUsedByThePlayerReachesTheLevelServer) {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    Ice::CommunicatorPtr communicator = Ice::initialize(init, ICE_INT_VERSION);
    IceUtil::Handle<RecordingFacadeServant> servant(new RecordingFacadeServant);
    // Port 0 lets the system choose a free port, so that tests running at the same time do not
    // collide. The proxy made from the adapter carries the port that was chosen.
    Ice::ObjectAdapterPtr adapter = communicator->createObjectAdapterWithEndpoints("Level", "tcp -h 127.0.0.1 -p 0");
    // The unchecked cast makes no remote call. A checked one would ask the servant for its type
    // and wait, because the adapter does not serve requests until it is activated below.
    const GameContract::LevelFacadePrx proxy =
        GameContract::LevelFacadePrx::uncheckedCast(adapter->add(servant, Ice::stringToIdentity("facade")));
    adapter->activate();
    // Replaces the kit's recording facade with one that really sends its requests.
    kit.scene->levelFacade = new LevelFacade(proxy);

    eng::Handle<StandInLever> lever(new StandInLever(kit.scene, "sceneObject.lever.1"));
    Interactive& interactive = *lever;
    interactive.interact();
    // The request is handled on another thread, so the test waits for its arrival instead of
    // reading the list straight away.
    EXPECT_EQ(std::vector<std::string>{"sceneObject.lever.1"}, servant->waitFor(1));
    // A communicator has to be ended explicitly. This stops the adapter and its threads before the
    // servant's last handle goes.
    communicator->destroy();
}

} // namespace levelscenetest
