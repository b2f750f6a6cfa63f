// The joint listener hub of a scene node: transform listeners that follow joints of the node's
// skeleton pose. Registered with the pose while it has listeners; each pose update tells every
// listener its joint's model-space transform moved to the node's world position (the node's turn
// is not applied), with the listener's own offset.
#ifndef GAMECLIENT_SCENE_NODE_LISTENERATTACHMENTPOINT_H
#define GAMECLIENT_SCENE_NODE_LISTENERATTACHMENTPOINT_H

#include <eng/Handle>
#include <eng/Skeleton>
#include <eng/Spatial>

#include <cstdint>
#include <utility>
#include <vector>

namespace GameClient {

class ListenerAttachmentPoint : public eng::PoseListener {
public:
    explicit ListenerAttachmentPoint(const eng::Handle<eng::Spatial>& owner) : owner(owner) {}

    void add(const eng::Handle<eng::TransformListener>& listener, int32_t jointIndex);
    // Removes every equal pair; true when none is left.
    bool remove(const eng::Handle<eng::TransformListener>& listener, int32_t jointIndex);
    void poseUpdated(eng::SkeletonPose& pose) override;

    // The joint's transform of the pose moved to the owner's world translation.
    eng::EngTransform jointTransform(const eng::SkeletonPose& pose, int32_t jointIndex) const;

    const std::vector<std::pair<eng::Handle<eng::TransformListener>, int32_t> >& getListeners() const {
        return listeners;
    }

private:
    eng::Handle<eng::Spatial> owner;
    std::vector<std::pair<eng::Handle<eng::TransformListener>, int32_t> > listeners;
};
typedef eng::Handle<ListenerAttachmentPoint> ListenerAttachmentPointPtr;

} // namespace GameClient

#endif
