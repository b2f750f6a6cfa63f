// Skeletons and their poses.
#include <eng/AttachmentPoint>
#include <eng/Exception>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Skeleton>

#include "support/CaptureAppender.h"
#include "support/EngSupport.h"

#include <IceUtil/Exception.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using testsupport::expectVec;

namespace IO = eng::IO;
using eng::EngTransform;
using eng::Handle;

// glm::quat takes w first: the cosine and then the axis times the sine of half the angle, here 45
// degrees.
const glm::quat QUARTER_Z(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)); // 90 degrees about z

EngTransform transform(const glm::vec3& t, const glm::quat& r = glm::quat(1, 0, 0, 0)) {
    return EngTransform(r, t, glm::vec3(1));
}

// Solves p' = r * p + t for p, which gives conj(r) * p' - conj(r) * t. This holds only for a unit
// rotation and a scale of 1; any other scale is ignored.
EngTransform inverse(const EngTransform& t) {
    const glm::quat r = glm::conjugate(t.rotation);
    return EngTransform(r, -(r * t.translation), glm::vec3(1));
}

// A chain of joints whose bind pose puts joint i at model position (i, 0, 0).
IO::SkeletonPtr chain(int joints) {
    IO::SkeletonPtr skeleton = new IO::Skeleton;
    skeleton->name = "chain";
    for (int i = 0; i < joints; ++i) {
        IO::Joint joint;
        joint.name = "j" + std::to_string(i);
        joint.index = i;
        // -32768 marks a joint without a parent and is the asset's counterpart of
        // Joint::NO_PARENT.
        joint.parentIndex = i == 0 ? -32768 : i - 1;
        // Inverse binds go from model space to the joint, not from the parent: joint 2 stores (-2,
        // 0, 0), although it is only 1 away from joint 1.
        joint.inverseBindPose = eng::toIOTransform(inverse(transform(glm::vec3(float(i), 0, 0))));
        skeleton->joints.push_back(joint);
    }
    return skeleton;
}

struct CountingListener : public eng::PoseListener {
    void poseUpdated(eng::SkeletonPose&) override { ++calls; }
    int calls = 0;
};

TEST(Skeleton, BuiltFromAssetsAndWrittenBack) {
    IO::SkeletonPtr asset = chain(3);
    // A duplicate name is accepted; the lookup below must then settle on the lower index.
    asset->joints[2].name = "j0";
    Handle<eng::Skeleton> skeleton = eng::createSkeleton(asset);
    ASSERT_EQ(3u, skeleton->getJointCount());
    EXPECT_EQ(1, skeleton->getJoints()[2].parentIndex);
    EXPECT_EQ(eng::Joint::NO_PARENT, skeleton->getJoints()[0].parentIndex);
    EXPECT_EQ(glm::vec3(-2, 0, 0), skeleton->getJoints()[2].inverseBind.translation);
    EXPECT_EQ(0, skeleton->findJoint("j0")) << "the first of two";
    EXPECT_EQ(-1, skeleton->findJoint("nobody"));

    IO::SkeletonPtr back = skeleton->createIOObject();
    ASSERT_EQ(3u, back->joints.size());
    EXPECT_EQ(-32768, back->joints[0].parentIndex);
    EXPECT_EQ(-2.0f, back->joints[2].inverseBindPose.translationX);

    std::ostringstream printed;
    skeleton->print(printed);
    EXPECT_EQ("Skeleton: name: `chain'\n3 joints\njoint: `j0' index: 0 parent index: -32768\n"
              "joint: `j1' index: 1 parent index: 0\njoint: `j0' index: 2 parent index: 1\n",
              printed.str());

    EXPECT_THROW(eng::createSkeleton(IO::SkeletonPtr()), IceUtil::NullHandleException);
}

TEST(Skeleton, RefusesParentsThatDoNotComeFirst) {
    testsupport::CaptureAppender capture;
    // Joint 2 may name joint 0 or 1, or have no parent. The cases are the joint itself, an index
    // past the end, a negative value other than the no-parent mark, and one that 16 bits cannot
    // hold and that narrowing would turn into 4464.
    for (int parent : {2, 5, -1, 70000}) {
        SCOPED_TRACE(parent);
        IO::SkeletonPtr asset = chain(3);
        asset->joints[2].parentIndex = parent;
        EXPECT_THROW(eng::createSkeleton(asset), eng::IllegalArgumentException);
    }
    EXPECT_TRUE(capture.contains("which does not come before it"));
}

TEST(Skeleton, MarkSubtreeCoversDescendantsOnly) {
    std::vector<eng::Joint> joints(5);
    // Joint 2 hangs below 1, joint 3 is a sibling of 1, and joint 4 is a second root that neither
    // call may reach.
    const int16_t parents[] = {eng::Joint::NO_PARENT, 0, 1, 0, eng::Joint::NO_PARENT};
    for (int i = 0; i < 5; ++i) joints[i].parentIndex = parents[i];
    eng::Skeleton skeleton("tree", joints);
    // Starts empty; markSubtree gives it one weight per joint.
    std::vector<float> weights;
    skeleton.markSubtree(1, weights);
    EXPECT_EQ(std::vector<float>({0, 1, 1, 0, 0}), weights);
    skeleton.markSubtree(0, weights);
    EXPECT_EQ(std::vector<float>({1, 1, 1, 1, 0}), weights);
}

