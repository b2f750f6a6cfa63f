// The level's power-ups as the player's side keeps them. The level scene owns it; its behaviour
// joins with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_POWERUPMANAGER_H
#define GAMECLIENT_CLIENT_POWERUPMANAGER_H

#include <eng/Handle>

namespace GameClient {

class Level;

class PowerupManager : public virtual EngObject {
public:
    explicit PowerupManager(Level* level) : level(level) {}

    // Whether the player holds a power-up (generic power-up loot is not taken while one is held).
    bool hasPowerUp() const { return bool(powerUp); }

    Level* level;
    // The power-up held; empty when none.
    eng::Handle<EngObject> powerUp;
};
typedef eng::Handle<PowerupManager> PowerupManagerPtr;

} // namespace GameClient

#endif
