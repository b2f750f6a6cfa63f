// The in-level game menu that opens when the level's scene is first shown; one of its actions
// sends the level's activate. So far its opening; the menu's controls join with the HUD (until
// then the client's level driver activates the level). Main thread only.
#ifndef GAMECLIENT_UI_GAMEMENU_H
#define GAMECLIENT_UI_GAMEMENU_H

#include <eng/Handle>

namespace GameClient {

class GameMenu : public virtual EngObject {
public:
    virtual void open() {
        isOpen = true;
        ++opened;
    }
    virtual void close() { isOpen = false; }

    bool isOpen = false;
    int opened = 0;
};
typedef eng::Handle<GameMenu> GameMenuPtr;

} // namespace GameClient

#endif
