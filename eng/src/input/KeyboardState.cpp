/*
 * Holds the keys that are down and the last key event, and answers what changed between two such
 * pictures. A key is down exactly when it has an entry in the map, so presses and releases are set
 * differences found by keysMissingFrom. PhysicalLayer builds a new state for a key event and uses
 * sameAs to notice the change.
 */
#include <eng/KeyboardState>

namespace eng {

namespace {

// Made before main: input triggers built during start-up compare against it.
Handle<KeyboardState> sharedKeyboardState(new KeyboardState);

// True when some key of `a` is not in `b`; with `out`, collects them all.
bool keysMissingFrom(const KeyMap& a, const KeyMap& b, std::set<int32_t>* out) {
    bool any = false;
    for (KeyMap::const_iterator it = a.begin(); it != a.end(); ++it) {
        if (b.count(it->first) != 0) continue;
        // Without a set to fill, the first hit settles the answer.
        if (!out) return true;
        out->insert(it->first);
        any = true;
    }
    return any;
}

} // namespace

KeyboardState::KeyboardState() {
    m_lastEvent.code = KEY_UNKNOWN;
    m_lastEvent.kind = KEY_RELEASED;
    m_lastEvent.typed = 0;
}

KeyboardState::KeyboardState(const KeyMap& keys, const KeyEvent& lastEvent) : m_keys(keys), m_lastEvent(lastEvent) {}

bool KeyboardState::anyStruck() const {
    for (KeyMap::const_iterator it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (it->second.struck) return true;
    }
    return false;
}

bool KeyboardState::anyPressedSince(const KeyboardState& previous) const {
    return keysMissingFrom(m_keys, previous.m_keys, nullptr);
}

// The arguments trade places: a key is released when the earlier state has it and this one does
// not.
bool KeyboardState::anyReleasedSince(const KeyboardState& previous) const {
    return keysMissingFrom(previous.m_keys, m_keys, nullptr);
}

// Adds to out without clearing it, so old entries stay.
void KeyboardState::pressedSince(const KeyboardState& previous, std::set<int32_t>& out) const {
    keysMissingFrom(m_keys, previous.m_keys, &out);
}

void KeyboardState::releasedSince(const KeyboardState& previous, std::set<int32_t>& out) const {
    keysMissingFrom(previous.m_keys, m_keys, &out);
}

bool KeyboardState::sameAs(const KeyboardState& other) const {
    // Equal sizes must be known first, because the loop below tests only one iterator for its end.
    if (m_lastEvent != other.m_lastEvent || m_keys.size() != other.m_keys.size()) return false;
    KeyMap::const_iterator a = m_keys.begin();
    KeyMap::const_iterator b = other.m_keys.begin();
    for (; a != m_keys.end(); ++a, ++b) {
        if (a->first != b->first || a->second.code != b->second.code || a->second.struck != b->second.struck) {
            return false;
        }
    }
    return true;
}

Handle<KeyboardState> KeyboardState::defaultState() {
    if (!sharedKeyboardState) sharedKeyboardState = new KeyboardState;
    return sharedKeyboardState;
}

bool KeyboardState::hasDefaultState() { return static_cast<bool>(sharedKeyboardState); }

void KeyboardState::releaseDefaultState() { sharedKeyboardState = nullptr; }

} // namespace eng
