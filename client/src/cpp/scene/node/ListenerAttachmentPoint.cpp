/*
 * Turns each pose update into one call per registered listener and joint pair, passing the joint's
 * transform placed at the owner's world position, so one listener can follow several joints.
 */
#include "scene/node/ListenerAttachmentPoint.h"

#include <algorithm>

namespace GameClient {

void ListenerAttachmentPoint::add(const eng::Handle<eng::TransformListener>& listener, int32_t jointIndex) {
    listeners.push_back(std::make_pair(listener, jointIndex));
}

bool ListenerAttachmentPoint::remove(const eng::Handle<eng::TransformListener>& listener, int32_t jointIndex) {
    const std::pair<eng::Handle<eng::TransformListener>, int32_t> pair(listener, jointIndex);
    // Both listener and joint must match. The result is also true when nothing matched but the
    // list was already empty.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), pair), listeners.end());
    return listeners.empty();
}

eng::EngTransform ListenerAttachmentPoint::jointTransform(const eng::SkeletonPose& pose, int32_t jointIndex) const {
    eng::EngTransform result;
    const std::vector<eng::EngTransform>& joints = pose.getGlobalTransforms();
    // A negative or too large index keeps the default transform, so the listener still gets one at
    // the owner's position.
    if (jointIndex >= 0 && static_cast<size_t>(jointIndex) < joints.size()) result = joints[jointIndex];
    // The node's world position only: the joint keeps its model-space turn.
    eng::EngTransform position;
    position.translation = owner->getWorldTranslation();
    result.preMultiply(position);
    return result;
}

void ListenerAttachmentPoint::poseUpdated(eng::SkeletonPose& pose) {
    // A listener may remove itself while it is told.
    const std::vector<std::pair<eng::Handle<eng::TransformListener>, int32_t> > told(listeners);
    // A listener removed by another during the round is still told, from the copy.
    for (const auto& entry : told) entry.first->notifyChanged(jointTransform(pose, entry.second));
}

} // namespace GameClient
