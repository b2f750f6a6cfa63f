// A relic that needs a target waits for the player to pick a spot within its range: the state
// shows the hero's "relicTarget" FX and aims with the pointer (or the aim stick) until a click or
// the release of the relic's key confirms it; the player control then performs the relic there.
#ifndef GAMECLIENT_UI_RELICTARGETMINIGAME_H
#define GAMECLIENT_UI_RELICTARGETMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class RelicTargetICS : public InputControlState {
public:
    // Begins the character's "relicTarget" FX. An empty character throws
    // eng::NullHandleException.
    RelicTargetICS(float range, PlayerControl* owner, const eng::Handle<MainCharacterNode>& character);

    // Once done, ends the FX.
    bool update(float seconds) override;
    bool aimsWithPointer() const override { return true; }
    bool hasRange() const override { return getRange() > 0.0f; }
    float getRange() const override { return range; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> character;
    float range;
};

} // namespace GameClient

#endif
