// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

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

// The loading screen, which a level's loading tracker drives.
class LoadingPanel {
public:
    virtual ~LoadingPanel() {}
};

// What the loading screen hears of a level's asset loading.
class AssetManagerListener : public virtual EngObject {
public:
    virtual void assetsStarted() {}
    virtual void assetsFinished() {}
    // The name of what is being loaded (the level's id while its dependencies are read).
    virtual void assetLoading(const std::string& name) { current = name; }
    std::string current;
};
typedef eng::Handle<AssetManagerListener> AssetManagerListenerPtr;

// The progress of a level's loading as the loading screen shows it. So far the state and text it
// was given and its asset listener; the loading panel's updater joins with the menus.
class LoadingTracker : public virtual EngObject {
public:
    // Attaches the loading panel (or detaches with null), resets its state and starts its updater.
    virtual void setLoadingAdapter(LoadingPanel* panel) {
        adapter = panel;
        loadState = 0;
        loadText.clear();
    }
    // The level's load state (1 a step with a text, 4 waiting for the preload, 5 reading the
    // level, 6 reading its dependencies, 7 the grid rebuilt after a teleport).
    virtual void updateLoadState(int32_t state, const std::string& text) {
        loadState = state;
        loadText = text;
    }
    // After a teleport's grid rebuild: load state 7 with the texts emptied.
    virtual void gridRebuilt() { updateLoadState(7, std::string()); }
    const AssetManagerListenerPtr& getAssetListener() const { return assetListener; }

    LoadingPanel* adapter = nullptr;
    int32_t loadState = 0;
    std::string loadText;

private:
    AssetManagerListenerPtr assetListener = AssetManagerListenerPtr(new AssetManagerListener());
};
typedef eng::Handle<LoadingTracker> LoadingTrackerPtr;

} // namespace GameClient

#endif
