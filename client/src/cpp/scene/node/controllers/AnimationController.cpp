/*
 * Turns an animation name into a variant, plays the variant's state on the animation manager and
 * reports the outcome to the FX controller that asked. playAnimation looks the variant up, wraps
 * it in an FX controller and deploys it, which leads back into play; there the request becomes the
 * state's listener. A request without a variant or a resulting state is parked in pendingRequests,
 * which the next registered update answers before it advances the manager. findAnimation and
 * getAnimation consult the specifications before the rendering type's variants, and lastChosen
 * holds the current variant of names without a specification.
 */
#include "scene/node/controllers/AnimationController.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "scene/node/SceneSpatial.h"

#include <eng/AnimationLayer>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Random>
#include <eng/Skeleton>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger animationControllerLogger("com.corvane.client.scene.node.controllers.AnimationController", __FILE__);

// A static object, so that getKeyframes can return a reference even for a name without a
// specification.
const KeyframeFXTable& emptyKeyframes() {
    static const KeyframeFXTable empty;
    return empty;
}

} // namespace

// The order matters: the manager must exist before the specifications can register their states
// with it. Empty specifications are left out here, which is why the lookups in the controller use
// a found one without testing it. The rendering type must not be empty, since it is used at once.
AnimationControllerBuilder::AnimationControllerBuilder(const eng::Handle<eng::AnimationEventManager>& events,
                                                       const eng::Handle<eng::Spatial>& model,
                                                       const eng::Handle<AnimatedRenderingType>& type,
                                                       const SpecificationMap& definitions)
    : renderingType(type), attachmentPoints(type->getAttachmentPoints()), startFlag(0), secondStartFlag(-1),
      defaultPlayMode(AnimationController::CrossFade), defaultWrapMode(-1) {
    animationManager = renderingType->createAnimationManager(events, model, variants);
    // The first insertion of a name wins.
    for (const auto& entry : definitions)
        if (entry.second) specifications.insert(std::make_pair(entry.first, entry.second));
    for (const auto& entry : specifications) entry.second->registerStates(animationManager);
}

AnimationControllerBuilder::~AnimationControllerBuilder() {}

// The match is exact and case-sensitive, so "crossfade" throws.
AnimationController::PlayMode AnimationController::parsePlayMode(const std::string& name) {
    if (name == "CrossFade") return CrossFade;
    if (name == "Play") return Play;
    if (name == "Queue") return Queue;
    throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %s", name));
}

// Copies the builder's maps but shares its animation manager and rendering type. It does not
// register itself: until start is called, update only warns and returns.
AnimationController::AnimationController(SceneSpatial* node, const eng::Handle<AnimationControllerBuilder>& builder)
    : AbstractSpatialController(node), defaultPlayMode(builder->defaultPlayMode),
      defaultWrapMode(builder->defaultWrapMode), animationManager(builder->animationManager),
      renderingType(builder->renderingType), specifications(builder->specifications), variants(builder->variants) {
    // Indexed by name for findAttachmentPoint; if two points share a name, the later one stays.
    for (const auto& point : builder->attachmentPoints) attachmentPoints[point.first] = point;
}

AnimationController::~AnimationController() {}

bool AnimationController::isDisabled() const { return !animationManager || animationManager->stopped; }

void AnimationController::update(float elapsed, const eng::Handle<eng::Spatial>& spatial) {
    if (!checkRegistered(elapsed, spatial)) return;
    if (!pendingRequests.empty()) {
        // A request answered here may play again and fail again: it waits for the next update.
        std::list<eng::Handle<AnimationFXController> > requests;
        // Swapping empties the member before any callback runs, so a request added by a callback
        // goes into the new list and cannot disturb this loop.
        requests.swap(pendingRequests);
        for (const auto& request : requests) {
            try {
                request->animationStarted(eng::Handle<eng::AnimationState>());
            } catch (const eng::Exception& e) {
                ENG_LOG_ERROR(animationControllerLogger, "unexpected exception when calling started\n%s", e.what());
            }
            // A separate try block, so that a request whose animationStarted threw an engine
            // exception still hears that it finished.
            try {
                request->animationFinished(eng::Handle<eng::AnimationState>());
            } catch (const eng::Exception& e) {
                ENG_LOG_ERROR(animationControllerLogger, "unexpected exception when calling finish\n%s", e.what());
            }
        }
    }
    animationManager->update(elapsed);
}

