// The wrathful form of Varossa: while it lasts the hero's attacks go where the player aims, and
// the gamepad's aim stick places the target its range ahead of the hero. The state shows nothing
// and never ends by itself; only finish or cancel end it. It leaves the ability input alone.
#ifndef GAMECLIENT_UI_VAROSSAICS_H
#define GAMECLIENT_UI_VAROSSAICS_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class VarossaICS : public InputControlState {
public:
    // The ability whose range the state takes.
    static const char* const ABILITY;
    // The range when that definition is not loaded.
    static constexpr float DEFAULT_RANGE = 20.0f;

    // Reads the range from the form's primary ability, loaded in the character's level. An empty
    // character throws eng::NullHandleException.
    VarossaICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character);

    bool update(float) override { return !done; }
    bool capturesAbilityInput() const override { return false; }
    bool hasRange() const override { return getRange() > 0.0f; }
    float getRange() const override { return range; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> character;
    float range;
};

} // namespace GameClient

#endif
