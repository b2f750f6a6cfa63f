// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include "panels/CharacterConfigurator.h"
#include "panels/LoadingTracker.h"
#include "panels/Notification.h"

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

// The party's settings on the play menu: public or private, and the difficulty.
class PartyFrame {
public:
    virtual ~PartyFrame() {}
    virtual void setHardcore(bool hardcore) {}
    // Toggled while the party is private; null until the frame is built.
    Gwen::Controls::Button* publicButton = nullptr;
    // Toggled for the hard difficulty; null until the frame is built.
    Gwen::Controls::Button* hardcoreButton = nullptr;
};

// The level choice on the play menu.
class LevelFrame {
public:
    virtual ~LevelFrame() {}
    virtual void selectLevel(const std::string& levelId) {}
};

class PlayMenu {
public:
    virtual ~PlayMenu() {}
    virtual void setInGroup(bool inGroup) = 0;
    virtual bool isInGroup() const { return false; }
    // The level id chosen in the level frame.
    virtual std::string getSelectedLevel() const { return std::string(); }
    // A line of the party's chat.
    virtual void addPartyMessage(const std::string& senderId, const std::string& text) {}
    // Whether the local player leads the party.
    virtual bool isPartyLeader() const { return false; }
    // Null until built.
    virtual PartyFrame* getPartyFrame() { return nullptr; }
    virtual LevelFrame* getLevelFrame() { return nullptr; }
};

class FriendsFrame {
public:
    virtual ~FriendsFrame() {}
    virtual void setBlockedPlayers(const GameContract::PlayerIdentitySeq& blocked) = 0;
    // The name the frame shows for the friend.
    virtual std::string getFriendName(const std::string& accountId) const { return accountId; }
};





} // namespace GameClient

#endif
