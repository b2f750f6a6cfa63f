// Real SDL events, pushed into SDL's queue and polled back as the window's
// pump does, through the adapter and both input layers.
#include <eng/InputConditions>
#include <eng/InputWrappers>
#include <eng/LogicalLayer>
#include <eng/PhysicalLayer>
#include <eng/SDLInputAdapter>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace sdlinputadaptertest {

using eng::Handle;

// Keeps all the pairs it is performed with, in order, so a test can check how often a trigger
// fired as well as the states it fired with.
struct LastPair : public eng::TriggerAction {
    std::vector<eng::TwoInputStates> pairs;
    void perform(const Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        pairs.push_back(states);
    }
};

// The fields not set here, such as the modifiers and the repeat count, stay zero. A type other
// than SDL_KEYDOWN gives the released state.
SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    return e;
}

// Copies one byte less than the buffer holds. As the buffer was zeroed first, the text stays
// terminated even when it is too long and gets cut.
SDL_Event textEvent(const char* text) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

// Takes SDL's own button numbers and window coordinates, where y is 0 at the top and grows
// downwards.
SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The buttons are a mask such as SDL_BUTTON_LMASK, not a button number. The event's relative
// motion stays zero, so a delta that a test sees has to come from comparing positions.
SDL_Event motionEvent(int x, int y, Uint32 buttons) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    return e;
}

// For a size change data1 is the width and data2 the height; the focus events leave both at 0.
SDL_Event windowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// SDL's event queue without a window, the adapter of a 1024 x 768 window,
// and both layers over the external wrappers.
class SDLInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        physical = new eng::PhysicalLayer(new eng::ExternalKeyboardWrapper, new eng::ExternalMouseWrapper,
                                          new eng::ExternalGamepadWrapper);
        physical->poll(); // initialises the wrappers' process-wide storage
        logical = new eng::LogicalLayer;
        logical->attachPhysicalLayer(nullptr, physical);
        // The adapter needs the height to turn SDL's y upside down: y becomes 768 - y until a size
        // event changes the height.
        adapter.setWindowHeight(768);
    }
    // Shutting SDL down also discards what is left in its queue, so one test's events can't reach
    // the next. It runs before the fixture's members are destroyed.
    void TearDown() override { SDL_Quit(); }

    // Has to be called before the triggers are checked. The returned handle shares the action with
    // the trigger, so the test can read the recorded pairs afterwards.
    Handle<LastPair> watch(eng::Predicate<eng::TwoInputStates>* condition) {
        Handle<LastPair> action = new LastPair;
        logical->registerTrigger(new eng::InputTrigger(condition, action));
        return action;
    }

    // SDL copies the event into its queue, so a temporary is enough. SDL_PushEvent returns 1 when
    // the event was queued and 0 when a filter dropped it. A failed assertion leaves this helper,
    // not the calling test.
    void push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError(); }

    // The window's pump: every queued event to the adapter, then the flush.
    int pump() {
        // Counts the events for which the adapter returned true, which lets a test tell input from
        // window events.
        int input = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) input += adapter.handleEvent(e) ? 1 : 0;
        // Runs once, after the queue is empty, so a key-down and the text event behind it have
        // both reached the adapter by then.
        adapter.flush();
        return input;
    }

    // Reads the physical layer directly, past the logical one. The poll has to come first, as it
    // fills the queue that the states are then taken from.
    std::vector<Handle<eng::InputState> > pollPhysical() {
        physical->poll();
        std::vector<Handle<eng::InputState> > states;
        physical->takeQueuedStates(states);
        return states;
    }

    // It is never handed the wrappers: the two sides meet in the wrappers' process-wide storage.
    // That is why SetUp polls once before a test pumps events.
    eng::SDLInputAdapter adapter;
    Handle<eng::PhysicalLayer> physical;
    Handle<eng::LogicalLayer> logical;
};

