// The game as a player plays it: the real executable under the virtual display, driven with X
// input only, its screens compared with their references.
#include "FieldPlay.h"
#include "GamePlayer.h"
#include "RunLog.h"

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gameplaytest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::chooseMainHero;
using gametest::winTheField;
using gametest::passIntroAndStory;
using gametest::shown;
using gametest::waitOutTheLobbyIntoTheField;
using gametest::waitForLog;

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

// The wall-clock time, in milliseconds since the epoch, of the last log line that ends with
// `text`; -1 when there is none. Log lines start with "MM/DD/YY HH:MM:SS.mmm: " in local time.
long long lastLogLineTime(const std::string& log, const std::string& text) {
    const std::string::size_type at = log.rfind(text + "\n");
    if (at == std::string::npos) return -1;
    const std::string::size_type start = log.rfind('\n', at);
    const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, at - start);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, milli = 0;
    if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d.%d", &month, &day, &year, &hour, &minute, &second, &milli) != 7)
        return -1;
    std::tm when = std::tm();
    when.tm_year = year + 100;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&when)) * 1000 + milli;
}

long long wallMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The names in the player's own lobby panel, in order: the player's, the main hero's and the
// alternate's.
std::vector<std::string> ownPanelNames(const GamePlayer& player) {
    std::vector<std::string> names;
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "MainPlayerPanel/NameLabel")) names.push_back(c.text);
    return names;
}

