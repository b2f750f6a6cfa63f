// One ability slot of the player HUD: owns the slot's icon, follows one ability of the main
// character and the player's energy, and drives the icon and the HUD element that holds it (the
// slot): the cooldown, a dark tint while the energy is short of what the ability needs, the slot's
// mode overlay while the ability's mode is on, and a ready pulse (three growing rings over the
// icon and the ready sound) when the ability becomes usable. The UI manager makes five (three
// relic slots, the hero's primary and secondary) and binds them whenever the ability list
// changes; the player HUD hands them the energy. Main thread only.
#ifndef GAMECLIENT_UI_ABILITYICONMANAGER_H
#define GAMECLIENT_UI_ABILITYICONMANAGER_H

#include "client/AbilityObject.h"
#include "client/AbilityObjectListener.h"
#include "ui/AbilityIcon.h"
#include "ui/AbilityIconFactory.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

class AbilityIconSlot;
class GameTask;
class UIManager;

class AbilityIconManager : public RemovableUpdater, public AbilityObjectListener {
public:
    // `slot` (may be null while the HUD has no element for it) takes the icon at once.
    AbilityIconManager(UIManager* uiManager, const AbilityIconFactoryPtr& iconFactory, AbilityIconSlot* slot);

    // Binds the ability (empty: none) for the hero of that short name; without `force` the same
    // ability again, or empty again, changes nothing.
    virtual void setAbility(const eng::Handle<AbilityObject>& newAbility, const std::string& name,
                            bool force = false);
    // The player's energy as it changes.
    virtual void setEnergy(float energy);

    // The level's HUD is going away: pending pulses are cancelled (one that still runs does
    // nothing), and the manager, its icon and its pulses leave the updaters, the rings the HUD
    // root. Nothing is registered or attached afterwards.
    void detach();

    // --- AbilityObjectListener ---
    void abilityState(bool ready, float timeSinceUse) override;
    void setReady(bool ready) override;
    void cooldownDisplayFinished() override;
    void cooldownStarted(float seconds) override;
    void modeStateChanged(bool on) override;

    // --- RemovableUpdater: the energy tint and the mode overlay ---
    void reset() override { elapsed = 0.0f; }
    bool update(float dt) override;

    const eng::Handle<AbilityObject>& getAbility() const { return ability; }
    const AbilityIconFactoryPtr& getIconFactory() const { return iconFactory; }
    AbilityIconSlot* getSlot() const { return slot; }
    const AbilityIconPtr& getIcon() const { return icon; }
    // The image the factory named for the bound ability; empty for none.
    const std::string& getIconName() const { return iconName; }
    bool isUsable() const { return usable; }
    bool isIdle() const { return idle; }
    bool isDetached() const { return detached; }

    bool modeActive = false;
    bool abilityReady = false;
    // Whether the manager listens to the bound ability.
    bool followsAbility = true;
    // Used instead of the definition's "energyRequired" when above 0.
    float energyRequiredOverride = 0.0f;

private:
    class Pulse;

    float threshold() const { return energyRequiredOverride > 0.0f ? energyRequiredOverride : energyRequired; }
    void refresh();
    // Registers the manager's updater unless it runs already.
    void wake();
    // Run by the main-thread task queue: one ring and the ready sound.
    void deployPulse(bool cancelled);

    UIManager* uiManager;
    AbilityIconFactoryPtr iconFactory;
    AbilityIconSlot* slot;
    AbilityIconPtr icon;
    eng::Handle<AbilityObject> ability;
    std::string iconName;
    bool usable = false;
    bool idle = true;
    bool detached = false;
    float energyRequired = 0.0f;
    float energy = 0.0f;
    float elapsed = 0.0f;
    // The last three pulse tasks handed to the task queue (cancelled by detach).
    std::vector<eng::Handle<GameTask> > pulseTasks;
};
typedef eng::Handle<AbilityIconManager> AbilityIconManagerPtr;

} // namespace GameClient

#endif
