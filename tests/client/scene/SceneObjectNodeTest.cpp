// The scene object node on a door of the test's own: "closed" and "open" with a dynamic and an
// alternate obstruction mesh and an opening animation that carries the swap keyframe; states
// before and after the level is active, repeats, the answers on a lock change, highlight,
// the use cooldown, the teardown of a train, and the ability that would destroy its actor.
#include "client/cgo/fx/support/FXStage.h"
#include "cgo/SceneObjectCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/ActionResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/controllers/MovementController.h"
#include "ui/UIManager.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>
#include <vector>

namespace SceneObjectNodeTest {

using namespace GameClient;
using eng::Handle;

// Keeps the name of each keyframe reported with the ByName source kind, in arrival order, and
// drops reports of other kinds. The tests compare the whole sequence as one string, so an extra,
// missing or reordered keyframe fails the comparison.
class FiredKeyframes : public KeyframeListener {
public:
    void keyframeReached(int sourceKind, const std::string&, const std::string& keyframe) override {
        if (sourceKind == ByName) names.push_back(keyframe);
    }
    std::string joined() const {
        std::string all;
        // The separator depends on what has been gathered so far, so there is no leading space,
        // and an empty list gives an empty string. For example, "closed.exit" and "open.enter"
        // become "closed.exit open.enter".
        for (const auto& name : names) all += (all.empty() ? "" : " ") + name;
        return all;
    }
    std::vector<std::string> names;
};

class SceneObjectNodeTest : public ::testing::Test {
protected:
    SceneObjectNodeTest() {
        // The level gets the same manager that door() hands to its builders, so both look
        // resources up in one place.
        stage.kit.level->resourceManager = stage.bucket->getManager();
        // The wolf's "spawn" carries "shadowEnable" at 0.2 s of its 1 s: the door's swap keyframe.
        stage.define("model.door", "cgo/model/model",
                     "renderingType = { name = \"wolf\", type = \"ANIMATION\" }, "
                     "dynamicObstructionMesh = \"fieldWalls\", alternateObstructionMesh = \"fieldWalls\"");
        stage.define("fx.door.open", "cgo/fx/animation", "animationName = \"spawn\"");
        // Only "open" has an entry in the state table, so "closed" brings no animation of its own.
        // The swap keyframe must match the name carried by the "spawn" animation, or the deferred
        // mesh swap would have nothing to wait for.
        stage.define("sceneObject.door", "cgo/sceneobject",
                     "swapObstructionKeyframe = \"shadowEnable\", "
                     "fxStateTable = { [1] = { cgo = \"fx.door.open\", name = \"open\" } }");
    }

    // Takes a door through loading, building and entering the scene, in that order. The listener
    // is added before the node enters the scene, so it also hears anything fired on the way in;
    // tests that compare keyframes therefore clear the list first.
    Handle<SceneObjectNode> door(const std::string& script = "sceneObject.door", bool active = true) {
        ResourceManager* context = stage.bucket->getManager();
        const TileBuilderPtr tile(new TileBuilder(context, "tile", TileKey(0.0f, 0.0f), ProjectionMap()));
        const SceneObjectBuilderPtr builder(new SceneObjectBuilder(context, "door.1", script));
        builder->cgoId = "model.door";
        builder->transform.translation = glm::vec3(2.0f, 0.0f, 2.0f);
        builder->loadResources(ResourceLoaderBucketPtr(stage.bucket));
        // The work happens in the condition: each pass processes one slice, and the loop ends once
        // the bucket reports that it is done. The limit of 1000 keeps a load that does not finish
        // from hanging the test run.
        for (int slices = 0; slices < 1000 && !stage.bucket->process(false); ++slices) {
        }
        builder->build(stage.scene, tile);
        const Handle<SceneObjectNode> node = eng::dynamicHandleCast<SceneObjectNode>(builder->getSceneSpatial());
        // An ASSERT macro returns without a value, so it cannot be used in a function that returns
        // a handle.
        EXPECT_TRUE(node);
        node->getKeyframeFXManager()->addListener(fired);
        stage.scene->addSceneObject(node);
        stage.scene->getSceneNodeRoot()->attachChild(node->getSpatial());
        node->attachedToScene();
        // Set last, so that the state requests made by the test meet a door that is either active
        // or still waiting for activation.
        node->inScene = active;
        return node;
    }
    // A mesh counts as colliding when its direct parent is the obstruction grid node. A null
    // handle gives false, so a missing mesh reads as not in the grid.
    bool inGrid(const Handle<eng::Spatial>& mesh) const {
        return mesh && mesh->getParent() == stage.kit.grid->getObstructionGridNode().get();
    }

