/*
 * Keeps the record of the active power-up and ends an immediate one in time: setPowerup starts a
 * countdown among the HUD's updaters, and the countdown calls setPowerup back through the level's
 * scene with its own id.
 */
#include "client/PowerupManager.h"

#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "ui/UIManager.h"

namespace GameClient {

bool PowerupManager::ImmediatePowerUp::update(float dt) {
    elapsed += dt;
    // The time must be exceeded, not just reached; returning true then asks the HUD to drop the
    // countdown.
    if (elapsed <= duration) return false;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (scene && scene->getPowerupManager()) scene->getPowerupManager()->setPowerup(false, powerupId, 1, 0.0f);
    return true;
}

void PowerupManager::setPowerup(bool isActive, const std::string& propId, int32_t usageType, float duration) {
    if (isActive) {
        active = true;
        kind = usageType;
        powerupId = propId;
        if (usageType == 1) {
            LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
            UIManager* hud = scene ? scene->uiManager.get() : nullptr;
            updater = new ImmediatePowerUp(propId, duration, hud, level);
            if (hud) hud->addUpdater(updater);
        }
        return;
    }
    // A countdown whose power-up was replaced by one of another id stops here, leaving the newer
    // record untouched.
    if (usageType != kind || propId != powerupId) return;
    active = false;
    kind = -1;
    powerupId.clear();
    updater = nullptr;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    // A pick-up asked for while the power-up was held may be asked for again.
    if (scene) {
        for (const auto& entry : scene->getProps()) {
            if (entry.second) entry.second->pickupRequested = false;
        }
    }
}

} // namespace GameClient
