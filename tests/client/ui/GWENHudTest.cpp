// The Gwen HUD's canvas input and its forwarding to the level's layer, from scripted input state
// pairs applied to its layer as the HUD root's forwarding applies them; and the whole chain from
// real SDL events through the UI manager. GL window (skipped without a display).
#include "client/ui/support/HudHarness.h"

#include "ui/ClientHud.h"
#include "ui/GWENHud.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/TextBox.h>
#include <Gwen/Input.h>

#include <eng/Key>

#include <gtest/gtest.h>

#include <sstream>

namespace gwenhudtest {

using GameClient::GWENHud;

// Records the input calls that reach it, then handles them as the HUD's canvas does.
class RecordingCanvas : public GWENHud::HudCanvas {
public:
    RecordingCanvas(GameClient::MenuSkin& skin, GameClient::Level* level) : HudCanvas(skin, level) {}

    // Each override notes the call before handing it on, so a call stays in the record whatever
    // the base does with it. The base's answer is returned unchanged, so recording doesn't alter
    // how the HUD treats the input.
    bool InputMouseMoved(int x, int y, int dx, int dy) override {
        record("moved", {x, y, dx, dy});
        return HudCanvas::InputMouseMoved(x, y, dx, dy);
    }
    bool InputMouseButton(int button, bool down) override {
        record("button", {button, down});
        return HudCanvas::InputMouseButton(button, down);
    }
    bool InputKey(int key, bool down) override {
        record("key", {key, down});
        return HudCanvas::InputKey(key, down);
    }
    bool InputGamepadButton(int button, bool down) override {
        record("pad", {button, down});
        return HudCanvas::InputGamepadButton(button, down);
    }
    // record() takes ints and would cut the stick values short, so this line goes through a
    // stream: 0.5f is written as "0.5" and 0.0f as "0", the forms the gamepad test compares with.
    bool InputGamepadAxis(int stick, float x, float y) override {
        std::ostringstream line;
        line << "axis " << stick << " " << x << " " << y;
        calls.push_back(line.str());
        return HudCanvas::InputGamepadAxis(stick, x, y);
    }

    // Picks the calls of one kind in the order they arrived. The trailing space is part of the
    // match, so a kind can't match a longer word that merely starts with it.
    std::vector<std::string> of(const std::string& kind) const {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.compare(0, kind.size() + 1, kind + " ") == 0) found.push_back(call);
        return found;
    }

    // Grows over the whole test. A test that cares about one step only has to clear it just before
    // that step.
    std::vector<std::string> calls;

private:
    // Joins the word and its values with spaces. A bool becomes 1 or 0 in the list, so ("button",
    // {0, true}) gives "button 0 1".
    void record(const char* what, std::initializer_list<int> values) {
        std::string line = what;
        for (int v : values) line += " " + std::to_string(v);
        calls.push_back(line);
    }
};

// Input states as the physical layer makes them.
struct States {
    // A null handle means "this device is idle" and takes its part from the initial state, so a
    // test names only the devices it uses. Touch is idle in every state made here.
    static eng::Handle<eng::InputState> make(const eng::Handle<eng::KeyboardState>& keys,
                                             const eng::Handle<eng::MouseState>& mouse,
                                             const eng::Handle<eng::GamepadState>& pad) {
        const eng::Handle<eng::InputState> none = eng::InputState::initial();
        return new eng::InputState(keys ? keys : none->getKeyboard(), mouse ? mouse : none->getMouse(),
                                   none->getTouch(), pad ? pad : none->getGamepad());
    }
    // The pointer at engine (x, y), moved by (dx, dy), with the left button held or not.
    static eng::Handle<eng::MouseState> mouse(int x, int y, int dx, int dy, bool left) {
        eng::MouseButtonMap buttons;
        // The engine's map has the left button under 1, while the canvas is told of it as button
        // 0, as the held-button test expects.
        if (left) buttons[1] = eng::MOUSE_BUTTON_HELD;
        return new eng::MouseState(x, y, dx, dy, 0, buttons, eng::MouseButtonMap());
    }
    // The keys down, the last struck with its typed character.
    static eng::Handle<eng::KeyboardState> keys(std::initializer_list<int32_t> down, uint8_t typed) {
        // All the given keys go into the map as down, but the key event carries just the last one
        // with the typed character. An empty list leaves that event with key 0.
        eng::KeyMap map;
        int32_t last = 0;
        for (int32_t key : down) {
            map[key] = eng::KeyRecord{key, true};
            last = key;
        }
        return new eng::KeyboardState(map, eng::KeyEvent{last, 0, typed});
    }
};