TEST_F(SDLInput, KeyAndTextEventsReachATrigger) {
    Handle<LastPair> pressed = watch(new eng::KeyPressedCondition(eng::KEY_W));
    Handle<LastPair> released = watch(new eng::KeyReleasedCondition(eng::KEY_W));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w));
    // The text supplies the typed character of the key-down before it, which is how the press ends
    // up with a capital 'W' although its key symbol is the lower-case one.
    push(textEvent("W"));
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_W, SDLK_w));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN)); // no text: the control character

    // The text event counts as input too: two key-downs, one key-up and one text make 4.
    EXPECT_EQ(4, pump());
    // Nothing polls the physical layer by hand here. The check does it for the attached layer, as
    // the current keyboard read at the end shows.
    logical->checkTriggers(0.016f);

    // The press of Return must not fire the condition for W, so there is one pair, not two.
    ASSERT_EQ(1u, pressed->pairs.size());
    EXPECT_EQ((eng::KeyEvent{eng::KEY_W, eng::KEY_PRESSED, 'W'}),
              pressed->pairs[0].getCurrent()->getKeyboard()->getLastEvent());
    ASSERT_EQ(1u, released->pairs.size());
    EXPECT_EQ((eng::KeyEvent{eng::KEY_RETURN, eng::KEY_PRESSED, 13}),
              physical->getCurrentKeyboard()->getLastEvent());
}

// The code is the letter's place in the alphabet: c gives 3, a gives 1 and z gives 26, with or
// without Shift. A digit, a letter without Control, or Control together with the right Alt key
// gives 0.
TEST_F(SDLInput, ControlWithALetterTypesItsControlCode) {
    struct Case {
        SDL_Keycode sym;
        Uint16 modifiers;
        uint8_t typed;
    } cases[] = {{SDLK_c, KMOD_LCTRL, 3}, {SDLK_a, KMOD_RCTRL, 1}, {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, 26},
                 {SDLK_c, KMOD_LCTRL | KMOD_RALT, 0}, // AltGr chords type through text events
                 {SDLK_1, KMOD_LCTRL, 0}, {SDLK_c, KMOD_NONE, 0}};
    for (const Case& c : cases) {
        // The scancode is that of C in all cases, so the typed code can only follow from the key
        // symbol.
        SDL_Event down = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, c.sym);
        // The modifiers travel in the event itself; no key-down for Control is sent. No text event
        // follows either, so what is typed comes from this event alone.
        down.key.keysym.mod = c.modifiers;
        push(down);
        pump();
        pollPhysical();
        EXPECT_EQ(c.typed, physical->getCurrentKeyboard()->getLastEvent().typed) << c.sym << " " << c.modifiers;
        // Lets the key go so that the next case starts from a fresh press. This comes after the
        // check because the release becomes the last event.
        push(keyEvent(SDL_KEYUP, SDL_SCANCODE_C, c.sym));
        pump();
        pollPhysical();
    }
}

TEST_F(SDLInput, ClickAtTheTopLeftIsAtTheTopOfTheEngineSpace) {
    Handle<LastPair> clicked = watch(new eng::MouseButtonPressedCondition(1));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0));
    pump();
    logical->checkTriggers(0.016f);

    ASSERT_EQ(1u, clicked->pairs.size());
    const eng::MouseState& m = *clicked->pairs[0].getCurrent()->getMouse();
    EXPECT_EQ(0, m.getX());
    // The flip is 768 - 0 = 768. The bottom row, 767, becomes 768 - 767 = 1, so positions inside
    // the window run from 1 to 768 and not from 0.
    EXPECT_EQ(768, m.getY());
    // 2 means down and 1 means up. A button that was not touched also reports 1.
    EXPECT_EQ(2, m.getButtonState(1));
    EXPECT_EQ(1, m.getButtonState(2));
    EXPECT_EQ(1, m.getButtonState(3));

    // Dragging to the bottom-left pixel with the button held, then letting go.
    push(motionEvent(0, 767, SDL_BUTTON_LMASK));
    // Released at the point where the drag ended, so that this event adds no movement of its own.
    push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 767));
    pump();
    std::vector<Handle<eng::InputState> > states = pollPhysical();
    // The motion and the release stay two separate states, in the order of the events.
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(1, states[0]->getMouse()->getY());
    // The click left y at 768 and the motion moved it to 1, so the delta is 1 - 768 = -767. It is
    // negative because the engine's y grows upwards.
    EXPECT_EQ(-767, states[0]->getMouse()->getDy());
    EXPECT_EQ(2, states[0]->getMouse()->getButtonState(1));
    EXPECT_EQ(1, states[1]->getMouse()->getButtonState(1));
    // A delta belongs to its own state; the -767 of the drag must not carry over to the release.
    EXPECT_EQ(0, states[1]->getMouse()->getDy());
}

