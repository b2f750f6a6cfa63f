// The HUD's spawn menu: the choice of hero shown while the player waits to enter the level. So far
// its visibility, which keeps goal pop-ups from showing over it; the menu itself joins with the
// HUD. Main thread.
#ifndef GAMECLIENT_UI_SPAWNMENU_H
#define GAMECLIENT_UI_SPAWNMENU_H

#include <eng/Handle>

namespace GameClient {

class SpawnMenu : public virtual EngObject {
public:
    bool IsVisible() const { return visible; }
    void SetHidden(bool hidden) { visible = !hidden; }

private:
    bool visible = false;
};
typedef eng::Handle<SpawnMenu> SpawnMenuPtr;

} // namespace GameClient

#endif
