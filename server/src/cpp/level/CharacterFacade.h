// What a player character asks of its player's level facade: the session's callback bridge for
// that player, through which lives and coins reach the session service. The facade implements it;
// tests hand in a small stand-in.
#ifndef LEVELSERVER_LEVEL_CHARACTERFACADE_H
#define LEVELSERVER_LEVEL_CHARACTERFACADE_H

#include "level/SessionBridge.h"

#include <eng/Handle>

namespace LevelServer {

class CharacterFacade : public virtual EngObject {
public:
    ~CharacterFacade() override;

    // The bridge of the player's session.
    virtual eng::Handle<SessionBridge> getSessionBridge() const = 0;
};

} // namespace LevelServer

#endif
