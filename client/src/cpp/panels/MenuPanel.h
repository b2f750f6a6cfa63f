// The menu hub: the front end's controller outside a level. It keeps exactly one full-screen
// panel current (setCurrentPanel) and owns the shared dialogs, among them the busy dialog that
// shows while a request runs (showBusy). The client session and lobby call the entry points
// below; the hub's other panels and handlers come with their menus. Main thread only.
//
// Screen flow: init shows the intro (which starts the client's preload), then the opening story
// "narrative.gameIntro" when it exists, then the login dialog; a login shows "LOGGING IN - PLEASE
// WAIT". While a level loads the loading panel is current; its continue (the player's Launch, or
// at once with "autolaunch") subscribes to the level. The intro, story, login and options panels
// are transient: replaced, they are deleted (delayed).
#ifndef GAMECLIENT_PANELS_MENUPANEL_H
#define GAMECLIENT_PANELS_MENUPANEL_H

#include "client/PurchaseCallbacks.h"

#include "panels/LoginMenus.h"

#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace Gwen {
namespace Controls {
class Base;
class Canvas;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class BusyDialog;
class CharacterConfigModel;
class Client;
class GameWindow;
class GWENScene;
class LoginDialog;
class MenuSkin;
class MessageDialog;
class FriendChatManager;
class FriendsFrame;
class Goal;
class LevelCGO;
class IntroMenu;
class LoadingAdapter;
class LoadingPanel;
class MainMenu;
class NarrativePanel;
class NotificationManager;
class TutorialManager;
class OptionsDialog;
class PlayMenu;
class LobbyMenu;
class EndGamePanel;
class InviteDialog;
class Invitation;
class RelicCGO;
class StoreMenu;
class ConfirmDialog;
class PurchaseCoinsPopup;
class PurchaseLivesPopup;

class MenuPanel : public virtual EngObject, public Gwen::Event::Handler, public LoginMenus {
public:
    // Takes the window's menu skin, the scene, the client (may be null in tests) and the window;
    // no panel yet.
    MenuPanel(GWENScene& scene, Client* client, GameWindow& window);
    ~MenuPanel() override;

    // Hides the current panel (a login dialog it replaces is deleted, delayed) and shows the
    // given one (none is allowed); the same panel is only shown again. A visible message stays
    // in front.
    void setCurrentPanel(Gwen::Controls::Base* panel);
    // The text in the busy dialog, shown until the message dialog is shown.
    void showBusy(const std::string& text);
    // The message and busy dialogs, made once.
    void createDialogs();

    // Builds the standing panels and managers (loading panel, notification manager, message and
    // busy dialogs), shows the intro and makes the menu scene current. Once, by the client.
    virtual void init();
    // A new intro, current; its preload event starts the client's preload.
    virtual void showIntro();
    // The client's preload has finished: the intro, when it still shows, may end.
    virtual void preloadComplete();
    // The intro has ended: the opening story when "narrative.gameIntro" exists, else the login.
    virtual void showGameIntro();
    // The login dialog (made when there is none) becomes current; its login reaches OnLoggingIn
    // and the client's OnConnect.
    virtual void showLogin();
    void OnLogin(Gwen::Controls::Base* dialog);
    // The intro's preload event: the client's start-up preload begins.
    void OnPreload();
    void OnLoggingIn();
    // Ends the main loop.
    void OnQuit();
    // The options dialog full screen, current.
    virtual void showOptions();
    void OnOptionsClosed();
    // The loading panel has everything loaded: with "autolaunch" (or when the session is told to
    // leave the level) it continues at once.
    void OnLoadingDone();
    // Stops the menu music and subscribes to the loading level.
    void OnLoadingContinue();
    // A level's closing story has ended (the results follow with their menus).
    void OnNarrativeDone();

    // The main menu, hidden, with its events connected; filled from the stored data once the
    // session's initialise reply has been applied.
    virtual void createMainMenu();
    // After the session's initialise reply (its data already handed over): the pages are filled,
    // the main menu becomes current and a rejoin is offered once.
    virtual void showMainMenu();
    // The main menu's confirmed logout: the client logs out and the screen stays empty until the
    // logout calls showLogin.
    virtual void logout();

