// The main menu: the screen between levels once logged in. A tab bar along the top (CREATE,
// JOIN, HEROES, RELICS; SOCIAL and STORE exist but stay hidden) and one page below it at a time:
// the play screen (or, in a lobby, the lobby screen), the joinable games, the heroes page, the
// relics page, the store. The hub makes it, connects its events and makes it current; the menu
// turns tab presses into page changes and re-fires its pages' actions as its own events.
//
// The pages of the multiplayer, hero and store menus are thin here: named controls with their
// events, showing nothing yet.
#ifndef GAMECLIENT_PANELS_MAINMENU_H
#define GAMECLIENT_PANELS_MAINMENU_H

#include "panels/OnlineMenu.h"
#include "panels/PlayMenu.h"
#include "util/GameTask.h"

#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

namespace Gwen {
namespace Controls {
class ImagePanel;
}
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class Client;
class MenuPanel;
class MenuSkin;
class MenuTab;
class MinimalButton;
class ConfirmDialog;
class LobbyMenu;
class CharactersPage;
class RelicsPage;
class StoreMenu;

// The tab bar: the heroes' silhouette, the six tabs, OPTIONS and LOGOUT, a green line under it.
class MainMenuTabBar : public Gwen::Controls::Rectangle {
public:
    MainMenuTabBar(MenuPanel* hub, Gwen::Controls::Base* parent);

    // The tab becomes the only toggled one, the others grey; its event fires.
    void selectTab(MenuTab* tab);
    void setHardcore(bool on);
    // Hiding JOIN while it is selected selects CREATE first.
    void setJoinHidden(bool hide);
    void pulseCreate();
    void Layout(Gwen::Skin::Base* skin) override;

    MenuTab* getSelectedTab() const;
    MenuTab* createTab;
    MenuTab* joinTab;
    MenuTab* socialTab;
    MenuTab* heroesTab;
    MenuTab* relicsTab;
    MenuTab* storeTab;
    MinimalButton* optionsButton;
    MinimalButton* logoutButton;
    Gwen::Controls::ImagePanel* silhouette;
    Gwen::Controls::Rectangle* greenBar;

    Gwen::Event::HandlerList onOptions;
    Gwen::Event::HandlerList onLogout;
    Gwen::Event::HandlerList onCreate;
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onHeroes;
    Gwen::Event::HandlerList onRelics;
    Gwen::Event::HandlerList onStore;
    Gwen::Event::HandlerList onSocial;

private:
    void OnTabPressed(Gwen::Controls::Base* control);
    void OnOptionsPressed();
    void OnLogoutPressed();
    void OnLogoutConfirmed();

    MenuPanel* hub;
    MenuSkin* skin;
    float aspect;
    eng::Handle<eng::SubTex> silhouetteTexture;
    eng::Handle<eng::SubTex> hardcoreTexture;
};

class MainMenu : public Gwen::Controls::Rectangle {
public:
    // On the hub's canvas, hidden; the friends frame is made here when none is passed.
    MainMenu(MenuPanel* hub, Client* client, Gwen::Controls::Base* friendsFrame);
    ~MainMenu() override;

    // The lobby content in place of the play content; CREATE selected, JOIN hidden.
    virtual void showLobby();
    // The play content; CREATE selected, JOIN shown. The flag: the next show starts the music.
    virtual void showHome(bool flag);
    virtual void prepareLobby();
    // Hides the play, lobby and chat pages' contents (a lobby has been created).
    virtual void hideTabContent();
    // The join tab's list of active games.
    virtual LevelsList* getLevelsList();
    // The session's running games, into the join tab's list.
    virtual void updateLevels(const GameContract::ActiveLevelSeq& levels);
    // The frame step: the shown screen's party or team frame.
    virtual void update(float time);
    virtual void focusChat();

    void showCreate();
    void showJoin();
    void showHeroes();
    void showRelics();
    void showStore();

    bool OnKeyEscape(bool down) override;
    void SetHidden(bool hidden) override;

    MainMenuTabBar* getTabBar() const { return tabBar; }
    Gwen::Controls::Base* getPlayPanel() const { return playPanel; }
    Gwen::Controls::Base* getOnlinePanel() const { return onlinePanel; }
    Gwen::Controls::Base* getHeroesPanel() const { return heroesPanel; }
    Gwen::Controls::Base* getRelicsPanel() const { return relicsPanel; }
    RelicsPage* getRelicsPage() const { return relicsPage; }
    CharactersPage* getCharactersPage() const { return heroesPage; }
    Gwen::Controls::Base* getStorePanel() const { return storePanel; }
    StoreMenu* getStoreMenu() const { return store; }
    Gwen::Controls::Base* getSocialPanel() const { return socialPanel; }
    Gwen::Controls::Base* getPlayMenu() const { return playMenu; }
    Gwen::Controls::Base* getLobbyMenu() const { return lobbyMenu; }
    // The CREATE page and the lobby screen as what they are; none in the recording menus.
    PlayMenu* getPlayScreen() const { return playScreen; }
    LobbyMenu* getLobbyScreen() const { return lobbyScreen; }
    OnlineMenu* getOnlineMenu() const { return onlineMenu; }
    ChatFrame* getChatFrame() const { return chatFrame; }
    Gwen::Controls::Base* getFriendsFrame() const { return friendsFrame; }
    ConfirmDialog* getQuickPlayDialog() const { return quickPlayDialog; }

    Gwen::Event::HandlerList onPlay;
    Gwen::Event::HandlerList onLeaveParty;
    Gwen::Event::HandlerList onStartLevel;
    Gwen::Event::HandlerList onLeaveLobby;
    Gwen::Event::HandlerList onShowOptions;
    Gwen::Event::HandlerList onLogout;
    Gwen::Event::HandlerList onEscape;
    Gwen::Event::HandlerList onShown;
    Gwen::Event::HandlerList onHidden;

protected:
    // The recording menus of the client's tests: no hub, no pages.
    MainMenu();

private:
    void showPanel(Gwen::Controls::Base* panel);
    void moveFrames(Gwen::Controls::Base* screen);
    void OnShowOptions();
    void OnPlay();
    void OnLeaveParty();
    void OnLeaveLobby();
    void OnStartLevel();
    void OnLogout();
    void OnRefreshLevels();
    void OnJoinLevel(const Gwen::Event::Information& info);
    void OnQuickPlay();
    void OnSkipQuickPlay();
    void OnCancelQuickPlay();

    Client* client;
    MainMenuTabBar* tabBar;
    MenuPanel* hub;
    Gwen::Controls::Base* playMenu;
    Gwen::Controls::Base* lobbyMenu;
    CharactersPage* heroesPage;
    RelicsPage* relicsPage;
    OnlineMenu* onlineMenu;
    StoreMenu* store;
    Gwen::Controls::Base* socialMenu;
    ChatFrame* chatFrame;
    Gwen::Controls::Base* friendsFrame;
    Gwen::Controls::Base* playPanel;
    Gwen::Controls::Base* heroesPanel;
    Gwen::Controls::Base* relicsPanel;
    Gwen::Controls::Base* onlinePanel;
    Gwen::Controls::Base* storePanel;
    Gwen::Controls::Base* socialPanel;
    ConfirmDialog* quickPlayDialog;
    bool playMusicOnShow;
    PlayMenu* playScreen = nullptr;
    LobbyMenu* lobbyScreen = nullptr;
};

} // namespace GameClient

#endif
