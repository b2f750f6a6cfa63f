#include <eng/KeyboardState>

namespace eng {

namespace {

// Made before main: input triggers built during start-up compare against it.
Handle<KeyboardState> sharedEmpty(new KeyboardState);

} // namespace

Handle<KeyboardState> KeyboardState::emptyState() {
    if (!sharedEmpty) sharedEmpty = new KeyboardState;
    return sharedEmpty;
}

bool KeyboardState::hasEmptyState() { return static_cast<bool>(sharedEmpty); }

void KeyboardState::releaseEmptyState() { sharedEmpty = nullptr; }

} // namespace eng
