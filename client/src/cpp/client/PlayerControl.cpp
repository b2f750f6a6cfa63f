/*
 * Turns the local player's input into ability use, movement, aiming and interaction. Trigger
 * actions call methods such as firePressed, triggerRelic and swap, which largely record an intent
 * or open an input state; update then lets updateAbility carry it out. In requestedSlot, -1 is no
 * request, 0 and up a slot, and -2 the end of the running ability. performEnd is 0 while idle,
 * otherwise the clock time at which the perform ends. An input state sits between press and use
 * and hands its outcome on through inputStateResult. resetAbilityState is the shared way back to
 * idle.
 */
#include "client/PlayerControl.h"

#include "cgo/ability/ContinuousAttackAbilityCGO.h"
#include "client/ClientConstants.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerInput.h"
#include "client/TriggerActions.h"
#include "ui/ChatWindow.h"
#include "client/uires/UIResources.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "ui/GaldimarMiniGame.h"
#include "ui/OstrelleMinigame.h"
#include "ui/RelicTargetMinigame.h"
#include "ui/VarossaICS.h"
#include "ui/WrenholtMiniGame.h"
#include "ui/UIManager.h"
#include "audio/Sound.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"
#include "util/Utils.h"

#include <eng/Exception>
#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/KeyboardState>
#include <eng/MouseState>
#include <eng/Logger>

#include <glm/geometric.hpp>

#include <cmath>
#include <exception>
#include <limits>

namespace GameClient {

namespace {
eng::Logger playerControlLogger(LoggerNames::PlayerControl, __FILE__);

const float playerControlEmotePeriod = 1.0f;
// In seconds. It is both the shortest time between two swaps and the time an alternate form must
// have lasted before trySwapBack may end it.
const float playerControlSwapPeriod = 0.5f;
// Seconds an ongoing ability keeps running on the gamepad after the last holdOngoing call.
const float playerControlOngoingHold = 0.25f;

// The heroes whose forms or hero abilities open an input control state (ids without their number).
const char* const playerControlGaldimar = "character.galdimar";
const char* const playerControlWrenholt = "character.wrenholt";
const char* const playerControlOstrelle = "character.ostrelle";
const char* const playerControlOstrelleFlying = "character.ostrelleFlying";
const char* const playerControlVarossaWrath = "character.varossaWrath";
} // namespace

PlayerControl::PlayerControl(Level* level, const AbilityListModelPtr& abilityListModel)
    : level(level), abilityListModel(abilityListModel), movement(this) {
    interact = new PlayerInteract(level);
}

PlayerControl::~PlayerControl() {}

// --- reads ---

float PlayerControl::levelTime() const { return level ? level->levelClock : 0.0f; }

// Out-of-range slots give an empty handle, so updateAbility can pass requestedSlot straight in
// while it is -1 or -2.
eng::Handle<AbilityObject> PlayerControl::getAbility(int32_t slot) const {
    if (slot < 0 || slot >= SLOT_COUNT) return eng::Handle<AbilityObject>();
    return abilities[slot];
}

eng::Handle<AttackAbilityCGO> PlayerControl::getActiveDefinition() const {
    return activeAbility ? activeAbility->getDefinition() : eng::Handle<AttackAbilityCGO>();
}

bool PlayerControl::isAlternateForm() const {
    return mainCharacter && mainCharacter->getCharacterCGO() && mainCharacter->getCharacterCGO()->isAltCharacter;
}

std::string PlayerControl::characterId() const {
    return mainCharacter && mainCharacter->getCharacterCGO() ? mainCharacter->getCharacterCGO()->name : std::string();
}

std::string PlayerControl::heroId() const { return stripNumberSuffix(characterId()); }

// Opens the aiming state of slot 1 for the two heroes that have one here. On false nothing has
// changed: no character or definition, too little energy, a cooldown, or another hero. On true the
// caller still has to set performingSlot, because the end of the state looks at it.
bool PlayerControl::startHeroState() {
    const eng::Handle<AbilityObject> ability = getAbility(1);
    const eng::Handle<AttackAbilityCGO> definition = ability ? ability->getDefinition() : eng::Handle<AttackAbilityCGO>();
    if (!mainCharacter || !definition || definition->energyRequired > mainCharacter->getEnergy() ||
        ability->isCoolingDown())
        return false;
    const std::string hero = heroId();
    if (hero == playerControlGaldimar)
        inputState = new GaldimarICS(this, mainCharacter);
    else if (hero == playerControlWrenholt)
        inputState = new WrenholtICS(definition->range, this, mainCharacter);
    else
        return false;
    stopCharacter();
    // Stays set until updateAbility sees the state end, or until characterReset clears it.
    movement.stateBusy = true;
    return true;
}

void PlayerControl::swapBack() {
    if (!mainCharacter || !isAlternateForm()) return;
    // The node remembers the hero it came from: an alternate form swaps back to it.
    mainCharacter->sendSwapRequest(mainCharacter->previousCharacterId, false);
}

// The common gate for selecting and releasing abilities, power-ups, the use key and pivoting: a
// living character, not being knocked back, with the control unlocked.
bool PlayerControl::canAct() const {
    if (!mainCharacter || !mainCharacter->isAlive()) return false;
    if (mainCharacter->knockbackController) return false;
    return !locked;
}

// --- the level's calls ---

void PlayerControl::updateEffect(float dt) {
    effectClock += dt;
    if (!effect) return;
    // The local handle keeps the effect alive while apply runs, since apply may replace the
    // member. A finished effect is cleared only if it is still the current one, so a replacement
    // set meanwhile survives.
    const PlayerControlEffectPtr current = effect;
    if (current->apply(effectClock) && effect == current) effect = PlayerControlEffectPtr();
}

bool PlayerControl::syncAbilitySlots() {
    if (!abilityListModel) return false;
    // Comparing with the last copied list means the slots are refilled, and the catch-up in
    // abilityListChanged is run, only when the list differs.
    if (abilityListModel->abilities == copiedList) return false;
    abilityListChanged();
    return true;
}

// Refills the slots from the model's list. Slots beyond its end are emptied: a list of two
// abilities fills slots 0 and 1 and clears the rest. Without a model they are all cleared.
void PlayerControl::abilityListChanged() {
    copiedList = abilityListModel ? abilityListModel->abilities : std::vector<eng::Handle<AbilityObject> >();
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        abilities[slot] = static_cast<size_t>(slot) < copiedList.size() ? copiedList[static_cast<size_t>(slot)]
                                                                        : eng::Handle<AbilityObject>();
    // The hero's own slots catch up with the time since the hero appeared (their timers run on).
    const float elapsed = levelTime() - appearTime;
    // Slots 0 to 2 get the catch-up. If the hero appeared at level time 40 and the list arrives at
    // 43, they are advanced by 3 seconds; higher slots are left as they are.
    for (int slot = 0; slot < 3; ++slot)
        if (abilities[slot]) abilities[slot]->update(elapsed);
}

// The order matters. The slots are synced before updateAbility so that requests meet the current
// abilities, and held releases come after it so that a press from this frame has been looked at
// once. The character node is updated last, with the movement and aim decided above.
void PlayerControl::update(float dt) {
    updateEffect(dt);
    syncAbilitySlots();
    gamepadInUse = usingGamepad;
    if (mainCharacter && updateGamepad(dt)) updateAbility(dt);
    applyHeldReleases();
    if (!mainCharacter) return;
    // An exception from the node's update is logged and stops here, so the caller's frame goes on.
    try {
        mainCharacter->updatePlayer(dt);
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(playerControlLogger, "MainCharacterNode::updateMainCharacterNode: Exception\n%s", e.message());
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(playerControlLogger, "MainCharacterNode::updateMainCharacterNode: std::exception `%s'", e.what());
    }
}

// Delivers releases that arrived in the same frame as their press. Without the delay, fireReleased
// would clear requestedSlot before updateAbility had seen it, and a quick click would do nothing.
void PlayerControl::applyHeldReleases() {
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        // Cleared before fireReleased is called, which would otherwise take the press as still
        // unseen and hold the release again.
        pressUnseen[slot] = false;
        if (!releaseHeld[slot]) continue;
        releaseHeld[slot] = false;
        fireReleased(slot, heldReleasePointer[slot]);
    }
}

