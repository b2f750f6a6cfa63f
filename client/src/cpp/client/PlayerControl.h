// The player's control object of a level: turns the player's intents into actions of the main
// character and requests to the level. It holds the six ability slots of the main character
// (0 the basic attack, 1 the hero ability, 2 the dash, 3 to 5 the relics), decides which slot the
// next press starts, runs the per-frame ability state machine (request, perform, hold, end), sends
// emotes at most once a second, and hosts the input control state that takes over the player's
// input for a while. Movement and facing live in the embedded PlayerMovement.
//
// The level creates it, calls update every frame and destroy at the end; the trigger actions call
// its operations and write its input fields (usingGamepad, useHeld, targetPoint). Timings are the
// control's own clock (the sum of the frame times) or the level's clock, never wall-clock time.
// Main thread only.
#ifndef GAMECLIENT_CLIENT_PLAYERCONTROL_H
#define GAMECLIENT_CLIENT_PLAYERCONTROL_H

#include "client/PlayerControlEffect.h"
#include "client/PlayerInteract.h"
#include "client/PlayerMovement.h"
#include "client/TriggerActions.h"
#include "ui/AbilityListModel.h"
#include "ui/Minigame.h"
#include "ui/ResurrectMinigame.h"
#include "scene/node/MainCharacterListener.h"

#include <eng/Handle>
#include <eng/SpatialController>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class EntityNode;
class Level;
class MainCharacterNode;

class PlayerControl : public MainCharacterListener {
public:
    static const int SLOT_COUNT = 6;

    // Both may be empty (a control of no level does nothing but keep its fields).
    explicit PlayerControl(Level* level = nullptr, const AbilityListModelPtr& abilityListModel = AbilityListModelPtr());
    ~PlayerControl() override;

    // --- the level's calls ---

    // The frame: the effect slot, the gamepad input, the ability state machine, then the main
    // character's own update (its exceptions are logged, the frame goes on).
    virtual void update(float dt);
    // Breaks the control's links before the level releases it.
    virtual void destroy();
    // The scene's main character was set or cleared (the level registers the control with its
    // scene): the active ability ends, the perform state clears, and the new node is taken.
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override;
    // Copies the model's list into the six slots (a slot beyond the list gets none).
    void abilityListChanged();

    // --- the player's intents ---

    // The main character exists, is alive, no knockback moves it, and no camera pan locks it.
    bool canAct() const;
    // Asks for the slot to be performed next (hero rules for slot 1).
    void selectAbility(int32_t slot, bool force);
    // Ends a held ability.
    void releaseOngoing();
    // Gamepad: keeps a held ability going for 0.25 s more.
    void holdOngoing();
    // Ends the active ability and any input control state; with `resetCharacter` an alternate
    // form also swaps back.
    virtual void resetAbilityState(bool resetCharacter);
    void clearActiveAbility();
    // Sends the emote at once, or keeps it until a second has passed since the last one.
    void emote(const std::string& name);
    // The hero swap; presses less than 0.5 s of level time apart swap once.
    void swap();
    // The character's definition was applied (a new hero or a swap).
    void characterReset();
    // The ability state, the movement and the sticks start over.
    void resetInputs();
    // The relic of slot 3, 4 or 5: used at once, or its targeting starts (a refusal plays the
    // relic-select sound).
    void triggerRelic(int32_t slot);
    // The held power-up, when the HUD shows one.
    void usePowerup();
    // An alternate form swaps back on a slot 1 release after its waits.
    void trySwapBack(int32_t slot);

    // --- pointer aiming (screen positions in pixels, y up from the bottom) ---

