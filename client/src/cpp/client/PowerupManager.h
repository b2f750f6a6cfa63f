// The level's power-up as the player's side keeps it: which one is active, by kind and prop id. A
// power-up of kind 1 (immediate) lasts its duration, counted down in the HUD's frame times; when
// the time is up it ends itself here. The level scene owns the manager; the level observer tells
// it of picked-up power-ups. Main thread only.
#ifndef GAMECLIENT_CLIENT_POWERUPMANAGER_H
#define GAMECLIENT_CLIENT_POWERUPMANAGER_H

#include "ui/RemovableUpdater.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class Level;
class UIManager;

class PowerupManager : public virtual EngObject {
public:
    // The immediate power-up's countdown in the HUD's updater set: once the summed frame times
    // exceed the duration it ends its own power-up (by kind and id; a later one of another id
    // stays) and asks to be dropped.
    class ImmediatePowerUp : public RemovableUpdater {
    public:
        ImmediatePowerUp(const std::string& powerupId, float duration, UIManager* hud, Level* level)
            : powerupId(powerupId), duration(duration), hud(hud), level(level) {}
        void reset() override {}
        bool update(float dt) override;

        std::string powerupId;
        float duration;
        UIManager* hud;
        float elapsed = 0.0f;

    private:
        // Leads to the level scene's manager when the time is up.
        Level* level;
    };

    explicit PowerupManager(Level* level) : level(level) {}

    // Whether the player holds a power-up (generic power-up loot is not taken while one is held).
    bool hasPowerUp() const { return bool(powerUp); }
    // Active: records the kind and id, and for kind 1 starts its countdown in the HUD (a second
    // activation replaces the record; the first countdown still ends its own id). Not active:
    // clears the record only when both kind and id match it, and clears the scene's prop flags.
    virtual void setPowerup(bool isActive, const std::string& propId, int32_t usageType, float duration);

    bool active = false;
    // The running immediate power-up's countdown; empty when none.
    eng::Handle<ImmediatePowerUp> updater;
    // -1 when none.
    int32_t kind = -1;
    std::string powerupId;

    Level* level;
    // The power-up held; empty when none.
    eng::Handle<EngObject> powerUp;
};
typedef eng::Handle<PowerupManager> PowerupManagerPtr;

} // namespace GameClient

#endif
