/*
 * Compares gamepad snapshots and translates between control codes and their names. Changes are
 * found by holding each value against the same index in an earlier state, and names come from two
 * parallel tables joined in controlTable. A shared default state is created on first request and
 * again after it has been released.
 */
#include <eng/GamepadState>

#include <eng/EnumNames>

#include <cmath>

namespace eng {

namespace {

Handle<GamepadState> sharedGamepadState;

// Sorted by name in byte order; the second column is the short label.
const NameTextRow controlRows[] = {
    {"XBOX_AXIS_LEFTX", "", ""},
    {"XBOX_AXIS_LEFTY", "", ""},
    {"XBOX_AXIS_RIGHTX", "", ""},
    {"XBOX_AXIS_RIGHTY", "", ""},
    {"XBOX_BUTTON_A", "A", ""},
    {"XBOX_BUTTON_B", "B", ""},
    {"XBOX_BUTTON_BACK", "BACK", ""},
    {"XBOX_BUTTON_LSHOULDER", "L_SH", ""},
    {"XBOX_BUTTON_LTHUMB", "L_TH", ""},
    {"XBOX_BUTTON_RSHOULDER", "R_SH", ""},
    {"XBOX_BUTTON_RTHUMB", "R_TH", ""},
    {"XBOX_BUTTON_START", "START", ""},
    {"XBOX_BUTTON_X", "X", ""},
    {"XBOX_BUTTON_Y", "Y", ""},
    {"XBOX_DPAD_DOWN", "D_DN", ""},
    {"XBOX_DPAD_LEFT", "D_LT", ""},
    {"XBOX_DPAD_RIGHT", "D_RT", ""},
    {"XBOX_DPAD_UP", "D_UP", ""},
    {"XBOX_TRIGGER_LEFT", "L_TR", ""},
    {"XBOX_TRIGGER_RIGHT", "R_TR", ""},
};

// Entry i is the code for row i of controlRows, so a new control must go to the same place in
// both.
const int controlCodes[] = {
    XBOX_AXIS_LEFTX,       XBOX_AXIS_LEFTY,    XBOX_AXIS_RIGHTX,      XBOX_AXIS_RIGHTY,  XBOX_BUTTON_A,
    XBOX_BUTTON_B,         XBOX_BUTTON_BACK,   XBOX_BUTTON_LSHOULDER, XBOX_BUTTON_LTHUMB, XBOX_BUTTON_RSHOULDER,
    XBOX_BUTTON_RTHUMB,    XBOX_BUTTON_START,  XBOX_BUTTON_X,         XBOX_BUTTON_Y,     XBOX_DPAD_DOWN,
    XBOX_DPAD_LEFT,        XBOX_DPAD_RIGHT,    XBOX_DPAD_UP,          XBOX_TRIGGER_LEFT, XBOX_TRIGGER_RIGHT,
};

// These compare counts only; two swapped entries would still compile.
static_assert(sizeof(controlRows) / sizeof(controlRows[0]) == GAMEPAD_CONTROL_COUNT, "one row per control");
static_assert(sizeof(controlCodes) / sizeof(controlCodes[0]) == GAMEPAD_CONTROL_COUNT, "one code per row");

const NameTextTable controlTable = {controlRows, controlCodes, GAMEPAD_CONTROL_COUNT};

} // namespace

void GamepadState::pressedSince(const GamepadState& previous, float threshold, std::set<int32_t>& out) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // Magnitude counts, not sign. With threshold 0.5, going from 0.3 to -0.8 is a press, but
        // 0.6 to -0.8 is not, since both reach the threshold.
        if (std::fabs(m_values[i]) >= threshold && std::fabs(previous.getValue(i)) < threshold) {
            out.insert(static_cast<int32_t>(i));
        }
    }
}

void GamepadState::releasedSince(const GamepadState& previous, float threshold, std::set<int32_t>& out) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // A value exactly at the threshold is still held: with 0.5, only a drop such as 0.5 to
        // 0.49 is a release.
        if (std::fabs(m_values[i]) < threshold && std::fabs(previous.getValue(i)) >= threshold) {
            out.insert(static_cast<int32_t>(i));
        }
    }
}

bool GamepadState::sameAs(const GamepadState& other) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // The tolerance does not add up across states: 0 matches 0.008 and 0.008 matches 0.016,
        // yet 0 does not match 0.016. A NaN difference fails this test and so counts as the same.
        if (std::fabs(m_values[i] - other.getValue(i)) > 0.01f) return false;
    }
    return true;
}

int32_t GamepadState::controlFromName(const std::string& name) {
    return lookupTextTableName(controlTable, name, __FILE__, __LINE__);
}

std::string GamepadState::controlName(int32_t code) { return textTableName(controlTable, code, std::string()); }

std::string GamepadState::buttonName(int32_t code) { return textTableLabel(controlTable, code, std::string()); }

Handle<GamepadState> GamepadState::defaultState() {
    if (!sharedGamepadState) sharedGamepadState = new GamepadState;
    return sharedGamepadState;
}

bool GamepadState::hasDefaultState() { return static_cast<bool>(sharedGamepadState); }

void GamepadState::releaseDefaultState() { sharedGamepadState = nullptr; }

} // namespace eng
