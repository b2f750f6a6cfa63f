// The desktop window under a display (a virtual one in CI): its client area and class, the swap
// interval, screenshots, mouse and keyboard events pushed into its pump, focus, confinement,
// cursors and the failures it reports. Skipped without a display.
#include "client/GameWindowWin32.h"

#include "client/MouseManagerWin32.h"
#include "util/Configuration.h"

#include <eng/CanvasRenderer>
#include <eng/ContextCapabilities>
#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/GL>
#include <eng/Image>
#include <eng/ImageUtils>
#include <eng/InputStream>
#include <eng/ResourceSource>
#include <eng/Buffer>
#include <eng/Display>
#include <eng/InputWrappers>
#include <eng/Key>
#include <eng/MouseCursor>
#include <eng/Renderer>
#include <eng/Scene>

#include "WindowFixture.h"
#include "support/MachineLacks.h"
#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <regex>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using GameClient::GameWindowServices;
using GameClient::GameWindowWin32;

namespace win32windowtest {

// Runs the window against a live SDL video driver and GL context. The fixture opens a window from
// a properties string, a test pushes SDL events into the queue and calls tick(), and the outcome
// is read from the engine's input wrappers, from SDL or from the window itself. The SDL queue, the
// input wrappers and the current GL api are shared by the whole process, so open() drains and
// resets the input before a test adds its own. Frames are observed by putting a counting GLApi in
// place for a scope. A test that opens a second window drops the first handle beforehand.
const char* const WINDOWED = "screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\n";

// Forwards every call to the GL backend.
class ForwardingGL : public eng::GLApi {
public:
    // Only a reference is kept, so next has to outlive this object.
    explicit ForwardingGL(eng::GLApi& next) : m_next(next) {}
#define THQ_FORWARD_GL_METHOD(ret, method, entry, params, args) \
    ret method params override { return m_next.method args; }
    // Expands the macro above once for each entry of the engine's function list, so a subclass
    // overrides only the calls it wants to observe.
    ENG_GL_FUNCTIONS(THQ_FORWARD_GL_METHOD)
#undef THQ_FORWARD_GL_METHOD

private:
    eng::GLApi& m_next;
};

// Counts glFinish on the way.
class FinishCountingGL : public ForwardingGL {
public:
    explicit FinishCountingGL(eng::GLApi& next) : ForwardingGL(next) {}
    // The call still reaches the driver after being counted, so the frame runs as it would without
    // the counter.
    void finish() override {
        ++finishes;
        ForwardingGL::finish();
    }
    int finishes = 0;
};

// Its lower half in another colour, so that a picture shows which way up it is.
class HalfScene : public eng::Scene {
public:
    // The size is fixed here and does not follow the window; it has to match the drawable for the
    // halves to be equal.
    HalfScene(int width, int height) : m_width(width), m_height(height) {}
    bool render(eng::Renderer& renderer) override {
        // A clear ignores the viewport but obeys the scissor, so without this test the whole frame
        // would turn green.
        eng::gl().enable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom: with a height of 768 this covers rows 0 to 383, the
        // lower half of the picture.
        eng::gl().scissor(0, 0, m_width, m_height / 2);
        eng::gl().clearColor(0.0f, 1.0f, 0.0f, 1.0f);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        // The scissor test is lasting GL state; left on, it would confine later clears to the
        // lower half as well.
        eng::gl().disable(GL_SCISSOR_TEST);
        // The clear colour is lasting state too. Putting the renderer's own back keeps the green
        // out of the next full clear.
        const eng::ColorRGBA& c = renderer.clearColor;
        eng::gl().clearColor(c.r, c.g, c.b, c.a);
        return true;
    }
    void update(float, float) override {}

private:
    int m_width;
    int m_height;
};

class GameWindowWin32Test : public windowtest::WindowFixture {
protected:
    void SetUp() override {
        // An empty DISPLAY counts as none. This runs before any window is built, so a machine
        // without a display never reaches SDL.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) THQ_MACHINE_LACKS("no display");
    }
    void TearDown() override { window = nullptr; }