    // What the client's connection control asks of the hub.
    void showMessage(const std::string& title, const std::string& message, const std::string& details,
                     const std::function<void()>& onClose) override;
    std::string defaultAvatar(const std::string& accountName) override;
    void setPlayerName(const std::string& name) override {}
    // The level the player may rejoin and the second value of that offer.
    void setLoginStrings(const std::string& first, const std::string& second) override;
    void loggedIn() override { showMainMenu(); }
    // Runs what the last showMessage asked to run on closing.
    void OnMessageClosed();
    // A notice for the player in the message box: at once while the menus are the window's scene;
    // over a running level, whose screen the menus do not draw, when activateScene brings them
    // back (the last notice of the level then). True when it shows now.
    bool showNotice(const std::string& title, const std::string& text);
    // A friend asked through the platform to join: the pending join is carried out now, or once
    // the main menu shows again after a running level.
    void onJoinRequested() override { leaveToMainMenu(); }
    const std::string& getRejoinLevelId() const { return rejoinLevelId; }
    bool isRejoinOffered() const { return rejoinOffered; }
    // The session's initialise reply has been applied (cleared by OnLoggingIn).
    bool isInitialized() const { return initialized; }

    MenuSkin* getSkin() const { return skin; }
    GameWindow* getWindow() const { return window; }
    GWENScene* getScene() const { return scene; }
    Client* getClient() const { return client; }
    // The window's canvas, on which every panel lives.
    virtual Gwen::Controls::Canvas* getCanvas() const;
    Gwen::Controls::Base* getCurrentPanel() const { return currentPanel; }
    MessageDialog* getMessageDialog() const { return messageDialog; }
    BusyDialog* getBusyDialog() const { return busyDialog; }
    LoginDialog* getLoginDialog() const { return loginDialog; }
    IntroMenu* getIntroMenu() const { return introMenu; }
    NarrativePanel* getNarrativePanel() const { return narrativePanel; }
    OptionsDialog* getOptionsDialog() const { return optionsDialog; }
    const eng::Handle<NotificationManager>& getNotificationManager() const { return notificationManager; }
    void setLoginDialog(LoginDialog* dialog) { loginDialog = dialog; }

    // Fired with the canvas whenever the login dialog becomes current.
    Gwen::Event::HandlerList onLoginShown;
    // Fired when a purchase or revive reply arrives.
    Gwen::Event::HandlerList onRequestDone;

    // Null until the hub has built them (the menus not yet built answer none, and the session's
    // entry points of those menus do nothing).
    virtual MainMenu* getMainMenu() { return mainMenu; }
    virtual LoadingPanel* getLoadingPanel() { return loadingPanel; }
    // The display a level's loading tracker drives: the loading panel.
    virtual LoadingAdapter* getLoadingAdapter();
    virtual PlayMenu* getPlayMenu();
    virtual FriendsFrame* getFriendsFrame();
    // The main menu's lobby screen; none without a main menu.
    virtual LobbyMenu* getLobbyMenu();
    InviteDialog* getInviteDialog() const { return inviteDialog; }
    EndGamePanel* getEndGamePanel() const { return endGamePanel; }
    virtual FriendChatManager* getFriendChatManager();
    // The tutorial, made by init (a running step buys without asking).
    const eng::Handle<TutorialManager>& getTutorialManager() const { return tutorialManager; }
    // The friends frame as a control of the canvas (none until built), where it stands on the
    // canvas, and its move onto the friend chat overlay (or back to its own place with none).
    virtual Gwen::Controls::Base* getFriendsFrameControl();
    virtual Gwen::Rect getFriendsFrameBounds();
    virtual void setFriendsFrameParent(Gwen::Controls::Base* parent);

