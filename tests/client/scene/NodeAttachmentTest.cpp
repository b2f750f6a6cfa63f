// Attachments that follow a node in ways a plain child does not: the follower that keeps the
// node's position but not its turn, the torso follower, and the joints of a posed skeleton, with
// what the engine's skeleton pose is left holding when they go; and where an attachment lies
// inside a model.
#include "cgo/AnimationSpecification.h"
#include "fx/FXContext.h"
#include "fx/SpatialFXController.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/ListenerAttachmentPoint.h"
#include "scene/node/controllers/AnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AttachmentPoint>
#include <eng/Node>
#include <eng/Skeleton>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace nodeattachmenttest {

using namespace GameClient;
using eng::Handle;

// Hangs nodes and listeners on a wolf, moves or animates it, and compares where they end up in the
// world. NodeFollowerTest uses the kit's plain monster for the followers, while NodeJointTest
// builds a wolf with a skeleton for the joints. Both read a listener count before attaching and
// compare it after detach or destroy, which shows whether anything is left registered. Positions
// are checked only after a step of the kit, which brings the attached nodes up to date. NO_FX is
// the empty effect handle for attachments made without an effect.
const Handle<SpatialFXController> NO_FX;

// Records the translations it hears.
class HeardTransforms : public eng::TransformListener {
public:
    // Both callbacks append to the same list, so its size tells whether a listener was told on
    // registration and its last entry is the newest position.
    void transformInitialized(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    void transformUpdated(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    std::vector<glm::vec3> seen;
};

eng::EngTransform at(const glm::vec3& t) {
    eng::EngTransform transform;
    transform.translation = t;
    return transform;
}

// Compares with a tolerance, since turned and animated positions carry rounding errors; the
// message names the axis that is off.
void expectNear(const glm::vec3& expected, const glm::vec3& actual, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-4f) << what << " [" << i << "]";
}

// A quarter turn about y takes +z to +x, so an offset of (0, 0, 1) becomes (1, 0, 0).
const glm::quat QUARTER_TURN = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));

class NodeFollowerTest : public ::testing::Test {
protected:
    NodeFollowerTest() {
        wolf = kit.addMonster("monster.wolf", glm::vec3(4.0f, 0.0f, 0.0f));
        kit.step(0.0f);
    }
    testsupport::SceneKit kit;
    Handle<BeingNode> wolf;
};

