// A state that takes over the player's input for a while (a hero's minigame, a relic waiting for
// its target, a resurrection). The player control holds at most one, updates it every frame, asks
// it how input is to be treated, and drops it once it has ended; the state's result travels with
// the ability the player control performs afterwards.
//
// A state lives until the first update after finish or cancel: that update cleans up (FX ended,
// marker detached, ...) and answers false. A state replaced without that last update is simply
// released. The states write no log lines. Main thread only.
#ifndef GAMECLIENT_UI_MINIGAME_H
#define GAMECLIENT_UI_MINIGAME_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class InputControlState : public virtual EngObject {
public:
    // `seconds`: the frame time. False once the state has ended (the player control then reads
    // the result and drops it).
    virtual bool update(float seconds) = 0;
    // The state ends at its next update.
    virtual void finish() { done = true; }
    virtual void cancel() { done = true; }
    // The state aims with the pointer (or the aim stick) rather than the character's facing.
    virtual bool aimsWithPointer() const { return false; }
    // The state waits for an ability press of its own; a press ends it instead of performing.
    virtual bool capturesAbilityInput() const { return true; }
    virtual bool hasRange() const { return false; }
    // World units: how far the aim may go from the character.
    virtual float getRange() const { return 0.0f; }
    // World units above the ground at which the pointer picks its point.
    virtual float getAimHeight() const { return 0.0f; }

    bool isDone() const { return done; }
    int32_t getResult() const { return result; }

protected:
    bool done = false;
    int32_t result = 0;
};
typedef eng::Handle<InputControlState> InputControlStatePtr;

} // namespace GameClient

#endif
