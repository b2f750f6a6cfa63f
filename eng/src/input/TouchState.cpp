/*
 * Keeps one shared touch state, made on the first request and made anew when requested again after
 * a release.
 */
#include <eng/TouchState>

namespace eng {

namespace {

Handle<TouchState> sharedTouchState;

} // namespace

Handle<TouchState> TouchState::defaultState() {
    if (!sharedTouchState) sharedTouchState = new TouchState;
    return sharedTouchState;
}

bool TouchState::hasDefaultState() { return static_cast<bool>(sharedTouchState); }

void TouchState::releaseDefaultState() { sharedTouchState = nullptr; }

} // namespace eng
