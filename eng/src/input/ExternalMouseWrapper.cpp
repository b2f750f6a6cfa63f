/*
 * Queues mouse states from outside and returns them in arrival order, or an empty handle when none
 * wait. The position and buttons of the last pushed state are remembered apart from the queue, so
 * a release can be made up even after that state was popped.
 */
#include <eng/InputWrappers>

#include <deque>

namespace eng {

namespace {

std::deque<Handle<MouseState> > pendingStates;
int32_t lastX = 0;
int32_t lastY = 0;
// Buttons 1 to 3 held in the last pushed state.
bool buttonHeld[3] = {false, false, false};

} // namespace

void ExternalMouseWrapper::initialize() {
    pendingStates.clear();
    lastX = 0;
    lastY = 0;
    for (int i = 0; i < 3; ++i) buttonHeld[i] = false;
}

Handle<MouseState> ExternalMouseWrapper::peekState() {
    return pendingStates.empty() ? Handle<MouseState>() : pendingStates.front();
}

Handle<MouseState> ExternalMouseWrapper::popState() {
    if (pendingStates.empty()) return Handle<MouseState>();
    Handle<MouseState> state = pendingStates.front();
    pendingStates.pop_front();
    return state;
}

bool ExternalMouseWrapper::hasStates() { return !pendingStates.empty(); }

void ExternalMouseWrapper::pushState(const Handle<MouseState>& state) {
    pendingStates.push_back(state);
    lastX = state->getX();
    lastY = state->getY();
    for (int i = 0; i < 3; ++i) buttonHeld[i] = state->getButtonState(i + 1) == MOUSE_BUTTON_HELD;
}

void ExternalMouseWrapper::releaseAllButtons() {
    // With no button held, nothing is queued.
    if (!buttonHeld[0] && !buttonHeld[1] && !buttonHeld[2]) return;
    MouseButtonMap buttons;
    MouseButtonMap extra;
    for (int32_t button = 1; button <= 3; ++button) {
        buttons[button] = MOUSE_BUTTON_UP;
        extra[button] = 0;
    }
    // The release happens at the last known position without movement. Going through pushState
    // also refreshes the held flags.
    pushState(new MouseState(lastX, lastY, 0, 0, 0, buttons, extra));
}

} // namespace eng
