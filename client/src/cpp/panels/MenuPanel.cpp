/*
 * Drives the client's menus from the intro through login, main menu and lobby to the results of a
 * level. Data from the session is stored in the hub first and then pushed to whatever screens
 * exist, so a main menu discarded for a level can be rebuilt from the stored copies. The
 * initialized flag gates that push: showMainMenu sets it, and a new login attempt clears it.
 * Panels replace each other through setCurrentPanel, while messages, questions and the busy dialog
 * lie on top. Purchases and revivals run as chains of callbacks that come back to the hub before
 * they reach the requester.
 */
#include <eng/Format>
#include <eng/Logger>

#include <algorithm>
#include <string>
#include <vector>

namespace {

eng::Logger menuPanelLogger("com.corvane.client.panels.MenuPanel", __FILE__);

// The story shown once after the intro.
const std::string menuPanelIntroNarrative("narrative.gameIntro");

} // namespace

#include "panels/MenuPanel.h"

#include "cgo/CharacterCGO.h"
#include "cgo/NarrativeCGO.h"
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "ui/ChatWindowModel.h"
#include "panels/CharacterConfigurator.h"
#include "panels/ConfirmDialog.h"
#include "panels/IntroMenu.h"
#include "panels/LoadingPanel.h"
#include "panels/LoginDialog.h"
#include "panels/MessageDialog.h"
#include "panels/NarrativePanel.h"
#include "panels/Notification.h"
#include "panels/OptionsDialog.h"
#include "panels/CharactersPage.h"
#include "panels/RelicsPage.h"
#include "panels/StoreMenu.h"
#include "panels/MainMenu.h"
#include "panels/PlayMenu.h"
#include "panels/Friends.h"
#include "panels/FriendsList.h"
#include "panels/InviteMenu.h"
#include "panels/LobbyMenu.h"
#include "panels/EndGamePanel.h"
#include "cgo/LevelCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/UpgradesCGO.h"
#include "contract/DefinitionName.h"
#include "util/GameTask.h"
#include "panels/SimpleChatWindow.h"
#include "util/Utils.h"
#include "client/PersonaRegistry.h"
#include "client/SteamWorks.h"
#include "client/SWVOIP.h"
#include "client/LobbyInstance.h"
#include "panels/MainMenu.h"
#include "resource/ResourceManager.h"
#include "util/Configuration.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>

#include <eng/LogicalLayer>

#include <Ice/Properties.h>

namespace GameClient {

// Makes a hub with no window, scene or client. The pointers stay null for its lifetime unless set
// elsewhere, so getCanvas returns null and init returns at once; this is why so many methods test
// window and client first.
MenuPanel::MenuPanel()
    : skin(nullptr),
      scene(nullptr),
      client(nullptr),
      window(nullptr),
      loginDialog(nullptr),
      messageDialog(nullptr),
      busyDialog(nullptr),
      currentPanel(nullptr),
      resetGroupOnLobbyExit(true),
      introMenu(nullptr),
      narrativePanel(nullptr),
      optionsDialog(nullptr),
      loadingPanel(nullptr),
      initialized(false),
      lobbyShown(false),
      rejoinOffered(false),
      model(new CharacterConfigModel()) {}

// Stores the addresses of the scene and the window, not copies, so both must outlive the hub. No
// panel is made here: init builds them, since their constructors take the hub itself and the
// window's canvas.
MenuPanel::MenuPanel(GWENScene& menuScene, Client* owner, GameWindow& gameWindow)
    : skin(gameWindow.getMenuSkin()),
      scene(&menuScene),
      client(owner),
      window(&gameWindow),
      loginDialog(nullptr),
      messageDialog(nullptr),
      busyDialog(nullptr),
      currentPanel(nullptr),
      resetGroupOnLobbyExit(true),
      introMenu(nullptr),
      narrativePanel(nullptr),
      optionsDialog(nullptr),
      loadingPanel(nullptr),
      initialized(false),
      lobbyShown(false),
      rejoinOffered(false),
      model(new CharacterConfigModel()) {}

MenuPanel::~MenuPanel() {}

CharacterConfigModel* MenuPanel::getCharacterConfigModel() { return model.get(); }

// The model is updated in every case, the screens only once showMainMenu has run and while a main
// menu exists. Data that arrives earlier or during a level is therefore not lost; it waits in the
// model.
void MenuPanel::updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins) {
    model->setCharacters(heroes);
    model->setExperience(coins);
    if (!initialized || !getMainMenu()) return;
    showHeroCatalogue();
    if (StoreMenu* store = getStoreMenu()) store->getInventory()->refreshHeroItems();
}

void MenuPanel::showHeroCatalogue() {
    // The heroes page lists every hero of the game, the ones the player does not own as unknown.
    if (CharactersPage* page = mainMenu ? mainMenu->getCharactersPage() : nullptr) page->addCharacters(heroCatalogue);
}

// Null while no main menu exists, for example during a level, so callers test the result before
// use.
StoreMenu* MenuPanel::getStoreMenu() { return mainMenu ? mainMenu->getStoreMenu() : nullptr; }

// The level goes into the model under the hero's id, the coins into the model's experience value.
// An unknown stat name is logged and changes no upgrade, but the coin balance is still stored.
void MenuPanel::upgradeStat(const std::string& heroId, const std::string& stat, int level, int coins) {
    if (stat == "attack") model->setAttackUpgrade(heroId, level);
    else if (stat == "health") model->setHealthUpgrade(heroId, level);
    else ENG_LOG_ERROR(menuPanelLogger, "Unknown upgrade stat \"%s\"", stat);
    model->setExperience(coins);
}

// Null without a window. Code that parents a new control here needs a window, which is why the
// methods that build panels check for one first.
Gwen::Controls::Canvas* MenuPanel::getCanvas() const { return window ? window->getCanvas() : nullptr; }

// Can be called any number of times: each dialog is made once and then reused. Because the message
// dialog is made once, OnMessageClosed is connected once too, and closing a message runs its
// callback a single time.
void MenuPanel::createDialogs() {
    if (!messageDialog) {
        messageDialog = new MessageDialog(skin, this);
        messageDialog->onClosed.AddVoid(this, &MenuPanel::OnMessageClosed);
    }
    if (!busyDialog) {
        busyDialog = new BusyDialog(skin, getCanvas());
        busyDialog->Hide();
    }
}

// Swaps the one current panel for another, or for none when given null. The old panel is hidden
// and, if it is a transient one, queued for deletion with its member set to null, so the next
// request builds a fresh one. The main menu and the loading panel are not in that list: they are
// hidden and kept. Asking for the panel that is already current only shows it again.
void MenuPanel::setCurrentPanel(Gwen::Controls::Base* panel) {
    if (panel == currentPanel) {
        // A dialog's show brings it to the front again.
        if (panel) panel->Show();
    } else {
        // The new panel's member must be assigned before this call, and the old panel is
        // recognised by comparing its pointer with the members.
        if (Gwen::Controls::Base* previous = currentPanel) {
            previous->Hide();
            // The transient panels are made anew whenever they are needed; their events may
            // still run, so they go at the canvas's next step.
            if (previous == introMenu) {
                // DelayedDelete leaves the object alive for now, but the member goes to null at
                // once, so later code such as preloadComplete sees that the intro is gone.
                introMenu->DelayedDelete();
                introMenu = nullptr;
            } else if (previous == narrativePanel) {
                narrativePanel->DelayedDelete();
                narrativePanel = nullptr;
                // A level's closing story gives way to its results; anything else ends both.
                if (endGamePanel && endGamePanel != panel) {
                    endGamePanel->DelayedDelete();
                    endGamePanel = nullptr;
                }
            } else if (previous == loginDialog) {
                loginDialog->DelayedDelete();
                loginDialog = nullptr;
            } else if (previous == optionsDialog) {
                optionsDialog->DelayedDelete();
                optionsDialog = nullptr;
            } else if (previous == endGamePanel) {
                endGamePanel->DelayedDelete();
                endGamePanel = nullptr;
            }
        }
        // Recorded before Show, so code that runs from the new panel's show events already finds
        // it as the current one.
        currentPanel = panel;
        if (panel) {
            panel->Show();
            // Tells open questions and popups that the player is back at the login screen, so they
            // hide or decline themselves. It fires when the login dialog becomes current, not when
            // it is shown again while already current.
            if (panel == loginDialog) onLoginShown.Call(getCanvas());
        }
    }
    // A message stays in front of every panel change.
    if (messageDialog && messageDialog->IsVisible()) messageDialog->Show();
}

// Raises the busy dialog and connects the events that take it down again. There is no matching
// call to end it: a message, a change of the main menu's visibility or, for requests,
// onRequestDone hides it.
void MenuPanel::showBusy(const std::string& text) {
    createDialogs();
    busyDialog->setText(text);
    busyDialog->Show();
    // A message replaces the busy dialog.
    messageDialog->onShown.Remove(busyDialog);
    // The handler is removed before it is added, so repeated calls leave one registration and not
    // a growing list.
    messageDialog->onShown.AddVoid(busyDialog, &BusyDialog::Hide);
    // So does any change of the main menu's visibility.
    if (mainMenu) {
        // Connected on each call and not once at creation, because the main menu is deleted for a
        // level and made anew; the one present now may not be the one hooked last time.
        mainMenu->onShown.Remove(busyDialog);
        mainMenu->onShown.AddVoid(busyDialog, &BusyDialog::Hide);
        mainMenu->onHidden.Remove(busyDialog);
        mainMenu->onHidden.AddVoid(busyDialog, &BusyDialog::Hide);
    }
}

LoadingAdapter* MenuPanel::getLoadingAdapter() { return getLoadingPanel(); }

