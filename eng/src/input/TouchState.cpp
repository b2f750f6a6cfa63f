#include <eng/TouchState>

namespace eng {

namespace {

Handle<TouchState> sharedEmpty;

} // namespace

Handle<TouchState> TouchState::emptyState() {
    if (!sharedEmpty) sharedEmpty = new TouchState;
    return sharedEmpty;
}

bool TouchState::hasEmptyState() { return static_cast<bool>(sharedEmpty); }

void TouchState::releaseEmptyState() { sharedEmpty = nullptr; }

} // namespace eng
