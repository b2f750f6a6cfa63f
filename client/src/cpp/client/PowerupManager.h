// The level's power-ups as the player's side keeps them. The level scene owns it; its behaviour
// joins with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_POWERUPMANAGER_H
#define GAMECLIENT_CLIENT_POWERUPMANAGER_H

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class Level;

class PowerupManager : public virtual EngObject {
public:
    explicit PowerupManager(Level* level) : level(level) {}

    // Whether the player holds a power-up (generic power-up loot is not taken while one is held).
    bool hasPowerUp() const { return bool(powerUp); }
    // A power-up the player picked up starts (or stops): the prop's id, its usage type and how
    // long it lasts. So far the latest is kept; its timing joins with the player control.
    virtual void setPowerup(bool isActive, const std::string& propId, int32_t usageType, float duration) {
        active = isActive;
        powerupPropId = propId;
        powerupUsageType = usageType;
        powerupDuration = duration;
    }
    bool active = false;
    std::string powerupPropId;
    int32_t powerupUsageType = 0;
    float powerupDuration = 0.0f;

    Level* level;
    // The power-up held; empty when none.
    eng::Handle<EngObject> powerUp;
};
typedef eng::Handle<PowerupManager> PowerupManagerPtr;

} // namespace GameClient

#endif