void PlayerControl::destroy() {
    // The watcher has to come off while mainCharacter is still set, as the character is what it is
    // registered with.
    if (resurrectWatcher && mainCharacter) mainCharacter->removeController(resurrectWatcher);
    resurrectWatcher = nullptr;
    // Goes through the setter so that the highlight pushed on the hovered node is popped again.
    setHoverTarget(eng::Handle<EntityNode>());
    if (interact) interact->clear();
    interact = nullptr;
    mainCharacter = nullptr;
    clearEffect();
    inputState = nullptr;
    resurrectState = nullptr;
    activeAbility = nullptr;
    lastAbility = nullptr;
    for (eng::Handle<AbilityObject>& ability : abilities) ability = nullptr;
    copiedList.clear();
}

void PlayerControl::mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) {
    // The ability is reset and the turn rate zeroed while mainCharacter is still the old node;
    // assigning the new node first would make clearActiveAbility change the wrong character.
    // requestedSlot and inputState are not touched here.
    if (activeAbility) activeAbility->reset(true);
    clearActiveAbility();
    clearPerformState();
    mainCharacter = node;
}

// --- the state machine ---

void PlayerControl::clearPerformState() {
    // Zero is the idle mark that the tests on performEnd look for, so it is set together with the
    // slot.
    performEnd = 0.0f;
    performingSlot = -1;
    movement.dashing = false;
}

void PlayerControl::stopCharacter() {
    movement.stopInput();
    if (mainCharacter) mainCharacter->stopMoving(true);
    movement.dashRequested = false;
}

void PlayerControl::releaseRegenHold() {
    if (mainCharacter) mainCharacter->resumeRegeneration();
}

void PlayerControl::stopMovement() {
    // Counts the stops asked for through this method. stopCharacter does the same work without
    // counting and is what the ability code here calls.
    ++movementStops;
    stopCharacter();
}

// One step of the state machine: finished input state, emotes, ability timers, end of the perform,
// energy cost, start of the requested ability, then dash or release, and movement last. A dead
// character, or the end of a slot 1 perform that is not ongoing, returns early and skips the later
// steps, movement included.
void PlayerControl::updateAbility(float dt) {
    clock += dt;
    MainCharacterNode* character = mainCharacter.get();
    if (!character) return;

    bool stateJustEnded = false;
    // The state has ended. Relic targeting closes with it (slot 0 means none), and a held
    // regeneration is released if slot 1 was performing.
    if (inputState && !inputState->update(dt)) {
        relicTargetSlot = 0;
        if (performingSlot == 1) releaseRegenHold();
        inputStateResult = inputState->getResult();
        // Results 0 and 1 start nothing. Another value asks for the performing slot again: result
        // 2 with performingSlot 1 makes requestedSlot 1, and the start below hands that 2 to the
        // ability's use.
        if (inputStateResult != 0 && inputStateResult != 1) requestedSlot = performingSlot;
        if (isAlternateForm()) swapBack();
        movement.stateBusy = false;
        // A resurrection is held by two handles to one object, so both are dropped when it ends.
        if (inputState.get() == resurrectState.get()) resurrectState = nullptr;
        inputState = nullptr;
        // Remembered for this pass so that the request made by the end of Wrenholt's aiming fires
        // the ability instead of opening the aiming again.
        stateJustEnded = true;
    }

    // Emotes: a pending one goes once the timer is within a frame of running out.
    if (emoteTimer > 0.0f) {
        emoteTimer -= dt;
        // With dt 0.016 and a timer of 0.030, the timer drops to 0.014, which is within one step,
        // so the emote goes now.
        if (emoteTimer <= dt && !pendingEmote.empty()) {
            if (level && level->getLevelFacade()) level->getLevelFacade()->emote(pendingEmote);
            pendingEmote.clear();
            emoteTimer = playerControlEmotePeriod;
        }
    }

    // Runs before the start test below, so a cooldown that ends in this step no longer blocks the
    // ability.
    for (const eng::Handle<AbilityObject>& ability : abilities)
        if (ability) ability->update(dt);

    if (performEnd != 0.0f) {
        if (clock >= performEnd) {
            const int32_t finished = performingSlot;
            clearPerformState();
            // A finished slot 1 ends the pass here. A waiting request and the movement update are
            // left to the next call.
            if (finished == 1 && !ongoing) {
                releaseRegenHold();
                return;
            }
        } else {
            const eng::Handle<AttackAbilityCGO> active = getActiveDefinition();
            const float queueTime = active ? active->queueTime : 0.0f;
            // A request made during a perform survives only inside the queue window at its end.
            // With performEnd 10 and queueTime 0.3, a press at 9.5 is dropped, while one at 9.8
            // waits and can start at 10. Slot 1 is exempt because it cuts the perform short below.
            if (clock < performEnd - queueTime && requestedSlot != 1) requestedSlot = -1;
        }
    }

    if (!character->isAlive()) return;

    if (const eng::Handle<AttackAbilityCGO> active = getActiveDefinition()) {
        // The gamepad has no release event for an ongoing ability, so there the hold timer in the
        // other branch decides its end. The rest is charged for energy or updated here.
        if (!ongoing || !usingGamepad) {
            // Abilities that are switched on and off are not charged by this path.
            const bool modeAbility = active->mode == ON_OFF || active->mode == ON_ONLY;
            if (!modeAbility && active->energyRequiredPerSecond > 0.0f) {
                // At 20 energy per second, a step of 0.05 s costs 1.
                const float cost = active->energyRequiredPerSecond * dt;
                if (cost <= character->getEnergy()) {
                    character->setEnergy(character->getEnergy() - cost);
                } else {
                    // The rest of the energy is spent and the ability ends. With an input state
                    // open it is the state that gets finished, so that its normal ending runs on a
                    // later pass.
                    character->setEnergy(0.0f);
                    if (!inputState) {
                        resetAbilityState(false);
                    } else {
                        // In the normal form slot 1 is marked as performing and requested, so that
                        // the end of the state leads into the hero ability. In an alternate form
                        // the end of the state swaps back instead.
                        if (!isAlternateForm()) performingSlot = requestedSlot = 1;
                        inputState->finish();
                    }
                }
            } else if (active->performDuration > 0.1f && active->energyRequiredPerSecond <= 0.0f &&
                       character->getMovementController() && !character->getMovementController()->isFinished()) {
                // Reached by performs longer than 0.1 s without a running cost, while the
                // character is still being moved; the ability is given the current direction.
                if (activeAbility) activeAbility->updateOngoing(dt, movement.getDirection());
            }
        } else {
            ongoingHold -= dt;
            if (ongoingHold < 0.0f) releaseOngoing();
        }
    }

    if (character->getEnergy() <= 0.0f && isAlternateForm()) swapBack();

    // The hero ability does not wait for the running perform. Marking it idle lets the block below
    // start slot 1 in the same pass.
    if (requestedSlot == 1 && performEnd != 0.0f) performEnd = 0.0f;

    // Starts the requested ability when nothing performs and no input state is taking the ability
    // buttons. A start blocked by a cooldown or by the character leaves requestedSlot set, so it
    // can be tried again on a later pass.
    if (performEnd == 0.0f && !(inputState && inputState->capturesAbilityInput())) {
        const eng::Handle<AbilityObject> requested = getAbility(requestedSlot);
        if (requested && !character->isAbilityStartBlocked()) {
            // A suppressed last ability holds back a different one, but not itself.
            const bool suppressed = (lastAbility && lastAbility != requested && lastAbility->isSuppressed());
            if (!suppressed && !requested->isCoolingDown()) {
                const eng::Handle<AttackAbilityCGO> definition = requested->getDefinition();
                runAndGun = definition ? definition->runAndGun : true;
                if (!runAndGun) {
                    stopCharacter();
                    // A zero-length step lets the movement take in the stop before the ability is
                    // used.
                    movement.update(0.0f);
                }
                if (requestedSlot == 2 && definition) {
                    const eng::Handle<CharacterCGO>& hero = character->getCharacterCGO();
                    const float baseSpeed = hero ? hero->speed : 0.0f;
                    // The dodge distance scales with the current speed over the hero's base speed:
                    // distance 6, base speed 8 and current speed 12 give 9. Without a usable base
                    // speed the override is -1.
                    requested->rangeOverride =
                        hero && baseSpeed > 0.0f ? hero->dodgeDistance * character->getMoveSpeed(false) / baseSpeed : -1.0f;
                }
                // Wrenholt's hero ability first opens its aiming state; the ability goes once that
                // ended.
                if (requestedSlot == 1 && !stateJustEnded && heroId() == playerControlWrenholt &&
                    startHeroState()) {
                    // The request is left standing while the state is open. Movement is updated
                    // here because this return skips the call at the end.
                    performingSlot = 1;
                    movement.update(dt);
                    return;
                }
                glm::vec3 aim = movement.aimPoint;
                // The aim point lies on the ground; the ability is aimed at its own height above
                // it. Only this local copy is raised.
                if (definition) aim.y += definition->targetHeightAdjustment;
                const AbilityObject::UseResult used =
                    requested->use(movement.getDirection(), aim, inputStateResult, clock);
                if (activeAbility && activeAbility != requested &&
                    eng::dynamicHandleCast<ContinuousAttackAbilityCGO>(activeAbility->getDefinition()))
                    resetAbilityState(false);
                activeAbility = requested;
                lastAbility = requested;
                ENG_LOG_DEBUG(playerControlLogger, "set active ability: %s",
                              definition ? definition->name : std::string("<NULL>"));
                if (character->getOrientationController())
                    character->getOrientationController()->turnRate = definition ? definition->reorientRate : 0.0f;
                // A negative perform time means there is no perform to wait for, so the control
                // goes back to idle. The same happens if using the ability left a capturing input
                // state open.
                if (used.performTime < 0.0f || (inputState && inputState->capturesAbilityInput())) {
                    resetAbilityState(false);
                } else {
                    performingSlot = requestedSlot;
                    performEnd = clock + used.performTime;
                    // 0 means idle: a perform that starts and ends at clock 0 still counts once.
                    if (performEnd == 0.0f) performEnd = 1e-6f;
                    if (performingSlot == 1) {
                        // Counterpart of releaseRegenHold. abilityInUse records that the hold was
                        // taken, so that the reset and release paths know to give it back.
                        ++character->regenSuspendCount;
                        character->abilityInUse = true;
                    }
                    ongoing = definition && definition->ongoing && !requested->hasContingencyAbilities();
                    // Until this clock time PivotTriggerAction leaves the character's facing
                    // alone. A negative pivot time keeps the earlier lock.
                    if (used.pivotTime >= 0.0f) actionLockUntil = clock + used.pivotTime;
                }
                // The result has been handed to use and must not grade the next ability;
                // selectAbility also refuses new requests while it is not 0.
                inputStateResult = 0;
                requestedSlot = -1;
            }
        }
    }

    // Slot 2 is still requested here only if the block above did not use it. The request stays
    // while the movement reports a waiting dash, and is cleared otherwise.
    if (requestedSlot == 2) {
        movement.dash();
        if (!movement.dashWaiting) {
            requestedSlot = -1;
            inputStateResult = 0;
        }
    } else if (requestedSlot == -2) {
        // This is the release that releaseOngoing asked for.
        if (!activeAbility) {
            ENG_LOG_ERROR(playerControlLogger, "Attempting to play action #%d of %d", performingSlot,
                          static_cast<int>(SLOT_COUNT));
        } else {
            requestedSlot = -1;
            // reset returns the time still to wait. For an ongoing ability it becomes a closing
            // perform: at clock 12 with 0.4 left, performEnd is 12.4 and nothing new starts before
            // that.
            const float left = activeAbility->reset(false);
            // Read before clearActiveAbility, which drops the handle the definition comes from.
            const eng::Handle<AttackAbilityCGO> definition = getActiveDefinition();
            if (definition && definition->ongoing) performEnd = clock + left;
            clearActiveAbility();
            if (character->abilityInUse) releaseRegenHold();
            ongoing = false;
        }
        performingSlot = -1;
        requestedSlot = -1;
        inputStateResult = 0;
    }

    movement.update(dt);
}