// The engine counts left, right, middle as 1, 2, 3, while SDL counts left, middle, right. The
// right button therefore has to change entry 2 and the middle one entry 3.
TEST_F(SDLInput, ButtonNumbersAndWheel) {
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 8));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 8));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 10, 8)); // no engine number: nothing pushed
    SDL_Event wheel;
    std::memset(&wheel, 0, sizeof(wheel));
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    push(wheel);
    pump();

    std::vector<Handle<eng::InputState> > states = pollPhysical();
    // One state each for the right button, the middle button and the wheel, and a fourth that sets
    // the wheel back. The extra button adds none.
    ASSERT_EQ(4u, states.size());
    EXPECT_EQ((eng::MouseButtonMap{{1, 1}, {2, 2}, {3, 1}}), states[0]->getMouse()->getButtons());
    // States build on one another: the right button is still down when the middle one is pressed.
    EXPECT_EQ((eng::MouseButtonMap{{1, 1}, {2, 2}, {3, 2}}), states[1]->getMouse()->getButtons());
    // One wheel step counts 120, so -2 steps give -240.
    EXPECT_EQ(-240, states[2]->getMouse()->getWheel());
    // The wheel event brings no position here, so the one of the button events stays: 768 - 8 =
    // 760.
    EXPECT_EQ(760, states[2]->getMouse()->getY());
    // A turn lasts for one state. Without this return to 0 the wheel would seem to go on turning.
    EXPECT_EQ(0, states[3]->getMouse()->getWheel());
}

TEST_F(SDLInput, FocusLossReleasesHeldKeysAndButtonsAndIgnoresInputUntilRegained) {
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
    pump();
    // The press has to be taken up before the focus goes, so that there is something held to
    // release.
    pollPhysical();
    ASSERT_TRUE(physical->getCurrentKeyboard()->isKeyDown(eng::KEY_W));

    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Queued behind the focus loss and handled in the same pump, so the adapter must already
    // ignore it when it comes to this event.
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q));
    pump();
    EXPECT_FALSE(adapter.isActive());
    pollPhysical();
    // Empty covers both rules at once: W was released although no key-up came, and Q was never
    // taken in.
    EXPECT_TRUE(physical->getCurrentKeyboard()->getKeys().empty());
    EXPECT_EQ(1, physical->getCurrentMouse()->getButtonState(1));

    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    // The same key-down that was ignored before now counts, since the focus event ahead of it in
    // the queue made the adapter active again.
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q));
    pump();
    pollPhysical();
    EXPECT_TRUE(physical->getCurrentKeyboard()->isKeyDown(eng::KEY_Q));
}

TEST_F(SDLInput, WindowResizeMovesTheFlip) {
    push(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0));
    // Two events are pumped but one counts: the size change is handled without being input.
    EXPECT_EQ(1, pump());
    EXPECT_EQ(600, adapter.getWindowHeight());
    std::vector<Handle<eng::InputState> > states = pollPhysical();
    ASSERT_EQ(1u, states.size());
    // The size event came first in the queue, so the click is already flipped with the new height:
    // 600 - 0 = 600.
    EXPECT_EQ(600, states[0]->getMouse()->getY());
}