// Builds the lasting parts in order of need and then starts the intro. The tests keep what already
// exists if this runs again, though a new intro menu is made each time. Nothing happens without a
// window.
void MenuPanel::init() {
    if (!window) return;
    // First: the store that the main menu builds registers its steps with the manager.
    if (!tutorialManager) tutorialManager = new TutorialManager(this);
    if (!loadingPanel) {
        loadingPanel = new LoadingPanel(skin, *window, getCanvas());
        loadingPanel->onLoaded.AddVoid(this, &MenuPanel::OnLoadingDone);
        loadingPanel->onContinue.AddVoid(this, &MenuPanel::OnLoadingContinue);
    }
    // Must come before the invite dialog below, which takes its friends list from the frame that
    // the main menu holds.
    if (!mainMenu) createMainMenu();
    if (!notificationManager) notificationManager = new NotificationManager(this);
    if (!friendChatManager) friendChatManager = new FriendChatManager(this, client);
    // On the first run the main menu was made while inviteDialog was still null, so createMainMenu
    // could not hand over the friends list; it is done here. Answers given in the dialog are
    // passed on to that list, so both places agree about an invitation.
    if (!inviteDialog) {
        inviteDialog = new InviteDialog(skin, this, getCanvas());
        FriendsFrame* frame = getFriendsFrame();
        if (frame && frame->list) {
            inviteDialog->setFriendsList(frame->list);
            inviteDialog->onInvitationHandled.AddInfoNoData(frame->list, &FriendsList::OnInvitationAnswered);
        }
    }
    // Its shading and arrows go over the panels made so far.
    tutorialManager->createControls(getCanvas());
    createDialogs();
    // The intro is made the current panel before the scene goes to the window, so the scene has
    // something to show from its start.
    showIntro();
    activateScene();
}

// Gives the window back to the menus and then delivers a notice that showNotice had to hold back.
// The scene is set first, since showing the message while another scene has the window is just
// what showNotice avoids.
void MenuPanel::activateScene() {
    if (!scene || !window) return;
    scene->getInputLayer()->resynchronize();
    window->setScene(scene);
    // An empty title means that nothing is waiting, so a held notice needs a title to be shown.
    if (!pendingNotice.first.empty()) {
        std::pair<std::string, std::string> notice;
        // The swap empties the member before the message is shown, so the same notice is not
        // delivered again at the next activation.
        notice.swap(pendingNotice);
        showMessage(notice.first, notice.second, std::string(), nullptr);
    }
}

// Makes a new intro menu each time, because setCurrentPanel deletes the old one when it is
// replaced. The preload starts when the intro raises onPreload, not here.
void MenuPanel::showIntro() {
    if (!window) return;
    introMenu = new IntroMenu(this, *window);
    introMenu->onPreload.AddVoid(this, &MenuPanel::OnPreload);
    setCurrentPanel(introMenu);
}

void MenuPanel::OnPreload() {
    if (client) client->startPreload();
}

// The intro may have been replaced by the time the preload ends. setCurrentPanel has then set
// introMenu to null, and the news is only logged.
void MenuPanel::preloadComplete() {
    ENG_LOG_DEBUG(menuPanelLogger, "Preload complete.");
    if (introMenu) introMenu->loadingComplete();
}

// Plays the opening story and goes on to the login. A missing client, resource manager or story is
// no error: the login screen simply comes at once.
void MenuPanel::showGameIntro() {
    NarrativeCGOPtr story;
    if (client && client->getResourceManager())
        story = client->getResourceManager()->getCGO<NarrativeCGO>(menuPanelIntroNarrative);
    if (!story) {
        showLogin();
        return;
    }
    narrativePanel = new NarrativePanel(skin, client, getCanvas());
    // Connected before start, so the end of the story is caught however short it is. showLogin
    // then replaces the narrative panel, which also queues it for deletion.
    narrativePanel->onFinished.AddVoid(this, &MenuPanel::showLogin);
    narrativePanel->load(story);
    narrativePanel->start();
    setCurrentPanel(narrativePanel);
}

// Reuses the login dialog if it is still there, otherwise builds and connects a new one. Making it
// current fires onLoginShown, which closes questions and popups left over from the session.
void MenuPanel::showLogin() {
    if (!loginDialog && window) {
        loginDialog = new LoginDialog(this, *window);
        // One event carries two handlers: OnLoggingIn shows the busy dialog and clears
        // initialized, and OnLogin hands the dialog to the client. The first is added first, so
        // that the reset stands before the connection begins.
        loginDialog->onLogin.AddVoid(this, &MenuPanel::OnLoggingIn);
        loginDialog->onLogin.AddControl(this, &MenuPanel::OnLogin);
        loginDialog->onQuit.AddVoid(this, &MenuPanel::OnQuit);
        loginDialog->onOptions.AddVoid(this, &MenuPanel::showOptions);
    }
    setCurrentPanel(loginDialog);
    // A new login may offer a rejoin again; showMainMenu sets this flag when it does so.
    rejoinOffered = false;
    // The in-process server starts while the player looks at the login screen, so that SINGLE
    // PLAYER logs in at once. On the next frame: a lost or ended login shows this screen before
    // it stops its own server.
    if (client && window)
        window->getMainQueue()->enqueue(new GameTaskImpl<Client, Client>(client, &Client::startServerAhead));
}

// The event passes a plain control, so the cast recovers the dialog with the player's entries. A
// control of another type, or a hub without a client, leads to no connection.
void MenuPanel::OnLogin(Gwen::Controls::Base* control) {
    LoginDialog* dialog = dynamic_cast<LoginDialog*>(control);
    if (client && dialog) client->OnConnect(dialog);
}

// Clearing initialized makes the data of the coming session be stored without touching screens
// that may remain from the last one. showMainMenu sets it again and shows everything stored.
void MenuPanel::OnLoggingIn() {
    showBusy("LOGGING IN - PLEASE WAIT");
    initialized = false;
}

void MenuPanel::OnQuit() {
    if (window) window->setQuit();
}

// Builds a fresh dialog each time. If the login dialog was current it is deleted by the change,
// which is why closing the options goes through showLogin and not back to the old pointer.
void MenuPanel::showOptions() {
    if (!window) return;
    optionsDialog = new OptionsDialog(skin, window, getCanvas());
    optionsDialog->onApply.AddVoid(this, &MenuPanel::OnOptionsClosed);
    optionsDialog->onRevert.AddVoid(this, &MenuPanel::OnOptionsClosed);
    setCurrentPanel(optionsDialog);
}

// Both applying and reverting end here. With a session and a main menu the player returns to the
// main menu, otherwise to the login screen.
void MenuPanel::OnOptionsClosed() {
    // Must be asked before the panel changes below, because that change sets optionsDialog to
    // null. Altered display settings need the whole canvas drawn again.
    if (optionsDialog && optionsDialog->displaySettingsChanged()) {
        if (Gwen::Controls::Canvas* canvas = getCanvas()) canvas->Invalidate();
    }
    if (client && client->getSession() && getMainMenu()) {
        setCurrentPanel(getMainMenu());
    } else {
        showLogin();
    }
}

// Normally the loading panel waits for the player to continue. With autolaunch set to a value
// other than 0, or when the session is leaving the level, the continue event is raised from here,
// so both ways run through the same OnLoadingContinue.
void MenuPanel::OnLoadingDone() {
    if (!client || !client->getSession() || !loadingPanel) return;
    const int autolaunch =
        client->getConfiguration()->getProperties()->getPropertyAsIntWithDefault("autolaunch", 0);
    if (autolaunch != 0 || client->getSession()->isLeavingLevel()) {
        loadingPanel->Hide();
        loadingPanel->onContinue.Call(loadingPanel);
    }
}

// The subscription to the level happens at this point and not when loading ends, so the player's
// continue decides when it begins. The menu music stops even if the session has no level.
void MenuPanel::OnLoadingContinue() {
    if (!client || !client->getSession()) return;
    UIResources::stopMenuMusic();
    const LevelPtr& level = client->getSession()->getLevel();
    if (level && level->getFacade()) level->getFacade()->subscribe();
}

// --- the main menu ---

void MenuPanel::setCurrentPanel(MainMenu* panel) { setCurrentPanel(static_cast<Gwen::Controls::Base*>(panel)); }

// Builds a main menu from the stored state. It runs at the first start and again after each level
// that discarded the old menu, so what is restored here must come from the hub's own members. The
// friends frame kept from the last menu is handed to the new one; it was hidden when that menu
// went and has to be shown again.
void MenuPanel::createMainMenu() {
    if (!window) return;
    mainMenu = new MainMenu(this, client, friendsFrame);
    if (friendsFrame) friendsFrame->Show();
    mainMenu->onShowOptions.AddVoid(this, &MenuPanel::showOptions);
    mainMenu->onLogout.AddVoid(this, &MenuPanel::logout);
    mainMenu->onEscape.AddVoid(this, &MenuPanel::OnEscape);
    mainMenu->onPlay.AddVoid(this, &MenuPanel::OnPlay);
    mainMenu->onLeaveParty.AddVoid(this, &MenuPanel::OnLeaveParty);
    mainMenu->onStartLevel.AddVoid(this, &MenuPanel::OnStartLevel);
    mainMenu->onLeaveLobby.AddVoid(this, &MenuPanel::OnLeaveLobby);
    FriendsFrame* frame = getFriendsFrame();
    // At the first run friendsFrame is null, so the frame just made differs and gets its handlers.
    // Later the new menu returns the kept frame, the two are equal and the block is skipped;
    // otherwise one click would run each handler twice.
    if (frame && frame != friendsFrame) {
        // Connected once: the frame outlives the main menus it is shown in.
        friendsFrame = frame;
        frame->onRemoveFriend.AddInfoNoData(this, &MenuPanel::OnRemoveFriendConfirmed);
        frame->onInvitePlayer.AddInfoNoData(this, &MenuPanel::OnInvite);
        frame->onJoinPlayer.AddInfoNoData(this, &MenuPanel::OnJoinFriend);
        frame->onUnblockPlayer.AddInfoNoData(this, &MenuPanel::OnUnblock);
        frame->onShowProfile.AddInfoNoData(this, &MenuPanel::OnProfile);
        frame->onSendMessage.AddInfoNoData(this, &MenuPanel::OnOpenChat);
        if (inviteDialog && frame->list) inviteDialog->setFriendsList(frame->list);
    }
    // A stored lobby is filled into the new screen with redisplay true, which restores its
    // contents without moving the player or asking to follow. lobbyInitialize requests the
    // character list itself, so the other branch does it for the case without a lobby.
    if (!lobbyInfo.id.empty()) {
        lobbyInitialize(lobbyInfo, true);
    } else if (initialized && client && client->getSession()) {
        client->getSession()->getCharacterList();
    }
    // Before the first showMainMenu of a login there is nothing to show yet; showMainMenu itself
    // fills the store and the levels then.
    if (!initialized) return;
    if (StoreMenu* store = getStoreMenu()) store->init(client ? client->getPurchaseInfos() : std::vector<GameContract::PurchaseInfoPtr>());
    showLevels(false);
}

