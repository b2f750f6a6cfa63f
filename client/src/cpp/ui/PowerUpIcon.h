// The icon of a power-up the player gained: it appears where the power-up came from, fades in
// over 0.25 s while it flies into the power-up panel (growing to 128 x 128 at once and shrinking
// to the panel's size on its way; 0.5 s), and docks there as the image's ".crop" variant at
// 41 x 41. A fade-out (0.5 s) restarts the flight clock: an icon that has not docked yet flies
// again from its start while it fades. Its manager updates it every frame. Main thread only.
#ifndef GAMECLIENT_UI_POWERUPICON_H
#define GAMECLIENT_UI_POWERUPICON_H

#include "ui/RemovableUpdater.h"
#include "ui/UIIcon.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class PowerUpIconSlot;
class UIManager;

class PowerUpIcon : public UIIcon, public RemovableUpdater {
public:
    // Invisible at first, 96 x 96 at (startX, startY), attached to the UI manager's HUD root.
    PowerUpIcon(UIManager* uiManager, PowerUpIconSlot* slot, const std::string& imageName, int32_t startX,
                int32_t startY);
    ~PowerUpIcon() override;

    // Starts the fade-out (and the flight over again when the icon has not docked).
    void startFadeOut();

    void reset() override {}
    // True once the fade-out has ended; the icon has then left the HUD root or its panel.
    bool update(float dt) override;

    bool isDocked() const { return docked; }
    bool isFadingOut() const { return fadeOutElapsed >= 0.0f; }
    int32_t getStartX() const { return startX; }
    int32_t getStartY() const { return startY; }

private:
    UIManager* uiManager;
    PowerUpIconSlot* slot;
    int32_t startX;
    int32_t startY;
    float elapsed;
    float fadeOutElapsed;
    bool docked;
};
typedef eng::Handle<PowerUpIcon> PowerUpIconPtr;

} // namespace GameClient

#endif
