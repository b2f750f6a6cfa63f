// The player's control object of a level: turns the player's intents into actions of the main
// character and requests to the level.
//
// So far what the FX call: the one effect slot with its running clock, the two stagger angles
// the stagger writes, the ability list the reticle aims with, and the switch that lets the reticle
// skip its sweep. The ability state machine, movement and input join with player control.
#ifndef GAMECLIENT_CLIENT_PLAYERCONTROL_H
#define GAMECLIENT_CLIENT_PLAYERCONTROL_H

#include "client/PlayerControlEffect.h"
#include "ui/AbilityListModel.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class PlayerControl : public virtual EngObject {
public:
    // Replaces the effect in the slot (there is one).
    void setEffect(const PlayerControlEffectPtr& next) { effect = next; }
    const PlayerControlEffectPtr& getEffect() const { return effect; }
    void clearEffect() { effect = PlayerControlEffectPtr(); }

    // The frame's part of the effect: the clock advances by `dt`, the effect is applied with it
    // and dropped when it answers that it is finished (unless it put another in its place).
    void updateEffect(float dt) {
        effectClock += dt;
        if (!effect) return;
        const PlayerControlEffectPtr current = effect;
        if (current->apply(effectClock) && effect == current) effect = PlayerControlEffectPtr();
    }

    // Seconds: the sum of the frame times given to updateEffect.
    float effectClock = 0.0f;
    // Radians; the stagger writes them every frame and sets them to 0 when it ends.
    float staggerAngles[2] = {0.0f, 0.0f};
    // While not 0 the reticle sits at the aim point without sweeping the hero towards it.
    uint8_t reticleSweepOff = 0;
    // The local player's ability list; may be empty.
    AbilityListModelPtr abilityListModel;

    // Ends the active ability and stops aiming; with `alsoCharacter` the character's ability state
    // too. So far it counts the resets (a hit that interrupts the player's ability asks for one).
    virtual void resetAbilityState(bool alsoCharacter) {
        ++abilityStateResets;
        (void)alsoCharacter;
    }
    int32_t abilityStateResets = 0;
    // Ends the player's key-driven movement and stops the main character (the chat opening, the
    // game menu). So far it counts the stops.
    virtual void stopMovement() { ++movementStops; }
    int32_t movementStops = 0;
    // The frame's step and the level's teardown; the input and movement join with player control.
    virtual void update(float dt) { updateEffect(dt); }
    virtual void destroy() { clearEffect(); }

    // The server accepted the player's resurrection of that character: the resurrect minigame
    // starts. So far the character's id is kept; the minigame joins with the player control.
    virtual void beginResurrection(const std::string& characterId) { resurrectionTarget = characterId; }
    std::string resurrectionTarget;

    // The hero died: the ability state is reset and the movement input forgotten.
    virtual void characterDied() {
        resetAbilityState(false);
        movementInputModes[0] = -1;
        movementInputModes[1] = -1;
    }
    // Another hero was swapped in: the ability state is reset.
    virtual void characterSwapped() { resetAbilityState(false); }

    // The movement input the main character reads: the gamepad drives it; the stick's magnitude
    // (1 at rest); the two input modes (0 or 1: the player steers directly; -1 none).
    bool gamepadInUse = false;
    // Whether the last intent came from the gamepad; the trigger actions write it.
    bool usingGamepad = false;
    float movementInputMagnitude = 1.0f;
    int32_t movementInputModes[2] = {-1, -1};
    // Not 0 while the swap key is held (the largest float while a swap is asked for).
    float swapHoldValue = 0.0f;
    // Click movement: the character walks to the clicked point; its two state bytes.
    bool clickMovement = false;
    uint8_t clickMovementState[2] = {0, 0};
    // A movement target is set.
    bool movementTarget = false;

private:
    PlayerControlEffectPtr effect;
};
typedef eng::Handle<PlayerControl> PlayerControlPtr;

} // namespace GameClient

#endif
