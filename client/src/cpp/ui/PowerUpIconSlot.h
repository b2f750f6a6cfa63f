// The HUD element that receives the power-up icons (the player HUD's power-up panel), as the icons
// and their manager talk to it: it takes a docked icon, tells where the icons fly to and shows the
// glow of a held power-up.
#ifndef GAMECLIENT_UI_POWERUPICONSLOT_H
#define GAMECLIENT_UI_POWERUPICONSLOT_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class PowerUpIcon;

class PowerUpIconSlot {
public:
    virtual ~PowerUpIconSlot() {}

    // The icon ended its flight: the slot shows it from now on.
    virtual void dockIcon(const eng::Handle<PowerUpIcon>& icon) = 0;
    virtual void removeIcon(const eng::Handle<PowerUpIcon>& icon) = 0;
    // Where the icons fly to, in HUD pixels (origin bottom left).
    virtual void getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // The glow, 0 (off) to 1 (fully shown).
    virtual void setReadyProgress(float progress) = 0;
    virtual float getReadyProgress() = 0;
};

} // namespace GameClient

#endif