// Pushes the stored levels, goals and hardcore permission to the play screen. Both frames are
// optional, and without a main menu the call does nothing, since createMainMenu repeats it for the
// next menu. The force flag is true when showMainMenu calls and false for ordinary updates.
void MenuPanel::showLevels(bool force) {
    PlayMenu* playMenu = getMainMenu() ? getPlayMenu() : nullptr;
    if (!playMenu) return;
    if (LevelFrame* frame = playMenu->getLevelFrame()) frame->setLevels(levels, completedGoals, force);
    if (PartyFrame* party = playMenu->getPartyFrame()) {
        party->hardcoreAllowed = hardcoreAvailable;
        party->updateButtons();
    }
}

// The same stored set feeds two screens: the lobby and the relics page. Either may be missing, and
// the page also needs the client for the list of relics that exist.
void MenuPanel::showUnlockedRelics() {
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) lobby->setUnlockedRelics(unlockedRelics);
    if (RelicsPage* page = mainMenu && client ? mainMenu->getRelicsPage() : nullptr)
        page->updateCollections(unlockedRelics, client->getResourceManager()->getRelics());
}

// Enters the main menu after a login. The catalogues are read first, then the unlocked relics are
// checked against them, then the screens are filled, and last the panel is changed and a rejoin
// offered.
void MenuPanel::showMainMenu() {
    // Set before createMainMenu is called below, so that a menu made there also gets its store and
    // levels, which it skips while this is false.
    initialized = true;
    const eng::Handle<ResourceManager> resources = client ? client->getResourceManager() : eng::Handle<ResourceManager>();
    if (resources) {
        heroCatalogue = resources->getCharacters();
        // Emptied first, so relics from an earlier pass that are no longer listed do not count as
        // known in the check below.
        relicCatalogue.clear();
        for (const std::string& relic : resources->getRelics())
            relicCatalogue[relic] = resources->getCGO<RelicCGO>(relic);
        static const std::string upgradesName("config.upgrades");
        if (const UpgradesCGOPtr upgrades = resources->getCGO<UpgradesCGO>(upgradesName)) {
            // The costs and percentages are copied into the model. If the config object is
            // missing, the model keeps its former values and the error is logged.
            model->upgradeCosts.assign(upgrades->costs.begin(), upgrades->costs.end());
            model->upgradePercents["attack"] = upgrades->damageBonuses;
            model->upgradePercents["health"] = upgrades->healthBonuses;
        } else {
            ENG_LOG_ERROR(menuPanelLogger, "Failed to get upgrades config CGO \"%s\"", upgradesName);
        }
    }
    // Drops relics that the catalogue does not know. The iterator advances only over a kept entry,
    // since erase already returns the next one: with A and B unlocked and only A known, A is
    // stepped over, B is erased and the loop ends.
    for (auto it = unlockedRelics.begin(); it != unlockedRelics.end();) {
        if (relicCatalogue.count(*it)) {
            ++it;
            continue;
        }
        ENG_LOG_WARN(menuPanelLogger, "Unknown relic \"%s\".", *it);
        it = unlockedRelics.erase(it);
    }

    if (!mainMenu) createMainMenu();
    showLevels(true);
    // A login starts outside a party; groupInit sets this to true when the session reports one.
    if (PlayMenu* playMenu = getPlayMenu()) playMenu->setInGroup(false);
    if (mainMenu) mainMenu->showHome(true);
    showHeroCatalogue();
    showUnlockedRelics();
    if (StoreMenu* store = getStoreMenu()) store->init(client ? client->getPurchaseInfos() : std::vector<GameContract::PurchaseInfoPtr>());

    // Both strings are needed: the level id gives the name to show, the target is what the
    // invitation carries. With one of them empty no offer is made.
    const bool rejoin = !rejoinLevelId.empty() && !rejoinTarget.empty();
    if (rejoin) rejoinOffered = true;
    ENG_LOG_DEBUG(menuPanelLogger, "Showing main menu.");
    setCurrentPanel(mainMenu);
    if (rejoin) {
        ENG_LOG_DEBUG(menuPanelLogger, "Prompting to rejoin last level \"%s\"", rejoinLevelId);
        // Added after the main menu has become current, so the question appears over it. The
        // strings are cleared below even when there is no invite dialog to show it.
        if (inviteDialog) inviteDialog->addInvitation(new RejoinLevelInvitation(getLevelDisplayName(rejoinLevelId), rejoinTarget));
        // Offered once per login.
        rejoinLevelId.clear();
        rejoinTarget.clear();
    }
}

// For the id "crypt" the object "level.crypt" is looked up and its levelName returned. Without a
// client or resources, or if the object is missing or its name is empty, the id itself comes back,
// so the caller has a text to show either way.
std::string MenuPanel::getLevelDisplayName(const std::string& levelId) const {
    // The id comes from a server: only a plain definition name is looked up.
    if (!client || !client->getResourceManager() || !isDefinitionName(levelId)) return levelId;
    const eng::Handle<LevelCGO> level = client->getResourceManager()->getCGO<LevelCGO>("level." + levelId);
    return level && !level->levelName.empty() ? level->levelName : levelId;
}

// Needs two agreements: the session's last level reply must allow hardcore, and the "hardcore"
// property must be set to something other than 0. It is 0 by default.
bool MenuPanel::isHardcore() const {
    if (!hardcoreAvailable || !client || !client->getConfiguration()) return false;
    return client->getConfiguration()->getProperties()->getPropertyAsIntWithDefault("hardcore", 0) != 0;
}

void MenuPanel::logout() {
    if (client) client->logout();
    // Empty once the login dialog has been replaced: nothing shows until the logout calls
    // showLogin.
    setCurrentPanel(loginDialog);
}

// Looks only at the present main menu and gives null during a level. getFriendsFrame differs: it
// falls back to the kept frame, so use that one where the frame must still be reached while a
// level runs.
Gwen::Controls::Base* MenuPanel::getFriendsFrameControl() { return mainMenu ? mainMenu->getFriendsFrame() : nullptr; }

void MenuPanel::update(float time) {
    // A join the platform asked for waits until the main menu shows outside a level.
    SteamWorks* platform = client ? client->getPlatformServices() : nullptr;
    // A non-null platform also proves that client is set, so client->getSession can be called
    // without a further test.
    if (mainMenu && mainMenu->IsVisible() && platform && !platform->getPendingJoin().empty() && client->getSession() &&
        !client->getSession()->getLevel()) {
        // A group join is processed without the busy dialog, since the main menu is already on
        // screen here; other kinds take the player elsewhere.
        if (platform->getPendingJoinKind() != SteamWorks::JOIN_GROUP) showBusy("PLEASE WAIT");
        platform->processPendingJoin();
    }
    if (mainMenu) mainMenu->update(time);
}

// Shows a message and keeps onClose until the dialog closes. There is one slot, so a second
// message shown before the first is closed replaces the first one's callback. An empty function
// means nothing is run.
void MenuPanel::showMessage(const std::string& title, const std::string& message, const std::string& details,
                            const std::function<void()>& onClose) {
    createDialogs();
    messageClosed = onClose;
    messageDialog->show(title, message, details, nullptr);
}

// Returns true if the notice was shown now and false if it was put aside for activateScene. One
// notice can wait; a later one takes the place of the earlier.
bool MenuPanel::showNotice(const std::string& title, const std::string& text) {
    // A box shown on the menus' canvas while a level has the window would take the keyboard
    // focus from the level's own controls, unseen.
    if (window && scene && window->getCurrentScene() != scene) {
        pendingNotice = std::make_pair(title, text);
        return false;
    }
    showMessage(title, text, std::string(), nullptr);
    return true;
}

void MenuPanel::OnMessageClosed() {
    if (!messageClosed) return;
    // The callback is copied and the member cleared before it runs. It may itself call showMessage
    // with a new callback, and clearing afterwards would wipe that one out.
    const std::function<void()> run = messageClosed;
    messageClosed = nullptr;
    run();
}

std::string MenuPanel::defaultAvatar(const std::string& accountName) {
    FriendsFrame* frame = getFriendsFrame();
    return frame ? frame->getDefaultAvatar(accountName) : std::string();
}

// The level id and the target of a possible rejoin. They rest here until showMainMenu offers the
// rejoin and empties them, so they must be set before that call to have an effect at this login.
void MenuPanel::setLoginStrings(const std::string& first, const std::string& second) {
    rejoinLevelId = first;
    rejoinTarget = second;
}

// --- the lobby's news ---

namespace {

// Returns players.end() for an unknown id. The iterator is valid only until the list changes, so
// callers use it before they add or erase.
std::vector<GameContract::PlayerInfo>::iterator findLobbyPlayer(GameContract::LobbyInfo& info, const std::string& id) {
    return std::find_if(info.players.begin(), info.players.end(),
                        [&](const GameContract::PlayerInfo& player) { return player.userId == id; });
}

} // namespace

