// Optional members of the action results and effect updates travel only when they differ
// from the default the receiver assumes:
//
//   ActionResult.strikeNum                        0
//   HitResult.died, splash, resisted,
//            interruptAbility                     false
//   HitResult.needHitConfirm                      true   (sent only when false)
//   HitResult.resultId                            empty
//   HitResult.effects, lootList                   empty
//   EffectUpdate.remove                           false
//
// The sender strips members equal to their default before it publishes; the receiver fills
// absent members with the default, after which every optional member is set and can be read
// without testing.
#ifndef GAMECONTRACT_DEFAULTS_H
#define GAMECONTRACT_DEFAULTS_H

#include <GameContract/LevelTypes.h>

namespace GameContract {

// Unsets the optional members that hold their default. An effect update's results are
// stripped with it.
void stripDefaults(ActionResult& result);
void stripDefaults(EffectUpdate& update);

// Sets every absent optional member to its default. An effect update's results are filled
// with it.
void applyDefaults(ActionResult& result);
void applyDefaults(EffectUpdate& update);

} // namespace GameContract

#endif
