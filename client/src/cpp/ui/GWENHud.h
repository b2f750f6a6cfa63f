// The second HUD root of a running level: a scene node that owns the level's toolkit canvas (the
// game, death and spawn menus, the chat window, the task tracker, the goals and the achievement
// banner live on it) and draws it, and the middle stage of the level's input chain.
//
// What the engine UI root does not consume arrives at this node's layer, whose triggers turn it
// into canvas input (pointer, wheel, keys, typed characters, gamepad d-pad, buttons and sticks).
// What the canvas does not consume goes on to the level's layer: all of it when the canvas took
// nothing; without buttons and clicks (pointer motion, keys and gamepad still) when it took the
// pointer; with the previous keyboard state as the current one (no key change reaches the player)
// when it took only the keyboard; nothing when it took both. A control of this canvas holding the
// keyboard focus counts as taking the keyboard.
//
// Main thread only.
#ifndef GAMECLIENT_UI_GWENHUD_H
#define GAMECLIENT_UI_GWENHUD_H

#include "panels/ControllerCanvas.h"

#include <eng/Handle>
#include <eng/LogicalLayer>
#include <eng/Node>

namespace GameClient {

class GameWindow;
class GWENRenderer;
class Level;
class MenuSkin;

class GWENHud : public eng::Node {
public:
    // The level's canvas: laying it out (after a size change) lays the HUD out again through the
    // level's UI manager; the toolkit's own canvas layout step is not run.
    class HudCanvas : public ControllerCanvas {
    public:
        HudCanvas(MenuSkin& skin, Level* level) : ControllerCanvas(skin), level(level) {}
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        Level* level;
    };

    // The level's window must have its GUI (renderer and menu skin): eng::NullHandleException
    // otherwise. The canvas covers the window and takes no pointer input itself.
    explicit GWENHud(Level* level);
    // As above with a canvas of the caller's (tests record what reaches it); the node owns it.
    GWENHud(Level* level, HudCanvas* canvas);
    ~GWENHud() override;

    // Hands the pass's renderer to the GUI renderer and renders the whole canvas.
    void draw(eng::Renderer& renderer) override;

    HudCanvas* getCanvas() const { return canvas; }
    const eng::Handle<eng::LogicalLayer>& getInputLayer() const { return layer; }
    Level* getLevel() const { return level; }
    GameWindow* getWindow() const { return window; }

    // Set by the trigger actions within one input step, cleared when it has been forwarded.
    bool keyboardConsumed = false;
    bool mouseConsumed = false;

private:
    GWENHud(const GWENHud&) = delete;
    GWENHud& operator=(const GWENHud&) = delete;

    void init();
    void registerTriggers();

    Level* level;
    GameWindow* window;
    GWENRenderer* renderer;
    HudCanvas* canvas;
    eng::Handle<eng::LogicalLayer> layer;
};
typedef eng::Handle<GWENHud> GWENHudPtr;

} // namespace GameClient

#endif
