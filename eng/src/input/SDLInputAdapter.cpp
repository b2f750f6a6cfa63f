#include <eng/SDLInputAdapter>

#include <eng/InputWrappers>
#include <eng/Logger>

#include <SDL.h>

#include <algorithm>

static eng::Logger sdlInputAdapterLogger("com.corvane.eng.SDLInputAdapter", __FILE__);

namespace eng {

namespace {

// Dead zones and trigger threshold of the pad's own conventions; the scale
// maps the rest of each range onto [0, 1].
const int32_t leftDeadZone = 7849;
const int32_t rightDeadZone = 8689;
const int32_t triggerThreshold = 30;

// The keys of the window's virtual-key table, found by their physical
// position. Keypad Enter is Enter and "=" is KEY_PLUS there, and bindings are
// written against those codes.
int32_t scancodeKey(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return Key::fromCharacter(static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A)));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return KEY_ONE + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) return KEY_F1 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        static const int32_t pad[9] = {KEY_NUMPAD1, KEY_NUMPAD2, KEY_NUMPAD3, KEY_NUMPAD4, KEY_NUMPAD5,
                                       KEY_NUMPAD6, KEY_NUMPAD7, KEY_NUMPAD8, KEY_NUMPAD9};
        return pad[scancode - SDL_SCANCODE_KP_1];
    }
    switch (scancode) {
    case SDL_SCANCODE_0: return KEY_ZERO;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return KEY_RETURN;
    case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return KEY_BACK;
    case SDL_SCANCODE_TAB: return KEY_TAB;
    case SDL_SCANCODE_SPACE: return KEY_SPACE;
    case SDL_SCANCODE_MINUS: return KEY_MINUS;
    case SDL_SCANCODE_EQUALS: return KEY_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return KEY_LBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return KEY_RBRACKET;
    case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return KEY_GRAVE;
    case SDL_SCANCODE_COMMA: return KEY_COMMA;
    case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
    case SDL_SCANCODE_SLASH: return KEY_SLASH;
    case SDL_SCANCODE_CAPSLOCK: return KEY_CAPITAL;
    case SDL_SCANCODE_F11: return KEY_F11;
    case SDL_SCANCODE_F12: return KEY_F12;
    case SDL_SCANCODE_F13: return KEY_F13;
    case SDL_SCANCODE_F14: return KEY_F14;
    case SDL_SCANCODE_F15: return KEY_F15;
    case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL;
    case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
    case SDL_SCANCODE_INSERT: return KEY_INSERT;
    case SDL_SCANCODE_HOME: return KEY_HOME;
    case SDL_SCANCODE_PAGEUP: return KEY_PAGEUP_PRIOR;
    case SDL_SCANCODE_DELETE: return KEY_DELETE;
    case SDL_SCANCODE_END: return KEY_END;
    case SDL_SCANCODE_PAGEDOWN: return KEY_PAGEDOWN_NEXT;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return KEY_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return KEY_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return KEY_NUMPADSUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return KEY_NUMPADADD;
    case SDL_SCANCODE_KP_0: return KEY_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return KEY_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return KEY_APPS;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return KEY_CLEAR;
    case SDL_SCANCODE_MUTE: return KEY_MUTE;
    case SDL_SCANCODE_VOLUMEUP: return KEY_VOLUME_UP;
    case SDL_SCANCODE_VOLUMEDOWN: return KEY_VOLUME_DOWN;
    case SDL_SCANCODE_AUDIONEXT: return KEY_MEDIA_NEXT;
    case SDL_SCANCODE_AUDIOPREV: return KEY_MEDIA_PREVIOUS;
    case SDL_SCANCODE_AUDIOSTOP: return KEY_MEDIA_STOP;
    case SDL_SCANCODE_AUDIOPLAY: return KEY_PLAY_PAUSE;
    case SDL_SCANCODE_SLEEP: return KEY_SLEEP;
    case SDL_SCANCODE_INTERNATIONAL4: return KEY_CONVERT;
    case SDL_SCANCODE_INTERNATIONAL5: return KEY_NOCONVERT;
    case SDL_SCANCODE_LCTRL: return KEY_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return KEY_LSHIFT;
    case SDL_SCANCODE_LALT: return KEY_LMENU;
    case SDL_SCANCODE_LGUI: return KEY_LMETA;
    case SDL_SCANCODE_RCTRL: return KEY_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return KEY_RSHIFT;
    case SDL_SCANCODE_RALT: return KEY_RMENU;
    case SDL_SCANCODE_RGUI: return KEY_RMETA;
    default: return 0;
    }
}

