// The GUI toolkit's platform services on SDL, through the toolkit's own calls: the clipboard's
// text and the ten cursor kinds. They need a display (run under xvfb-run, as scripts/test does);
// without one they are skipped, as the drawing tests are.
#include "platform/GuiPlatform.h"

#include <Gwen/Platform.h>
#include <Gwen/Structures.h>

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <eng/Logger>

#include <SDL.h>

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace guiplatformtest {

// SDL's video subsystem, started once for the program as the client's window starts it, and kept
// until the process ends. Without a display SDL falls back to its offscreen driver, which has no
// system cursors and keeps the clipboard in the process: that counts as no display.
bool videoStarted(std::string* error) {
    static std::string failure;
    static const bool started = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            failure = SDL_GetError();
            return false;
        }
        const std::string driver = SDL_GetCurrentVideoDriver();
        if (driver != "offscreen" && driver != "dummy")
            return true;
        failure = "SDL's video driver is " + driver;
        return false;
    }();
    *error = failure;
    return started;
}

class GuiPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!videoStarted(&error))
            THQ_MACHINE_LACKS("no display: " + error);
        platform.reset(new Platform::GuiPlatform);
        previous = Gwen::Platform::SetBackend(platform.get());
    }
    void TearDown() override {
        platform.reset(); // takes itself out of the toolkit
        Gwen::Platform::SetBackend(previous);
    }

    std::unique_ptr<Platform::GuiPlatform> platform;
    Gwen::Platform::Backend* previous = nullptr;
};

TEST_F(GuiPlatformTest, ClipboardTextComesBackAsItWasSet) {
    const std::string texts[] = {
        "Change",
        "Grüße aus Brindlemoor: 12 € – 日本語 – 🗡", // two-, three- and four-byte UTF-8 sequences
        "two\nlines\tand a tab",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Gwen::Platform::SetClipboardText(text));
        EXPECT_EQ(text, Gwen::Platform::GetClipboardText());
        EXPECT_EQ(text, platform->GetClipboardText());
    }
    // The toolkit's clipboard holds text up to a terminating zero.
    ASSERT_TRUE(Gwen::Platform::SetClipboardText(std::string("kept\0dropped", 12)));
    EXPECT_EQ("kept", Gwen::Platform::GetClipboardText());
}

TEST_F(GuiPlatformTest, EachCursorKindShowsItsOwnSystemCursor) {
    std::set<SDL_Cursor*> made;
    for (int kind = Gwen::CursorType::Normal; kind <= Gwen::CursorType::Finger; ++kind) {
        SCOPED_TRACE(kind);
        SDL_Cursor* cursor = platform->cursorFor(static_cast<unsigned char>(kind));
        ASSERT_NE(nullptr, cursor);
        made.insert(cursor);
        SDL_ClearError();
        Gwen::Platform::SetCursor(kind);
        EXPECT_EQ(cursor, SDL_GetCursor());
        EXPECT_STREQ("", SDL_GetError());
    }
    EXPECT_EQ(10u, made.size()); // ten different cursors
}

TEST_F(GuiPlatformTest, AKindOutsideTheTenShowsTheArrow) {
    SDL_Cursor* arrow = platform->cursorFor(Gwen::CursorType::Normal);
    ASSERT_NE(nullptr, arrow);
    // The toolkit hands on the kind's low byte: 0x109 is the hand, 0x10a is out of range.
    const struct {
        unsigned int kind;
        int shown;
    } cases[] = {{10, Gwen::CursorType::Normal},   {255, Gwen::CursorType::Normal},
                 {0x10a, Gwen::CursorType::Normal}, {0x109, Gwen::CursorType::Finger}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Gwen::Platform::SetCursor(Gwen::CursorType::Wait);
        Gwen::Platform::SetCursor(c.kind);
        EXPECT_EQ(platform->cursorFor(static_cast<unsigned char>(c.shown)), SDL_GetCursor());
    }
    EXPECT_EQ(arrow, platform->cursorFor(10));
}

TEST_F(GuiPlatformTest, ShuttingDownFreesTheCursorsAndLeavesTheToolkit) {
    Gwen::Platform::SetCursor(Gwen::CursorType::Finger);
    ASSERT_EQ(platform->cursorFor(Gwen::CursorType::Finger), SDL_GetCursor());
    platform.reset();
    // SDL shows its default cursor again, and the toolkit no longer calls the freed backend.
    EXPECT_EQ(SDL_GetDefaultCursor(), SDL_GetCursor());
    EXPECT_EQ(nullptr, Gwen::Platform::GetBackend());
    Gwen::Platform::SetCursor(Gwen::CursorType::Beam);
    EXPECT_FALSE(Gwen::Platform::SetClipboardText("nowhere"));
    EXPECT_EQ(SDL_GetDefaultCursor(), SDL_GetCursor());
}

} // namespace guiplatformtest

namespace guiplatformtest {

// The failed start's message box does not wrap: its text is broken at blanks, a path standing
// alone where it is longer than a line.
TEST(GuiPlatformErrorMessage, TextIsBrokenAtBlanksIntoLinesOfTheWidth) {
    struct Case {
        const char* text;
        size_t width;
        const char* lines;
    } cases[] = {
        {"", 10, ""},
        {"fits in one", 11, "fits in one"},
        {"one word over", 10, "one word\nover"},
        {"cannot write /a/rather/long/path: full", 10, "cannot\nwrite\n/a/rather/long/path:\nfull"},
        {"its own\nbreaks stay", 20, "its own\nbreaks stay"},
        {"  blanks   between  ", 8, "blanks\nbetween"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.lines, Platform::wrapLines(c.text, c.width));
    }
}

// A box that cannot open (here: no display at all, as SDL would find an X server without the
// fonts its box draws with) leaves the player with nothing on the screen: the log says so, with
// SDL's reason.
TEST(GuiPlatformErrorMessage, ABoxThatCannotOpenIsWarnedOfWithSdlsReason) {
    testsupport::ScopedEnv noX("DISPLAY");
    testsupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
    testsupport::ScopedLogLevel warnings("com.corvane.client.platform.GuiPlatform", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    SDL_ClearError();
    ASSERT_FALSE(Platform::showErrorMessage("Thornquill cannot start", "the reason"));
    const std::string reason = SDL_GetError();
    EXPECT_FALSE(reason.empty());
    const std::vector<testsupport::CapturedLine> lines = capture.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    EXPECT_EQ("The message box \"Thornquill cannot start\" cannot open: " + reason, lines[0].message);
}

} // namespace guiplatformtest
