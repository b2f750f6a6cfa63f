// One playable choice of a named animation: the engine animation state it plays and the FX to
// deploy when the state reaches a keyframe.
//
// A variant built for an animation specification owns its state: a copy of the rendering type's
// prototype with the definition's extra keyframes and the "begin" and "end" events added. The
// animated rendering type also makes variants over the animation manager's own states, which
// they share, so that playing the variant plays the manager's state.
#ifndef GAMECLIENT_CGO_ANIMATIONVARIANT_H
#define GAMECLIENT_CGO_ANIMATIONVARIANT_H

#include "cgo/KeyframeDefinition.h"

#include <eng/AnimationState>
#include <eng/Handle>

#include <iosfwd>
#include <map>
#include <string>

namespace GameClient {

class FXCGO;

// FX definitions filed under keyframe names, as the FX definition base declares it too; kept here
// so that the rendering type, which makes variants, needs no FX headers.
typedef std::multimap<std::string, eng::Handle<FXCGO> > KeyframeFXTable;

class AnimationVariant : public EngObject {
public:
    // Shares the state; may be empty. No FX.
    explicit AnimationVariant(const eng::Handle<eng::AnimationState>& state);
    // A state named `name`: a copy of `prototype`, or without one a play-once state without clip
    // (length 0). Every keyframe becomes an event; events later than the clip lengthen the state.
    // "begin" (at 0) and "end" (at the clip's duration, 0 without clip) are added when missing;
    // they do not change the length.
    AnimationVariant(const std::string& name, const eng::Handle<eng::AnimationState>& prototype,
                     const KeyframeDefinitionList& keyframes, const KeyframeFXTable& fxs);
    // The source's FX plus `extra`, over the source's state (shared, not copied). A null source
    // throws eng::NullHandleException.
    AnimationVariant(const eng::Handle<AnimationVariant>& source, const KeyframeFXTable& extra);
    ~AnimationVariant() override;

    // The same FX over a copy of the state.
    eng::Handle<AnimationVariant> clone() const;

    // The state's length divided by its speed, minus its current time.
    float getRemainingTime() const;

    // The time of the named keyframe event of the state, scaled to `duration` when that is above
    // 0 (time * duration / length); 0 when the state has no such event. An empty state throws
    // eng::NullHandleException.
    float getKeyframeTime(const std::string& name, float duration) const;

    // "AnimationVariant: [name=`<state name>']"
    void print(std::ostream& os) const override;

    KeyframeFXTable fxs;
    eng::Handle<eng::AnimationState> state;
};
typedef eng::Handle<AnimationVariant> AnimationVariantPtr;

} // namespace GameClient

#endif
