#include <eng/TouchState>

namespace eng {

namespace {

Handle<TouchState> sharedDefault;

} // namespace

Handle<TouchState> TouchState::defaultState() {
    if (!sharedDefault) sharedDefault = new TouchState;
    return sharedDefault;
}

bool TouchState::hasDefaultState() { return static_cast<bool>(sharedDefault); }

void TouchState::releaseDefaultState() { sharedDefault = nullptr; }

} // namespace eng