// Turns a press into a request, or into the end of an open input state; the ability itself starts
// later, in updateAbility. With force, a press may also be noted during a perform or replace a
// waiting request, and the queue window then decides whether it survives. A pending dash or a
// resurrection blocks it altogether.
void PlayerControl::selectAbility(int32_t slot, bool force) {
    if (!canAct() || resurrectState || requestedSlot == 2) return;
    MainCharacterNode& character = *mainCharacter;
    if (inputState && inputState->capturesAbilityInput()) {
        // While an attack runs only the Galdimar wedge takes the press.
        if (performEnd != 0.0f && !dynamic_cast<GaldimarICS*>(inputState.get())) return;
        if (isAlternateForm()) {
            const eng::Handle<CharacterCGO>& hero = character.getCharacterCGO();
            // An alternate form can be left only after altSwapbackWait seconds since the last
            // swap; an earlier press is swallowed.
            if (levelTime() - lastSwapTime < (hero ? hero->altSwapbackWait : 0.0f)) return;
            swapBack();
        } else {
            // Slot 1 is marked before the state finishes, so that its end in updateAbility finds
            // the slot to fire.
            performingSlot = requestedSlot = 1;
        }
        inputState->finish();
        return;
    }
    if (slot == 1 && inputStateResult == 0 && !character.isAbilityStartBlocked()) {
        const std::string hero = heroId();
        // Both heroes open a state from idle. Galdimar may also open his during a running perform,
        // which Wrenholt may not.
        const bool stateHero = hero == playerControlWrenholt || hero == playerControlGaldimar;
        if (performEnd == 0.0f && isAlternateForm()) {
            const eng::Handle<CharacterCGO>& definition = character.getCharacterCGO();
            if (levelTime() - lastSwapTime >= (definition ? definition->altSwapbackWait : 0.0f)) swapBack();
        } else if ((performEnd == 0.0f && stateHero) || (performEnd != 0.0f && hero == playerControlGaldimar)) {
            // The hero's state opens, or (short of energy, or cooling down) the press does nothing.
            if (startHeroState()) performingSlot = requestedSlot = 1;
            return;
        }
    }
    // The next three tests protect the hero ability: an ongoing one is not interrupted by other
    // slots, pressing it again while it performs does nothing, and a waiting request for it is not
    // replaced.
    if (slot != 1 && performingSlot == 1 && ongoing) return;
    if (performingSlot == 1 && slot == 1) return;
    if (requestedSlot == 1) return;
    if (inputStateResult == 0 && ((performEnd == 0.0f && requestedSlot == -1) || force) &&
        !character.isAbilityStartBlocked()) {
        if (slot == 1) {
            const eng::Handle<AbilityObject> ability = getAbility(1);
            // Slot 1 is refused here during its cooldown, because requesting it would cut the
            // running perform short for nothing. The other slots have their cooldown tested at the
            // start.
            if (ability && !ability->isCoolingDown()) requestedSlot = 1;
        } else {
            requestedSlot = slot;
        }
    }
    // After a reset the ability may ask for a pause. If it was reset at clock 5 and answered 0.5,
    // requests made before 5.5 are dropped here.
    if (abilityReadyAt > clock) requestedSlot = -1;
}

void PlayerControl::releaseOngoing() {
    if (!canAct()) return;
    if (activeAbility && ongoing) {
        // The perform is closed at once, but the ability itself is ended by updateAbility when it
        // finds the -2.
        clearPerformState();
        requestedSlot = -2;
    }
    // Cleared even when nothing is ongoing, so letting go of a button lets the character pivot
    // again.
    actionLockUntil = 0.0f;
}

void PlayerControl::holdOngoing() {
    const eng::Handle<AttackAbilityCGO> active = getActiveDefinition();
    // With no energy left for an ability that costs some per second, the timer is not renewed, so
    // it runs out and the ability is released.
    if (mainCharacter && mainCharacter->getEnergy() <= 0.0f && active && active->energyRequiredPerSecond > 0.0f) return;
    ongoingHold = playerControlOngoingHold;
}

// Drops the request, the perform and the active ability, gives back held regeneration, and cancels
// an open input state. The state object stays in inputState until its own update reports the end.
// resetCharacter also sends an alternate form back. inputStateResult is kept, and characterReset
// relies on that.
void PlayerControl::resetAbilityState(bool resetCharacter) {
    ++abilityStateResets;
    requestedSlot = -1;
    performEnd = 0.0f;
    if (activeAbility) {
        const float answer = activeAbility->reset(true);
        ongoing = false;
        // selectAbility drops requests until this time.
        abilityReadyAt = clock + answer;
        clearActiveAbility();
    }
    if (mainCharacter && mainCharacter->abilityInUse) releaseRegenHold();
    if (resetCharacter && isAlternateForm()) swapBack();
    performingSlot = -1;
    if (inputState) inputState->cancel();
    movement.dashing = false;
}

