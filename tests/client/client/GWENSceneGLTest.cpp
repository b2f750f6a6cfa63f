// The GUI scene on GL: it draws the window's canvas through the GUI renderer, and real SDL events
// go through the engine's SDL adapter and the window's physical input layer to the canvas's input
// calls, flipped and translated as the toolkit expects; each frame it runs the menu hub, the
// triggers and the window's task queues in that order.
#include "GuiFixture.h"

#include "client/GWENScene.h"
#include "panels/MenuPanel.h"
#include "util/GameTask.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/TextBox.h>

#include <eng/GamepadState>
#include <eng/Key>

#include <algorithm>
#include <sstream>

namespace gwenscenegltest {

using guitest::GuiGLTest;

// Records the input calls that reach it, then handles them as a canvas does.
class RecordingCanvas : public Gwen::Controls::Canvas {
public:
    explicit RecordingCanvas(Gwen::Skin::Base* skin) : Gwen::Controls::Canvas(skin) {}

    bool InputMouseMoved(int x, int y, int dx, int dy) override {
        // Noted before the base class handles it, so the log keeps the order of arrival. The
        // base's answer is passed on, and the caller sees an ordinary canvas.
        record("moved", {x, y, dx, dy});
        return Canvas::InputMouseMoved(x, y, dx, dy);
    }
    bool InputMouseButton(int button, bool down) override {
        record("button", {button, down});
        return Canvas::InputMouseButton(button, down);
    }
    bool InputKey(int key, bool down) override {
        record("key", {key, down});
        return Canvas::InputKey(key, down);
    }
    bool InputCharacter(char character) override {
        // Appended as a character: through record() it would become its number, "char 97" for an
        // 'a'.
        calls.push_back(std::string("char ") + character);
        return Canvas::InputCharacter(character);
    }
    bool InputMouseWheel(int delta) override {
        record("wheel", {delta});
        return Canvas::InputMouseWheel(delta);
    }
    bool InputGamepadButton(int button, bool down) override {
        record("pad", {button, down});
        return Canvas::InputGamepadButton(button, down);
    }
    bool InputGamepadDPad(int direction, bool down) override {
        record("dpad", {direction, down});
        return Canvas::InputGamepadDPad(direction, down);
    }
    bool InputGamepadAxis(int axis, float x, float y) override {
        // A stream writes 0.5 as "0.5" and zero as "0", where std::to_string would give
        // "0.500000".
        std::ostringstream line;
        line << "axis " << axis << " " << x << " " << y;
        calls.push_back(line.str());
        return Canvas::InputGamepadAxis(axis, x, y);
    }

    // Grows over the whole test. Tests clear it between steps to compare only the calls of the
    // next one.
    std::vector<std::string> calls;

private:
    // Joins the name and the values with spaces. A bool arrives as 1 or 0, so a key 6 going down
    // reads "key 6 1".
    void record(const char* what, std::initializer_list<int> values) {
        std::string line = what;
        for (int v : values) line += " " + std::to_string(v);
        calls.push_back(line);
    }
};

// Stands in for whoever wants to know that the user did something. It only counts, and the count
// is never reset within a test.
class CountingListener : public GameClient::TouchCallback {
public:
    void onActivity() override { ++count; }
    int count = 0;
};

// Puts a recording canvas into the window and a scene on top of it. A test sends SDL events or
// sets a gamepad state, calls frame() and reads what reached the canvas.
class GWENSceneGLTest : public GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Replaced before the scene is made, so that the scene is built on a window that already
        // has the recording canvas.
        canvas = window->replaceCanvas<RecordingCanvas>();
        scene = new GameClient::GWENScene(nullptr, *window);
        listener = new CountingListener;
        scene->setTouchCallback(listener);
        // The first poll initialises the device wrappers (emptying their queues).
        scene->update(0.0f, 0.016f);
        // Whatever the first poll reported is not part of any test.
        canvas->calls.clear();
    }

    void TearDown() override {
        if (scope) {
            // The gamepad state is static and outlives the test: a stick left pushed would go on
            // reporting in the next one.
            eng::ExternalGamepadWrapper::setState(new eng::GamepadState(std::vector<float>(20, 0.0f)));
            // The scene was made with a reference to the window and must be gone before the base
            // takes the window down.
            scene = nullptr;
        }
        GuiGLTest::TearDown();
    }

    // As the window's pump: each event to the adapter, which holds a key press back for the text
    // event right behind it; the queue drained, it flushes (frame).
    void send(SDL_Event event) { window->input.handleEvent(event); }
    // The scancode is what most tests need. The key symbol and modifiers matter only for the chord
    // with control, so they have defaults.
    void key(SDL_Scancode code, bool down, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = modifiers;
        send(event);
    }
    // Takes SDL coordinates, with y counted from the top.
    void motion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        send(event);
    }
    // A button event carries the pointer's position, which the adapter takes as a move.
    void mouseButton(int button, bool down, int x = 10, int y = 10) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = static_cast<Uint8>(button);
        event.button.x = x;
        event.button.y = y;
        send(event);
    }
    // Replaces the whole state: each pair is a slot and its value, and the slots not named are
    // zero. An empty list therefore lets go of everything.
    void pad(std::initializer_list<std::pair<int, float> > values) {
        std::vector<float> state(20, 0.0f);
        for (const auto& v : values) state[v.first] = v.second;
        eng::ExternalGamepadWrapper::setState(new eng::GamepadState(state));
    }
    void frame() {
        // Must come before the update: a key press with no text event behind it is still held by
        // the adapter and would miss this frame.
        window->input.flush();
        scene->update(0.0f, 0.016f);
    }
    std::vector<std::string> callsOf(const std::string& kind) const {
        std::vector<std::string> found;
        // Matches only at the start of the line, so "pad" does not pick up "dpad".
        for (const std::string& call : canvas->calls)
            if (call.compare(0, kind.size(), kind) == 0) found.push_back(call);
        return found;
    }

    // A plain pointer for reading the calls. The handles below, in contrast, keep the scene and
    // the listener alive.
    RecordingCanvas* canvas = nullptr;
    eng::Handle<GameClient::GWENScene> scene;
    eng::Handle<CountingListener> listener;
};

