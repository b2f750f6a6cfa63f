/*
 * Holds the pointer position, movement, wheel and button states of one moment and compares two
 * such moments. Presses and releases are judged by MOUSE_BUTTON_HELD alone, and a button without
 * an entry reads as up. PhysicalLayer relies on sameAs to decide whether a state is new.
 */
#include <eng/MouseState>

namespace eng {

namespace {

Handle<MouseState> sharedMouseState;

} // namespace

MouseState::MouseState() : m_x(0), m_y(0), m_dx(0), m_dy(0), m_wheel(0) {}

MouseState::MouseState(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t wheel, const MouseButtonMap& buttons,
                       const MouseButtonMap& extraButtonValues)
    : m_x(x), m_y(y), m_dx(dx), m_dy(dy), m_wheel(wheel), m_buttons(buttons), m_extraButtonValues(extraButtonValues) {}

int32_t MouseState::getButtonState(int32_t button) const {
    MouseButtonMap::const_iterator it = m_buttons.find(button);
    return it == m_buttons.end() ? MOUSE_BUTTON_UP : it->second;
}

// Looks only at buttons with an entry: on an empty map even MOUSE_BUTTON_UP gives false, although
// getButtonState would report each button as up.
bool MouseState::anyButtonInState(int32_t state) const {
    for (MouseButtonMap::const_iterator it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        if (it->second == state) return true;
    }
    return false;
}

void MouseState::pressedSince(const MouseState& previous, std::set<int32_t>& out) const {
    for (MouseButtonMap::const_iterator it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        // Going through getButtonState covers a button the earlier state never listed: it reads as
        // up there, so being held now counts as a press.
        if (it->second == MOUSE_BUTTON_HELD && previous.getButtonState(it->first) != MOUSE_BUTTON_HELD) {
            out.insert(it->first);
        }
    }
}

void MouseState::releasedSince(const MouseState& previous, std::set<int32_t>& out) const {
    // Walks the earlier map, since a button missing from the current one must still count as
    // released.
    for (MouseButtonMap::const_iterator it = previous.m_buttons.begin(); it != previous.m_buttons.end(); ++it) {
        if (it->second == MOUSE_BUTTON_HELD && getButtonState(it->first) != MOUSE_BUTTON_HELD) out.insert(it->first);
    }
}

bool MouseState::sameAs(const MouseState& other) const {
    // std::map equality compares the sizes, then the entries in order.
    return m_x == other.m_x && m_y == other.m_y && m_dx == other.m_dx && m_dy == other.m_dy &&
           m_wheel == other.m_wheel && m_buttons == other.m_buttons &&
           m_extraButtonValues == other.m_extraButtonValues;
}

Handle<MouseState> MouseState::defaultState() {
    if (!sharedMouseState) sharedMouseState = new MouseState;
    return sharedMouseState;
}

bool MouseState::hasDefaultState() { return static_cast<bool>(sharedMouseState); }

void MouseState::releaseDefaultState() { sharedMouseState = nullptr; }

} // namespace eng
