#include <eng/MouseState>

namespace eng {

namespace {

Handle<MouseState> sharedEmpty;

} // namespace

Handle<MouseState> MouseState::emptyState() {
    if (!sharedEmpty) sharedEmpty = new MouseState;
    return sharedEmpty;
}

bool MouseState::hasEmptyState() { return static_cast<bool>(sharedEmpty); }

void MouseState::releaseEmptyState() { sharedEmpty = nullptr; }

} // namespace eng
