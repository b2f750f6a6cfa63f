// The resurrection of a fallen teammate as an input control state: while the player holds the
// use key next to the fallen character, a bar fills at 0.5 a second; full, the resurrection is
// complete. So far what the player control calls: the fill and its end (the HUD's bar joins with
// the in-game UI). Main thread only.
#ifndef GAMECLIENT_UI_RESURRECTMINIGAME_H
#define GAMECLIENT_UI_RESURRECTMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace GameClient {

class CharacterNode;
class MainCharacterNode;
class PlayerControl;

class ResurrectICS : public InputControlState {
public:
    static constexpr float FILL_RATE = 0.5f;

    ResurrectICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& reviver,
                 const eng::Handle<CharacterNode>& target);
    ~ResurrectICS() override;

    // Fills while it runs, the reviver lives and the target is still down (the fill is tested
    // before it advances: the frame that passes 1 still runs). Then ends once: full, with both
    // still as they were, the owner finishes the resurrection; else the owner aborts it.
    bool update(float seconds) override;
    bool capturesAbilityInput() const override { return true; }

    // 1.0: complete.
    float getProgress() const { return percent; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> reviver;
    eng::Handle<CharacterNode> target;
    float elapsed = 0.0f;
    float percent = 0.0f;
};
typedef eng::Handle<ResurrectICS> ResurrectICSPtr;

} // namespace GameClient

#endif
