/*
 * Keeps the playback of one animation clip: its time, wrap mode, keyframe events and joint
 * weights. Each update moves the time by the step and speed, posts the events that were passed,
 * applies the wrap mode and writes the resulting time into the caller's sample. Events stay sorted
 * by time, and a cursor marks the next one to post, so a jump in time must move the cursor too.
 * Joint weights fade on their own clock, which runs even while the state is not playing.
 */
#include <eng/AnimationState>

#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>

#include <algorithm>
#include <cmath>
#include <ostream>

static eng::Logger animationStateLogger("com.corvane.eng.animation.AnimationState", __FILE__);

namespace eng {

// A state without a clip has length 0. It starts as not playing, and update leaves its time alone
// until the playing flag is set.
AnimationState::AnimationState(const std::string& name, int32_t wrapMode, const Handle<AnimationClip>& clip)
    : clip(clip), length(clip ? clip->getMaxTime() : 0.0f), name(name), weight(1.0f), layer(0), speed(1.0f),
      time(0.0f), playing(false), wrapMode(wrapMode), blendMode(Blend), jointWeightFadeTime(0.0f), eventCursor(0) {}

AnimationState::AnimationState(const IO::AnimationStatePtr& asset)
    : length(0.0f), name(asset->name), weight(asset->weight), layer(asset->layer), speed(1.0f), time(0.0f),
      playing(false), wrapMode(-1), blendMode(-1), jointWeights(asset->jointWeights), jointWeightFadeTime(0.0f),
      eventCursor(0) {
    clip = createAnimationClip(asset->clip);
    length = clip->getMaxTime();
    // The asset's modes are taken over only when they lie in the known range; otherwise they stay
    // at -1. A wrap mode of -1 neither loops nor clamps, so update ends such a state once its time
    // passes the length.
    const int wrap = static_cast<int>(asset->wrapMode);
    if (wrap >= Once && wrap <= Clamp) wrapMode = wrap;
    const int blend = static_cast<int>(asset->blendMode);
    if (blend >= Blend && blend <= Additive) blendMode = blend;
    events.reserve(asset->keyframes.size());
    for (const IO::Keyframe& keyframe : asset->keyframes) events.push_back(KeyframeEvent{keyframe.name, keyframe.time});
    sortEvents();
}

AnimationState::~AnimationState() {}

void AnimationState::sortEvents() {
    // Update and setCurrentTime walk the events in ascending time and stop at the first later one.
    // The stable sort keeps events of equal time in the order they were added.
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyframeEvent& a, const KeyframeEvent& b) { return a.time < b.time; });
}

// The copy shares the clip but starts at time 0, not playing, with its event cursor at the start.
// A joint weight fade in progress is not carried over: the copy keeps the weights reached so far.
Handle<AnimationState> AnimationState::clone() const {
    Handle<AnimationState> copy(new AnimationState(name, wrapMode, clip));
    copy->layer = layer;
    copy->weight = weight;
    copy->speed = speed;
    copy->blendMode = blendMode;
    copy->jointWeights = jointWeights;
    copy->events = events;
    copy->length = length;
    return copy;
}

void AnimationState::postIfAccepted(AnimationEventManager* manager, const Handle<AnimationEventListener>& listener,
                                    AnimationEventType type, const std::string& keyframe) {
    if (!manager || !manager->accepts(listener)) return;
    // The event holds a handle to this state and so keeps it alive while the event exists. The
    // state must therefore itself be owned through handles.
    manager->post(AnimationEvent{type, listener, Handle<AnimationState>(this), keyframe});
}