// Unregisters first, so that an update arriving after this is refused. The manager is not marked
// as stopped, unlike in onNodeDestroyed, so the controller can play again once it is started.
void AnimationController::onDetachedFromScene() {
    stop();
    if (isDisabled()) return;
    for (const auto& layer : animationManager->getLayers()) layer->stopAll();
}

void AnimationController::onNodeDestroyed() {
    if (isDisabled()) return;
    // Set before the layers halt, so that a play call made from a listener during stopAll already
    // finds the controller disabled. It also makes a second call return at the first test.
    animationManager->stopped = true;
    for (const auto& layer : animationManager->getLayers()) layer->stopAll();
}

// Plays in three steps: settle mode and wrap mode, start the variant's state on the manager, then
// adjust the time and speed of the state that came back. The caller can tell failure by the empty
// result; the request itself is told later, from update.
eng::Handle<eng::AnimationState> AnimationController::play(const eng::Handle<AnimationFXController>& request,
                                                           int32_t mode, bool randomStart) {
    AnimationFXController& fx = *request;
    if (mode == -1) mode = defaultPlayMode;
    // A default other than -1 is put on the request before it plays; -1 leaves the request's own
    // wrap mode alone.
    if (defaultWrapMode != -1) fx.setWrapMode(defaultWrapMode, true);
    const eng::Handle<AnimationVariant>& variant = fx.getVariant();
    if (!variant) {
        pendingRequests.push_back(request);
        return eng::Handle<eng::AnimationState>();
    }
    const std::string& stateName = variant->state->name;
    const eng::Handle<eng::AnimationEventListener> listener(request.get());
    eng::Handle<eng::AnimationState> state;
    if (!isDisabled()) {
        // A mode outside the three leaves the state empty and is then handled below like a failed
        // play.
        switch (mode) {
        case CrossFade: state = animationManager->crossFade(stateName, listener, -1.0f, 0); break;
        case Play: state = animationManager->play(stateName, listener, 0); break;
        case Queue: state = animationManager->crossFadeClone(stateName, listener, -1.0f, 0, 0); break;
        default: break;
        }
    } else {
        // A disabled manager cancels every request at once.
        animationManager->play(stateName, listener, 0);
    }
    if (!state) {
        ENG_LOG_ERROR(animationControllerLogger, "play of variant `%s' failed", stateName);
        pendingRequests.push_back(request);
        return state;
    }
    // A state without a clip counts as length 0, so the time settings below put it at 0.
    const float clipLength = state->clip ? state->length : 0.0f;
    if (fx.startAtEnd) state->setCurrentTime(clipLength);
    // Must come before the test below, because the overriding wrap mode decides whether the speed
    // is fitted or a random start is drawn.
    if (fx.wrapModeOverride != -1) state->wrapMode = fx.wrapModeOverride;
    if (state->wrapMode == eng::AnimationState::Once) {
        const float duration = fx.getDuration();
        // Stretches or squeezes the animation to the wanted duration: a length of 3 with a
        // duration of 1.5 gives speed 2. A duration of 0 or less gives the natural speed 1, and
        // avoids the division.
        state->speed = duration > 0.0f ? variant->state->length / duration : 1.0f;
    } else if (state->wrapMode == eng::AnimationState::Loop && randomStart) {
        const uint32_t draw = eng::globalThreadSafeRandom().nextInt();
        // Scales the 32-bit draw to a fraction of the clip: a draw of 2147483648 is one half, so a
        // clip of length 4 starts at 2.
        state->setCurrentTime(static_cast<float>(draw * (1.0 / 4294967296.0)) * clipLength);
    }
    ENG_LOG_DEBUG(animationControllerLogger, "play: %s / %s", renderingType.get(), state);
    return state;
}