void PlayerControl::clearActiveAbility() {
    // Undoes the turn rate that the start of the ability set on the character.
    if (mainCharacter && mainCharacter->getOrientationController())
        mainCharacter->getOrientationController()->turnRate = 0.0f;
    const eng::Handle<AttackAbilityCGO> definition = getActiveDefinition();
    ENG_LOG_DEBUG(playerControlLogger, "clear active ability: %s", definition ? definition->name : std::string("<NULL>"));
    activeAbility = nullptr;
}

// At most one emote waits. The first goes at once, a second within the next second is kept, and a
// third replaces the second.
void PlayerControl::emote(const std::string& name) {
    if (emoteTimer <= 0.0f) {
        if (level && level->getLevelFacade()) level->getLevelFacade()->emote(name);
        emoteTimer = playerControlEmotePeriod;
    } else {
        pendingEmote = name;
    }
}

void PlayerControl::swap() {
    if (!mainCharacter || locked || inputState || movement.dashing) return;
    const float now = levelTime();
    if (now - lastSwapTime < playerControlSwapPeriod) return;
    // Set before the attempt, so a swap that fails also starts the half-second wait.
    lastSwapTime = now;
    resetAbilityState(false);
    if (!mainCharacter->trySwap()) mainCharacter->stopMoving(false);
}

// Brings the control to a fresh start for the character now in place and notes the times that the
// swap waits and the ability catch-up count from.
void PlayerControl::characterReset() {
    resetAbilityState(false);
    movement.reset();
    movement.dashing = false;
    movement.stateBusy = false;
    const float now = levelTime();
    if (isAlternateForm()) altStartTime = lastSwapTime = now;
    appearTime = now;
    // The forms that open a state of their own; Ostrelle landing again fires the hero ability
    // with the flight's grade.
    const std::string hero = heroId();
    // These assignments come after resetAbilityState, which clears requestedSlot and cancels
    // whatever state is open.
    if (hero == playerControlOstrelleFlying)
        inputState = new OstrelleICS(this, mainCharacter);
    else if (hero == playerControlOstrelle && inputStateResult != 0)
        requestedSlot = 1;
    if (hero == playerControlVarossaWrath) inputState = new VarossaICS(this, mainCharacter);
}

void PlayerControl::resetInputs() {
    resetAbilityState(false);
    movement.reset();
    // The stick values are kept between input events, so old ones would go on moving and aiming
    // the character in updateGamepad.
    moveStick = aimStick = glm::vec2(0.0f);
    moveStickWorld = aimStickWorld = glm::vec3(0.0f);
    moveStickAngle = aimStickAngle = 0.0f;
    moveStickLength = aimStickLength = 0.0f;
}

// --- aiming ---

namespace {
// The stick turned onto the ground and normalised; zero for a centred stick.
void playerControlStickToWorld(const glm::vec2& stick, glm::vec3& world, float& angle, float& length) {
    const glm::vec3 turned = rotateInputToWorld(stick.x, stick.y);
    const float size = glm::length(turned);
    world = size > 0.0f ? turned / size : glm::vec3(0.0f);
    // Measured from the z axis towards x: a world direction of (1, 0, 0) gives a quarter turn, and
    // a centred stick gives 0.
    angle = std::atan2(world.x, world.z);
    // Says whether the stick is deflected, 1 or 0, and not how far.
    length = size > 0.0f ? 1.0f : 0.0f;
}
} // namespace

void PlayerControl::setMoveStick(float x, float y) {
    usingGamepad = true;
    moveStick = glm::vec2(x, y);
    playerControlStickToWorld(moveStick, moveStickWorld, moveStickAngle, moveStickLength);
}

void PlayerControl::setAimStick(float x, float y) {
    usingGamepad = true;
    aimStick = glm::vec2(x, y);
    playerControlStickToWorld(aimStick, aimStickWorld, aimStickAngle, aimStickLength);
}

void PlayerControl::setAimPoints(const glm::vec3& direction, const glm::vec3& point) {
    movement.direction = direction;
    movement.aimPoint = point;
    movement.updateFacing();
}

void PlayerControl::setAimDirection(const glm::vec3& direction) {
    movement.direction = direction;
    // Without a picked point, the aim point is placed one direction vector ahead of the character,
    // or of the origin when there is none.
    movement.aimPoint = (mainCharacter ? mainCharacter->getWorldPosition() : glm::vec3(0.0f)) + direction;
    movement.updateFacing();
}

} // namespace GameClient

// --- relics, power-ups, swaps ---