    // The players' actions, fired by the friends frame, the chat frame, the play and lobby menus
    // and the friends' chat windows with the player's account id as the event text.
    void OnRefreshFriends();
    void OnInvite(const Gwen::Event::Information& info);
    void OnJoinFriend(const Gwen::Event::Information& info);
    void OnAddFriend(const Gwen::Event::Information& info);
    // Asks "Remove Friend" first; the Confirmed form opens the platform's dialog at once.
    void OnRemoveFriend(const Gwen::Event::Information& info);
    void OnRemoveFriendConfirmed(const Gwen::Event::Information& info);
    void OnBlock(const Gwen::Event::Information& info);
    void OnBlockConfirmed(const Gwen::Event::Information& info);
    void OnUnblock(const Gwen::Event::Information& info);
    void OnMute(const Gwen::Event::Information& info);
    void OnUnmute(const Gwen::Event::Information& info);
    void OnOpenChat(const Gwen::Event::Information& info);
    void OnProfile(const Gwen::Event::Information& info);
    // The main menu's play: the selected level, public unless the party frame's button is
    // toggled; leaving the party returns to the main menu.
    void OnPlay();
    void OnLeaveParty();
    // The main menu's Escape: the friend chat overlay, in online play only.
    void OnEscape();
    // Into the party: an invitation when in one, else a new party on the selected level.
    virtual void inviteToParty(const std::string& playerId);
    // Carries out the platform's pending join (see the hub's update for the part after a level).
    virtual void leaveToMainMenu();
    // The friends list goes into the dock (a level's game menu lends one), or back to the hub's
    // own place with none.
    virtual void setFriendsDock(Gwen::Controls::Base* dock) { friendsDock = dock; }
    Gwen::Controls::Base* getFriendsDock() const { return friendsDock; }
    // The notifications move onto the control's canvas, or back to the window's menu canvas with
    // none.
    virtual void setNotificationParent(Gwen::Controls::Base* control);
    // The hero model of the hero and relic menus, made with the hub.
    virtual CharacterConfigModel* getCharacterConfigModel();

    // Purchases and revival: the only way the menus spend coins and lives. A purchase asks the
    // player first (unless confirm is clear or a tutorial step runs) and opens the coin packs
    // when the coins do not reach the price; a revival asks first and opens the lives offers when
    // no life is left. The outcome reaches the caller's callback (may be empty); a refusal of the
    // server is shown as a message. At most one coins popup and one lives popup exist.
    void purchase(const std::string& productId, const PurchaseCallbackPtr& callback, bool confirm);
    void showPurchaseCoins();
    void revive(const std::string& heroId, const ReviveCallbackPtr& callback);
    void OnPurchaseConfirmed();
    void OnPurchaseCancelled();
    void OnPurchaseCoinsOk(const Gwen::Event::Information& information);
    void OnPurchaseLivesOk(const Gwen::Event::Information& information);
    void OnReviveConfirmed();
    void OnReviveCancelled();
    void closeCoinsPopup();
    void closeLivesPopup();
    // The replies, as the hub's own callbacks hand them on.
    void purchaseDone(const PurchaseCallbackPtr& callback, const GameContract::PurchaseResultPtr& result,
                      const std::string& message);
    void coinsDone(bool success, const std::string& message);
    void livesDone(const std::string& heroId, const ReviveCallbackPtr& callback,
                   const GameContract::PurchaseResultPtr& result);
    void reviveDone(const ReviveCallbackPtr& callback, bool success, const std::string& message);
    // The main menu's store; none until the store is built.
    virtual StoreMenu* getStoreMenu();
    PurchaseCoinsPopup* getCoinsPopup() const { return coinsPopup; }
    PurchaseLivesPopup* getLivesPopup() const { return livesPopup; }
    const std::string& getPendingPurchaseId() const { return pendingPurchaseId; }
    const std::string& getPendingReviveHero() const { return pendingReviveHero; }

    // Whether the lobby screen has been shown for the current lobby (false at construction).
    virtual bool isLobbyRevealed() const { return lobbyShown; }
    virtual void setLobbyRevealed(bool revealed) { lobbyShown = revealed; }
    // True at construction; the hub's group set-up clears it when it had to leave a lobby to join
    // a group.
    virtual bool isGroupFlag() const { return resetGroupOnLobbyExit; }
    virtual void setGroupFlag(bool flag) { resetGroupOnLobbyExit = flag; }

