// The lobby screen of the main menu and its parts:
//   LobbyMenu:       the screen; keeps the lobby's players, turns the hub's lobby news into chat
//                    lines, panels, the level box and the countdown, opens the hero, relic and
//                    upgrade dialogs and sends the lobby requests that follow from them;
//   TeamFrame:       "LOBBY", with the other members' TeamPlayerPanels, the local player's
//                    MainPlayerPanel (two MainCharacterDataPanels and three relic slots), the
//                    CountdownPanel and "Enter Level" / "Leave Lobby";
//   LobbyLevelFrame: "LEVEL", the lobby's level picture and title.
// Beside them, the lobby's hero widgets shared with the hero menus: the row of five level marks of
// one upgradable stat ("health" or "attack"), which also knows the price of the next level, and
// the small tool tip that shows a hero at a glance (optionally its name, its primary ability's
// icon and both upgrade rows). Names and texts are escaped before they go into markup. Main
// thread only.
#ifndef GAMECLIENT_PANELS_LOBBYMENU_H
#define GAMECLIENT_PANELS_LOBBYMENU_H

#include "panels/CharacterConfigurator.h"
#include "panels/MenuInterface.h"
#include "panels/SubTexPanel.h"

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
class ConfirmDialog;
class CountdownPanel;
class FramedCharacterPortrait;
class FramedIcon;
class FriendsFrame;
class IconButton;
class LevelTitle;
class LobbyMenu;
class MenuPanel;
class MinimalButton;
class PersonaRegistry;
class PictureButton;
class RelicButton;
class RelicConfigurator;
class RelicDetails;
class SpecialButton;
class UpgradeConfigurator;
class CharacterConfigurator;
class PersonaNameChangeBase;

// The hero picture of a hero box: alive in its selected frame, dead grey under the dead overlay.
class MainCharacterButton2 : public PictureButton {
public:
    explicit MainCharacterButton2(Gwen::Controls::Base* parent);

    // The picture "<hero id less its number>.crop.02".
    void setCharacter(const std::string& heroId);
    void setDead(bool dead);
    const std::string& getCharacter() const { return heroId; }

private:
    std::string heroId;
};

// One of the local player's two heroes: its picture and name, its health and attack marks, and
// CHANGE HERO, UPGRADE and REVIVE. It follows the hero model for the shown hero only.
class MainCharacterDataPanel : public Gwen::Controls::Base,
                               public CharacterConfigListener,
                               public UpgradeConfigListener,
                               public CurrencyListener {
public:
    MainCharacterDataPanel(LobbyMenu* lobby, Gwen::Controls::Base* parent);
    ~MainCharacterDataPanel() override;

    // Shows the hero alive with the model's upgrade levels (0 for a hero the model lacks).
    void setCharacter(const std::string& heroId);
    // UPGRADE is disabled exactly when neither stat has a further priced level.
    void setUpgradeLevels(int attack, int health);

    void characterAdded(const std::string& heroId, bool dead) override;
    void characterRemoved(const std::string& heroId) override;
    void upgradeChanged(const std::string& heroId, int attack, int health) override;
    void currencyChanged(int balance) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const std::string& getCharacter() const { return button->getCharacter(); }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    MainCharacterButton2* getButton() const { return button; }
    UpgradeGroup* getHealthGroup() const { return healthGroup; }
    UpgradeGroup* getAttackGroup() const { return attackGroup; }
    MinimalButton* getChangeButton() const { return changeButton; }
    MinimalButton* getUpgradeButton() const { return upgradeButton; }
    MinimalButton* getReviveButton() const { return reviveButton; }

    // The shown hero id as the event text.
    Gwen::Event::HandlerList onChangeCharacter;
    Gwen::Event::HandlerList onUpgrade;

private:
    void OnChange();
    void OnUpgradePressed();
    void OnRevive();

    LobbyMenu* lobby;
    Gwen::Controls::Label* nameLabel;
    MainCharacterButton2* button;
    UpgradeGroup* healthGroup;
    UpgradeGroup* attackGroup;
    MinimalButton* changeButton;
    MinimalButton* upgradeButton;
    MinimalButton* reviveButton;
    // The model this panel listens to, taken from the lobby at construction.
    eng::Handle<CharacterConfigModel> listenedModel;
};