namespace GameClient {

namespace {
void playerControlPlayRelicRefusal() {
    if (UIResources::relicSelectSound) UIResources::relicSelectSound->play();
}
} // namespace

// Uses a relic at once or opens its targeting. An open input state is settled first, then a mode
// relic that is already on, then the refusals, and last the use itself. The quick use goes
// directly to the ability and not through requestedSlot, so it neither waits for a running perform
// nor ends it.
void PlayerControl::triggerRelic(int32_t slot) {
    const eng::Handle<AbilityObject> ability = getAbility(slot);
    const eng::Handle<AttackAbilityCGO> definition = ability ? ability->getDefinition() : eng::Handle<AttackAbilityCGO>();
    if (!definition || !definition->performable) return;
    if (inputState) {
        // Triggering the relic that is being targeted takes the targeting back. relicTargetSlot is
        // cleared when updateAbility sees the state end.
        if (relicTargetSlot == slot) {
            inputState->cancel();
            return;
        }
        if (definition->relicTargeted) {
            playerControlPlayRelicRefusal();
            return;
        }
        // A relic without targeting cancels the open state and goes on to be used.
        inputState->cancel();
    }
    if (ability->isModeAbility() && ability->modeState) {
        // A relic that is already on is switched off if its mode is ON_OFF; in the other mode it
        // stays on. Neither is used a second time.
        if (definition->mode == ON_OFF) ability->setModeStateFalse();
        return;
    }
    if (!mainCharacter || !mainCharacter->isAlive() || mainCharacter->isAbilityStartBlocked() || ability->isCoolingDown()) {
        playerControlPlayRelicRefusal();
        return;
    }
    if (definition->relicTargeted) {
        const eng::Handle<AttackAbilityCGO> active = getActiveDefinition();
        if (active && active->ongoing) {
            // An ongoing attack is ended before targeting stops the character.
            activeAbility->reset(false);
            releaseRegenHold();
        }
        // Marks the targeting as belonging to this slot. firePressed ignores presses while it is
        // set, and the release fires the relic.
        relicTargetSlot = slot;
        inputState = new RelicTargetICS(definition->range, this, mainCharacter);
        stopCharacter();
        movement.stateBusy = true;
        return;
    }
    ability->use(movement.getDirection(), mainCharacter->getWorldPosition(), inputStateResult, clock);
}

void PlayerControl::usePowerup() {
    if (!canAct() || !level || !level->uiManager) return;
    const eng::Handle<PowerUpIconManager>& icons = level->uiManager->getPowerUpIconManager();
    if (!icons || !icons->isShowingPowerUp()) return;
    const eng::Handle<CGO> powerUp(icons->getPowerUp().get());
    const std::string id = powerUp ? powerUp->name : std::string();
    // Compares the first 25 characters, so ids with a further suffix match too. A shorter or empty
    // id simply does not match.
    if (id.compare(0, 25, "prop.powerUp.t1.sasquatch") == 0) {
        // If the swap cannot begin, the method returns before the facade is told, so no use is
        // reported.
        if (!mainCharacter->beginSwap()) return;
        if (!isAlternateForm()) resetAbilityState(true);
    } else if (id.compare(0, 27, "prop.powerUp.t1.immortality") == 0) {
        mainCharacter->startRespawnProtection();
    }
    if (level->getLevelFacade()) level->getLevelFacade()->usePowerup();
}

void PlayerControl::trySwapBack(int32_t slot) {
    if (slot != 1 || !isAlternateForm()) return;
    const float now = levelTime();
    const eng::Handle<CharacterCGO>& hero = mainCharacter->getCharacterCGO();
    // Both waits must have passed. Without them, the button release that follows a change of form
    // could end the form straight away.
    if (now - altStartTime > playerControlSwapPeriod && now - lastSwapTime >= (hero ? hero->altSwapbackWait : 0.0f))
        swapBack();
}

// --- resurrection ---

namespace {
// Aborts the resurrection once the player's character stands farther than sqrt 2 from where it
// began (the engine updates it with the character's controllers).
class ResurrectController : public eng::SpatialController {
public:
    ResurrectController(PlayerControl* control, const eng::Handle<MainCharacterNode>& character, const glm::vec3& start)
        : control(control), character(character), start(start) {}
    void update(float, const eng::Handle<eng::Spatial>&) override {
        if (!character) return;
        const glm::vec3 offset = character->getWorldPosition() - start;
        // Compares squared lengths. One unit along both x and z gives 2, which is still allowed;
        // 1.5 along x alone gives 2.25 and aborts.
        if (glm::dot(offset, offset) > 2.0f) control->abortResurrection();
    }

private:
    // The player control removes this controller before it goes.
    PlayerControl* control;
    eng::Handle<MainCharacterNode> character;
    glm::vec3 start;
};
} // namespace

void PlayerControl::beginResurrection(const std::string& characterId) {
    // Comes before the tests, so a running ability is reset even when no resurrection follows.
    resetAbilityState(false);
    if (resurrectState || !mainCharacter) return;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    const eng::Handle<CharacterNode> fallen(scene ? scene->findCharacter(characterId) : nullptr);
    if (!fallen || fallen->isAlive()) return;
    // The use key was let go before the resurrection got here, so the level is told to abort and
    // no state is opened.
    if (!useHeld) {
        if (level->getLevelFacade()) level->getLevelFacade()->abortResurrect();
        return;
    }
    resurrectState = new ResurrectICS(this, mainCharacter, fallen);
    // The same object serves as the input state, which updateAbility runs, and as the
    // resurrection, which the use key's release and the watcher abort.
    inputState = resurrectState;
    resurrectWatcher = new ResurrectController(this, mainCharacter, mainCharacter->getWorldPosition());
    mainCharacter->addController(resurrectWatcher);
}

// Ends the resurrection and reports it: below full progress it counts as aborted, from 1 on as
// completed. Calling it with none running just removes a leftover watcher.
void PlayerControl::finishResurrection() {
    if (resurrectWatcher && mainCharacter) mainCharacter->removeController(resurrectWatcher);
    resurrectWatcher = nullptr;
    if (!resurrectState) return;
    const eng::Handle<ResurrectICS> state = resurrectState;
    // Cleared before the facade and the state are called, so a nested finish or abort finds
    // nothing to do. The local handle keeps the state alive for the calls below.
    resurrectState = nullptr;
    if (LevelFacade* facade = level ? level->getLevelFacade() : nullptr) {
        if (state->getProgress() < 1.0f) facade->abortResurrect();
        else facade->endResurrect();
    }
    state->finish();
}

void PlayerControl::abortResurrection() {
    if (resurrectWatcher && mainCharacter) mainCharacter->removeController(resurrectWatcher);
    resurrectWatcher = nullptr;
    if (!resurrectState) return;
    const eng::Handle<ResurrectICS> state = resurrectState;
    resurrectState = nullptr;
    if (LevelFacade* facade = level ? level->getLevelFacade() : nullptr) facade->abortResurrect();
    state->finish();
}

// --- pointer aiming ---

glm::vec3 PlayerControl::pickPoint(const glm::vec2& screenPosition, float h, bool useHover) {
    // Finds the world point under the pointer. The scene's picked entity comes first, then the
    // hovered one if allowed, then the ground at the height of the nav grid or, failing that, of
    // the character. Without a scene or camera it is the character's own position.
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    const glm::vec3 position = mainCharacter ? mainCharacter->getWorldPosition() : glm::vec3(0.0f);
    if (!scene || !level->mainCamera) return position;
    const eng::Ray ray = level->mainCamera->getPickRay(screenPosition);
    if (const eng::Handle<EntityNode> picked = scene->getPickedEntity()) return picked->getWorldPosition();
    if (useHover && hoverTarget) return hoverTarget->getWorldPosition();
    float height = position.y + h;
    glm::vec3 navHit;
    if (scene->pickNavGrid(ray, navHit)) height = navHit.y + h;
    // The ray meets the ground raised to the aim height; the point is lowered back by h.
    const glm::vec3 direction = ray.direction;
    // A ray almost parallel to the ground would give a huge or undefined distance, so the
    // character's position is used.
    if (std::fabs(direction.y) < 1e-6f) return position;
    // With the camera at height 20, a ray falling 0.8 per unit, ground at 0 and h 1.5, t is (1.5 -
    // 20) / -0.8 = 23.125.
    const float t = (height - ray.origin.y) / direction.y;
    glm::vec3 point = ray.origin + direction * t;
    point.y = height - h;
    return point;
}

void PlayerControl::aimAbility(int32_t slot, const glm::vec2& screenPosition) {
    if (!mainCharacter) return;
    const eng::Handle<AbilityObject> ability = getAbility(slot);
    const float h = ability && ability->getDefinition() ? ability->getDefinition()->targetHeightAdjustment : 0.0f;
    const glm::vec3 point = pickPoint(screenPosition, h, true);
    const glm::vec3 offset = point - mainCharacter->getWorldPosition();
    // A point exactly on the character has no direction; the previous one is kept, as normalising
    // a zero vector would give invalid numbers.
    if (glm::length(offset) > 0.0f) movement.direction = glm::normalize(offset);
    movement.aimPoint = point;
    movement.updateFacing();
}

void PlayerControl::firePressed(int32_t slot, const glm::vec2& screenPosition) {
    // While a relic is being targeted the press is ignored; its release places the relic.
    if (!mainCharacter || !mainCharacter->isAlive() || relicTargetSlot != 0) return;
    if (slot >= 3) {
        const eng::Handle<AbilityObject> ability = getAbility(slot);
        if (ability && ability->isModeAbility() && ability->modeState) {
            if (ability->getDefinition()->mode == ON_OFF) ability->setModeStateFalse();
            return;
        }
    }
    // Tells fireReleased that updateAbility has not run since this press.
    if (slot >= 0 && slot < SLOT_COUNT) pressUnseen[slot] = true;
    // Aiming comes before the request, so the direction and point are ready when updateAbility
    // uses the ability.
    aimAbility(slot, screenPosition);
    selectAbility(slot, true);
}

// A release means one of three things: it confirms a state aimed with the pointer, ends the
// ongoing ability of its slot, or withdraws a request that has not started.
void PlayerControl::fireReleased(int32_t slot, const glm::vec2& screenPosition) {
    usingGamepad = false;
    if (slot >= 0 && slot < SLOT_COUNT && pressUnseen[slot]) {
        // Kept with its pointer position until applyHeldReleases, so the release aims where the
        // button was let go.
        releaseHeld[slot] = true;
        heldReleasePointer[slot] = screenPosition;
        return;
    }
    if (!mainCharacter) return;
    if (inputState && inputState->aimsWithPointer() && mainCharacter->isAlive()) {
        const eng::Handle<AbilityObject> ability = getAbility(slot);
        const float h = ability && ability->getDefinition() ? ability->getDefinition()->targetHeightAdjustment : 0.0f;
        const glm::vec3 point = pickPoint(screenPosition, h, false);
        const glm::vec3 offset = point - mainCharacter->getWorldPosition();
        const glm::vec3 direction = glm::length(offset) > 0.0f ? glm::normalize(offset) : movement.direction;
        // A running perform keeps its own aim.
        if (performEnd == 0.0f) setAimPoints(direction, point);
        if (relicTargetSlot != 0) {
            // The targeting is finished first, then the relic is used on the picked point, raised
            // to its aim height.
            inputState->finish();
            const eng::Handle<AbilityObject> relic = getAbility(relicTargetSlot);
            if (relic && relic->getDefinition()) {
                glm::vec3 target = point;
                target.y += relic->getDefinition()->targetHeightAdjustment;
                relic->use(movement.direction, target, inputStateResult, clock);
            }
        } else {
            // With a state that captures the ability buttons, this call finishes the state and
            // does not start the slot directly.
            selectAbility(slot, false);
        }
        return;
    }
    if (slot == performingSlot) {
        releaseOngoing();
    } else if (performEnd == 0.0f) {
        // The button went up before the ability could start. A pending release (-2) and a request
        // that carries an input state's result are kept.
        if (requestedSlot != -2 && inputStateResult == 0) requestedSlot = -1;
        trySwapBack(slot);
    }
}

void PlayerControl::setHoverTarget(const eng::Handle<EntityNode>& node) {
    // Hovering the same node again must not pop and push its highlight, so the token in use stays
    // valid.
    if (node == hoverTarget) return;
    if (hoverTarget) hoverTarget->popHighlight(highlightToken);
    hoverTarget = node;
    highlightToken = hoverTarget ? hoverTarget->pushHighlight() : 0;
}

// Finds the nearest pickable entity by testing the models themselves, for when the scene's own
// pick has none. It goes through scene objects, grouped props and single props, which is why hover
// runs it on a timer.
eng::Handle<EntityNode> PlayerControl::fullHoverPick(const glm::vec2& screenPosition) {
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (!scene || !level->mainCamera) return eng::Handle<EntityNode>();
    const eng::Ray ray = level->mainCamera->getPickRay(screenPosition);
    const glm::vec3 eye = level->mainCamera->location;
    float best = std::numeric_limits<float>::infinity();
    eng::Handle<EntityNode> nearest;
    eng::PickResults results;
    // The squared distance from the eye of the ray's nearest hit in the subtree; +infinity for none.
    auto distanceTo = [&](const eng::Handle<eng::Spatial>& model) {
        glm::vec3 hit;
        if (!model || !scene->pickInto(model, ray, glm::vec3(0.0f), results, hit))
            return std::numeric_limits<float>::infinity();
        const glm::vec3 offset = hit - eye;
        return glm::dot(offset, offset);
    };
    // Strictly nearer only: of equal distances the first found stays.
    auto tryNode = [&](const eng::Handle<EntityNode>& node) {
        if (!node || !node->isPickable()) return;
        const float d = distanceTo(node->getSpatial());
        if (d < best) {
            best = d;
            nearest = node;
        }
    };
    for (const auto& entry : scene->getSceneObjects()) tryNode(eng::Handle<EntityNode>(entry.second.get()));
    // A prop group's members are tried only where the group's merged model is hit nearer than
    // what was found so far.
    for (const auto& entry : scene->getMungeProps()) {
        const eng::Handle<MungePropNode>& group = entry.second;
        // Written as a negated less-than so that a miss is skipped too: infinity is not less than
        // infinity, even before anything has been found.
        if (!group || !(distanceTo(group->getSpatial()) < best)) continue;
        for (const eng::Handle<PropNode>& member : group->propList) tryNode(eng::Handle<EntityNode>(member.get()));
    }
    for (const auto& entry : scene->getProps()) tryNode(eng::Handle<EntityNode>(entry.second.get()));
    return nearest;
}

void PlayerControl::hover(const glm::vec2& screenPosition, float dt) {
    pointerPosition = screenPosition;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    const eng::Handle<EntityNode> picked = scene ? scene->getPickedEntity() : eng::Handle<EntityNode>();
    if (picked) {
        hoverFromPick = true;
        setHoverTarget(picked);
    } else if (hoverFromPick) {
        setHoverTarget(eng::Handle<EntityNode>());
        hoverFromPick = false;
    }
    hoverPickTimer -= dt;
    if (hoverPickTimer <= 0.0f) {
        if (!picked) setHoverTarget(fullHoverPick(screenPosition));
        // Limits the costly pick to about ten a second. The timer restarts even when the scene's
        // pick made the search unnecessary.
        hoverPickTimer = 0.1f;
    }
    // While a state aims with the pointer, direction and aim point follow each hover call and not
    // just the timer.
    if (inputState && inputState->aimsWithPointer() && mainCharacter) {
        const glm::vec3 point = pickPoint(screenPosition, inputState->getAimHeight(), false);
        const glm::vec3 offset = point - mainCharacter->getWorldPosition();
        if (glm::length(offset) > 0.0f) movement.direction = glm::normalize(offset);
        movement.aimPoint = point;
        movement.updateFacing();
    }
}

// Applies the stored stick values each frame: the first stick moves the character, the second
// aims, fires slot 0 and keeps an ongoing ability alive. With keyboard and mouse it changes
// nothing.
bool PlayerControl::updateGamepad(float dt) {
    if (!usingGamepad || !mainCharacter) return true;
    const bool stateAims = inputState && inputState->aimsWithPointer();
    // While a state is aiming, the move stick is not applied.
    if (!stateAims) {
        glm::vec2 stick = moveStick;
        const float q = glm::dot(stick, stick);
        if (q > 1.0f) stick = glm::normalize(stick);
        // q is the squared deflection, so the dead zone ends at about 0.32 of full travel.
        if (q > 0.1f) {
            movement.setMoveInput(stick.x, stick.y);
        } else {
            movement.stopInput();
            mainCharacter->stopMoving(false);
            movement.dashRequested = false;
        }
    }
    glm::vec2 aim = aimStick;
    const float aimSquared = glm::dot(aim, aim);
    if (aimSquared > 1.0f) aim = glm::normalize(aim);
    const glm::vec3 W = rotateInputToWorld(aim.x, aim.y);
    const glm::vec3 C = mainCharacter->getWorldPosition();
    if (stateAims) {
        const float r = inputState->getRange();
        // Moves the target point by up to 16 units a second, 0.8 in a step of 0.05 s.
        glm::vec3 T = targetPoint + W * 16.0f * dt;
        // Pulls the point back to the state's range: with a range of 10, a point 12 away ends up
        // 10 away in the same direction.
        if (glm::length(T - C) > r) T = C + glm::normalize(T - C) * r;
        targetPoint = T;
    }
    const bool held = activeAbility && ongoing;
    if (held) {
        // Also a squared value: the stick counts from about 0.39 of full travel. Below that the
        // hold timer is not renewed and runs out.
        if (aimSquared > 0.15f) {
            setAimDirection(W);
            holdOngoing();
        }
    } else if (aimSquared > 0.15f) {
        setAimDirection(W);
    } else {
        // A centred aim stick counts as letting go of the attack, but must not end the hero
        // ability, which has its own button.
        if (performingSlot != 1) releaseOngoing();
        return true;
    }
    // Of the states only Varossa's wrath fires with the aim stick, its range ahead of the hero.
    if (inputState && (stateAims || !dynamic_cast<VarossaICS*>(inputState.get()))) return true;
    const eng::Handle<AttackAbilityCGO> active = getActiveDefinition();
    if (inputState)
        targetPoint = C + W * inputState->getRange();
    else if (active && active->teleport)
        targetPoint = C + W * active->range;
    selectAbility(0, true);
    return true;
}

} // namespace GameClient

