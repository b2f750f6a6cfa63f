/*
 * Builds the client's main menu: a bar of tabs over a stack of pages of which at most one shows at
 * a time. A pressed tab goes through selectTab, which raises that tab's event; the menu's handler
 * for it shows the matching panel and starts or stops the polling of the level list. The play and
 * lobby screens share the CREATE panel, and one chat frame and one friends frame move between
 * them, as does the receiver of typed chat. Requests go to the client's session when there is one,
 * and other choices are passed on through the menu's own events. The constructor has to finish its
 * wiring before the menu is first shown, since SetHidden relies on the tab bar and the pages.
 */
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger mainMenuLogger("com.corvane.client.panels.MainMenu", "..\\src\\cpp\\panels\\MainMenu.cpp");

} // namespace

#include "panels/MainMenu.h"

#include "client/Client.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/ConfirmDialog.h"
#include "panels/Friends.h"
#include "panels/LobbyMenu.h"
#include "panels/SocialMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/CharactersPage.h"
#include "panels/RelicsPage.h"
#include "panels/StoreMenu.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>

#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

namespace {

// Text colour of the tabs that are not selected; selectTab sets it as an override.
const Gwen::Color mainMenuGrey(110, 110, 110, 255);

// A page holder: its pages keep the proportions of a 1024 x 768 screen below the 60-pixel tab bar
// (less the padding) and are centred across. In a window narrower than that (5:4, say) a page as
// high as the panel would overflow both sides: there it is as wide as the panel, and centred down.
class PlayPanel : public Gwen::Controls::Base {
public:
    // Left padding is twice the right one, and Layout takes the padding into the page's
    // proportions, so a caller that changes the padding also changes the aspect of the pages.
    explicit PlayPanel(Gwen::Controls::Base* parent) : Base(parent, "") {
        SetPadding(Gwen::Padding(20, 10, 10, 10));
        SetDock(Gwen::Pos::Fill);
    }
    // Fits the page by height first and by width only when that would overflow. With the
    // constructor's padding the aspect is 994 / 688, about 1.445. Padded bounds of 1250 x 944
    // would need a width of 1363, more than there is, so the page becomes 1250 x 865 and starts 39
    // pixels down.
    void Layout(Gwen::Skin::Base*) override {
        const Gwen::Rect bounds = UIResources::getPaddedBounds(this);
        const Gwen::Padding& pad = GetPadding();
        const double aspect = static_cast<double>(1024 - pad.left - pad.right) / (768 - pad.top - pad.bottom - 60);
        const int width = static_cast<int>(static_cast<double>(bounds.h) * aspect);
        Gwen::Rect page(bounds.x + (bounds.w - width) / 2, bounds.y, width, bounds.h);
        if (width > bounds.w) {
            const int height = static_cast<int>(static_cast<double>(bounds.w) / aspect);
            page = Gwen::Rect(bounds.x, bounds.y + (bounds.h - height) / 2, bounds.w, height);
        }
        // Each child gets the same rectangle. PlayMenu and LobbyMenu sit in one panel this way,
        // with one of them hidden, so swapping them needs no new layout arithmetic.
        for (Gwen::Controls::Base* child : GetChildren()) child->SetBounds(page);
    }
};

} // namespace

// --- the tab bar ---

