/*
 * Files an asset's animation states under two maps, by full name and by group, and serves every
 * scene instance from them. The stored states act as templates: createAnimationManager and the
 * event lookup each work on clones, so playing never changes what the type holds. Both maps are
 * filled in the constructor and only read afterwards. The event lookup is the one part that
 * changes later: it builds its own manager on first use and remembers each answer, without a lock.
 */
#include "resource/AnimatedRenderingType.h"

#include "cgo/AnimationVariant.h"
#include "util/SpatialUtil.h"

#include <eng/AnimationManager>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Skeleton>

static eng::Logger animatedRenderingTypeLogger("com.corvane.client.resource.AnimatedRenderingType", __FILE__);

namespace GameClient {

// A manager and pose belonging to no scene instance, so sampling an event moves nothing on screen.
// The transforms are keyed by animation, event and attachment point joined with dots.
struct AnimatedRenderingType::EventPoseCache {
    eng::Handle<eng::AnimationManager> manager;
    std::vector<AttachmentPoint> attachmentPoints;
    std::map<std::string, eng::EngTransform> transforms;
};

namespace {

// A numbered variant is named <group>.<digits>; "walk." counts, with no digits.
bool splitNumbered(const std::string& name, std::string& group) {
    // The last dot decides: "attack.heavy.02" gives the group "attack.heavy", while "attack.heavy"
    // fails at the 'h' and leaves group untouched.
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    for (std::string::size_type i = dot + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    group = name.substr(0, dot);
    return true;
}

} // namespace

AnimatedRenderingType::AnimatedRenderingType(const AnimatedRenderingTypeArgs& args)
    : RenderingType(args), m_assetValue(args.assetValue), m_skeleton(args.skeleton) {
    for (const eng::Handle<eng::AnimationState>& state : args.animationStates) {
        const std::string& name = state->name;
        std::string group;
        if (splitNumbered(name, group)) {
            // The lookup creates the group even if the state is then left out, so a group whose
            // numbered states all lack clips exists with an empty list.
            StateList& list = m_animationGroups[group];
            if (state->clip) {
                list.push_back(state);
                // For a repeated name the map keeps the first state while the group list takes
                // both, so the group later gets two variants over one manager state.
                m_animations.insert(std::make_pair(name, state));
            } else {
                ENG_LOG_WARN(animatedRenderingTypeLogger, "Loaded animation %s for AnimatedRenderingType %s with no clip", group,
                             getName());
            }
        } else {
            // An unnumbered name is its own group, so "attack" and "attack.01" end up together in
            // "attack".
            m_animationGroups[name].push_back(state);
            m_animations.insert(std::make_pair(name, state));
        }
    }
    // Joint indices come from the asset; one the skeleton lacks would index past the pose.
    const std::size_t joints = m_skeleton ? m_skeleton->getJointCount() : 0;
    for (const AttachmentPoint& point : args.attachmentPoints) {
        // With 20 joints the indices 0 to 19 pass; without a skeleton joints is 0 and a single
        // attachment point fails the load.
        if (point.second < 0 || static_cast<std::size_t>(point.second) >= joints) {
            ENG_LOG_ERROR(animatedRenderingTypeLogger, "AnimatedRenderingType %s: attachment point %s names joint %d of %llu", getName(),
                          point.first, point.second, static_cast<unsigned long long>(joints));
            throw eng::IllegalArgumentException(
                __FILE__, __LINE__,
                eng::formatString("attachment point %s names joint %d, the skeleton has %llu", point.first, point.second,
                             static_cast<unsigned long long>(joints)));
        }
    }
    m_attachmentPoints = args.attachmentPoints;
}

// Defined here because the unique_ptr member needs the complete EventPoseCache to delete it, and
// the header only declares that type.
AnimatedRenderingType::~AnimatedRenderingType() {}

eng::Handle<eng::Node> AnimatedRenderingType::createNodeInstance(bool shareMeshData) {
    eng::Handle<eng::Spatial> copy = getModel()->makeCopy(shareMeshData, true);
    // The local handle keeps the copy alive until the returned handle holds its own reference to
    // the same object.
    eng::Node* node = copy ? copy->asNode() : nullptr;
    return eng::Handle<eng::Node>(node);
}

eng::Handle<eng::AnimationManager> AnimatedRenderingType::createAnimationManager(
    const eng::Handle<eng::AnimationEventManager>& events, const eng::Handle<eng::Spatial>& instance,
    VariantMap& variants) {
    eng::Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(m_skeleton));
    // The manager below gets this same pose, which is what ties its animation to the meshes of
    // this instance.
    SpatialUtil::SetCurrentPose follow(pose);
    instance->acceptVisitor(follow, true);
    eng::Handle<eng::AnimationManager> manager(new eng::AnimationManager(events, pose));
    // Cloned so that instances do not share playing state. All clones must be in before the
    // variants are made, which look them up by name.
    for (const auto& entry : m_animations) manager->addState(entry.second->clone());
    for (const auto& entry : m_animationGroups) {
        std::vector<eng::Handle<AnimationVariant> > list;
        for (const eng::Handle<eng::AnimationState>& state : entry.second) {
            list.push_back(new AnimationVariant(eng::Handle<eng::AnimationState>(manager->getState(state->name))));
        }
        // An existing group is left alone, so a map reused from another manager would keep
        // variants over that manager's states.
        variants.insert(std::make_pair(entry.first, list));
    }
    return manager;
}

eng::EngTransform AnimatedRenderingType::getAttachmentTransformAtEvent(const eng::Handle<AnimationVariant>& variant,
                                                                       const std::string& eventName,
                                                                       const std::string& attachmentName) {
    // Filled through a local first: if a step throws, the member stays null and the next call
    // builds it again.
    if (!m_eventPoseCache) {
        std::unique_ptr<EventPoseCache> cache(new EventPoseCache);
        eng::Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(m_skeleton));
        cache->manager = new eng::AnimationManager(eng::Handle<eng::AnimationEventManager>(), pose);
        for (const auto& entry : m_animations) {
            eng::Handle<eng::AnimationState> copy = entry.second->clone();
            copy->layer = 0;
            cache->manager->addState(copy);
        }
        cache->attachmentPoints = m_attachmentPoints;
        m_eventPoseCache = std::move(cache);
    }
    EventPoseCache& cache = *m_eventPoseCache;
    const std::string& animation = variant->state->name;
    // For example "attack.01", "hit" and "hand" give "attack.01.hit.hand".
    const std::string key = animation + "." + eventName + "." + attachmentName;
    const std::map<std::string, eng::EngTransform>::const_iterator found = cache.transforms.find(key);
    if (found != cache.transforms.end()) return found->second;

