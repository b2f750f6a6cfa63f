/*
 * Holds the gamepad state and vibration strengths that outside code sets and the input layer
 * fetches. A passing state, if set, is taken once ahead of the current one. All of it is shared
 * file-level data without locking, and the current state is an empty handle until initialize or
 * setState runs.
 */
#include <eng/InputWrappers>

#include <eng/Logger>

#include <vector>

static eng::Logger externalGamepadWrapperLogger("com.corvane.eng.ExternalGamepadWrapper", __FILE__);

namespace eng {

namespace {

std::vector<float> controlValues;
Handle<GamepadState> current;
Handle<GamepadState> passing;
float vibrationLeft = 0.0f;
float vibrationRight = 0.0f;

} // namespace

void ExternalGamepadWrapper::initialize() {
    controlValues.assign(GAMEPAD_CONTROL_COUNT, 0.0f);
    current = new GamepadState(controlValues);
    passing = nullptr;
    vibrationLeft = 0.0f;
    vibrationRight = 0.0f;
}

Handle<GamepadState> ExternalGamepadWrapper::currentState() { return current; }

Handle<GamepadState> ExternalGamepadWrapper::takeState() {
    // Setting two passing states before a take keeps only the later one.
    if (!passing) return current;
    const Handle<GamepadState> state = passing;
    passing = nullptr;
    return state;
}

void ExternalGamepadWrapper::setVibration(float left, float right) {
    vibrationLeft = left;
    vibrationRight = right;
}

void ExternalGamepadWrapper::setState(const Handle<GamepadState>& state) {
    current = state;
    // Dereferences the handle, so an empty state must not be given.
    controlValues = state->getValues();
}

void ExternalGamepadWrapper::setPassingState(const Handle<GamepadState>& state) { passing = state; }

float ExternalGamepadWrapper::leftVibration() { return vibrationLeft; }

float ExternalGamepadWrapper::rightVibration() { return vibrationRight; }

} // namespace eng
