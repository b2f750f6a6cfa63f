#include "scene/node/MainCharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"

#include <eng/BoundingBox>
#include <eng/BoundingSphere>

#include <cmath>

namespace GameClient {

MainCharacterNode::MainCharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                     const std::string& displayName, const std::string& shortName,
                                     const eng::Handle<CharacterCGO>& characterCGO,
                                     const eng::Handle<AnimationControllerBuilder>& builder)
    : CharacterNode(levelScene, model, displayName, shortName, characterCGO, builder), selectedAbilityIndex(0),
      specialAbilityThreshold(0.0f), collisionDisabled(false), active(true), overrideSpeed(0.0f),
      movementSpeedBonus(0.0f), busySpeedBonus(0.0f), dashDistanceFactor(1.0f), energyRegenBonus(0.0f),
      healthRegenRate(0.0f), energyCapacity(0.0f), stopRequested(false) {}

MainCharacterNode::MainCharacterNode(const eng::Handle<CharacterBuilder>& builder,
                                     const eng::Handle<LevelScene>& levelScene)
    : CharacterNode(builder, levelScene), selectedAbilityIndex(0), specialAbilityThreshold(0.0f),
      collisionDisabled(false), active(true), overrideSpeed(0.0f), movementSpeedBonus(0.0f), busySpeedBonus(0.0f),
      dashDistanceFactor(1.0f), energyRegenBonus(0.0f), healthRegenRate(0.0f), energyCapacity(0.0f),
      stopRequested(false) {
    if (spatial) spatial->updateWorldBound(true);
}

float MainCharacterNode::getMovementSpeed(float baseSpeed) const {
    if (overrideSpeed != 0.0f) return overrideSpeed;
    float multiplier = 1.0f;
    for (float m : speedMultipliers) multiplier *= m;
    float speed = multiplier * baseSpeed + movementSpeedBonus;
    for (float a : speedAdditives) speed += a;
    return speed;
}

glm::vec3 MainCharacterNode::getLightOffset() {
    if (!spatial->getWorldBound()) spatial->updateWorldBound(true);
    // The vertical half-extent of the model's world bound.
    float extent = 0.0f;
    const eng::BoundingVolume* bound = spatial->getWorldBound().get();
    if (const eng::BoundingBox* box = dynamic_cast<const eng::BoundingBox*>(bound)) extent = box->yExtent;
    else if (const eng::BoundingSphere* sphere = dynamic_cast<const eng::BoundingSphere*>(bound)) extent = sphere->radius;
    const glm::vec3 away = glm::vec3(0.5f, 0.7f, 0.5f) * (25.0f / std::sqrt(0.99f));
    const glm::vec3 light = spatial->getTranslation() + away;
    const glm::vec3 centre = spatial->getWorldTranslation() + glm::vec3(0.0f, 2.0f * extent, 0.0f);
    return (light - centre) / 10.0f + glm::vec3(0.0f, 0.75f * extent, 0.0f);
}

} // namespace GameClient