    // The ground point under the pointer: an entity's position, else the hover target's (when
    // `useHover`), else the ground picked at the character's height + h, lowered by h.
    glm::vec3 pickPoint(const glm::vec2& screenPosition, float h, bool useHover);
    void aimAbility(int32_t slot, const glm::vec2& screenPosition);
    void firePressed(int32_t slot, const glm::vec2& screenPosition);
    // A release in the frame of its press waits until that frame has started what the press
    // asked for, so that the press counts however short it was.
    void fireReleased(int32_t slot, const glm::vec2& screenPosition);
    void hover(const glm::vec2& screenPosition, float dt);
    // The gamepad's part of the frame (sticks, target marker, aim and fire).
    // False when the rest of the frame is to be skipped.
    bool updateGamepad(float dt);
    // The entity under the pointer carries a highlight while it is the hover target.
    void setHoverTarget(const eng::Handle<EntityNode>& node);
    // The nearest pickable scene object, member of a prop group (tried where the group's merged
    // model is hit nearer than the best so far) or prop that the ray through the pointer hits;
    // empty when none. Of equally near hits the first found stays.
    eng::Handle<EntityNode> fullHoverPick(const glm::vec2& screenPosition);
    eng::Handle<EntityNode> hoverTarget;
    int32_t highlightToken = 0;
    bool hoverFromPick = false;
    float hoverPickTimer = 0.0f;
    glm::vec3 lastObstructionHit = glm::vec3(0.0f);
    // The relic slot whose targeting runs (3 to 5); 0 when none.
    int32_t relicTargetSlot = 0;
    // Ends the player's key-driven movement and stops the main character (the chat opening, the
    // game menu).
    virtual void stopMovement();

    // --- the hero's calls ---

    // The server lets the player resurrect that fallen character: with the use key still held
    // the resurrection state runs, watched for the player walking away (over sqrt 2 from where
    // it began); otherwise "abortResurrect" goes at once.
    virtual void beginResurrection(const std::string& characterId);
    // The resurrection state ended: "endResurrect" when it was complete, else "abortResurrect".
    void finishResurrection();
    // The use key was let go or the player walked away: "abortResurrect".
    void abortResurrection();
    // The hero died: the ability state is reset and the movement input forgotten.
    virtual void characterDied() {
        resetAbilityState(false);
        movementInputModes[0] = -1;
        movementInputModes[1] = -1;
    }
    // Another hero was swapped in: the ability state is reset.
    virtual void characterSwapped() { resetAbilityState(false); }

    // --- the effect slot (a stagger makes the controls waver) ---

    // Replaces the effect in the slot (there is one).
    void setEffect(const PlayerControlEffectPtr& next) { effect = next; }
    const PlayerControlEffectPtr& getEffect() const { return effect; }
    void clearEffect() { effect = PlayerControlEffectPtr(); }
    // The effect clock advances by `dt`, the effect is applied with it and dropped when it
    // answers that it is finished (unless it put another in its place).
    void updateEffect(float dt);

    // --- reads ---

    Level* getLevel() const { return level; }
    const eng::Handle<MainCharacterNode>& getMainCharacter() const { return mainCharacter; }
    eng::Handle<AbilityObject> getAbility(int32_t slot) const;
    // The active ability's definition; empty without one.
    eng::Handle<AttackAbilityCGO> getActiveDefinition() const;
    // Seconds of the level clock (0 without a level).
    float levelTime() const;

    // --- state (the trigger actions, the camera and the movement read and write it) ---

    Level* level;
    AbilityListModelPtr abilityListModel;
    eng::Handle<MainCharacterNode> mainCharacter;
    eng::Handle<AbilityObject> abilities[SLOT_COUNT];
    eng::Handle<AbilityObject> lastAbility;
    eng::Handle<AbilityObject> activeAbility;
    // Set by the camera's pans: the player can do nothing.
    bool locked = false;
    // The sum of the frame times given to the state machine.
    float clock = 0.0f;
    float lastSwapTime = -1000000.0f;
    float altStartTime = -1000000.0f;
    float appearTime = 0.0f;
    float actionLockUntil = 0.0f;
    // 0: no perform runs.
    float performEnd = 0.0f;
    bool runAndGun = true;
    float abilityReadyAt = 0.0f;
    int32_t performingSlot = -1;
    // -1 none, 0 to 5 a slot, -2 end the held ability.
    int32_t requestedSlot = -1;
    bool ongoing = false;
    bool usingGamepad = false;
    float ongoingHold = 0.0f;
    glm::vec3 targetPoint = glm::vec3(0.0f);
    bool useHeld = false;
    float emoteTimer = 0.0f;
    std::string pendingEmote;
    PlayerMovement movement;
    InputControlStatePtr inputState;
    int32_t inputStateResult = 0;
    // The running resurrection (also inputState while it runs) and the controller on the main
    // character that aborts it when the player walks away.
    eng::Handle<ResurrectICS> resurrectState;
    eng::Handle<eng::SpatialController> resurrectWatcher;
    // The usable objects near the player.
    eng::Handle<PlayerInteract> interact;