// Builds the HUD around a recording canvas and drives its layer directly through step(), so the
// states are exactly the scripted ones and no SDL event is involved.
class GWENHudTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        hudtest::HudTest::SetUp();
        // A skip or fatal failure in the base's SetUp returns only from that function, so it has
        // to be checked here before the window and level are used.
        if (IsSkipped() || HasFatalFailure()) return;
        canvas = new RecordingCanvas(*hudWindow->getMenuSkin(), level.get());
        gwenHud = new GWENHud(level.get(), canvas);
    }
    void TearDown() override {
        // Released before the harness is torn down. Left to the fixture's destructor, the HUD
        // would outlive whatever the base's TearDown takes away.
        gwenHud = nullptr;
        hudtest::HudTest::TearDown();
    }

    // One input step as the HUD root's forwarding hands it on.
    void step(const eng::Handle<eng::InputState>& previous, const eng::Handle<eng::InputState>& current) {
        // The triggers compare the two states, so a press exists only as a difference between
        // them. To script a sequence, pass each step's current state as the next one's previous.
        const eng::Handle<eng::LogicalLayer>& layer = gwenHud->getInputLayer();
        layer->getApplier()->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(previous, current),
                                           0.016f);
    }

    RecordingCanvas* canvas = nullptr;
    eng::Handle<GWENHud> gwenHud;
};

TEST_F(GWENHudTest, AClickOnAButtonReachesTheLevelOnlyAsPointerMotion) {
    Gwen::Controls::Button* button = new Gwen::Controls::Button(canvas);
    button->SetBounds(40, 40, 100, 40);
    // Engine y counts up from the bottom and toolkit y down from the top, so this point lies
    // inside the button, which spans 40 to 80 in toolkit y.
    const int y = SIDE - 60; // toolkit y 60
    const auto none = eng::InputState::initial();
    const auto over = States::make(nullptr, States::mouse(90, y, 90, y, false), nullptr);
    const auto down = States::make(nullptr, States::mouse(90, y, 0, 0, true), nullptr);
    const auto up = States::make(nullptr, States::mouse(90, y, 0, 0, false), nullptr);
    step(none, over);
    step(over, down);
    step(down, up);
    // One motion only: the press and release steps have a zero delta. The vertical delta changes
    // sign along with the axis.
    EXPECT_EQ(std::vector<std::string>({"moved 90 60 90 -" + std::to_string(y)}), canvas->of("moved"));
    EXPECT_EQ(0, level->leftPresses);
    ASSERT_EQ(3u, level->steps.size());
    // The press step. The level gets the pointer's position, but the held button is taken out of
    // the state it sees.
    const eng::MouseState& seen = *level->steps[1].getCurrent()->getMouse();
    EXPECT_EQ(90, seen.getX());
    EXPECT_EQ(y, seen.getY());
    EXPECT_FALSE(seen.anyButtonInState(eng::MOUSE_BUTTON_HELD));
}

TEST_F(GWENHudTest, AClickOnEmptyCanvasFiresTheLevelsTrigger) {
    new Gwen::Controls::Button(canvas); // at the canvas's top left, away from the click
    const auto none = eng::InputState::initial();
    const auto over = States::make(nullptr, States::mouse(200, 30, 200, 30, false), nullptr);
    const auto down = States::make(nullptr, States::mouse(200, 30, 0, 0, true), nullptr);
    step(none, over);
    step(over, down);
    EXPECT_EQ(1, level->leftPresses);
    EXPECT_TRUE(level->steps.back().getCurrent()->getMouse()->anyButtonInState(eng::MOUSE_BUTTON_HELD));
}

TEST_F(GWENHudTest, WhileATextFieldHoldsTheFocusTypingReachesNoPlayerTrigger) {
    Gwen::Controls::TextBox* field = new Gwen::Controls::TextBox(canvas);
    field->SetBounds(10, 10, 120, 24);
    field->Focus();
    const auto none = eng::InputState::initial();
    const auto typed = States::make(States::keys({eng::KEY_A}, 'a'), States::mouse(5, 5, 1, 0, false), nullptr);
    step(none, typed);
    EXPECT_EQ("a", field->GetText());
    EXPECT_EQ(0, level->keyPresses);
    // The level still gets the step, with the previous keyboard as the current one and the
    // pointer current.
    ASSERT_EQ(1u, level->steps.size());
    // Compares the handles themselves: with the same keyboard object on both sides of the step, no
    // key can appear newly pressed.
    EXPECT_EQ(none->getKeyboard().get(), level->steps[0].getCurrent()->getKeyboard().get());
    EXPECT_EQ(5, level->steps[0].getCurrent()->getMouse()->getX());

    // Without the focus the key goes on.
    Gwen::Input::SetKeyboardFocus(nullptr);
    // The very same pair of states as before, so the lost focus is the only difference.
    step(none, typed);
    EXPECT_EQ(1, level->keyPresses);
}

