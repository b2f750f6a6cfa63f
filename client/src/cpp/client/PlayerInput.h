// The player's keyboard, mouse and gamepad in a level: one input layer of triggers that turn the
// player's bindings ("bind." and "controller." properties) into calls on the player control. The
// level forwards its input to this layer once setupTriggers made it the level's player layer; the
// options pages call setupTriggers again after the bindings changed. Main thread only.
#ifndef GAMECLIENT_CLIENT_PLAYERINPUT_H
#define GAMECLIENT_CLIENT_PLAYERINPUT_H

#include "util/Configuration.h"

#include <eng/Handle>
#include <eng/InputTrigger>
#include <eng/LogicalLayer>

#include <cstdint>
#include <vector>

namespace GameClient {

class Level;
class PlayerControl;
class VOIP;

class PlayerInput : public virtual EngObject {
public:
    PlayerInput() : layer(new eng::LogicalLayer()) {}
    ~PlayerInput() override;

    // Replaces every trigger of the layer with the 35 of the player's current bindings and hands
    // the layer to the level. A binding that names no key or control is logged at Warn with its
    // property and replaced by the action's default; the rest are built all the same. The
    // listener registrations of the replaced actions are withdrawn.
    virtual void setupTriggers(Level* level, PlayerControl* control);

    // The binding of the action, or its default (Warn naming the property) when the stored text
    // names no key, respectively some piece names no control.
    static int32_t readKeyBinding(Configuration& configuration, PlayerAction action);
    static std::vector<int32_t> readControllerBinding(Configuration& configuration, PlayerAction action);

    const eng::Handle<eng::LogicalLayer>& getLayer() const { return layer; }

    // The platform's voice service that push-to-talk switches; null where there is none.
    VOIP* voice = nullptr;
    // The pointer position as the hover condition last saw it (pixels, y up from the bottom).
    float pointerX = 0.0f;
    float pointerY = 0.0f;

private:
    void addTrigger(const eng::Handle<eng::InputCondition>& condition, const eng::Handle<eng::TriggerAction>& action);
    void unregisterActions();

    eng::Handle<eng::LogicalLayer> layer;
    // The actions of the current triggers, whose registrations a rebuild withdraws.
    std::vector<eng::Handle<eng::TriggerAction> > actions;
};
typedef eng::Handle<PlayerInput> PlayerInputPtr;

} // namespace GameClient

#endif