MainMenuTabBar::MainMenuTabBar(MenuPanel* owner, Gwen::Controls::Base* parent)
    : Rectangle(parent, ""), hub(owner), skin(owner ? owner->getSkin() : nullptr), aspect(1.0f) {
    // Creation order matters here: setHardcore draws into the silhouette panel, and the closing
    // selectTab touches the green bar and all six tabs, so these must exist before the calls that
    // use them.
    SetColor(Gwen::Color(0, 0, 0, 255));
    silhouetteTexture = TextureAtlas::getTexture("header.heroes.silhouette", "");
    hardcoreTexture = TextureAtlas::getTexture("header.heroes.silhouette.hardcore", "");
    silhouette = new Gwen::Controls::ImagePanel(this, "");
    setHardcore(false);
    // Without a usable picture the aspect stays 1, so Layout reserves a square as high as the bar;
    // the height test also keeps the division away from zero.
    if (silhouetteTexture && silhouetteTexture->height > 0)
        aspect = static_cast<float>(silhouetteTexture->width) / static_cast<float>(silhouetteTexture->height);

    optionsButton = new MinimalButton(skin, this);
    optionsButton->setText("OPTIONS");
    optionsButton->pressEvent.AddVoid(this, &MainMenuTabBar::OnOptionsPressed);
    logoutButton = new MinimalButton(skin, this);
    logoutButton->setText("LOGOUT");
    logoutButton->pressEvent.AddVoid(this, &MainMenuTabBar::OnLogoutPressed);

    auto makeTab = [this](const std::string& text) {
        MenuTab* tab = new MenuTab(skin, this);
        tab->setText(text);
        tab->pressEvent.AddControl(this, &MainMenuTabBar::OnTabPressed);
        return tab;
    };
    createTab = makeTab("CREATE");
    joinTab = makeTab("JOIN");
    socialTab = makeTab("SOCIAL");
    heroesTab = makeTab("HEROES");
    relicsTab = makeTab("RELICS");
    storeTab = makeTab("STORE");
    // No operation shows these two: their pages are reached otherwise.
    socialTab->Hide();
    storeTab->Hide();

    greenBar = new Gwen::Controls::Rectangle(this, "");
    greenBar->SetColor(Gwen::Color(135, 185, 33, 255));
    // Sets only the look of the tabs: no handler can be attached to onCreate yet, so no page is
    // switched. The menu shows its first panel itself at the end of its constructor.
    selectTab(createTab);
}

// A press ends the tab's pulsing before the page changes. Code that selects CREATE by itself stops
// the pulse the same way, because selectTab leaves it alone.
void MainMenuTabBar::OnTabPressed(Gwen::Controls::Base* control) {
    MenuTab* tab = dynamic_cast<MenuTab*>(control);
    if (!tab) return;
    tab->setPulsing(false);
    selectTab(tab);
}

void MainMenuTabBar::OnOptionsPressed() { onOptions.Call(this); }

void MainMenuTabBar::OnLogoutPressed() {
    // The question belongs to the canvas and deletes itself when hidden, so nothing here keeps the
    // pointer. Only its OK button leads on to onLogout; any other way out leaves the player logged
    // in.
    ConfirmDialog* ask = new ConfirmDialog(skin, GetCanvas(), false);
    ask->deleteOnHide = true;
    ask->onOk.AddVoid(this, &MainMenuTabBar::OnLogoutConfirmed);
    ask->show("Confirm Logout", "Are you sure you want to logout?", "Yes", "No");
}

void MainMenuTabBar::OnLogoutConfirmed() { onLogout.Call(this); }

// Returns the first toggled tab in the order selectTab uses, or null when none is on. That shared
// order matters while a selection is being made, as selectTab explains.
MenuTab* MainMenuTabBar::getSelectedTab() const {
    for (MenuTab* tab : {createTab, joinTab, heroesTab, relicsTab, storeTab, socialTab})
        if (tab->GetToggleState()) return tab;
    return nullptr;
}

// Switches one tab on and the others off, then raises its event, even when that tab was already
// selected; callers rely on this to run the page's handler again. A pointer that is none of the
// six switches all off and raises nothing.
void MainMenuTabBar::selectTab(MenuTab* selected) {
    greenBar->BringToFront();
    MenuTab* const tabs[] = {createTab, joinTab, heroesTab, relicsTab, storeTab, socialTab};
    // Paired with the tabs by index: a tab added or moved in one array must be added or moved in
    // the other, or a press opens the wrong page.
    Gwen::Event::HandlerList* const events[] = {&onCreate, &onJoin, &onHeroes, &onRelics, &onStore, &onSocial};
    for (size_t i = 0; i < 6; ++i) {
        MenuTab* tab = tabs[i];
        tab->SetToggleState(tab == selected);
        if (tab != selected) continue;
        // An override with alpha 0 means no override in Gwen, so the selected tab falls back to
        // its own text colour while the rest turn grey.
        for (MenuTab* other : tabs)
            other->SetTextColorOverride(other == selected ? Gwen::Color(0, 0, 0, 0) : mainMenuGrey);
        // The green bar was raised first and the selected tab now goes above it, so the line runs
        // over the other tabs but behind this one.
        tab->BringToFront();
        // The handler runs inside the loop, when tabs later in the array may still be toggled on.
        // Going from HEROES to CREATE, HEROES is still on during onCreate; getSelectedTab
        // nevertheless answers CREATE, because it meets that tab first.
        events[i]->Call(this);
    }
}

