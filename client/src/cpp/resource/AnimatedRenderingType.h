// The rendering type of an animation asset: besides the model, its skeleton, its named animation
// states grouped by numbered variants (attack.01 and attack.02 form the group attack), and its
// attachment points (named joints). Every animated scene instance gets its own skeleton pose and
// animation manager from it; it also answers, cached per type, where an attachment point is at a
// keyframe event of an animation.
//
// Construction runs on the loading thread; everything else on the main thread.
#ifndef GAMECLIENT_RESOURCE_ANIMATEDRENDERINGTYPE_H
#define GAMECLIENT_RESOURCE_ANIMATEDRENDERINGTYPE_H

#include "resource/RenderingType.h"

#include <eng/AnimationState>
#include <eng/EngTransform>
#include <eng/Handle>
#include <eng/Skeleton>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class AnimationEventManager;
class AnimationManager;
} // namespace eng

namespace GameClient {

class AnimationVariant;

// A named joint of the model.
typedef std::pair<std::string, int32_t> AttachmentPoint;

struct AnimatedRenderingTypeArgs : RenderingTypeArgs {
    AnimatedRenderingTypeArgs() : assetValue(0) {}

    int32_t assetValue;
    eng::Handle<eng::Skeleton> skeleton;
    std::vector<eng::Handle<eng::AnimationState> > animationStates;
    std::vector<AttachmentPoint> attachmentPoints;
};

class AnimatedRenderingType : public RenderingType {
public:
    typedef std::vector<eng::Handle<eng::AnimationState> > StateList;
    typedef std::map<std::string, std::vector<eng::Handle<AnimationVariant> > > VariantMap;

    // The rendering type, then the animation data. A null state throws eng::NullHandleException;
    // an attachment point whose joint the skeleton does not have is logged at Error and throws
    // eng::IllegalArgumentException: the load fails. A numbered state without a clip is left out
    // with a warning.
    explicit AnimatedRenderingType(const AnimatedRenderingTypeArgs& args);
    ~AnimatedRenderingType() override;

    // A copy of the model, its meshes sharing their data when asked, always their materials.
    virtual eng::Handle<eng::Node> createNodeInstance(bool shareMeshData);

    // A new manager over a new pose of the skeleton, which every skinned mesh of the instance then
    // follows; it holds a copy of every animation. `variants` receives, per group not yet in it,
    // one variant per state of the group over the manager's state of that name.
    eng::Handle<eng::AnimationManager> createAnimationManager(const eng::Handle<eng::AnimationEventManager>& events,
                                                              const eng::Handle<eng::Spatial>& instance,
                                                              VariantMap& variants);

    // The model-space transform of the attachment point at the keyframe event of the variant's
    // animation (at time 0 when the animation has no such event); the identity for an animation
    // or attachment point the type does not have. Computed once per (animation, event, point).
    eng::EngTransform getAttachmentTransformAtEvent(const eng::Handle<AnimationVariant>& variant,
                                                    const std::string& eventName,
                                                    const std::string& attachmentName);

    // Null when there is no animation of that name.
    eng::Handle<eng::AnimationState> findAnimation(const std::string& name) const;
    // Null when there is no such group.
    const StateList* findAnimationGroup(const std::string& name) const;

    const eng::Handle<eng::Skeleton>& getSkeleton() const { return m_skeleton; }
    const std::vector<AttachmentPoint>& getAttachmentPoints() const { return m_attachmentPoints; }
    // The joint that a hero's upper body turns and blends with: the joint of the attachment
    // point "upperBody"; -1 when the model names none.
    int32_t getDesignatedJoint() const {
        for (const AttachmentPoint& point : m_attachmentPoints)
            if (point.first == "upperBody") return point.second;
        return -1;
    }
    const std::map<std::string, StateList>& getAnimationGroups() const { return m_animationGroups; }
    const std::map<std::string, eng::Handle<eng::AnimationState> >& getAnimations() const { return m_animations; }
    int32_t getAssetValue() const { return m_assetValue; }

private:
    struct EventPoseCache;

    std::map<std::string, StateList> m_animationGroups;
    std::map<std::string, eng::Handle<eng::AnimationState> > m_animations;
    std::unique_ptr<EventPoseCache> m_eventPoseCache;
    int32_t m_assetValue;
    eng::Handle<eng::Skeleton> m_skeleton;
    std::vector<AttachmentPoint> m_attachmentPoints;
};

} // namespace GameClient

#endif
