// The game as a player plays it: the real executable under the virtual display, driven with X
// input only, its screens compared with their references.
#include "GamePlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace gameplaytest {

using gametest::Control;
using gametest::GamePlayer;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Intro and opening story: a key once the preload is done ends the intro, and each key turns a
// page of the story, until the login screen's buttons show.
bool passIntroAndStory(GamePlayer& player) {
    for (int i = 0; i < 60; ++i) {
        if (player.waitFor("Login/ButtonBox/SpecialButton", "SINGLE PLAYER", 1)) return true;
        player.key("space");
    }
    return false;
}

// From the main menu: LOGOUT, confirmed, then EXIT on the login screen.
void logoutAndExit(GamePlayer& player) {
    ASSERT_TRUE(player.click("Main/MinimalButton", "LOGOUT"));
    ASSERT_TRUE(player.click("", "YES"));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
}

// The server's own time for the last login in the log, from the session's create to its
// initialize answer, in milliseconds; -1 when the log has none.
double serverLoginMilliseconds(const std::string& log) {
    const std::string mark = ": initialize answered ";
    const std::string::size_type at = log.rfind(mark);
    if (at == std::string::npos) return -1.0;
    return std::atof(log.c_str() + at + mark.size());
}

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
    }
    testsupport::TempDir home;
};

// scripts/play as written in the README, with its install and build steps finding nothing to do.
TEST_F(Game, ThePlayCommandReachesTheMainMenuAndExitsZero) {
    const char* script = std::getenv("THQ_PLAY_SCRIPT");
    if (!script || !*script) GTEST_SKIP() << "THQ_PLAY_SCRIPT names scripts/play";
    GamePlayer player(home.path());
    player.start(script);
    ASSERT_TRUE(player.findWindow(300)) << player.log();
    ASSERT_TRUE(player.waitFor("Intro", "", 60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
    logoutAndExit(player);
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
}

TEST_F(Game, SinglePlayerShowsEachScreenAndASecondRunKeepsTheAccount) {
    {
        GamePlayer player(home.path());
        player.start();
        ASSERT_TRUE(player.findWindow(60)) << player.log();
        // The logo stands still once it has faded in and the preload's "Loading" line (shown
        // only while the preload takes that long) has gone; a key then ends the intro.
        ASSERT_TRUE(player.waitFor("Intro", "", 60)) << player.log();
        ASSERT_TRUE(player.waitForGone("Intro/LoadingLabel", 60)) << player.log();
        ASSERT_TRUE(player.waitForSettled("Intro", "", 60)) << player.log();
        player.screenshot("logo");
        player.key("space");
        // The story's first page, held whole while its narration plays.
        ASSERT_TRUE(player.waitForSettled("Narrative", "", 30)) << player.log();
        EXPECT_TRUE(player.screenshot("story", "Narrative")) << "the page turned before its picture";
        ASSERT_TRUE(passIntroAndStory(player)) << player.log();
        player.screenshot("login");
        // "LOGGING IN - PLEASE WAIT" shows for a frame or two only (the press itself starts the
        // in-process server, and the login over loopback follows within milliseconds), too short
        // for a picture through F12.
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
        player.screenshot("main-create");

        ASSERT_TRUE(player.click("Main/MinimalButton", "OPTIONS"));
        ASSERT_TRUE(player.click("", "VIDEO"));
        ASSERT_TRUE(player.waitFor("Video", "", 30));
        player.screenshot("options-video");
        ASSERT_TRUE(player.click("", "CANCEL"));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "HEROES", 30));

        ASSERT_TRUE(player.click("Main/MenuTab", "HEROES"));
        player.screenshot("heroes");
        logoutAndExit(player);
        ASSERT_EQ(0, player.waitForExit(60)) << player.log();
        EXPECT_NE(std::string::npos, player.log().find("Creating new account")) << player.log();
    }
    GamePlayer again(home.path());
    const std::string before = again.log();
    again.start();
    ASSERT_TRUE(again.findWindow(60));
    ASSERT_TRUE(passIntroAndStory(again));
    // The player's time from the press to the main menu, against the server's own time for that
    // login (from the login request's arrival to the initialize answer), both printed. The press
    // also starts the in-process server, which the server's own time does not hold.
    Control single;
    ASSERT_TRUE(again.waitFor("Login/ButtonBox/SpecialButton", "SINGLE PLAYER", 30, &single));
    const GamePlayer::clock::time_point pressed = GamePlayer::clock::now();
    again.click(single);
    const long clientMs = again.millisecondsUntil("Main/MenuTab", "CREATE", 60, pressed);
    ASSERT_GE(clientMs, 0) << again.log();
    logoutAndExit(again);
    EXPECT_EQ(0, again.waitForExit(60));
    const double serverMs = serverLoginMilliseconds(again.log());
    std::cout << "SINGLE PLAYER press to main menu: " << clientMs << " ms; the server's create to initialize answer: "
              << serverMs << " ms" << std::endl;
    ASSERT_GT(serverMs, 0.0) << again.log();
    std::cout << "ratio: " << static_cast<double>(clientMs) / serverMs << std::endl;
    // The log starts anew with each run, or goes on after the first one's lines.
    std::string second = again.log();
    if (second.compare(0, before.size(), before) == 0) second.erase(0, before.size());
    EXPECT_EQ(std::string::npos, second.find("Creating new account")) << second;
    EXPECT_NE(std::string::npos, second.find("Creating session")) << second;
}

} // namespace gameplaytest