    const float t = variant->getKeyframeTime(eventName, 0.0f);
    eng::EngTransform result; // the identity
    if (t >= 0.0f) {
        if (eng::AnimationState* state = cache.manager->play(animation, eng::Handle<eng::AnimationEventListener>(), 0)) {
            // The time has to be set before the update; the zero step then poses the skeleton at
            // exactly that time, and only after it are the joint transforms read.
            state->setCurrentTime(t);
            cache.manager->update(0.0f);
            for (const AttachmentPoint& point : cache.attachmentPoints) {
                if (point.first != attachmentName) continue;
                const std::vector<eng::EngTransform>& joints = cache.manager->getPose()->getGlobalTransforms();
                if (static_cast<std::size_t>(point.second) < joints.size()) result = joints[point.second];
                break;
            }
        }
    }
    // The identity is stored as well, so a missing animation or attachment point is not looked for
    // again.
    cache.transforms.insert(std::make_pair(key, result));
    return result;
}

eng::Handle<eng::AnimationState> AnimatedRenderingType::findAnimation(const std::string& name) const {
    const auto found = m_animations.find(name);
    return found == m_animations.end() ? eng::Handle<eng::AnimationState>() : found->second;
}

const AnimatedRenderingType::StateList* AnimatedRenderingType::findAnimationGroup(const std::string& name) const {
    const auto found = m_animationGroups.find(name);
    // Points into the type's own map, so the list is valid only while the type lives.
    return found == m_animationGroups.end() ? nullptr : &found->second;
}

} // namespace GameClient
