// The player's key, mouse and gamepad triggers in a level: movement, abilities, relics and the
// rest, on an input layer of their own that the level forwards its input to. So far the layer and
// its hand-over to the level; the triggers join with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_PLAYERINPUT_H
#define GAMECLIENT_CLIENT_PLAYERINPUT_H

#include "client/LevelInstance.h"

#include <eng/Handle>
#include <eng/LogicalLayer>

namespace GameClient {

class PlayerInput : public virtual EngObject {
public:
    PlayerInput() : layer(new eng::LogicalLayer()) {}

    // Builds the player's triggers for the control and hands the layer to the level.
    virtual void setupTriggers(Level* level, PlayerControl* control) {
        (void)control;
        level->setPlayerLayer(layer);
    }

    const eng::Handle<eng::LogicalLayer>& getLayer() const { return layer; }

private:
    eng::Handle<eng::LogicalLayer> layer;
};
typedef eng::Handle<PlayerInput> PlayerInputPtr;

} // namespace GameClient

#endif