// Hands the friends list the complete set of ids, not the difference. It is called when the lobby
// is set up and when someone joins or leaves; lobbyInfoChanged leaves it out because the ids stay
// the same.
void MenuPanel::tellLobbyMembers() {
    FriendsFrame* frame = getFriendsFrame();
    if (!frame || !frame->list) return;
    std::vector<std::string> ids;
    for (const GameContract::PlayerInfo& player : lobbyInfo.players) ids.push_back(player.userId);
    frame->list->setLobbyMembers(ids);
}

// Takes over a complete lobby state. With redisplay false this is a newly entered lobby, and the
// player is moved to it or asked to follow. With redisplay true a rebuilt main menu is only being
// refilled. Without a session nothing is stored.
void MenuPanel::lobbyInitialize(const GameContract::LobbyInfo& info, bool redisplay) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    // createMainMenu passes lobbyInfo itself, so this can be a self-assignment, which leaves the
    // data as it is. Storing comes before the screen test, so a lobby that arrives during a level
    // is there for the next main menu.
    lobbyInfo = info;
    LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr;
    if (lobby) {
        lobby->setLocalPlayerId(session->getUserName());
        lobby->initialize(lobbyInfo, !redisplay);
        session->getCharacterList();
        session->getUnlockedRelics();
        if (!redisplay) {
            mainMenu->prepareLobby();
            if (lobbyShown) {
                mainMenu->showLobby();
                setCurrentPanel(mainMenu);
            } else if (PlayMenu* playMenu = getPlayMenu()) {
                // Moved in unseen: a party member whose leader entered this lobby is asked to
                // follow (alone, or leading, the player is asked nothing).
                playMenu->askEnterLobby();
            }
        }
    }
    tellLobbyMembers();
}

// Keeps one entry per user id: a known player is overwritten in place and only a new one is
// appended and announced. Otherwise a repeated message would list the player twice.
void MenuPanel::lobbyAdd(const GameContract::PlayerInfo& player) {
    const auto found = findLobbyPlayer(lobbyInfo, player.userId);
    if (found == lobbyInfo.players.end()) {
        lobbyInfo.players.push_back(player);
        // Announced here, not by the lobby screen: during a level there is none, and the level's
        // chat shows the session's lines.
        LobbyMenu::announce(client, "%s has entered the lobby", player.userId);
    } else {
        ENG_LOG_WARN(menuPanelLogger, "Add: Player %s re-added to lobby", player.userId);
        *found = player;
    }
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) lobby->addPlayer(player);
    tellLobbyMembers();
}

void MenuPanel::lobbyInfoChanged(const GameContract::PlayerInfo& player) {
    const auto found = findLobbyPlayer(lobbyInfo, player.userId);
    // An unknown player is logged and not added to the stored list, because joining is the task of
    // lobbyAdd. The lobby screen is told in both cases.
    if (found == lobbyInfo.players.end()) ENG_LOG_WARN(menuPanelLogger, "Update: Player %s not found in lobby", player.userId);
    else *found = player;
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) lobby->updatePlayer(player);
}

// Removes the player from the stored list and from the screen. The id is used again after the
// erase, so it must not be a reference into lobbyInfo.players.
void MenuPanel::lobbyRemove(const std::string& playerId) {
    const auto found = findLobbyPlayer(lobbyInfo, playerId);
    if (found == lobbyInfo.players.end()) {
        ENG_LOG_WARN(menuPanelLogger, "Remove: Player %s not found in lobby", playerId);
    } else {
        // The player's own departure is no news to the player.
        const SessionPtr session = client ? client->getSession() : SessionPtr();
        if (!session || playerId != session->getUserName())
            LobbyMenu::announce(client, "%s has left the lobby", playerId);
        lobbyInfo.players.erase(found);
    }
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) lobby->removePlayer(playerId);
    tellLobbyMembers();
}

// Sends the line to two places: the lobby screen gets the sender's id and the bare text, the
// session's chat gets a finished line. For a sender who is not listed or has no name, the text
// "hello" becomes "Unknown: hello".
void MenuPanel::lobbyMessage(const std::string& senderId, const std::string& text) {
    const auto found = findLobbyPlayer(lobbyInfo, senderId);
    const std::string name =
        found == lobbyInfo.players.end() || found->userName.empty() ? std::string("Unknown") : found->userName;
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) lobby->addChatMessage(senderId, text);
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getChatModel())
        session->getChatModel()->addMessage(MessageType::White, eng::formatString("%s: %s", name, text));
}

// Returns true if a request to leave went out and false if there was no lobby to leave. groupInit
// depends on this to set resetGroupOnLobbyExit.
bool MenuPanel::leaveLobby() {
    if (LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr) {
        lobby->clearChat();
        lobby->hideConfigurators();
        lobby->stopCountdown();
    }
    bool sent = false;
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getLobby()) {
        showBusy("PLEASE WAIT");
        session->getLobby()->destroy();
        sent = true;
    }
    // Cleared whether or not a request was sent. An id left here would make createMainMenu fill
    // the next menu with the lobby just left.
    lobbyInfo = GameContract::LobbyInfo();
    return sent;
}

// The home screen is put up before leaveLobby raises the busy dialog. That dialog hides when the
// main menu's visibility changes, so a change made afterwards could take it down too early.
void MenuPanel::OnLeaveLobby() {
    if (getMainMenu()) {
        if (PlayMenu* playMenu = getPlayMenu()) playMenu->setInGroup(false);
        mainMenu->showHome(false);
    }
    leaveLobby();
}

// Remembers the chosen level, shows the loading panel with its title and then asks the lobby to
// launch. The panel comes before the launch, so that the player sees it while the answer is on its
// way.
void MenuPanel::OnStartLevel() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    LobbyMenu* lobby = getMainMenu() ? getLobbyMenu() : nullptr;
    if (!session || !lobby) return;
    static const std::string prefix("level.");
    std::string level = lobby->getLevelAssetId();
    // The configuration keeps the id without its prefix: "level.crypt" is saved as "crypt", while
    // an id without the prefix is saved as it is. selectLevel follows the same rule.
    if (level.compare(0, prefix.size(), prefix) == 0) level = level.substr(prefix.size());
    if (client->getConfiguration()) {
        client->getConfiguration()->setLastLevel(level);
        client->getConfiguration()->save();
    }
    if (loadingPanel) {
        loadingPanel->setLevelTitle(lobby->getLevelTitle());
        setCurrentPanel(loadingPanel);
    }
    if (session->getLobby()) session->getLobby()->launch();
}

// --- the levels, goals and relics ---

void MenuPanel::setLevels(const GameContract::UnlockedLevels& reply) {
    levels = reply.levels;
    hardcoreAvailable = reply.hardcore;
    // Stored above in any case. If no main menu is ready this is enough, since showLevels reads
    // the members again when one is made or entered.
    if (!initialized || !getMainMenu()) return;
    showLevels(false);
    if (StoreMenu* store = getStoreMenu()) store->getInventory()->refreshRestoreItems();
}

// Goals are shown together with the levels, so a change of either goes through showLevels with the
// stored copy of the other.
void MenuPanel::setCompletedGoals(const GameContract::CompletedGoals& goals) {
    completedGoals = goals;
    if (initialized && getMainMenu()) showLevels(false);
}

// The list replaces the whole set; a relic missing from it counts as locked again. The screens
// follow only when the main menu is ready.
void MenuPanel::updateUnlockedRelics(const Ice::StringSeq& relics) {
    unlockedRelics.clear();
    for (const std::string& relic : relics) {
        ENG_LOG_DEBUG(menuPanelLogger, "Received unlocked relic: \"%s\"", relic);
        unlockedRelics.insert(relic);
    }
    if (!initialized || !getMainMenu()) return;
    showUnlockedRelics();
    if (StoreMenu* store = getStoreMenu()) store->getInventory()->refreshRelicItems();
}

void MenuPanel::requestLevels() {
    if (client && client->getSession()) client->getSession()->getLevels();
}

// --- invitations and the party ---

void MenuPanel::presentInvitation(const InvitationPtr& invitation) {
    FriendsFrame* frame = getFriendsFrame();
    // The friends list gets the invitation in both cases, so it can still be answered there after
    // a notification has passed. What follows decides how else the player learns of it.
    if (frame && frame->list) frame->list->addGameInvite(invitation);
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getLevel()) {
        // During a level nothing may stop the player: a notification only.
        if (notificationManager) notificationManager->addInvitationNotification(*invitation);
    } else if (inviteDialog) {
        inviteDialog->addInvitation(invitation);
    }
}

namespace {

// Falls back to the plain id when no registry is at hand, so an invitation still names its sender
// in some form.
std::string inviterShortNameOf(Client* client, const std::string& id) {
    return client && client->getPersonaRegistry() ? client->getPersonaRegistry()->getShortName(id) : id;
}

std::string fullNameOf(Client* client, const std::string& id) {
    return client && client->getPersonaRegistry() ? client->getPersonaRegistry()->getName(id) : id;
}

} // namespace

// The level's display name is worked out now and stored as text, while the lobby id stays as
// received because it is what identifies the lobby when the invitation is accepted.
void MenuPanel::lobbyInvite(const GameContract::PlayerIdentity& from, const std::string& levelId,
                            const std::string& lobbyId) {
    presentInvitation(new JoinLobbyInvitation(from, inviterShortNameOf(client, from.userId), from.avatar,
                                              getLevelDisplayName(levelId), lobbyId));
}

void MenuPanel::groupInvite(const GameContract::PlayerIdentity& from, const std::string& groupId) {
    presentInvitation(new JoinGroupInvitation(from, inviterShortNameOf(client, from.userId), from.avatar, groupId));
}

// A notification appears only if the friends list accepted the request by returning true, so one
// that it turns down stays quiet. The local handle keeps the request alive for the notification
// either way.
void MenuPanel::friendRequest(const GameContract::PlayerIdentity& from) {
    const InvitationPtr request = new FriendRequestInvitation(from, fullNameOf(client, from.userId), from.avatar);
    FriendsFrame* frame = getFriendsFrame();
    if (frame && frame->list && frame->list->addFriendRequest(request) && notificationManager)
        notificationManager->addInvitationNotification(*request);
}

