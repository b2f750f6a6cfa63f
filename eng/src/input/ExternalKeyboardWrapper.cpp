#include <eng/InputWrappers>

#include <eng/Logger>

#include <deque>

static eng::Logger externalKeyboardWrapperLogger("com.corvane.eng.ExternalKeyboardWrapper", __FILE__);

namespace eng {

namespace {

const int32_t flagCount = NUM_KEY_ENUM;

// Zero-initialised at load; written only from the main thread.
bool keyFlags[flagCount];
std::deque<KeyEvent> pendingEvents;

bool hasFlag(int32_t code) { return code >= 0 && code < flagCount; }

} // namespace

void ExternalKeyboardWrapper::initialize() {
    for (int32_t i = 0; i < flagCount; ++i) keyFlags[i] = false;
    pendingEvents.clear();
}

// With nothing queued the event is left as the caller preset it.
void ExternalKeyboardWrapper::peekEvent(KeyEvent& event) {
    if (!pendingEvents.empty()) event = pendingEvents.front();
}

void ExternalKeyboardWrapper::popEvent(KeyEvent& event) {
    if (pendingEvents.empty()) return;
    event = pendingEvents.front();
    pendingEvents.pop_front();
}

bool ExternalKeyboardWrapper::hasEvents() { return !pendingEvents.empty(); }

void ExternalKeyboardWrapper::pushEvent(const KeyEvent& event) {
    // A platform table may yield a code with no flag; it must never index
    // past them, and a key the layer cannot release later is not queued.
    if (!hasFlag(event.code)) {
        ENG_LOG_WARN(externalKeyboardWrapperLogger, "key event with code %d dropped: no such key", event.code);
        return;
    }
    pendingEvents.push_back(event);
    keyFlags[event.code] = event.kind == KEY_PRESSED;
}

void ExternalKeyboardWrapper::releaseAllKeys() {
    for (int32_t code = 0; code < flagCount; ++code) {
        if (!keyFlags[code]) continue;
        KeyEvent release = {code, KEY_RELEASED, 0};
        pushEvent(release);
    }
}

bool ExternalKeyboardWrapper::isKeyFlagged(int32_t code) { return hasFlag(code) && keyFlags[code]; }

} // namespace eng
