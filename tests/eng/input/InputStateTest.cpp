/*
 * Checks the values that the input layers pass around: key and control names, the keyboard, mouse
 * and gamepad snapshots, and the combined state built from them. The tests need no layers and no
 * shared setup; small helpers build snapshots in which a test varies one detail at a time. In
 * pressedSince and releasedSince the newer state is the object and the older one the argument, and
 * the result lands in a set the caller supplies. Sameness is stricter than the press and release
 * questions, because it also looks at flags, last event, movement and extra values.
 */
#include <eng/Exception>
#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/Key>
#include <eng/KeyboardState>
#include <eng/MouseState>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace inputstatetest {

TEST(KeyNames, DisplayAndShortNames) {
    struct Case {
        int32_t code;
        const char* name;
        const char* display;
        const char* shortName;
    };
    // Display and short names are not unique and need not follow from the enumeration name:
    // KEY_NUMPAD7 and its like show only the bare character. Code 150 still has a row of its own,
    // while 0, 151 and -1 lie outside the table and give UNSET for all three names.
    const Case cases[] = {
        {eng::KEY_SPACE, "KEY_SPACE", "SPACE", "SPACE"},
        {eng::KEY_BACK, "KEY_BACK", "BACKSPACE", "BSPC"},
        {eng::KEY_LCONTROL, "KEY_LCONTROL", "CTRL", "CTRL"},
        {eng::KEY_NUMPADENTER, "KEY_NUMPADENTER", "ENTER", "ENT"},
        {eng::KEY_PAGEDOWN_NEXT, "KEY_PAGEDOWN_NEXT", "PAGEDOWN", "PGDN"},
        {eng::KEY_RIGHT, "KEY_RIGHT", "RIGHTARROW", "RGHT"},
        {eng::KEY_NUMPAD7, "KEY_NUMPAD7", "7", "7"},
        {eng::KEY_GRAVE, "KEY_GRAVE", "`", "`"},
        {eng::KEY_BACKSLASH, "KEY_BACKSLASH", "\\", "\\"},
        {eng::KEY_D, "KEY_D", "D", "D"},
        {eng::KEY_F12, "KEY_F12", "F12", "F12"},
        {eng::KEY_UNKNOWN, "KEY_UNKNOWN", "UNKNOWN", "UKN"},
        {eng::KEY_VOLUME_UP, "KEY_VOLUME_UP", "VOLUME_UP", "VUP"},
        {eng::NUM_KEY_ENUM, "NUM_KEY_ENUM", "NUM_KEY_ENUM", "NUM_KEY_ENUM"},
        {0, "UNSET", "UNSET", "UNSET"},
        {151, "UNSET", "UNSET", "UNSET"},
        {-1, "UNSET", "UNSET", "UNSET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.name, eng::Key::name(c.code));
        EXPECT_EQ(c.display, eng::Key::displayName(c.code));
        EXPECT_EQ(c.shortName, eng::Key::shortName(c.code));
    }
}

// Every code 1 to 150 has exactly one row, and its name leads back to it: the
// table is sorted and complete.
TEST(KeyNames, EveryCodeRoundTripsThroughItsName) {
    std::set<std::string> names;
    for (int32_t code = 1; code <= eng::NUM_KEY_ENUM; ++code) {
        std::string name = eng::Key::name(code);
        // Stops at the first gap, because fromName does not accept UNSET and would throw in the
        // next line.
        ASSERT_NE("UNSET", name) << code;
        EXPECT_EQ(code, eng::Key::fromName(name)) << name;
        names.insert(name);
    }
    // The set drops duplicates, so 150 entries prove that no two codes share a name.
    EXPECT_EQ(150u, names.size());
    EXPECT_EQ(eng::KEY_PAGEUP_PRIOR, eng::Key::fromName("KEY_PAGEUP_PRIOR"));
}

TEST(KeyNames, UnknownNamesFailWithTheirName) {
    // Matching is exact: a lower-case letter, a bare prefix or a trailing space is enough to fail.
    // UNSET is what name returns for an unknown code, yet it is not accepted on the way back.
    const char* const names[] = {"KEY_a", "KEY_AA", "", "KEY_", "ZZZ", "KEY_SPACE ", "UNSET"};
    for (const char* name : names) {
        try {
            eng::Key::fromName(name);
            // Reached only if fromName returns. The exception is caught by hand instead of with
            // EXPECT_THROW so that its message can be compared too.
            ADD_FAILURE() << "no failure for '" << name << "'";
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + name, e.message());
        }
    }
}

