// The real executable in its run tree under the virtual display, as a player starts it.
#include "ClientFixture.h"
#include "support/MachineLacks.h"
#include "support/StartFailureMessage.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clientsmoketest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

class ClientSmoke : public ClientFixture {
protected:
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
    }
    void TearDown() override {
        if (pid > 0) testsupport::endChild(pid, SIGKILL, std::chrono::seconds(10));
    }

    // The settings of a start, with the control listing that the window writes once it has drawn
    // a frame: the sign that its loop runs.
    void writeSettingsWithListing(const std::string& settings) {
        writeSettings(settings + "Test.ControlListing=" + dir.file("controls.txt") + "\n");
    }
    bool waitForFirstFrame() {
        const std::string listing = dir.file("controls.txt");
        return testsupport::eventually([&] { return access(listing.c_str(), F_OK) == 0; });
    }

    // Starts the executable in the build folder, where its run tree lies.
    void start() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, THQ_EXECUTABLE_DIR);
        char* argv[] = {const_cast<char*>(THQ_EXECUTABLE), nullptr};
        ASSERT_EQ(0, posix_spawn(&pid, THQ_EXECUTABLE, &actions, nullptr, argv, environ));
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit code once the process has ended within `seconds`; -1 when it has not (or it did
    // not exit normally).
    int waitForExit(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    bool waitForLog(const std::string& text, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static std::string lastLine(const std::string& text) {
        const std::string::size_type end = text.find_last_not_of("\r\n");
        if (end == std::string::npos) return std::string();
        const std::string::size_type newline = text.rfind('\n', end);
        const std::string::size_type begin = newline == std::string::npos ? 0 : newline + 1;
        return text.substr(begin, end + 1 - begin);
    }

    pid_t pid = -1;
};

TEST_F(ClientSmoke, StartsAndEndsCleanlyOnSigterm) {
    writeSettingsWithListing(clienttest::WINDOWED_SETTINGS);
    start();
    ASSERT_TRUE(waitForLog("Client starting up", 60)) << log();
    // The signal finds the loop running.
    ASSERT_TRUE(waitForFirstFrame()) << log();
    ASSERT_EQ(0, kill(pid, SIGTERM));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(0, waitForExit(10));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));

    const std::string text = log();
    const std::string last = lastLine(text);
    const std::string farewell = "Client starting shutting down";
    EXPECT_TRUE(last.size() >= farewell.size() && last.compare(last.size() - farewell.size(), farewell.size(), farewell) == 0)
        << text;
    EXPECT_NE(std::string::npos, settings().find("runStatus=0")) << settings();
    // The interface sounds found their meta data (read before them at start-up).
    EXPECT_EQ(std::string::npos, text.find("cannot find meta data")) << text;
}

// The game's window cannot be made, but the failed start's message box opens on the display all the
// same: the player closes it and the program ends with 1. The log tells the reason once, plainly.
TEST_F(ClientSmoke, AWindowThatCannotBeMadeExitsOne) {
    writeSettings("screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\nvsync=0\n");
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "none-such");
    start();
    EXPECT_TRUE(testsupport::closeStartFailureMessage(60, [this] { return log(); })) << log();
    EXPECT_EQ(1, waitForExit(60));
    const std::string text = log();
    const std::string reason = "Video init failed! (none-such not available)";
    EXPECT_NE(std::string::npos, text.find(": Error: The game cannot start: " + reason + "\n")) << text;
    EXPECT_EQ(text.find(reason), text.rfind(reason)) << "once:\n" << text;
    EXPECT_EQ(std::string::npos, text.find(" : 0 : ")) << "no stack:\n" << text;
}

// A misspelled display mode used to end every start this way; it is dropped with a Warn that
// names it, and the game starts in the default mode.
TEST_F(ClientSmoke, AMisspelledDisplayModeIsWarnedOfAndTheGameStarts) {
    writeSettingsWithListing("screenauto=1\ndisplaymode=WINDOWD\nscreenwidth=1024\nscreenheight=768\nvsync=0\n");
    start();
    ASSERT_TRUE(waitForLog("Client starting up", 60)) << log();
    EXPECT_NE(std::string::npos, log().find("Setting displaymode=WINDOWD cannot be read")) << log();
    ASSERT_TRUE(waitForFirstFrame()) << log();
    ASSERT_EQ(0, kill(pid, SIGTERM));
    EXPECT_EQ(0, waitForExit(10)) << log();
    EXPECT_EQ(std::string::npos, log().find("Exception during creation of window")) << log();
}

} // namespace clientsmoketest