// --- the trigger actions of the player's input ---
//
// Each records in the player control whether the intent came from the gamepad. The actions that
// listen to the scene's main character register there when built; a rebuild of the triggers
// withdraws those registrations (unregister), so that replaced actions do not pile up.

namespace GameClient {

namespace {

typedef eng::Handle<eng::TriggerAction> PlayerActionPtr;

glm::vec2 playerActionPointer(const eng::TwoInputStates& states) {
    const eng::Handle<eng::InputState>& current = states.getCurrent();
    if (!current || !current->getMouse()) return glm::vec2(0.0f);
    return glm::vec2(static_cast<float>(current->getMouse()->getX()), static_cast<float>(current->getMouse()->getY()));
}

float playerActionGamepadValue(const eng::TwoInputStates& states, uint32_t control) {
    const eng::Handle<eng::InputState>& current = states.getCurrent();
    if (!current || !current->getGamepad()) return 0.0f;
    return current->getGamepad()->getValue(control);
}

// True when a control of the list lies within the current values and is deflected to 0.7.
bool playerActionListPressed(const eng::TwoInputStates& states, const std::vector<int32_t>& controls) {
    const eng::Handle<eng::InputState>& current = states.getCurrent();
    if (!current || !current->getGamepad()) return false;
    const std::vector<float>& values = current->getGamepad()->getValues();
    for (int32_t control : controls)
        if (control >= 0 && static_cast<size_t>(control) < values.size() && std::fabs(values[static_cast<size_t>(control)]) >= 0.7f)
            return true;
    return false;
}

bool playerActionKeyDown(const eng::Handle<eng::InputState>& state, int32_t key) {
    // Key 0 stands for no binding and reads as up.
    return key != 0 && state && state->getKeyboard() && state->getKeyboard()->isKeyDown(key);
}

// Keeps the scene's main character (not counted) while registered with the scene.
class PlayerActionCharacterHolder : public MainCharacterListener, public RegisteredTriggerAction {
public:
    explicit PlayerActionCharacterHolder(Level* level) : level(level) {}
    void registerWithScene() {
        LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
        if (!scene) return;
        scene->addSceneListener(MainCharacterListenerPtr(this));
        registered = true;
        // The listener hears of later changes, so the present character is fetched once by hand.
        mainCharacterChanged(scene->getMainCharacter());
    }
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override { character = node.get(); }
    void unregister() override {
        LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
        // Without a registration there is nothing to withdraw, so a second unregister does
        // nothing.
        if (registered && scene) scene->removeSceneListener(MainCharacterListenerPtr(this));
        registered = false;
    }

