// The window's size and the settings file as a player meets them, through the real executable
// under the virtual display (1280 x 1024, a 5:4 desktop, in the test command): settings that used
// to stop the game, the README's keys for a window on a first start, a window resized from
// outside, and the video options on a desktop whose own shape the mode filter drops.
#include "GamePlayer.h"

#include "support/MachineLacks.h"

#include <gtest/gtest.h>
#include <skintool/SkinTheme.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace gamesettingstest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;
using gametest::waitForLog;
using gametest::ScreenImage;

// The window's own picture (F12), kept as <build>/game-screens/settings-<name>.png. These pictures
// are measured, not compared with references.
bool picture(GamePlayer& player, const std::string& name, ScreenImage& image) {
    std::vector<Control> shown;
    return player.capture("settings-" + name, image, shown);
}

// The part of a rectangle of the picture (top-left origin) that is not black.
double litFraction(const ScreenImage& image, int x0, int y0, int x1, int y1) {
    long lit = 0, all = 0;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
            const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            ++all;
            if (p[0] > 16 || p[1] > 16 || p[2] > 16) ++lit;
        }
    return all ? static_cast<double>(lit) / all : 0.0;
}

// The texts of the open drop-down list's entries, top to bottom.
std::vector<std::string> menuItems(const GamePlayer& player) {
    std::vector<Control> items;
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "MenuItem")) items.push_back(c);
    std::stable_sort(items.begin(), items.end(), [](const Control& a, const Control& b) { return a.y < b.y; });
    std::vector<std::string> texts;
    for (const Control& c : items) texts.push_back(c.text);
    return texts;
}

// The settings file written whole, with nothing of the harness's usual window settings; the
// control listing's key is a test hook, no display setting, and the free port of local play keeps
// the server the login screen starts off a game's.
void writeOwnSettings(const GamePlayer& player, const std::string& text) {
    std::ofstream out(player.folder() + "/tqv.properties", std::ios::trunc);
    out << text << "Test.ControlListing=" << player.listingPath() << "\nlocalPort=0\n";
}

class GameSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

