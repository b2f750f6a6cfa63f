// The player's records as a crash, a full disk or a flipped byte leave them between two runs of the
// real executable: no damaged record stops SINGLE PLAYER, a damaged account is made anew around the
// player's progress, and a player whose progress could not be read is told so once, in the menus'
// message box.
#include "GamePlayer.h"

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace gamerecordstest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;

// Started over the folder, through the intro to SINGLE PLAYER, pressed.
void startAndLogIn(GamePlayer& player) {
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
}

// From the main menu: LOGOUT, confirmed, EXIT, and the process ends with 0.
void logOutAndExit(GamePlayer& player) {
    ASSERT_TRUE(player.click("Main/MinimalButton", "LOGOUT"));
    ASSERT_TRUE(player.click("", "YES"));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
    ASSERT_EQ(0, player.waitForExit(60)) << player.log();
}

// A whole run over `home`: logged in to the main menu, logged out and ended; the records are on disk.
void playToTheMenuAndExit(const std::string& home) {
    GamePlayer player(home);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(player));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
    ASSERT_NO_FATAL_FAILURE(logOutAndExit(player));
}

// The names in the player's own lobby panel: the player's, the main hero's and the alternate's.
std::vector<std::string> ownPanelNames(const GamePlayer& player) {
    std::vector<std::string> names;
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "MainPlayerPanel/NameLabel")) names.push_back(c.text);
    return names;
}

bool waitForHeroes(const GamePlayer& player, const std::string& main, const std::string& alternate, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        const std::vector<std::string> names = ownPanelNames(player);
        if (names.size() >= 3 && names[1] == main && names[2] == alternate) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// CREATE, START GAME: the player's lobby, its panel showing these heroes.
void openLobby(GamePlayer& player, const std::string& main, const std::string& alternate) {
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(player.waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30)) << player.log();
    ASSERT_TRUE(waitForHeroes(player, main, alternate, 10)) << ::testing::PrintToString(ownPanelNames(player));
}

// LEAVE LOBBY: back on the main menu, the record stored.
void leaveLobby(GamePlayer& player) {
    ASSERT_TRUE(player.click("Lobby/TeamFrame/Content/SpecialButton", "LEAVE LOBBY"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 30)) << player.log();
}

// The one record file of the kind ('a' account, 'p' player) in the player database under `home`.
std::string recordFile(const std::string& home, char kind) {
    const std::string folder = home + "/Brindlemoor/Thornquill/serverDB";
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 3 && name[0] == kind && name[1] == 's' && name.find('.') == std::string::npos)
                found = folder + "/" + name;
        }
        closedir(d);
    }
    return found;
}

void replaceFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class GameRecords : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

// The squire chosen as the main hero is the player's progress. The account file, cut short between
// two runs, is set aside and made anew around the player record: SINGLE PLAYER reaches the menus,
// no message box shows (nothing was lost), and the lobby still shows the squire first.
TEST_F(GameRecords, ADamagedAccountKeepsTheProgressOfThePlayer) {
    {
        GamePlayer player(home.path());
        ASSERT_NO_FATAL_FAILURE(startAndLogIn(player));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
        ASSERT_NO_FATAL_FAILURE(openLobby(player, "Knight", "Squire"));
        ASSERT_TRUE(player.click("MainPlayerPanel/MinimalButton", "CHANGE HERO"));
        ASSERT_TRUE(player.click("character.squire.01", "", 10));
        ASSERT_TRUE(player.click("CharacterConfigurator/StandardButton", "OK"));
        ASSERT_TRUE(waitForHeroes(player, "Squire", "Knight", 10)) << ::testing::PrintToString(ownPanelNames(player));
        ASSERT_NO_FATAL_FAILURE(leaveLobby(player));
        ASSERT_NO_FATAL_FAILURE(logOutAndExit(player));
    }
    const std::string account = recordFile(home.path(), 'a');
    ASSERT_FALSE(account.empty());
    const std::string stored = GamePlayer::readFile(account);
    const std::string truncated = stored.substr(0, stored.size() / 2);
    replaceFile(account, truncated);

    GamePlayer again(home.path());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(again));
    ASSERT_TRUE(again.waitFor("Main/MenuTab", "CREATE", 60)) << again.log();
    EXPECT_FALSE(again.waitFor("MessageDialog/TitleLabel", "", 3)) << "a message box over the menus";
    ASSERT_NO_FATAL_FAILURE(openLobby(again, "Squire", "Knight"));
    ASSERT_NO_FATAL_FAILURE(leaveLobby(again));
    ASSERT_NO_FATAL_FAILURE(logOutAndExit(again));
    const std::string log = again.log();
    EXPECT_NE(std::string::npos, log.find("cannot be read; it is set aside as damaged")) << log;
    EXPECT_EQ(std::string::npos, log.find("could not complete the request")) << log;
    EXPECT_EQ(truncated, GamePlayer::readFile(account + ".damaged"));
}