TEST(SkeletonPose, BindPoseGivesIdentitySkinningAndChainedGlobals) {
    // No update() is called before the first checks, so the constructor already has to compute the
    // global transforms and skin matrices.
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(eng::createSkeleton(chain(3))));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectVec(glm::vec3(float(i), 0, 0), pose->getGlobalTransforms()[i].translation);
        // A skin matrix is the global transform times the inverse bind, and in the bind pose these
        // cancel out.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(c == r ? 1.0f : 0.0f, pose->getSkinMatrices()[i][c][r], 1e-6);
    }
    expectVec(glm::vec3(1, 0, 0), pose->localTransforms[2].translation); // relative to the parent

    // Turning joint 1 by 90 degrees about z carries joint 2 with it: joint 2 combines 0, 1 and 2.
    pose->localTransforms[1].rotation = QUARTER_Z;
    pose->update();
    // Joint 2's local offset (1, 0, 0) turns to (0, 1, 0) and is added to joint 1's position (1,
    // 0, 0).
    expectVec(glm::vec3(1, 1, 0), pose->getGlobalTransforms()[2].translation);
    // A point bound at joint 2 must land where the joint is now: the inverse bind takes (2, 0, 0)
    // to the origin, and the global transform moves that to (1, 1, 0).
    const glm::vec4 tip = pose->getSkinMatrices()[2] * glm::vec4(2, 0, 0, 1);
    expectVec(glm::vec3(1, 1, 0), glm::vec3(tip));
}

TEST(SkeletonPose, ListenersHearChangesAndNewArrivalsOnce) {
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(eng::createSkeleton(chain(3))));
    Handle<CountingListener> listener(new CountingListener);
    // Settles the pose first, so that the call counted below comes from the listener's arrival and
    // not from a pending change.
    pose->update();
    pose->addListener(listener.get());
    pose->update();
    EXPECT_EQ(1, listener->calls) << "a new listener hears the next update";
    pose->update();
    EXPECT_EQ(1, listener->calls) << "nothing changed";

    pose->localTransforms[2].translation.y = 1;
    pose->update();
    EXPECT_EQ(2, listener->calls);
    expectVec(glm::vec3(2, 1, 0), pose->getGlobalTransforms()[2].translation);

    pose->removeListener(listener.get());
    pose->removeListener(listener.get()); // absent: nothing
    // Makes a real change; without it an unchanged count would not prove that the listener is
    // gone.
    pose->localTransforms[0].translation.z = 1;
    pose->update();
    EXPECT_EQ(2, listener->calls);
    EXPECT_EQ(0u, pose->getListenerCount());
}

TEST(AttachmentPoint, FollowsItsJointKeepingItsOwnScale) {
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(eng::createSkeleton(chain(2))));
    Handle<eng::Node> model(new eng::Node("model"));
    Handle<eng::Node> sword(new eng::Node("sword"));
    Handle<eng::Node> torch(new eng::Node("torch"));
    model->attachChild(sword);
    model->attachChild(torch);
    sword->setTransform(EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0, 1, 0), glm::vec3(2)));
    torch->setTransform(transform(glm::vec3(0, 0, 1)));

    // The last argument chooses what is followed: false takes the joint's rotation and scale into
    // account, true only its position.
    Handle<eng::AttachmentPoint> grip(new eng::AttachmentPoint("grip", 1, sword, false));
    Handle<eng::AttachmentPoint> light(new eng::AttachmentPoint("light", 1, torch, true));
    // The pose is given a plain pointer, so the points have to be removed from it before they are
    // destroyed, as the end of the test does.
    pose->addListener(grip.get());
    pose->addListener(light.get());

    // Joint 1 (at x = 1) turns 90 degrees about z, and its own scale is 3.
    pose->localTransforms[1].rotation = QUARTER_Z;
    pose->localTransforms[1].scale = glm::vec3(3);
    // Brings the nodes up to date beforehand, so that the dirty flags checked below stem from the
    // pose update.
    model->updateGeometricState(0, true);
    pose->update();

    // The sword's offset (0, 1, 0) turns with the joint and is scaled by it; its own scale stays 2.
    expectVec(glm::vec3(1 - 3, 0, 0), sword->getTranslation());
    EXPECT_NEAR(QUARTER_Z.z, sword->getRotation().z, 1e-6);
    EXPECT_EQ(glm::vec3(2), sword->getScale());
    EXPECT_TRUE(sword->isDirty(eng::DirtyFlag::Transform));
    // Moving a child has to reach its parent, whose bound encloses it.
    EXPECT_TRUE(model->isDirty(eng::DirtyFlag::Bound));

    // The torch follows the position only.
    expectVec(glm::vec3(1, 0, 1), torch->getTranslation());
    EXPECT_EQ(glm::quat(1, 0, 0, 0), torch->getRotation());

    // A joint outside the pose leaves the spatial alone.
    testsupport::ScopedLogLevel level("com.corvane.eng.AttachmentPoint", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    Handle<eng::AttachmentPoint> lost(new eng::AttachmentPoint("lost", 9, torch, false));
    lost->poseUpdated(*pose);
    // The second call shows that the warning is logged once and not on every pose update.
    lost->poseUpdated(*pose);
    expectVec(glm::vec3(1, 0, 1), torch->getTranslation());
    EXPECT_EQ(1u, capture.count("joint 9 is not in a pose of 2 joints"));
    pose->removeListener(grip.get());
    pose->removeListener(light.get());
}

} // namespace