void MenuPanel::setFriendRequests(const GameContract::PlayerIdentitySeq& requests) {
    FriendsFrame* frame = getFriendsFrame();
    if (!frame || !frame->list) return;
    std::vector<InvitationPtr> created;
    // The list puts into created the invitations it made for this call; those are announced below.
    // Without a notification manager the requests still reach the list.
    frame->list->setFriendRequests(requests, created);
    if (!notificationManager) return;
    for (const InvitationPtr& invitation : created)
        notificationManager->addNamedNotification(invitation->getAvatarName(), invitation->getNotificationText(), true,
                                                  NotificationActionPtr());
}

void MenuPanel::offerJoinPlayer(const std::string& levelId, const std::string& lobbyId) {
    if (inviteDialog) inviteDialog->addInvitation(new JoinPlayerInvitation(getLevelDisplayName(levelId), lobbyId));
}

// Puts the play screen into party state. A lobby the player was in is left first. Members who do
// not lead get the leader's settings copied to their screen, and a leader's own choices are left
// alone.
void MenuPanel::groupInit(const GameContract::GroupInfo& info) {
    PlayMenu* playMenu = getMainMenu() ? getPlayMenu() : nullptr;
    if (!playMenu) return;
    // leaveLobby does the leaving and also tells whether a request was sent. If one was, its end
    // must not reset the party just joined, so the flag becomes false; with no lobby to leave it
    // is true.
    resetGroupOnLobbyExit = !leaveLobby();
    playMenu->setInGroup(true);
    playMenu->updateParty(info);
    if (!playMenu->isPartyLeader()) {
        if (PartyFrame* party = playMenu->getPartyFrame()) {
            // The button is toggled while the party is private.
            if (party->publicButton) party->publicButton->SetToggleState(!info.isPublic);
            party->setHardcore(info.hardcore);
        }
        if (LevelFrame* frame = playMenu->getLevelFrame()) frame->selectLevel(info.level);
    }
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    const std::string accountId = session ? session->getUserName() : std::string();
    // Finds the player's own entry. If it is not the leader's, the home screen is shown, where the
    // party can be seen.
    for (const GameContract::GroupMember& member : info.members) {
        if (member.userId == accountId && !member.leader) mainMenu->showHome(false);
    }
}

// The party frame is updated in every case. The notification and the pulsing tab are for a player
// who is on another tab than the create tab and would miss the change.
void MenuPanel::groupAdd(const GameContract::GroupMember& member) {
    PlayMenu* playMenu = getMainMenu() ? getPlayMenu() : nullptr;
    if (!playMenu) return;
    playMenu->addMember(member);
    MainMenuTabBar* tabs = mainMenu->getTabBar();
    if (tabs && tabs->getSelectedTab() != tabs->createTab) {
        if (notificationManager)
            notificationManager->addPlayerNotification(member.userId, member.extra, "HAS JOINED YOUR PARTY",
                                                       NotificationActionPtr());
        tabs->pulseCreate();
    }
}

void MenuPanel::groupRemove(const std::string& playerId) {
    PlayMenu* playMenu = getMainMenu() ? getPlayMenu() : nullptr;
    if (!playMenu) return;
    GameContract::GroupMember removed;
    // Fills removed with the departed member's data, needed for the notification below, and
    // returns false for an unknown id, in which case there is nothing to announce.
    if (!playMenu->removeMember(playerId, removed)) return;
    MainMenuTabBar* tabs = mainMenu->getTabBar();
    if (tabs && tabs->getSelectedTab() != tabs->createTab && notificationManager)
        notificationManager->addPlayerNotification(removed.userId, removed.extra, "HAS LEFT YOUR PARTY",
                                                   NotificationActionPtr());
}

// --- the end of a level ---

void MenuPanel::endLevel(const eng::Handle<LevelCGO>& level, const GameContract::LevelStatsPtr& stats,
                         const GameContract::RewardInfoSeq& rewards, const std::map<std::string, eng::Handle<Goal> >& goals,
                         const std::string& text, int coins) {
    if (!window) return;
    // The results panel is made and filled first even when a story precedes it, but it is not
    // current yet. That way moveToLobby can reach it while the story is still playing.
    endGamePanel = new EndGamePanel(skin, getCanvas(), client, this);
    if (level) endGamePanel->getPopup().setLevel(level);
    endGamePanel->setResults(stats, rewards, goals, text, coins);
    if (level) {
        if (level->endNarrative) {
            // The closing story first; its end shows the results.
            narrativePanel = new NarrativePanel(skin, client, getCanvas());
            narrativePanel->useContinueButton = true;
            narrativePanel->onFinished.AddVoid(this, &MenuPanel::OnNarrativeDone);
            narrativePanel->load(level->endNarrative);
            narrativePanel->start();
            // The results wait behind the story: onFinished leads to OnNarrativeDone, which makes
            // endGamePanel current, and setCurrentPanel spares it in exactly that case.
            setCurrentPanel(narrativePanel);
            return;
        }
    }
    setCurrentPanel(endGamePanel);
}

// The lobby to follow a level is noted in the results panel, and the panel change is left to
// others. Once the player has moved on, the panel is gone and the id is dropped with a warning.
void MenuPanel::moveToLobby(const std::string& lobbyId) {
    if (!endGamePanel) {
        ENG_LOG_WARN(menuPanelLogger, "No end-game panel for lobby id: %s", lobbyId);
        return;
    }
    endGamePanel->setLobbyId(lobbyId);
}

// The cast selects the overload for general panels. Since the target is endGamePanel, the story is
// deleted and the results are kept.
void MenuPanel::OnNarrativeDone() { setCurrentPanel(static_cast<Gwen::Controls::Base*>(endGamePanel)); }

// Called with a level's control when that level takes over, and with null when the menus come
// back. The first case discards the main menu and the second builds it again.
void MenuPanel::setNotificationParent(Gwen::Controls::Base* control) {
    // The level's UI takes the canvas: the tutorial ends, its controls and steps gone.
    if (control && tutorialManager) tutorialManager->reset();
    if (notificationManager) {
        Gwen::Controls::Base* target = control ? control->GetCanvas() : getCanvas();
        if (target) notificationManager->setParent(target);
    }
    if (control && mainMenu) {
        // A level runs: the main menu goes, to be made again from the stored data afterwards.
        // The friends frame stays (the chat windows and the invitations know it), off screen.
        if (Gwen::Controls::Base* frame = mainMenu->getFriendsFrame()) {
            // The frame has to leave the main menu before the menu is deleted, because a Gwen
            // control takes its children with it. The pointer kept below is what createMainMenu
            // gives to the next menu.
            frame->SetParent(getCanvas());
            frame->Hide();
            friendsFrame = frame;
        }
        // Otherwise the next setCurrentPanel would call Hide on a deleted menu. The deletion
        // itself is delayed because one of the menu's own events may still be running.
        if (currentPanel == mainMenu) currentPanel = nullptr;
        mainMenu->DelayedDelete();
        mainMenu = nullptr;
    } else if (!control && !mainMenu) {
        createMainMenu();
    }
}

FriendChatManager* MenuPanel::getFriendChatManager() { return friendChatManager.get(); }

// Gives the area on the canvas for the friends frame, chosen by the control it currently sits in.
// With no frame the rectangle is empty.
Gwen::Rect MenuPanel::getFriendsFrameBounds() {
    Gwen::Controls::Base* frame = getFriendsFrameControl();
    if (!frame) return Gwen::Rect();
    // Over the friend chat the friends column reaches up: over the party frame on the play
    // screen, to the team frame's top in the lobby. Elsewhere (no main menu) it stays as seen.
    PlayMenu* playMenu = getPlayMenu();
    if (playMenu && frame->GetParent() == playMenu) return playMenu->getSocialArea();
    LobbyMenu* lobby = getLobbyMenu();
    if (lobby && frame->GetParent() == lobby) return lobby->getFriendsArea();
    // In the remaining case the frame's own place is used: its corner (0, 0) is turned into canvas
    // coordinates. A frame of 200 by 400 seen at (20, 100) gives the rectangle 20, 100, 200, 400.
    const Gwen::Point at = frame->LocalPosToCanvas(Gwen::Point(0, 0));
    return Gwen::Rect(at.x, at.y, frame->Width(), frame->Height());
}

// A given parent takes the frame as it is. Null means back to the menus: the lobby screen if it is
// visible, otherwise the play screen, with a main menu made first if none exists.
void MenuPanel::setFriendsFrameParent(Gwen::Controls::Base* parent) {
    if (parent) {
        if (Gwen::Controls::Base* frame = getFriendsFrameControl()) frame->SetParent(parent);
        return;
    }
    if (!mainMenu) createMainMenu();
    // createMainMenu does nothing without a window, so the pointer has to be tested again.
    if (!mainMenu) return;
    LobbyMenu* lobby = getLobbyMenu();
    Gwen::Controls::Base* screen = lobby && lobby->IsVisible() ? static_cast<Gwen::Controls::Base*>(lobby) : mainMenu->getPlayMenu();
    if (Gwen::Controls::Base* frame = getFriendsFrameControl()) frame->SetParent(screen);
}

PlayMenu* MenuPanel::getPlayMenu() { return mainMenu ? mainMenu->getPlayScreen() : nullptr; }

// The cast gives null for a missing frame as well as for a control of another type, so one test by
// the caller covers both.
FriendsFrame* MenuPanel::getFriendsFrame() {
    // While a level runs the main menu is gone, but the frame it held stays (the level's game menu
    // docks it): the platform's friends and the invitations still reach it.
    return dynamic_cast<FriendsFrame*>(mainMenu ? mainMenu->getFriendsFrame() : friendsFrame);
}

