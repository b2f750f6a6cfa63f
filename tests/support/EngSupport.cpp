/*
 * Builds engine buffers from value lists, compares vectors, and copies a clip's pose at one time
 * into a skeleton pose.
 */
#include "support/EngSupport.h"

#include <eng/AnimationClip>
#include <eng/Skeleton>

#include <gtest/gtest.h>

namespace testsupport {

eng::Handle<eng::Buffer<float> > floats(const std::vector<float>& values) {
    return eng::Handle<eng::Buffer<float> >(new eng::Buffer<float>(values.data(), values.data() + values.size()));
}

eng::Handle<eng::Buffer<unsigned short> > shorts(const std::vector<unsigned short>& values) {
    return eng::Handle<eng::Buffer<unsigned short> >(
        new eng::Buffer<unsigned short>(values.data(), values.data() + values.size()));
}

void expectVec(const glm::vec3& expected, const glm::vec3& actual, float tolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void poseFromClip(eng::SkeletonPose& pose, const eng::AnimationClip& clip, float time) {
    // Joints are numbered from 0, so a highest joint of 4 needs 5 sample entries.
    eng::PoseSample sample(clip.getMaxJoint() + 1);
    sample.time = time;
    clip.sample(sample);
    for (const eng::JointSample& joint : sample.joints) {
        // A joint the clip does not set is skipped, which leaves the pose's own transform in
        // place.
        if (!joint.set) continue;
        pose.localTransforms[joint.joint].translation = joint.translation;
        pose.localTransforms[joint.joint].rotation = joint.rotation;
    }
    // Runs once, after the loop, so that it works from the complete set of new local transforms.
    pose.update();
}

} // namespace testsupport
