// One relic slot of the player HUD: the square that holds the relic ability's icon (put there by
// the slot's ability icon manager) inside a frame, a lock image while no relic ability is bound,
// a blue overlay while the ability's mode is on, the energy the ability needs in the bottom-right
// corner (hidden while the icon counts its cooldown down) and, below the square, the caption of
// the key bound to the slot's player action ("RELIC1" to "RELIC3").
//
// The panel lets the mouse through (it is not pickable). The player HUD creates, places and lays
// it out, and asks for a new key caption after the bindings change. Main thread only.
#ifndef GAMECLIENT_UI_RELICABILITYPANEL_H
#define GAMECLIENT_UI_RELICABILITYPANEL_H

#include "ui/AbilityIcon.h"
#include "ui/AbilityIconSlot.h"

#include <eng/Handle>
#include <eng/UIContainer>

#include <cstdint>
#include <string>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class RelicAbilityPanel : public eng::UIPanel, public AbilityIconSlot {
public:
    // `action` is the player action whose key the caption shows (12 to 14, "RELIC1" to "RELIC3");
    // the key is read from the configuration of the UI manager's level.
    RelicAbilityPanel(UIManager* uiManager, int32_t action);
    ~RelicAbilityPanel() override;

    // Reads the action's key again and shows its short name ("UNSET" when no key is bound or the
    // stored binding names no key), centred 2 pixels right of the middle just below the square.
    virtual void updateKeyLabel();

    // --- AbilityIconSlot ---
    // The icon is drawn right after the background, at (5, 6), 41 x 41; a second one replaces it.
    void setIcon(const eng::Handle<AbilityIcon>& icon) override;
    void clearIcon() override;
    void getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    // Locked (no ability: the locked frame, no cost) or unlocked (the cost in the corner when above
    // 0 and no cooldown runs); `performable` is not shown here.
    void setAbilityInfo(bool noAbility, bool performable, int32_t energyRequired) override;
    bool isRelicSlot() override { return true; }
    void setModeProgress(float progress) override;
    float getModeProgress() override;
    std::string getPulseTextureName() override { return "playerHud.relic.pulse"; }
    void onCooldownStart() override;
    void onCooldownEnd() override;

    int32_t getAction() const { return action; }
    const eng::Handle<AbilityIcon>& getIcon() const { return icon; }
    const eng::Handle<eng::UIComponent>& getModeOverlay() const { return modeOverlay; }
    const eng::Handle<eng::UIComponent>& getLockFrame() const { return lockFrame; }
    const eng::Handle<eng::UILabel>& getKeyLabel() const { return keyLabel; }
    const eng::Handle<eng::UILabel>& getCostLabel() const { return costLabel; }
    bool isShowingCost() const { return showCost; }

private:
    RelicAbilityPanel(const RelicAbilityPanel&) = delete;
    RelicAbilityPanel& operator=(const RelicAbilityPanel&) = delete;

    UIManager* uiManager;
    int32_t action;
    eng::Handle<AbilityIcon> icon;
    eng::Handle<eng::UIComponent> modeOverlay;
    eng::Handle<eng::UIComponent> lockFrame;
    eng::Handle<eng::UILabel> keyLabel;
    eng::Handle<eng::UILabel> costLabel;
    bool showCost;
    // An ability is bound and needs energy: the corner has a cost to show.
    bool hasCost;
};
typedef eng::Handle<RelicAbilityPanel> RelicAbilityPanelPtr;

} // namespace GameClient

#endif
