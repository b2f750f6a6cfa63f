// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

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