TEST_F(NodeFollowerTest, AChildThatIgnoresTheParentsRotationFollowsItsMovesButNotItsTurns) {
    // Read before the first attach, because the follower registers a listener on the wolf's
    // spatial.
    const size_t listeners = wolf->getSpatial()->getTransformListenerCount();
    const Handle<SceneSpatial> marker = kit.makeNode("marker");
    const Handle<SceneSpatial> held = kit.makeNode("held");
    const eng::EngTransform ahead = at(glm::vec3(0.0f, 0.0f, 1.0f));
    // The final true asks for the follower that ignores rotation. The marker and the held node
    // below share one offset, so any difference between them comes from this flag.
    ASSERT_TRUE(wolf->attach(AttachmentType::localNode(ahead, "Root", AttachmentType::Parent, true), marker, NO_FX));
    ASSERT_TRUE(wolf->attach(AttachmentType::localRoot(ahead), held, NO_FX));
    ASSERT_TRUE(wolf->getRootNoRotateChild());
    EXPECT_EQ("RootNoRotateNode", wolf->getRootNoRotateChild()->getName());
    EXPECT_EQ(kit.grid->getWorldFXNode().get(), wolf->getRootNoRotateChild()->getSpatial()->getParent())
        << "the follower lives in the world, not under the node";

    wolf->setOrientation(QUARTER_TURN);
    wolf->setPosition(glm::vec3(6.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    // The wolf stands at (6, 0, 0). The marker adds the unturned offset (0, 0, 1) and the held
    // node the turned one (1, 0, 0), which gives (6, 0, 1) and (7, 0, 0).
    expectNear(glm::vec3(6.0f, 0.0f, 1.0f), marker->getWorldPosition(), "the follower's child keeps its heading");
    expectNear(glm::vec3(7.0f, 0.0f, 0.0f), held->getWorldPosition(), "a plain child turns with the node");

    // An empty name detaches the child but keeps the follower; "Root" with the flag releases it.
    ASSERT_TRUE(wolf->detach(AttachmentType::localRoot(ahead, AttachmentType::Parent, true), marker, NO_FX));
    EXPECT_TRUE(wolf->getRootNoRotateChild());
    // The marker is attached again to have something to detach; this time the type carries a name,
    // and the follower goes together with its child.
    ASSERT_TRUE(wolf->attach(AttachmentType::localNode(ahead, "Target", AttachmentType::Parent, true), marker, NO_FX));
    ASSERT_TRUE(wolf->detach(AttachmentType::localNode(ahead, "Target", AttachmentType::Parent, true), marker, NO_FX));
    EXPECT_FALSE(wolf->getRootNoRotateChild());
    EXPECT_EQ(listeners, wolf->getSpatial()->getTransformListenerCount()) << "its listener is off the node";
}

TEST_F(NodeFollowerTest, TheTorsoFollowerIsMadeOnceAndTheFollowersGoWithTheNode) {
    const size_t listeners = wolf->getSpatial()->getTransformListenerCount();
    const Handle<SceneSpatial> first = kit.makeNode("first");
    const Handle<SceneSpatial> second = kit.makeNode("second");
    const AttachmentType torso = AttachmentType::localNode(eng::EngTransform(), "Torso");
    ASSERT_TRUE(wolf->attach(torso, first, NO_FX));
    // The handle keeps the follower alive past the wolf's destroy, so that its parent and scene
    // state can still be read at the end.
    const Handle<SceneSpatial> follower = wolf->getTorsoChild();
    ASSERT_TRUE(follower);
    EXPECT_EQ("TorsoNode", follower->getName());
    ASSERT_TRUE(wolf->attach(torso, second, NO_FX));
    // Compares the objects and not their names, since a second follower could bear the same name.
    EXPECT_EQ(follower.get(), wolf->getTorsoChild().get()) << "reused";
    EXPECT_FALSE(wolf->getRootNoRotateChild()) << "no rotation-free follower without the flag";

    // With the flag, "Torso" means the rotation-free follower.
    const Handle<SceneSpatial> third = kit.makeNode("third");
    ASSERT_TRUE(wolf->attach(AttachmentType::localNode(eng::EngTransform(), "Torso", AttachmentType::Parent, true),
                             third, NO_FX));
    EXPECT_EQ(wolf->getRootNoRotateChild()->getNode().get(), third->getSpatial()->getParent());

    wolf->setPosition(glm::vec3(5.0f, 1.0f, 0.0f));
    kit.step(0.1f);
    // The offset is the identity, so the child's world position is the node's own.
    expectNear(glm::vec3(5.0f, 1.0f, 0.0f), first->getWorldPosition(), "the torso follower moves with the node");

    wolf->destroy();
    EXPECT_FALSE(wolf->getTorsoChild());
    EXPECT_FALSE(wolf->getRootNoRotateChild());
    EXPECT_EQ(nullptr, follower->getSpatial()->getParent()) << "out of the world";
    EXPECT_FALSE(follower->isAttachedToScene());
    // Destroy may also take off listeners that were there before the test, so the count may fall
    // below the first reading but must not exceed it.
    EXPECT_GE(listeners, wolf->getSpatial()->getTransformListenerCount());
}

// A wolf whose skeleton the asset writer made: joint "tip" (attachment point "hand") moves from
// (0, 2, 0) to (1, 2, 0) over the one-second clip "reach".
class NodeJointTest : public ::testing::Test {
protected:
    // The clip lasts one second and has its keyframe "grab" at 1.0, its very end. Its wrap mode is
    // Clamp, so a step past the end still finds the joint at its final place.
    NodeJointTest() : type(testsupport::animatedType("wolf", {testsupport::ClipSpec{"reach", 1.0f, "Clamp", {{"grab", 1.0f}}}})) {
        const Handle<eng::Spatial> model(type->createNodeInstance(true));
        Handle<AnimationControllerBuilder> builder(
            new AnimationControllerBuilder(events, model, type, AnimationControllerBuilder::SpecificationMap()));
        wolf = new BeingNode(kit.scene, model, "Wolf", "wolf", Handle<EntityCGO>(), builder);
        // Away from the origin, so that world and model positions cannot be confused: the joint's
        // final (1, 2, 0) in the model is (11, 2, 0) in the world.
        wolf->setPosition(glm::vec3(10.0f, 0.0f, 0.0f));
        kit.scene->addMonster(wolf);
        kit.step(0.0f);
        pose = wolf->getAnimationController()->getSkeletonPose();
        // The pose may already have listeners of its own, so the tests compare with this count and
        // not with zero.
        baseline = pose->getListenerCount();
    }

    // Plays the clip to its end and lets the pose tell its listeners.
    void reachOut() {
        wolf->getAnimationController()->playAnimation("reach", AnimationController::Play);
        kit.step(0.5f, 3);
    }

    // The reader scope and the kit come before type and wolf, so they exist while those are built
    // and outlive them on teardown.
    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    Handle<AnimatedRenderingType> type;
    Handle<eng::AnimationEventManager> events = new eng::AnimationEventManager;
    Handle<BeingNode> wolf;
    // A plain pointer that owns nothing; it is not to be used once the wolf is destroyed.
    eng::SkeletonPose* pose = nullptr;
    size_t baseline = 0;
};

TEST_F(NodeJointTest, AJointAttachmentFollowsThePosedJointAndLeavesThePoseWhenDetached) {
    const Handle<SceneSpatial> sword = kit.makeNode("sword");
    const AttachmentType hand = AttachmentType::localAttachmentPoint(eng::EngTransform(), "hand");
    ASSERT_TRUE(wolf->attach(hand, sword, NO_FX));
    EXPECT_EQ(baseline + 1, pose->getListenerCount());
    ASSERT_EQ(1u, wolf->getAttachmentPoints().size());
    // The sword does not hang directly under the wolf's model but under a node of the attachment
    // point, and that parent is the key by which the point is found.
    EXPECT_EQ(wolf->getAttachmentPoints().front().get(),
              wolf->findAttachmentPointOfNode(sword->getSpatial()->getParent()).get());
    reachOut();
    expectNear(glm::vec3(11.0f, 2.0f, 0.0f), sword->getWorldPosition(), "at the posed joint");
    eng::EngTransform out;
    // This asks for the place of the joint without going through the sword, and the answer is in
    // world space too.
    ASSERT_TRUE(wolf->getAttachmentTransform(hand, out));
    expectNear(glm::vec3(11.0f, 2.0f, 0.0f), out.translation, "the attachment transform of the joint");

    ASSERT_TRUE(wolf->detach(hand, sword, NO_FX));
    EXPECT_EQ(baseline, pose->getListenerCount());
    EXPECT_TRUE(wolf->getAttachmentPoints().empty());
    EXPECT_EQ(nullptr, sword->getSpatial()->getParent());
    EXPECT_FALSE(wolf->detach(hand, sword, NO_FX)) << "nothing left to detach";

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.scene.node.SceneSpatial", eng::LEVEL_DEBUG);
    EXPECT_FALSE(wolf->attach(AttachmentType::localAttachmentPoint(at(glm::vec3(0, 1, 0)), "claw"), sword, NO_FX));
    EXPECT_TRUE(capture.contains("attach: joint `claw' not found"));
    // A refused attach is not rolled back: the caller gets false, yet the sword's own translation
    // has been overwritten.
    EXPECT_EQ(glm::vec3(0, 1, 0), sword->getSpatial()->getTranslation()) << "the offset is already set";
}

TEST_F(NodeJointTest, JointListenersFollowTheJointAndNothingStaysOnThePoseAfterDestroy) {
    const Handle<HeardTransforms> follower(new HeardTransforms);
    const AttachmentType hand = AttachmentType::localAttachmentPoint(at(glm::vec3(0, 0, 1)), "hand");
    wolf->addTransformListener(hand, follower);
    ASSERT_EQ(1u, follower->seen.size()) << "told at once";
    // Only tested for presence here. The hub goes away with its last listener below, so this
    // pointer must not be followed after that.
    const ListenerAttachmentPoint* hub = wolf->getListenerAttachmentPoint().get();
    ASSERT_TRUE(hub);
    reachOut();
    // The joint's world place (11, 2, 0) plus the attachment's offset (0, 0, 1).
    expectNear(glm::vec3(11.0f, 2.0f, 1.0f), follower->seen.back(), "the posed joint");

    wolf->removeTransformListener(hand, follower);
    EXPECT_FALSE(wolf->getListenerAttachmentPoint()) << "the last listener takes the hub";
    EXPECT_EQ(baseline, pose->getListenerCount());
    wolf->addTransformListener(hand, follower);
    // Checks only that a hub exists; comparing with the old address would prove nothing, because
    // freed memory can be used again.
    EXPECT_NE(nullptr, wolf->getListenerAttachmentPoint().get()) << "a new one";

    const Handle<SceneSpatial> sword = kit.makeNode("sword");
    ASSERT_TRUE(wolf->attach(AttachmentType::localAttachmentPoint(eng::EngTransform(), "hand"), sword, NO_FX));
    // One listener belongs to the hub, which serves the transform listeners, and one to the
    // sword's own attachment point.
    EXPECT_EQ(baseline + 2, pose->getListenerCount());
    // The pose keeps plain pointers: destroy takes them off before it lets the objects go.
    const Handle<eng::AnimationManager> manager = wolf->getAnimationController()->getAnimationManager();
    wolf->destroy();
    // Read through the manager handle taken before destroy, which keeps the pose reachable without
    // the wolf.
    EXPECT_EQ(baseline, manager->getPose()->getListenerCount());
    EXPECT_TRUE(wolf->getAttachmentPoints().empty());
    EXPECT_FALSE(wolf->getListenerAttachmentPoint());
}

TEST_F(NodeJointTest, TheLocalTransformOfAnAttachmentInsideTheModel) {
    const eng::EngTransform offset = at(glm::vec3(0, 0, 1));
    // Starts at a value that no case here produces, so a result equal to the offset proves that
    // out was overwritten and not added to.
    eng::EngTransform out = at(glm::vec3(9, 9, 9));
    EXPECT_FALSE(AttachmentType::NONE.getLocalTransform(wolf, out));

    const AttachmentType root = AttachmentType::localNode(offset, "Target");
    // The wolf stands at (10, 0, 0), but that does not enter the result: the transform is relative
    // to the model.
    ASSERT_TRUE(root.getLocalTransform(wolf, out));
    EXPECT_EQ(offset, out) << "a root point answers the offset alone";

    // A node two levels down: the chain of local transforms up to the model, then the offset.
    const Handle<eng::Node> arm(new eng::Node("arm"));
    arm->setTranslation(glm::vec3(0, 1, 0));
    const Handle<eng::Node> wrist(new eng::Node("wrist"));
    wrist->setTranslation(glm::vec3(2, 0, 0));
    arm->attachChild(wrist);
    wolf->getNode()->attachChild(arm);
    out = eng::EngTransform();
    ASSERT_TRUE(AttachmentType::localNode(offset, "wrist").getLocalTransform(wolf, out));
    // The arm's (0, 1, 0), the wrist's (2, 0, 0) and the offset (0, 0, 1) add up to (2, 1, 1).
    EXPECT_EQ(glm::vec3(2, 1, 1), out.translation);

    out = eng::EngTransform();
    // An unknown node name still writes to out, so a caller has to go by the return value and not
    // by whether out has changed.
    EXPECT_FALSE(AttachmentType::localNode(offset, "tail").getLocalTransform(wolf, out));
    EXPECT_EQ(offset, out) << "the offset stays in the out transform";

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.AttachmentType", eng::LEVEL_WARN);
    out = at(glm::vec3(5, 5, 5));
    const AttachmentType hand = AttachmentType::localAttachmentPoint(offset, "hand");
    // Here true does not mean that out was filled: without an animation variant the joint is
    // skipped with a warning and out keeps what the caller put in.
    EXPECT_TRUE(hand.getLocalTransform(wolf, out));
    EXPECT_EQ(glm::vec3(5, 5, 5), out.translation) << "a joint needs a pose";
    EXPECT_TRUE(capture.contains("AttachmentPoint ignored, parent missing animation variant"));

    // With the animation's pose the joint resolves at the keyframe (at the clip's end).
    const Handle<AnimationVariant> reach = wolf->getAnimationController()->findAnimation("reach", false);
    ASSERT_TRUE(reach);
    out = eng::EngTransform();
    // The clip is never played in this test. The joint is resolved from the variant at its
    // keyframe: (1, 2, 0) at the clip's end plus the offset (0, 0, 1), still in model space.
    ASSERT_TRUE(wolf->getAnimationController()->getAttachmentTransform(reach, "grab", hand, out));
    expectNear(glm::vec3(1, 2, 1), out.translation, "the joint at the end of the clip, offset");
}

} // namespace nodeattachmenttest
