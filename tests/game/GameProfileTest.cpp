// The player's own profile as damage leaves it between two runs of the real executable: an id line
// that lost its '=' comes back from the one player's records, and a start that cannot go on says
// why in one plain line on standard error and in a message box, whose title the harness finds on
// the display and closes.
#include "GamePlayer.h"
#include "support/MachineLacks.h"
#include "support/StartFailureMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace gameprofiletest {

using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;

// A script that runs `command` (its last words: the executable) with standard error into `file`,
// under the same process id, as GamePlayer::start runs a script.
std::string wrapper(const std::string& folder, const std::string& command, const std::string& file) {
    const std::string path = folder + "/start.sh";
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\nexec " << command << " 2>'" << file << "'\n";
    out.close();
    chmod(path.c_str(), 0700);
    return path;
}

// The records in the folder's "serverDB"; dot-files (the running server's lock among them) are none.
std::set<std::string> recordFiles(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir((folder + "/serverDB").c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name[0] != '.') names.insert(name);
        }
        closedir(d);
    }
    return names;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class GameProfile : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

// The first run makes the player; between the runs the id's line loses its '='. The second run
// takes the id back from the records, says so in the log, logs in to the same account (no new
// one is made) and writes the line whole again.
TEST_F(GameProfile, AnIdLineWithoutItsEqualsSignLogsInToTheOldProgress) {
    std::string id;
    {
        GamePlayer player(home.path());
        player.start();
        ASSERT_TRUE(player.findWindow(60)) << player.log();
        ASSERT_TRUE(passIntroAndStory(player)) << player.log();
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
        ASSERT_TRUE(player.click("Main/MinimalButton", "LOGOUT"));
        ASSERT_TRUE(player.click("", "YES"));
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
        ASSERT_EQ(0, player.waitForExit(60)) << player.log();
        const std::string log = player.log();
        const std::string created = "Creating new account for `s:";
        const std::string::size_type at = log.find(created);
        ASSERT_NE(std::string::npos, at) << log;
        id = log.substr(at + created.size(), log.find('\'', at) - at - created.size());
    }
    const std::string folder = home.path() + "/Brindlemoor/Thornquill";
    const std::set<std::string> records = recordFiles(folder);
    ASSERT_EQ((std::set<std::string>{"as" + id, "ps" + id}), records);
    std::string settings = GamePlayer::readFile(folder + "/tqv.properties");
    ASSERT_NE(std::string::npos, settings.find("platform.userId=" + id + "\n")) << settings;
    replaceAll(settings, "platform.userId=" + id, "platform.userId " + id);
    std::ofstream(folder + "/tqv.properties", std::ios::trunc) << settings;

    GamePlayer again(home.path());
    again.start();
    ASSERT_TRUE(again.findWindow(60)) << again.log();
    ASSERT_TRUE(passIntroAndStory(again)) << again.log();
    ASSERT_TRUE(again.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(again.waitFor("Main/MenuTab", "CREATE", 60)) << again.log();
    ASSERT_TRUE(again.click("Main/MinimalButton", "LOGOUT"));
    ASSERT_TRUE(again.click("", "YES"));
    ASSERT_TRUE(again.click("Login/ButtonBox/SpecialButton", "EXIT"));
    ASSERT_EQ(0, again.waitForExit(60)) << again.log();
    const std::string log = again.log();
    EXPECT_NE(std::string::npos, log.find("user " + id + ", the one player with records in")) << log;
    EXPECT_EQ(std::string::npos, log.find("Creating new account")) << log;
    EXPECT_NE(std::string::npos, log.find("Creating session for s:" + id + "\n")) << log;
    EXPECT_EQ(records, recordFiles(folder));
    const std::string mended = GamePlayer::readFile(folder + "/tqv.properties");
    EXPECT_NE(std::string::npos, mended.find("platform.userId=" + id + "\n")) << mended;
    EXPECT_EQ(std::string::npos, mended.find("platform.userId " + id)) << mended;
}

// The same damage with no records, or with two players' records: nothing tells who the player is,
// so the game does not start. Standard error ends with the plain reason, the message box shows
// it, the log has it, and the file is left as it was.
TEST_F(GameProfile, AnIdLineThatNoRecordsTakeBackStopsTheStartWithTheReason) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        const char* reason;
    } cases[] = {
        {"none", {}, "no player records name the player"},
        {"several", {"ps7", "as7", "ps8"}, "holds the records of 2 players (7, 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir own;
        GamePlayer player(own.path());
        player.writeSettings("platform.userId 95250\n");
        const std::string folder = own.path() + "/Brindlemoor/Thornquill";
        if (!c.records.empty()) mkdir((folder + "/serverDB").c_str(), 0700);
        for (const std::string& name : c.records) std::ofstream(folder + "/serverDB/" + name) << "{}";
        const std::string before = GamePlayer::readFile(folder + "/tqv.properties");
        const std::string standardError = own.path() + "/stderr.txt";
        player.start(wrapper(own.path(), std::string("'") + THQ_EXECUTABLE + "'", standardError));
        const auto said = [&] { return player.log() + GamePlayer::readFile(standardError); };
        ASSERT_TRUE(testsupport::closeStartFailureMessage(60, said)) << "no message box showed\n"
            << GamePlayer::readFile(standardError) << player.log();
        ASSERT_EQ(1, player.waitForExit(30)) << GamePlayer::readFile(standardError);
        const std::string error = GamePlayer::readFile(standardError);
        const std::string title = testsupport::START_FAILURE_TITLE;
        const std::string line = title + ": platform.userId in " + folder + "/tqv.properties";
        const std::string::size_type at = error.rfind(line);
        ASSERT_NE(std::string::npos, at) << error;
        const std::string last = error.substr(at);
        EXPECT_NE(std::string::npos, last.find(c.reason)) << last;
        EXPECT_EQ(last.size() - 1, last.find('\n')) << "one line, and the last:\n" << error;
        EXPECT_EQ(std::string::npos, error.find("StartException")) << error;
        EXPECT_EQ(std::string::npos, error.find("invalid config file entry")) << "Ice's own warning:\n" << error;
        const std::string reason = last.substr(title.size() + 2, last.size() - title.size() - 3);
        EXPECT_NE(std::string::npos, player.log().find("The game cannot start: " + reason)) << player.log();
        EXPECT_EQ(before, GamePlayer::readFile(folder + "/tqv.properties"));
    }
}