    fxstage::FXStage stage;
    // googletest builds a new fixture for each test, so the record starts empty and is not shared
    // between tests.
    Handle<FiredKeyframes> fired{new FiredKeyframes};
};

TEST_F(SceneObjectNodeTest, OpeningFiresExitAndEnterAndSwapsToTheDynamicMeshAtTheAnimationsKeyframe) {
    const Handle<SceneObjectNode> node = door();
    ASSERT_TRUE(node->getDynamicObstruction());
    ASSERT_TRUE(node->getAlternateObstruction());
    // After the state name come the usable flag, the dynamic flag and the lock flag. With dynamic
    // off, the alternate mesh is the one put into the grid.
    node->setVisualState("closed", true, false, false, false);
    EXPECT_TRUE(inGrid(node->getAlternateObstruction()));
    EXPECT_FALSE(inGrid(node->getDynamicObstruction()));
    fired->names.clear();

    node->setVisualState("open", true, true, false, false);
    EXPECT_EQ("closed.exit open.enter", fired->joined());
    EXPECT_EQ(1u, node->getStateFX().size()) << "the opening animation is kept";
    EXPECT_TRUE(inGrid(node->getAlternateObstruction())) << "the swap waits for the keyframe";
    // The keyframe sits at 0.2 s. This run stops at 0.1 s, before it, and the next one reaches 0.3
    // s, after it, so the two checks enclose the swap.
    stage.run(0.1f);
    EXPECT_FALSE(inGrid(node->getDynamicObstruction()));
    stage.run(0.2f);
    EXPECT_TRUE(inGrid(node->getDynamicObstruction()));
    EXPECT_FALSE(inGrid(node->getAlternateObstruction()));
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 2.0f), node->getDynamicObstruction()->getTranslation()) << "where the door stands";

    // The same state again: exit and enter fire, the FX stay, a new dynamic flag is only stored.
    fired->names.clear();
    const Handle<FXController> opening = node->getStateFX()[0];
    node->setVisualState("open", true, false, false, false);
    EXPECT_EQ("open.exit open.enter", fired->joined());
    // Compares the controller itself with the one held before the repeat, so an animation that was
    // thrown away and started again would fail here even if it looked the same.
    EXPECT_EQ(opening, node->getStateFX()[0]);
    EXPECT_TRUE(inGrid(node->getDynamicObstruction()));
    EXPECT_FALSE(node->dynamicEnabled);
}

TEST_F(SceneObjectNodeTest, AFirstStateBeforeActivationSwapsAtOnceAndPlaysItsAnimationFromTheEnd) {
    const Handle<SceneObjectNode> node = door("sceneObject.door", false);
    // No time is run between this request and the checks, so the swap has to happen inside the
    // call and cannot depend on a keyframe being reached.
    node->setVisualState("open", false, true, false, false);
    EXPECT_TRUE(inGrid(node->getDynamicObstruction())) << "skip-to-end requests do not defer the swap";
    ASSERT_EQ(1u, node->getStateFX().size());
    EXPECT_TRUE(eng::dynamicHandleCast<AnimationFXController>(node->getStateFX()[0])->playFromEnd);
}