// The local player's panel in the lobby: short name, experience balance, the main and the
// alternate hero box and three relic slots. Every button becomes one of its events.
class MainPlayerPanel : public FramedTexturedRect, public RelicConfigListener, public CurrencyListener {
public:
    MainPlayerPanel(LobbyMenu* lobby, Gwen::Controls::Base* parent);
    ~MainPlayerPanel() override;

    void setPlayer(const GameContract::PlayerInfo& player);
    // The first three ids fill the slots in order; the slots after the list stay empty.
    void setRelics(const std::vector<std::string>& relicIds);
    // An empty id, or one without a relic definition, leaves the slot empty.
    void setRelicSlot(int index, const std::string& relicId);

    void relicsChanged(const std::vector<std::string>& relicIds) override;
    void currencyChanged(int balance) override;
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getMoneyLabel() const { return moneyLabel; }
    MainCharacterDataPanel* getMainBox() const { return mainBox; }
    MainCharacterDataPanel* getAlternateBox() const { return alternateBox; }
    RelicButton* getRelicButton(int slot) const { return relicButtons[slot]; }

    // Text: the hero id; integer: 0 for the main hero, 1 for the alternate.
    Gwen::Event::HandlerList onChangeMainCharacter;
    Gwen::Event::HandlerList onUpgradeMainCharacter;
    Gwen::Event::HandlerList onChangeAlternateCharacter;
    Gwen::Event::HandlerList onUpgradeAlternateCharacter;
    // Integer: the slot, 0 to 2.
    Gwen::Event::HandlerList onChooseRelic;

private:
    void OnChangeMain(const Gwen::Event::Information& info);
    void OnUpgradeMain(const Gwen::Event::Information& info);
    void OnChangeAlternate(const Gwen::Event::Information& info);
    void OnUpgradeAlternate(const Gwen::Event::Information& info);
    void OnRelicPressed(Gwen::Controls::Base* button);

    LobbyMenu* lobby;
    // The model this panel listens to, taken from the lobby at construction.
    eng::Handle<CharacterConfigModel> listenedModel;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* moneyLabel;
    MainCharacterDataPanel* mainBox;
    MainCharacterDataPanel* alternateBox;
    RelicButton* relicButtons[3];
};

// Another member of the lobby, or a free slot: short name with the player menu's arrow, both
// heroes with their upgrade levels as tool tips, three relics, a voice indicator, and a frame
// coloured by the member's state (in lobby gray, launched green, disconnected red).
class TeamPlayerPanel : public FramedTexturedRect {
public:
    TeamPlayerPanel(LobbyMenu* lobby, Gwen::Controls::Base* parent);
    ~TeamPlayerPanel() override;

    void setPlayer(const GameContract::PlayerInfo& player);
    // "Available Slot" in grey ("Offline" while the client is offline), no heroes or relics.
    void setEmpty();
    void setRelics(const std::vector<std::string>& relicIds);
    void setRelicIcon(int index, const std::string& relicId);
    // One frame of the voice indicator: shown for half a second after the member's newest voice.
    void updateVoiceIndicator(float dt);

