// The HUD's power-up icon: the power-up the player holds, shown until it is used. The level
// scene's search for interactives reads whether one shows (a lootable prop is then offered rather
// than taken on contact).
#ifndef GAMECLIENT_UI_POWERUPICONMANAGER_H
#define GAMECLIENT_UI_POWERUPICONMANAGER_H

#include <eng/Handle>

namespace GameClient {

class PowerUpIconManager : public virtual EngObject {
public:
    bool isShowingPowerUp() const { return bool(currentIcon); }

    // Shows the power-up's icon above the entity (which may be empty); the icon's look joins with
    // the HUD.
    virtual void showPowerUp(const eng::Handle<EngObject>& definition, const eng::Handle<EngObject>& entity) {
        currentIcon = definition;
        iconEntity = entity;
    }
    // The power-up was used.
    virtual void hidePowerUp() {
        currentIcon = eng::Handle<EngObject>();
        iconEntity = eng::Handle<EngObject>();
    }
    // The entity the icon shows above.
    eng::Handle<EngObject> iconEntity;

    // The icon shown; empty when none.
    eng::Handle<EngObject> currentIcon;
};
typedef eng::Handle<PowerUpIconManager> PowerUpIconManagerPtr;

} // namespace GameClient

#endif
