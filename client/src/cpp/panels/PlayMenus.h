// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include "panels/LoadingTracker.h"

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
    // Moves every friend chat window under the control (a level's game menu), or back to the
    // front end with none.
    virtual void setParent(Gwen::Controls::Base* control) { chatParent = control; }
    Gwen::Controls::Base* getParent() const { return chatParent; }

protected:
    Gwen::Controls::Base* chatParent = nullptr;
};

class CharacterConfigModel {
public:
    virtual ~CharacterConfigModel() {}
    // Keeps exactly three slots, filling missing ones with empty ids.
    virtual void setRelics(const Ice::StringSeq& relics) = 0;
    // The hero's attack and health upgrade levels; false for a hero the model does not know (the
    // outputs are then left as the caller set them).
    virtual bool getUpgrades(const std::string& heroId, int& attack, int& health) const {
        const auto found = upgrades.find(heroId);
        if (found == upgrades.end()) return false;
        attack = found->second.first;
        health = found->second.second;
        return true;
    }

    // The player's loadout as the level's HUD reads it: the two heroes, the relics of the three
    // relic slots (hasRelicList clear while the model holds no relic list at all) and the coins.
    std::string primaryCharacterId;
    std::string secondaryCharacterId;
    bool hasRelicList = false;
    std::vector<std::string> relicIds;
    int coinBalance = 0;
    // Attack and health upgrade levels by hero id.
    std::map<std::string, std::pair<int, int> > upgrades;
};


} // namespace GameClient

#endif
