// The menu hub as the client session and lobby see it: the data the session's replies hand to the
// menus, the hub's flags, and the menus it owns. The hub itself is built with the menus; the
// session only calls what is declared here.
#ifndef GAMECLIENT_PANELS_MENUPANEL_H
#define GAMECLIENT_PANELS_MENUPANEL_H

#include <eng/Handle>

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>

#include <map>
#include <string>

namespace GameClient {

class CharacterConfigModel;
class FriendChatManager;
class FriendsFrame;
class Goal;
class LevelCGO;
class LoadingPanel;
class MainMenu;
class PlayMenu;

class MenuPanel : public virtual EngObject {
public:
    // Null until the hub has built them.
    virtual MainMenu* getMainMenu() = 0;
    virtual LoadingPanel* getLoadingPanel() = 0;
    virtual PlayMenu* getPlayMenu() = 0;
    virtual FriendsFrame* getFriendsFrame() = 0;
    virtual FriendChatManager* getFriendChatManager() = 0;
    // The hero model of the hero and relic menus.
    virtual CharacterConfigModel* getCharacterConfigModel() = 0;

    // Whether the lobby screen has been shown for the current lobby (false at construction).
    virtual bool isLobbyRevealed() const = 0;
    virtual void setLobbyRevealed(bool revealed) = 0;
    // True at construction; the hub's group set-up clears it when it had to leave a lobby to join
    // a group.
    virtual bool isGroupFlag() const = 0;
    virtual void setGroupFlag(bool flag) = 0;

    virtual void setCurrentPanel(MainMenu* panel) = 0;
    virtual void updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins) = 0;
    virtual void setLevels(const GameContract::UnlockedLevels& levels) = 0;
    virtual void setCompletedGoals(const GameContract::CompletedGoals& goals) = 0;
    virtual void updateUnlockedRelics(const Ice::StringSeq& relics) = 0;
    // An upgrade answer: stat "attack" or "health" of the hero with its new level, then the coins.
    virtual void upgradeStat(const std::string& heroId, const std::string& stat, int level, int coins) = 0;
    virtual void setFriendRequests(const GameContract::PlayerIdentitySeq& requests) = 0;
    // Queues an invitation to join the game of a player (level id, lobby id).
    virtual void offerJoinPlayer(const std::string& levelId, const std::string& lobbyId) = 0;
    // The hub's frame step, run by the GUI scene before the input triggers; `time` in seconds.
    virtual void update(float time) {}

    // Makes the menu scene the window's current scene again (after a level).
    virtual void activateScene() {}

    // The lobby's news, passed on by the client's lobby observer. What the menus show of them
    // joins with the menus.
    virtual void lobbyInitialize(const GameContract::LobbyInfo& info, bool redisplay) {}
    virtual void lobbyAdd(const GameContract::PlayerInfo& player) {}
    virtual void lobbyInfoChanged(const GameContract::PlayerInfo& player) {}
    virtual void lobbyRemove(const std::string& playerId) {}
    virtual void lobbyMessage(const std::string& senderId, const std::string& text) {}

    // The session's news, passed on by the client's session callback after it registered the
    // sender's name.
    virtual void lobbyInvite(const GameContract::PlayerIdentity& from, const std::string& levelId,
                             const std::string& lobbyId) {}
    virtual void groupInvite(const GameContract::PlayerIdentity& from, const std::string& groupId) {}
    virtual void moveToLobby(const std::string& lobbyId) {}
    virtual void groupInit(const GameContract::GroupInfo& info) {}
    virtual void groupAdd(const GameContract::GroupMember& member) {}
    virtual void groupRemove(const std::string& playerId) {}
    virtual void groupDestroyed() {}
    virtual void friendRequest(const GameContract::PlayerIdentity& from) {}
    virtual void friendAdded(const GameContract::PlayerIdentity& newFriend) {}
    virtual void friendChat(const std::string& senderId, const std::string& text) {}
    // The results of a level: its definition (empty outside a level or when none is loaded), the
    // server's statistics and rewards, the level's goals, the server's text and the coins the
    // level's counter shows.
    virtual void endLevel(const eng::Handle<LevelCGO>& level, const GameContract::LevelStatsPtr& stats,
                          const GameContract::RewardInfoSeq& rewards,
                          const std::map<std::string, eng::Handle<Goal> >& goals, const std::string& text,
                          int coins) {}
};
typedef eng::Handle<MenuPanel> MenuPanelPtr;

} // namespace GameClient

#endif
