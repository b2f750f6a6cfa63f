// The actions that the player's input triggers run (movement, emotes, relics, power-ups, use,
// swap, fire, hover, pivot and the gamepad's): PlayerInput::setupTriggers builds them through the
// maker that the player control's source file installs, where the actions live. The push-to-talk
// actions and the hover condition are the player input's own. Main thread only.
#ifndef GAMECLIENT_CLIENT_TRIGGERACTIONS_H
#define GAMECLIENT_CLIENT_TRIGGERACTIONS_H

#include <eng/Handle>
#include <eng/InputTrigger>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class Level;
class PlayerControl;

enum class TriggerActionKind : int32_t {
    DirectionalMovement,
    Emote,
    KeyboardRelic,
    Powerup,
    Use,
    UseRelease,
    Swap,
    Fire,
    FireFinished,
    FireHover,
    Pivot,
    GamepadMovement,
    GamepadAim,
    GamepadInteract,
    GamepadSecondary,
    GamepadDash,
    GamepadRelic,
};

// What an action is built with; each kind reads the fields it needs.
struct TriggerActionArgs {
    Level* level = nullptr;
    PlayerControl* control = nullptr;
    // The emote's name ("Help", "Hello", "Gather", "Cheer").
    std::string emote;
    // Whether the intent comes from the gamepad (emotes, power-up, swap).
    bool gamepad = false;
    // The ability slot (0, 1) or relic slot (3 to 5).
    int32_t slot = 0;
    // The bound gamepad controls (use, secondary, relics).
    std::vector<int32_t> controls;
};

class TriggerActionMaker : public virtual EngObject {
public:
    // The action of the kind; an empty handle leaves that trigger out.
    virtual eng::Handle<eng::TriggerAction> make(TriggerActionKind kind, const TriggerActionArgs& args) = 0;
};
typedef eng::Handle<TriggerActionMaker> TriggerActionMakerPtr;

// An action that registered itself as a listener (of the scene's main character, of the player
// interaction) when it was built. A rebuild of the triggers withdraws the registrations of the
// actions it replaces, so that they do not pile up.
class RegisteredTriggerAction {
public:
    virtual ~RegisteredTriggerAction() {}
    virtual void unregister() = 0;
};

// The process-wide maker; empty until one is installed.
TriggerActionMakerPtr& triggerActionMaker();

} // namespace GameClient

#endif