void AnimationController::stop(const eng::Handle<eng::AnimationState>& state) {
    if (!state || isDisabled()) return;
    eng::AnimationLayer* layer = animationManager->getLayerOfState(state->name);
    if (layer) layer->stopFade(state);
}

// Finds the layer by the number stored in the state, so the state's layer must not be changed
// while it plays. An empty state, a disabled controller or an unknown layer makes this do nothing.
void AnimationController::stopFade(const eng::Handle<eng::AnimationState>& state) {
    if (!state || isDisabled()) return;
    eng::AnimationLayer* layer = animationManager->getLayer(state->layer);
    if (layer) layer->stopFade(state);
}

// An unknown name still yields an FX controller, only with an empty variant; when it reaches play
// it is parked and answered at the next update. Callers therefore get a handle in both cases.
eng::Handle<AnimationFXController> AnimationController::playAnimation(const std::string& name, int32_t playMode,
                                                                      float duration) {
    const eng::Handle<AnimationVariant> variant = findAnimation(name, true);
    eng::Handle<AnimationFXController> fx(new AnimationFXController(
        eng::Handle<SceneSpatial>(node), name, variant, AttachmentType::NONE, eng::Handle<FXContext>(), duration));
    // Must be set before deploy, since deploying is what plays the animation.
    fx->playMode = playMode;
    fx->deploy();
    return fx;
}

eng::Handle<AnimationFXController> AnimationController::playNamed(const std::string& name, int32_t playMode) {
    return playAnimation(name, playMode, 0.0f);
}

// A specification's choice is final, even when it is empty: the variants are not tried after it.
// The choice is not remembered here, so repeated calls that are not random give the same successor
// until advanceAnimation moves lastChosen on.
eng::Handle<AnimationVariant> AnimationController::findAnimation(const std::string& name, bool random) {
    if (!specifications.empty()) {
        const auto found = specifications.find(name);
        if (found != specifications.end()) return found->second->choose();
    }
    return chooseAnimation(name, lastChosen[name], random);
}

// Does nothing for a name with a specification, as the specification makes its own choice. When
// nothing is found, the remembered variant stays.
void AnimationController::advanceAnimation(const std::string& name, bool random) {
    if (specifications.count(name)) return;
    const eng::Handle<AnimationVariant> variant = chooseAnimation(name, lastChosen[name], random);
    if (variant) lastChosen[name] = variant->state->name;
}

eng::Handle<AnimationVariant> AnimationController::chooseAnimation(const std::string& name,
                                                                   const std::string& lastName, bool random) {
    const auto found = variants.find(name);
    if (found == variants.end()) {
        // An unknown name may still be the name of a concrete state, so each variant's state is
        // compared before giving up.
        for (const auto& entry : variants)
            for (const auto& variant : entry.second)
                if (variant && variant->state && variant->state->name == name) return variant;
        ENG_LOG_DEBUG(animationControllerLogger, "%s: couldn't find animation `%s'", node ? node->getName() : std::string(), name);
        return eng::Handle<AnimationVariant>();
    }
    const std::vector<eng::Handle<AnimationVariant> >& list = found->second;
    if (list.empty()) return eng::Handle<AnimationVariant>();
    if (list.size() == 1) return list.front();
    if (!random && !lastName.empty()) {
        // Steps to the successor and wraps round: with variants a, b and c, b leads to c and c
        // leads to a. If the last name is no longer in the list, the random draw below decides.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->state->name == lastName) return list[(i + 1) % list.size()];
    }
    const uint64_t draw = eng::globalThreadSafeRandom().nextLong();
    // The draw is unsigned, so the remainder is a valid index: a draw of 7 among 3 variants gives
    // index 1.
    return list[static_cast<size_t>(draw % static_cast<uint64_t>(list.size()))];
}

