/*
 * Settles the state's range once, at construction, so a definition loaded later does not change
 * it.
 */
#include "ui/VarossaICS.h"

#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelInstance.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

namespace GameClient {

const char* const VarossaICS::ABILITY = "ability.character.varossaWrath.t1.primary.01";

VarossaICS::VarossaICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character)
    : owner(owner), character(character), range(DEFAULT_RANGE) {
    // An empty character throws here, before any lookup; one without a level scene only leaves
    // level null.
    const Level* level = (*character).getLevelScene() ? character->getLevelScene()->getLevel() : nullptr;
    ResourceManager* resources = level ? level->resourceManager : nullptr;
    // A level without the definition (or without resources at all) keeps the default.
    const eng::Handle<AttackAbilityCGO> ability =
        resources ? resources->getCGO<AttackAbilityCGO>(ABILITY) : eng::Handle<AttackAbilityCGO>();
    // The definition's value is taken as it is: a range of 0 replaces the default 20 and makes
    // hasRange() false.
    if (ability) range = ability->range;
}

} // namespace GameClient