// The main and alternate heroes as the player's panel shows them, once it does; the panel
// follows the lobby record that the server sends back (infoChanged), not the chooser.
bool waitForHeroes(const GamePlayer& player, const std::string& main, const std::string& alternate, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        const std::vector<std::string> names = ownPanelNames(player);
        if (names.size() >= 3 && names[1] == main && names[2] == alternate) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The hero waits at the entrance as an idle player does. Once the level has opened, the wolf
// sees it from the near end of its walk, runs at it and bites it down (the low-health overlay
// shows on the way) until it falls and the death menu says so.
bool fallToTheWolf(GamePlayer& player, int seconds) {
    return player.millisecondsUntil("GameMenu/TitleLabel", "YOU ARE DEAD", seconds, GamePlayer::clock::now()) >= 0;
}

// The death menu, photographed once the fallen hero lies still and the low-health overlay has
// faded, with the wolf standing over the hero; its countdown's line changes every second and is
// left out of the comparison. Then back to the checkpoint: the menu's CHECKPOINT when it offers
// one, else its countdown. The hero stands again at the entrance, for one of the player's lives,
// which the client's log counts (the game shows the count nowhere), and the menu goes.
void reviveAtTheCheckpoint(GamePlayer& player) {
    // The death greys the level over two seconds of the game's frames, which the listing calls
    // unsettled: longer than the fall (1.5 s) and the overlay's fade (a second) that begin with it.
    Control countdown;
    ASSERT_TRUE(player.waitForSettledScreen("GameMenu/TitleLabel", "YOU ARE DEAD", 30)) << player.log();
    std::vector<gametest::ScreenRect> moving;
    if (player.waitFor("GameMenu/CountdownLabel", "", 1, &countdown, 0))
        moving.push_back(gametest::ScreenRect{0, countdown.y, 1024, countdown.h});
    EXPECT_TRUE(player.screenshot("death-menu", "YOU ARE DEAD", moving)) << "the death menu went under the picture";
    Control checkpoint;
    if (player.waitFor("GameMenu/StandardButton", "CHECKPOINT", 1, &checkpoint, 0)) player.click(checkpoint);
    ASSERT_TRUE(player.waitForGone("GameMenu", 20)) << player.log();
    ASSERT_TRUE(waitForLog(player, "addLives: -1, lives now 2", 10)) << player.log();
}

// The player's hero within the middle 40 % of the window (1024 x 768, as the harness sets it) each
// way, once the camera has settled; its place is printed.
bool heroNearTheMiddle(GamePlayer& player) {
    const int width = 1024, height = 768;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!player.requestEntities(5)) return false;
        const std::vector<gametest::Entity> all = player.entities();
        const gametest::Entity* hero = nullptr;
        for (const gametest::Entity& e : all)
            if (e.name != "wolf") {
                hero = &e; // the characters come first: the player's hero
                break;
            }
        if (hero) {
            std::cout << "the hero stands at " << hero->x << ", " << hero->y << " of " << width << " x " << height
                      << std::endl;
            return std::abs(hero->x - width / 2) <= width / 5 && std::abs(hero->y - height / 2) <= height / 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The level's start countdown and the hero's regaining energy bar change from frame to frame.
const std::vector<gametest::ScreenRect> levelMoving{{740, 60, 284, 80}, {370, 740, 110, 28}};

// The player's hero as the listing has it, from fresh entity positions; false when none is listed.
bool ownHeroEntity(GamePlayer& player, gametest::Entity& hero) {
    if (!player.requestEntities(5)) return false;
    for (const gametest::Entity& e : player.entities())
        if (!e.hero.empty()) {
            hero = e;
            return true;
        }
    return false;
}

// The hero the player's character shows, from fresh entity positions; empty when none is listed.
std::string ownHero(GamePlayer& player) {
    gametest::Entity hero;
    return ownHeroEntity(player, hero) ? hero.hero : std::string();
}

bool waitForHero(GamePlayer& player, const std::string& hero, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (ownHero(player) == hero) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The countdown over the level's HUD ("GAME STARTS IN", then the seconds and "SECONDS" in gold, in
// the screen's upper right): the groups of gold columns there, told apart by a clear run of at
// least a third of the gold line's height (the letters of a word stand closer); 0 without gold.
int countdownGoldWords(const gametest::ScreenImage& image) {
    auto gold = [&](int x, int y) {
        const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return p[0] > 150 && p[1] > 110 && p[1] < p[0] && p[2] < 60;
    };
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height / 4; ++y)
        for (int x = image.width / 2; x < image.width; ++x)
            if (gold(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    if (top < 0) return 0;
    const int apart = std::max(3, (bottom - top + 1) / 3);
    int words = 0, clear = apart;
    for (int x = image.width / 2; x < image.width; ++x) {
        bool any = false;
        for (int y = top; y <= bottom && !any; ++y) any = gold(x, y);
        if (any && clear >= apart) ++words;
        clear = any ? 0 : clear + 1;
    }
    return words;
}

// TAB swaps the knight for the squire: the character shows the squire, and the HUD's TAB square
// the knight's portrait and the squire's health (the picture "level-swapped", once the swap's
// sparks about the hero have died down). Once the swap's cooldown (2 s of the game's time) has
// passed, TAB brings the knight back; a TAB before then only says it is too soon.
void swapHeroes(GamePlayer& player) {
    ASSERT_TRUE(waitForHero(player, "character.knight.01", 10)) << GamePlayer::readFile(player.listingPath());
    player.key("Tab");
    ASSERT_TRUE(waitForHero(player, "character.squire.01", 10)) << player.log();
    gametest::Entity hero;
    ASSERT_TRUE(ownHeroEntity(player, hero)) << GamePlayer::readFile(player.listingPath());
    const gametest::ScreenRect aboutTheHero{hero.x - 140, hero.y - 200, 280, 300};
    EXPECT_TRUE(player.waitForStillPicture("level-swapping", aboutTheHero, levelMoving, 30))
        << "the sparks about the hero never died down";
    player.screenshot("level-swapped", "", levelMoving);
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(40);
    bool back = false;
    while (!back && GamePlayer::clock::now() < deadline) {
        player.key("Tab");
        back = waitForHero(player, "character.knight.01", 10);
    }
    ASSERT_TRUE(back) << player.log();
}

// Escape opens the game menu; QUIT LEVEL and YES end the level, and the main menu shows again
// (the picture "main-after-quit").
void quitLevelToMainMenu(GamePlayer& player) {
    player.key("Escape");
    ASSERT_TRUE(player.click("GameMenu/StandardButton", "QUIT LEVEL", 10));
    ASSERT_TRUE(player.click("", "YES"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 30)) << player.log();
    ASSERT_TRUE(player.waitForSettled("Main/MenuTab", "CREATE", 10));
    EXPECT_TRUE(player.screenshot("main-after-quit", "CREATE")) << "the main menu moved under the picture";
}

// The player's figures in the results, as the statistics table lists them: strikes, hits and
// deaths. Three hits drove the wolf out (strikes that missed count too), and the fall to it is
// among the deaths.
void expectTheFightInTheResults(const GamePlayer& player, int deaths) {
    std::vector<std::string> figures;
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "StatsPanel/StatValueLabel")) figures.push_back(c.text);
    ASSERT_EQ(3u, figures.size()) << ::testing::PrintToString(figures);
    EXPECT_GE(std::atoi(figures[0].c_str()), 3) << "strikes";
    EXPECT_EQ("3", figures[1]) << "hits";
    EXPECT_EQ(std::to_string(deaths), figures[2]) << "deaths";
}

// Where the results list the hero's deaths, the last of the statistics' figures.
gametest::ScreenRect deathsFigure(const GamePlayer& player) {
    gametest::ScreenRect where{0, 0, 0, 0};
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "StatsPanel/StatValueLabel")) where = gametest::ScreenRect{c.x, c.y, c.w, c.h};
    return where;
}

