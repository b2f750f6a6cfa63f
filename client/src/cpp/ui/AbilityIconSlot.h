// The HUD element that holds one ability icon (a relic ability panel or a hero ability
// indicator), as the icon's manager talks to it: it takes the icon, learns what the bound ability
// allows, shows the mode overlay's progress and the cooldown's start and end, and tells the ready
// pulse where the icon sits and which ring image to grow over it.
#ifndef GAMECLIENT_UI_ABILITYICONSLOT_H
#define GAMECLIENT_UI_ABILITYICONSLOT_H

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class AbilityIcon;

class AbilityIconSlot {
public:
    virtual ~AbilityIconSlot() {}

    // Puts the icon into the holder.
    virtual void setIcon(const eng::Handle<AbilityIcon>& icon) = 0;
    virtual void clearIcon() = 0;
    // The icon's rectangle in HUD pixels (origin bottom left).
    virtual void getIconBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // `noAbility`: nothing is bound; `energyRequired` truncated from the definition's need.
    virtual void setAbilityInfo(bool noAbility, bool performable, int32_t energyRequired) = 0;
    virtual bool isRelicSlot() = 0;
    // The mode overlay, 0 (off) to 1 (fully shown).
    virtual void setModeProgress(float progress) = 0;
    virtual float getModeProgress() = 0;
    // The atlas image of the ready pulse's ring.
    virtual std::string getPulseTextureName() = 0;
    virtual void onCooldownStart() = 0;
    virtual void onCooldownEnd() = 0;
};

} // namespace GameClient

#endif