    virtual void setCurrentPanel(MainMenu* panel);
    // A hero list and the experience balance that came with it, into the hero model.
    virtual void updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins);
    // The levels reply, the completed goals and the unlocked relics: stored, and shown once the
    // session's initialise reply has been applied and while a main menu exists.
    virtual void setLevels(const GameContract::UnlockedLevels& levels);
    virtual void setCompletedGoals(const GameContract::CompletedGoals& goals);
    virtual void updateUnlockedRelics(const Ice::StringSeq& relics);
    // Asks the session for the levels again (after a level's progress was bought back).
    void requestLevels();
    const Ice::StringSeq& getLevels() const { return levels; }
    const std::set<std::string>& getUnlockedRelics() const { return unlockedRelics; }
    const std::set<std::string>& getHeroCatalogue() const { return heroCatalogue; }
    // True when hardcore may be chosen and the player's "hardcore" property is set.
    bool isHardcore() const;
    // The display name of a level's definition, or the id itself without one.
    std::string getLevelDisplayName(const std::string& levelId) const;
    // An upgrade answer: stat "attack" or "health" of the hero with its new level, then the coins.
    virtual void upgradeStat(const std::string& heroId, const std::string& stat, int level, int coins);
    // The friend-requests reply: a notification for each request the friends list did not hold.
    virtual void setFriendRequests(const GameContract::PlayerIdentitySeq& requests);
    // The session's blocked list, into the friends list.
    virtual void setBlockedPlayers(const GameContract::PlayerIdentitySeq& blocked);
    // Queues an invitation to join the game of a player (level id, lobby id).
    virtual void offerJoinPlayer(const std::string& levelId, const std::string& lobbyId);
    // The hub's frame step, run by the GUI scene before the input triggers; `time` in seconds.
    virtual void update(float time);

    // Makes the menu scene the window's current scene again (after a level).
    virtual void activateScene();

    // The lobby's news, passed on by the client's lobby observer. The hub keeps the lobby's
    // description and its players in order of arrival (a second add of an id replaces its record
    // in place; an unknown id to change or remove is a Warn). A chat line goes into the session's
    // in-level chat as "<name>: <text>" in white, the name being the sender's display name in the
    // lobby list, or "Unknown". Another player's arrival and departure are announced in that chat
    // too, whether the lobby screen shows or a level runs. Each is passed on to the lobby menu
    // while the main menu exists.
    virtual void lobbyInitialize(const GameContract::LobbyInfo& info, bool redisplay);
    virtual void lobbyAdd(const GameContract::PlayerInfo& player);
    virtual void lobbyInfoChanged(const GameContract::PlayerInfo& player);
    virtual void lobbyRemove(const std::string& playerId);
    virtual void lobbyMessage(const std::string& senderId, const std::string& text);
    const GameContract::LobbyInfo& getLobbyInfo() const { return lobbyInfo; }

    // The session's news, passed on by the client's session callback after it registered the
    // sender's name.
    virtual void lobbyInvite(const GameContract::PlayerIdentity& from, const std::string& levelId,
                             const std::string& lobbyId);
    virtual void groupInvite(const GameContract::PlayerIdentity& from, const std::string& groupId);
    // Where the group goes after the level, for the results screen.
    virtual void moveToLobby(const std::string& lobbyId);
    // The party the player is now in (the leader's settings shown to a member).
    virtual void groupInit(const GameContract::GroupInfo& info);
    // Off the CREATE tab a member who joins is announced and CREATE pulses; one who leaves is
    // announced only.
    virtual void groupAdd(const GameContract::GroupMember& member);
    virtual void groupRemove(const std::string& playerId);
    // Leaves the current lobby (its screen emptied); true when a leave request was sent.
    virtual bool leaveLobby();
    // The lobby screen's launch: the loading panel with the level's name, and the lobby launches.
    void OnStartLevel();
    void OnLeaveLobby();
    // A member (not the leader) is told "Group Disbanded".
    virtual void groupDestroyed();
    virtual void friendRequest(const GameContract::PlayerIdentity& from);
    virtual void friendAdded(const GameContract::PlayerIdentity& newFriend);
    // The sender's chat window takes the line; while the overlay is hidden a notification offers
    // to open it.
    virtual void friendChat(const std::string& senderId, const std::string& text);
    // Stores the level (without its "level." prefix) as the last one played and shows it.
    virtual void selectLevel(const std::string& levelId);
    // Declining an invitation with "Block this player" ticked.
    virtual void blockPlayer(const std::string& playerId);
    // The results of a level: its definition (empty outside a level or when none is loaded), the
    // server's statistics and rewards, the level's goals, the server's text and the coins the
    // level's counter shows.
    virtual void endLevel(const eng::Handle<LevelCGO>& level, const GameContract::LevelStatsPtr& stats,
                          const GameContract::RewardInfoSeq& rewards,
                          const std::map<std::string, eng::Handle<Goal> >& goals, const std::string& text,
                          int coins);

protected:
    // Into the friends list, then a notification during a level, else the invite dialog.
    void presentInvitation(const eng::Handle<Invitation>& invitation);
    // The lobby's player ids, into the friends list.
    void tellLobbyMembers();
    // The levels and goals into the level frame, the hardcore flag into the party frame.
    void showLevels(bool force);
    // The unlocked relics into the lobby's relic choice.
    void showUnlockedRelics();
    void showHeroCatalogue();
    void openCoinsPopup(const std::string& productId, const PurchaseCallbackPtr& callback);
    // A question with "Yes" and "No" on the canvas, declined when the login screen shows.
    ConfirmDialog* askQuestion(const std::string& title, const std::string& message);
    // The busy dialog until onRequestDone fires.
    void showRequestBusy(const std::string& text);
    void showRequestError(const std::string& title, const std::string& message);

