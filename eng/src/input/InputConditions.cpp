/*
 * Answers yes-or-no questions about input from a pair of snapshots, the previous and the current
 * one. Small helpers pick the keyboard, mouse or gamepad out of either snapshot. Conditions on
 * something held or moving read the current device alone, while pressed and released conditions
 * ask the current device what differs from the previous one.
 */
#include <eng/InputConditions>

#include <cmath>
#include <set>

namespace eng {

namespace {

// These helpers dereference the snapshot and its device unchecked, so both must be present for
// whatever a condition asks about.
const KeyboardState& prevKeys(const TwoInputStates& s) { return *s.getPrevious()->getKeyboard(); }
const KeyboardState& curKeys(const TwoInputStates& s) { return *s.getCurrent()->getKeyboard(); }
const MouseState& prevMouse(const TwoInputStates& s) { return *s.getPrevious()->getMouse(); }
const MouseState& curMouse(const TwoInputStates& s) { return *s.getCurrent()->getMouse(); }
const GamepadState& prevPad(const TwoInputStates& s) { return *s.getPrevious()->getGamepad(); }
const GamepadState& curPad(const TwoInputStates& s) { return *s.getCurrent()->getGamepad(); }

} // namespace

bool AnyKeyPressedCondition::evaluate(const TwoInputStates& s) const { return curKeys(s).anyPressedSince(prevKeys(s)); }

bool AnyKeyReleasedCondition::evaluate(const TwoInputStates& s) const {
    return curKeys(s).anyReleasedSince(prevKeys(s));
}

// The previous snapshot plays no part here, unlike in the pressed and released conditions.
bool AnyKeyRepeatedCondition::evaluate(const TwoInputStates& s) const { return curKeys(s).anyStruck(); }

bool KeyHeldCondition::evaluate(const TwoInputStates& s) const { return curKeys(s).isKeyDown(m_key); }

bool KeyPressedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> pressed;
    // All changes are gathered first, then the set is asked for the one key.
    curKeys(s).pressedSince(prevKeys(s), pressed);
    return pressed.count(m_key) != 0;
}

bool KeyReleasedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> released;
    curKeys(s).releasedSince(prevKeys(s), released);
    return released.count(m_key) != 0;
}

bool AnyMouseButtonCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> pressed;
    curMouse(s).pressedSince(prevMouse(s), pressed);
    return !pressed.empty();
}

bool MouseButtonPressedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> pressed;
    curMouse(s).pressedSince(prevMouse(s), pressed);
    return pressed.count(m_button) != 0;
}

bool MouseButtonHeldCondition::evaluate(const TwoInputStates& s) const {
    return curMouse(s).getButtonState(m_button) == MOUSE_BUTTON_HELD;
}

bool MouseButtonReleasedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> released;
    curMouse(s).releasedSince(prevMouse(s), released);
    return released.count(m_button) != 0;
}

bool MouseMovedCondition::evaluate(const TwoInputStates& s) const {
    // Uses the movement stored in the current state instead of subtracting the two snapshots'
    // positions.
    return curMouse(s).getDx() != 0 || curMouse(s).getDy() != 0;
}

bool MouseWheelMovedCondition::evaluate(const TwoInputStates& s) const { return curMouse(s).getWheel() != 0; }

bool GamepadHeldCondition::evaluate(const TwoInputStates& s) const {
    const GamepadState& pad = curPad(s);
    // The size check comes first, so a control the pad lacks is simply not held and its value is
    // not fetched. An axis at -0.9 meets a threshold of 0.8.
    return m_control < pad.size() && std::fabs(pad.getValue(m_control)) >= m_threshold;
}

bool GamepadPressedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> pressed;
    // Uses the fixed press threshold, not one per condition as GamepadHeldCondition does, so the
    // two can disagree about the same value. A control beyond the pad's size never enters the set.
    curPad(s).pressedSince(prevPad(s), GAMEPAD_PRESS_THRESHOLD, pressed);
    return pressed.count(static_cast<int32_t>(m_control)) != 0;
}

bool GamepadReleasedCondition::evaluate(const TwoInputStates& s) const {
    std::set<int32_t> released;
    curPad(s).releasedSince(prevPad(s), GAMEPAD_PRESS_THRESHOLD, released);
    return released.count(static_cast<int32_t>(m_control)) != 0;
}

// There is no tolerance: 0.500 to 0.501 is a change here, though GamepadState::sameAs would ignore
// it.
bool GamepadChangedCondition::evaluate(const TwoInputStates& s) const {
    // != is true for a NaN on either side, so a NaN always counts as a change.
    return curPad(s).getValue(m_control) != prevPad(s).getValue(m_control);
}

} // namespace eng
