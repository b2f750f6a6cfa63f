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

    Level* level;
};
typedef eng::Handle<PowerupManager> PowerupManagerPtr;

} // namespace GameClient

#endif