TEST_F(GWENSceneGLTest, TheSceneDrawsTheCanvasThroughTheGuiRenderer) {
    Gwen::Controls::Button* button = new Gwen::Controls::Button(canvas);
    button->SetBounds(40, 40, 100, 40);
    // The window renders whichever scene it was given, so this has to come before render().
    window->setScene(scene.get());
    ASSERT_TRUE(window->getCanvasRenderer()->render());
    const skintool::SkinArea* normal = skintool::findSkinArea("buttonNormal");
    // The button covers x 40 to 139 and y 40 to 79, so this is its middle. The second point lies
    // outside it, where the canvas paints nothing.
    EXPECT_TRUE(near(pixelAt(90, 60), normal->fill));
    EXPECT_TRUE(near(pixelAt(20, 20), {0, 0, 0, 255}));
    EXPECT_FALSE(window->getCanvasRenderer()->renderer->orthoMode);
}

TEST_F(GWENSceneGLTest, TheMouseReachesTheCanvasWithYDownAndOnlyButtonsOneAndTwo) {
    motion(100, 20); // engine (100, 236) in the 256-pixel window
    frame();
    // The same position again: no second "moved" may appear for it.
    motion(100, 20);
    frame();
    motion(104, 25);
    frame();
    // The pointer starts at the engine's (0, 0), which flipped is y 256, so the first move has a
    // dy of 20 - 256 = -236. The second is a plain difference: 4 to the right and 5 down.
    const std::vector<std::string> moves = {"moved 100 20 100 -236", "moved 104 25 4 5"};
    EXPECT_EQ(moves, canvas->calls);

    canvas->calls.clear();
    mouseButton(SDL_BUTTON_LEFT, true);
    frame();
    mouseButton(SDL_BUTTON_LEFT, false);
    frame();
    mouseButton(SDL_BUTTON_RIGHT, true);
    frame();
    // Sent to show that the middle button never becomes a call on the canvas.
    mouseButton(SDL_BUTTON_MIDDLE, true);
    frame();
    const std::vector<std::string> expected = {"button 0 1", "button 0 0", "button 1 1"};
    // Filtered by kind, since each button event also carries the position (10, 10) and may add a
    // move.
    EXPECT_EQ(expected, callsOf("button"));
    EXPECT_EQ(3, listener->count);
}

// GWEN's events take only objects derived from its Handler, hence the small class instead of a
// lambda.
class PressCounter : public Gwen::Event::Handler {
public:
    void press() { ++presses; }
    int presses = 0;
};

TEST_F(GWENSceneGLTest, AClickOnAButtonPressesItOnce) {
    PressCounter counter;
    Gwen::Controls::Button* button = new Gwen::Controls::Button(canvas);
    button->SetBounds(40, 40, 100, 40);
    button->pressEvent.AddVoid(&counter, &PressCounter::press);
    // The pointer has to be over the button first, as the canvas gives a press to the control it
    // is hovering.
    motion(90, 60);
    frame();
    mouseButton(SDL_BUTTON_LEFT, true, 90, 60);
    frame();
    EXPECT_EQ(0, counter.presses); // a button acts on release
    mouseButton(SDL_BUTTON_LEFT, false, 90, 60);
    frame();
    // One more frame without any event: a release handled twice would raise the count to 2.
    frame();
    EXPECT_EQ(1, counter.presses);
    // Removed while the counter it calls is still alive.
    delete button;
}

