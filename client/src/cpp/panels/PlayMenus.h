// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include "panels/LoadingTracker.h"

#include <eng/Handle>

#include <GameContract/Session.h>

#include <string>

namespace Gwen {
namespace Controls {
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
};

class FriendChatManager {
public:
    virtual ~FriendChatManager() {}
    // Adds the text to the open chat window of that friend; nothing when none is open.
    virtual void showChatFailure(const std::string& friendId, const std::string& text) = 0;
};

class CharacterConfigModel {
public:
    virtual ~CharacterConfigModel() {}
    // Keeps exactly three slots, filling missing ones with empty ids.
    virtual void setRelics(const Ice::StringSeq& relics) = 0;
};


} // namespace GameClient

#endif
