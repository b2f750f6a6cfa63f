// The one-line texts of the action results and entity effects that the ability controller, the
// contract servants and the effect updaters log, and the functions that show an ability's results
// through its damage definitions. Free functions without state; main thread.
#ifndef GAMECLIENT_CGO_ABILITY_ABILITYRESULTS_H
#define GAMECLIENT_CGO_ABILITY_ABILITYRESULTS_H

#include "contract/ActionResultI.h"

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

#include <string>

namespace GameClient {

class AttackAbilityCGO;
class EntityNode;
class FXController;
class LevelScene;
class SceneSpatial;

std::string formatEntityEffect(const GameContract::EntityEffectPtr& effect);
std::string formatActionResult(const ActionResultIPtr& result);
// Joined by "," without a blank; empty for an empty list.
std::string formatActionResults(const ActionResultIList& results);
// "<actor address> [<actor name>]: <label>: ability=<name> effects=<count> [<results>]".
std::string describeAbilityResults(const std::string& label, const eng::Handle<SceneSpatial>& actor,
                                   const eng::Handle<AttackAbilityCGO>& ability, const ActionResultIList& results);

// The undeployed controller that shows one result through the ability's damage definition (its
// splash damage definition when `splash`).
eng::Handle<FXController> playAbilityDamage(const eng::Handle<LevelScene>& levelScene,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<EntityNode>& otherEntity,
                                            const eng::Handle<AttackAbilityCGO>& ability, bool splash,
                                            bool showDamageNumbers, const ActionResultIPtr& result);
// Shows every result at once; an ability without damage definition is logged once.
void playDamageForResults(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& sourceEntity,
                          const eng::Handle<EntityNode>& otherEntity, const eng::Handle<AttackAbilityCGO>& ability,
                          const ActionResultIList& results);
void playDamageForResult(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& sourceEntity,
                         const eng::Handle<EntityNode>& otherEntity, const eng::Handle<AttackAbilityCGO>& ability,
                         const ActionResultIPtr& result);

} // namespace GameClient

#endif
