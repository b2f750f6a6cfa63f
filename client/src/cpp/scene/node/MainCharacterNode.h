// The local player's character node. Other characters only follow the server; this one acts at
// once on the player's input and tells the server: it predicts the abilities the player uses and
// pairs them, in order, with the server's answers; it moves itself and keeps itself on the
// navigation grid; it owns its energy, regenerates health and energy, swaps between the player's
// two heroes through the level facade and keeps the state of the hero that is swapped out. After
// entering, resurrecting or swapping back from a dead hero it is protected for a while: no damage
// lands and monsters do not block it. An alternate hero (a definition with "isAltCharacter") dies
// without dying: its death animation ends in a swap back to the previous hero.
//
// The level scene knows it as its main character; the player control, the ability objects, the
// level callback and the FX drive it. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_MAINCHARACTERNODE_H
#define GAMECLIENT_SCENE_NODE_MAINCHARACTERNODE_H

#include "cgo/ability/AbilityController.h"
#include "contract/EntityEffectI.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/HitConfirm.h"

#include <eng/PickResults>
#include <eng/SpatialController>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class AbilityObject;
class Animation;
class AnimationVariant;
class PlayerControl;
class PropNode;
class RelicCGO;

// What the main character keeps of a hero that is swapped out; its health regenerates meanwhile.
struct SavedCharacterState {
    eng::Handle<CharacterCGO> character;
    float maxHealth = 0.0f;
    float health = 0.0f;
    float healthRegenTimer = 0.0f;
    float healthRegenRate = 0.0f;
    float energy = 0.0f;
};

// The values a character setup takes from the add-character or swap update.
struct MainCharacterSetup {
    // Added to the speed.
    float speedAddend = 0.0f;
    std::string nameSuffix;
    // The other hero's health as the add-character update gave it (-1 when unknown).
    float alternateHealth = -1.0f;
};

class MainCharacterNode : public CharacterNode {
public:
    typedef MainCharacterSetup Setup;

    // The local player's hero as its character builder made it: the character node, the
    // respawn effect, the model's world bound, then the character setup.
    MainCharacterNode(const eng::Handle<CharacterBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // A hero made on a model of its own (tests, FX previews): the character node, then the
    // respawn effect and the character setup with `setup`.
    MainCharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                      const std::string& displayName, const std::string& shortName,
                      const eng::Handle<CharacterCGO>& characterCGO = eng::Handle<CharacterCGO>(),
                      const eng::Handle<AnimationControllerBuilder>& builder =
                          eng::Handle<AnimationControllerBuilder>(),
                      const Setup& setup = Setup());
    ~MainCharacterNode() override;

    // --- overrides of the character ---