    // Opens a window from the given properties. The configuration has to be in services before the
    // constructor gets it, and construction and open() are separate steps that can each throw.
    void open(const std::string& properties) {
        services.configuration = configure(properties);
        window = new GameWindowWin32(nullptr, services);
        window->open();
        // Whatever the display sent on showing the window (focus, the pointer's entry) is taken
        // before a test pushes its own events.
        for (int i = 0; i < 3; ++i) window->tick();
        // The wrapper objects are temporaries: the queues they reset are the same ones that
        // keyEvents() and mouseStates() later read through wrappers of their own.
        eng::ExternalKeyboardWrapper().initialize();
        eng::ExternalMouseWrapper().initialize();
    }
    // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // an error. A failed assertion leaves only this helper; the test itself goes on.
    void push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)); }
    // On a display shared with other tests the window may have lost the focus to another one;
    // input counts only while it has it. Pushed before a test's own events, this is read first.
    void pushFocus() { push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)); }
    // Builds an event addressed to the open window, with the remaining fields zero. Nothing is
    // sent until it goes through push().
    SDL_Event windowEvent(Uint8 kind) {
        SDL_Event e = SDL_Event();
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window->getSDLWindow());
        e.window.event = kind;
        return e;
    }
    // The pressed state follows from the type, so the two cannot disagree. The key symbol comes
    // from the current keyboard layout and may differ from the scancode's letter.
    SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode) {
        SDL_Event e = SDL_Event();
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window->getSDLWindow());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        return e;
    }
    // Takes x and y in SDL's window coordinates, with the origin at the top left and y growing
    // downwards. The button is always the left one.
    SDL_Event buttonEvent(Uint32 type, int x, int y) {
        SDL_Event e = SDL_Event();
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window->getSDLWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // Empties the engine's key queue in order of arrival, so a second call returns only what came
    // in since.
    static std::vector<eng::KeyEvent> keyEvents() {
        std::vector<eng::KeyEvent> events;
        eng::ExternalKeyboardWrapper keyboard;
        while (keyboard.hasEvents()) {
            eng::KeyEvent e;
            keyboard.popEvent(e);
            events.push_back(e);
        }
        return events;
    }
    static std::vector<eng::Handle<eng::MouseState> > mouseStates() {
        std::vector<eng::Handle<eng::MouseState> > states;
        eng::ExternalMouseWrapper mouse;
        while (mouse.hasStates()) states.push_back(mouse.popState());
        return states;
    }

    // Declared before window and therefore destroyed after it.
    GameWindowServices services;
    eng::Handle<GameWindowWin32> window;
};

TEST_F(GameWindowWin32Test, WindowedClientAreaIsTheConfiguredSizeInAWindowOfItsClass) {
    open(WINDOWED);
    int w = 0, h = 0;
    SDL_GetWindowSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(768, h);
    // The drawable is measured in pixels and can differ from the window size on a scaled display,
    // so both are checked.
    SDL_GL_GetDrawableSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(768, h);
    // The largest size allowed is twice the configured one: 2 x 1024 = 2048 and 2 x 768 = 1536.
    SDL_GetWindowMaximumSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(2048, w);
    EXPECT_EQ(1536, h);
    EXPECT_EQ(std::string("Thornquill"), SDL_GetWindowTitle(window->getSDLWindow()));
    EXPECT_FALSE(window->isFullscreen());

    SDL_SysWMinfo info;
    // SDL reads the version out of the structure and refuses the query if it is not filled in
    // first.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->getSDLWindow(), &info));
    // The x11 member of the union is meaningful only for this subsystem, so the test has to stop
    // here for any other.
    ASSERT_EQ(SDL_SYSWM_X11, info.subsystem);
    XClassHint hint;
    ASSERT_NE(0, XGetClassHint(info.info.x11.display, info.info.x11.window, &hint));
    EXPECT_EQ(std::string("EngWindow"), hint.res_class);
    // XGetClassHint allocates both strings and leaves them to the caller to free.
    XFree(hint.res_name);
    XFree(hint.res_class);

    // Depth and stencil as the renderer's clear flags need them.
    int depth = 0, stencil = 0, doubleBuffer = 0;
    // These attributes are read from the current GL context, which open() has to have left
    // current.
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_EQ(24, depth);
    EXPECT_EQ(8, stencil);
    EXPECT_EQ(1, doubleBuffer);
    EXPECT_EQ(11, window->getCanvasRenderer()->clearFlags);
    EXPECT_TRUE(window->getRenderCapabilities());
    // As long as no scene is set, the renderer draws the window's empty scene.
    EXPECT_EQ(window->getEmptyScene().get(), window->getCanvasRenderer()->scene.get());
}

