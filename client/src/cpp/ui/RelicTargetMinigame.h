// A relic that needs a target waits for the player to pick a spot within its range: the state
// aims with the pointer (or the aim stick) until a press or release of the relic confirms it.
// So far what the player control calls; its FX ("relicTarget") joins with the in-game UI.
#ifndef GAMECLIENT_UI_RELICTARGETMINIGAME_H
#define GAMECLIENT_UI_RELICTARGETMINIGAME_H

#include "ui/Minigame.h"

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class RelicTargetICS : public InputControlState {
public:
    RelicTargetICS(float range, PlayerControl* owner, MainCharacterNode* character)
        : owner(owner), character(character), range(range) {}
    bool update(float) override { return !done; }
    bool aimsWithPointer() const override { return true; }
    bool hasRange() const override { return getRange() > 0.0f; }
    float getRange() const override { return range; }

    // Not counted: the player control outlives its states, the hero its control's state.
    PlayerControl* owner;
    MainCharacterNode* character;
    float range;
};

} // namespace GameClient

#endif
