// Trouble as a player meets it, in the real executable: a run tree of the game's own with one file
// gone or damaged (the GUI skin image, a hero definition, the server's content archive), and a
// second copy of the game started while the first runs. Each says what is wrong in the menus'
// message box before the first press, and logs an Error line naming the file; the second copy
// says at SINGLE PLAYER that the local server's port is taken, or, over the same player's records,
// that another copy is using them; records whose lock cannot be taken are said at SINGLE PLAYER too.
#include "GamePlayer.h"
#include "support/MachineLacks.h"
#include "support/RouterProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gametroubletest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::passIntroAndStory;
using gametest::waitForLog;

// The build's resources linked entry by entry into `tree`/resources, except `folder`, which is a
// folder of its own whose entries are linked too, so that one file of it can be taken away or
// replaced without touching the build.
void linkEntries(const std::string& from, const std::string& to) {
    ASSERT_EQ(0, ::mkdir(to.c_str(), 0700)) << to;
    DIR* d = ::opendir(from.c_str());
    ASSERT_TRUE(d) << from;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        EXPECT_EQ(0, ::symlink((from + "/" + entry).c_str(), (to + "/" + entry).c_str())) << entry;
    }
    ::closedir(d);
}

std::string runTreeWithOwn(const std::string& tree, const std::string& folder) {
    const std::string built = std::string(THQ_EXECUTABLE_DIR) + "/resources";
    const std::string resources = tree + "/resources";
    EXPECT_EQ(0, ::mkdir(tree.c_str(), 0700));
    linkEntries(built, resources);
    EXPECT_EQ(0, ::unlink((resources + "/" + folder).c_str()));
    linkEntries(built + "/" + folder, resources + "/" + folder);
    return tree;
}

// The first `count` bytes of the build's file, in place of the link.
void truncateTo(const std::string& tree, const std::string& file, std::streamsize count) {
    const std::string path = tree + "/resources/" + file;
    const std::string whole = GamePlayer::readFile(std::string(THQ_EXECUTABLE_DIR) + "/resources/" + file);
    ASSERT_GT(static_cast<std::streamsize>(whole.size()), count) << file;
    ASSERT_EQ(0, ::unlink(path.c_str()));
    std::ofstream(path, std::ios::binary).write(whole.data(), count);
}

// The message box with that text, once the screen holds still.
bool messageShows(GamePlayer& player, const std::string& text, int seconds) {
    return player.waitFor("MessageDialog/MessageLabel", text, seconds);
}

// The Error lines of the log that name `file`.
int errorsNaming(const std::string& log, const std::string& file) {
    int count = 0;
    std::string::size_type at = 0;
    while ((at = log.find(": Error: ", at)) != std::string::npos) {
        const std::string::size_type end = log.find('\n', at);
        if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find(file) != std::string::npos)
            ++count;
        at += 9;
    }
    return count;
}

class GameTrouble : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = gametest::machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