TEST_F(GWENHudTest, AHeldLeftButtonSendsDownOnEveryStep) {
    const auto none = eng::InputState::initial();
    const auto held = States::make(nullptr, States::mouse(200, 30, 0, 0, true), nullptr);
    step(none, held);
    step(held, held);
    step(held, held);
    // The first step gives two calls, the press and the held state, and the other two steps give
    // one each: 2 + 1 + 1 = 4.
    EXPECT_EQ(std::vector<std::string>(4, "button 0 1"), canvas->of("button"))
        << "the press, then down again on each step while held";
}

TEST_F(GWENHudTest, DigitsReachTheCanvasAsCodes153To162) {
    const auto none = eng::InputState::initial();
    // These are engine key codes, and the canvas gets each one plus 150: 3 arrives as 153 and 12
    // as 162. Releasing each key before the next keeps the calls in press and release pairs.
    for (int32_t digit = 3; digit <= 12; ++digit) {
        const auto down = States::make(States::keys({digit}, 0), nullptr, nullptr);
        step(none, down);
        step(down, none);
    }
    std::vector<std::string> expected;
    for (int code = 153; code <= 162; ++code) {
        expected.push_back("key " + std::to_string(code) + " 1");
        expected.push_back("key " + std::to_string(code) + " 0");
    }
    EXPECT_EQ(expected, canvas->of("key"));
}

TEST_F(GWENHudTest, AGamepadOfTwoAxesGivesTheRightStickZeroAndStartIsButtonFive) {
    const auto none = eng::InputState::initial();
    const auto four = States::make(nullptr, nullptr, new eng::GamepadState({0.0f, 0.0f, 0.9f, 0.9f}));
    const auto two = States::make(nullptr, nullptr, new eng::GamepadState({0.5f, 0.5f}));
    step(none, four);
    // Drops the calls of the four-axis step, so the zeros looked for below can only come from the
    // change to two axes.
    canvas->calls.clear();
    step(four, two);
    const std::vector<std::string> axes = canvas->of("axis");
    EXPECT_NE(axes.end(), std::find(axes.begin(), axes.end(), "axis 1 0.5 0.5"));
    // The right stick was at 0.9 a step earlier. With its axes gone it must be sent back to zero
    // rather than stay where it was.
    EXPECT_NE(axes.end(), std::find(axes.begin(), axes.end(), "axis 2 0 0"));

    // Buttons share one list of values with the axes, so the list must be long enough to hold the
    // Start index. The controls left at zero must cause no button call.
    std::vector<float> start(20, 0.0f);
    start[eng::XBOX_BUTTON_START] = 1.0f;
    canvas->calls.clear();
    step(none, States::make(nullptr, nullptr, new eng::GamepadState(start)));
    EXPECT_EQ(std::vector<std::string>({"pad 5 1"}), canvas->of("pad"));
}

// The whole chain as the running client has it: SDL events, the HUD root, the Gwen HUD, the level.
class InputChainTest : public hudtest::HudTest {};

TEST_F(InputChainTest, WindowInputReachesTheLevelThroughBothRoots) {
    makeUi();
    ASSERT_TRUE(ui->getGwenHud());
    Gwen::Controls::Button* button = new Gwen::Controls::Button(ui->getGwenHud()->getCanvas());
    button->SetBounds(40, 40, 100, 40);
    // Runs a frame with the new button in place before the steps are cleared, so that only the
    // scripted input is counted.
    frame();
    level->steps.clear();

    // Window coordinates count down from the top like the toolkit's, so (90, 60) is inside the
    // button without turning y over. Each event gets its own frame, which keeps motion, press and
    // release in separate steps.
    motion(90, 60);
    frame();
    mouseButton(SDL_BUTTON_LEFT, true, 90, 60);
    frame();
    mouseButton(SDL_BUTTON_LEFT, false, 90, 60);
    frame();
    EXPECT_EQ(0, level->leftPresses) << "the button took the click";
    // Above the player HUD, which takes the clicks on it.
    motion(200, 100);
    frame();
    mouseButton(SDL_BUTTON_LEFT, true, 200, 100);
    frame();
    // The count is for the whole test, so 1 also shows that the earlier click on the button added
    // nothing.
    EXPECT_EQ(1, level->leftPresses);
    key(SDL_SCANCODE_A, true, SDLK_a);
    frame();
    EXPECT_EQ(1, level->keyPresses);
}

} // namespace gwenhudtest