// The character of keys that produce one but no text event. Control with a letter types that
// letter's control code (Control+C is 3), as a keyboard's character stream has it; SDL sends no
// text for such a chord, and the GUI's copy, cut, paste, select-all and undo read that code.
uint8_t controlCharacter(SDL_Keycode sym, Uint16 modifiers) {
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z)
        return static_cast<uint8_t>(sym - SDLK_a + 1);
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_ESCAPE: return 27;
    default: return 0;
    }
}

// Texts are 8-bit characters: the first character of SDL's UTF-8 text when
// it is one byte or a two-byte form of a code below 256, else 0.
uint8_t typedCharacter(const char* text) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    if (t[0] == 0) return 0;
    if (t[0] < 0x80) return t[0];
    if ((t[0] == 0xC2 || t[0] == 0xC3) && (t[1] & 0xC0) == 0x80) {
        return static_cast<uint8_t>(((t[0] & 0x1F) << 6) | (t[1] & 0x3F));
    }
    return 0;
}

// SDL numbers the middle button 2 and the right one 3; the engine the other
// way round. Other buttons have no engine number.
int32_t engineButton(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

float stick(int32_t v, int32_t deadZone) {
    const double range = 32767 - deadZone;
    if (v > deadZone) return static_cast<float>((v - deadZone) / range);
    if (v < -deadZone) return static_cast<float>((v + deadZone) / range);
    return 0.0f;
}

float trigger(int32_t t) {
    return t > triggerThreshold ? static_cast<float>((t - triggerThreshold) / 225.0) : 0.0f;
}

// The pad's buttons in SDL's names, by gamepad control code.
const struct {
    int control;
    SDL_GameControllerButton button;
} padButtons[] = {
    {XBOX_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {XBOX_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {XBOX_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {XBOX_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {XBOX_BUTTON_A, SDL_CONTROLLER_BUTTON_A},
    {XBOX_BUTTON_B, SDL_CONTROLLER_BUTTON_B},
    {XBOX_BUTTON_X, SDL_CONTROLLER_BUTTON_X},
    {XBOX_BUTTON_Y, SDL_CONTROLLER_BUTTON_Y},
    {XBOX_BUTTON_START, SDL_CONTROLLER_BUTTON_START},
    {XBOX_BUTTON_BACK, SDL_CONTROLLER_BUTTON_BACK},
    {XBOX_BUTTON_LSHOULDER, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {XBOX_BUTTON_RSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {XBOX_BUTTON_LTHUMB, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {XBOX_BUTTON_RTHUMB, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
};

// Triggers come from SDL as 0 to 32767.
int32_t triggerReading(int32_t axis) { return axis * 255 / 32767; }

// A level outside [0, 1] (or NaN) must not reach the integer conversion.
Uint16 motorSpeed(float level) {
    if (!(level > 0.0f)) return 0;
    if (level >= 1.0f) return 65535;
    return static_cast<Uint16>(level * 65535.0f);
}

} // namespace

bool PadReading::operator==(const PadReading& other) const {
    if (thumbLX != other.thumbLX || thumbLY != other.thumbLY || thumbRX != other.thumbRX ||
        thumbRY != other.thumbRY || leftTrigger != other.leftTrigger || rightTrigger != other.rightTrigger) {
        return false;
    }
    for (int i = 0; i < GAMEPAD_CONTROL_COUNT; ++i) {
        if (buttons[i] != other.buttons[i]) return false;
    }
    return true;
}

SDLInputAdapter::SDLInputAdapter()
    : m_windowHeight(0),
      m_active(true),
      m_lastX(0),
      m_lastY(0),
      m_pendingPress(false),
      m_controller(nullptr),
      m_controllerId(-1),
      m_haveReading(false) {
    m_pending = KeyEvent{0, KEY_PRESSED, 0};
    for (int32_t button = 1; button <= 3; ++button) m_buttons[button] = MOUSE_BUTTON_UP;
    m_lastReading = PadReading();
    m_pressedBetween = PadReading();
}

SDLInputAdapter::~SDLInputAdapter() { closeController(); }

int32_t SDLInputAdapter::keyFromScancode(int scancode) { return scancodeKey(scancode); }

void SDLInputAdapter::pushKey(int32_t code, int32_t kind, uint8_t typed) {
    KeyEvent event = {code, kind, typed};
    ExternalKeyboardWrapper::pushEvent(event);
}

void SDLInputAdapter::flush() {
    if (!m_pendingPress) return;
    m_pendingPress = false;
    ExternalKeyboardWrapper::pushEvent(m_pending);
}

void SDLInputAdapter::releaseAll() {
    flush();
    ExternalKeyboardWrapper::releaseAllKeys();
    ExternalMouseWrapper::releaseAllButtons();
}

void SDLInputAdapter::pushMouse(int32_t x, int32_t windowY) {
    // Window rows count down from the top; the engine's y grows upwards from
    // the bottom edge.
    const int32_t y = m_windowHeight - windowY;
    const int32_t dx = x - m_lastX;
    const int32_t dy = y - m_lastY;
    m_lastX = x;
    m_lastY = y;
    Handle<MouseState> state = new MouseState(x, y, dx, dy, 0, m_buttons, MouseButtonMap());
    // Keep receiving the mouse while a button is held outside the window.
    SDL_CaptureMouse(state->anyButtonInState(MOUSE_BUTTON_HELD) ? SDL_TRUE : SDL_FALSE);
    ExternalMouseWrapper::pushState(state);
}

bool SDLInputAdapter::handleEvent(const SDL_Event& event) {
    // A press waits only for the text event right behind it.
    if (event.type != SDL_TEXTINPUT) flush();

    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!m_active) return true;
        const int32_t code = scancodeKey(event.key.keysym.scancode);
        if (event.type == SDL_KEYUP) {
            pushKey(code, KEY_RELEASED, 0);
            return true;
        }
        m_pending = KeyEvent{code, KEY_PRESSED, controlCharacter(event.key.keysym.sym, event.key.keysym.mod)};
        m_pendingPress = true;
        return true;
    }
    case SDL_TEXTINPUT:
        if (m_pendingPress && m_pending.typed == 0) m_pending.typed = typedCharacter(event.text.text);
        flush();
        return true;
    case SDL_MOUSEMOTION:
        if (!m_active) {
            SDL_CaptureMouse(SDL_FALSE);
            return true;
        }
        m_buttons[1] = (event.motion.state & SDL_BUTTON_LMASK) ? MOUSE_BUTTON_HELD : MOUSE_BUTTON_UP;
        m_buttons[2] = (event.motion.state & SDL_BUTTON_RMASK) ? MOUSE_BUTTON_HELD : MOUSE_BUTTON_UP;
        m_buttons[3] = (event.motion.state & SDL_BUTTON_MMASK) ? MOUSE_BUTTON_HELD : MOUSE_BUTTON_UP;
        pushMouse(event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!m_active) {
            SDL_CaptureMouse(SDL_FALSE);
            return true;
        }
        const int32_t button = engineButton(event.button.button);
        if (button == 0) return true;
        m_buttons[button] = event.type == SDL_MOUSEBUTTONDOWN ? MOUSE_BUTTON_HELD : MOUSE_BUTTON_UP;
        pushMouse(event.button.x, event.button.y);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (!m_active) return true;
        // 120 per notch, carried by one state and followed by one at rest.
        int32_t wheel = event.wheel.y * 120;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) wheel = -wheel;
        ExternalMouseWrapper::pushState(new MouseState(m_lastX, m_lastY, 0, 0, wheel, m_buttons, MouseButtonMap()));
        ExternalMouseWrapper::pushState(new MouseState(m_lastX, m_lastY, 0, 0, 0, m_buttons, MouseButtonMap()));
        return true;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_active = true;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys and buttons going up in the background are never seen:
            // release them now.
            m_active = false;
            releaseAll();
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            ExternalMouseWrapper::releaseAllButtons();
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_windowHeight = event.window.data2;
            return false;
        default:
            return false;
        }
    case SDL_CONTROLLERBUTTONDOWN:
        // Kept for the next reading, which does not see a press that came and went before it.
        if (m_controller && event.cbutton.which == m_controllerId) {
            for (const auto& b : padButtons)
                if (b.button == event.cbutton.button) m_pressedBetween.buttons[b.control] = true;
        }
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // The triggers' deepest pull since the last reading, for the same reason.
        if (m_controller && event.caxis.which == m_controllerId) {
            const int32_t pulled = triggerReading(event.caxis.value);
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
                m_pressedBetween.leftTrigger = std::max(m_pressedBetween.leftTrigger, pulled);
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                m_pressedBetween.rightTrigger = std::max(m_pressedBetween.rightTrigger, pulled);
        }
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (m_controller && event.cdevice.which == m_controllerId) {
            ENG_LOG_INFO(sdlInputAdapterLogger, "game controller %d removed", m_controllerId);
            closeController();
        }
        return true;
    default:
        return false;
    }
}

void SDLInputAdapter::closeController() {
    if (m_controller) SDL_GameControllerClose(m_controller);
    m_controller = nullptr;
    m_controllerId = -1;
}

bool SDLInputAdapter::isGamepadConnected() {
    if (m_controller && !SDL_GameControllerGetAttached(m_controller)) closeController();
    if (!m_controller) {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return false;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i)) continue;
            m_controller = SDL_GameControllerOpen(i);
            if (!m_controller) continue;
            m_controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller));
            ENG_LOG_INFO(sdlInputAdapterLogger, "game controller %d opened: %s", m_controllerId,
                         SDL_GameControllerName(m_controller) ? SDL_GameControllerName(m_controller) : "");
            break;
        }
    }
    return m_controller != nullptr;
}