TEST_F(GWENSceneGLTest, ControlAndCCopyATextBoxsSelectionToTheSystemClipboard) {
    Gwen::Controls::TextBox* box = new Gwen::Controls::TextBox(canvas);
    box->SetBounds(10, 100, 200, 30);
    box->SetText("copy this");
    box->Focus();
    // The caret stands behind the ninth and last character and the other end before the sixth,
    // which selects positions 5 to 8.
    box->SetCaretPos(9);
    box->SetCaretEnd(5); // "this" selected
    ASSERT_EQ("this", box->GetSelection());
    // A known content, so that "this" left over from an earlier run cannot make the test pass.
    ASSERT_EQ(0, SDL_SetClipboardText("before"));
    // Control goes down in a frame of its own, so that it is already held when C arrives.
    key(SDL_SCANCODE_LCTRL, true);
    frame();
    key(SDL_SCANCODE_C, true, SDLK_c, KMOD_LCTRL); // no text event comes with the chord
    frame();
    key(SDL_SCANCODE_C, false, SDLK_c, KMOD_LCTRL);
    key(SDL_SCANCODE_LCTRL, false);
    frame();
    char* text = SDL_GetClipboardText();
    ASSERT_TRUE(text);
    EXPECT_STREQ("this", text);
    // SDL hands the caller a copy, which has to be returned with SDL_free.
    SDL_free(text);
    EXPECT_EQ("copy this", box->GetText()); // copied, not cut
}

TEST_F(GWENSceneGLTest, KeysAreTranslatedToTheToolkitsCodes) {
    key(SDL_SCANCODE_LSHIFT, true);
    frame();
    key(SDL_SCANCODE_LSHIFT, false);
    frame();
    key(SDL_SCANCODE_1, true);
    frame();
    key(SDL_SCANCODE_Q, true);
    frame();
    // Shift becomes the toolkit's 6. The digit's engine code, 3, falls among the toolkit's own 1
    // to 16 and is moved up by 150, to 153. Q has 17, just above that range, and passes unchanged.
    const std::vector<std::string> expected = {"key 6 1", "key 6 0", "key 153 1", "key 17 1"};
    EXPECT_EQ(expected, callsOf("key"));
    // Keys alone do not count as activity for the touch callback.
    EXPECT_EQ(0, listener->count);
}