// The HUD's icon follows a lock change through the interact overlay (its own tests show the
// images change); here the answers the overlay reads.
TEST_F(SceneObjectNodeTest, TheAnswersFollowTheLock) {
    const Handle<SceneObjectNode> node = door();
    // The state name and the usable flag are the same in both calls. Only the lock flag changes,
    // so the icon kind going from 2 to 1 and the prompt appearing come from the lock alone.
    node->setVisualState("closed", true, false, true, false);
    EXPECT_EQ(2, node->getIconKind());
    EXPECT_EQ("", node->getPrompt());
    node->setVisualState("closed", true, false, false, false);
    EXPECT_EQ(1, node->getIconKind());
    EXPECT_EQ("Press 'E'", node->getPrompt());
}

TEST_F(SceneObjectNodeTest, InteractionFlagsHighlightAndCooldown) {
    const Handle<SceneObjectNode> node = door();
    fired->names.clear();
    node->setVisualState("closed", true, false, false, false);
    EXPECT_EQ("enabled closed.enter", fired->joined()) << "enabled with dynamic off: no highlight";
    fired->names.clear();
    // Turning use off reports "disabled" and "disableHighlight" before the state keyframes, even
    // though nothing was highlighted. Naming the current state again still gives the exit and
    // enter pair.
    node->setVisualState("closed", false, false, false, false);
    EXPECT_EQ("disabled disableHighlight closed.exit closed.enter", fired->joined());
    // Makes the door usable again, so the answers below depend on the highlight and the cooldown.
    node->setVisualState("closed", true, false, false, false);

    fired->names.clear();
    // The id from the first push is what ends the highlight. A push while highlighted returns 0
    // and adds nothing to undo, so the single pop below is enough.
    const int id = node->pushHighlight();
    EXPECT_TRUE(node->isHighlighted());
    EXPECT_EQ("enableHighlight", fired->joined());
    fired->names.clear();
    EXPECT_EQ(0, node->pushHighlight()) << "already highlighted";
    EXPECT_TRUE(fired->names.empty());
    node->popHighlight(id);
    EXPECT_FALSE(node->isHighlighted());

    node->interact();
    // With true the answer takes the cooldown into account, with false it leaves it out. That is
    // why the two calls differ straight after a use.
    EXPECT_FALSE(node->canInteract(true));
    EXPECT_TRUE(node->canInteract(false));
    // The runs end at 0.4 s and 0.6 s, one on each side of the 0.5 s cooldown, so rounding in the
    // summed frame times cannot decide the result.
    stage.run(0.4f, 0.1f);
    EXPECT_FALSE(node->canInteract(true));
    stage.run(0.2f, 0.1f);
    EXPECT_TRUE(node->canInteract(true)) << "after the default 0.5 s";

    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.SceneObjectNode", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The last argument is the destroyActor flag. The node has to log one warning and carry on,
    // here with a null ability and a null target.
    node->actionPerformed(Handle<AttackAbilityCGO>(), Handle<AbilityTarget>(), "", glm::vec3(0.0f),
                          Handle<EntityNode>(), ActionResultIList(), true);
    EXPECT_EQ(1u, capture.count("actionPerformed: ignoring destroyActor flag"));
    // Gives a delayed destruction time to show itself before the check.
    stage.run(1.0f);
    EXPECT_FALSE(node->isDestroyed());
}

