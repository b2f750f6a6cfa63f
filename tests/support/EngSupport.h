// Small helpers shared by the engine's tests: buffers from lists of values, vector comparisons and
// posing a skeleton from a clip.
// Test files of one area may share a translation unit (unity build), so helpers that several files
// want live here once rather than in each file's anonymous namespace.
#ifndef THQ_TEST_SUPPORT_ENGSUPPORT_H
#define THQ_TEST_SUPPORT_ENGSUPPORT_H

#include <eng/Buffer>

#include <glm/vec3.hpp>

#include <limits>
#include <vector>

namespace eng {
class AnimationClip;
class SkeletonPose;
} // namespace eng

namespace testsupport {

const float INF = std::numeric_limits<float>::infinity();

// New engine buffers holding a copy of the values.
eng::Handle<eng::Buffer<float> > floats(const std::vector<float>& values);
eng::Handle<eng::Buffer<unsigned short> > shorts(const std::vector<unsigned short>& values);

// One expectation per component, each within the tolerance.
void expectVec(const glm::vec3& expected, const glm::vec3& actual, float tolerance = 1e-5f);

// Poses the skeleton as the clip stands at `time`: every joint the clip sets takes the clip's
// translation and rotation, the others keep theirs; the pose is then updated.
void poseFromClip(eng::SkeletonPose& pose, const eng::AnimationClip& clip, float time);

} // namespace testsupport

#endif
