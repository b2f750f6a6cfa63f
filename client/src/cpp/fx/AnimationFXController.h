// Plays one animation on a scene node as an FX (an attack, a hit reaction, a death, a knockback
// pose) and turns the animation's events into keyframe hits: the FX definitions filed under the
// animation's keyframe names are built and deployed in step with it, and the node's keyframe
// listeners hear every keyframe.
//
// The node's animation controller plays the request (AnimationController::play with this
// controller) and registers it as the listener of the state it starts; the engine then tells it
// when the state starts, reaches a keyframe, finishes or is canceled.
//
//     AnimationFXControllerPtr hit(new AnimationFXController(being, "hit", variant, attachment, context, 0.0f));
//     hit->setHintMustAutowithdraw();
//     hit->deploy();        // plays; a play-once clip ends the FX at its "finish"
//
// Main thread only.
#ifndef GAMECLIENT_FX_ANIMATIONFXCONTROLLER_H
#define GAMECLIENT_FX_ANIMATIONFXCONTROLLER_H

#include "cgo/AnimationVariant.h"
#include "fx/AbstractKeyframeFXController.h"

#include <eng/AnimationEvent>
#include <eng/AnimationState>
#include <eng/Handle>

#include <cstdint>
#include <list>
#include <ostream>
#include <string>

namespace GameClient {

class AnimationFXController : public AbstractKeyframeFXController, public eng::AnimationEventListener {
public:
    // The keyframe FX come from the variant, or without one from the specification that the node's
    // animation controller has under `animationName` (which serves only that look-up). The withdraw
    // type follows chooseWithdrawType. A null node throws eng::NullHandleException.
    AnimationFXController(const eng::Handle<SceneSpatial>& node, const std::string& animationName,
                          const eng::Handle<AnimationVariant>& variant, const AttachmentType& attachment,
                          const eng::Handle<FXContext>& context, float duration);
    ~AnimationFXController() override;

    // Self when there is no variant, when the variant plays once or when a duration is given;
    // External otherwise: a looping or holding animation without duration is ended by its creator.
    static const eng::Handle<WithdrawType>& chooseWithdrawType(const eng::Handle<AnimationVariant>& variant,
                                                              float duration);

    // Forces a wrap mode (eng::AnimationState::WrapMode) on the variant's state; with
    // updateWithdrawType the withdraw type is chosen again for it.
    void setWrapMode(int32_t mode, bool updateWithdrawType);
    // Queues "start", the state's keyframe events in time order, then "finish" ("start", "begin",
    // "end", "finish" without a variant), so that each is hit exactly once: those the animation
    // does not reach are hit when the FX is withdrawn. Call before deploying.
    void initPendingKeyframes();
    // The name of the variant's state; empty without a variant.
    std::string getAnimationName() const;
    // Asks the node's animation controller to stop the state this FX plays; the FX hears that it
    // was canceled. Also ends playFromEnd.
    void stop();

    // Takes the name off the front of the pending keyframes, builds the FX of the name (only
    // "finish" and "end" while playFromEnd is set) and passes it to the node's keyframe listeners.
    void keyframeHit(const std::string& keyframe) override;
    // The time to live when above 0, else the running play-once state's remaining time, and never
    // less than what the FX it started still need.
    float getRemainingTime() const override;
    // The controller's text, then "' debug name=`<debugName>' variant=`<state or (null)>'
    // duration=`<duration>' ' animationState=' <state or (null)>' ".
    void print(std::ostream& os) const override;

    void animationStarted(const eng::Handle<eng::AnimationState>& state) override;
    void animationFinished(const eng::Handle<eng::AnimationState>& state) override;
    void animationCanceled(const eng::Handle<eng::AnimationState>& state) override;
    void keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& keyframe) override;

    const eng::Handle<AnimationVariant>& getVariant() const { return variant; }
    const eng::Handle<eng::AnimationState>& getAnimationState() const { return animationState; }
    float getDuration() const { return duration; }
    bool isPlaying() const { return playing; }
    const std::list<std::string>& getPendingKeyframes() const { return pendingKeyframes; }
    // Expects one more keyframe, after those already expected.
    void appendPendingKeyframe(const std::string& keyframe) { pendingKeyframes.push_back(keyframe); }

    // Options, set by the creator between construction and deploy.
    bool startAtEnd;      // the animation controller starts the state at the end of its clip
    bool playFromEnd;     // a non-looping state starts at its end; only "finish" and "end" pass
    bool randomStart;     // a looping state starts at a random time
    bool timedByDuration; // a positive duration sets the time to live when it plays
    int32_t wrapModeOverride; // -1: none
    int32_t playMode;         // AnimationController::PlayMode; -1: the controller's default
    std::string debugName;    // a label for the log

protected:
    // Plays the animation on the node; without animation controller or state the FX ends after
    // its duration (or at the next frame).
    void play() override;
    // Stops a looping or holding animation (a play-once one runs to its end), then hits the
    // pending keyframes, unless the level is tearing its FX down.
    void stopIfPlaying() override;

    std::list<std::string> pendingKeyframes; // still to come, in the order they are due
    bool playing;                            // a state started by play runs
    eng::Handle<eng::AnimationState> animationState;
    eng::Handle<AnimationVariant> variant; // may be null
    float duration; // the FX's time to live and the time a play-once clip is stretched to
};
typedef eng::Handle<AnimationFXController> AnimationFXControllerPtr;

} // namespace GameClient

#endif