TEST_F(GameTrouble, AMissingOrDamagedFileOfTheGameIsToldAtTheLoginScreen) {
    const struct {
        const char* name;
        const char* folder; // the folder of the run tree that gets its own entries
        std::function<void(const std::string& tree)> damage;
        const char* file; // as the message and the log name it
        const char* message;
    } cases[] = {
        // Every label of the menus turned red, and nothing said why.
        {"skin", "texture",
         [](const std::string& tree) { ASSERT_EQ(0, ::unlink((tree + "/resources/texture/DefaultSkin.png").c_str())); },
         "resources/texture/DefaultSkin.png", "The menus' skin image resources/texture/DefaultSkin.png is missing."},
        // The lobby named the hero by its id, and the level started without a hero.
        {"hero", "cgo", [](const std::string& tree) { truncateTo(tree, "cgo/character.knight.01", 300); },
         "resources/cgo/character.knight.01", "The hero definition resources/cgo/character.knight.01 cannot be read."},
        // Single player logged in, and START GAME found no level.
        {"archive", "content", [](const std::string& tree) { truncateTo(tree, "content/00000000", 4000); },
         "resources/content/00000000",
         "The game's content archive resources/content/00000000 cannot be opened: single player cannot start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = runTreeWithOwn(home.file(std::string(c.name) + "-tree"), c.folder);
        ASSERT_NO_FATAL_FAILURE(c.damage(tree));
        GamePlayer player(home.file(c.name));
        player.setRunDirectory(tree);
        player.start();
        ASSERT_TRUE(player.findWindow(60)) << player.log();
        ASSERT_TRUE(passIntroAndStory(player)) << player.log();
        EXPECT_TRUE(messageShows(player, c.message, 30)) << GamePlayer::readFile(player.listingPath());
        // Once: the message box does not log the problem a second time.
        EXPECT_EQ(1, errorsNaming(player.log(), c.file)) << player.log();
        ASSERT_TRUE(player.click("MessageDialog/StandardButton", "OK"));
        ASSERT_TRUE(player.waitForGone("MessageDialog", 10));
        if (std::string(c.name) == "archive") {
            // SINGLE PLAYER says it again instead of logging in to a server without content.
            ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
            EXPECT_TRUE(messageShows(player, c.message, 30)) << GamePlayer::readFile(player.listingPath());
            EXPECT_EQ(std::string::npos, player.log().find("Creating session")) << player.log();
            ASSERT_TRUE(player.click("MessageDialog/StandardButton", "OK"));
            ASSERT_TRUE(player.waitForGone("MessageDialog", 10));
        }
        ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
        EXPECT_EQ(0, player.waitForExit(60)) << player.log();
    }
}

// The first copy's server holds the port of local play from its login screen on; the second
// copy's SINGLE PLAYER finds it taken. Both are set to a port the test found free ("localPort"),
// so that a game played on the machine, which holds the default 4063, takes no part.
TEST_F(GameTrouble, ASecondCopyOfTheGameSaysTheLocalServersPortIsInUse) {
    const int port = testsupport::freeLoopbackPort();
    ASSERT_NE(0, port);
    const std::string own = "localPort=" + std::to_string(port) + "\n";
    GamePlayer first(home.file("first"));
    first.writeSettings(own);
    first.start();
    ASSERT_TRUE(first.findWindow(60)) << first.log();
    ASSERT_TRUE(passIntroAndStory(first)) << first.log();
    ASSERT_TRUE(waitForLog(first, "Starting collocated server", 30)) << first.log();

    GamePlayer second(home.file("second"));
    second.writeSettings(own);
    second.start();
    ASSERT_TRUE(second.findWindow(60)) << second.log();
    ASSERT_TRUE(passIntroAndStory(second)) << second.log();
    ASSERT_TRUE(second.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    EXPECT_TRUE(messageShows(second,
                             "The local server cannot start: its port " + std::to_string(port) +
                                 " is in use. Is another copy of the game running?",
                             30))
        << GamePlayer::readFile(second.listingPath());
    EXPECT_GE(errorsNaming(second.log(), "port " + std::to_string(port)), 1) << second.log();
    ASSERT_TRUE(second.click("MessageDialog/StandardButton", "OK"));
    ASSERT_TRUE(second.click("Login/ButtonBox/SpecialButton", "EXIT"));
    EXPECT_EQ(0, second.waitForExit(60)) << second.log();
    // The first copy, still on its login screen, ends with the harness.
}

// Two copies of the game over one player's records would each write back what the other saved.
// The copy that took them first plays on; the second one's SINGLE PLAYER says that another copy is
// using this player's saved progress and stays on the login screen; a copy of another player, with
// a per-user folder of its own, logs in beside them. Once the first copy is gone (killed, as a crash
// ends it), the second one's next SINGLE PLAYER logs in. The second copy is the same player (the
// same id) over the same records (its "serverDB" a link to the first's), with its own settings, log
// and control listing, which the harness reads apart.
TEST_F(GameTrouble, ASecondCopyOverTheSamePlayersRecordsIsRefusedAtSinglePlayer) {
    const std::string samePlayer = "platform.userId=4242\n";
    std::unique_ptr<GamePlayer> first(new GamePlayer(home.file("first"), samePlayer));
    const std::string records = first->folder() + "/serverDB";
    ASSERT_EQ(0, ::mkdir(records.c_str(), 0700));
    first->start();
    ASSERT_TRUE(first->findWindow(60)) << first->log();
    ASSERT_TRUE(passIntroAndStory(*first)) << first->log();
    ASSERT_TRUE(first->click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(first->waitFor("Main/MenuTab", "CREATE", 60)) << first->log();

    // Each copy on a display of its own, so that no window lies over another one's.
    gametest::OwnDisplay secondDisplay, otherDisplay;
    ASSERT_FALSE(secondDisplay.name.empty() || otherDisplay.name.empty()) << "Xvfb did not start";
    GamePlayer second(home.file("second"), samePlayer);
    second.setDisplay(secondDisplay.name);
    const std::string linked = second.folder() + "/serverDB";
    ASSERT_EQ(0, ::symlink(records.c_str(), linked.c_str()));
    second.start();
    ASSERT_TRUE(second.findWindow(60)) << second.log();
    ASSERT_TRUE(passIntroAndStory(second)) << second.log();
    ASSERT_TRUE(second.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    EXPECT_TRUE(messageShows(second,
                             "Another copy of the game is using this player's saved progress. "
                             "Play on in that copy, or close it and press SINGLE PLAYER again.",
                             30))
        << GamePlayer::readFile(second.listingPath());
    // Told once, plainly: not again as the failure of the server started ahead, with its stack.
    EXPECT_EQ(1, errorsNaming(second.log(), linked)) << second.log();
    EXPECT_EQ(std::string::npos, second.log().find("started ahead")) << second.log();
    EXPECT_EQ(std::string::npos, second.log().find(" : 0 : ")) << second.log();
    EXPECT_EQ(std::string::npos, second.log().find("Creating session")) << second.log();
    ASSERT_TRUE(second.click("MessageDialog/StandardButton", "OK"));
    ASSERT_TRUE(second.waitForGone("MessageDialog", 10));
    ASSERT_TRUE(second.waitFor("Login/ButtonBox/SpecialButton", "SINGLE PLAYER", 10));

    // The first copy plays on: its lobby opens, and leaving it stores the record.
    ASSERT_TRUE(first->click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(first->click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(first->waitFor("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30))
        << first->log() << GamePlayer::readFile(first->listingPath());
    ASSERT_TRUE(first->click("Lobby/TeamFrame/Content/SpecialButton", "LEAVE LOBBY"));
    ASSERT_TRUE(first->waitFor("Main/MenuTab", "CREATE", 30)) << first->log();

    GamePlayer other(home.file("other"));
    other.setDisplay(otherDisplay.name);
    other.start();
    ASSERT_TRUE(other.findWindow(60)) << other.log();
    ASSERT_TRUE(passIntroAndStory(other)) << other.log();
    ASSERT_TRUE(other.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(other.waitFor("Main/MenuTab", "CREATE", 60)) << other.log();

    first.reset();
    ASSERT_TRUE(second.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(second.waitFor("Main/MenuTab", "CREATE", 60)) << second.log();
}

// A lock file of the records left by a copy of the game run as another user, which only that user
// may open, in a folder this user writes: served without the lock, the records could be written
// over by a second copy. SINGLE PLAYER says the saved progress cannot be locked and why, logs an
// Error naming the folder, and stays on the login screen. Root opens any file: as root, the game
// runs in a user namespace of its own, where the lock file's owner is nobody it knows.
TEST_F(GameTrouble, RecordsWhoseLockCannotBeTakenAreSaidAtSinglePlayer) {
    GamePlayer player(home.file("player"));
    const std::string records = player.folder() + "/serverDB";
    ASSERT_EQ(0, ::mkdir(records.c_str(), 0700));
    const std::string lock = records + "/.lock";
    ASSERT_EQ(0, ::close(::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)));
    std::string script;
    if (::geteuid() == 0) {
        if (std::system("unshare -r true >/dev/null 2>&1") != 0)
            THQ_MACHINE_REFUSES("this machine refuses a user namespace (unshare -r)");
        ASSERT_EQ(0, ::chown(lock.c_str(), 65534, 65534));
        script = home.file("in-namespace.sh");
        std::ofstream(script) << "#!/bin/sh\nexec unshare -r \"$THQ_GAME\"\n";
        ASSERT_EQ(0, ::chmod(script.c_str(), 0755));
        player.addEnvironment(std::string("THQ_GAME=") + THQ_EXECUTABLE);
    } else {
        ASSERT_EQ(0, ::chmod(lock.c_str(), 0));
    }
    player.start(script);
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    EXPECT_TRUE(messageShows(player,
                             "This player's saved progress cannot be locked: Permission denied (" + lock +
                                 "). Unlocked, another copy of the game could overwrite its saves. Press SINGLE "
                                 "PLAYER again once that is mended.",
                             30))
        << GamePlayer::readFile(player.listingPath());
    EXPECT_GE(errorsNaming(player.log(), records), 1) << player.log();
    EXPECT_EQ(std::string::npos, player.log().find("Creating session")) << player.log();
    ASSERT_TRUE(player.click("MessageDialog/StandardButton", "OK"));
    ASSERT_TRUE(player.waitForGone("MessageDialog", 10));
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "EXIT"));
    EXPECT_EQ(0, player.waitForExit(60)) << player.log();
}

// A second copy started over the same per-user folder used to rename the first copy's open log to
// "tqv.log.1", where the first went on writing and which the next start threw away. The running
// copy's log keeps its name and takes its lines to the end; the second copy logs into
// "tqv-another-copy.log", whose first line says why.
TEST_F(GameTrouble, ASecondCopyOverTheSameFolderLeavesTheFirstCopysLogAlone) {
    GamePlayer first(home.path());
    first.start();
    ASSERT_TRUE(first.findWindow(60)) << first.log();
    ASSERT_TRUE(waitForLog(first, "Client starting up", 60)) << first.log();

    gametest::OwnDisplay secondDisplay;
    ASSERT_FALSE(secondDisplay.name.empty()) << "Xvfb did not start";
    GamePlayer second(home.path());
    second.setDisplay(secondDisplay.name);
    second.start();
    ASSERT_TRUE(second.findWindow(60));
    const std::string folder = first.folder();
    const std::string secondLog = GamePlayer::readFile(folder + "/tqv-another-copy.log");
    const std::string firstLine = secondLog.substr(0, secondLog.find('\n'));
    EXPECT_NE(std::string::npos,
              firstLine.find(": Logger: Info: `" + folder + "/tqv.log' is written by another running copy"))
        << secondLog;
    EXPECT_NE(std::string::npos, secondLog.find("Client starting up")) << secondLog;
    EXPECT_FALSE(std::ifstream(folder + "/tqv.log.1").good()) << "the first copy's log was not renamed";

    // The first copy's last lines still reach its own log.
    ASSERT_EQ(0, ::kill(first.processId(), SIGTERM));
    ASSERT_EQ(0, first.waitForExit(60)) << first.log();
    const std::string log = first.log();
    EXPECT_EQ(log.find("Client starting up"), log.rfind("Client starting up")) << "one copy's log:\n" << log;
    EXPECT_NE(std::string::npos, log.find("Client starting shutting down")) << log;
    EXPECT_EQ(std::string::npos, log.find("another running copy")) << log;
    ASSERT_EQ(0, ::kill(second.processId(), SIGTERM));
    EXPECT_EQ(0, second.waitForExit(60));
}

} // namespace gametroubletest
