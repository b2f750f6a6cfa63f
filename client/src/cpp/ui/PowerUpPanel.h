// The player HUD's power-up square: the relic frame that the power-up icons dock in, a green glow
// while a power-up is held, and the caption of the key bound to "POWERUP" below it. Main thread
// only.
#ifndef GAMECLIENT_UI_POWERUPPANEL_H
#define GAMECLIENT_UI_POWERUPPANEL_H

#include "ui/PowerUpIcon.h"
#include "ui/PowerUpIconSlot.h"

#include <eng/Handle>
#include <eng/UIContainer>

#include <cstdint>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class PowerUpPanel : public eng::UIPanel, public PowerUpIconSlot {
public:
    // The key is read from the configuration of the UI manager's level.
    explicit PowerUpPanel(UIManager* uiManager);
    ~PowerUpPanel() override;

    // Reads the "POWERUP" key again and centres its short name below the square ("UNSET" when
    // no key is bound or the stored binding names no key).
    virtual void updateKeyLabel();

    // --- PowerUpIconSlot ---
    // The icon is drawn right after the background as "<image>.crop", 41 x 41 at (5, 6).
    void dockIcon(const PowerUpIconPtr& icon) override;
    void removeIcon(const PowerUpIconPtr& icon) override;
    void getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    void setReadyProgress(float progress) override;
    float getReadyProgress() override;

    const eng::Handle<eng::UIComponent>& getGlow() const { return glow; }
    const eng::Handle<eng::UILabel>& getKeyLabel() const { return keyLabel; }

private:
    PowerUpPanel(const PowerUpPanel&) = delete;
    PowerUpPanel& operator=(const PowerUpPanel&) = delete;

    UIManager* uiManager;
    eng::Handle<eng::UIComponent> glow;
    eng::Handle<eng::UILabel> keyLabel;
};
typedef eng::Handle<PowerUpPanel> PowerUpPanelPtr;

} // namespace GameClient

#endif
