// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include "panels/CharacterConfigurator.h"
#include "panels/LoadingTracker.h"
#include "panels/Notification.h"
#include "panels/PlayMenu.h"

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace Controls {
class Base;
class Button;
}
} // namespace Gwen

namespace GameClient {


class FriendsFrame {
public:
    virtual ~FriendsFrame() {}
    virtual void setBlockedPlayers(const GameContract::PlayerIdentitySeq& blocked) = 0;
    // The name the frame shows for the friend.
    virtual std::string getFriendName(const std::string& accountId) const { return accountId; }
};





} // namespace GameClient

#endif
