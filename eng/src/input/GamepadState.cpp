#include <eng/GamepadState>

namespace eng {

namespace {

Handle<GamepadState> sharedEmpty;

} // namespace

Handle<GamepadState> GamepadState::emptyState() {
    if (!sharedEmpty) sharedEmpty = new GamepadState;
    return sharedEmpty;
}

bool GamepadState::hasEmptyState() { return static_cast<bool>(sharedEmpty); }

void GamepadState::releaseEmptyState() { sharedEmpty = nullptr; }

} // namespace eng