    bool isMainCharacter() const override { return true; }
    bool isKnockbackSwept() const override { return true; }
    // The character's teardown; the queues, the saved heroes and the own controllers go.
    void destroy() override;
    // The character's; then the self hit confirmation waiting for this keyframe answers.
    void forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) override;
    float getFactor() const override { return 0.0f; }
    // The character's frame; the grey fade; protection; retirement of finished abilities; a
    // pending swap sent once no ability waits; the power-up refresh; the scheduled move.
    void updateTime(float seconds) override;
    void updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO, const eng::Handle<AbilityTarget>& abilityTarget,
                       const ActionResultIList& results) override;
    void actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                         const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                         const glm::vec3& position, const eng::Handle<EntityNode>& target,
                         const ActionResultIList& results, bool destroyActor) override;
    void endOngoingAbility() override;
    void endAbility() override;
    // An ability waits for its answer or still plays; immediate ones do not count.
    bool hasActiveAbility() const override { return !activeAbilities.empty() || !waitingAbilities.empty(); }
    // The server does not move the main character.
    void moveFromTo(const glm::vec3&, const glm::vec3&, float, int32_t, bool, bool) override {}
    // The gamepad rumbles and health regeneration waits its delay again.
    void onHit() override;
    bool isProjectileImmune() const override;
    // statsChanged (maximum, health, energy capacity, energy).
    void notifyHealthListener(const StatListenerPtr& listener) override {
        listener->statsChanged(maxHealth, health, energyCapacity, energy);
    }
    // While a resurrection is pending, the health it will come back with.
    float getHealth() const override;
    // Nothing while a swap request is out; no damage while protected or immortal.
    bool changeHealth(float delta, bool showHeal) override;
    void onHealthChanged() override { updatePowerUpGrayscale(); }
    bool isAbilityStartBlocked() const override { return CharacterNode::isAbilityStartBlocked() || swapState != 0; }
    // The character's; then the player control adapts to the hero now in the scene.
    void swapInScene() override;
    // The character's; then the scene knows this node as its main character.
    void addToScene() override;
    // The being's; then the player's ability state is reset and the ability ends.
    void addIncapacitation(const eng::Handle<FXController>& controller, bool listed) override;
    bool setKnockback(const eng::Handle<FXController>& controller) override;
    // An alternate hero's death ends in a swap back; others die as characters do.
    eng::Handle<FXController> createDeathController(const eng::Handle<Animation>& animation,
                                                    const eng::Handle<FXContext>& context, float extra) override;
    bool isResurrectionPending() const override { return resurrectHealth > 0.0f; }
    void setDeathAnimationController(const eng::Handle<FXController>& controller) override;
    // Protection does not hold off monsters' collision while it runs.
    bool collidesWithMonsters() const override {
        return CharacterNode::collidesWithMonsters() && !(respawnProtection > 0.0f);
    }
    // A scheduled move goes where it was told: the target unchanged.
    glm::vec3 sweepMove(glm::vec3& result, const glm::vec3& from, const glm::vec3& to, const glm::vec3& target,
                        bool obstructionFlag, bool* blocked, std::vector<glm::vec3>* path = nullptr) override;
    using CharacterNode::sweepMove;

    // --- energy, health and swapping ---

    // Clamped to [0, capacity] (0 while dead); "rageFull" fires on each arrival at the capacity.
    // With fury on, a lower value is ignored.
    void setEnergy(float value);
    float getEnergy() const { return energy; }
    // The player asks to swap: refused (with "SwapFailTransientState") for an alternate hero or
    // while another swap runs.
    bool beginSwap();
    // The player's swap to the partner hero, checked in order: dying, dead (unless alone), a
    // transient state, the partner dead, the cooldown.
    bool trySwap();
    // Sends the swap to `characterId` unless one is already out (answers the swap state).
    int32_t sendSwapRequest(const std::string& characterId, bool withCooldown);
    // The server announces a swap; it is sent once no ability waits.
    void swapPending(const std::string& characterId);
    // The server's swap to the builder's hero: the outgoing hero's state is kept, the incoming
    // one set up (its saved state taken back), and a hero that comes back from the dead is
    // protected.
    void swapTo(const eng::Handle<CharacterBuilder>& builder) override;
    // The player control ignores input while true.
    bool isInactive() const;
    // 2.5 s without damage, the respawn effect and full energy.
    void startRespawnProtection();
    // Where the level's light that follows the character stands relative to it: up and away along
    // (0.5, 0.7, 0.5), scaled to the model's height.
    glm::vec3 getLightOffset();
    // Power-up props grey while their kind could not help: health at full, energy at full.
    void updatePowerUpGrayscale();
    void updatePowerUpProp(PropNode& prop, bool healthFull, bool energyFull);
    // The swapped-out partner's health for the HUD.
    void addSwapStatListener(StatListener* listener);
    void removeSwapStatListener(StatListener* listener);
    void notifySwapStatListener(StatListener* listener);
    // The other of the party's two heroes; empty when the level names none.
    std::string getPartnerCharacterId() const;
    // The character setup of construction and swaps.
    void setupCharacter(const Setup& setup, bool swapping);

    // --- the ability queue ---

    // The player uses an ability: started at once and queued for the server's answer (an
    // immediate ability in its own queue; an update of a running ongoing ability not at all).
    void performAbility(const eng::Handle<AttackAbilityCGO>& ability, const eng::Handle<AnimationVariant>& animation,
                        const eng::Handle<AbilityTarget>& abilityTarget, const glm::vec3& position, bool updating);
    // The 1-based index of the ability in the character's list; 0 when absent.
    uint8_t findAbilityIndex(const eng::Handle<AttackAbilityCGO>& ability) const;
    // The ability objects of the hero's three slots and its relics' abilities, published to the
    // HUD's ability list model.
    void loadAbilityObjects(bool swapping);

    // --- movement and the player update ---

    // Once a frame from the player control: rumble, cooldowns, regeneration, the navigation grid,
    // the own controllers, the stop request.
    void updatePlayer(float seconds);
    float getMoveSpeed(bool forMovement) const;
    // The override speed when it is not 0; else the product of the multipliers times the base
    // speed, plus the bonus and every additive (the terms FX and relics set).
    float getMovementSpeed(float baseSpeed) const;
    // A walk step, or a dash (mode 2), toward `heading` (atan2 of the x and z offsets).
    void moveInDirection(float heading, float start, int32_t mode);
    void stopMoving(bool force);
    // After `delay` seconds the hero moves at once to `point` (an ability's move).
    void scheduleMove(float delay, const glm::vec3& point);
    void moveTo(const glm::vec3& point, float minimumSpeed);
    // An obstruction changed: a scheduled move is swept again.
    void revalidateScheduledMove();
    // The aura controller puts the hero at `point` inside `area`.
    template <class Area>
    void forceToPoint(const Area& area, const glm::vec3& point) {
        forceToPointImpl([&area](const glm::vec3& p) { return area.contains(p); }, point);
    }
    void forceToPointImpl(const std::function<bool(const glm::vec3&)>& contains, const glm::vec3& point);
    // An ability stops holding regeneration back.
    void resumeRegeneration();
    // Puts the hero back 0.25 inside the nearest edge of the navigation grid when it left it.
    void keepOnNavGrid();

    // --- fields ---

    PlayerControl* playerControl = nullptr;
    IceInternal::Handle<EntityEffectI> respawnEffect;
    // Seconds left of the protection: no damage lands and monsters do not block.
    float respawnProtection = 2.5f;
    float energy = 0.0f;
    float energyCapacity = 0.0f;
    float secondaryEnergyNeed = 0.0f;
    // "rageFull" fired for the current full energy.
    bool energyFull = false;
    bool energyPowerupFlag = false;
    float hitRumble = 0.0f;
    float swapCooldown = 0.0f;
    // 0 none, 1 begun by the player, 2 pending (the server announced it), 3 request sent.
    int32_t swapState = 0;
    std::string previousCharacterId;
    std::string swapTargetId;
    std::map<std::string, SavedCharacterState> savedCharacters;
    float healthRegenTimer = 0.0f;
    float healthRegenRate = 0.0f;
    float energyRegenTimer = 0.0f;
    int32_t regenSuspendCount = 0;
    // An ability holds regeneration back (the player control sets it).
    bool abilityInUse = false;
    float powerUpRefreshTimer = -1.0f;
    eng::Handle<eng::SpatialControllerManager> spatialControllers;
    std::set<StatListener*> swapStatListeners;
    // Chat commands: no damage; no energy loss.
    bool immortal = false;
    bool fury = false;
    // The other hero's health from the add-character update (-1 when unknown).
    float alternateHealth = -1.0f;

    // The ability queue, oldest first.
    std::list<eng::Handle<AbilityController> > waitingAbilities;
    std::list<eng::Handle<AbilityController> > immediateAbilities;
    std::list<eng::Handle<AbilityController> > activeAbilities;
    eng::Handle<AbilityController> currentAbilityController;
    std::map<std::string, eng::Handle<SelfHitConfirm> > selfHitConfirms;
    std::map<std::string, eng::Handle<AbilityObject> > abilityObjects;
    bool relicAbilitiesLoaded = false;

    // Movement terms: FX append their factors and addends and remove them again; relics and chat
    // commands set the rest.
    std::list<float> speedMultipliers;
    std::list<float> speedBonuses;
    float movementSpeedBonus = 0.0f;
    float speedAddend = 0.0f;
    float busySpeedBonus = 0.0f;
    float dashScale = 1.0f;
    float energyRegenBonus = 0.0f;
    float fixedSpeed = 0.0f;
    // On its next player update the hero stops and tells the level.
    bool stopRequested = false;
    glm::vec3 moveTarget = glm::vec3(0.0f);
    glm::vec3 moveStart = glm::vec3(0.0f);
    float moveDelay = -1.0f;
    bool moveRunning = false;
    bool movePending = false;
    eng::PickResults navPicks;

    // What the FX read and set: the selected ability, the special-ability threshold, the
    // collision switch (counted: off while any FX holds it) and the active flag.
    int32_t selectedAbilityIndex = 0;
    float specialAbilityThreshold = 0.0f;
    bool collisionDisabled = false;
    int32_t collisionDisableCount = 0;
    bool active = true;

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

private:
    // What both constructors share after the character node: the player control, the respawn
    // effect, the world bound and the setup.
    void initMainCharacter(const Setup& setup);
    void retireFinishedAbilities();
    void runScheduledMove(float seconds);
    // The swap request to the level with the expected health of the target hero.
    void sendSwap(float expectedHealth);
    // The health the target hero is expected to come back with (-1 when unknown); a swap the
    // server announced knows no health from the add-character update.
    float expectedHealthOf(const std::string& targetId, bool announced) const;
    // The definition named by id, loaded through a new bucket when needed; empty when it cannot be.
    eng::Handle<CharacterCGO> loadCharacter(const std::string& id) const;
    // The player control's movement stop.
    void stopPlayerMovement();
    // Puts the model at the point, marks it dirty and tells the ancestors.
    void placeModel(const glm::vec3& point);
    void applySweptScheduledMove(const glm::vec3& swept);
    bool isAlternate() const { return characterCGO && characterCGO->isAltCharacter; }
    // What the hero last made the scene's grey fade follow.
    bool lastInactive = false;
    // Alive at the last look: a hero that comes back to life is protected.
    bool lastAlive = true;
};
typedef eng::Handle<MainCharacterNode> MainCharacterNodePtr;

} // namespace GameClient

#endif
