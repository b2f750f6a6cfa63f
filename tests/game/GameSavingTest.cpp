// Saves that cannot be written, as a player meets them in the real executable: the records folder
// on a small disk of its own that fills while the player wins the field, or that turns read-only
// while the player changes heroes. The player is told in the menus' message box within seconds of
// the first save that fails, no screen waits on it, and the progress is on disk once the disk
// takes it again, which the player is told too.
//
// The small disk is a tmpfs mounted over the records folder in a user and mount namespace of the
// game's own (no root needed): the game starts through a shell script that makes the namespace and
// execs the executable, so the process keeps its id. The harness reaches the disk through
// /proc/<pid>/root to fill, free and read it, and remounts it with nsenter. A machine that refuses
// such namespaces skips these tests and says why.
#include "FieldPlay.h"
#include "GamePlayer.h"

#include "database/Player.h"
#include "database/RecordFile.h"

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gamesavingtest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;
using gametest::waitForLog;

// Why this machine cannot give the game a disk of its own in a namespace; empty when it can.
std::string namespaceRefusal(const std::string& scratch) {
    mkdir(scratch.c_str(), 0700);
    if (std::system("unshare --version >/dev/null 2>&1") != 0) return "unshare is not installed";
    if (std::system("nsenter --version >/dev/null 2>&1") != 0) return "nsenter is not installed";
    const std::string probe = "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + scratch +
                              " && mount -o remount,ro " + scratch + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0)
        return "this machine refuses a user and mount namespace with a tmpfs of its own (unshare -rm)";
    return std::string();
}

// The game's records folder on a tmpfs of `size` in the game's own namespace.
class SmallDisk {
public:
    SmallDisk(const std::string& home, GamePlayer& player, const std::string& size)
        : records(player.folder() + "/serverDB"), pidFile(home + "/game.pid"), scriptPath(home + "/in-namespace.sh") {
        mkdir(records.c_str(), 0700);
        std::ofstream script(scriptPath);
        // The namespace's shell writes its own id, which the game keeps when it is exec'd.
        script << "#!/bin/sh\n"
               << "exec unshare -rm sh -c 'mount -t tmpfs -o size=" << size
               << " tmpfs \"$THQ_RECORDS\" || exit 1; echo $$ > \"$THQ_PID_FILE\"; exec \"$THQ_GAME\"'\n";
        script.close();
        chmod(scriptPath.c_str(), 0755);
        player.addEnvironment("THQ_RECORDS=" + records);
        player.addEnvironment("THQ_PID_FILE=" + pidFile);
        player.addEnvironment(std::string("THQ_GAME=") + THQ_EXECUTABLE);
    }
    const std::string& script() const { return scriptPath; }

