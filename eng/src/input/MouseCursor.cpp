#include <eng/MouseCursor>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.MouseCursor", __FILE__);

namespace eng {

namespace {

Handle<MouseCursor> sharedDefault;

} // namespace

Handle<MouseCursor> MouseCursor::systemDefault() {
    if (!sharedDefault) sharedDefault = new MouseCursor("system default");
    return sharedDefault;
}

bool MouseCursor::hasSystemDefault() { return static_cast<bool>(sharedDefault); }

void MouseCursor::releaseSystemDefault() { sharedDefault = nullptr; }

} // namespace eng
