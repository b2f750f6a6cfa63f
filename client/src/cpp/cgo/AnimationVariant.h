// One playable choice of a named animation: the engine animation state it plays.
//
// Only what the animated rendering type needs so far: a variant over a state it shares (the
// animation manager's own state, so that playing the variant plays the manager's state) and the
// time of a keyframe event in it. The weighted variations and keyframe FX of animation
// specifications join with the definitions that read them.
#ifndef GAMECLIENT_CGO_ANIMATIONVARIANT_H
#define GAMECLIENT_CGO_ANIMATIONVARIANT_H

#include <eng/AnimationState>
#include <eng/Handle>

#include <string>

namespace GameClient {

class AnimationVariant : public EngObject {
public:
    // Shares the state; may be empty.
    explicit AnimationVariant(const eng::Handle<eng::AnimationState>& state) : state(state) {}

    // The time of the named keyframe event of the state, scaled to `duration` when that is above
    // 0 (time * duration / length); 0 when the state has no such event. An empty state throws
    // eng::NullHandleException.
    float getKeyframeTime(const std::string& name, float duration) const {
        float time = 0.0f;
        if (!state->findEventTime(name, time)) return 0.0f;
        if (duration > 0.0f && state->length > 0.0f) time = time * duration / state->length;
        return time;
    }

    eng::Handle<eng::AnimationState> state;
};
typedef eng::Handle<AnimationVariant> AnimationVariantPtr;

} // namespace GameClient

#endif
