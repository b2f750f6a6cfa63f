/*
 * Pairs an engine animation state with the FX for its keyframes, and prepares that state when it
 * is built from a prototype. Whether the state is copied or shared depends on the constructor: the
 * prototype form and clone copy it, the other two share it, so a change to a shared state shows in
 * every variant over it.
 */
#include "cgo/AnimationVariant.h"

#include "cgo/FXCGO.h"

#include <eng/AnimationClip>

#include <algorithm>
#include <ostream>

namespace GameClient {

AnimationVariant::AnimationVariant(const eng::Handle<eng::AnimationState>& state) : state(state) {}

AnimationVariant::AnimationVariant(const std::string& name, const eng::Handle<eng::AnimationState>& prototype,
                                   const KeyframeDefinitionList& keyframes, const KeyframeFXTable& fxs)
    : fxs(fxs) {
    if (prototype) {
        // Copied first, so that the new name and the events added below do not reach the
        // prototype.
        state = prototype->clone();
        state->name = name;
    } else {
        state = new eng::AnimationState(name, eng::AnimationState::Once, eng::Handle<eng::AnimationClip>());
    }
    for (const KeyframeDefinition& keyframe : keyframes) state->addEvent(keyframe.time, keyframe.name);
    // A keyframe past the clip's end must still be reached: the state runs until it.
    if (!state->events.empty()) state->length = std::max(state->length, state->events.back().time);
    if (!state->hasEvent("begin")) state->addEvent(0.0f, "begin");
    // A 2-second clip with an extra keyframe at 3 gives a state of length 3 whose "end" is still
    // filed at 2.
    if (!state->hasEvent("end")) state->addEvent(state->clip ? state->clip->getMaxTime() : 0.0f, "end");
}

AnimationVariant::AnimationVariant(const eng::Handle<AnimationVariant>& source, const KeyframeFXTable& extra)
    : fxs(source->fxs), state(source->state) {
    // A multimap insert keeps existing entries, so both sets of FX remain under a keyframe they
    // share.
    fxs.insert(extra.begin(), extra.end());
}

AnimationVariant::~AnimationVariant() {}

eng::Handle<AnimationVariant> AnimationVariant::clone() const {
    eng::Handle<AnimationVariant> copy(new AnimationVariant(state ? state->clone() : eng::Handle<eng::AnimationState>()));
    copy->fxs = fxs;
    return copy;
}

float AnimationVariant::getRemainingTime() const {
    return state->length / state->speed - state->time;
}

float AnimationVariant::getKeyframeTime(const std::string& name, float duration) const {
    float time = 0.0f;
    if (!state->findEventTime(name, time)) return 0.0f;
    // An event at 1 second in a state of length 4, scaled to a duration of 2, comes out at 0.5. A
    // state of length 0 skips the scaling, which would divide by zero.
    if (duration > 0.0f && state->length > 0.0f) time = time * duration / state->length;
    return time;
}

void AnimationVariant::print(std::ostream& os) const {
    os << "AnimationVariant: [name=`" << (state ? state->name : std::string()) << "']";
}

} // namespace GameClient