// A result of 0 means that the engine has no key for the scancode. The keypad's Enter shares the
// code of Return, while its plus and period have codes of their own.
TEST(SDLInputTables, Scancodes) {
    struct Case {
        SDL_Scancode scancode;
        int32_t key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, eng::KEY_A},           {SDL_SCANCODE_Q, eng::KEY_Q},
        {SDL_SCANCODE_Z, eng::KEY_Z},           {SDL_SCANCODE_1, eng::KEY_ONE},
        {SDL_SCANCODE_9, eng::KEY_NINE},        {SDL_SCANCODE_0, eng::KEY_ZERO},
        {SDL_SCANCODE_F1, eng::KEY_F1},         {SDL_SCANCODE_F10, eng::KEY_F10},
        {SDL_SCANCODE_F11, eng::KEY_F11},       {SDL_SCANCODE_F15, eng::KEY_F15},
        {SDL_SCANCODE_KP_0, eng::KEY_NUMPAD0},  {SDL_SCANCODE_KP_7, eng::KEY_NUMPAD7},
        {SDL_SCANCODE_KP_ENTER, eng::KEY_RETURN}, {SDL_SCANCODE_EQUALS, eng::KEY_PLUS},
        {SDL_SCANCODE_KP_PLUS, eng::KEY_NUMPADADD}, {SDL_SCANCODE_KP_PERIOD, eng::KEY_DECIMAL},
        {SDL_SCANCODE_RSHIFT, eng::KEY_RSHIFT}, {SDL_SCANCODE_LALT, eng::KEY_LMENU},
        {SDL_SCANCODE_RGUI, eng::KEY_RMETA},    {SDL_SCANCODE_PAGEUP, eng::KEY_PAGEUP_PRIOR},
        {SDL_SCANCODE_GRAVE, eng::KEY_GRAVE},   {SDL_SCANCODE_APPLICATION, eng::KEY_APPS},
        {SDL_SCANCODE_NONUSBACKSLASH, 0},       {SDL_SCANCODE_PRINTSCREEN, 0},
        {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, eng::SDLInputAdapter::keyFromScancode(c.scancode)) << c.scancode;
    // No scancode yields a code without a row.
    for (int s = -1; s <= SDL_NUM_SCANCODES; ++s) {
        // The loop starts one below the first scancode and ends one past the last, so the lookup
        // also has to give a valid code for numbers outside SDL's range.
        const int32_t key = eng::SDLInputAdapter::keyFromScancode(s);
        EXPECT_TRUE(key >= 0 && key < eng::NUM_KEY_ENUM) << s;
    }
}

// Sticks take values from -32768 to 32767 and triggers from 0 to 255. The buttons are left up.
eng::PadReading reading(int32_t lx, int32_t ly, int32_t rx, int32_t ry, int32_t lt, int32_t rt) {
    eng::PadReading r = eng::PadReading();
    r.thumbLX = lx;
    r.thumbLY = ly;
    r.thumbRX = rx;
    r.thumbRY = ry;
    r.leftTrigger = lt;
    r.rightTrigger = rt;
    return r;
}