TEST_F(SceneObjectNodeTest, TheInteractablesSearchOffersAUsableSceneObjectNearTheHero) {
    const Handle<SceneObjectNode> node = door();
    node->setVisualState("closed", true, false, false, false);
    // The search measures between world positions, which are only current after this update; the
    // hero gets the same below.
    node->getSpatial()->updateGeometricState(0.0f, true);
    std::vector<Handle<SceneSpatial> > spatials;
    std::vector<Handle<SceneObjectNode> > objects{node};
    std::vector<Handle<FXController> > fx;
    stage.projectedTile->setContents(new eng::Node("nav"), new eng::Node("obstruction"), spatials, objects, fx);
    stage.kit.grid->setFocus(glm::vec3(0.0f));
    stage.hero->getSpatial()->updateGeometricState(0.0f, true);
    // The radius is passed as a plain distance, but the result comes back squared: an offset of 2
    // along x and 2 along z is reported as 8, not as about 2.83.
    const glm::vec3 d = node->getSpatial()->getWorldTranslation() - stage.hero->getWorldTranslation();
    std::vector<std::pair<Interactive*, float> > found;
    stage.scene->findInteractables(50.0f, found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(static_cast<Interactive*>(node.get()), found[0].first);
    EXPECT_FLOAT_EQ(glm::dot(d, d), found[0].second) << "the squared distance from the hero";
    node->setVisualState("closed", false, false, false, false);
    // Emptied so that the door found by the first search cannot be mistaken for a result of the
    // second.
    found.clear();
    stage.scene->findInteractables(50.0f, found);
    EXPECT_TRUE(found.empty()) << "not usable now";
}

TEST_F(SceneObjectNodeTest, AMoveAtSpeedZeroStandsAtItsStartAndEveryMoveUsesTheOneController) {
    const Handle<SceneObjectNode> node = door();
    // With speed 0 there is no travel time to work out from the distance. The node must take the
    // start position and stay there, and the controller must exist all the same.
    node->moveTo(0.0f, glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(5.0f, 0.0f, 1.0f));
    const Handle<MovementController> controller = node->getMovementController();
    ASSERT_TRUE(controller);
    stage.run(0.5f);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 1.0f), node->getSpatial()->getTranslation());
    // The way is 4 units long at 2 units per second: after 1 s x is 3, and the end is reached
    // after 2 s. The last run brings the total to 3 s, so x must stop at 5 and not go on to 7.
    node->moveTo(2.0f, glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(5.0f, 0.0f, 1.0f));
    EXPECT_EQ(controller, node->getMovementController());
    stage.run(1.0f);
    EXPECT_NEAR(3.0f, node->getSpatial()->getTranslation().x, 0.1f);
    stage.run(2.0f);
    EXPECT_NEAR(5.0f, node->getSpatial()->getTranslation().x, 1e-3f);
    // This test sets no visual state itself, so the dynamic mesh has to follow the move without
    // having been chosen by one.
    EXPECT_EQ(glm::vec3(5.0f, 0.0f, 1.0f), node->getDynamicObstruction()->getTranslation())
        << "the collision meshes follow the model";
}

// A train is filed among the scene objects and the trains; the teardown ends it once.
class CountedTrain : public SceneObjectNode {
public:
    using SceneObjectNode::SceneObjectNode;
    void destroy() override {
        // Must be tested before the base call, which marks the node as destroyed. Repeated calls
        // are still passed on but not counted, so the counter holds real destructions, not calls.
        if (!isDestroyed()) ++destroyed;
        SceneObjectNode::destroy();
    }
    int destroyed = 0;
};

TEST_F(SceneObjectNodeTest, ATrainHangsUnderTheTrainRootAndIsDestroyedOnceAtTeardown) {
    stage.define("sceneObject.cart", "cgo/sceneobject", "isTrain = true");
    const Handle<SceneObjectCGO> cart = stage.load<SceneObjectCGO>("sceneObject.cart");
    ASSERT_TRUE(cart);
    const Handle<CountedTrain> train(new CountedTrain(stage.scene, new eng::Node("cart.1"), "Cart", "cart", cart));
    // The same node is registered twice, so the teardown can reach it by both routes. The train
    // registration comes second, and the node must then hang under the train root.
    stage.scene->addSceneObject(train);
    stage.scene->addTrain(train);
    EXPECT_EQ(stage.scene->getTrainNodeRoot().get(), train->getSpatial()->getParent());
    stage.kit.level->tearDown();
    // The test's own handle keeps the train alive past the teardown, so its counter can still be
    // read.
    EXPECT_EQ(1, train->destroyed);
    EXPECT_TRUE(train->isDestroyed());
}

} // namespace SceneObjectNodeTest