    // Pointer and sticks.
    glm::vec2 pointerPosition = glm::vec2(0.0f);
    glm::vec2 moveStick = glm::vec2(0.0f);
    glm::vec2 aimStick = glm::vec2(0.0f);
    glm::vec3 moveStickWorld = glm::vec3(0.0f);
    glm::vec3 aimStickWorld = glm::vec3(0.0f);
    float moveStickAngle = 0.0f;
    float aimStickAngle = 0.0f;
    float moveStickLength = 0.0f;
    float aimStickLength = 0.0f;
    // The stick values as last given (x to the right, y up); sets usingGamepad.
    void setMoveStick(float x, float y);
    void setAimStick(float x, float y);
    // The aim stick when it is deflected, else the movement stick (the camera looks along it).
    glm::vec2 getStickLookDirection() const { return (aimStick.x != 0.0f || aimStick.y != 0.0f) ? aimStick : moveStick; }
    void setAimPoints(const glm::vec3& direction, const glm::vec3& point);
    void setAimDirection(const glm::vec3& direction);

    // The effect slot's clock and what the FX write.
    float effectClock = 0.0f;
    // Radians; the stagger writes them every frame and sets them to 0 when it ends.
    float staggerAngles[2] = {0.0f, 0.0f};
    // While not 0 the reticle sits at the aim point without sweeping the hero towards it.
    uint8_t reticleSweepOff = 0;

    // What the main character reads of the movement input: the gamepad drives it (follows
    // usingGamepad each frame); the stick's magnitude (1 at rest); the two input modes (0 or 1:
    // the player steers directly; -1 none).
    bool gamepadInUse = false;
    float movementInputMagnitude = 1.0f;
    int32_t movementInputModes[2] = {-1, -1};
    // Not 0 while the swap key is held (the largest float while a swap is asked for).
    float swapHoldValue = 0.0f;
    // Click movement: the character walks to the clicked point; its two state bytes.
    bool clickMovement = false;
    uint8_t clickMovementState[2] = {0, 0};
    // A movement target is set.
    bool movementTarget = false;

    // Counted for the tests of the hero and the FX, which hear the resets and stops they cause.
    int32_t abilityStateResets = 0;
    int32_t movementStops = 0;

    // The per-frame ability state machine (public for the movement and the tests).
    void updateAbility(float dt);
    // Stops the character where it stands and cancels a dash request.
    void stopCharacter();
    // Clears performEnd, performingSlot and the movement's dashing flag.
    void clearPerformState();
    // One energy regeneration hold of the character goes.
    void releaseRegenHold();

private:
    PlayerControl(const PlayerControl&) = delete;
    PlayerControl& operator=(const PlayerControl&) = delete;

    bool isAlternateForm() const;
    void swapBack();
    std::string characterId() const;
    // The hero's id without its number ("character.galdimar").
    std::string heroId() const;
    // Galdimar's or Wrenholt's hero ability opens its state when the hero has the energy for the
    // slot 1 ability and it is ready: the character stops and the movement waits. False (nothing
    // changed) otherwise.
    bool startHeroState();
    bool syncAbilitySlots();

    // The releases of the button of a slot that came in the same frame as its press, applied
    // once that frame's state machine has run.
    void applyHeldReleases();

    PlayerControlEffectPtr effect;
    std::vector<eng::Handle<AbilityObject> > copiedList;
    // A press of the slot's button since the state machine last ran, and a release that followed
    // it before the state machine saw the press (with the pointer of the release). A quick click
    // on a slow machine brings both between two frames: the release, taken at once, would take
    // back the request of the press before anything was started, and the click would do nothing.
    bool pressUnseen[SLOT_COUNT] = {};
    bool releaseHeld[SLOT_COUNT] = {};
    glm::vec2 heldReleasePointer[SLOT_COUNT];
};
typedef eng::Handle<PlayerControl> PlayerControlPtr;

// A new maker of the actions of the player's input triggers (one is installed as
// triggerActionMaker when the program starts).
TriggerActionMakerPtr makePlayerControlActions();

} // namespace GameClient

#endif