// Returns whether the state is still playing after the step.
bool AnimationState::update(float dt, AnimationEventManager* manager, const Handle<AnimationEventListener>& listener,
                            PoseSample& sample) {
    if (jointWeightFadeTime > 0.0f) stepJointWeights(dt);
    if (!playing) return false;

    time += speed * dt;

    // Runs before the wrap below, so events near the end are posted before the cursor goes back.
    // With length 1, events at 0.2 and 0.9 and time going from 0.8 to 1.3, the one at 0.9 is
    // posted now; the time wraps to 0.3 and the one at 0.2 is posted by the next update.
    while (eventCursor < events.size() && time >= events[eventCursor].time) {
        postIfAccepted(manager, listener, KeyframeReached, events[eventCursor].name);
        ++eventCursor;
    }

    bool wrapped = false;
    if (wrapMode == Loop) {
        if (time > length) {
            eventCursor = 0;
            // The remainder keeps the overshoot, so a loop does not lose time at its seam. A
            // length of zero is handled apart because fmod by zero gives NaN.
            time = length > 0.0f ? std::fmod(time, length) : 0.0f;
            wrapped = true;
        }
    } else if (wrapMode == Clamp) {
        // Held at the end, the time does not exceed the length, so the finish below is not reached
        // and the state goes on playing until it is stopped.
        if (time > length) time = length;
    }

    // Looping and clamped times are already within the length here; what remains is a state that
    // ends. Time exactly equal to the length does not end it yet.
    if (time > length) {
        playing = false;
        time = std::min(std::max(time, 0.0f), length);
        postIfAccepted(manager, listener, Finished, std::string());
    }

    // Written on the finishing step too, so the last sample is taken at the clip's end.
    sample.time = time;
    if (wrapped) {
        // The key cursors belong to the time before the wrap and would lie ahead of the new,
        // smaller time.
        for (JointSample& entry : sample.joints) entry.keyCursor = 0;
    }
    return playing;
}

void AnimationState::stop(AnimationEventManager* manager, const Handle<AnimationEventListener>& listener) {
    // Finished is posted just for a state that was playing, so a second stop posts nothing.
    if (playing) postIfAccepted(manager, listener, Finished, std::string());
    playing = false;
    // A looping state keeps its time and cursor and can go on from there; the others rewind to the
    // start.
    if (wrapMode != Loop) {
        time = 0.0f;
        eventCursor = 0;
    }
}

// Events before t are skipped without being posted. One lying exactly at t stays ahead of the
// cursor, and the next forward update posts it.
void AnimationState::setCurrentTime(float t) {
    time = t;
    eventCursor = 0;
    while (eventCursor < events.size() && events[eventCursor].time < t) ++eventCursor;
}

void AnimationState::addEvent(float eventTime, const std::string& eventName) {
    events.push_back(KeyframeEvent{eventName, eventTime});
    sortEvents();
}

bool AnimationState::hasEvent(const std::string& eventName) const {
    float ignored;
    return findEventTime(eventName, ignored);
}

// With several events of one name the earliest wins, because the list is sorted. When none
// matches, out is left untouched.
bool AnimationState::findEventTime(const std::string& eventName, float& out) const {
    for (const KeyframeEvent& event : events) {
        if (event.name == eventName) {
            out = event.time;
            return true;
        }
    }
    return false;
}

// Appends to out without clearing it, so one list can gather the events of several states.
void AnimationState::collectEvents(std::vector<KeyframeEvent>& out) const {
    out.insert(out.end(), events.begin(), events.end());
}

void AnimationState::setJointWeightTarget(const std::vector<float>& target, float fadeTime) {
    targetJointWeights = target;
    if (fadeTime > 0.0f) {
        // Joints without a weight so far start the fade from 1, the full weight. Without a
        // positive fade time the target is taken at once.
        jointWeights.resize(target.size(), 1.0f);
        jointWeightFadeTime = fadeTime;
    } else {
        jointWeights = target;
        jointWeightFadeTime = 0.0f;
    }
}

void AnimationState::stepJointWeights(float dt) {
    const float remaining = jointWeightFadeTime;
    // The last step copies the target, which ends the fade on its exact values and keeps the
    // fraction below from passing 1.
    if (dt >= remaining) {
        jointWeights = targetJointWeights;
        jointWeightFadeTime = 0.0f;
        return;
    }
    jointWeightFadeTime = remaining - dt;
    // Taking dt as a share of the time still left makes the fade linear. From 1 to 0 over 1 second
    // in steps of 0.25, the shares are 1/4, 1/3, 1/2 and the weights 0.75, 0.5, 0.25, before the
    // last step sets 0.
    const float step = dt / remaining;
    if (jointWeights.size() < targetJointWeights.size()) jointWeights.resize(targetJointWeights.size(), 1.0f);
    for (size_t i = 0; i < targetJointWeights.size(); ++i) {
        jointWeights[i] += step * (targetJointWeights[i] - jointWeights[i]);
    }
}

void AnimationState::print(std::ostream& os) const {
    os << "[AnimationState: " << static_cast<const void*>(this) << " name:" << name << " layer: " << layer
       << " weight: " << weight << " wrapMode: " << wrapMode << " speed: " << speed << " blendMode: " << blendMode
       << " time: " << time << " length: " << length << " playing: " << (playing ? 1 : 0) << "]";
}

} // namespace eng