TEST_F(GameWindowWin32Test, VsyncDecidesTheSwapIntervalAndTheFinishBeforeEachSwap) {
    struct Case {
        const char* vsync;
        // Also gives the expected isVsync(): 1 stands for on, 0 for off.
        int finishesPerFrame;
    } cases[] = {{"vsync=0\n", 0}, {"vsync=1\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vsync);
        open(std::string(WINDOWED) + c.vsync);
        EXPECT_EQ(c.finishesPerFrame == 1, window->isVsync());
        // The interval is checked only with vsync off, since a driver may decline to wait for the
        // display.
        if (c.finishesPerFrame == 0) {
            EXPECT_EQ(0, SDL_GL_GetSwapInterval());
        }
        // Declared outside the block below so that the count can still be read once the real api
        // is back.
        FinishCountingGL counting(eng::glewGLApi());
        {
            eng::ScopedGLApi scoped(&counting);
            for (int i = 0; i < 3; ++i) window->tick();
        }
        // Three ticks make three swaps: 3 x 1 = 3 finishes with vsync, 3 x 0 = 0 without.
        EXPECT_EQ(3 * c.finishesPerFrame, counting.finishes);
        window = nullptr;
    }
}

TEST_F(GameWindowWin32Test, F12SavesTheFrameAsAnRgbPngNamedAfterTheLocalTime) {
    open(WINDOWED);
    testsupport::TempDir shots;
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    // The picture is written to the working directory, so the test moves into an empty folder of
    // its own, where whatever appears comes from the screenshot.
    ASSERT_EQ(0, chdir(shots.path().c_str()));

    eng::Handle<HalfScene> scene = new HalfScene(1024, 768);
    window->setScene(scene.get());
    // On the 0 to 255 scale this is 51, 102, 153, the values expected near the top of the picture.
    window->getCanvasRenderer()->renderer->setClearColor(eng::ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    window->tick();
    window->tick();
    // Taken before the key is pushed; the date and hour in the file's name are compared with it.
    const std::time_t before = std::time(nullptr);
    // What a player's file watcher sees of the folder meanwhile.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_LE(0, watcher);
    // The watch goes on the current folder, so it has to follow the chdir, and it has to precede
    // the key press or the first events would be lost.
    ASSERT_LE(0, inotify_add_watch(watcher, ".", IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO));
    // Also while the window is in the background.
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Queued behind the focus loss, so the same tick handles the key when the window already
    // counts as being in the background.
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12));
    window->tick();
    std::vector<std::string> names;
    if (DIR* folder = opendir(".")) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    // Goes back before the checks that follow, so that a failing one does not leave later tests in
    // the temporary folder.
    ASSERT_EQ(0, chdir(previous));
    // The picture alone: nothing of its writing is left beside it.
    ASSERT_EQ(1u, names.size()) << ::testing::PrintToString(names);

    // A watcher of "*.png" never meets a half-written picture: the picture's name only arrives
    // with the rename of the whole file.
    std::vector<std::string> pngEvents;
    // The bytes are read as inotify_event structures below, so the buffer needs their alignment.
    alignas(inotify_event) char events[64 * 1024];
    // The descriptor does not block: once the events are used up, read returns -1 and the loop
    // ends.
    for (ssize_t n; (n = read(watcher, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            // The name is present only when len is not zero. It is padded with null characters, so
            // it is taken as a C string and not by len.
            const std::string name = event->len ? event->name : "";
            if (name == names[0]) pngEvents.push_back(event->mask & IN_MOVED_TO ? "moved in" : "written");
            // Records vary in length: the fixed header is followed by len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    // Exactly one event may carry the final name. A picture written in place would add a "written"
    // entry for its creation, each modification and its closing.
    EXPECT_EQ(std::vector<std::string>{"moved in"}, pngEvents);

    std::tm local = std::tm();
    localtime_r(&before, &local);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[0], m,
                                 std::regex("screenshot \\((\\d+)-(\\d+)-(\\d+)\\) \\((\\d+)-(\\d+)-(\\d+)-(\\d+)\\)\\.png")))
        << names[0];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The minutes and seconds in
    // the name only have to be digits.
    EXPECT_EQ(local.tm_year + 1900, std::stoi(m[1]));
    EXPECT_EQ(local.tm_mon + 1, std::stoi(m[2]));
    EXPECT_EQ(local.tm_mday, std::stoi(m[3]));
    EXPECT_EQ(local.tm_hour, std::stoi(m[4]));
    EXPECT_LT(std::stoi(m[7]), 1000);

    // Read back as stored: the file's first row is the picture's top row.
    eng::Handle<eng::RawImage> image =
        eng::ImageUtils::readPNG(eng::FileResourceSource(shots.file(names[0])).openStream(), false);
    ASSERT_TRUE(image);
    EXPECT_EQ(eng::ImageDataFormat::RGB, image->getDataFormat());
    ASSERT_EQ(1024, image->getWidth());
    ASSERT_EQ(768, image->getHeight());
    const unsigned char* pixels = image->getData(0);
    // Allows a difference of 3 in each channel, so that rounding between the float colour and the
    // stored byte does not matter.
    auto near = [](const unsigned char* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    // Row 10, column 512, at 3 bytes a pixel without row padding: (10 x 1024 + 512) x 3 = 32256.
    const unsigned char* top = pixels + (10 * 1024 + 512) * 3;
    // Row 757 is ten rows above the last one, 767, and so lies well inside the green half.
    const unsigned char* bottom = pixels + (757 * 1024 + 512) * 3;
    EXPECT_TRUE(near(top, 51, 102, 153)) << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
    EXPECT_TRUE(near(bottom, 0, 255, 0)) << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);
}

TEST_F(GameWindowWin32Test, ClicksArriveWithTheEnginesBottomLeftOrigin) {
    open(WINDOWED);
    pushFocus();
    // The y coordinate is turned over as height minus y: 0 becomes 768 - 0 = 768, and 767 becomes
    // 768 - 767 = 1.
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, 0, 0));
    push(buttonEvent(SDL_MOUSEBUTTONUP, 0, 767));
    window->tick();
    // What the display itself sends meanwhile (other windows on a shared display move the
    // pointer) is read after the events pushed before the pump.
    std::vector<eng::Handle<eng::MouseState> > states = mouseStates();
    // A lower bound, because the display may add states of its own; only the first two are known
    // to be the test's.
    ASSERT_LE(2u, states.size());
    EXPECT_EQ(0, states[0]->getX());
    EXPECT_EQ(768, states[0]->getY());
    EXPECT_EQ(eng::MOUSE_BUTTON_HELD, states[0]->getButtonState(1));
    // Only the button of the event changes; the other stays up.
    EXPECT_EQ(eng::MOUSE_BUTTON_UP, states[0]->getButtonState(2));
    EXPECT_EQ(1, states[1]->getY());
    EXPECT_EQ(eng::MOUSE_BUTTON_UP, states[1]->getButtonState(1));
}