// If the wanted picture is missing, the one already shown stays. The bar's aspect is taken from
// the normal silhouette alone and does not change here.
void MainMenuTabBar::setHardcore(bool on) {
    const eng::Handle<eng::SubTex>& texture = on ? hardcoreTexture : silhouetteTexture;
    if (texture && texture->texture) UIResources::setImageFromSubTex(silhouette, texture, false, false);
}

void MainMenuTabBar::setJoinHidden(bool hide) {
    // A hidden tab must not stay selected, so CREATE takes over first. Its event also reaches
    // showCreate, which stops the level list's polling.
    if (hide && joinTab->GetToggleState()) {
        createTab->setPulsing(false);
        selectTab(createTab);
    }
    joinTab->SetHidden(hide);
}

void MainMenuTabBar::pulseCreate() {
    // Repeated calls leave a running pulse undisturbed instead of setting it again.
    if (!createTab->isPulsing()) createTab->setPulsing(true);
}

// Works from both ends of the bar: tabs run rightwards from the left, LOGOUT and OPTIONS are set
// against the right edge, and all of them stand on the bottom edge.
void MainMenuTabBar::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect bounds = GetRenderBounds();
    const float scale = GetScale();
    const int pad = static_cast<int>(scale * 10);

    optionsButton->SizeToContents();
    logoutButton->SizeToContents();
    // Both buttons get the same size: a fifth wider than the wider of the two captions needs, and
    // as high as the higher one.
    const int buttonWidth = static_cast<int>(std::max(logoutButton->Width() * 1.2f, optionsButton->Width() * 1.2f));
    const int buttonHeight = std::max(logoutButton->Height(), optionsButton->Height());
    optionsButton->SetSize(buttonWidth, buttonHeight);
    logoutButton->SetSize(buttonWidth, buttonHeight);

    const int imageWidth = static_cast<int>(bounds.h * aspect);
    // Uses the position the options button had before this pass, since the button is moved only
    // near the end. The further pass requested below brings the picture into line after a resize.
    silhouette->SetBounds(optionsButton->X() - imageWidth - pad, bounds.y, imageWidth, bounds.h);
    silhouette->SendToBack();

    MenuTab* const tabs[] = {createTab, joinTab, socialTab, heroesTab, relicsTab, storeTab};
    int tabWidth = 0;
    // Hidden tabs are measured too, so the common width stays the same when JOIN comes and goes.
    for (MenuTab* tab : tabs) {
        tab->SizeToContents();
        tabWidth = std::max(tabWidth, tab->Width());
    }
    const int tabHeight = createTab->Height();
    for (MenuTab* tab : tabs) tab->SetSize(tabWidth, tabHeight);

    const int y0 = bounds.h - tabHeight;
    // For a 60-pixel bar at scale 1 the first tab starts at 30 + 10 = 40. With tabs 100 wide,
    // CREATE is at 40, JOIN at 150 and HEROES at 260; with JOIN hidden, HEROES moves up to 150.
    int x = bounds.h / 2 + pad;
    for (MenuTab* tab : tabs) {
        // CREATE, HEROES and RELICS always take their place; the others only while shown.
        const bool always = tab == createTab || tab == heroesTab || tab == relicsTab;
        if (!always && tab->IsHidden()) continue;
        tab->SetPos(x, y0);
        x = tab->Right() + pad;
    }

    // LOGOUT has to be placed first, because OPTIONS is positioned from its left edge.
    logoutButton->SetPos(bounds.w - pad - logoutButton->Width(), y0);
    optionsButton->SetPos(logoutButton->X() - pad - optionsButton->Width(), y0);

    const Gwen::Rect bar(0, bounds.y + bounds.h - 2, bounds.w, 2);
    const Gwen::Rect old = greenBar->GetBounds();
    greenBar->SetBounds(bar);
    // Asks for another pass only when the line's rectangle changed; an unconditional request would
    // lay the bar out again without end.
    if (old.x != bar.x || old.y != bar.y || old.w != bar.w || old.h != bar.h) Invalidate();
}

