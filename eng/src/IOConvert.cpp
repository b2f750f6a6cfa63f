/*
 * Converts between the serialized IO types and the engine's own. Transforms are copied component
 * by component in both directions, while the create functions pass the IO pointer to the matching
 * engine constructor and return the new object in a Handle.
 */
#include <eng/IOConvert>

#include <eng/AnimationClip>
#include <eng/AnimationState>
#include <eng/IOModel.h>
#include <eng/Skeleton>
#include <eng/Spatial>

namespace eng {

EngTransform fromIOTransform(const IO::Transform& t) {
    // The four-float constructor of glm::quat takes w first, so rotationW leads; the order x, y,
    // z, w would still compile but give another rotation.
    return EngTransform(glm::quat(t.rotationW, t.rotationX, t.rotationY, t.rotationZ),
                        glm::vec3(t.translationX, t.translationY, t.translationZ), glm::vec3(t.scaleX, t.scaleY, t.scaleZ));
}

IO::Transform toIOTransform(const EngTransform& t) {
    IO::Transform out;
    out.rotationX = t.rotation.x;
    out.rotationY = t.rotation.y;
    out.rotationZ = t.rotation.z;
    out.rotationW = t.rotation.w;
    out.translationX = t.translation.x;
    out.translationY = t.translation.y;
    out.translationZ = t.translation.z;
    out.scaleX = t.scale.x;
    out.scaleY = t.scale.y;
    out.scaleZ = t.scale.z;
    return out;
}

void applySpatialFromIO(Spatial& target, const IO::Spatial& source) {
    target.setName(source.name);
    // A source without a transform leaves the target's own in place; only the name is replaced.
    if (source.transform) target.setTransform(fromIOTransform(*source.transform));
}

Handle<Skeleton> createSkeleton(const IO::SkeletonPtr& skeleton) { return Handle<Skeleton>(new Skeleton(skeleton)); }

Handle<AnimationClip> createAnimationClip(const IO::AnimationClipPtr& clip) {
    return Handle<AnimationClip>(new AnimationClip(clip));
}

Handle<AnimationChannel> createAnimationChannel(const IO::AnimationChannelPtr& channel) {
    return Handle<AnimationChannel>(new AnimationChannel(channel));
}

Handle<AnimationState> createAnimationState(const IO::AnimationStatePtr& state) {
    return Handle<AnimationState>(new AnimationState(state));
}

} // namespace eng