// The results within a window of width x height, as the listing places them: every control of
// theirs inside it (the buttons whole), "GOALS" and each column header of the statistics inside its
// own table, and the goals, the statistics and the rewards strip standing as far in from the
// popup's left (its Main Menu button) as from its right (Next Level).
void expectTheResultsWithin(const GamePlayer& player, int width, int height) {
    const std::vector<Control> all = player.controls();
    auto find = [&all](const std::string& path, const std::string& text) {
        for (const Control& c : all)
            if (GamePlayer::endsWith(c.path, path) && (text.empty() || c.text == text)) return c;
        ADD_FAILURE() << path << " \"" << text << "\" is not listed";
        return Control();
    };
    auto inside = [](const Control& c, const Control& box) {
        return c.x >= box.x && c.y >= box.y && c.x + c.w <= box.x + box.w && c.y + c.h <= box.y + box.h;
    };
    Control window;
    window.w = width;
    window.h = height;
    int listed = 0;
    for (const Control& c : all) {
        if (c.path.compare(0, 13, "EndGamePanel/") != 0) continue;
        ++listed;
        EXPECT_TRUE(inside(c, window)) << c.path << " \"" << c.text << "\" at " << c.x << "," << c.y << " " << c.w
                                       << "x" << c.h;
    }
    EXPECT_GT(listed, 20) << GamePlayer::readFile(player.listingPath());
    const Control goals = find("EndGamePanel/GoalsPanel", ""), table = find("EndGamePanel/StatsPanel", "");
    const Control strip = find("EndGamePanel/RewardsPanel", "");
    const Control mainMenu = find("EndGamePanel/StandardButton", "Main Menu");
    const Control nextLevel = find("EndGamePanel/StandardButton", "Next Level");
    EXPECT_TRUE(inside(find("GoalsPanel/HeaderLabel", "GOALS"), goals));
    for (const char* header : {"PLAYER", "STRIKES", "HITS", "DEATHS"})
        EXPECT_TRUE(inside(find("StatsPanel/FieldNameLabel", header), table)) << header;
    EXPECT_EQ(goals.x - mainMenu.x, nextLevel.x + nextLevel.w - (table.x + table.w));
    EXPECT_EQ(strip.x - mainMenu.x, nextLevel.x + nextLevel.w - (strip.x + strip.w));
}

// The lines of the level's chat window, as the listing shows them while it is open, that hold
// `text`.
int chatLinesWith(const GamePlayer& player, const std::string& text) {
    int lines = 0;
    for (const Control& c : player.controls())
        if (c.path.find("ChatWindow/") != std::string::npos && GamePlayer::endsWith(c.path, "FeedMessage") &&
            c.text.find(text) != std::string::npos)
            ++lines;
    return lines;
}