// --- the main menu ---

MainMenu::MainMenu()
    : Rectangle(nullptr, "Main"),
      client(nullptr),
      tabBar(nullptr),
      hub(nullptr),
      playMenu(nullptr),
      lobbyMenu(nullptr),
      heroesPage(nullptr),
      relicsPage(nullptr),
      onlineMenu(nullptr),
      store(nullptr),
      socialMenu(nullptr),
      chatFrame(nullptr),
      friendsFrame(nullptr),
      playPanel(nullptr),
      heroesPanel(nullptr),
      relicsPanel(nullptr),
      onlinePanel(nullptr),
      storePanel(nullptr),
      socialPanel(nullptr),
      quickPlayDialog(nullptr),
      playMusicOnShow(true) {}

// The owner must not be null: its canvas becomes the parent and its skin dresses the controls. A
// friends frame may be handed in; otherwise one is created further down.
MainMenu::MainMenu(MenuPanel* owner, Client* owningClient, Gwen::Controls::Base* frame)
    : Rectangle(owner->getCanvas(), "Main"),
      client(owningClient),
      tabBar(nullptr),
      hub(owner),
      friendsFrame(frame),
      quickPlayDialog(nullptr),
      playMusicOnShow(true) {
    SetColor(Gwen::Color(22, 22, 22, 255));
    SetDock(Gwen::Pos::Fill);
    MenuSkin* skin = hub->getSkin();

    tabBar = new MainMenuTabBar(hub, this);
    tabBar->SetDock(Gwen::Pos::Top);
    tabBar->SetHeight(60);
    // Attached after the tab bar has made its own first selection, so showCreate does not run
    // while the pages are still missing.
    tabBar->onOptions.AddVoid(this, &MainMenu::OnShowOptions);
    tabBar->onLogout.AddVoid(this, &MainMenu::OnLogout);
    tabBar->onCreate.AddVoid(this, &MainMenu::showCreate);
    tabBar->onJoin.AddVoid(this, &MainMenu::showJoin);
    tabBar->onHeroes.AddVoid(this, &MainMenu::showHeroes);
    tabBar->onRelics.AddVoid(this, &MainMenu::showRelics);
    tabBar->onStore.AddVoid(this, &MainMenu::showStore);

    playPanel = new PlayPanel(this);
    if (!friendsFrame) {
        friendsFrame = new FriendsFrame(hub, client, this);
        friendsFrame->SetMargin(Gwen::Margin(5, 0, 5, 0));
    }
    // A frame handed in may be of another type. Then this pointer is null, the links between list
    // and chat are skipped, and the screens below are given null for their friends.
    FriendsFrame* friends = dynamic_cast<FriendsFrame*>(friendsFrame);
    chatFrame = new ChatFrame(friends, skin, this, "ChatFrame");
    chatFrame->SetMargin(Gwen::Margin(5, 0, 0, 5));
    chatFrame->onFocusRequest.AddVoid(this, &MainMenu::focusChat);
    chatFrame->onInvite.AddInfoNoData(hub, &MenuPanel::OnInvite);
    chatFrame->onJoin.AddInfoNoData(hub, &MenuPanel::OnJoinFriend);
    chatFrame->onAddFriend.AddInfoNoData(hub, &MenuPanel::OnAddFriend);
    chatFrame->onRemoveFriend.AddInfoNoData(hub, &MenuPanel::OnRemoveFriend);
    chatFrame->onBlock.AddInfoNoData(hub, &MenuPanel::OnBlock);
    chatFrame->onUnblock.AddInfoNoData(hub, &MenuPanel::OnUnblock);
    chatFrame->onProfile.AddInfoNoData(hub, &MenuPanel::OnProfile);
    if (friends) {
        friends->setChatFrame(chatFrame);
        // The list takes the height of the chat history beside it.
        if (chatFrame->getHistory()) chatFrame->getHistory()->onResized.AddControl(friends, &FriendsFrame::OnChatHistoryResized);
    }

    // Comes after the chat frame and the friends frame, which it takes as arguments. The same
    // object is kept as playScreen for its own methods and as playMenu for generic control work.
    playScreen = new PlayMenu(playPanel, chatFrame, friends, client, hub);
    playMenu = playScreen;
    playScreen->onJoinLobby.AddVoid(this, &MainMenu::showLobby);
    playScreen->onStartGame.AddVoid(this, &MainMenu::OnPlay);
    playScreen->onLeavePartyFromLobby.AddVoid(this, &MainMenu::OnLeaveLobby);
    playScreen->onLeaveParty.AddVoid(this, &MainMenu::OnLeaveParty);
    playScreen->onUnblockPlayer.AddInfoNoData(hub, &MenuPanel::OnUnblock);
    playScreen->onMutePlayer.AddInfoNoData(hub, &MenuPanel::OnMute);
    playScreen->onUnmutePlayer.AddInfoNoData(hub, &MenuPanel::OnUnmute);

    lobbyScreen = new LobbyMenu(playPanel, chatFrame, friends, client, hub);
    lobbyMenu = lobbyScreen;
    lobbyScreen->onEnterLevel.AddVoid(this, &MainMenu::OnStartLevel);
    lobbyScreen->onLeaveLobby.AddVoid(this, &MainMenu::OnLeaveLobby);
    lobbyScreen->onUnblockPlayer.AddInfoNoData(hub, &MenuPanel::OnUnblock);
    lobbyScreen->onMutePlayer.AddInfoNoData(hub, &MenuPanel::OnMute);
    lobbyScreen->onUnmutePlayer.AddInfoNoData(hub, &MenuPanel::OnUnmute);
    lobbyMenu->Hide();

    heroesPanel = new PlayPanel(this);
    // Replaces the panel's wider left padding with an even one, which makes the page's aspect 1004
    // / 688 instead of 994 / 688.
    heroesPanel->SetPadding(Gwen::Padding(10, 10, 10, 10));
    heroesPage = new CharactersPage(hub, heroesPanel);
    relicsPanel = new PlayPanel(this);
    relicsPage = new RelicsPage(relicsPanel, client, skin);
    onlinePanel = new PlayPanel(this);
    onlineMenu = new OnlineMenu(skin, friendsFrame, client, onlinePanel);
    if (hub->getWindow()) onlineMenu->getLevelsList()->refreshQueue = hub->getWindow()->getMainQueue();
    onlineMenu->onRefresh.AddVoid(this, &MainMenu::OnRefreshLevels);
    onlineMenu->onJoin.AddInfoNoData(this, &MainMenu::OnJoinLevel);
    onlineMenu->onQuickPlay.AddVoid(this, &MainMenu::OnQuickPlay);
    storePanel = new PlayPanel(this);
    storePanel->SetPadding(Gwen::Padding(10, 10, 10, 10));
    store = new StoreMenu(hub, client, storePanel);
    socialPanel = new PlayPanel(this);
    socialMenu = new SocialMenu(chatFrame, friends, socialPanel);

    // Its parent is the canvas, so it can stand in front of the menu and is not deleted with the
    // menu's children.
    quickPlayDialog = new ConfirmDialog(skin, GetCanvas(), true);
    quickPlayDialog->onOk.AddVoid(this, &MainMenu::OnSkipQuickPlay);
    quickPlayDialog->onCancel.AddVoid(this, &MainMenu::OnCancelQuickPlay);

    moveFrames(playMenu);
    showPanel(playPanel);
    // Must stay after the pages and the tab bar are built, because it runs this class's SetHidden,
    // which uses them. Being a hide, it leaves playMusicOnShow set for the first real show.
    SetHidden(true);
    SetKeyboardInputEnabled(true);
}

