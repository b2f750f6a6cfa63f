// An ability that has the player's own character request a swap instead of emitting anything
// ("cgo/ability/transformAbility"). It has no emission for any keyframe, so the ability controller
// shows each of its results at once.
#ifndef GAMECLIENT_CGO_ABILITY_TRANSFORMABILITYCGO_H
#define GAMECLIENT_CGO_ABILITY_TRANSFORMABILITYCGO_H

#include "cgo/ability/AttackAbilityCGO.h"

namespace GameClient {

class TransformAbilityCGO : public AttackAbilityCGO {
public:
    const TransformAbilityCGO* asTransformAbility() const override { return this; }
    eng::Handle<EmissionController> createEmissionController(const eng::Handle<AnimationVariant>& animationVariant,
                                                             const std::string& keyframe,
                                                             const eng::Handle<AbilityFXContext>& context) const override;
};
typedef eng::Handle<TransformAbilityCGO> TransformAbilityCGOPtr;

} // namespace GameClient

#endif