LobbyMenu* MenuPanel::getLobbyMenu() { return mainMenu ? mainMenu->getLobbyScreen() : nullptr; }

namespace {

// Returns a reference into the event, valid only while the handler runs. Handlers that need the id
// later copy it, as the questions below do with a packet.
const std::string& playerIdOf(const Gwen::Event::Information& info) { return info.String; }

SteamWorks* platformOf(Client* client) { return client ? client->getPlatformServices() : nullptr; }

} // namespace

void MenuPanel::OnRefreshFriends() {
    if (SteamWorks* platform = platformOf(client)) platform->updateFriendList();
}

void MenuPanel::OnInvite(const Gwen::Event::Information& info) {
    const std::string& id = playerIdOf(info);
    MainMenu* mainMenu = getMainMenu();
    PlayMenu* playMenu = getPlayMenu();
    auto* playControl = dynamic_cast<Gwen::Controls::Base*>(playMenu);
    // The visible screen decides what an invitation means: on the play screen it is to the party,
    // elsewhere to the current lobby. Without a lobby nothing is sent there.
    if (mainMenu && playControl && playControl->IsVisible()) {
        inviteToParty(id);
        return;
    }
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getLobby()) session->getLobby()->invite(id);
}

// Invites into the existing party or, if there is none, creates one with the chosen level and
// settings and passes the player's id along in the same request.
void MenuPanel::inviteToParty(const std::string& playerId) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    PlayMenu* playMenu = getPlayMenu();
    if (!session || !getMainMenu() || !playMenu) return;
    if (playMenu->isInGroup()) {
        const std::string name = client->getPersonaRegistry() ? client->getPersonaRegistry()->getName(playerId) : playerId;
        session->groupInvite(playerId, name);
        return;
    }
    PartyFrame* party = playMenu->getPartyFrame();
    // The button is pressed for private, so the value is inverted: pressed gives false, released
    // gives true. A missing button counts as public, and a missing hardcore button as not
    // hardcore.
    const bool isPublic = !(party && party->publicButton && party->publicButton->GetToggleState());
    const bool hardcore = party && party->hardcoreButton && party->hardcoreButton->GetToggleState();
    session->groupCreate(playMenu->getSelectedLevel(), isPublic, hardcore, playerId, std::string());
}

// Only notes the wish to join; leaveToMainMenu then decides whether it can be carried out now or
// must wait until a level or a login is out of the way.
void MenuPanel::OnJoinFriend(const Gwen::Event::Information& info) {
    SteamWorks* platform = platformOf(client);
    if (!platform) return;
    platform->setPendingJoin(SteamWorks::JOIN_PLAYER, playerIdOf(info));
    leaveToMainMenu();
}

void MenuPanel::OnAddFriend(const Gwen::Event::Information& info) {
    if (playerIdOf(info).empty()) return;
    if (SteamWorks* platform = platformOf(client)) platform->openAddFriendDialog(playerIdOf(info));
}

// Asks before removing. The question refers to the name the friends frame shows for the player, or
// to the id when no frame exists.
void MenuPanel::OnRemoveFriend(const Gwen::Event::Information& info) {
    const std::string& id = playerIdOf(info);
    if (id.empty()) return;
    std::string name = id;
    if (FriendsFrame* frame = getFriendsFrame()) name = frame->getFriendName(id);
    Gwen::Controls::Base* frameControl = getFriendsFrameControl();
    // The frame may sit on another canvas than the menus' own, so the question is placed on the
    // frame's canvas when it has one.
    Gwen::Controls::Canvas* canvas = frameControl && frameControl->GetCanvas() ? frameControl->GetCanvas() : getCanvas();
    if (!canvas) return;
    ConfirmDialog* dialog = new ConfirmDialog(skin, canvas, false);
    dialog->deleteOnHide = true;
    // The question concerns the present session and goes away at the login screen. Hiding is
    // enough, as deleteOnHide then disposes of it.
    onLoginShown.AddVoid(dialog, &ConfirmDialog::Hide);
    // When the answer comes, the event belongs to the dialog's button and its text is no longer
    // the player's id. The packet carries the id to the confirming handler.
    Gwen::Event::Packet packet;
    packet.String = id;
    dialog->onOk.AddInfo(this, &MenuPanel::OnRemoveFriendConfirmed, packet);
    dialog->show("Remove Friend", eng::formatString("Are you sure you want to remove %s as a friend?", name), "Yes", "No");
}

void MenuPanel::OnRemoveFriendConfirmed(const Gwen::Event::Information& info) {
    // From the question the id rides in the packet; from the friends frame in the event text.
    const std::string& id = info.Packet && !info.Packet->String.empty() ? info.Packet->String : playerIdOf(info);
    if (id.empty()) return;
    if (SteamWorks* platform = platformOf(client)) platform->openRemoveFriendDialog(id);
}

// Works like OnRemoveFriend, but the name comes from the persona registry, because a player to be
// blocked need not be in the friends list.
void MenuPanel::OnBlock(const Gwen::Event::Information& info) {
    const std::string& id = playerIdOf(info);
    const std::string name =
        client && client->getPersonaRegistry() ? client->getPersonaRegistry()->getName(id) : id;
    Gwen::Controls::Base* frameControl = getFriendsFrameControl();
    Gwen::Controls::Canvas* canvas = frameControl && frameControl->GetCanvas() ? frameControl->GetCanvas() : getCanvas();
    if (!canvas) return;
    ConfirmDialog* dialog = new ConfirmDialog(skin, canvas, false);
    dialog->deleteOnHide = true;
    onLoginShown.AddVoid(dialog, &ConfirmDialog::Hide);
    Gwen::Event::Packet packet;
    packet.String = id;
    dialog->onOk.AddInfo(this, &MenuPanel::OnBlockConfirmed, packet);
    dialog->show("Block Player", eng::formatString("Are you sure you want to block %s?", name), "Yes", "No");
}

void MenuPanel::OnBlockConfirmed(const Gwen::Event::Information& info) {
    // The packet filled in OnBlock comes first; the event's own text is the fallback for a handler
    // connected without a packet.
    const std::string& id = info.Packet && !info.Packet->String.empty() ? info.Packet->String : playerIdOf(info);
    ENG_LOG_DEBUG(menuPanelLogger, "blocking player id=%s", id);
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    session->block(id, client->getPersonaRegistry() ? client->getPersonaRegistry()->getName(id) : id);
}

void MenuPanel::OnUnblock(const Gwen::Event::Information& info) {
    if (playerIdOf(info).empty()) {
        ENG_LOG_WARN(menuPanelLogger, "Empty unblock id.");
        return;
    }
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session) session->unblock(playerIdOf(info));
}

void MenuPanel::OnMute(const Gwen::Event::Information& info) {
    if (playerIdOf(info).empty()) {
        ENG_LOG_WARN(menuPanelLogger, "Empty unblock id.");
        return;
    }
    SteamWorks* platform = platformOf(client);
    // Muting goes to the platform's voice part and not to the session, unlike blocking. Without
    // voice it has no effect.
    if (platform && platform->getVoice()) platform->getVoice()->mute(playerIdOf(info));
}

void MenuPanel::OnUnmute(const Gwen::Event::Information& info) {
    if (playerIdOf(info).empty()) {
        ENG_LOG_WARN(menuPanelLogger, "Empty unblock id.");
        return;
    }
    SteamWorks* platform = platformOf(client);
    if (platform && platform->getVoice()) platform->getVoice()->unmute(playerIdOf(info));
}

void MenuPanel::OnOpenChat(const Gwen::Event::Information& info) {
    if (SteamWorks* platform = platformOf(client)) platform->openChatDialog(playerIdOf(info));
}

void MenuPanel::OnProfile(const Gwen::Event::Information& info) {
    if (SteamWorks* platform = platformOf(client)) platform->openProfileDialog(playerIdOf(info));
}

// Enters a lobby for the selected level with the party frame's settings, read in the same way as
// in inviteToParty. The busy dialog is raised before the request, so that whatever the reply shows
// can take it down again.
void MenuPanel::OnPlay() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    PlayMenu* playMenu = getPlayMenu();
    if (!session || !getMainMenu() || !playMenu) return;
    showBusy("ENTERING LOBBY - PLEASE WAIT");
    PartyFrame* party = playMenu->getPartyFrame();
    const bool isPublic = !(party && party->publicButton && party->publicButton->GetToggleState());
    const bool hardcore = party && party->hardcoreButton && party->hardcoreButton->GetToggleState();
    session->joinLevel(playMenu->getSelectedLevel(), isPublic, hardcore, std::string());
}

void MenuPanel::OnLeaveParty() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    MainMenu* menu = getMainMenu();
    if (!session || !menu) return;
    // The main menu is made current first, whether or not there is a party to leave.
    setCurrentPanel(menu);
    PlayMenu* playMenu = getPlayMenu();
    if (playMenu && playMenu->isInGroup()) {
        session->groupLeave();
        // The play screen drops the party at once and does not wait for a reply to groupLeave.
        playMenu->setInGroup(false);
    }
}

void MenuPanel::OnEscape() {
    if (client && client->isOnline() && friendChatManager) friendChatManager->toggleOverlay();
}

// Clears the way for a pending join, one obstacle at a time; without a pending join it does
// nothing. In the early returns the join stays pending, and update takes it up once the main menu
// shows with a session and no level.
void MenuPanel::leaveToMainMenu() {
    SteamWorks* platform = platformOf(client);
    if (!platform || platform->getPendingJoin().empty()) return;
    const SessionPtr session = client->getSession();
    if (!session) {
        showLogin();
        return;
    }
    // A session that is not online cannot serve the join, so it is ended and the player is asked
    // to log in again.
    if (!client->isOnline()) {
        client->logout();
        showLogin();
        return;
    }
    if (session->getLevel()) {
        // The join follows once the main menu shows again.
        session->leaveLevel();
        return;
    }
    auto* mainMenuControl = dynamic_cast<Gwen::Controls::Base*>(getMainMenu());
    // A party join while the main menu is showing needs no change of screen, so the busy dialog is
    // left out for that one case.
    const bool partyJoinOnMenu = platform->getPendingJoinKind() == SteamWorks::JOIN_GROUP && mainMenuControl &&
                                 mainMenuControl->IsVisible();
    if (!partyJoinOnMenu) showBusy("PLEASE WAIT");
    platform->processPendingJoin();
}

