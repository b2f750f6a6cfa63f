// The power-up the player holds and its icon on the HUD. When the player gains a power-up, its
// icon appears over where it came from (the prop that was picked up, or the player's character),
// kept at least 50 pixels inside the window, and flies into the player HUD's power-up panel
// while the panel's green glow fades in over 1 s; when the power-up is used, the icon fades out
// and the glow fades away over 1 s. One per level, made by the UI manager, which it stays
// registered with as an updater until detach.
//
// The level scene's search for interactives and the player control read which power-up is held.
// A manager made without a UI manager (a UI manager of no level) only keeps the power-up.
//
// Main thread only.
#ifndef GAMECLIENT_UI_POWERUPICONMANAGER_H
#define GAMECLIENT_UI_POWERUPICONMANAGER_H

#include "cgo/PowerUpCGO.h"
#include "ui/PowerUpIcon.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>

#include <vector>

namespace GameClient {

class EntityNode;
class LevelScene;
class PowerUpIconSlot;
class UIManager;

class PowerUpIconManager : public RemovableUpdater {
public:
    // Without a HUD: keeps the power-up, shows nothing.
    PowerUpIconManager();
    // Registers itself with the UI manager at once.
    PowerUpIconManager(UIManager* uiManager, LevelScene* scene, PowerUpIconSlot* slot);
    ~PowerUpIconManager() override;

    bool isShowingPowerUp() const { return bool(powerUp); }
    // The power-up held; empty when none.
    const PowerUpCGOPtr& getPowerUp() const { return powerUp; }

    // The player holds that power-up now; its icon starts over the entity (the world origin when
    // empty). An icon still shown fades out.
    virtual void showPowerUp(const PowerUpCGOPtr& definition, const eng::Handle<EntityNode>& entity);
    // The power-up was used: its icon fades out and the glow fades away.
    virtual void hidePowerUp();
    // Leaves the UI manager's updaters and forgets the UI manager (the HUD is going away).
    void detach();

    void reset() override {}
    // The glow and the icons; never finished.
    bool update(float dt) override;

    // The icon of the held power-up; empty when none.
    const PowerUpIconPtr& getIcon() const { return icon; }
    // Every icon still animating, the current one and those fading out.
    const std::vector<PowerUpIconPtr>& getIcons() const { return icons; }
    float getReadyProgress() const { return readyProgress; }
    PowerUpIconSlot* getSlot() const { return slot; }

private:
    // Where an icon over the entity starts: the projection of the point above its origin at the
    // height of its bound's centre, held 50 pixels inside the window.
    void startPosition(const eng::Handle<EntityNode>& entity, int32_t& x, int32_t& y) const;

    UIManager* uiManager;
    LevelScene* scene;
    PowerUpIconSlot* slot;
    PowerUpIconPtr icon;
    PowerUpCGOPtr powerUp;
    float readyProgress;
    std::vector<PowerUpIconPtr> icons;
};
typedef eng::Handle<PowerUpIconManager> PowerUpIconManagerPtr;

} // namespace GameClient

#endif