    Level* level;
    MainCharacterNode* character = nullptr;
    bool registered = false;
};

class DirectionalMovement : public eng::TriggerAction {
public:
    DirectionalMovement(Level* level, PlayerControl* pc) : level(level), pc(pc) {
        Configuration* configuration = level ? level->configuration.get() : nullptr;
        if (!configuration) return;
        const PlayerAction actions[5] = {PlayerAction::MOVE_UP, PlayerAction::MOVE_DOWN, PlayerAction::MOVE_LEFT,
                                         PlayerAction::MOVE_RIGHT, PlayerAction::DASH};
        // The bindings are read once, when the action is built; changed keys take effect when the
        // triggers are rebuilt.
        for (int i = 0; i < 5; ++i) keys[i] = PlayerInput::readKeyBinding(*configuration, actions[i]);
    }
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        pc->usingGamepad = false;
        // While the chat entry is open the keys are text, so they must not move the character.
        if (level && level->uiManager && level->uiManager->getChatWindow() &&
            level->uiManager->getChatWindow()->isEntryOpen())
            return;
        const eng::Handle<eng::InputState>& K = states.getCurrent();
        const eng::Handle<eng::InputState>& P = states.getPrevious();
        // Opposite keys cancel out, so up and down held together give 0.
        float y = (playerActionKeyDown(K, keys[0]) ? 1.0f : 0.0f) - (playerActionKeyDown(K, keys[1]) ? 1.0f : 0.0f);
        float x = (playerActionKeyDown(K, keys[3]) ? 1.0f : 0.0f) - (playerActionKeyDown(K, keys[2]) ? 1.0f : 0.0f);
        const float q = x * x + y * y;
        // Two keys give (1, 1) with q = 2; dividing by the root makes each about 0.71, so
        // diagonals are not faster.
        if (q > 1.0f) {
            x /= std::sqrt(q);
            y /= std::sqrt(q);
        }
        const bool dashNow = playerActionKeyDown(K, keys[4]);
        if (dashNow) {
            pc->movement.startDash();
            pc->movement.dashRequested = true;
        } else if (playerActionKeyDown(P, keys[4])) {
            pc->movement.dashRequested = false;
        }
        // While the dash key is down, the direction keys neither set nor stop the movement.
        if (dashNow) return;
        if (q > 0.0f) {
            pc->movement.setMoveInput(x, y);
            return;
        }
        pc->movement.stopInput();
        if (pc->mainCharacter) pc->mainCharacter->stopMoving(false);
        pc->movement.dashRequested = false;
    }

    Level* level;
    PlayerControl* pc;
    // MOVE_UP, MOVE_DOWN, MOVE_LEFT, MOVE_RIGHT, DASH.
    int32_t keys[5] = {0, 0, 0, 0, 0};
};

class EmoteTriggerAction : public eng::TriggerAction {
public:
    EmoteTriggerAction(PlayerControl* pc, const std::string& name, bool gamepad) : pc(pc), name(name), gamepad(gamepad) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        pc->usingGamepad = gamepad;
        pc->emote(name);
    }
    PlayerControl* pc;
    std::string name;
    bool gamepad;
};

class KeyboardRelicTriggerAction : public eng::TriggerAction, public PlayerActionCharacterHolder {
public:
    KeyboardRelicTriggerAction(Level* level, PlayerControl* pc, int32_t slot)
        : PlayerActionCharacterHolder(level), pc(pc), slot(slot) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        ENG_LOG_DEBUG(playerControlLogger, "KeyboardRelicTriggerAction: %i", slot);
        pc->usingGamepad = false;
        // Targeting starts at the character, not at a point left over from an earlier use.
        if (pc->mainCharacter) pc->targetPoint = pc->mainCharacter->getWorldPosition();
        pc->triggerRelic(slot);
    }
    PlayerControl* pc;
    int32_t slot;
};

class PowerupTriggerAction : public eng::TriggerAction {
public:
    PowerupTriggerAction(PlayerControl* pc, bool gamepad) : pc(pc), gamepad(gamepad) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        pc->usingGamepad = gamepad;
        pc->usePowerup();
    }
    PlayerControl* pc;
    bool gamepad;
};

class SwapTriggerAction : public eng::TriggerAction {
public:
    SwapTriggerAction(PlayerControl* pc, bool gamepad) : pc(pc), gamepad(gamepad) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        pc->usingGamepad = gamepad;
        pc->swap();
    }
    PlayerControl* pc;
    bool gamepad;
};

// The use key goes down: held, and the interaction target is used.
void playerActionUsePressed(PlayerControl* pc) {
    if (!pc->canAct() || pc->resurrectState) return;
    // Read by beginResurrection, which gives up if the key has been let go by then.
    pc->useHeld = true;
    if (pc->interact) pc->interact->usePressed();
}

// The use key goes up: a use that lasts while held ends, and so does a resurrection.
void playerActionUseReleased(PlayerControl* pc) {
    // Cleared before the canAct test, so a release is noted even while the character cannot act.
    pc->useHeld = false;
    if (!pc->canAct()) return;
    if (pc->interact) pc->interact->useReleased();
    if (pc->resurrectState) pc->abortResurrection();
}

class UseTriggerAction : public eng::TriggerAction {
public:
    explicit UseTriggerAction(PlayerControl* pc, bool pressed) : pc(pc), pressed(pressed) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        pc->usingGamepad = false;
        if (pressed) playerActionUsePressed(pc);
        else playerActionUseReleased(pc);
    }
    PlayerControl* pc;
    bool pressed;
};

class FireTriggerAction : public eng::TriggerAction {
public:
    FireTriggerAction(PlayerControl* pc, int32_t slot, bool finished) : pc(pc), slot(slot), finished(finished) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        pc->usingGamepad = false;
        if (finished) pc->fireReleased(slot, playerActionPointer(states));
        else pc->firePressed(slot, playerActionPointer(states));
    }
    PlayerControl* pc;
    int32_t slot;
    bool finished;
};

class FireHoverAction : public eng::TriggerAction {
public:
    explicit FireHoverAction(PlayerControl* pc) : pc(pc) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float time) override {
        // With the gamepad in use, a resting mouse must not take over hover and aim.
        if (!pc->usingGamepad) pc->hover(playerActionPointer(states), time);
    }
    PlayerControl* pc;
};

class PivotTriggerAction : public eng::TriggerAction, public PlayerActionCharacterHolder {
public:
    PivotTriggerAction(Level* level, PlayerControl* pc) : PlayerActionCharacterHolder(level), pc(pc) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        if (!character || !pc->canAct()) return;
        // An ability's pivot time is still running: with the lock at 8.2 and the clock at 8.0 the
        // character keeps its facing.
        if (pc->actionLockUntil > 0.0f && pc->clock <= pc->actionLockUntil) return;
        const glm::vec3 point = pc->pickPoint(playerActionPointer(states), 1.5f, false);
        const eng::Handle<MovementController>& movement = character->getMovementController();
        // A moving character is not turned towards the pointer.
        if (movement && !movement->isFinished()) return;
        if (const eng::Handle<OrientationController>& orientation = character->getOrientationController())
            orientation->faceTowards(point, point, 0.1f);
    }
    PlayerControl* pc;
};

class GamepadStickAction : public eng::TriggerAction {
public:
    GamepadStickAction(PlayerControl* pc, bool aim) : pc(pc), aim(aim) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        if (aim) pc->setAimStick(playerActionGamepadValue(states, 2), playerActionGamepadValue(states, 3));
        else pc->setMoveStick(playerActionGamepadValue(states, 0), playerActionGamepadValue(states, 1));
    }
    PlayerControl* pc;
    bool aim;
};

