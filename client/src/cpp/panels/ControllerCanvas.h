// The root control of the client's GUI trees (the menus, and the in-game GUI through a subclass).
// Besides the toolkit canvas it remembers whether the player last drove the GUI with the pointer
// or the gamepad (controller mode), keeps the keyboard focus on a control that can take it while
// in controller mode, so a gamepad player always has something selected, and turns thumbstick
// deflection into the four directional presses with which the toolkit moves the focus.
//
// Pointer moves, buttons and the wheel end controller mode; gamepad buttons, d-pad directions and
// stick events start it; keys and characters leave it as it is. Main thread only.
#ifndef GAMECLIENT_PANELS_CONTROLLERCANVAS_H
#define GAMECLIENT_PANELS_CONTROLLERCANVAS_H

#include <Gwen/Controls/Canvas.h>

#include <string>

namespace GameClient {

class MenuSkin;

class ControllerCanvas : public Gwen::Controls::Canvas {
public:
    // The stick kinds of the axis entry.
    enum { LEFT_STICK = 1, RIGHT_STICK = 2 };

    // Built on the menu skin's toolkit skin; the caller sizes the canvas.
    explicit ControllerCanvas(MenuSkin& skin);
    // Built on a toolkit skin directly (the in-game GUI's canvas, tests).
    explicit ControllerCanvas(Gwen::Skin::Base* skin);
    ~ControllerCanvas() override;

    const char* GetTypeName() override { return "ControllerCanvas"; }
    const char* GetBaseTypeName() override { return "Canvas"; }

    // The toolkit's step, then the focus guard.
    void DoThink() override;
    bool InputMouseMoved(int x, int y, int deltaX, int deltaY) override;
    bool InputMouseButton(int button, bool down) override;
    bool InputMouseWheel(int delta) override;
    bool InputGamepadButton(int button, bool down) override;
    bool InputGamepadDPad(int direction, bool down) override;
    // Turns the deflection into direction presses and releases; the values themselves reach no
    // control. Always true.
    bool InputGamepadAxis(int stick, float x, float y) override;

    bool isControllerMode() const { return controllerMode; }
    // The direction the sticks hold pressed (1 left, 2 right, 3 up, 4 down), 0 for none.
    int getHeldStickDirection() const { return heldStickDirection; }

private:
    // In controller mode: a focus that cannot take the focus any more hands it to the first
    // control, depth first, of its focus scope that can (the canvas's when there is no focus).
    void guardFocus();

    bool controllerMode;
    int heldStickDirection;
};

// Equal after lower-casing each byte with the C library's tolower.
bool equalsIgnoreCase(const std::string& a, const std::string& b);

} // namespace GameClient

#endif