// Looks up without any random draw. Under a specification an unmatched variant name falls back to
// the variation if there is exactly one; among plain variants an empty name means the first, and
// an unmatched name gives an empty handle.
eng::Handle<AnimationVariant> AnimationController::getAnimation(const std::string& name,
                                                                const std::string& variantName) const {
    const auto specification = specifications.find(name);
    if (specification != specifications.end()) {
        const AnimationSpecification& spec = *specification->second;
        eng::Handle<AnimationVariant> variant = spec.getVariant(variantName);
        if (!variant && spec.variations.size() == 1 && spec.variations.begin()->second)
            variant = spec.variations.begin()->second->variant;
        return variant;
    }
    const auto found = variants.find(name);
    if (found == variants.end() || found->second.empty()) return eng::Handle<AnimationVariant>();
    if (variantName.empty()) return found->second.front();
    for (const auto& variant : found->second)
        if (variant->state->name == variantName) return variant;
    return eng::Handle<AnimationVariant>();
}

// For a name never advanced the lookup stores an empty string, which getAnimation takes as the
// first plain variant. That insertion is why this method is not const.
eng::Handle<AnimationVariant> AnimationController::getCurrentAnimation(const std::string& name) {
    return getAnimation(name, lastChosen[name]);
}

// Counts plain variants only, so a name known just through a specification gives 0.
size_t AnimationController::countAnimations(const std::string& name) const {
    const auto found = variants.find(name);
    return found == variants.end() ? 0 : found->second.size();
}

const KeyframeFXTable& AnimationController::getKeyframes(const std::string& name) const {
    const auto found = specifications.find(name);
    return found == specifications.end() ? emptyKeyframes() : found->second->defaultFXs;
}

// Asks with an empty variant name, so for plain variants only the first one's events decide,
// whatever is playing.
bool AnimationController::isVulnerable(const std::string& name) const {
    const eng::Handle<AnimationVariant> variant = getAnimation(name, std::string());
    return variant && variant->state && variant->state->hasEvent("vulnerable");
}

// Uses the states' natural lengths: neither specifications nor the current playback speed are
// taken into account.
float AnimationController::getLongestDuration(const std::string& name) const {
    const auto found = variants.find(name);
    if (found == variants.end() || found->second.empty()) return -1.0f;
    float longest = -1.0f;
    for (const auto& variant : found->second) longest = std::max(longest, variant->state->length);
    return longest;
}

float AnimationController::getRemainingPlayTime() const {
    float remaining = 0.0f;
    if (!animationManager) return remaining;
    for (const auto& entry : animationManager->getStates()) {
        const eng::AnimationState& state = *entry.second;
        if (!state.playing || state.wrapMode != eng::AnimationState::Once) continue;
        const float length = state.clip ? state.length : 0.0f;
        // A length of 3 at speed 2 with time 0.5 gives 1.5 - 0.5 = 1. A speed of 0 or less uses
        // the plain length, and a negative rest is dropped by the maximum, which starts at 0.
        const float left = (state.speed > 0.0f ? length / state.speed : length) - state.time;
        remaining = std::max(remaining, left);
    }
    return remaining;
}

// The pointer leads into this controller's own map, so it must not be kept longer than the
// controller.
const AttachmentPoint* AnimationController::findAttachmentPoint(const std::string& name) const {
    const auto found = attachmentPoints.find(name);
    return found == attachmentPoints.end() ? nullptr : &found->second;
}

bool AnimationController::getAttachmentTransform(const eng::Handle<AnimationVariant>& variant,
                                                 const std::string& keyframeName, const AttachmentType& attachment,
                                                 eng::EngTransform& out) const {
    const eng::Handle<SceneSpatial> owner(node);
    if (variant) return attachment.getLocalTransform(owner, variant, keyframeName, renderingType, out);
    return attachment.getLocalTransform(owner, out);
}

// The caller gets a plain pointer that holds no reference, or nullptr when there is no manager.
eng::SkeletonPose* AnimationController::getSkeletonPose() const {
    return animationManager ? animationManager->getPose().get() : nullptr;
}

} // namespace GameClient
