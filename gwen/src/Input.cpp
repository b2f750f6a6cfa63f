/*
 * Turns raw mouse, key, gamepad and touch events into calls on the controls of a canvas, and
 * remembers between events what is hovered, focused and held down. The event functions update one
 * shared State and then forward the event to a control picked from it: the hovered one for the
 * mouse, the focused one for keys and gamepad, the one under or holding the finger for touches.
 * OnThink drops a focus that can no longer be used and repeats held keys, so it has to run
 * regularly. State holds plain pointers, so ControlDeleted must hear of a control before its
 * memory goes.
 */
#include <Gwen/Input.h>

#include <Gwen/Clock.h>
#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/DragDrop.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace Gwen {
namespace Input {

namespace {

const int MOUSE_BUTTONS = 6;
const int GAMEPAD_BUTTONS = 13;
const int DPAD_DIRECTIONS = 5;

struct TouchRecord {
    Point start;
    Point current;
};

// Everything the functions below share. The Controls::Base pointers are not owned, and null means
// that no control has the role. The touch maps hold no null entries, since store erases instead.
struct State {
    bool keyHeld[Key::Count] = {};
    float keyNextRepeat[Key::Count] = {};
    // Compared with the focus but never dereferenced here: it tells OnThink whether a held key was
    // pressed for the control that has the focus now.
    Controls::Base* keyRepeatTarget = nullptr;
    bool gamepadHeld[GAMEPAD_BUTTONS] = {};
    bool dpadHeld[DPAD_DIRECTIONS] = {};
    Point mousePosition;
    Point lastClickPosition;
    float lastClickTime[MOUSE_BUTTONS] = {};
    Controls::Base* hovered = nullptr;
    Controls::Base* keyboardFocus = nullptr;
    Controls::Base* mouseFocus = nullptr;
    std::map<unsigned int, TouchRecord> touches;
    std::map<unsigned int, Controls::Base*> touchHover;
    std::map<unsigned int, Controls::Base*> touchFocus;
    std::vector<ClickHandler*> clickHandlers;
};

// Created on first use and never deleted, so controls destroyed during program exit can still call
// in here.
State& state() {
    static State* s = new State;
    return *s;
}

// The control exists, belongs to the canvas and is shown.
bool onCanvas(Controls::Base* control, Controls::Canvas* canvas) {
    return control && control->GetCanvas() == canvas && control->IsVisible();
}

// Gives null when the focus is hidden or belongs to another canvas, so key and gamepad events for
// this canvas do not reach it.
Controls::Base* keyTarget(Controls::Canvas* canvas) {
    Controls::Base* focus = state().keyboardFocus;
    return onCanvas(focus, canvas) ? focus : nullptr;
}

Controls::Base* lookup(const std::map<unsigned int, Controls::Base*>& map, unsigned int id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

Controls::Base* store(std::map<unsigned int, Controls::Base*>& map, unsigned int id, Controls::Base* control) {
    Controls::Base* previous = lookup(map, id);
    if (control)
        map[id] = control;
    else
        map.erase(id);
    return previous;
}

} // namespace

void AddClickHandler(ClickHandler* handler) { state().clickHandlers.push_back(handler); }

void RemoveClickHandler(ClickHandler* handler) {
    auto& list = state().clickHandlers;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

Controls::Base* GetHoveredControl() { return state().hovered; }
Controls::Base* GetKeyboardFocus() { return state().keyboardFocus; }
Controls::Base* GetMouseFocus() { return state().mouseFocus; }
void SetMouseFocus(Controls::Base* control) { state().mouseFocus = control; }
void SetKeyboardFocus(Controls::Base* control) { state().keyboardFocus = control; }

bool IsKeyDown(int key) { return key >= 0 && key < Key::Count && state().keyHeld[key]; }

Point GetMousePosition() { return state().mousePosition; }

// Null is ignored, so a gamepad press without a target leaves the target of a held key in place.
void SetKeyRepeatTarget(Controls::Base* control) {
    if (control)
        state().keyRepeatTarget = control;
}

Controls::Base* GetTouchHover(unsigned int touchId) { return lookup(state().touchHover, touchId); }
Controls::Base* GetTouchFocus(unsigned int touchId) { return lookup(state().touchFocus, touchId); }

Controls::Base* SetTouchHover(unsigned int touchId, Controls::Base* control) {
    return store(state().touchHover, touchId, control);
}

Controls::Base* SetTouchFocus(unsigned int touchId, Controls::Base* control) {
    return store(state().touchFocus, touchId, control);
}

bool HoldsTouchFocus(Controls::Base* control) {
    for (const auto& entry : state().touchFocus)
        if (entry.second == control)
            return true;
    return false;
}

void ReleaseTouchFocus(Controls::Base* control) {
    auto& focus = state().touchFocus;
    for (auto it = focus.begin(); it != focus.end();)
        it = it->second == control ? focus.erase(it) : std::next(it);
}

// Walks from the control up to the first one, itself included, that accepts keyboard input, and
// gives it the focus. True means that such a control was found; false, also for null, tells
// OnTouchDown to take the focus away.
bool FindKeyboardFocus(Controls::Base* control) {
    for (Controls::Base* c = control; c; c = c->GetParent()) {
        if (!c->GetKeyboardInputEnabled())
            continue;
        // A child of it already has the focus: it stays there.
        Controls::Base* focus = state().keyboardFocus;
        if (focus && c->IsChild(focus))
            return true;
        c->Focus();
        return true;
    }
    return false;
}

// Switches the hover in fixed steps: clear, leave the old control, set, enter the new one. No
// control is recorded as hovered when OnMouseLeave is called, and GetHoveredControl already gives
// the new one inside OnMouseEnter.
void UpdateHoveredControl(Controls::Canvas* canvas) {
    State& s = state();
    Controls::Base* under = canvas->GetControlAt(s.mousePosition.x, s.mousePosition.y, true);
    if (under != s.hovered) {
        Controls::Base* old = s.hovered;
        s.hovered = nullptr;
        if (old)
            old->OnMouseLeave();
        s.hovered = under;
        if (under)
            under->OnMouseEnter();
    }
    // A control that has captured the pointer stays hovered wherever the pointer goes.
    if (s.mouseFocus && s.mouseFocus->GetCanvas() == canvas && s.mouseFocus != s.hovered) {
        Controls::Base* old = s.hovered;
        s.hovered = nullptr;
        if (old)
            old->OnMouseLeave();
        s.hovered = s.mouseFocus;
        s.hovered->OnMouseEnter();
    }
}

// Counterpart of UpdateHoveredControl for one finger; it needs the record that OnTouchDown stores
// and gives null without it. Returns the control that should receive the touch: whatever lies
// under the finger, or the control holding the touch.
Controls::Base* UpdateTouchHover(Controls::Canvas* canvas, unsigned int touchId) {
    State& s = state();
    auto record = s.touches.find(touchId);
    if (record == s.touches.end())
        return nullptr;
    Controls::Base* focus = GetTouchFocus(touchId);
    Controls::Base* hover = GetTouchHover(touchId);
    // A button holding the touch lets the hover follow the finger, so that sliding off releases it.
    if (!focus || gwen_cast<Controls::Button>(focus)) {
        Controls::Base* under = canvas->GetControlAt(record->second.current.x, record->second.current.y, true);
        if (under != hover) {
            if (hover)
                hover->OnMouseLeave();
            SetTouchHover(touchId, under);
            if (under)
                under->OnMouseEnter();
        }
        return under;
    }
    if (focus->GetCanvas() != canvas)
        return hover;
    if (focus != hover) {
        if (hover)
            hover->OnMouseLeave();
        SetTouchHover(touchId, focus);
        focus->OnMouseEnter();
    }
    return focus;
}

void OnMouseMoved(Controls::Canvas* canvas, int x, int y) {
    state().mousePosition = Point(x, y);
    UpdateHoveredControl(canvas);
}

// A press closes open menus unless it lands on a menu part, sets the keyboard focus, then passes
// through the click handlers, for button 0 drag and drop, and at last the control. The first stage
// that claims it ends the walk with true. A release skips the menus, the focus and the click
// handlers.
bool OnMouseClicked(Controls::Canvas* canvas, int button, bool down) {
    State& s = state();
    if (down && (!s.hovered || !s.hovered->IsMenuComponent()))
        canvas->CloseMenus();
    // Read after CloseMenus, which may have changed the hover.
    Controls::Base* hovered = s.hovered;
    if (!hovered || hovered->GetCanvas() != canvas || !hovered->IsVisible() || hovered == canvas)
        return false;
    if (button < 0 || button >= MOUSE_BUTTONS)
        return false;

    bool doubleClick = false;
    if (down) {
        // The position must match exactly and is shared by the buttons, while the time is kept for
        // each. A double click leaves both untouched, so a third quick press still counts from the
        // first one.
        if (s.lastClickPosition == s.mousePosition &&
            GetClockSeconds() < s.lastClickTime[button] + DOUBLE_CLICK_SPEED) {
            doubleClick = true;
        } else {
            s.lastClickPosition = s.mousePosition;
            s.lastClickTime[button] = GetClockSeconds();
        }
        FindKeyboardFocus(hovered);
    }
    if (canvas->UpdatesCursor())
        hovered->UpdateCursor();

    if (down) {
        hovered->Touch();
        // A copy, so a handler may add or remove handlers without breaking the loop.
        const std::vector<ClickHandler*> handlers(s.clickHandlers);
        for (ClickHandler* handler : handlers)
            if (handler->OnClick(hovered, s.mousePosition.x, s.mousePosition.y))
                return true;
    }

    const Point at = s.mousePosition;
    switch (button) {
    case 0:
        if (DragDrop::OnMouseButton(hovered, at.x, at.y, down))
            return true;
        if (doubleClick)
            hovered->OnMouseDoubleClickLeft(at.x, at.y);
        else
            hovered->OnMouseClickLeft(at.x, at.y, down);
        return true;
    case 1:
        if (doubleClick)
            hovered->OnMouseDoubleClickRight(at.x, at.y);
        else
            hovered->OnMouseClickRight(at.x, at.y, down);
        return true;
    default:
        return false;
    }
}

// A key that is already down is not sent again, which filters repeats coming from the system;
// OnThink makes the repeats instead. A release without a recorded press is dropped too.
bool OnKeyEvent(Controls::Canvas* canvas, int key, bool down) {
    State& s = state();
    if (key < 0 || key >= Key::Count)
        return false;
    Controls::Base* target = keyTarget(canvas);
    if (down) {
        if (s.keyHeld[key])
            return false;
        s.keyHeld[key] = true;
        s.keyNextRepeat[key] = GetClockSeconds() + KEY_REPEAT_DELAY;
        // Even null is stored, so a key pressed without a focus is not repeated into a control
        // focused later.
        s.keyRepeatTarget = target;
        return target ? target->OnKeyPress(key, true) : false;
    }
    if (!s.keyHeld[key])
        return false;
    s.keyHeld[key] = false;
    return target ? target->OnKeyRelease(key) : false;
}

// Builds names such as CTRL+SHIFT+S: the modifiers in the fixed order META, CTRL, SHIFT, then the
// upper-case character. The keyboard focus is asked first, then the mouse focus, then the canvas.
bool HandleAccelerator(Controls::Canvas* canvas, char character) {
    std::string accelerator;
    if (IsKeyDown(Key::Meta))
        accelerator += "META+";
    if (IsKeyDown(Key::Control))
        accelerator += "CTRL+";
    if (IsKeyDown(Key::Shift))
        accelerator += "SHIFT+";
    accelerator += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));