    // The player menu under the arrow: PROFILE; ADD FRIEND or UNBLOCK PLAYER unless a friend;
    // MUTE PLAYER or UNMUTE PLAYER.
    void OnPlayerMenu();
    void OnNameChanged(const std::string& id, const std::string& shortName, const std::string& name);
    // A released touch on a shown member opens the player menu.
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const std::string& getPlayerId() const { return playerId; }
    bool isEmptySlot() const { return emptySlot; }
    int getState() const { return state; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    FramedCharacterPortrait* getMainPortrait() const { return portraits[0]; }
    FramedCharacterPortrait* getAlternatePortrait() const { return portraits[1]; }
    CharacterUpgradeTip* getUpgradeTip(int i) const { return tips[i]; }
    FramedIcon* getRelicIcon(int i) const { return relicIcons[i]; }
    RelicDetails* getRelicDetails(int i) const { return relicDetails[i]; }
    IconButton* getMenuArrow() const { return menuArrow; }
    Gwen::Controls::ImagePanel* getVoiceIndicator() const { return voiceIndicator; }
    int getVoiceImageIndex() const { return voiceState.imageIndex; }
    // The player menu while it is open; null otherwise.
    Gwen::Controls::Base* getOpenMenu() const { return openMenu; }

    // Text: the player id ("id:name" for mute).
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;
    Gwen::Event::HandlerList onViewProfile;

private:
    void setFrameState(int state);
    void setHero(int i, const std::string& heroId, int attack, int health);
    void fire(Gwen::Event::HandlerList& event, const std::string& text);
    void OnProfileItem();
    void OnAddFriendItem();
    void OnUnblockItem();
    void OnMuteItem();
    void OnUnmuteItem();
    void OnMenuDestroyed();

    LobbyMenu* lobby;
    // The registry the name listener was added to, taken at construction.
    PersonaRegistry* nameRegistry = nullptr;
    Gwen::Controls::Label* nameLabel;
    FramedCharacterPortrait* portraits[2];
    CharacterUpgradeTip* tips[2];
    FramedIcon* relicIcons[3];
    RelicDetails* relicDetails[3];
    IconButton* menuArrow;
    std::string playerId;
    bool emptySlot;
    int state;
    Gwen::Controls::ImagePanel* voiceIndicator;
    eng::Handle<eng::SubTex> voiceImages[4];
    VoiceIndicatorState voiceState;
    PersonaNameChangeBase* nameListener;
    Gwen::Controls::Base* openMenu;
};

// "GAME STARTS IN": the whole seconds left on the session's lobby countdown, rounded up.
class CountdownPanel : public GroupFrame {
public:
    CountdownPanel(Client* client, MenuSkin* skin, Gwen::Controls::Base* parent);

    // Shows the session's seconds and runs one animation that follows them to 0.
    void start();
    void tick();
    bool layoutContent(Gwen::Controls::Base* content) override;

    Gwen::Controls::Label* getLabel() const { return label; }
    int getShownSeconds() const { return shownSeconds; }

    // Cleared to stop: the animation ends at its next frame.
    bool running;
    // Fired once the countdown has run down to 0 (not when it was stopped): the game starts.
    Gwen::Event::HandlerList onFinished;

private:
    Client* client;
    Gwen::Controls::Label* label;
    int shownSeconds;
};

// "LOBBY": the other members' three panels in a column, the local player's panel, the countdown,
// "Enter Level" and "Leave Lobby". It gathers its panels' events under its own.
class TeamFrame : public DefaultFrame {
public:
    TeamFrame(LobbyMenu* lobby, FriendsFrame* friendsFrame, Gwen::Controls::Base* parent);

    void updateVoiceIndicators(float dt);
    void OnEnterLevel();
    // The countdown has run down: the game starts, and a player still looking at the lobby goes
    // in as "Enter Level" takes it, unless the level is entered or asked for already.
    void OnCountdownFinished();
    // Alone: leaves at once; with other players: asks "Leave Lobby?" first.
    void OnLeaveLobby();
    void OnLeaveConfirmed();
    void layoutContent(Gwen::Controls::Base* content);

    MainPlayerPanel* getMainPanel() const { return mainPanel; }
    TeamPlayerPanel* getTeamPanel(int i) const { return teamPanels[i]; }
    CountdownPanel* getCountdown() const { return countdown; }
    SpecialButton* getEnterButton() const { return enterButton; }
    SpecialButton* getLeaveButton() const { return leaveButton; }