// The action of the "SENT YOU A MESSAGE" notification: the sender's window, in front with the
// keyboard focus, on the overlay unless a level is running.
class ShowChatAction : public NotificationAction {
public:
    // The chat manager is held by a counted handle, but the hub by a plain pointer, so the hub has
    // to outlive the notification that carries this action.
    ShowChatAction(const std::string& sender, const eng::Handle<FriendChatManager>& chats, MenuPanel* owner)
        : senderId(sender), manager(chats), hub(owner) {}

    void perform() override {
        // Time may pass between the notification and the click, and the chat may have been shut
        // down meanwhile.
        if (!manager || manager->isShutDown()) return;
        Client* client = hub->getClient();
        const SessionPtr session = client ? client->getSession() : SessionPtr();
        if (!(session && session->getLevel())) manager->setOverlayVisible(true);
        SimpleChatWindow* window = manager->getWindow(senderId);
        window->BringToFront();
        window->Focus();
    }

private:
    std::string senderId;
    eng::Handle<FriendChatManager> manager;
    MenuPanel* hub;
};

// The message goes into the sender's window in any case, so nothing is lost if the player ignores
// the notification. That notification is added only while the overlay is hidden, since with the
// overlay shown the window itself brings the news.
void MenuPanel::friendChat(const std::string& senderId, const std::string& text) {
    if (!friendChatManager || friendChatManager->isShutDown()) return;
    SimpleChatWindow* window = friendChatManager->getWindow(senderId);
    if (!window) return;
    window->addMessage(senderId, text);
    if (!friendChatManager->isOverlayShown() && notificationManager)
        notificationManager->addPlayerNotification(senderId, std::string(), "SENT YOU A MESSAGE",
                                                   new ShowChatAction(senderId, friendChatManager, this));
}

void MenuPanel::setBlockedPlayers(const GameContract::PlayerIdentitySeq& blocked) {
    if (FriendsFrame* frame = getFriendsFrame()) frame->list->setBlocked(blocked);
}

// The list is refreshed through the platform and not by adding this one player here; the argument
// serves the notification.
void MenuPanel::friendAdded(const GameContract::PlayerIdentity& newFriend) {
    if (SteamWorks* platform = platformOf(client)) platform->updateFriendList();
    if (notificationManager)
        notificationManager->addNamedNotification(
            newFriend.avatar, eng::formatString("YOU ARE NOW FRIENDS WITH %s!", toUpper(newFriend.userName)), false,
            NotificationActionPtr());
}

void MenuPanel::groupDestroyed() {
    PlayMenu* playMenu = getPlayMenu();
    if (!getMainMenu() || !playMenu) return;
    // Read before the party state is reset below, because afterwards the screen no longer stands
    // for the party in question. A leader knows that the party ended and gets no message.
    const bool leader = playMenu->isPartyLeader();
    playMenu->setInGroup(false);
    if (!leader) showMessage("Group Disbanded", "The group leader left the group.", std::string(), nullptr);
}

// Accepts the id with or without its prefix: "level.crypt" and "crypt" both select and save
// "crypt". The choice is saved even if no play screen exists to show it.
void MenuPanel::selectLevel(const std::string& levelId) {
    static const std::string prefix("level.");
    const std::string level = levelId.compare(0, prefix.size(), prefix) == 0 ? levelId.substr(prefix.size()) : levelId;
    if (client && client->getConfiguration()) {
        client->getConfiguration()->setLastLevel(level);
        client->getConfiguration()->save();
    }
    PlayMenu* playMenu = getPlayMenu();
    if (getMainMenu() && playMenu && playMenu->getLevelFrame()) playMenu->getLevelFrame()->selectLevel(level);
}

// Blocks at once, without the question that OnBlock asks, so the caller must already have the
// player's consent.
void MenuPanel::blockPlayer(const std::string& playerId) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    session->block(playerId,
                   client->getPersonaRegistry() ? client->getPersonaRegistry()->getName(playerId) : playerId);
}

// Purchases and revival. The hub's own callbacks hold the hub counted: a reply may arrive after
// the menus moved on, never after the hub is gone.

void MenuPanel::showRequestError(const std::string& title, const std::string& message) {
    // The dialogs are built on the window's canvas, so without a window there is nothing to show
    // an error on.
    if (!window) return;
    createDialogs();
    messageDialog->show(title, message, std::string(), nullptr);
}

// A busy dialog for a request with a reply. Besides the events from showBusy it also closes on
// onRequestDone, which purchaseDone, coinsDone and reviveDone raise first of all.
void MenuPanel::showRequestBusy(const std::string& text) {
    showBusy(text);
    onRequestDone.Remove(busyDialog);
    onRequestDone.AddVoid(busyDialog, &BusyDialog::Hide);
}

// Shows a yes-or-no question and returns it, so that the caller can connect its own handlers. The
// dialog deletes itself when hidden, so the pointer must not be kept beyond that.
ConfirmDialog* MenuPanel::askQuestion(const std::string& title, const std::string& message) {
    ConfirmDialog* ask = new ConfirmDialog(skin, getCanvas(), false);
    ask->deleteOnHide = true;
    // Back at the login screen the question no longer applies: it is declined.
    onLoginShown.AddVoid(ask, &ConfirmDialog::OnCancel);
    ask->show(title, message, "Yes", "No");
    return ask;
}

// Offers coins for sale and remembers inside the popup which purchase is waiting for them. An
// empty product id means that coins alone are wanted and nothing follows.
void MenuPanel::openCoinsPopup(const std::string& productId, const PurchaseCallbackPtr& callback) {
    coinsPopup = new PurchaseCoinsPopup(client ? client->getResourceManager() : eng::Handle<ResourceManager>(), skin,
                                        getCanvas());
    coinsPopup->deleteOnHide = true;
    coinsPopup->modalFlag = true;
    coinsPopup->escapeCancels = true;
    coinsPopup->setPendingPurchase(productId, callback);
    coinsPopup->onChoice.AddInfoNoData(this, &MenuPanel::OnPurchaseCoinsOk);
    coinsPopup->onCancel.AddVoid(this, &MenuPanel::closeCoinsPopup);
    coinsPopup->Show();
    // Leaving for the login screen closes the popup. The handler may also run when no popup is
    // open, and closeCoinsPopup then returns at once.
    onLoginShown.AddVoid(this, &MenuPanel::closeCoinsPopup);
}

// Starts a purchase: the product must be known and affordable, then the player is asked if confirm
// is set. The callback hears of the result through purchaseDone.
void MenuPanel::purchase(const std::string& productId, const PurchaseCallbackPtr& callback, bool confirm) {
    const GameContract::PurchaseInfoPtr info = client ? client->getPurchaseInfo(productId) : GameContract::PurchaseInfoPtr();
    if (!info) {
        ENG_LOG_ERROR(menuPanelLogger, "No purchase info for id \"%s\"", productId);
        if (client) client->showPurchaseRequiresNetwork();
        return;
    }
    const int coins = client->getCoinBalance();
    // The price may use up the whole balance: with 500 coins an item for 500 goes on, with 300 the
    // coins popup opens and holds the purchase.
    if (coins < info->price) {
        // The purchase goes on once coins have been bought.
        openCoinsPopup(productId, callback);
        return;
    }
    // Kept in members because the answer comes in a later event without arguments.
    // OnPurchaseConfirmed or OnPurchaseCancelled empties them again.
    pendingPurchaseId = productId;
    pendingPurchaseCallback = callback;
    // An active tutorial skips the question even when confirm is true, so that no extra dialog
    // breaks into its steps.
    if (confirm && !(tutorialManager && tutorialManager->isActive())) {
        ConfirmDialog* ask = askQuestion(
            "Purchase Item?", eng::formatString("%s You currently have %d coins available.",
                                                StoreMenu::getPurchaseConfirmationText(this, info), coins));
        ask->onOk.AddVoid(this, &MenuPanel::OnPurchaseConfirmed);
        ask->onCancel.AddVoid(this, &MenuPanel::OnPurchaseCancelled);
    } else {
        OnPurchaseConfirmed();
    }
}

// Sends the pending purchase with a wrapper around the requester's callback. The reply therefore
// reaches purchaseDone first, which closes the busy dialog and updates the store before it passes
// the result on.
void MenuPanel::OnPurchaseConfirmed() {
    class CompletePurchaseCallback : public PurchaseCallback {
    public:
        CompletePurchaseCallback(MenuPanel* hub, const PurchaseCallbackPtr& callback) : hub(hub), callback(callback) {}
        void purchaseCompleted(const GameContract::PurchaseResultPtr& result, const std::string& message) override {
            hub->purchaseDone(callback, result, message);
        }

    private:
        eng::Handle<MenuPanel> hub;
        PurchaseCallbackPtr callback;
    };

    const eng::Handle<Session> session = client ? client->getSession() : eng::Handle<Session>();
    if (!session) {
        if (client) client->showPurchaseRequiresNetwork();
    } else {
        showRequestBusy("PURCHASING ITEM - PLEASE WAIT");
        ENG_LOG_INFO(menuPanelLogger, "purchasing %s", pendingPurchaseId);
        session->purchase(pendingPurchaseId, new CompletePurchaseCallback(this, pendingPurchaseCallback));
    }
    // Emptied with and without a session, so an old product or callback cannot slip into a later
    // confirmation.
    pendingPurchaseId.clear();
    pendingPurchaseCallback = nullptr;
}

// Forgets the purchase without calling its callback. OnReviveCancelled differs here: it does tell
// its requester.
void MenuPanel::OnPurchaseCancelled() {
    pendingPurchaseId.clear();
    pendingPurchaseCallback = nullptr;
}