TEST(KeyNames, FromCharacter) {
    struct Case {
        int character;
        int32_t key;
    };
    // Upper and lower case lead to the same key, 8 and 127 both to KEY_BACK, 10 and 13 both to
    // KEY_RETURN. Characters without a key of their own give KEY_UNKNOWN and do not throw.
    const Case cases[] = {
        {'q', eng::KEY_Q},       {'Q', eng::KEY_Q},         {'a', eng::KEY_A},          {'Z', eng::KEY_Z},
        {'0', eng::KEY_ZERO},    {'9', eng::KEY_NINE},      {' ', eng::KEY_SPACE},      {8, eng::KEY_BACK},
        {127, eng::KEY_BACK},    {9, eng::KEY_TAB},         {10, eng::KEY_RETURN},      {13, eng::KEY_RETURN},
        {27, eng::KEY_ESCAPE},   {'\'', eng::KEY_APOSTROPHE}, {'*', eng::KEY_MULTIPLY}, {',', eng::KEY_COMMA},
        {'-', eng::KEY_MINUS},   {'.', eng::KEY_PERIOD},    {'/', eng::KEY_SLASH},      {';', eng::KEY_SEMICOLON},
        {'=', eng::KEY_EQUALS},  {'[', eng::KEY_LBRACKET},  {'\\', eng::KEY_BACKSLASH}, {']', eng::KEY_RBRACKET},
        {'`', eng::KEY_GRAVE},   {'+', eng::KEY_UNKNOWN},   {0, eng::KEY_UNKNOWN},      {0xE9, eng::KEY_UNKNOWN},
    };
    for (const Case& c : cases) {
        // character is an int so that a failure prints the number; the cast keeps 0xE9 at 233 and
        // does not make it negative.
        EXPECT_EQ(c.key, eng::Key::fromCharacter(static_cast<uint8_t>(c.character))) << c.character;
    }
    EXPECT_EQ(17, eng::KEY_Q);
}

TEST(GamepadNames, NamesAndLabels) {
    for (int32_t code = 0; code < eng::GAMEPAD_CONTROL_COUNT; ++code) {
        EXPECT_EQ(code, eng::GamepadState::controlFromName(eng::GamepadState::controlName(code))) << code;
    }
    EXPECT_EQ("XBOX_TRIGGER_RIGHT", eng::GamepadState::controlName(19));
    // 19 is the last control, so 20 is the first code past the end. An unknown code gives empty
    // text, whereas an unknown name throws.
    EXPECT_EQ("", eng::GamepadState::controlName(20));
    // Control 0 has a control name but no button label, so an empty label does not mean that the
    // code is invalid.
    EXPECT_EQ("", eng::GamepadState::buttonName(0));
    EXPECT_EQ("A", eng::GamepadState::buttonName(8));
    EXPECT_EQ("D_DN", eng::GamepadState::buttonName(7));
    EXPECT_EQ("", eng::GamepadState::buttonName(20));
    EXPECT_THROW(eng::GamepadState::controlFromName("xbox_button_a"), eng::IllegalArgumentException);
}

// Each pair is a key code and its struck flag. The last event has a fixed default, so two states
// built without one differ only in their keys. If a code is listed twice, the later entry wins.
eng::Handle<eng::KeyboardState> keys(std::initializer_list<std::pair<int32_t, bool> > down,
                                     eng::KeyEvent last = {1, 2, 0}) {
    eng::KeyMap map;
    for (const auto& k : down) map[k.first] = eng::KeyRecord{k.first, k.second};
    return new eng::KeyboardState(map, last);
}