    // A hub without window or scene: the recording hubs of the client's tests.
    MenuPanel();

    MenuSkin* skin;
    // Not counted: the scene owns the hub (a counted reference back would keep both, and the
    // window through the panels, alive for ever).
    GWENScene* scene;
    Client* client;
    GameWindow* window;
    LoginDialog* loginDialog;
    MessageDialog* messageDialog;
    BusyDialog* busyDialog;
    Gwen::Controls::Base* currentPanel;
    bool resetGroupOnLobbyExit;
    IntroMenu* introMenu;
    NarrativePanel* narrativePanel;
    OptionsDialog* optionsDialog;
    LoadingPanel* loadingPanel;
    eng::Handle<NotificationManager> notificationManager;
    eng::Handle<FriendChatManager> friendChatManager;
    eng::Handle<TutorialManager> tutorialManager;
    bool initialized;
    // The current lobby as the server described it, its player list kept up to date.
    GameContract::LobbyInfo lobbyInfo;
    bool lobbyShown;
    bool rejoinOffered;
    // Where a level's game menu holds the friends list; null while it is the hub's own.
    Gwen::Controls::Base* friendsDock = nullptr;
    // Deleted while a level runs.
    MainMenu* mainMenu = nullptr;
    std::string rejoinLevelId;
    std::string rejoinTarget;
    // What closing the message shown by showMessage runs, once.
    std::function<void()> messageClosed;
    // The notice that waits for the menus to come back (title, text); empty title: none.
    std::pair<std::string, std::string> pendingNotice;
    eng::Handle<CharacterConfigModel> model;
    // Open popups (they delete themselves when hidden).
    PurchaseCoinsPopup* coinsPopup = nullptr;
    PurchaseLivesPopup* livesPopup = nullptr;
    // The purchase waiting for the player's answer, and the revival.
    std::string pendingPurchaseId;
    PurchaseCallbackPtr pendingPurchaseCallback;
    std::string pendingReviveHero;
    ReviveCallbackPtr pendingReviveCallback;
    InviteDialog* inviteDialog = nullptr;
    // The main menu's friends frame, kept while a level runs and handed to the next main menu.
    Gwen::Controls::Base* friendsFrame = nullptr;
    // Transient: made at the end of a level, deleted when another panel (but its closing story)
    // replaces it.
    EndGamePanel* endGamePanel = nullptr;
    // What the content knows, copied when the main menu is first shown after a login.
    std::set<std::string> heroCatalogue;
    std::map<std::string, eng::Handle<RelicCGO> > relicCatalogue;
    bool hardcoreAvailable = false;
    Ice::StringSeq levels;
    std::set<std::string> unlockedRelics;
    GameContract::CompletedGoals completedGoals;
};
typedef eng::Handle<MenuPanel> MenuPanelPtr;

} // namespace GameClient

#endif
