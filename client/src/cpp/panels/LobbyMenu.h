// The lobby screen of the main menu: the lobby's players, its chat and the player's heroes for
// the level. The hub tells it the lobby's news; it reports the player's intents as events (their
// order: launch, leave, join, block, unblock, mute, unmute, refresh friends; player actions carry
// the account id as the event text). What it shows of them comes with the lobby screen itself;
// here it keeps what it was told.
#ifndef GAMECLIENT_PANELS_LOBBYMENU_H
#define GAMECLIENT_PANELS_LOBBYMENU_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <GameContract/Lobby.h>

#include <set>
#include <string>
#include <vector>

namespace GameClient {

class ChatFrame;
class Client;
class FriendsFrame;
class MenuPanel;

class LobbyMenu : public Gwen::Controls::Base {
public:
    LobbyMenu(Gwen::Controls::Base* playPanel, ChatFrame* chatFrame, FriendsFrame* friendsFrame, Client* client,
              MenuPanel* hub);

    // The lobby as the server described it, in place of the one shown.
    virtual void initialize(const GameContract::LobbyInfo& info);
    // A player joined; an id already listed takes the new record in its place.
    virtual void addPlayer(const GameContract::PlayerInfo& player);
    virtual void updatePlayer(const GameContract::PlayerInfo& player);
    virtual void removePlayer(const std::string& playerId);
    // A line of the lobby's chat from the player.
    virtual void addChatMessage(const std::string& playerId, const std::string& text);
    // "level." and the lobby's level id, or empty without a level.
    std::string getLevelAssetId() const;
    // The level's display name (its id when the content has no definition of it).
    std::string getLevelTitle() const;

    // Leaving the lobby: the chat is emptied, the hero, relic and upgrade choices close and the
    // start countdown stops.
    void clearChat();
    void hideConfigurators();
    void stopCountdown() { countdownRunning = false; }
    bool isCountdownRunning() const { return countdownRunning; }
    // The relics the player owns, for the relic choice.
    void setUnlockedRelics(const std::set<std::string>& relics) { unlockedRelics = relics; }
    const std::set<std::string>& getUnlockedRelics() const { return unlockedRelics; }
    // The chat frame's send while the lobby shows: the line goes to the lobby's players.
    void OnChatEntered(const Gwen::Event::Information& info);
    // The frame step of the team frame's countdown.
    void update(float time) {}

    const GameContract::LobbyInfo& getLobbyInfo() const { return info; }
    const std::vector<std::pair<std::string, std::string> >& getChatLines() const { return chatLines; }

    // The local player's heroes for the level (from its own lobby record) and its account id.
    std::string selectedCharacterId;
    std::string alternateCharacterId;
    std::string playerId;

    Gwen::Event::HandlerList onLaunch;
    Gwen::Event::HandlerList onLeave;
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onBlock;
    Gwen::Event::HandlerList onUnblock;
    Gwen::Event::HandlerList onMute;
    Gwen::Event::HandlerList onUnmute;
    Gwen::Event::HandlerList onRefreshFriends;

private:
    Client* client;
    MenuPanel* hub;
    ChatFrame* chatFrame;
    FriendsFrame* friendsFrame;
    GameContract::LobbyInfo info;
    std::vector<std::pair<std::string, std::string> > chatLines;
    std::set<std::string> unlockedRelics;
    bool countdownRunning = false;
};

} // namespace GameClient

#endif