    Gwen::Event::HandlerList onEnterLevel;
    Gwen::Event::HandlerList onLeaveLobby;
    Gwen::Event::HandlerList onChangeCharacter;
    Gwen::Event::HandlerList onChooseRelic;
    Gwen::Event::HandlerList onUpgrade;
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;
    Gwen::Event::HandlerList onViewProfile;

private:
    void OnChangeMain(const Gwen::Event::Information& info);
    void OnChangeAlternate(const Gwen::Event::Information& info);
    void OnUpgradeRelay(const Gwen::Event::Information& info);
    void OnChooseRelicRelay(const Gwen::Event::Information& info);
    void OnAddFriendRelay(const Gwen::Event::Information& info);
    void OnUnblockRelay(const Gwen::Event::Information& info);
    void OnMuteRelay(const Gwen::Event::Information& info);
    void OnUnmuteRelay(const Gwen::Event::Information& info);
    void OnProfileRelay(const Gwen::Event::Information& info);

    LobbyMenu* lobby;
    FriendsFrame* friendsFrame;
    MainPlayerPanel* mainPanel;
    TeamPlayerPanel* teamPanels[3];
    CountdownPanel* countdown;
    SpecialButton* enterButton;
    SpecialButton* leaveButton;
};

// "LEVEL": the lobby's level picture over its title.
class LobbyLevelFrame : public DefaultFrame {
public:
    LobbyLevelFrame(MenuSkin* skin, Gwen::Controls::Base* parent, Client* client);

    // False for an empty id (logged) or the id already shown. Ids of the form
    // "t%d.p%d.q%d.%d" show the picture "level.<id>" (fallback "level.tbd").
    bool setLevel(const std::string& levelId);
    // The title's name and part ("name, part"), or the name alone.
    std::string getLevelTitle() const;
    void layoutContent(Gwen::Controls::Base* content);

    const std::string& getLevelId() const { return levelId; }
    FramedIcon* getPicture() const { return picture; }
    LevelTitle* getTitle() const { return title; }
    const std::string& getPictureName() const { return pictureName; }

private:
    Client* client;
    FramedIcon* picture;
    LevelTitle* title;
    std::string levelId;
    std::string pictureName;
};

// The pre-level lobby screen: the level frame, the team frame, and the shared chat and friends
// frames while it holds them. The hub feeds it the lobby's news; it opens the hero, relic and
// upgrade dialogs, sends the lobby requests that follow from the player's choices, and reports
// entering the level and leaving the lobby as events.
class LobbyMenu : public Gwen::Controls::Base {
public:
    LobbyMenu(Gwen::Controls::Base* parent, ChatFrame* chatFrame, FriendsFrame* friendsFrame, Client* client,
              MenuPanel* hub);
    ~LobbyMenu() override;

    // The local player's account id; the hub sets it before initialize.
    void setLocalPlayerId(const std::string& id) { ownRecord.userId = id; }
    // The lobby has been entered or described again: everything is rebuilt. Entering tells the
    // session's chat who is in the lobby; a lobby described again (the menus rebuilt after a
    // level) has been announced already, and `announce` false leaves the chat alone.
    virtual void initialize(const GameContract::LobbyInfo& info, bool announce = true);
    // A repeated id is refused (logged). The arrivals and departures are announced by the hub,
    // which hears of them also while a level runs and this screen does not exist.
    virtual void addPlayer(const GameContract::PlayerInfo& player);
    virtual void updatePlayer(const GameContract::PlayerInfo& player);
    virtual void removePlayer(const std::string& playerId);
    // The session's chat gets the lobby's line about the player, `format` taking the player's
    // display name ("%s has entered the lobby"), in yellow.
    static void announce(Client* client, const char* format, const std::string& playerId);
    // A line of the lobby's chat; the local player's own lines carry no sender.
    virtual void addChatMessage(const std::string& playerId, const std::string& text);
    // "level." and the lobby's level id, or empty without a level.
    std::string getLevelAssetId() const;
    // The level's title as the level frame shows it.
    std::string getLevelTitle() const;
    // From the friends frame's left edge and the team frame's top to the friends frame's
    // bottom-right corner, in canvas coordinates.
    Gwen::Rect getFriendsArea() const;

    // The local player's record into the main panel and the hero model; a main or alternate hero
    // the model no longer holds is replaced by the first other one it holds.
    void updateCharacters();
    // The other players into the team panels in order; the panels left over become free slots
    // when asked.
    void updateTeam(bool clearFreeSlots);