MainMenu::~MainMenu() {
    // The question lives on the canvas, not under the menu.
    if (quickPlayDialog) quickPlayDialog->DelayedDelete();
}

LevelsList* MainMenu::getLevelsList() { return onlineMenu ? onlineMenu->getLevelsList() : nullptr; }

// Levels that arrive while there is no list are dropped.
void MainMenu::updateLevels(const GameContract::ActiveLevelSeq& levels) {
    if (LevelsList* list = getLevelsList()) list->updateLevels(levels);
}

// Shows one panel and hides the rest, skipping panels that do not exist. It does not touch the
// tabs, so callers must keep the selected tab in step.
void MainMenu::showPanel(Gwen::Controls::Base* shown) {
    for (Gwen::Controls::Base* panel : {playPanel, onlinePanel, heroesPanel, relicsPanel, storePanel, socialPanel})
        if (panel) panel->SetHidden(panel != shown);
}

// The two frames exist once and are handed to whichever screen is in use; left under the other
// screen, they would be hidden along with it.
void MainMenu::moveFrames(Gwen::Controls::Base* screen) {
    if (!screen) return;
    chatFrame->SetParent(screen);
    friendsFrame->SetParent(screen);
}

void MainMenu::showCreate() {
    showPanel(playPanel);
    if (onlineMenu) onlineMenu->getLevelsList()->cancelRefresh();
}