TEST_F(GameWindowWin32Test, FocusLossReleasesTheKeysHeld) {
    open(WINDOWED);
    pushFocus();
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
    // No key-up for W is pushed, so the release expected below has to come from the window's
    // handling of this event.
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Keys in the background are not seen.
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A));
    window->tick();
    std::vector<eng::KeyEvent> events = keyEvents();
    // W pressed and W released come first, in this order; anything further may come from the
    // display itself.
    ASSERT_LE(2u, events.size());
    EXPECT_EQ(eng::KEY_W, events[0].code);
    EXPECT_EQ(eng::KEY_PRESSED, events[0].kind);
    EXPECT_EQ(eng::KEY_W, events[1].code);
    EXPECT_EQ(eng::KEY_RELEASED, events[1].kind);
    for (size_t i = 2; i < events.size(); ++i) EXPECT_NE(eng::KEY_A, events[i].code);
    // Besides the queued release, the engine's held state for the key must be cleared, or W would
    // still count as held for code that polls it.
    EXPECT_FALSE(eng::ExternalKeyboardWrapper::isKeyFlagged(eng::KEY_W));
}

TEST_F(GameWindowWin32Test, QuitAndCloseSetTheQuitFlagAndStopTheSwaps) {
    struct Case {
        const char* name;
        // True pushes SDL's application-wide quit, false a close request for this window; both
        // must end the same way.
        bool quitEvent;
    } cases[] = {{"quit", true}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(WINDOWED);
        if (c.quitEvent) {
            SDL_Event e = SDL_Event();
            e.type = SDL_QUIT;
            push(e);
        } else {
            push(windowEvent(SDL_WINDOWEVENT_CLOSE));
        }
        // Queued behind the quit to show where the pump stops.
        push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q));
        window->tick();
        EXPECT_TRUE(window->isQuit());
        // The pump stops at the quit; nothing after it is taken.
        EXPECT_TRUE(keyEvents().empty());
        FinishCountingGL counting(eng::glewGLApi());
        eng::ScopedGLApi scoped(&counting);
        window->swapBuffers();
        EXPECT_EQ(0, counting.finishes);
        // What the pump left behind stays in SDL's queue and would be read by the window of the
        // next round.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        window = nullptr;
    }
}

