// Wrenholt's aimed strike: pressing the hero ability shows the hero's "minigame" FX and lets the
// player aim with the pointer (or the aim stick); the next ability press ends the state and the
// ability is performed toward the aim.
#ifndef GAMECLIENT_UI_WRENHOLTMINIGAME_H
#define GAMECLIENT_UI_WRENHOLTMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class WrenholtICS : public InputControlState {
public:
    // Begins the character's "minigame" FX. An empty character throws
    // eng::NullHandleException.
    WrenholtICS(float range, PlayerControl* owner, const eng::Handle<MainCharacterNode>& character);

    // Once done, ends the FX.
    bool update(float seconds) override;
    bool aimsWithPointer() const override { return true; }
    float getRange() const override { return range; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> character;
    float range;
};

} // namespace GameClient

#endif