// Asks for the levels at once, through the same event as the page's own refresh, then starts the
// repeated refresh at an interval of 30. The handlers of the other tabs cancel it, so the polling
// does not go on behind their pages.
void MainMenu::showJoin() {
    showPanel(onlinePanel);
    if (!onlineMenu) return;
    onlineMenu->onRefresh.Call(onlineMenu);
    onlineMenu->getLevelsList()->startRefresh(30.0f);
}

void MainMenu::showHeroes() {
    showPanel(heroesPanel);
    if (onlineMenu) onlineMenu->getLevelsList()->cancelRefresh();
}

void MainMenu::showRelics() {
    showPanel(relicsPanel);
    if (onlineMenu) onlineMenu->getLevelsList()->cancelRefresh();
}

void MainMenu::showStore() {
    showPanel(storePanel);
    if (onlineMenu) onlineMenu->getLevelsList()->cancelRefresh();
}

// Returns to the play screen, with JOIN available and CREATE selected. The flag decides whether
// the menu music starts the next time the menu goes from hidden to shown.
void MainMenu::showHome(bool flag) {
    playMusicOnShow = flag;
    if (!tabBar) return;
    // Both receivers are removed before one is added, so a typed line goes to one screen only, and
    // calling this twice does not send it twice.
    chatFrame->onSend.Remove(lobbyMenu);
    chatFrame->onSend.Remove(playMenu);
    if (playScreen) chatFrame->onSend.AddInfoNoData(playScreen, &PlayMenu::OnChatEntered);
    moveFrames(playMenu);
    chatFrame->Show();
    playMenu->Show();
    lobbyMenu->Hide();
    tabBar->joinTab->Show();
    tabBar->createTab->setPulsing(false);
    tabBar->selectTab(tabBar->createTab);
    tabBar->Invalidate();
}

// The counterpart of showHome: chat, frames and visibility pass to the lobby screen, which lies on
// the same panel as the play screen and so appears under the CREATE tab.
void MainMenu::showLobby() {
    if (!tabBar) return;
    chatFrame->onSend.Remove(playMenu);
    chatFrame->onSend.Remove(lobbyMenu);
    if (lobbyScreen) chatFrame->onSend.AddInfoNoData(lobbyScreen, &LobbyMenu::OnSendMessage);
    moveFrames(lobbyMenu);
    // Entering a lobby hid the chat with the tabs' contents until the lobby shows.
    chatFrame->Show();
    lobbyMenu->Show();
    playMenu->Hide();
    // JOIN is left before it is hidden, so the hidden tab is never the selected one.
    if (tabBar->joinTab->GetToggleState()) {
        tabBar->createTab->setPulsing(false);
        tabBar->selectTab(tabBar->createTab);
    }
    tabBar->joinTab->Hide();
    tabBar->createTab->setPulsing(false);
    tabBar->selectTab(tabBar->createTab);
    tabBar->Invalidate();
}

// Run ahead of the lobby: typed chat no longer reaches the play screen, and an open quick-play
// question is taken down because its wait is over.
void MainMenu::prepareLobby() {
    if (!tabBar) return;
    chatFrame->onSend.Remove(playMenu);
    if (quickPlayDialog) quickPlayDialog->Hide();
}

void MainMenu::hideTabContent() {
    if (!tabBar) return;
    playMenu->Hide();
    lobbyMenu->Hide();
    chatFrame->Hide();
}

// Takes the keyboard only when no control holds it, so typing elsewhere is not interrupted.
void MainMenu::focusChat() {
    if (chatFrame && !Gwen::Input::GetKeyboardFocus()) chatFrame->focusInput(false);
}

