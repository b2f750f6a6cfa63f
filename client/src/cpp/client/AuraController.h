// The level's auras: areas that act on the player's character while it stands in them. The level
// scene drives its countdown and lets it test the auras every 0.1 s. So far the countdown; the
// auras themselves join with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_AURACONTROLLER_H
#define GAMECLIENT_CLIENT_AURACONTROLLER_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class Level;

class AuraController : public virtual EngObject {
public:
    explicit AuraController(Level* level) : level(level) {}

    // Tests the auras against the main character and sets the countdown back to 0.1 s.
    virtual void updateTime() {
        ++tests;
        countdown = 0.1f;
    }

    Level* level;
    // Seconds until the next test; the level scene counts it down.
    float countdown = 0.0f;
    // How many times the auras were tested.
    int32_t tests = 0;
};
typedef eng::Handle<AuraController> AuraControllerPtr;

} // namespace GameClient

#endif
