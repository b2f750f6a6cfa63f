// The engine UI root of a running level: every engine-UI element of the HUD hangs under it. Its
// mouse handling makes a press, drag or hover over a visible, pickable HUD element consumed, so
// that it reaches neither the Gwen HUD nor the player's controls; a press that began on such an
// element stays consumed, however far it is dragged, until the button is released.
#ifndef GAMECLIENT_UI_CLIENTHUD_H
#define GAMECLIENT_UI_CLIENTHUD_H

#include <eng/UIHud>

namespace GameClient {

class Level;
class PlayerControl;
class UIManager;

class ClientHud : public eng::UIHud {
public:
    // Drawn from the start when `skipSpawnMenu` is set (a level entered without the spawn menu);
    // otherwise culled until the spawn menu hides.
    ClientHud(UIManager* uiManager, Level* level, PlayerControl* playerControl, bool skipSpawnMenu);

    bool mousePressed(int32_t button, const eng::Handle<eng::InputState>& state) override;
    bool mouseReleased(int32_t button, const eng::Handle<eng::InputState>& state) override;
    bool mouseMoved(int32_t x, int32_t y, const eng::Handle<eng::InputState>& state) override;
    bool mouseUnchanged(int32_t x, int32_t y, const eng::Handle<eng::InputState>& state) override;

    UIManager* getUIManager() const { return uiManager; }
    Level* getLevel() const { return level; }
    PlayerControl* getPlayerControl() const { return playerControl; }

private:
    // A visible component under the point whose hints make it pickable.
    bool pickableAt(int32_t x, int32_t y);

    UIManager* uiManager;
    Level* level;
    PlayerControl* playerControl;
};
typedef eng::Handle<ClientHud> ClientHudPtr;

} // namespace GameClient

#endif
