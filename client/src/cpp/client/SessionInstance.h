// The client's model of one logged-in game session. So far it holds only what the materials
// read each frame: the level the player is in.
#ifndef GAMECLIENT_CLIENT_SESSIONINSTANCE_H
#define GAMECLIENT_CLIENT_SESSIONINSTANCE_H

#include "client/LevelInstance.h"

#include <eng/Handle>

namespace GameClient {

class Session : public virtual EngObject {
public:
    // The level the player is in; null outside a level.
    const eng::Handle<Level>& getLevel() const { return level; }

    eng::Handle<Level> level;
};
typedef eng::Handle<Session> SessionPtr;

} // namespace GameClient

#endif