TEST(KeyboardState, DefaultAndComparisons) {
    const eng::KeyboardState& none = *eng::KeyboardState::defaultState();
    EXPECT_TRUE(none.getKeys().empty());
    EXPECT_EQ((eng::KeyEvent{eng::KEY_UNKNOWN, eng::KEY_RELEASED, 0}), none.getLastEvent());

    eng::Handle<eng::KeyboardState> wq = keys({{eng::KEY_W, true}, {eng::KEY_Q, false}});
    eng::Handle<eng::KeyboardState> we = keys({{eng::KEY_W, false}, {eng::KEY_E, false}});
    EXPECT_TRUE(wq->anyStruck());
    EXPECT_FALSE(we->anyStruck());
    EXPECT_TRUE(wq->isKeyDown(eng::KEY_Q));
    EXPECT_FALSE(wq->isKeyDown(eng::KEY_E));

    std::set<int32_t> pressed, released;
    // From {W, Q} to {W, E}: E is new and Q is gone. W is down in both, and its struck flag, set
    // in one and clear in the other, plays no part.
    we->pressedSince(*wq, pressed);
    we->releasedSince(*wq, released);
    EXPECT_EQ(std::set<int32_t>{eng::KEY_E}, pressed);
    EXPECT_EQ(std::set<int32_t>{eng::KEY_Q}, released);
    EXPECT_TRUE(we->anyPressedSince(*wq));
    EXPECT_TRUE(we->anyReleasedSince(*wq));
    EXPECT_FALSE(wq->anyPressedSince(*wq));

    // Sameness: the struck flags and the last event count, not only the keys.
    EXPECT_TRUE(wq->sameAs(*keys({{eng::KEY_W, true}, {eng::KEY_Q, false}})));
    EXPECT_FALSE(wq->sameAs(*keys({{eng::KEY_W, false}, {eng::KEY_Q, false}})));
    EXPECT_FALSE(wq->sameAs(*keys({{eng::KEY_W, true}, {eng::KEY_Q, false}}, {eng::KEY_W, 1, 'w'})));
    // The shared key W is equal in both; the missing Q alone makes them differ.
    EXPECT_FALSE(wq->sameAs(*keys({{eng::KEY_W, true}})));
    EXPECT_TRUE(none.sameAs(eng::KeyboardState()));
}

// Vertical position and movement stay 0 and the extra values empty, so only the arguments given
// can make two states differ.
eng::Handle<eng::MouseState> mouse(eng::MouseButtonMap buttons, int32_t x = 0, int32_t dx = 0, int32_t wheel = 0) {
    return new eng::MouseState(x, 0, dx, 0, wheel, buttons, eng::MouseButtonMap());
}

TEST(MouseState, ButtonsAndSameness) {
    eng::Handle<eng::MouseState> leftHeld = mouse({{1, 2}, {2, 1}});
    EXPECT_EQ(2, leftHeld->getButtonState(1));
    // Button 3 is not in the map, and a missing button reads as 1, which is up.
    EXPECT_EQ(1, leftHeld->getButtonState(3));
    EXPECT_TRUE(leftHeld->anyButtonInState(2));
    EXPECT_FALSE(leftHeld->anyButtonInState(3));

    eng::Handle<eng::MouseState> rightHeld = mouse({{1, 1}, {2, 2}});
    std::set<int32_t> pressed, released;
    // Button 1 goes from 2 to 1 and button 2 from 1 to 2, so one is released and the other pressed
    // in the same step.
    rightHeld->pressedSince(*leftHeld, pressed);
    rightHeld->releasedSince(*leftHeld, released);
    EXPECT_EQ(std::set<int32_t>{2}, pressed);
    EXPECT_EQ(std::set<int32_t>{1}, released);
    pressed.clear();
    leftHeld->pressedSince(*eng::MouseState::defaultState(), pressed);
    EXPECT_EQ(std::set<int32_t>{1}, pressed);

    EXPECT_TRUE(leftHeld->sameAs(*mouse({{1, 2}, {2, 1}})));
    // Button 2 would read as 1 on both sides, but sameness compares the maps themselves, and an
    // absent entry is not equal to a stored 1.
    EXPECT_FALSE(leftHeld->sameAs(*mouse({{1, 2}})));
    EXPECT_FALSE(leftHeld->sameAs(*mouse({{1, 2}, {2, 1}}, 1)));
    EXPECT_FALSE(leftHeld->sameAs(*mouse({{1, 2}, {2, 1}}, 0, 3)));
    EXPECT_FALSE(leftHeld->sameAs(*mouse({{1, 2}, {2, 1}}, 0, 0, 120)));
    eng::MouseButtonMap extra{{1, 0}};
    // Differs only in the extra values: button 1 with 0 against an empty map.
    EXPECT_FALSE(leftHeld->sameAs(eng::MouseState(0, 0, 0, 0, 0, leftHeld->getButtons(), extra)));
}