// A brand-new profile on a full disk: the identity cannot be written, and the start says so in one
// plain line and in the message box (a file system of its own, filled, in a mount namespace).
TEST_F(GameProfile, ABrandNewProfileOnAFullDiskSaysWhyItCannotStart) {
    if (std::system("unshare --version >/dev/null 2>&1") != 0) THQ_MACHINE_LACKS("unshare is not installed");
    if (std::system("unshare -rm true 2>/dev/null") != 0) THQ_MACHINE_REFUSES("mount namespaces are refused here");
    GamePlayer player(home.path());
    const std::string standardError = home.path() + "/stderr.txt";
    // The per-user base folder becomes a small file system of its own, filled before the game
    // starts; the harness's settings lie hidden under it, so the profile is brand new.
    const std::string command =
        std::string("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"$LOCALAPPDATA\" && "
                    "dd if=/dev/zero of=\"$LOCALAPPDATA/filler\" bs=4k 2>/dev/null; exec \"$0\"' '") +
        THQ_EXECUTABLE + "'";
    player.start(wrapper(home.path(), command, standardError));
    const auto said = [&] { return player.log() + GamePlayer::readFile(standardError); };
    ASSERT_TRUE(testsupport::closeStartFailureMessage(60, said)) << "no message box showed\n"
        << GamePlayer::readFile(standardError) << player.log();
    ASSERT_EQ(1, player.waitForExit(30)) << GamePlayer::readFile(standardError);
    const std::string error = GamePlayer::readFile(standardError);
    const std::string line = std::string(testsupport::START_FAILURE_TITLE) + ": ";
    const std::string::size_type at = error.rfind(line);
    ASSERT_NE(std::string::npos, at) << error;
    const std::string last = error.substr(at);
    EXPECT_NE(std::string::npos, last.find("No space left on device")) << last;
    EXPECT_EQ(last.size() - 1, last.find('\n')) << "one line, and the last:\n" << error;
    // No stack trace and no source path anywhere.
    EXPECT_EQ(std::string::npos, error.find("Exception")) << error;
    EXPECT_EQ(std::string::npos, error.find(".cpp")) << error;
}

} // namespace gameprofiletest