// Each of these settings ended the game at every start, or every login; now each is dropped with
// a Warn naming it, and the game starts with the default.
TEST_F(GameSettings, EachUnreadableSettingIsWarnedOfAndTheGameStillReachesTheLoginScreen) {
    struct Case {
        const char* name;
        const char* line;
        const char* warning;
    } cases[] = {
        // Status 1 with no window, "unknown enumeration value" only in the log.
        {"display-mode", "displaymode=windowed\n", "Setting displaymode=windowed cannot be read"},
        // "bad window size": status 1.
        {"width", "screenwidth=0\n", "Setting screenwidth=0 cannot be read"},
        // After the harness's eight lines.
        {"garbage", "\x01\x7f garbage\x01\n", "line 9 dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir own;
        GamePlayer player(own.path());
        // After the harness's window settings, so that it is the one in force.
        player.writeSettings(c.line);
        player.start();
        ASSERT_TRUE(player.findWindow(60)) << player.log();
        ASSERT_TRUE(passIntroAndStory(player)) << player.log();
        EXPECT_TRUE(waitForLog(player, c.warning, 5)) << player.log();
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
        EXPECT_EQ(0, player.waitForExit(60)) << player.log();
    }

    // idleTimeout 0 logged the player out as idle at once: every single-player login failed with
    // "Could not connect to server!".
    GamePlayer player(home.path());
    player.writeSettings("idleTimeout=0\n");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    EXPECT_TRUE(waitForLog(player, "Setting idleTimeout=0 cannot be read", 5)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
    // Still logged in a while later: a pause for what must not come, the idle logout, which the
    // shortest idle time a setting can give (a second) would have brought by then.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 5)) << player.log();
    EXPECT_EQ(std::string::npos, player.log().find("Could not connect to server!")) << player.log();
    ASSERT_TRUE(player.click("Main/MinimalButton", "LOGOUT"));
    ASSERT_TRUE(player.click("", "YES"));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
}

// The README's keys for a window, on a first start (no "screenauto"): a 1024 x 768 window, not the
// desktop in full screen, and the file keeps them.
TEST_F(GameSettings, TheReadmesWindowKeysOpenA1024By768WindowOnTheFirstStart) {
    GamePlayer player(home.path());
    writeOwnSettings(player, "displaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\n");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ScreenImage image;
    ASSERT_TRUE(picture(player, "first-start-window", image));
    EXPECT_EQ(1024, image.width);
    EXPECT_EQ(768, image.height);
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
    const std::string saved = GamePlayer::readFile(player.folder() + "/tqv.properties");
    EXPECT_NE(std::string::npos, saved.find("displaymode=WINDOWED\n")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("FULLSCREEN")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("screenwidth=1280")) << saved;
}

// The window resized from outside, in the menus and in a level: the picture fills the new size
// (it stayed 1024 x 768 in the bottom-left corner with black bands above and to the right). The
// window stands at (128, 128) on the 1280 x 1024 display: the new sizes keep it on the display,
// where the pointer can reach all of it.
TEST_F(GameSettings, AResizedWindowsPictureFillsIt) {
    GamePlayer player(home.path());
    // A level's timeout whose milliseconds overflowed an int: the level is entered all the same.
    player.writeSettings("timeout.level=3000000\n");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();

    player.resizeWindow(1152, 864);
    // The main menu's right-hand buttons follow the new right edge.
    // A loaded machine may take its time over the layout.
    Control logout;
    for (const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(60);
         GamePlayer::clock::now() < deadline;) {
        ASSERT_TRUE(player.waitFor("Main/MinimalButton", "LOGOUT", 10, &logout));
        if (logout.x + logout.w > 1100) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(logout.x + logout.w, 1100) << "LOGOUT stayed at x " << logout.x;
    ScreenImage menu;
    ASSERT_TRUE(picture(player, "resized-menu", menu));
    ASSERT_EQ(1152, menu.width);
    ASSERT_EQ(864, menu.height);
    // The band to the right of the old 1024 x 768 and the one above it hold the menu's frames.
    EXPECT_GT(litFraction(menu, 1030, 300, 1140, 840), 0.5);
    EXPECT_GT(litFraction(menu, 20, 78, 1130, 94), 0.5);

    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    Control enter;
    ASSERT_TRUE(player.waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30, &enter)) << player.log();
    player.click(enter);
    // LAUNCH rises into place (and is enabled) over a few of the loading's slow frames.
    Control launch;
    ASSERT_TRUE(gametest::waitForLaunch(player, 60, &launch)) << player.log();
    player.click(launch);
    ASSERT_TRUE(player.click("GameMenu/StandardButton", "START", 60)) << GamePlayer::readFile(player.listingPath());
    ASSERT_TRUE(player.waitForGone("GameMenu", 10));

    player.resizeWindow(1120, 840);
    // The HUD's own canvas: the chat window centred on the new width.
    Control chat;
    for (const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(60);
         GamePlayer::clock::now() < deadline;) {
        ASSERT_TRUE(player.waitFor("ChatWindow", "", 10, &chat));
        if (chat.x == (1120 - chat.w) / 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ((1120 - chat.w) / 2, chat.x);
    ASSERT_TRUE(player.waitForSettled("", "", 10));
    ScreenImage level;
    ASSERT_TRUE(picture(player, "resized-level", level));
    ASSERT_EQ(1120, level.width);
    ASSERT_EQ(840, level.height);
    // The scene covers the bands above and to the right of the old picture.
    EXPECT_GT(litFraction(level, 0, 0, 1120, 70), 0.9);
    EXPECT_GT(litFraction(level, 1030, 0, 1120, 840), 0.9);
    // The HUD's plate, 480 wide, is centred on the new width: its right end reaches past where the
    // old one ended (752), in the skin's plate colour.
    const unsigned char* hud = &level.rgb[(static_cast<size_t>(840 - 15) * level.width + 790) * 3];
    const skintool::Rgba plate = skintool::theme::PLATE;
    EXPECT_LE(std::abs(hud[0] - plate.r) + std::abs(hud[1] - plate.g) + std::abs(hud[2] - plate.b), 24)
        << static_cast<int>(hud[0]) << " " << static_cast<int>(hud[1]) << " " << static_cast<int>(hud[2]);
    EXPECT_EQ(std::string::npos, player.log().find("Exception")) << player.log();
}

// OPTIONS -> VIDEO on the 1280 x 1024 desktop: "Other" is offered with the desktop's own size, and
// the window's aspect ratio lists the sizes a window may take.
TEST_F(GameSettings, OnA5To4DesktopTheVideoOptionsOfferSizesAndOther) {
    GamePlayer player(home.path());
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "OPTIONS"));
    ASSERT_TRUE(player.waitFor("Video", "", 30));
    // The windowed 1024 x 768 in 4:3 is chosen; a window may take the 4:3 sizes up to the
    // desktop's height.
    ASSERT_TRUE(player.click("Video/Combo", "1024x768", 10)) << GamePlayer::readFile(player.listingPath());
    ASSERT_TRUE(player.waitFor("MenuItem", "1280x960", 10));
    EXPECT_EQ((std::vector<std::string>{"1024x768", "1152x864", "1280x960"}), menuItems(player));
    ASSERT_TRUE(player.click("MenuItem", "1024x768"));
    // The aspect ratios: "Other" among them, and with it the desktop's own 1280 x 1024.
    ASSERT_TRUE(player.click("Video/Combo", "4:3"));
    ASSERT_TRUE(player.waitFor("MenuItem", "Other", 10)) << GamePlayer::readFile(player.listingPath());
    EXPECT_EQ((std::vector<std::string>{"4:3", "16:9", "16:10", "Other"}), menuItems(player));
    ScreenImage open;
    ASSERT_TRUE(picture(player, "video-aspect-ratios", open));
    ASSERT_TRUE(player.click("MenuItem", "Other"));
    ASSERT_TRUE(player.waitFor("Video/Combo", "1280x1024", 10)) << GamePlayer::readFile(player.listingPath());
    // In full screen too.
    ASSERT_TRUE(player.click("Video/Combo", "Window"));
    ASSERT_TRUE(player.click("MenuItem", "Fullscreen", 10));
    ASSERT_TRUE(player.waitFor("Video/Combo", "Fullscreen", 10));
    ASSERT_TRUE(player.waitFor("Video/Combo", "1280x1024", 10)) << GamePlayer::readFile(player.listingPath());
    ASSERT_TRUE(player.click("", "CANCEL"));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT", 30));
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
}

} // namespace gamesettingstest