TEST_F(GameWindowWin32Test, ConfinementFollowsTheSettingAndComesBackWithTheFocus) {
    open(WINDOWED);
    window->setMouseCaptured(true);
    // SDL returns null when the pointer is not confined, so the pointer has to be checked before
    // its fields are read.
    const SDL_Rect* rect = SDL_GetWindowMouseRect(window->getSDLWindow());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(0, rect->x);
    EXPECT_EQ(0, rect->y);
    EXPECT_EQ(1024, rect->w);
    EXPECT_EQ(768, rect->h);

    // The confinement is lifted directly in SDL, without the window knowing, so it can only return
    // through the window's handling of the focus event.
    SDL_SetWindowMouseRect(window->getSDLWindow(), nullptr);
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    window->tick();
    EXPECT_NE(nullptr, SDL_GetWindowMouseRect(window->getSDLWindow()));

    window->setMouseCaptured(false);
    EXPECT_EQ(nullptr, SDL_GetWindowMouseRect(window->getSDLWindow()));
    window = nullptr;

    open(std::string(WINDOWED) + "mouseCapture=0\n");
    // With the setting off the request is accepted but confines nothing.
    window->setMouseCaptured(true);
    EXPECT_EQ(nullptr, SDL_GetWindowMouseRect(window->getSDLWindow()));
    EXPECT_FALSE(window->isCursorClipped());
}

// The byte count is passed apart from the size so that a case can hold too little data. A full
// RGBA image of 32 x 32 needs 32 x 32 x 4 = 4096 bytes. The pixel contents do not matter here.
eng::Handle<eng::Image> cursorImage(eng::ImageDataFormat format, int size, size_t bytes) {
    eng::ByteBufferHandle buffer = new eng::Buffer<unsigned char>(bytes);
    return new eng::RawImage(format, eng::ImageDataType::UnsignedByte, size, size, buffer);
}

