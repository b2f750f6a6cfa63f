/*
 * Bundles the keyboard, mouse, touch and gamepad states of one moment into one object, and keeps a
 * shared all-defaults instance that LogicalLayer uses as the previous state of a newly attached
 * source.
 */
#include <eng/InputState>

#include <eng/Exception>

namespace eng {

namespace {

Handle<InputState> sharedInitial;

void requirePart(const void* part, const char* what) {
    if (!part) throw IllegalArgumentException(__FILE__, __LINE__, what);
}

} // namespace

InputState::InputState(const Handle<KeyboardState>& keyboard, const Handle<MouseState>& mouse,
                       const Handle<TouchState>& touch, const Handle<GamepadState>& gamepad)
    : m_keyboard(keyboard), m_mouse(mouse), m_touch(touch), m_gamepad(gamepad) {
    // A null part is refused here, so a constructed InputState has four non-null parts.
    requirePart(keyboard.get(), "Keyboard state");
    requirePart(mouse.get(), "Mouse state");
    requirePart(touch.get(), "Touch state");
    requirePart(gamepad.get(), "Gamepad state");
}

Handle<InputState> InputState::initial() {
    // After releaseShared the next call builds a new instance.
    if (!sharedInitial) {
        sharedInitial = new InputState(KeyboardState::defaultState(), MouseState::defaultState(),
                                       TouchState::defaultState(), GamepadState::defaultState());
    }
    return sharedInitial;
}

bool InputState::hasShared() { return static_cast<bool>(sharedInitial); }

void InputState::releaseShared() { sharedInitial = nullptr; }

void releaseInputLayers() { InputState::releaseShared(); }

} // namespace eng
