// The toolkit's process-wide input state and the dispatch that the canvas calls: held keys,
// gamepad buttons and directions, the pointer, the hovered control, the keyboard focus, the mouse
// focus (the control that has captured the pointer) and, per touch, its record, hovered control
// and focused control. Several canvases share the state; every function checks that the control
// it calls belongs to the canvas it was called for. Main thread only; nothing here is locked.
#ifndef GWEN_INPUT_H
#define GWEN_INPUT_H

#include <Gwen/Structures.h>

namespace Gwen {
namespace Input {

// Timing constants, in toolkit clock seconds.
const float KEY_REPEAT_DELAY = 0.3f;
const float KEY_REPEAT_RATE = 0.03f;
const float DOUBLE_CLICK_SPEED = 0.5f;

// Offered every button press before it reaches the control (the list is empty unless something
// adds to it).
class ClickHandler {
public:
    virtual ~ClickHandler() {}
    // True when it took the click.
    virtual bool OnClick(Controls::Base* control, int x, int y) = 0;
};
void AddClickHandler(ClickHandler* handler);
void RemoveClickHandler(ClickHandler* handler);

// The pointers of the state.
Controls::Base* GetHoveredControl();
Controls::Base* GetKeyboardFocus();
Controls::Base* GetMouseFocus();
// Controls capture the pointer while pressed, and release it with null.
void SetMouseFocus(Controls::Base* control);
// Used by Focus and Blur; they also tell the controls.
void SetKeyboardFocus(Controls::Base* control);

bool IsKeyDown(int key);
Point GetMousePosition();
// A null control leaves the target unchanged.
void SetKeyRepeatTarget(Controls::Base* control);

Controls::Base* GetTouchHover(unsigned int touchId);
Controls::Base* GetTouchFocus(unsigned int touchId);
// With a control, stores it for the touch; with null, erases the entry. Both return the control
// stored before (null when none).
Controls::Base* SetTouchHover(unsigned int touchId, Controls::Base* control);
Controls::Base* SetTouchFocus(unsigned int touchId, Controls::Base* control);
bool HoldsTouchFocus(Controls::Base* control);
// Erases every touch-focus entry that holds the control.
void ReleaseTouchFocus(Controls::Base* control);

bool FindKeyboardFocus(Controls::Base* control);
void UpdateHoveredControl(Controls::Canvas* canvas);
Controls::Base* UpdateTouchHover(Controls::Canvas* canvas, unsigned int touchId);

// Entry points, called by the canvas with itself first.
void OnMouseMoved(Controls::Canvas* canvas, int x, int y);
bool OnMouseClicked(Controls::Canvas* canvas, int button, bool down);
bool OnKeyEvent(Controls::Canvas* canvas, int key, bool down);
bool HandleAccelerator(Controls::Canvas* canvas, char character);
bool HandleControlCharacter(Controls::Canvas* canvas, char character);
void OnThink(Controls::Canvas* canvas);
bool OnGamepadAxis(Controls::Canvas* canvas, int axis, float x, float y);
bool OnGamepadButton(Controls::Canvas* canvas, int button, bool down);
bool OnGamepadDPad(Controls::Canvas* canvas, int direction, bool down);
bool OnTouchDown(Controls::Canvas* canvas, unsigned int touchId, int x, int y);
bool OnTouchUp(Controls::Canvas* canvas, unsigned int touchId, int x, int y);
bool OnTouchMoved(Controls::Canvas* canvas, unsigned int touchId, int x, int y, int dx, int dy);

// Called by the destruction of a control: every pointer of the state to it is cleared.
void ControlDeleted(Controls::Base* control);

// Back to the state of start-up: nothing held, no pointers, no touches. For tests.
void ResetState();

} // namespace Input
} // namespace Gwen

#endif