// Only the key press raises onEscape, so one stroke acts once; the release is reported as handled
// as well.
bool MainMenu::OnKeyEscape(bool down) {
    if (down) onEscape.Call(this);
    return true;
}

void MainMenu::SetHidden(bool hidden) {
    // Read before the base class changes it: the music must start only on a real change from
    // hidden to shown, not on a repeated show.
    const bool wasHidden = IsHidden();
    Rectangle::SetHidden(hidden);
    if (!tabBar) return;
    if (playMusicOnShow && wasHidden && !hidden) {
        UIResources::playMenuMusic(nullptr, 1);
        // Used up by one show. showHome or OnStartLevel has to set it again before the music
        // restarts.
        playMusicOnShow = false;
    }
    if (hidden) {
        if (onlineMenu) onlineMenu->getLevelsList()->cancelRefresh();
        onHidden.Call(this);
        return;
    }
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    MenuTab* selected = tabBar->getSelectedTab();
    // Runs the page's handler directly instead of selecting the tab again. Hiding stopped the
    // polling, so with JOIN selected this fetches the levels and restarts it.
    if (selected == tabBar->createTab)
        showCreate();
    else if (selected == tabBar->joinTab)
        showJoin();
    else if (selected == tabBar->heroesTab)
        showHeroes();
    else if (selected == tabBar->relicsTab)
        showRelics();
    if (client && client->getPlatformServices()) client->getPlatformServices()->updateFriendList();
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    // Friend requests and the blocked list are asked for anew on each show, but only with a
    // session.
    if (session) {
        session->getFriendRequests();
        session->getBlockedList();
    }
    const bool online = client && client->isOnline();
    // JOIN is offered only online and outside a lobby. This comes after the page was restored, so
    // if JOIN was selected and is no longer allowed, the menu falls back to CREATE.
    tabBar->setJoinHidden(!(online && lobbyMenu->IsHidden()));
    chatFrame->SetDisabled(!online);
    friendsFrame->SetDisabled(!online);
    Invalidate();
    InvalidateChildren(true);
    onShown.Call(this);
}

void MainMenu::OnShowOptions() { onShowOptions.Call(this); }

void MainMenu::OnPlay() { onPlay.Call(this); }

void MainMenu::OnLeaveParty() { onLeaveParty.Call(this); }

void MainMenu::OnLeaveLobby() { onLeaveLobby.Call(this); }

void MainMenu::OnStartLevel() {
    // Set again so the menu music starts when the menu is next shown after the level.
    playMusicOnShow = true;
    onStartLevel.Call(this);
}

// Only a screen that can be seen is updated; voice indicators need the party frame as well.
void MainMenu::update(float time) {
    if (lobbyScreen && lobbyScreen->IsVisible()) lobbyScreen->update(time);
    if (playScreen && playScreen->IsVisible() && playScreen->getPartyFrame())
        playScreen->getPartyFrame()->updateVoiceIndicators(time);
}

void MainMenu::OnLogout() { onLogout.Call(this); }

void MainMenu::OnRefreshLevels() {
    if (client && client->getSession()) client->getSession()->getActiveLevels();
}

void MainMenu::OnJoinLevel(const Gwen::Event::Information& info) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    // The event's string names the lobby to join. The busy popup follows the request, and without
    // a session neither happens.
    session->joinLobby(info.String, true);
    hub->showBusy("ENTERING LOBBY - PLEASE WAIT");
}

// Starts the search and puts up a question while it runs. The answers are OnSkipQuickPlay and
// OnCancelQuickPlay, and prepareLobby closes the question if a lobby comes first.
void MainMenu::OnQuickPlay() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    session->matchMake();
    quickPlayDialog->show("Waiting for a game",
                          "Press SKIP to create a new game immediately\nPress CANCEL to go back to main menu", "Skip",
                          "Cancel");
}

void MainMenu::OnSkipQuickPlay() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (!session) return;
    // The search is called off before a game is requested, so the two requests do not run side by
    // side.
    session->cancelMatchMake();
    session->joinGame();
    hub->showBusy("ENTERING LOBBY - PLEASE WAIT");
}

// Ends the search and nothing more, so the player stays on the page the question was opened from.
void MainMenu::OnCancelQuickPlay() {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session) session->cancelMatchMake();
}

} // namespace GameClient
