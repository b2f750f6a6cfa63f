// The main menu as the client session and lobby use it: switching between its home and lobby
// content, hiding its tab content once a lobby exists, and its list of active games.
#ifndef GAMECLIENT_PANELS_MAINMENU_H
#define GAMECLIENT_PANELS_MAINMENU_H

#include <GameContract/Session.h>

namespace GameClient {

class LevelsList {
public:
    virtual ~LevelsList() {}
    virtual void setActiveLevels(const GameContract::ActiveLevelSeq& levels) = 0;
};

class MainMenu {
public:
    virtual ~MainMenu() {}
    virtual void showLobby() = 0;
    // Shows the home content and clears the tab bar's selection.
    virtual void showHome(bool flag) = 0;
    // Hides the three panels of the tab content (a lobby has been created).
    virtual void hideTabContent() = 0;
    // The join tab's list of active games.
    virtual LevelsList* getLevelsList() = 0;
};

} // namespace GameClient

#endif
