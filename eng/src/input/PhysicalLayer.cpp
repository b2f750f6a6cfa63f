/*
 * Collects keyboard, mouse and gamepad input into a queue of complete input states. poll
 * initializes the wrappers once, then calls readDevices repeatedly and queues a state for each
 * pass that changed something; takeQueuedStates hands the queue over and empties it. The current
 * device states persist between polls, so each pass starts from the last one's result. Touch is
 * part of every queued state, but readDevices does not change it.
 */
#include <eng/PhysicalLayer>

#include <eng/Logger>

static eng::Logger physicalLayerLogger("com.corvane.eng.PhysicalLayer", __FILE__);

namespace eng {

PhysicalLayer::PhysicalLayer(const Handle<KeyboardWrapper>& keyboard, const Handle<MouseWrapper>& mouse,
                             const Handle<GamepadWrapper>& gamepad)
    : m_keyboardWrapper(keyboard),
      m_mouseWrapper(mouse),
      m_gamepadWrapper(gamepad),
      m_focusWrapper(FocusWrapper::defaultWrapper()),
      m_keyboard(KeyboardState::defaultState()),
      m_mouse(MouseState::defaultState()),
      m_touch(TouchState::defaultState()),
      m_gamepad(GamepadState::defaultState()),
      m_initialized(false) {}

void PhysicalLayer::poll() {
    if (!m_initialized) {
        m_initialized = true;
        if (m_keyboardWrapper) m_keyboardWrapper->initialize();
        if (m_mouseWrapper) m_mouseWrapper->initialize();
        if (m_gamepadWrapper) m_gamepadWrapper->initialize();
        // Not tested for null like the others: it comes from defaultWrapper, not from the caller.
        m_focusWrapper->initialize();
    }

    Handle<KeyboardState> previousKeyboard = m_keyboard;
    // A movement or wheel turn belongs to the state that carried it; the next
    // frame sees the mouse at rest. Cleared before the previous state is
    // taken, so the clearing never counts as a change by itself.
    if (m_mouse->getWheel() != 0 || m_mouse->getDx() != 0 || m_mouse->getDy() != 0) {
        m_mouse = new MouseState(m_mouse->getX(), m_mouse->getY(), 0, 0, m_mouse->getWheel(), m_mouse->getButtons(),
                                 m_mouse->getExtraButtonValues());
    }
    Handle<MouseState> previousMouse = m_mouse;
    Handle<TouchState> previousTouch = m_touch;
    Handle<GamepadState> previousGamepad = m_gamepad;

    readDevices();
    for (;;) {
        // The first pass that leaves all four states equal ends the loop. A single key press takes
        // three passes: the key struck, the same key with struck cleared, then no change, so two
        // states are queued.
        if (previousKeyboard->sameAs(*m_keyboard) && previousMouse->sameAs(*m_mouse) &&
            previousTouch->sameAs(*m_touch) && previousGamepad->sameAs(*m_gamepad)) {
            break;
        }
        m_queue.push_back(new InputState(m_keyboard, m_mouse, m_touch, m_gamepad));
        previousKeyboard = m_keyboard;
        previousMouse = m_mouse;
        previousTouch = m_touch;
        previousGamepad = m_gamepad;
        // One event per device per pass: each change becomes its own state.
        readDevices();
    }

    m_focusWrapper->focusLost();
}

void PhysicalLayer::readDevices() {
    if (m_keyboardWrapper) {
        // Struck marks the step of a press only: every later state clears it.
        KeyMap keys = m_keyboard->getKeys();
        bool clearedStruck = false;
        for (KeyMap::iterator it = keys.begin(); it != keys.end(); ++it) {
            if (it->second.struck) {
                it->second.struck = false;
                clearedStruck = true;
            }
        }
        if (m_keyboardWrapper->hasEvents()) {
            KeyEvent event = {KEY_UNKNOWN, KEY_RELEASED, 0};
            m_keyboardWrapper->popEvent(event);
            if (event.kind == KEY_PRESSED) {
                // Set after the clearing above, so a key pressed again while down is struck once
                // more.
                KeyRecord record = {event.code, true};
                keys[event.code] = record;
            } else {
                // Any kind other than KEY_PRESSED takes the key out; erasing a key that is not
                // down leaves the map as it was.
                keys.erase(event.code);
            }
            m_keyboard = new KeyboardState(keys, event);
        } else if (clearedStruck) {
            // Keeps the last event, because only the struck marks changed.
            m_keyboard = new KeyboardState(keys, m_keyboard->getLastEvent());
        }
    }
    if (m_mouseWrapper && m_mouseWrapper->hasStates()) m_mouse = m_mouseWrapper->popState();
    if (m_gamepadWrapper && m_gamepadWrapper->hasState()) m_gamepad = m_gamepadWrapper->takeState();
}

void PhysicalLayer::takeQueuedStates(std::vector<Handle<InputState> >& out) {
    // Appends oldest first, so states already in out are kept.
    out.insert(out.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
}

} // namespace eng