    // The game's id, once its namespace is there; false after `seconds`.
    bool attach(int seconds) {
        const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
        while (GamePlayer::clock::now() < deadline) {
            const std::string id = GamePlayer::readFile(pidFile);
            if (!id.empty() && id.back() == '\n') {
                pid = id.substr(0, id.size() - 1);
                inside = "/proc/" + pid + "/root" + records;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Writes a file of zeros until the disk has no room left; false when it never ran out.
    bool fill() {
        const int fd = ::open((inside + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(64 * 1024, '\0');
        int error = 0;
        for (int i = 0; i < 100000 && error == 0; ++i)
            if (::write(fd, block.data(), block.size()) < 0) error = errno;
        ::close(fd);
        return error == ENOSPC;
    }
    bool free() { return ::unlink((inside + "/filler").c_str()) == 0; }
    // "ro" or "rw".
    bool remount(const std::string& mode) {
        const std::string command =
            "nsenter -t " + pid + " -U -m mount -o remount," + mode + " " + records + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // The player record as the disk holds it; null while there is none.
    eng::Handle<Database::Player> player() const {
        std::string name;
        if (DIR* d = opendir(inside.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string entry = e->d_name;
                if (entry.size() > 2 && entry.compare(0, 2, "ps") == 0 && entry.find('.') == std::string::npos)
                    name = entry;
            }
            closedir(d);
        }
        if (name.empty()) return nullptr;
        const std::string bytes = GamePlayer::readFile(inside + "/" + name);
        try {
            return Database::decodePlayerRecord(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    const std::string records;

private:
    const std::string pidFile;
    const std::string scriptPath;
    std::string pid;
    std::string inside;
};

// Polls the stored player record until `holds` says yes; false after `seconds`.
template <class Condition>
bool waitForStored(const SmallDisk& disk, int seconds, const Condition& holds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        const eng::Handle<Database::Player> player = disk.player();
        if (player && holds(*player)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool wonTheField(const Database::Player& player) {
    const Database::StringList levels = player.getCompletedLevels();
    const Database::StringListMap goals = player.getGoals();
    const Database::StringListMap::const_iterator field = goals.find("field");
    return std::find(levels.begin(), levels.end(), "field") != levels.end() && field != goals.end() &&
           std::find(field->second.begin(), field->second.end(), "goal.field.wolf") != field->second.end();
}

// The text of the message box once one shows whose text holds `part`; empty after `seconds`.
std::string waitForNotice(GamePlayer& player, const std::string& part, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        bool titled = false;
        std::string text;
        for (const Control& c : player.controls()) {
            if (GamePlayer::endsWith(c.path, "MessageDialog/TitleLabel") && c.text == "NOTICE") titled = true;
            if (GamePlayer::endsWith(c.path, "MessageDialog/MessageLabel")) text = c.text;
        }
        if (titled && text.find(part) != std::string::npos) return text;
        if (player.exited()) return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
}

// Seconds from `since` to now.
double secondsSince(GamePlayer::clock::time_point since) {
    return std::chrono::duration<double>(GamePlayer::clock::now() - since).count();
}

// OK on the message box, and the box goes.
void closeNotice(GamePlayer& player) {
    ASSERT_TRUE(player.click("MessageDialog/StandardButton", ""));
    ASSERT_TRUE(player.waitForGone("MessageDialog/TitleLabel", 10));
}

// LOGOUT, confirmed, EXIT: the process ends with 0.
void logOutAndExit(GamePlayer& player) {
    ASSERT_TRUE(player.click("Main/MinimalButton", "LOGOUT"));
    ASSERT_TRUE(player.click("", "YES"));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
    ASSERT_EQ(0, player.waitForExit(60)) << player.log();
}

class GameSaving : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
        const std::string refusal = namespaceRefusal(home.file("probe"));
        // A program missing is a package missing; a kernel that refuses the namespace is the
        // machine's own setting, which no package changes.
        if (refusal.find("not installed") != std::string::npos) THQ_MACHINE_LACKS(refusal);
        if (!refusal.empty()) THQ_MACHINE_REFUSES(refusal);
    }

    // Started through the namespace's script, through the intro to SINGLE PLAYER: the main menu,
    // the first login's records on the small disk.
    void startAndLogIn(GamePlayer& player, SmallDisk& disk) {
        player.start(disk.script());
        ASSERT_TRUE(player.findWindow(60)) << player.log();
        ASSERT_TRUE(disk.attach(10));
        ASSERT_TRUE(passIntroAndStory(player)) << player.log();
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
        ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();
        ASSERT_TRUE(disk.player()) << player.log();
    }

    testsupport::TempDir home;
};

// The disk fills while the player fights in the field, and the player wins it. The results' write
// fails (if the level's periodic save has not failed first): the message box over the results says
// the disk is full, the results offer Next Level (the players are moved on all the same) and Main
// Menu takes the player back to the menus. Once the disk has room again, the win is on it, and the
// player is told.
TEST_F(GameSaving, ADiskThatFillsIsToldAndTheWinReachesItOnceThereIsRoom) {
    // The lobby's own log says when it opens the level.
    GamePlayer player(home.path(), "log4j.logger.com.corvane.server.lobby.LobbyI=DEBUG\n");
    SmallDisk disk(home.path(), player, "1m");
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(player, disk));

    const std::string::size_type lobby = player.log().size();
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_NO_FATAL_FAILURE(gametest::waitOutTheLobbyIntoTheField(player));
    ASSERT_TRUE(waitForLog(player, ": level unlocked", 75, lobby)) << player.log();
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(gametest::winTheField(player, 180)) << player.log();
    const GamePlayer::clock::time_point won = GamePlayer::clock::now();

    // The results name the next lobby within seconds, as on a disk with room. The first save that
    // failed (the level's periodic one, which the level's chat told, or the results' own) is in the
    // log by then, and its message box is over the results.
    ASSERT_TRUE(player.waitFor("EndGamePanel/StandardButton", "Next Level", 30)) << player.log();
    std::cout << "YOU WIN! to Next Level: " << secondsSince(won) << " s" << std::endl;
    ASSERT_TRUE(waitForLog(player, "No space left on device", 1, lobby)) << player.log();
    const std::string full = waitForNotice(player, "Your progress cannot be saved: the disk that holds ", 10);
    ASSERT_FALSE(full.empty()) << player.log();
    EXPECT_NE(std::string::npos, full.find(disk.records + " is full")) << full;
    EXPECT_FALSE(wonTheField(*disk.player())) << "the win reached a full disk";
    ASSERT_NO_FATAL_FAILURE(closeNotice(player));
    ASSERT_TRUE(player.click("EndGamePanel/StandardButton", "Main Menu"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 30)) << player.log();

    // Room again: the next retry writes the win, and the player hears of it.
    ASSERT_TRUE(disk.free());
    const GamePlayer::clock::time_point freed = GamePlayer::clock::now();
    EXPECT_TRUE(waitForStored(disk, 30, wonTheField)) << player.log();
    EXPECT_FALSE(waitForNotice(player, "Your progress is saved again.", 30).empty()) << player.log();
    std::cout << "room again to the saved-again notice: " << secondsSince(freed) << " s" << std::endl;
    ASSERT_NO_FATAL_FAILURE(closeNotice(player));
    ASSERT_NO_FATAL_FAILURE(logOutAndExit(player));
    EXPECT_EQ(std::string::npos, player.log().find("could not complete the request")) << player.log();
}

// The records folder turns read-only in the menus, and the player picks the squire as the main
// hero in a lobby and leaves it. The session's write of the record fails: the message box says the
// folder cannot be written to within seconds, and the menus answer. Writable again, the folder
// gets the squire, and the player is told.
TEST_F(GameSaving, ARecordsFolderThatTurnsReadOnlyIsToldAndGetsTheProgressOnceWritable) {
    GamePlayer player(home.path());
    SmallDisk disk(home.path(), player, "1m");
    ASSERT_NO_FATAL_FAILURE(startAndLogIn(player, disk));
    ASSERT_TRUE(disk.remount("ro"));

    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(player.waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30)) << player.log();
    ASSERT_NO_FATAL_FAILURE(gametest::chooseMainHero(player, "character.squire.01"));
    const std::string::size_type chosen = player.log().size();
    ASSERT_TRUE(player.click("Lobby/TeamFrame/Content/SpecialButton", "LEAVE LOBBY"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 30)) << player.log();

    ASSERT_TRUE(waitForLog(player, "Read-only file system", 30, chosen)) << player.log();
    const GamePlayer::clock::time_point failed = GamePlayer::clock::now();
    const std::string told = waitForNotice(player, "Your progress cannot be saved: ", 10);
    ASSERT_FALSE(told.empty()) << player.log();
    std::cout << "failed save in the log to the message box: " << secondsSince(failed) << " s" << std::endl;
    EXPECT_NE(std::string::npos, told.find(disk.records + " cannot be written to")) << told;
    ASSERT_NO_FATAL_FAILURE(closeNotice(player));
    // The menus answer.
    ASSERT_TRUE(player.click("Main/MenuTab", "HEROES"));
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.waitFor("PartyFrame/Content/SpecialButton", "START GAME", 30)) << player.log();
    const auto squireFirst = [](const Database::Player& p) { return p.getLastCharacterId() == "character.squire.01"; };
    EXPECT_FALSE(squireFirst(*disk.player())) << "the choice reached a read-only folder";

    ASSERT_TRUE(disk.remount("rw"));
    EXPECT_TRUE(waitForStored(disk, 30, squireFirst)) << player.log();
    EXPECT_FALSE(waitForNotice(player, "Your progress is saved again.", 30).empty()) << player.log();
    ASSERT_NO_FATAL_FAILURE(closeNotice(player));
    ASSERT_NO_FATAL_FAILURE(logOutAndExit(player));
    EXPECT_EQ(std::string::npos, player.log().find("could not complete the request")) << player.log();
}

} // namespace gamesavingtest