TEST_F(GameWindowWin32Test, OnlyA32By32RgbaImageMakesACursor) {
    open(WINDOWED);
    // An unchecked cast, which relies on this window's mouse manager being a MouseManagerWin32.
    GameClient::MouseManagerWin32& mice = static_cast<GameClient::MouseManagerWin32&>(*window->getMouseManager());
    eng::Handle<eng::MouseCursor> hand =
        new eng::MouseCursor("hand", cursorImage(eng::ImageDataFormat::RGBA, 32, 4096), 3, 4);
    mice.setCursor(hand);
    EXPECT_EQ(hand.get(), mice.getCurrent().get());
    ASSERT_NE(nullptr, hand->getNativeHandle());
    EXPECT_EQ(hand->getNativeHandle(), SDL_GetCursor());

    // Each image breaks one condition. The 16 x 16 and 64 x 64 ones have all their data (1024 and
    // 16384 bytes), the RGB one has its 32 x 32 x 3 = 3072, and the last has 100 bytes instead of
    // 4096.
    struct Case {
        const char* name;
        eng::Handle<eng::Image> image;
    } cases[] = {
        {"no image", nullptr},
        {"16 x 16", cursorImage(eng::ImageDataFormat::RGBA, 16, 1024)},
        {"64 x 64", cursorImage(eng::ImageDataFormat::RGBA, 64, 16384)},
        {"RGB", cursorImage(eng::ImageDataFormat::RGB, 32, 3072)},
        {"short data", cursorImage(eng::ImageDataFormat::RGBA, 32, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Handle<eng::MouseCursor> bad = new eng::MouseCursor(c.name, c.image);
        // A refused cursor gets no native handle and leaves the previous one both current and on
        // screen.
        mice.setCursor(bad);
        EXPECT_EQ(nullptr, bad->getNativeHandle());
        EXPECT_EQ(hand.get(), mice.getCurrent().get());
        EXPECT_EQ(hand->getNativeHandle(), SDL_GetCursor());
    }
    // The pointer entering shows the current cursor again.
    SDL_SetCursor(SDL_GetDefaultCursor());
    // SDL shows its default cursor at this point, so the check below holds only if the enter event
    // sets the current one again.
    push(windowEvent(SDL_WINDOWEVENT_ENTER));
    window->tick();
    EXPECT_EQ(hand->getNativeHandle(), SDL_GetCursor());

    // Null is a valid request, unlike an unusable image: it clears the current cursor instead of
    // keeping the last one.
    mice.setCursor(nullptr);
    EXPECT_EQ(nullptr, mice.getCurrent().get());
    EXPECT_NE(hand->getNativeHandle(), SDL_GetCursor());
}

TEST_F(GameWindowWin32Test, SetCursorPositionMovesThePointerToAPointOfTheClientArea) {
    open(WINDOWED);
    ASSERT_TRUE(window->getMouseManager()->isSetPositionSupported());
    window->getMouseManager()->setCursorPosition(100, 200);
    int left = 0, top = 0, x = 0, y = 0;
    SDL_GetWindowPosition(window->getSDLWindow(), &left, &top);
    // This asks the display for the pointer's place, not SDL's record of past events, so no tick
    // is needed. Global coordinates are the window's position plus the point in the client area.
    SDL_GetGlobalMouseState(&x, &y);
    EXPECT_EQ(left + 100, x);
    EXPECT_EQ(top + 200, y);
}

TEST_F(GameWindowWin32Test, ApplyDisplayModeTakesTheNewSettings) {
    open(WINDOWED);
    // The same object the window was given: the setters change only the configuration, and
    // applyDisplayMode() then carries the values over to the window.
    eng::Handle<GameClient::Configuration> config = services.configuration;
    config->setScreenWidth(800);
    config->setScreenHeight(600);
    config->setDisplayMode(GameClient::DisplayMode::BORDERLESS_WINDOWED);
    config->setVsync(false);
    window->applyDisplayMode(true, true);
    window->tick();
    int w = 0, h = 0;
    SDL_GetWindowSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(800, w);
    EXPECT_EQ(600, h);
    // The limit moves with the new size, again at twice the value: 1600 x 1200.
    SDL_GetWindowMaximumSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(1600, w);
    EXPECT_EQ(1200, h);
    EXPECT_NE(0u, SDL_GetWindowFlags(window->getSDLWindow()) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(800, window->getCanvasRenderer()->width);
    EXPECT_EQ(600, window->getCanvasRenderer()->height);
    EXPECT_FALSE(window->isVsync());
    EXPECT_EQ(0, SDL_GL_GetSwapInterval());
    // Clicks flip against the new height (what the display sent on the move is dropped first).
    eng::ExternalMouseWrapper().initialize();
    pushFocus();
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, 0, 0));
    window->tick();
    std::vector<eng::Handle<eng::MouseState> > states = mouseStates();
    ASSERT_LE(1u, states.size());
    // 600 - 0 = 600; a height kept from before the change would give 768.
    EXPECT_EQ(600, states[0]->getY());
}

// The window manager (here the X server itself, as a tiling manager would) resizes the window:
// the picture takes the new drawable size, the mouse is mapped through the new height, and the
// size the player configured stays.
TEST_F(GameWindowWin32Test, AForcedResizeMakesThePictureFillTheNewDrawable) {
    open(WINDOWED);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->getSDLWindow(), &info));
    ASSERT_EQ(SDL_SYSWM_X11, info.subsystem);
    // Sent to the X server directly, so neither the window nor SDL's size calls know of it until
    // the server's event arrives.
    XResizeWindow(info.info.x11.display, info.info.x11.window, 1200, 900);
    // Waits until the server has processed the request; the loop below then only has to pump the
    // notification.
    XSync(info.info.x11.display, False);
    // Ends as soon as the width arrives and gives up after 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && window->getWidth() != 1200; ++i) {
        window->tick();
        SDL_Delay(10);
    }
    ASSERT_EQ(1200, window->getWidth());
    EXPECT_EQ(900, window->getHeight());
    EXPECT_EQ(1200, eng::screenWidth);
    EXPECT_EQ(900, eng::screenHeight);
    EXPECT_EQ(1200, window->getCanvasRenderer()->width);
    EXPECT_EQ(900, window->getCanvasRenderer()->height);
    // The frame is drawn over all of it.
    window->tick();
    GLint viewport[4] = {0, 0, 0, 0};
    // Read after one more tick, so it is the viewport of a frame drawn at the new size.
    eng::gl().getIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(1200, viewport[2]);
    EXPECT_EQ(900, viewport[3]);
    // The forced size must not be written back, or the next start would use it in place of the
    // player's choice.
    EXPECT_EQ(1024, services.configuration->getProperties()->getPropertyAsInt("screenwidth"));

    eng::ExternalMouseWrapper().initialize();
    pushFocus();
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, 0, 0));
    window->tick();
    std::vector<eng::Handle<eng::MouseState> > states = mouseStates();
    ASSERT_LE(1u, states.size());
    // 900 - 0 = 900, where the configured height would have given 768.
    EXPECT_EQ(900, states[0]->getY());
}