void MenuPanel::purchaseDone(const PurchaseCallbackPtr& callback, const GameContract::PurchaseResultPtr& result,
                             const std::string& message) {
    // The busy dialog goes first, so that what the callback or the error message shows next is not
    // covered by it.
    onRequestDone.Call(getCanvas());
    if (result && getMainMenu())
        if (StoreMenu* store = getStoreMenu()) store->onPurchaseComplete(result);
    // The message is left out on purpose of this call's contract: the hub shows the error itself
    // in the line below, and the requester learns of a failure from the null result.
    if (callback) callback->purchaseCompleted(result, std::string());
    if (!result && !message.empty()) showRequestError("Purchase Error", message);
}

// One coins popup at a time: the popup holds the waiting purchase, and a second one would take
// over the member that coinsDone reads.
void MenuPanel::showPurchaseCoins() {
    if (coinsPopup) {
        ENG_LOG_WARN(menuPanelLogger, "Coin purchase already in progress.");
        return;
    }
    openCoinsPopup(std::string(), PurchaseCallbackPtr());
}

// Session and pack id are both checked before the busy dialog is raised, because the early returns
// send no request and no reply would come to close it.
void MenuPanel::OnPurchaseCoinsOk(const Gwen::Event::Information& information) {
    class MyPurchaseCoinsCallback : public PurchaseCoinsCallback {
    public:
        explicit MyPurchaseCoinsCallback(MenuPanel* hub) : hub(hub) {}
        void coinsPurchased(int, bool success, const std::string& message) override { hub->coinsDone(success, message); }

    private:
        eng::Handle<MenuPanel> hub;
    };

    const eng::Handle<Session> session = client ? client->getSession() : eng::Handle<Session>();
    if (!session) {
        if (client) client->menuMessage("Info", "Purchases require connection to online server!", std::string(), nullptr);
        return;
    }
    const std::string& packId = information.String;
    if (packId.empty()) {
        ENG_LOG_ERROR(menuPanelLogger, "No CGO id provided with which to purchase coins!");
        return;
    }
    showRequestBusy("PURCHASING COINS - PLEASE WAIT");
    ENG_LOG_INFO(menuPanelLogger, "purchasing %s", packId);
    GameContract::CoinPurchase pack;
    pack.productId = packId;
    // The popup stays open until the reply.
    session->purchaseCoins(pack, new MyPurchaseCoinsCallback(this));
}

// Ends a coin purchase. The waiting item is copied out before the popup is closed, since the popup
// deletes itself when hidden. It closes after a failure too.
void MenuPanel::coinsDone(bool success, const std::string& message) {
    onRequestDone.Call(getCanvas());
    std::string productId;
    PurchaseCallbackPtr callback;
    if (coinsPopup) {
        productId = coinsPopup->pendingProductId;
        callback = coinsPopup->pendingCallback;
        closeCoinsPopup();
    }
    // The item that lacked coins is bought next, with its question.
    if (success && !productId.empty()) purchase(productId, callback, true);
    if (!success && !message.empty()) showRequestError("Purchase Error", message);
}

void MenuPanel::closeCoinsPopup() {
    if (!coinsPopup) return;
    PurchaseCoinsPopup* popup = coinsPopup;
    // The member is cleared before Hide, so a second close triggered while hiding finds nothing to
    // do. closeLivesPopup uses the same order.
    coinsPopup = nullptr;
    popup->Hide();
}

void MenuPanel::closeLivesPopup() {
    if (!livesPopup) return;
    PurchaseLivesPopup* popup = livesPopup;
    livesPopup = nullptr;
    popup->Hide();
}

// Spends a life on a hero after a question, or first offers lives for sale when there are none.
// After a sale livesDone calls this method again with the same arguments, so it must be able to
// start from the beginning.
void MenuPanel::revive(const std::string& heroId, const ReviveCallbackPtr& callback) {
    if (!client || !client->getSession()) return;
    const eng::Handle<ResourceManager>& resources = client->getResourceManager();
    const eng::Handle<CharacterCGO> hero = resources ? resources->getCGO<CharacterCGO>(heroId) : eng::Handle<CharacterCGO>();
    if (client->getLives() <= 0) {
        // One lives popup at a time: a new request replaces the one still open.
        closeLivesPopup();
        livesPopup = new PurchaseLivesPopup(this, getCanvas());
        livesPopup->deleteOnHide = true;
        livesPopup->modalFlag = true;
        livesPopup->escapeCancels = true;
        // The popup may get a null hero here; the test for a missing one comes further down and
        // guards the question, which needs the hero's name.
        livesPopup->setCharacter(heroId, hero);
        livesPopup->setPendingRevive(callback);
        livesPopup->coinsLabel.setCoins(client->getCoinBalance());
        livesPopup->onChoice.AddInfoNoData(this, &MenuPanel::OnPurchaseLivesOk);
        livesPopup->onCancel.AddVoid(this, &MenuPanel::closeLivesPopup);
        livesPopup->Show();
        onLoginShown.AddVoid(this, &MenuPanel::closeLivesPopup);
        return;
    }
    if (!hero) {
        ENG_LOG_ERROR(menuPanelLogger, "No character CGO found for \"%s\"", heroId);
        return;
    }
    // Held for the handlers of the question, which take no arguments, and emptied by whichever of
    // the two runs.
    pendingReviveHero = heroId;
    pendingReviveCallback = callback;
    const int lives = client->getLives();
    ConfirmDialog* ask =
        askQuestion("Revive Hero?", eng::formatString("Spend 1 life to revive %s? You currently have %d %s available.",
                                                      hero->characterSheet.name, lives, lives == 1 ? "life" : "lives"));
    ask->onOk.AddVoid(this, &MenuPanel::OnReviveConfirmed);
    ask->onCancel.AddVoid(this, &MenuPanel::OnReviveCancelled);
}

void MenuPanel::OnReviveConfirmed() {
    class MyReviveCallback : public ReviveCallback {
    public:
        MyReviveCallback(MenuPanel* hub, const std::string& heroId, const ReviveCallbackPtr& callback)
            : hub(hub), heroId(heroId), callback(callback) {}
        void reviveCompleted(bool success, const std::string& message) override {
            hub->reviveDone(callback, success, message);
        }
        // The session receives this wrapper and not the requester's own callback. It says that the
        // revival is needed because OnReviveConfirmed has already asked the real callback.
        bool isReviveNeeded() override { return true; }
        void reviveCancelled() override {}

    private:
        eng::Handle<MenuPanel> hub;
        std::string heroId;
        ReviveCallbackPtr callback;
    };

    const eng::Handle<Session> session = client ? client->getSession() : eng::Handle<Session>();
    // The hero may have been revived while the question was open. Success is then reported at
    // once, and no request goes to the session.
    if (pendingReviveCallback && !pendingReviveCallback->isReviveNeeded()) {
        pendingReviveCallback->reviveCompleted(true, std::string());
    } else if (session) {
        showRequestBusy("REVIVING HERO - PLEASE WAIT");
        session->reviveCharacter(pendingReviveHero, new MyReviveCallback(this, pendingReviveHero, pendingReviveCallback));
    }
    pendingReviveHero.clear();
    pendingReviveCallback = nullptr;
}

void MenuPanel::OnReviveCancelled() {
    // Copied and cleared before the call, so that a callback which starts another revival does not
    // have its new pending values wiped afterwards.
    const ReviveCallbackPtr callback = pendingReviveCallback;
    pendingReviveHero.clear();
    pendingReviveCallback = nullptr;
    if (callback) callback->reviveCancelled();
}

// Follows the order of purchaseDone: close the busy dialog, inform the requester with an empty
// message, then show the error text here.
void MenuPanel::reviveDone(const ReviveCallbackPtr& callback, bool success, const std::string& message) {
    onRequestDone.Call(getCanvas());
    if (callback) callback->reviveCompleted(success, std::string());
    if (!success && !message.empty()) showRequestError("Error", message);
}

// Buys the chosen lives and leads back to the revival: purchase calls the wrapper, the wrapper
// calls livesDone, and that calls revive again.
void MenuPanel::OnPurchaseLivesOk(const Gwen::Event::Information& information) {
    class MyPurchaseCallback : public PurchaseCallback {
    public:
        MyPurchaseCallback(MenuPanel* hub, const std::string& heroId, const ReviveCallbackPtr& callback)
            : hub(hub), heroId(heroId), callback(callback) {}
        void purchaseCompleted(const GameContract::PurchaseResultPtr& result, const std::string&) override {
            hub->livesDone(heroId, callback, result);
        }

    private:
        eng::Handle<MenuPanel> hub;
        std::string heroId;
        ReviveCallbackPtr callback;
    };

    std::string heroId;
    ReviveCallbackPtr callback;
    if (livesPopup) {
        // Hero and callback are taken out before the popup closes and deletes itself. They then
        // travel inside the wrapper, so the chain no longer depends on the popup.
        heroId = livesPopup->pendingHeroId;
        callback = livesPopup->pendingCallback;
        closeLivesPopup();
    }
    const std::string productId = information.String;
    if (productId.empty()) {
        ENG_LOG_ERROR(menuPanelLogger, "Cannot purchase lives. Purchase id is empty");
        return;
    }
    // The popup's choice is the player's answer: no second question.
    purchase(productId, new MyPurchaseCallback(this, heroId, callback), false);
}

// A null result means that the purchase failed, and the requester is told that no revival took
// place. Otherwise revive reads the number of lives afresh and asks its question if there is at
// least one.
void MenuPanel::livesDone(const std::string& heroId, const ReviveCallbackPtr& callback,
                          const GameContract::PurchaseResultPtr& result) {
    // With the lives just bought the revival reaches its question.
    if (result) revive(heroId, callback);
    else if (callback) callback->reviveCompleted(false, std::string());
}

} // namespace GameClient
