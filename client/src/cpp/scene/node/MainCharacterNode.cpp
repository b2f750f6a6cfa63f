#include "scene/node/MainCharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"

namespace GameClient {

MainCharacterNode::MainCharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                     const std::string& displayName, const std::string& shortName,
                                     const eng::Handle<CharacterCGO>& characterCGO,
                                     const eng::Handle<AnimationControllerBuilder>& builder)
    : CharacterNode(levelScene, model, displayName, shortName, characterCGO, builder), selectedAbilityIndex(0),
      specialAbilityThreshold(0.0f), collisionDisabled(false), active(true), overrideSpeed(0.0f),
      movementSpeedBonus(0.0f), busySpeedBonus(0.0f), dashDistanceFactor(1.0f), energyRegenBonus(0.0f),
      healthRegenRate(0.0f), energyCapacity(0.0f), stopRequested(false) {}

float MainCharacterNode::getMovementSpeed(float baseSpeed) const {
    if (overrideSpeed != 0.0f) return overrideSpeed;
    float multiplier = 1.0f;
    for (float m : speedMultipliers) multiplier *= m;
    float speed = multiplier * baseSpeed + movementSpeedBonus;
    for (float a : speedAdditives) speed += a;
    return speed;
}

} // namespace GameClient
