// Something that takes over part of the player's control for a while (a stagger makes the
// controls waver). The player control holds at most one and asks it once per frame.
#ifndef GAMECLIENT_CLIENT_PLAYERCONTROLEFFECT_H
#define GAMECLIENT_CLIENT_PLAYERCONTROLEFFECT_H

#include <eng/Handle>

namespace GameClient {

class PlayerControlEffect : public virtual EngObject {
public:
    // `time`: the player control's running clock in seconds. True when the effect is finished; the
    // player control then drops it.
    virtual bool apply(float time) = 0;
};
typedef eng::Handle<PlayerControlEffect> PlayerControlEffectPtr;

} // namespace GameClient

#endif