// The dead zones are 7849 for the left stick, 8689 for the right one and 30 for the triggers. What
// lies beyond is divided by the range that remains: 24918, 24078 and 225.
TEST(SDLInputTables, GamepadValuesPastDeadZones) {
    // A value exactly on the edge of its dead zone still gives 0, on the negative side too; a full
    // trigger gives (255 - 30) / 225 = 1.
    std::vector<float> v = eng::SDLInputAdapter::gamepadValues(reading(7849, -7849, 8689, 0, 30, 255));
    ASSERT_EQ(20u, v.size());
    EXPECT_EQ(0.0f, v[eng::XBOX_AXIS_LEFTX]);
    EXPECT_EQ(0.0f, v[eng::XBOX_AXIS_LEFTY]);
    EXPECT_EQ(0.0f, v[eng::XBOX_AXIS_RIGHTX]);
    EXPECT_EQ(0.0f, v[eng::XBOX_TRIGGER_LEFT]);
    EXPECT_EQ(1.0f, v[eng::XBOX_TRIGGER_RIGHT]);

    // The first step past an edge gives a small value instead of a jump: (8690 - 8689) / 24078 and
    // (31 - 30) / 225. The negative side of a stick reaches one further than the positive, so
    // -32768 gives -(32768 - 7849) / 24918 and is not clamped.
    v = eng::SDLInputAdapter::gamepadValues(reading(32767, -32768, 8690, -32767, 31, 142));
    EXPECT_EQ(1.0f, v[eng::XBOX_AXIS_LEFTX]);
    EXPECT_FLOAT_EQ(static_cast<float>(-24919.0 / 24918.0), v[eng::XBOX_AXIS_LEFTY]); // just below -1
    EXPECT_LT(v[eng::XBOX_AXIS_LEFTY], -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(1.0 / 24078.0), v[eng::XBOX_AXIS_RIGHTX]);
    EXPECT_EQ(-1.0f, v[eng::XBOX_AXIS_RIGHTY]);
    EXPECT_FLOAT_EQ(static_cast<float>(1.0 / 225.0), v[eng::XBOX_TRIGGER_LEFT]);
    EXPECT_FLOAT_EQ(static_cast<float>(112.0 / 225.0), v[eng::XBOX_TRIGGER_RIGHT]);

    eng::PadReading buttons = reading(0, 0, 0, 0, 0, 0);
    buttons.buttons[eng::XBOX_BUTTON_A] = true;
    buttons.buttons[eng::XBOX_DPAD_DOWN] = true;
    v = eng::SDLInputAdapter::gamepadValues(buttons);
    // Axes, triggers and buttons share one list of 20 values, so going through all of them also
    // catches a button that lands in another one's place.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(i == eng::XBOX_BUTTON_A || i == eng::XBOX_DPAD_DOWN ? 1.0f : 0.0f, v[i]) << i;
    }
}

// A virtual controller stands in for a pad: SDL maps it like any other.
struct Rumble {
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
};

// SDL hands back the pointer stored in the description's userdata. Returning 0 reports success.
int recordRumble(void* userdata, Uint16 low, Uint16 high) {
    Rumble* r = static_cast<Rumble*>(userdata);
    ++r->calls;
    r->low = low;
    r->high = high;
    return 0;
}

TEST(SDLInputGamepad, VirtualControllerReachesTheGamepadWrapper) {
    // SDL reads this hint when its joystick part starts, so it has to be set before SDL_Init.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(0, SDL_Init(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    eng::SDLInputAdapter adapter;
    eng::ExternalGamepadWrapper wrapper;
    // No physical layer polls the wrapper in this test, so its storage is set up by hand before
    // the adapter writes to it.
    wrapper.initialize();
    EXPECT_FALSE(adapter.pollGamepad()) << "no controller yet";

    // Has to live until the joystick is detached, as SDL keeps its address for the rumble
    // callback.
    Rumble rumble;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL refuses a description whose version isn't filled in.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.userdata = &rumble;
    desc.Rumble = recordRumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The values of a virtual joystick are set through an opened joystick, not through its device
    // index.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_TRUE(joystick);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed fully up
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);

    // Set before the poll because pollGamepad works both ways: it reads the pad into the wrapper
    // and sends the wrapper's vibration to the pad.
    wrapper.setVibration(0.5f, 1.0f);
    ASSERT_TRUE(adapter.pollGamepad());
    Handle<eng::GamepadState> state = wrapper.currentState();
    // -32768 negated is 32768, and (32768 - 7849) / 24918 is slightly more than 1, hence the
    // comparison with "greater than".
    EXPECT_GT(state->getValue(eng::XBOX_AXIS_LEFTY), 1.0f); // Y negated: up is positive
    EXPECT_EQ(1.0f, state->getValue(eng::XBOX_TRIGGER_RIGHT));
    EXPECT_EQ(1.0f, state->getValue(eng::XBOX_BUTTON_B));
    EXPECT_EQ(0.0f, state->getValue(eng::XBOX_BUTTON_A));
    // The strengths are scaled to 65535 and cut to whole numbers: 0.5 gives 32767.5 and so 32767.
    EXPECT_EQ(32767, rumble.low);
    EXPECT_EQ(65535, rumble.high);

    // The same reading is the same packet: the state object stays.
    ASSERT_TRUE(adapter.pollGamepad(true));
    EXPECT_EQ(state.get(), wrapper.currentState().get());
    // The argument true silences the motors although the wrapper's vibration is still set to 0.5
    // and 1.
    EXPECT_EQ(0, rumble.low);
    EXPECT_EQ(0, rumble.high);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0);
    // No events are pumped in this test; the poll picks up the changed button by itself.
    ASSERT_TRUE(adapter.pollGamepad());
    EXPECT_EQ(0.0f, wrapper.currentState()->getValue(eng::XBOX_BUTTON_B));

    // Detached, the pad stops answering and its last state stays.
    Handle<eng::GamepadState> last = wrapper.currentState();
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    EXPECT_FALSE(adapter.pollGamepad());
    EXPECT_EQ(last.get(), wrapper.currentState().get());
    SDL_Quit();
}

