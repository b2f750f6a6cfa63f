/*
 * Ties the character's targeting FX to the input state: the constructor begins it, and the update
 * that finds the state done ends it.
 */
#include "ui/RelicTargetMinigame.h"

#include "scene/node/MainCharacterNode.h"

namespace GameClient {

namespace {
const char* const relicTargetFXKey = "relicTarget";
} // namespace

RelicTargetICS::RelicTargetICS(float range, PlayerControl* owner, const eng::Handle<MainCharacterNode>& character)
    : owner(owner), character(character), range(range) {
    (*character).beginFX(relicTargetFXKey);
}

bool RelicTargetICS::update(float) {
    // True means the player is still aiming.
    if (!done) return true;
    (*character).endFX(relicTargetFXKey);
    return false;
}

} // namespace GameClient
