// The lobby screen of the main menu: the lobby's players, its chat and the player's heroes for
// the level. The hub tells it the lobby's news; it reports the player's intents as events (their
// order: launch, leave, join, block, unblock, mute, unmute, refresh friends; player actions carry
// the account id as the event text). What it shows of them comes with the lobby screen itself;
// here it keeps what it was told.
// Beside it, the lobby's hero widgets shared with the hero menus: the row of five level marks of one
// upgradable stat ("health" or "attack"), which also knows the price of the next level, and the
// small tool tip that shows a hero at a glance (optionally its name, its primary ability's icon
// and both upgrade rows). Main thread only.
#ifndef GAMECLIENT_PANELS_LOBBYMENU_H
#define GAMECLIENT_PANELS_LOBBYMENU_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <GameContract/Lobby.h>

#include <eng/Handle>

#include <set>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class CharacterCGO;
class CharacterConfigModel;
class MenuSkin;

// Five marks, mark 0 first: full below the level, highlighted from the level up to the highlight
// level, empty otherwise.
class UpgradeGroup : public Gwen::Controls::Base {
public:
    // The model (may be empty) prices the next level; the stat names the mark images
    // "icon.<stat>.full", ".empty" and ".highlight".
    UpgradeGroup(const eng::Handle<CharacterConfigModel>& model, const std::string& stat, Gwen::Controls::Base* parent);

    // Clamped to 0..5; set highlightLevel first.
    void setLevel(int level);
    int getLevel() const { return level; }
    // The price of the next level from the model's cost table; the largest int without a model
    // or past the table.
    int getNextCost() const;
    void Layout(Gwen::Skin::Base* skin) override;
    // A released touch raises onPressed.
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;

    Gwen::Controls::ImagePanel* getMark(int i) const { return marks[i]; }
    // Which image mark i shows.
    const eng::Handle<eng::SubTex>& getMarkImage(int i) const { return shown[i]; }
    const eng::Handle<eng::SubTex>& getFullImage() const { return fullImage; }
    const eng::Handle<eng::SubTex>& getEmptyImage() const { return emptyImage; }
    const eng::Handle<eng::SubTex>& getHighlightImage() const { return highlightImage; }

    Gwen::Event::HandlerList onPressed;
    // The level about to be bought up to (at most 5); marks from the level below it highlight.
    int highlightLevel;
    // Left, right or horizontal centre (the label position flags); used only when packed.
    int alignment;
    // Marks side by side, placed by the alignment; otherwise spread over the width.
    bool packed;

private:
    void show(int i, const eng::Handle<eng::SubTex>& image);

    eng::Handle<CharacterConfigModel> model;
    Gwen::Controls::ImagePanel* marks[5];
    eng::Handle<eng::SubTex> shown[5];
    eng::Handle<eng::SubTex> fullImage;
    eng::Handle<eng::SubTex> emptyImage;
    eng::Handle<eng::SubTex> highlightImage;
    int level;
};

// A hero's name (when asked for), its primary ability's icon and its health and attack rows on
// the green popup frame. Rows follow the name's height of the previous layout, so a new tip
// settles at its second layout.
class CharacterUpgradeTip : public Gwen::Controls::Base {
public:
    // The background: the green popup frame behind the tip's rows, unless switched off.
    class Content : public Gwen::Controls::Base {
    public:
        Content(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

        bool drawBackground;

    private:
        MenuSkin* skin;
    };

    CharacterUpgradeTip(MenuSkin* skin, Gwen::Controls::Base* parent, bool withName);

    // Without a hero the icon and the name hide; both rows are set either way.
    void setCharacter(const eng::Handle<CharacterCGO>& hero, int attackLevel, int healthLevel);
    void Layout(Gwen::Skin::Base* skin) override;
    void layoutContent(Gwen::Controls::Base* content);

    Content* getContent() const { return content; }
    UpgradeGroup* getAttackGroup() const { return attackGroup; }
    UpgradeGroup* getHealthGroup() const { return healthGroup; }
    Gwen::Controls::ImagePanel* getAbilityIcon() const { return abilityIcon; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    int getLabelHeight() const { return labelHeight; }

    // The icon size an owner asks for (a tenth of a hero tile's width); 10 when created.
    int iconSize;

private:
    Content* content;
    UpgradeGroup* attackGroup;
    UpgradeGroup* healthGroup;
    Gwen::Controls::ImagePanel* abilityIcon;
    Gwen::Controls::Label* nameLabel;
    int labelHeight;
};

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