TEST_F(GWENSceneGLTest, TypedCharactersAndTheWheelReachTheCanvas) {
    // Sent without a frame in between, so that the press is still held back when its text event
    // arrives behind it.
    key(SDL_SCANCODE_A, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = 'a';
    send(text);
    frame();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // One notch of the wheel, which the canvas receives as 120.
    wheel.wheel.y = 1;
    send(wheel);
    frame();
    // The triggers of one input state run in the layer's order (object identity): compared as a set.
    std::vector<std::string> seen = callsOf("key");
    for (const char* kind : {"char", "wheel"})
        for (const std::string& call : callsOf(kind)) seen.push_back(call);
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {"char a", "key 31 1", "wheel 120"};
    EXPECT_EQ(expected, seen);
}

TEST_F(GWENSceneGLTest, KeyTranslationTable) {
    struct Case {
        int engine, toolkit;
    } cases[] = {{eng::KEY_RETURN, 1},   {eng::KEY_NUMPADENTER, 1}, {eng::KEY_BACK, 2},     {eng::KEY_DELETE, 3},
                 {eng::KEY_LEFT, 4},     {eng::KEY_RIGHT, 5},       {eng::KEY_RSHIFT, 6},   {eng::KEY_TAB, 7},
                 {eng::KEY_SPACE, 8},    {eng::KEY_HOME, 9},        {eng::KEY_END, 10},     {eng::KEY_RCONTROL, 11},
                 {eng::KEY_UP, 12},      {eng::KEY_DOWN, 13},       {eng::KEY_ESCAPE, 14},  {eng::KEY_RMENU, 15},
                 {eng::KEY_LMETA, 16},   {0, 150},                  {1, 151},               {eng::KEY_ZERO, 162},
                 {eng::KEY_MINUS, 163},  {eng::KEY_EQUALS, 164},    {eng::KEY_A, eng::KEY_A}};
    for (const Case& c : cases) EXPECT_EQ(c.toolkit, GameClient::gwenKeyOf(c.engine)) << c.engine;
    // Goes through the codes below 150: each must come out as one of the toolkit's 1 to 16, as
    // itself, or raised by 150. Code 1, for example, gives 151.
    for (int code = 0; code < 150; ++code) {
        const int translated = GameClient::gwenKeyOf(code);
        if (translated >= 1 && translated <= 16) continue;
        EXPECT_TRUE(translated == code || translated == code + 150) << code;
        EXPECT_FALSE(translated >= 1 && translated <= 16) << code;
    }
}

TEST_F(GWENSceneGLTest, GamepadButtonsNotifyOnPressOnlyAndAHeldStickKeepsReporting) {
    pad({{12, 1.0f}}); // XBOX_BUTTON_START
    frame();
    pad({});
    frame();
    // Press and release both reach the canvas, while the listener below hears of the press alone.
    std::vector<std::string> expected = {"pad 5 1", "pad 5 0"};
    EXPECT_EQ(expected, canvas->calls);
    EXPECT_EQ(1, listener->count);

    canvas->calls.clear();
    // Slot 0 is the x of axis 1. The stick is held over two frames without a new state and must be
    // reported in both, so that holding it keeps acting.
    pad({{0, 0.5f}});
    frame();
    frame();
    expected = {"axis 1 0.5 0", "axis 1 0.5 0"};
    EXPECT_EQ(expected, canvas->calls);

    // Letting go is itself a change that may be reported, so it gets its own frame and the calls
    // are cleared after it.
    pad({});
    frame();
    canvas->calls.clear();
    // Slots 2 and 3 are x and y of axis 2. So small a value counts as rest: it is reported when it
    // changes and not again in the second frame.
    pad({{2, 0.05f}, {3, 0.05f}}); // the right stick at rest
    frame();
    frame();
    expected = {"axis 2 0.05 0.05"}; // the change only
    EXPECT_EQ(expected, canvas->calls);

    pad({});
    frame();
    canvas->calls.clear();
    pad({{4, 1.0f}}); // XBOX_DPAD_LEFT
    frame();
    pad({});
    frame();
    // The pad's left is direction 1, again with a call for the press and one for the release.
    expected = {"dpad 1 1", "dpad 1 0"};
    EXPECT_EQ(expected, canvas->calls);
}

class RecordingTask : public GameClient::GameTask {
public:
    explicit RecordingTask(std::vector<std::string>& log) : log(log) {}
    void run(bool) override { log.push_back("task"); }
    // A reference to the test's own log, which must outlive the task.
    std::vector<std::string>& log;
};

// The menu hub as far as the scene calls it.
class RecordingHub : public GameClient::MenuPanel {
public:
    explicit RecordingHub(std::vector<std::string>& log) : log(log) {}
    GameClient::MainMenu* getMainMenu() override { return nullptr; }
    GameClient::LoadingPanel* getLoadingPanel() override { return nullptr; }
    GameClient::PlayMenu* getPlayMenu() override { return nullptr; }
    GameClient::FriendsFrame* getFriendsFrame() override { return nullptr; }
    GameClient::FriendChatManager* getFriendChatManager() override { return nullptr; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() override { return nullptr; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    void setCurrentPanel(GameClient::MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq&, int) override {}
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}
    // Writes the frame time with std::to_string. The expected line has to be built the same way to
    // match.
    void update(float time) override { log.push_back("hub " + std::to_string(time)); }
    std::vector<std::string>& log;
};

TEST_F(GWENSceneGLTest, EachFrameRunsTheHubThenTheInputThenTheTaskQueuesOnce) {
    std::vector<std::string> log;
    // The factory is static and is used by each scene made while it is set, not only by this one.
    GameClient::GWENScene::setMenuHubFactory(
        [&log](GameClient::GWENScene& made, GameClient::Client*, GameClient::GameWindow&) {
            // The scene is not deleted while the hub holds and drops a handle to it.
            { eng::Handle<GameClient::GWENScene> held(&made); }
            log.push_back("made");
            return eng::Handle<GameClient::MenuPanel>(new RecordingHub(log));
        });
    eng::Handle<GameClient::GWENScene> withHub(new GameClient::GWENScene(nullptr, *window));
    // Reset as soon as the scene has its hub: the lambda refers to this test's log and must not be
    // called by a scene of a later test.
    GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
    ASSERT_TRUE(withHub->getMenuHub());
    // One task in each of the two queues, so a single tick must log "task" twice. A queue run a
    // second time or left out would change the number of lines.
    window->getMainQueue()->enqueue(new RecordingTask(log));
    window->getLevelQueue()->enqueue(new RecordingTask(log));
    window->setScene(withHub.get());
    window->tick();
    // "made" comes from the constructor, before any tick. The hub's line must then stand ahead of
    // both tasks.
    const std::vector<std::string> expected = {"made", "hub " + std::to_string(window->getTimer()->getTimePerFrame()),
                                               "task", "task"};
    EXPECT_EQ(expected, log);
    EXPECT_TRUE(window->areTasksRun());
    // Takes the scene back from the window, which outlives this function, while the hub's
    // reference to the log is still valid.
    window->setScene(nullptr);
}

} // namespace gwenscenegltest