PadReading SDLInputAdapter::readController(SDL_GameController* c) {
    PadReading r = PadReading();
    // SDL's stick Y grows downwards; the pad convention is up.
    r.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.thumbLY = -static_cast<int32_t>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    r.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    r.thumbRY = -static_cast<int32_t>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    r.leftTrigger = triggerReading(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r.rightTrigger = triggerReading(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (const auto& b : padButtons) r.buttons[b.control] = SDL_GameControllerGetButton(c, b.button) != 0;
    return r;
}

std::vector<float> SDLInputAdapter::gamepadValues(const PadReading& r) {
    std::vector<float> values(GAMEPAD_CONTROL_COUNT, 0.0f);
    values[XBOX_AXIS_LEFTX] = stick(r.thumbLX, leftDeadZone);
    values[XBOX_AXIS_LEFTY] = stick(r.thumbLY, leftDeadZone);
    values[XBOX_AXIS_RIGHTX] = stick(r.thumbRX, rightDeadZone);
    values[XBOX_AXIS_RIGHTY] = stick(r.thumbRY, rightDeadZone);
    for (int i = XBOX_DPAD_LEFT; i <= XBOX_BUTTON_RTHUMB; ++i) values[i] = r.buttons[i] ? 1.0f : 0.0f;
    values[XBOX_TRIGGER_LEFT] = trigger(r.leftTrigger);
    values[XBOX_TRIGGER_RIGHT] = trigger(r.rightTrigger);
    return values;
}

bool SDLInputAdapter::pollGamepad(bool quitting) {
    if (!isGamepadConnected()) return false;
    SDL_GameControllerUpdate();
    // A reading equal to the last one is the same packet: no new state.
    const PadReading reading = readController(m_controller);
    // A button pressed and released again since the last reading (a quick press between two
    // frames), or a trigger pulled and let go, shows in neither reading: the state it passed
    // through comes first, so that the press is not lost.
    bool passed = false;
    if (m_haveReading) {
        PadReading between = reading;
        for (int i = XBOX_DPAD_LEFT; i <= XBOX_BUTTON_RTHUMB; ++i) {
            if (!m_pressedBetween.buttons[i] || reading.buttons[i] || m_lastReading.buttons[i]) continue;
            between.buttons[i] = true;
            passed = true;
        }
        if (m_pressedBetween.leftTrigger > triggerThreshold && reading.leftTrigger <= triggerThreshold &&
            m_lastReading.leftTrigger <= triggerThreshold) {
            between.leftTrigger = m_pressedBetween.leftTrigger;
            passed = true;
        }
        if (m_pressedBetween.rightTrigger > triggerThreshold && reading.rightTrigger <= triggerThreshold &&
            m_lastReading.rightTrigger <= triggerThreshold) {
            between.rightTrigger = m_pressedBetween.rightTrigger;
            passed = true;
        }
        if (passed) ExternalGamepadWrapper::setPassingState(new GamepadState(gamepadValues(between)));
    }
    m_pressedBetween = PadReading();
    if (!m_haveReading || passed || reading != m_lastReading) {
        m_haveReading = true;
        m_lastReading = reading;
        ExternalGamepadWrapper::setState(new GamepadState(gamepadValues(reading)));
    }
    const Uint16 left = quitting ? 0 : motorSpeed(ExternalGamepadWrapper::leftVibration());
    const Uint16 right = quitting ? 0 : motorSpeed(ExternalGamepadWrapper::rightVibration());
    // Renewed every frame; the duration only bounds a rumble after a stall.
    SDL_GameControllerRumble(m_controller, left, right, 250);
    return true;
}

} // namespace eng
