// One ability slot of the player HUD: follows one ability of the main character and gives its icon
// the image the slot's factory names. So far the binding and the flags the UI manager sets; the
// icon, its cooldown and the ready pulse join with the ability icons.
#ifndef GAMECLIENT_UI_ABILITYICONMANAGER_H
#define GAMECLIENT_UI_ABILITYICONMANAGER_H

#include "client/AbilityObject.h"
#include "ui/AbilityIconFactory.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class AbilityIconSlot;
class UIManager;

class AbilityIconManager : public virtual EngObject {
public:
    // `slot` (may be null while the player HUD has none) holds the icon.
    AbilityIconManager(UIManager* uiManager, const AbilityIconFactoryPtr& iconFactory, AbilityIconSlot* slot)
        : uiManager(uiManager), iconFactory(iconFactory), slot(slot) {}

    // Binds the ability (empty: none) for the hero of that short name; the same ability again
    // changes nothing.
    virtual void setAbility(const eng::Handle<AbilityObject>& newAbility, const std::string& name) {
        if (newAbility == ability && bound) return;
        bound = true;
        ability = newAbility;
        iconName = iconFactory ? iconFactory->getIconName(ability, name) : std::string();
    }

    const eng::Handle<AbilityObject>& getAbility() const { return ability; }
    const AbilityIconFactoryPtr& getIconFactory() const { return iconFactory; }
    AbilityIconSlot* getSlot() const { return slot; }
    // The image the icon shows; empty for none.
    const std::string& getIconName() const { return iconName; }

    bool modeActive = false;
    bool abilityReady = false;
    // Whether the manager listens to the bound ability.
    bool followsAbility = true;

private:
    UIManager* uiManager;
    AbilityIconFactoryPtr iconFactory;
    AbilityIconSlot* slot;
    eng::Handle<AbilityObject> ability;
    std::string iconName;
    bool bound = false;
};
typedef eng::Handle<AbilityIconManager> AbilityIconManagerPtr;

} // namespace GameClient

#endif
