/*
 * Plays an animation on a scene node and turns its progress into keyframe hits. play gets a state
 * from the node's animation controller, and the reports about that state (started, keyframe
 * reached, finished) end in keyframeHit, which fires the effects and forwards the name to the
 * node. pendingKeyframes, filled by initPendingKeyframes, lists the names still to come;
 * stopIfPlaying hits the rest, so effects tied to a late keyframe are not left out when playback
 * is cut short. The wrap mode and the duration together decide whether the controller ends by
 * itself.
 */
#include "fx/AnimationFXController.h"

#include "fx/FXControllerManager.h"
#include "fx/KeyframeListener.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>

static eng::Logger animationFXControllerLogger("com.corvane.client.fx.AnimationFXController", __FILE__);

namespace GameClient {

namespace {

const char* const kStart = "start";
const char* const kBegin = "begin";
const char* const kEnd = "end";
const char* const kFinish = "finish";

bool playsOnce(const eng::Handle<AnimationVariant>& variant) {
    // A variant without a state counts as not playing once.
    return variant && variant->state && variant->state->wrapMode == eng::AnimationState::Once;
}

const eng::Handle<SceneSpatial>& requireNode(const eng::Handle<SceneSpatial>& node) {
    // Runs while the base's arguments are built, so a null node throws before its level scene is
    // asked for.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return node;
}

std::string stateName(const eng::Handle<eng::AnimationState>& state) {
    return state ? state->name : std::string("(null)");
}

} // namespace

AnimationFXController::AnimationFXController(const eng::Handle<SceneSpatial>& node, const std::string& animationName,
                                             const eng::Handle<AnimationVariant>& variant,
                                             const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                             float duration)
    : AbstractKeyframeFXController(requireNode(node)->getLevelScene(), node, attachment, context,
                                   chooseWithdrawType(variant, duration)),
      startAtEnd(false),
      playFromEnd(false),
      randomStart(true),
      timedByDuration(true),
      wrapModeOverride(-1),
      playMode(-1),
      playing(false),
      variant(variant),
      duration(duration) {
    // A variant's own table wins, even when it is empty; the node's animation controller is asked
    // by name only when there is no variant.
    if (variant) {
        addKeyframeFX(variant->fxs);
    } else if (const eng::Handle<AnimationController>& controller = node->getAnimationController()) {
        addKeyframeFX(controller->getKeyframes(animationName));
    }
}

AnimationFXController::~AnimationFXController() {}

const eng::Handle<WithdrawType>& AnimationFXController::chooseWithdrawType(const eng::Handle<AnimationVariant>& variant,
                                                                           float duration) {
    // A looping variant with duration 0 has no end of its own and must be withdrawn from outside;
    // with duration 2.5 it ends by itself. Variant and duration come as arguments because the
    // constructor calls this before the members are set.
    if (!variant || playsOnce(variant) || duration > 0.0f) return WithdrawType::self();
    return WithdrawType::external();
}

void AnimationFXController::setWrapMode(int32_t mode, bool updateWithdrawType) {
    wrapModeOverride = mode;
    // Written before the withdraw type is chosen, since playsOnce reads the mode back from this
    // state. Changing a loop of duration 0 to Once thus turns External into self.
    if (variant && variant->state) variant->state->wrapMode = mode;
    if (updateWithdrawType) setWithdrawType(chooseWithdrawType(variant, duration));
}

void AnimationFXController::initPendingKeyframes() {
    // A state with events "a" and "b" queues start, a, b, finish; without a state the queue is
    // start, begin, end, finish. Names are appended to whatever is already queued.
    pendingKeyframes.push_back(kStart);
    if (variant && variant->state) {
        std::vector<eng::KeyframeEvent> events;
        variant->state->collectEvents(events); // ordered by time
        for (const eng::KeyframeEvent& event : events) pendingKeyframes.push_back(event.name);
    } else {
        pendingKeyframes.push_back(kBegin);
        pendingKeyframes.push_back(kEnd);
    }
    pendingKeyframes.push_back(kFinish);
}

std::string AnimationFXController::getAnimationName() const {
    return variant && variant->state ? variant->state->name : std::string();
}

void AnimationFXController::play() {
    // m_node is null once the controller has been destroyed.
    const eng::Handle<AnimationController> controller =
        m_node ? m_node->getAnimationController() : eng::Handle<AnimationController>();
    if (!controller) {
        ENG_LOG_DEBUG(animationFXControllerLogger, "%p: play: no animation controller", this);
        setTimeToLive(duration);
        return;
    }
    animationState = controller->play(AnimationFXControllerPtr(this), playMode, randomStart);
    if (!animationState) {
        ENG_LOG_DEBUG(animationFXControllerLogger, "%p: play: no animation state", this);
        // Without a state no finish or cancel report will follow, so the time to live is set here
        // instead.
        setTimeToLive(0.0f);
        return;
    }
    // A loop keeps the time at which the animation controller started it. Other modes are set to a
    // fixed end: 0, or 2.0 for a clip of length 2.0 played from the end.
    if (animationState->wrapMode != eng::AnimationState::Loop) {
        animationState->setCurrentTime(playFromEnd ? animationState->length : 0.0f);
    }
    playing = true;
    // A play-once clip is stretched to the duration and ends the FX itself at its "finish".
    if (duration > 0.0f && !playsOnce(variant) && timedByDuration) setTimeToLive(duration);
    ENG_LOG_DEBUG(animationFXControllerLogger, "%p: play: state=`%s'", this, animationState->name);
}

void AnimationFXController::stop() {
    // Cleared ahead of the early returns, so keyframeHit no longer holds back the middle
    // keyframes, including those that stopIfPlaying goes on to hit.
    playFromEnd = false;
    if (!playing || !animationState || !m_node) return;
    const eng::Handle<AnimationController> controller = m_node->getAnimationController();
    if (!controller) return;
    ENG_LOG_DEBUG(animationFXControllerLogger, "%p: stop: state=`%s'", this, animationState->name);
    // `playing` stays set until the state reports that it was canceled or finished.
    controller->stop(animationState);
}

void AnimationFXController::stopIfPlaying() {
    // A play-once clip is not stopped here, though its remaining keyframes are still hit below.
    if (playing && !playsOnce(variant)) stop();
    FXControllerManager* manager = getManager();
    // During shutdown the remaining keyframes are dropped, as hitting them would build new
    // effects.
    if (manager && manager->isShuttingDown()) return;
    // The keyframes the animation did not reach are hit now, in order; each hit takes the front.
    // The hit gets a copy of the name: the front it takes is freed while the hit (and an
    // override's code after it) still reads the name.
    while (!pendingKeyframes.empty()) {
        const std::size_t before = pendingKeyframes.size();
        const std::string keyframe = pendingKeyframes.front();
        keyframeHit(keyframe);
        // A subclass's keyframeHit that does not take the name must not keep this loop going.
        if (pendingKeyframes.size() == before) pendingKeyframes.pop_front();
    }
}

void AnimationFXController::keyframeHit(const std::string& keyframe) {
    // Taken off before the effects start: if one of them withdraws this controller, stopIfPlaying
    // must not hit the same name again. A name that is not at the front leaves the queue alone.
    if (!pendingKeyframes.empty() && pendingKeyframes.front() == keyframe) pendingKeyframes.pop_front();
    // Played from the end, the names in between start nothing and are not forwarded, but they have
    // already left the queue.
    if (playFromEnd && keyframe != kFinish && keyframe != kEnd) return;
    AbstractKeyframeFXController::keyframeHit(keyframe);
    // The effects just started may have destroyed this controller, which clears m_node.
    if (m_node) {
        m_node->forwardKeyframe(KeyframeListener::AnimationEvent, animationState ? animationState->name : std::string(),
                                keyframe);
    }
}

float AnimationFXController::getRemainingTime() const {
    const float remaining = AbstractKeyframeFXController::getRemainingTime();
    const float ttl = getTimeToLive();
    // A running time to live takes precedence over the clip: 2.0 with effects needing 3.0 gives
    // 3.0, and the clip's own remaining time is not asked for.
    if (ttl > 0.0f) return std::max(ttl, remaining);
    if (playsOnce(variant) && variant->state->playing) return std::max(remaining, variant->getRemainingTime());
    return remaining;
}

void AnimationFXController::print(std::ostream& os) const {
    // Calls the base of the base, so the spatial part that AbstractKeyframeFXController adds is
    // not printed.
    FXController::print(os);
    os << "' debug name=`" << debugName << "' variant=`" << (variant ? stateName(variant->state) : "(null)")
       << "' duration=`" << duration << "' ";
    os << "' animationState=' ";
    if (animationState)
        animationState->print(os);
    else
        os << "(null)";
    os << "' ";
}

void AnimationFXController::animationStarted(const eng::Handle<eng::AnimationState>& state) {
    ENG_LOG_DEBUG(animationFXControllerLogger, "%p: started: state=`%s'", this, stateName(state));
    keyframeReached(state, kStart);
}

void AnimationFXController::animationFinished(const eng::Handle<eng::AnimationState>& state) {
    ENG_LOG_DEBUG(animationFXControllerLogger, "%p: finished: state=`%s'", this, stateName(state));
    // Cleared before "finish" is hit, because an effect of that keyframe can withdraw this
    // controller, and stopIfPlaying would then try to stop a state that has already ended.
    playing = false;
    if (isDeployed()) keyframeReached(state, kFinish);
    // A controller with an external withdraw type stays deployed after the clip ends, until
    // something withdraws it.
    if (isSelfWithdrawing()) setTimeToLive(0.0f);
}

void AnimationFXController::animationCanceled(const eng::Handle<eng::AnimationState>& state) {
    ENG_LOG_DEBUG(animationFXControllerLogger, "%p: canceled: state=`%s'", this, stateName(state));
    playing = false;
    // Set whatever the withdraw type, unlike after a finish. No "finish" is hit from here;
    // stopIfPlaying hits the names still queued.
    setTimeToLive(0.0f);
}

void AnimationFXController::keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& keyframe) {
    (void)state;
    keyframeHit(keyframe);
}

} // namespace GameClient