// A quick press between two of the window's frames: the controller's events report the button
// (or the trigger) down and up again before the next reading, which shows it up as the last one
// did. The physical layer still gets the press, then the release.
TEST(SDLInputGamepad, APressAndReleaseBetweenTwoReadingsReachTheLayerAsTwoStates) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(0, SDL_Init(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    eng::SDLInputAdapter adapter;
    const Handle<eng::PhysicalLayer> physical =
        new eng::PhysicalLayer(Handle<eng::KeyboardWrapper>(), Handle<eng::MouseWrapper>(), new eng::ExternalGamepadWrapper);
    physical->poll(); // initialises the wrapper's process-wide storage
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_TRUE(joystick);
    // The window's frame: its pump hands the events to the adapter, then the pad is read and the
    // layer polled.
    auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) adapter.handleEvent(e);
        // The events have to go first: the reading made here shows the pad as it is now and knows
        // nothing of a press that is already over.
        adapter.pollGamepad();
        physical->poll();
        std::vector<Handle<eng::InputState> > states;
        physical->takeQueuedStates(states);
        return states;
    };
    // A virtual axis rests in the middle of its range, which SDL reads as a trigger half pulled.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickUpdate();
    // Its states are thrown away. They stem from attaching the pad and moving the trigger to rest,
    // and would spoil the counts below.
    frame();
    // Between two frames: the pad's driver reports the change, SDL turns it into events.
    auto between = [&](const std::function<void()>& change) {
        change();
        // Each change needs an update of its own. If a press and its release were both set before
        // one update, SDL would see no change and send no event.
        SDL_JoystickUpdate();
    };

    struct Case {
        const char* name;
        int control;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"button B", eng::XBOX_BUTTON_B,
         [&](bool down) { SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, down ? 1 : 0); }},
        {"right trigger", eng::XBOX_TRIGGER_RIGHT,
         [&](bool down) { SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, down ? 32767 : -32768); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        between([&] { c.set(true); });
        between([&] { c.set(false); });
        // The press and the release both happened since the last frame, so the pad's reading is
        // the same as before and the press can only come from the events.
        const std::vector<Handle<eng::InputState> > states = frame();
        ASSERT_EQ(2u, states.size()) << "the press was lost";
        EXPECT_EQ(1.0f, states[0]->getGamepad()->getValue(c.control));
        EXPECT_EQ(0.0f, states[1]->getGamepad()->getValue(c.control));
        // The remembered press has to be used up by the frame that delivered it.
        EXPECT_TRUE(frame().empty()) << "the press came again";

        // Held across a frame, the press is read as it is, once.
        between([&] { c.set(true); });
        // Here the event and the reading both tell of the same press, which must still make one
        // state and not two.
        ASSERT_EQ(1u, frame().size());
        between([&] { c.set(false); });
        const std::vector<Handle<eng::InputState> > released = frame();
        ASSERT_EQ(1u, released.size());
        EXPECT_EQ(0.0f, released[0]->getGamepad()->getValue(c.control));
    }
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    SDL_Quit();
}

} // namespace sdlinputadaptertest