// The display's own size is among the sizes offered, on a 5:4 desktop too (the test command's
// display is 1280 x 1024).
TEST_F(GameWindowWin32Test, TheDesktopsOwnSizeIsOffered) {
    open(WINDOWED);
    SDL_DisplayMode desktop;
    ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &desktop));
    if (desktop.w < 1024 || desktop.h < 720) GTEST_SKIP() << "a display below 1024 x 720 offers nothing";
    const std::vector<std::pair<int32_t, int32_t> >& modes = window->getDisplayModes();
    EXPECT_NE(modes.end(), std::find(modes.begin(), modes.end(), std::make_pair(desktop.w, desktop.h)))
        << desktop.w << "x" << desktop.h;
}

TEST_F(GameWindowWin32Test, FailuresToMakeTheWindowThrow) {
    services.configuration = configure(WINDOWED);
    {
        // The variable is changed for this block only. The video driver is chosen while the window
        // is constructed, so it has to be set before that.
        testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "none-such");
        EXPECT_THROW(GameWindowWin32(nullptr, services), eng::Exception);
    }
    // No display to open: SDL takes its offscreen driver by itself, where the game would run
    // unseen; asked for by name, that driver serves.
    {
        testsupport::ScopedEnv noX("DISPLAY");
        testsupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
        testsupport::ScopedEnv noDriver("SDL_VIDEODRIVER");
        try {
            // Should throw before the next line; getting past it is the failure.
            GameWindowWin32 unseen(nullptr, services);
            ADD_FAILURE() << "a window without a display, on SDL's " << SDL_GetCurrentVideoDriver() << " driver";
        } catch (const eng::Exception& e) {
            EXPECT_NE(std::string::npos, e.message().find("cannot open a display")) << e.message();
        }
        // DISPLAY and WAYLAND_DISPLAY are still unset here, so only naming the driver makes the
        // difference. This guard goes before noDriver, which undoes the two changes to the
        // variable in reverse order.
        testsupport::ScopedEnv offscreen("SDL_VIDEODRIVER", "offscreen");
        EXPECT_NO_THROW(GameWindowWin32(nullptr, services));
    }
    // A size no window can have (loading would have dropped it from the file).
    services.configuration = configure(WINDOWED);
    // Written straight into the properties after configure(), so the value is still there when the
    // window reads it.
    services.configuration->getProperties()->setProperty("screenwidth", "-5");
    window = new GameWindowWin32(nullptr, services);
    // The constructor accepts the configuration; open() is what rejects the size, and it must
    // leave no SDL window behind.
    EXPECT_THROW(window->open(), eng::IllegalArgumentException);
    EXPECT_EQ(nullptr, window->getSDLWindow());
}

TEST_F(GameWindowWin32Test, AFailedDisplayModeChangeIsLoggedAndTheGameGoesOn) {
    // Has to exist before open(), since the message is logged while the window opens.
    testsupport::CaptureAppender capture;
    // No display offers 1000 x 700.
    open("screenauto=1\ndisplaymode=FULLSCREEN\nscreenwidth=1000\nscreenheight=700\n");
    EXPECT_TRUE(capture.contains("Change displaymode failed!"));
    // The failed change is not turned into windowed mode: the window still reports fullscreen,
    // keeps the configured 1000 x 700 and goes on ticking.
    EXPECT_TRUE(window->isFullscreen());
    window->tick();
    int w = 0, h = 0;
    SDL_GetWindowSize(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(1000, w);
    EXPECT_EQ(700, h);
}

} // namespace win32windowtest