    // Hero choice for a slot (0 main, 1 alternate): a swap when it is the other slot's hero.
    void selectCharacter(const std::string& heroId);
    void selectAlternateCharacter(const std::string& heroId);

    // The chat frame's send while the lobby shows: the line goes to the lobby's players.
    void OnSendMessage(const Gwen::Event::Information& info);
    void OnChangeCharacter(const Gwen::Event::Information& info);
    void OnCharacterChosen(const Gwen::Event::Information& info);
    void OnUpgrade(const Gwen::Event::Information& info);
    void OnUpgradeConfirmed();
    void OnChooseRelic(const Gwen::Event::Information& info);
    void OnRelicsChosen();

    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;
    // "/" opens the chat input with the slash typed (it arrives as a character, as on the play
    // screen); return gives the chat input the focus.
    bool OnChar(char character) override;
    bool OnKeyReturn(bool down) override;

    // Leaving the lobby: the chat is emptied, the hero, relic and upgrade choices close and the
    // start countdown stops.
    void clearChat();
    void hideConfigurators();
    void stopCountdown();
    // The countdown panel shown and started from the session's seconds (the lobby observer's
    // initTimer); a negative count shows none.
    void startCountdown();
    // The relics the player owns, for the relic choice.
    void setUnlockedRelics(const std::set<std::string>& relics);
    const std::set<std::string>& getUnlockedRelics() const { return unlockedRelics; }
    // One frame: the team frame's voice indicators.
    void update(float time);

    // The lobby's record as the hub last described it, its player list kept in step with the
    // hub's adds, changes and removals.
    const GameContract::LobbyInfo& getLobbyInfo() const { return info; }
    const GameContract::PlayerInfo& getOwnRecord() const { return ownRecord; }
    const std::vector<GameContract::PlayerInfo>& getOthers() const { return others; }

    Client* getClient() const { return client; }
    MenuSkin* getMenuSkin() const { return skin; }
    MenuPanel* getHub() const { return hub; }
    FriendsFrame* getFriendsFrame() const { return friendsFrame; }
    const eng::Handle<CharacterConfigModel>& getModel() const { return model; }
    LobbyLevelFrame* getLevelFrame() const { return levelFrame; }
    TeamFrame* getTeamFrame() const { return teamFrame; }
    CharacterConfigurator* getCharacterChooser() const { return characterChooser; }
    RelicConfigurator* getRelicChooser() const { return relicChooser; }
    UpgradeConfigurator* getUpgradeDialog() const { return upgradeDialog; }

    Gwen::Event::HandlerList onEnterLevel;
    Gwen::Event::HandlerList onLeaveLobby;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;

private:
    void OnEnterLevelRelay();
    void OnLeaveLobbyRelay();
    void OnUnblockRelay(const Gwen::Event::Information& info);
    void OnMuteRelay(const Gwen::Event::Information& info);
    void OnUnmuteRelay(const Gwen::Event::Information& info);
    void OnAddFriend(const Gwen::Event::Information& info);
    void OnViewProfile(const Gwen::Event::Information& info);
    // A dialog deleted with the canvas before the lobby.
    void OnDialogDestroyed(Gwen::Controls::Base* dialog);

    Client* client;
    MenuSkin* skin;
    MenuPanel* hub;
    LobbyLevelFrame* levelFrame;
    TeamFrame* teamFrame;
    ChatFrame* chatFrame;
    FriendsFrame* friendsFrame;
    CharacterConfigurator* characterChooser;
    RelicConfigurator* relicChooser;
    UpgradeConfigurator* upgradeDialog;
    eng::Handle<CharacterConfigModel> model;
    GameContract::PlayerInfo ownRecord;
    std::vector<GameContract::PlayerInfo> others;
    GameContract::LobbyInfo info;
    std::set<std::string> unlockedRelics;
    // The hero in the chooser's slot when it opened, and the slot.
    std::string chosenFrom;
    int chosenSlot;
};

} // namespace GameClient

#endif