// How often the log holds `text`.
int occurrences(const std::string& log, const std::string& text) {
    int count = 0;
    for (std::string::size_type at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// The process's resident anonymous memory in KiB (its heap and its own mappings, not the pages of
// the libraries' code that it happens to touch), from /proc/<pid>/status; -1 when unreadable.
long residentAnonymousKiB(pid_t pid) {
    std::istringstream status(GamePlayer::readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 8, "RssAnon:") == 0) return std::atol(line.c_str() + 8);
    return -1;
}

// The resident anonymous memory once it has settled: the medians of two successive three-second
// windows of readings within 512 KiB of each other (blocks of a streamed sound come and go between
// readings; what a level left behind for a while, sounds kept after their last use among it, has
// gone by then). -1 when it did not settle within `seconds`; the readings are printed then.
long settledMemoryKiB(const GamePlayer& player, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    const std::size_t window = 12; // readings 250 ms apart
    std::vector<long> readings;
    long previous = -1;
    while (GamePlayer::clock::now() < deadline) {
        readings.push_back(residentAnonymousKiB(player.processId()));
        if (readings.back() < 0) return -1;
        if (readings.size() % window == 0) {
            std::vector<long> last(readings.end() - window, readings.end());
            std::nth_element(last.begin(), last.begin() + window / 2, last.end());
            const long median = last[window / 2];
            if (previous >= 0 && std::abs(median - previous) <= 512) return median;
            previous = median;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::cout << "memory readings (KiB): " << ::testing::PrintToString(readings) << std::endl;
    return -1;
}

// From the main menu: CREATE and START GAME open a lobby of the field, ENTER LEVEL, LAUNCH and START
// put the hero in it.
void enterTheField(GamePlayer& player) {
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(player.click("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30)) << player.log();
    ASSERT_TRUE(player.click("LoadingPanel/SpecialButton", "LAUNCH", 90)) << player.log();
    ASSERT_TRUE(player.click("GameMenu/StandardButton", "START", 60)) << player.log();
    ASSERT_TRUE(player.waitForGone("GameMenu", 10));
}

// The results' Main Menu, pressed until the main menu shows: the button waits for the server to
// name the next lobby and for the presentations to end.
bool resultsToMainMenu(GamePlayer& player, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (!player.click("EndGamePanel/StandardButton", "Main Menu", 10)) continue;
        if (player.waitFor("Main/MenuTab", "CREATE", 5)) return true;
    }
    return false;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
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
    EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(player.log()));
}

// Level after level: each lobby entered (the one START GAME opens, and the next one that the
// results join unseen) is announced once in the chat that every level's chat window shows, and
// the memory the process holds in the main menu stays flat from the second level on.
TEST_F(Game, LevelAfterLevelEachLobbyIsAnnouncedOnceAndTheMemoryStaysFlat) {
    GamePlayer player(home.path());
    // glibc keeps the large blocks a level freed resident for later use and by default raises its
    // threshold for giving such blocks back with every one freed, which moves the resident
    // memory by megabytes between equal levels; with the threshold fixed, what a level freed goes
    // back to the system, and the resident memory follows what the process holds.
    player.addEnvironment("GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();

    const int levels = 4;
    // What a level may leave in the menus beyond the second level's: new shader variants that a
    // fight happens to need, caches of bounded size (rendered texts, sounds) filling up.
    const long toleranceKiB = 6 * 1024;
    std::vector<long> memory;
    for (int level = 1; level <= levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_NO_FATAL_FAILURE(enterTheField(player));
        // The in-process server's line for each lobby the player has entered; the chat, opened
        // with Enter, has one entry line for each.
        const int lobbies = occurrences(player.log(), ": connected to level server\n");
        EXPECT_EQ(2 * level - 1, lobbies) << "a lobby from START GAME each time, and one joined after each win";
        player.key("Return");
        int lines = -1;
        const auto until = GamePlayer::clock::now() + std::chrono::seconds(10);
        while (GamePlayer::clock::now() < until && (lines = chatLinesWith(player, "has entered the lobby")) != lobbies)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(lobbies, lines) << GamePlayer::readFile(player.listingPath());
        player.key("Escape");
        ASSERT_TRUE(player.waitForGone("ChatTextBox", 10)) << GamePlayer::readFile(player.listingPath());

        ASSERT_TRUE(winTheField(player, 180)) << player.log();
        ASSERT_TRUE(resultsToMainMenu(player, 60)) << player.log();
        memory.push_back(settledMemoryKiB(player, 90));
        ASSERT_GT(memory.back(), 0) << "the memory never settled";
        std::cout << "level " << level << ": " << memory.back() << " KiB resident anonymous memory in the main menu"
                  << std::endl;
    }
    for (int level = 3; level <= levels; ++level)
        EXPECT_LE(memory[level - 1], memory[1] + toleranceKiB)
            << "level " << level << " left " << memory[level - 1] - memory[1] << " KiB more than the second";

    logoutAndExit(player);
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
    EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(player.log()));
}

// Full screen on the 5:4 desktop (the virtual display's 1280 x 1024), where the results once came
// out wider than the screen ("GOALS" read "S", Main Menu and Next Level were slivers in its corners):
// they lie within it as the menus before them do, and Main Menu takes the player back.
TEST_F(Game, FullScreenOnA5To4DesktopTheResultsFitTheScreen) {
    GamePlayer player(home.path());
    // After the harness's window settings, so that these are the ones in force.
    player.writeSettings("displaymode=FULLSCREEN\nscreenwidth=1280\nscreenheight=1024\n");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
    ASSERT_NO_FATAL_FAILURE(enterTheField(player));
    ASSERT_TRUE(winTheField(player, 180)) << player.log();
    ASSERT_TRUE(player.waitFor("EndGamePanel/XPLabel/Label", "500", 30)) << player.log();
    // Next Level reads so (after its loading dots) once the server has named the next lobby.
    ASSERT_TRUE(player.waitFor("EndGamePanel/StandardButton", "Next Level", 30)) << player.log();
    Control panel;
    ASSERT_TRUE(player.waitForSettled("EndGamePanel", "", 10, &panel));
    ASSERT_EQ(1280, panel.w) << "the results cover the whole screen";
    ASSERT_EQ(1024, panel.h);
    expectTheResultsWithin(player, 1280, 1024);
    EXPECT_TRUE(player.screenshot("results-5x4", "YOU WIN!")) << "the results moved under the picture";
    ASSERT_TRUE(resultsToMainMenu(player, 60)) << player.log();
    logoutAndExit(player);
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
    EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(player.log()));
}

TEST_F(Game, SinglePlayerShowsEachScreenAndASecondRunKeepsTheAccount) {
    {
        // The lobby's own log says when it opens the level; the level callback's, what a life
        // spent leaves.
        GamePlayer player(home.path(), "log4j.logger.com.corvane.server.lobby.LobbyI=DEBUG\n"
                                       "log4j.logger.com.corvane.client.contract.LevelCallbackI=DEBUG\n");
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
        // "LOGGING IN - PLEASE WAIT" shows for a few frames only (the in-process server runs
        // already, and the login over loopback follows within milliseconds), too short for a
        // picture through F12.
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

        // CREATE and START GAME: the field's lobby, its countdown running.
        ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
        ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
        Control enter;
        ASSERT_TRUE(player.waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30, &enter))
            << player.log();
        ASSERT_TRUE(waitForHeroes(player, "Knight", "Squire", 10))
            << ::testing::PrintToString(ownPanelNames(player));
        player.screenshot("lobby");
        // The squire for the main slot swaps the two heroes, and the knight again swaps them back.
        ASSERT_NO_FATAL_FAILURE(chooseMainHero(player, "character.squire.01"));
        ASSERT_TRUE(waitForHeroes(player, "Squire", "Knight", 10))
            << ::testing::PrintToString(ownPanelNames(player));
        ASSERT_NO_FATAL_FAILURE(chooseMainHero(player, "character.knight.01"));
        ASSERT_TRUE(waitForHeroes(player, "Knight", "Squire", 10))
            << ::testing::PrintToString(ownPanelNames(player));

        // ENTER LEVEL: the loading panel with the field's picture offers LAUNCH once the level has
        // loaded; LAUNCH shows the level under its start menu.
        ASSERT_TRUE(player.waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 10, &enter));
        const GamePlayer::clock::time_point entered = GamePlayer::clock::now();
        player.click(enter);
        const long loadedMs = player.millisecondsUntil("LoadingPanel/SpecialButton", "LAUNCH", 60, entered);
        ASSERT_GE(loadedMs, 0) << player.log();
        // The panel waits for LAUNCH, so a picture taken while something still moved is taken again.
        Control launch;
        ASSERT_TRUE(gametest::waitForLaunch(player, 60, &launch)) << player.log();
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            ASSERT_TRUE(player.waitForSettled("LoadingPanel/SpecialButton", "LAUNCH", 30, &launch));
            caught = player.screenshot("loading", "LoadingPanel");
        }
        EXPECT_TRUE(caught) << "the loading panel never held still for its picture";
        const GamePlayer::clock::time_point launched = GamePlayer::clock::now();
        player.click(launch);
        const long firstFrameMs = player.millisecondsUntil("GameMenu/StandardButton", "START", 60, launched);
        ASSERT_GE(firstFrameMs, 0) << player.log();
        std::cout << "ENTER LEVEL press to the level loaded (LAUNCH offered): " << loadedMs
                  << " ms; LAUNCH press to the level's first frame: " << firstFrameMs
                  << " ms; together, the wait for the player's LAUNCH left out: " << loadedMs + firstFrameMs << " ms"
                  << std::endl;

        // START: the start menu goes and the level plays under its HUD.
        ASSERT_TRUE(player.click("GameMenu/StandardButton", "START"));
        ASSERT_TRUE(player.waitForGone("GameMenu", 10));
        ASSERT_TRUE(player.waitForSettled("", "", 10));
        player.screenshot("level");
        // The camera frames the hero: with the pointer where START left it, the hero stands near
        // the middle of the picture, the field around it in view.
        EXPECT_TRUE(heroNearTheMiddle(player)) << GamePlayer::readFile(player.listingPath());
        // "49 SECONDS", two words in gold, not "49SECONDS".
        gametest::ScreenImage level;
        ASSERT_TRUE(gametest::readScreen(player.picture("level"), level));
        EXPECT_EQ(2, countdownGoldWords(level)) << "the countdown's seconds and the word SECONDS";

        ASSERT_NO_FATAL_FAILURE(swapHeroes(player));

        // The player quits the level for the main menu and goes back in through a new lobby.
        ASSERT_NO_FATAL_FAILURE(quitLevelToMainMenu(player));
        const std::string::size_type secondLobby = player.log().size();
        ASSERT_NO_FATAL_FAILURE(waitOutTheLobbyIntoTheField(player));

        // The game is open to other players until the lobby's countdown ends ("GAME STARTS IN"
        // over the HUD, or in the lobby): only then does the level open and the wolf hunt. A slash
        // before that only spends the hero's energy.
        ASSERT_TRUE(waitForLog(player, ": level unlocked", 75, secondLobby)) << player.log();
        // The idle hero falls to the wolf, and comes back at the checkpoint for a life.
        ASSERT_TRUE(fallToTheWolf(player, 60)) << player.log();
        ASSERT_NO_FATAL_FAILURE(reviveAtTheCheckpoint(player));
        // The hero fights the wolf: three strikes drive it out, and the field is won. On a slow
        // machine the wolf may fell the hero again first; it gets up at the checkpoint and fights on.
        int fallsInTheFight = 0;
        ASSERT_TRUE(gametest::winTheField(player, 120, &fallsInTheFight)) << player.log();
        // The results: goals, statistics and the strike's 500 XP presented and counted onto the
        // total, then still.
        ASSERT_TRUE(player.waitFor("EndGamePanel/XPLabel/Label", "500", 30)) << player.log();
        ASSERT_TRUE(player.waitForSettled("EndGamePanel/TitleLabel", "YOU WIN!", 10));
        EXPECT_TRUE(shown(player, "GoalItem/DescriptionLabel", "Drive the wolf out of the field."));
        EXPECT_TRUE(shown(player, "StatsPanel/PlayerNameLabel", "Player"));
        ASSERT_TRUE(player.waitFor("EndGamePanel/StandardButton", "Next Level", 5));
        expectTheResultsWithin(player, 1024, 768);
        expectTheFightInTheResults(player, 1 + fallsInTheFight);
        // A fall in the fight changes the deaths' figure, and only it, from the reference picture.
        std::vector<gametest::ScreenRect> changed;
        if (fallsInTheFight > 0) changed.push_back(deathsFigure(player));
        EXPECT_TRUE(player.screenshot("results", "YOU WIN!", changed)) << "the results moved under the picture";
        ASSERT_TRUE(player.click("EndGamePanel/StandardButton", "Main Menu"));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 30)) << player.log();
        player.screenshot("main-after-level");
        logoutAndExit(player);
        ASSERT_EQ(0, player.waitForExit(60)) << player.log();
        EXPECT_NE(std::string::npos, player.log().find("Creating new account")) << player.log();
        // A whole single-player run: nothing that looks like trouble without being trouble.
        EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(player.log()));
    }
    // The client's own line for the press ("OnConnect", a Debug line of its connection control)
    // marks when the press reached the program: the X input's delivery (xdotool's start, 0.1 to
    // 0.5 s on a loaded machine) is the harness's, not the client's.
    GamePlayer again(home.path(), "log4j.logger.com.corvane.client.Client=DEBUG\n");
    const std::string before = again.log();
    again.start();
    ASSERT_TRUE(again.findWindow(60));
    ASSERT_TRUE(passIntroAndStory(again));
    // The player's time from the press to the main menu (its first frame in the listing), against
    // the server's own time for that login (from the session's create to the initialize answer),
    // both printed. The in-process server started while the login screen showed.
    Control single;
    ASSERT_TRUE(again.waitFor("Login/ButtonBox/SpecialButton", "SINGLE PLAYER", 30, &single));
    const GamePlayer::clock::time_point pressed = GamePlayer::clock::now();
    again.click(single);
    const long harnessMs = again.millisecondsUntil("Main/MenuTab", "CREATE", 60, pressed);
    const long long menuShown = wallMilliseconds();
    ASSERT_GE(harnessMs, 0) << again.log();
    logoutAndExit(again);
    EXPECT_EQ(0, again.waitForExit(60));
    // The log starts anew with each run, or goes on after the first one's lines.
    std::string second = again.log();
    if (second.compare(0, before.size(), before) == 0) second.erase(0, before.size());
    const std::string::size_type press = second.find(": Debug: OnConnect\n");
    ASSERT_NE(std::string::npos, press) << second;
    const std::string::size_type started = second.find(": Starting collocated server\n");
    EXPECT_LT(started, press) << "the server started only at the press";
    EXPECT_GT(second.find(": Starting collocated server\n", started + 1), press) << "started again for the press";
    const long long pressTime = lastLogLineTime(second.substr(0, second.find('\n', press) + 1), ": Debug: OnConnect");
    ASSERT_GT(pressTime, 0) << second;
    const long clientMs = static_cast<long>(menuShown - pressTime);
    const double serverMs = serverLoginMilliseconds(second);
    std::cout << "SINGLE PLAYER press to main menu: " << clientMs << " ms (" << harnessMs
              << " ms with the X input's delivery); the server's create to initialize answer: " << serverMs << " ms"
              << std::endl;
    ASSERT_GT(serverMs, 0.0) << second;
    std::cout << "ratio: " << static_cast<double>(clientMs) / serverMs << std::endl;
    EXPECT_EQ(std::string::npos, second.find("Creating new account")) << second;
    EXPECT_NE(std::string::npos, second.find("Creating session")) << second;
    EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(second));
}

} // namespace gameplaytest