    State& s = state();
    if (s.keyboardFocus && s.keyboardFocus->HandleAccelerator(accelerator))
        return true;
    if (s.mouseFocus && s.mouseFocus->HandleAccelerator(accelerator))
        return true;
    return canvas->HandleAccelerator(accelerator);
}

// With Control held a letter may arrive as itself or as its control code, its place in the
// alphabet: 'c' is 3, 'v' is 22. Both forms are taken.
bool HandleControlCharacter(Controls::Canvas* canvas, char character) {
    Controls::Base* focus = keyTarget(canvas);
    if (!focus || !IsKeyDown(Key::Control))
        return false;
    switch (character) {
    case 'c': case 'C': case 3: focus->OnCopy(nullptr); return true;
    case 'v': case 'V': case 22: focus->OnPaste(nullptr); return true;
    case 'x': case 'X': case 24: focus->OnCut(nullptr); return true;
    case 'a': case 'A': case 1: focus->OnSelectAll(nullptr); return true;
    case 'z': case 'Z': case 26: focus->OnUndo(nullptr); return true;
    default: return false;
    }
}

// A held key first repeats KEY_REPEAT_DELAY after the press, then at intervals of KEY_REPEAT_RATE,
// and at most once in a call. Repeats go only to a focus on this canvas.
void OnThink(Controls::Canvas* canvas) {
    State& s = state();
    if (s.mouseFocus && !s.mouseFocus->IsVisible())
        s.mouseFocus = nullptr;
    Controls::Base* focus = s.keyboardFocus;
    if (!focus)
        return;
    if (!focus->IsVisible() || !focus->GetKeyboardInputEnabled()) {
        s.keyboardFocus = nullptr;
        return;
    }
    if (focus->GetCanvas() != canvas)
        return;
    const float now = GetClockSeconds();
    for (int key = 0; key < Key::Count; ++key) {
        if (!s.keyHeld[key])
            continue;
        if (s.keyRepeatTarget != focus) {
            // The focus moved while the key was held: the key is forgotten.
            s.keyHeld[key] = false;
            continue;
        }
        if (s.keyNextRepeat[key] < now) {
            s.keyNextRepeat[key] = GetClockSeconds() + KEY_REPEAT_RATE;
            focus->OnKeyPress(key, true);
            // The press may have moved or destroyed the focus.
            if (s.keyboardFocus != focus)
                return;
        }
    }
}

bool OnGamepadAxis(Controls::Canvas* canvas, int axis, float x, float y) {
    Controls::Base* target = keyTarget(canvas);
    return target ? target->OnGamepadAxis(axis, x, y) : false;
}

// The button climbs from the focus through its parents until one of them takes it, while a key is
// sent to the focus alone. Repeated presses and unmatched releases are dropped.
bool OnGamepadButton(Controls::Canvas* canvas, int button, bool down) {
    State& s = state();
    if (button < 0 || button >= GAMEPAD_BUTTONS)
        return false;
    Controls::Base* target = keyTarget(canvas);
    if (down) {
        if (s.gamepadHeld[button])
            return false;
        s.gamepadHeld[button] = true;
        SetKeyRepeatTarget(target);
    } else {
        if (!s.gamepadHeld[button])
            return false;
        s.gamepadHeld[button] = false;
    }
    for (Controls::Base* c = target; c; c = c->GetParent())
        if (c->OnGamepadButton(button, down))
            return true;
    return false;
}

bool OnGamepadDPad(Controls::Canvas* canvas, int direction, bool down) {
    State& s = state();
    // The four directions only: other codes would index past the table.
    if (direction < DPad::Left || direction > DPad::Down)
        return false;
    Controls::Base* target = keyTarget(canvas);
    if (down) {
        if (s.dpadHeld[direction])
            return false;
        s.dpadHeld[direction] = true;
        SetKeyRepeatTarget(target);
        return target ? target->OnGamepadDPad(direction, true) : false;
    }
    if (!s.dpadHeld[direction])
        return false;
    s.dpadHeld[direction] = false;
    return target ? target->OnGamepadDPad(direction, false) : false;
}

bool OnTouchDown(Controls::Canvas* canvas, unsigned int touchId, int x, int y) {
    State& s = state();
    s.touches[touchId] = TouchRecord{Point(x, y), Point(x, y)};
    Controls::Base* control = UpdateTouchHover(canvas, touchId);
    if (!control || !control->IsMenuComponent())
        canvas->CloseMenus();
    // Touching something that takes no keyboard input, or nothing at all, removes the current
    // focus.
    if (!FindKeyboardFocus(control) && s.keyboardFocus) {
        Controls::Base* focus = s.keyboardFocus;
        focus->Blur();
        s.keyboardFocus = nullptr;
    }
    if (!control)
        return false;
    control->Touch();
    control->OnTouch(touchId, x, y, true);
    return true;
}

// The hover and the record of the finger end here, so OnTouchMoved refuses this id until the next
// OnTouchDown.
bool OnTouchUp(Controls::Canvas* canvas, unsigned int touchId, int x, int y) {
    State& s = state();
    if (Controls::Base* hover = GetTouchHover(touchId)) {
        hover->OnTouch(touchId, x, y, false);
        // The touch may have deleted it.
        if (GetTouchHover(touchId) == hover)
            hover->OnMouseLeave();
    }
    s.touchHover.erase(touchId);
    s.touches.erase(touchId);
    return true;
}

// The move is offered from the control upwards until one takes it; the result is true once a
// control was found, even if none did.
bool OnTouchMoved(Controls::Canvas* canvas, unsigned int touchId, int x, int y, int dx, int dy) {
    State& s = state();
    auto record = s.touches.find(touchId);
    if (record == s.touches.end())
        return false;
    record->second.current = Point(x, y);
    const Point start = record->second.start;
    Controls::Base* control = UpdateTouchHover(canvas, touchId);
    if (!control)
        return false;
    for (Controls::Base* c = control; c; c = c->GetParent())
        if (c->OnTouchMoved(touchId, x, y, dx, dy, start.x, start.y))
            break;
    return true;
}

// Takes the control out of the hover, both focuses and the touch maps, so later events don't call
// through its pointer.
void ControlDeleted(Controls::Base* control) {
    State& s = state();
    if (s.hovered == control)
        s.hovered = nullptr;
    if (s.keyboardFocus == control)
        s.keyboardFocus = nullptr;
    if (s.mouseFocus == control)
        s.mouseFocus = nullptr;
    for (auto it = s.touchHover.begin(); it != s.touchHover.end();)
        it = it->second == control ? s.touchHover.erase(it) : std::next(it);
    ReleaseTouchFocus(control);
}

// Everything returns to its starting values except the click handlers, which are swapped out
// around the reset, since they are registrations and not input state.
void ResetState() {
    std::vector<ClickHandler*> handlers;
    handlers.swap(state().clickHandlers);
    state() = State();
    state().clickHandlers.swap(handlers);
}

} // namespace Input
} // namespace Gwen