eng::Handle<eng::GamepadState> pad(std::vector<float> values) { return new eng::GamepadState(values); }

TEST(GamepadState, SamenessWithinTolerance) {
    // The difference of 0.009 is within the tolerance of 0.01; the 0.02 in the next check is not.
    EXPECT_TRUE(pad({0.5f})->sameAs(*pad({0.509f})));
    EXPECT_FALSE(pad({0.5f})->sameAs(*pad({0.52f})));
    EXPECT_FALSE(pad({0.0f, 0.02f})->sameAs(*pad({0.0f})));   // missing counts as 0
    EXPECT_TRUE(pad({0.0f})->sameAs(*pad({0.0f, 0.9f})));     // only this state's count is compared
    // The default state has no controls, so nothing is compared and even 1.0 goes unnoticed. The
    // result therefore depends on which state is asked.
    EXPECT_TRUE(eng::GamepadState::defaultState()->sameAs(*pad({1.0f})));
}

TEST(GamepadState, PressedAndReleasedOnMagnitude) {
    std::set<int32_t> pressed;
    pad({0.71f, -0.8f, 0.69f, 1.0f})->pressedSince(*eng::GamepadState::defaultState(), 0.7f, pressed);
    // Signs are ignored: -0.8 passes the 0.7 threshold by its magnitude, while 0.69 at index 2
    // just misses it.
    EXPECT_EQ((std::set<int32_t>{0, 1, 3}), pressed);

    pressed.clear();
    std::set<int32_t> released;
    // Control 0 swings from -0.71 to 0.71, and its magnitude is over the threshold both times, so
    // it is neither pressed nor released. Control 1 falls from 0.9 to 0.2 and counts as released.
    pad({0.71f, 0.2f})->pressedSince(*pad({-0.71f, 0.9f}), 0.7f, pressed);
    pad({0.71f, 0.2f})->releasedSince(*pad({-0.71f, 0.9f}), 0.7f, released);
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(std::set<int32_t>{1}, released);
}

TEST(InputState, RequiresEveryPart) {
    eng::Handle<eng::KeyboardState> k = eng::KeyboardState::defaultState();
    eng::Handle<eng::MouseState> m = eng::MouseState::defaultState();
    eng::Handle<eng::TouchState> t = eng::TouchState::defaultState();
    eng::Handle<eng::GamepadState> g = eng::GamepadState::defaultState();
    struct Case {
        eng::Handle<eng::KeyboardState> k;
        eng::Handle<eng::MouseState> m;
        eng::Handle<eng::TouchState> t;
        eng::Handle<eng::GamepadState> g;
        const char* message;
    };
    // Parts are checked in the order keyboard, mouse, touch, gamepad, and the message names the
    // first one missing. The second row lacks mouse and touch and reports the mouse.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "Keyboard state"},
        {k, nullptr, nullptr, g, "Mouse state"},
        {k, m, nullptr, nullptr, "Touch state"},
        {k, m, t, nullptr, "Gamepad state"},
    };
    for (const Case& c : cases) {
        try {
            eng::InputState state(c.k, c.m, c.t, c.g);
            ADD_FAILURE() << c.message;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(c.message, e.message());
        }
    }
    eng::Handle<eng::InputState> initial = eng::InputState::initial();
    // One shared object is returned on repeated calls, and it is put together from the shared
    // default parts, so tests may compare addresses to recognise it.
    EXPECT_EQ(initial.get(), eng::InputState::initial().get());
    EXPECT_EQ(k.get(), initial->getKeyboard().get());
    EXPECT_EQ(g.get(), initial->getGamepad().get());
}

} // namespace inputstatetest