// The gamepad's use: only while the interaction has a target (a release without one is ignored
// too).
class GamepadInteractAction : public eng::TriggerAction, public PlayerActionCharacterHolder, public InteractListener {
public:
    GamepadInteractAction(Level* level, PlayerControl* pc, const std::vector<int32_t>& controls)
        : PlayerActionCharacterHolder(level), pc(pc), controls(controls) {}
    // Hides the base version and registers with the interaction as well. It is not virtual, so it
    // must be called through this class's own type.
    void registerWithScene() {
        PlayerActionCharacterHolder::registerWithScene();
        if (pc->interact) pc->interact->addInteractListener(InteractListenerPtr(this));
    }
    void unregister() override {
        PlayerActionCharacterHolder::unregister();
        if (pc->interact) pc->interact->removeInteractListener(InteractListenerPtr(this));
    }
    void currentTarget(const InteractivePtr& target) override { canInteract = bool(target); }
    void targetChanged(const InteractivePtr& target) override { canInteract = bool(target); }
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        pc->usingGamepad = true;
        const bool pressed = playerActionListPressed(states, controls);
        if (!canInteract || !character || character->isInactive()) return;
        if (pressed) playerActionUsePressed(pc);
        else playerActionUseReleased(pc);
    }
    PlayerControl* pc;
    std::vector<int32_t> controls;
    bool canInteract = false;
};

class GamepadSecondaryAction : public eng::TriggerAction, public PlayerActionCharacterHolder {
public:
    GamepadSecondaryAction(Level* level, PlayerControl* pc, const std::vector<int32_t>& controls)
        : PlayerActionCharacterHolder(level), pc(pc), controls(controls) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const bool pressed = playerActionListPressed(states, controls);
        if (!character || character->isInactive()) return;
        pc->usingGamepad = true;
        ENG_LOG_DEBUG(playerControlLogger, "GamepadSecondaryAction: pressed=%d", pressed ? 1 : 0);
        if (pressed) {
            // The press starts the hero ability, with the target point on the character. During
            // relic targeting the same button cancels the targeting instead.
            if (pc->relicTargetSlot == 0) {
                pc->targetPoint = character->getWorldPosition();
                pc->selectAbility(1, true);
            } else if (pc->inputState) {
                pc->inputState->cancel();
            }
            return;
        }
        if (pc->inputState && pc->inputState->aimsWithPointer()) {
            const glm::vec3 position = character->getWorldPosition();
            // Guards the normalisation: a target point still on the character has no direction,
            // and the previous aim is kept.
            if (glm::length(pc->targetPoint - position) > 0.0001f)
                pc->setAimPoints(glm::normalize(pc->targetPoint - position), pc->targetPoint);
            // Confirms the aimed state. selectAbility finishes it when it captures the ability
            // buttons.
            pc->selectAbility(1, false);
            return;
        }
        const eng::Handle<AttackAbilityCGO> active = pc->getActiveDefinition();
        // An ongoing ability is not ended by this release; for others the call clears the pivot
        // lock.
        if (!(active && active->ongoing)) pc->releaseOngoing();
    }
    PlayerControl* pc;
    std::vector<int32_t> controls;
};

class GamepadDashAction : public eng::TriggerAction, public PlayerActionCharacterHolder {
public:
    GamepadDashAction(Level* level, PlayerControl* pc) : PlayerActionCharacterHolder(level), pc(pc) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        if (!character || character->isInactive()) return;
        pc->usingGamepad = true;
        pc->movement.startDash();
    }
    PlayerControl* pc;
};

class GamepadRelicTriggerAction : public eng::TriggerAction, public PlayerActionCharacterHolder {
public:
    GamepadRelicTriggerAction(Level* level, PlayerControl* pc, int32_t slot, const std::vector<int32_t>& controls)
        : PlayerActionCharacterHolder(level), pc(pc), slot(slot), controls(controls) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const bool pressed = playerActionListPressed(states, controls);
        pc->usingGamepad = true;
        ENG_LOG_DEBUG(playerControlLogger, "RelicAction: %i", slot);
        if (!character) return;
        const glm::vec3 position = character->getWorldPosition();
        if (pressed) {
            pc->targetPoint = position;
            pc->triggerRelic(slot);
            return;
        }
        // Only the release of the relic being targeted counts. After a press that used the relic
        // at once, or one that cancelled, there is nothing to place.
        if (!pc->inputState || pc->relicTargetSlot != slot) return;
        if (pc->inputState->capturesAbilityInput()) pc->inputState->finish();
        const glm::vec3 offset = pc->targetPoint - position;
        const glm::vec3 direction = glm::length(offset) > 0.0f ? glm::normalize(offset) : pc->movement.direction;
        const eng::Handle<AbilityObject> relic = pc->getAbility(slot);
        if (!relic || !relic->getDefinition()) return;
        glm::vec3 target = pc->targetPoint;
        target.y += relic->getDefinition()->targetHeightAdjustment;
        // The relic is used directly with result 0, from the point steered with the stick and
        // raised by its aim height.
        relic->use(direction, target, 0, pc->clock);
    }
    PlayerControl* pc;
    int32_t slot;
    std::vector<int32_t> controls;
};

// Builds the actions for the player input's triggers.
class PlayerControlActionMaker : public TriggerActionMaker {
public:
    // Without a player control there is nothing to act on, and the result is empty. Actions that
    // follow the main character go through registered; the others work on the control alone.
    PlayerActionPtr make(TriggerActionKind kind, const TriggerActionArgs& args) override {
        PlayerControl* pc = args.control;
        if (!pc) return PlayerActionPtr();
        switch (kind) {
        case TriggerActionKind::DirectionalMovement:
            return new DirectionalMovement(args.level, pc);
        case TriggerActionKind::Emote:
            return new EmoteTriggerAction(pc, args.emote, args.gamepad);
        case TriggerActionKind::KeyboardRelic:
            return registered(new KeyboardRelicTriggerAction(args.level, pc, args.slot));
        case TriggerActionKind::Powerup:
            return new PowerupTriggerAction(pc, args.gamepad);
        case TriggerActionKind::Use:
            return new UseTriggerAction(pc, true);
        case TriggerActionKind::UseRelease:
            return new UseTriggerAction(pc, false);
        case TriggerActionKind::Swap:
            return new SwapTriggerAction(pc, args.gamepad);
        case TriggerActionKind::Fire:
            return new FireTriggerAction(pc, args.slot, false);
        case TriggerActionKind::FireFinished:
            return new FireTriggerAction(pc, args.slot, true);
        case TriggerActionKind::FireHover:
            return new FireHoverAction(pc);
        case TriggerActionKind::Pivot:
            return registered(new PivotTriggerAction(args.level, pc));
        case TriggerActionKind::GamepadMovement:
            return new GamepadStickAction(pc, false);
        case TriggerActionKind::GamepadAim:
            return new GamepadStickAction(pc, true);
        case TriggerActionKind::GamepadInteract:
            return registered(new GamepadInteractAction(args.level, pc, args.controls));
        case TriggerActionKind::GamepadSecondary:
            return registered(new GamepadSecondaryAction(args.level, pc, args.controls));
        case TriggerActionKind::GamepadDash:
            return registered(new GamepadDashAction(args.level, pc));
        case TriggerActionKind::GamepadRelic:
            return registered(new GamepadRelicTriggerAction(args.level, pc, args.slot, args.controls));
        }
        return PlayerActionPtr();
    }

private:
    // Takes the concrete type because registerWithScene is not virtual: through the base class,
    // GamepadInteractAction would miss its interaction listener.
    template <class Action>
    static PlayerActionPtr registered(Action* action) {
        // The handle is taken first, since registerWithScene makes handles from this; the action
        // then already has an owner while its listeners are added.
        const PlayerActionPtr handle(action);
        action->registerWithScene();
        return handle;
    }
};

// The player input builds its actions through this maker once the program runs.
struct PlayerControlActionMakerInstaller {
    // Runs when the static object below is constructed, which puts the maker in place without an
    // explicit call.
    PlayerControlActionMakerInstaller() { triggerActionMaker() = new PlayerControlActionMaker; }
} playerControlActionMakerInstaller;

} // namespace

TriggerActionMakerPtr makePlayerControlActions() { return new PlayerControlActionMaker; }

} // namespace GameClient
