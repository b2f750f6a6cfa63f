// The local player's character node. So far the numbers FX and relics read and change: the
// selected ability, the special-ability threshold, the speed terms, the energy and regeneration
// numbers, and the collision and active flags.
#ifndef GAMECLIENT_SCENE_NODE_MAINCHARACTERNODE_H
#define GAMECLIENT_SCENE_NODE_MAINCHARACTERNODE_H

#include "scene/node/CharacterNode.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace GameClient {

class MainCharacterNode : public CharacterNode {
public:
    // The local player's hero as its character builder made it, with the members at their first
    // values and the model's world bound up to date.
    MainCharacterNode(const eng::Handle<CharacterBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    MainCharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                      const std::string& displayName, const std::string& shortName,
                      const eng::Handle<CharacterCGO>& characterCGO = eng::Handle<CharacterCGO>(),
                      const eng::Handle<AnimationControllerBuilder>& builder =
                          eng::Handle<AnimationControllerBuilder>());

    bool isMainCharacter() const override { return true; }
    bool isKnockbackSwept() const override { return true; }
    // statsChanged (maximum, health, energy capacity, energy).
    void notifyHealthListener(const StatListenerPtr& listener) override {
        listener->statsChanged(maxHealth, health, energyCapacity, energy);
    }

    // Where the level's light that follows the character stands relative to it: up and away along
    // (0.5, 0.7, 0.5), scaled to the model's height.
    glm::vec3 getLightOffset();

    // The override speed when it is not 0; else the product of the multipliers times the base
    // speed, plus the bonus and every additive.
    float getMovementSpeed(float baseSpeed) const;

    // Seconds left of the protection after entering the level or respawning: no damage lands.
    float respawnProtection = 0.0f;

    int32_t selectedAbilityIndex;
    float specialAbilityThreshold;
    // While set, the character answers that it does not collide.
    bool collisionDisabled;
    // How many FX hold the collision off: the flag stays set while any of them runs.
    int32_t collisionDisableCount = 0;
    bool active;
    float overrideSpeed;
    // FX append their terms and remove them again.
    std::list<float> speedMultipliers;
    std::list<float> speedAdditives;
    // Terms relics add to.
    float movementSpeedBonus;
    float busySpeedBonus;
    float dashDistanceFactor;
    float energyRegenBonus;
    float healthRegenRate;
    float energyCapacity;
    float energy = 0.0f;
    // Sets the energy, clamped to 0..energyCapacity.
    void setEnergy(float value) { energy = value < 0.0f ? 0.0f : (value > energyCapacity ? energyCapacity : value); }
    // Set by the level callback's energy power-up before it fills the energy; the ability object
    // clears it.
    bool energyPowerupFlag = false;
    // The server announces a swap to that character; the swap itself joins with the main character.
    virtual void swapPending(const std::string& characterId) { swapTargetId = characterId; }
    std::string swapTargetId;
    // On its next frame the node stops its movement and tells the level.
    bool stopRequested;

    // Told of a change of one of the node's values (the HUD's meters); kind 2 carries a new
    // energy capacity.
    class ValueListener {
    public:
        virtual ~ValueListener() {}
        virtual void valueChanged(int32_t kind, float value) = 0;
    };
    enum ValueKind : int32_t { ENERGY_CAPACITY = 2 };
    // Not owned; a listener removes itself before it goes.
    std::vector<ValueListener*> valueListeners;
    void notifyValueListeners(int32_t kind, float value) {
        const std::vector<ValueListener*> listeners = valueListeners;
        for (ValueListener* listener : listeners) listener->valueChanged(kind, value);
    }
};
typedef eng::Handle<MainCharacterNode> MainCharacterNodePtr;

} // namespace GameClient

#endif