// Garbage in place of the player file between two runs: SINGLE PLAYER reaches the menus with a
// message box that says the saved progress could not be read and where the damaged file was kept;
// OK closes it, and the fresh player's lobby shows the default heroes.
TEST_F(GameRecords, ADamagedPlayerIsToldInAMessageBoxAfterTheLogin) {
    ASSERT_NO_FATAL_FAILURE(playToTheMenuAndExit(home.path()));
    const std::string file = recordFile(home.path(), 'p');
    ASSERT_FALSE(file.empty());
    const std::string garbage("\x7f\x01 not a record \xff", 19);
    replaceFile(file, garbage);

    GamePlayer again(home.path());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(again));
    Control title, message;
    ASSERT_TRUE(again.waitFor("MessageDialog/TitleLabel", "NOTICE", 60, &title)) << again.log();
    ASSERT_TRUE(again.waitFor("MessageDialog/MessageLabel", "", 5, &message));
    EXPECT_NE(std::string::npos, message.text.find("The saved progress could not be read")) << message.text;
    EXPECT_NE(std::string::npos, message.text.find(file + ".damaged")) << message.text;
    // The message names a folder of this run: it is masked.
    again.screenshot("records-player-damaged", "NOTICE", {gametest::ScreenRect{message.x, message.y, message.w, message.h}});
    ASSERT_TRUE(again.click("MessageDialog/StandardButton", ""));
    ASSERT_TRUE(again.waitForGone("MessageDialog/TitleLabel", 10));
    ASSERT_NO_FATAL_FAILURE(openLobby(again, "Knight", "Squire"));
    ASSERT_NO_FATAL_FAILURE(leaveLobby(again));
    ASSERT_NO_FATAL_FAILURE(logOutAndExit(again));
    const std::string log = again.log();
    EXPECT_NE(std::string::npos, log.find("Error: The player record of `s:")) << log;
    EXPECT_EQ(garbage, GamePlayer::readFile(file + ".damaged"));
}

// Two damages in a row keep two copies. The player file cut to half is set aside as ps….damaged,
// which the notice names; the fresh record that took its place, emptied between the next two runs,
// is set aside as ps….damaged.2, which the second notice names, and the half record is still there.
TEST_F(GameRecords, TwoDamagesInARowKeepACopyEach) {
    ASSERT_NO_FATAL_FAILURE(playToTheMenuAndExit(home.path()));
    const std::string file = recordFile(home.path(), 'p');
    ASSERT_FALSE(file.empty());
    const std::string stored = GamePlayer::readFile(file);
    const std::string half = stored.substr(0, stored.size() / 2);
    const struct {
        std::string bytes;
        std::string kept;
    } damages[] = {{half, file + ".damaged"}, {"", file + ".damaged.2"}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.kept);
        replaceFile(file, damage.bytes);
        GamePlayer again(home.path());
        ASSERT_NO_FATAL_FAILURE(startAndLogIn(again));
        Control message;
        ASSERT_TRUE(again.waitFor("MessageDialog/TitleLabel", "NOTICE", 60)) << again.log();
        ASSERT_TRUE(again.waitFor("MessageDialog/MessageLabel", "", 5, &message));
        EXPECT_NE(std::string::npos, message.text.find("The saved progress could not be read")) << message.text;
        // The name of this damage's copy ends the message (the first's is a prefix of the second's).
        const std::string named = "kept as " + damage.kept + ".";
        ASSERT_GE(message.text.size(), named.size()) << message.text;
        EXPECT_EQ(named, message.text.substr(message.text.size() - named.size())) << message.text;
        ASSERT_TRUE(again.click("MessageDialog/StandardButton", ""));
        ASSERT_TRUE(again.waitForGone("MessageDialog/TitleLabel", 10));
        ASSERT_TRUE(again.waitFor("Main/MenuTab", "CREATE", 30)) << again.log();
        ASSERT_NO_FATAL_FAILURE(logOutAndExit(again));
    }
    EXPECT_EQ(half, GamePlayer::readFile(file + ".damaged"));
    EXPECT_EQ(0, access((file + ".damaged.2").c_str(), F_OK));
    EXPECT_EQ("", GamePlayer::readFile(file + ".damaged.2"));
}

} // namespace gamerecordstest
