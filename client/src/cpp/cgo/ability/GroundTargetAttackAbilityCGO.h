// An attack ability aimed at a point on the ground ("cgo/ability/groundTargetAttack"). It reads
// and plays exactly like a plain attack ability; only the player's aiming asks what it is.
#ifndef GAMECLIENT_CGO_ABILITY_GROUNDTARGETATTACKABILITYCGO_H
#define GAMECLIENT_CGO_ABILITY_GROUNDTARGETATTACKABILITYCGO_H

#include "cgo/ability/AttackAbilityCGO.h"

namespace GameClient {

class GroundTargetAttackAbilityCGO : public AttackAbilityCGO {
public:
    const GroundTargetAttackAbilityCGO* asGroundTargetAttackAbility() const override { return this; }
};
typedef eng::Handle<GroundTargetAttackAbilityCGO> GroundTargetAttackAbilityCGOPtr;

} // namespace GameClient

#endif
