// Two players meet online, each in a real window of its own: the online server host (the
// session and level servers behind glacier2router over SSL on a free port of 127.0.0.1) runs as
// its own program, and two `thornquill` processes log in through its router (their "onlinePort"
// names the router's port), one in production with its production host set to 127.0.0.1, one
// with the typed host 127.0.0.1. Both trust the host's
// certificate authority through the file in their resources and check the certificate's name;
// the host verifies their tickets through the ticket folder that the test names for every
// process. The first starts a public game, the second finds it under JOIN and joins it; in the
// lobby each sees the other in a team panel, both countdowns run (a public lobby counts down
// from its creation) and a chat line crosses; both enter the level, press START, and each
// window's scene holds both heroes, its screenshot compared with its reference. The second
// player has a virtual display of its own.
#include "GamePlayer.h"
#include "RunLog.h"

#include "support/MachineLacks.h"
#include "support/secure/HostProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gameonlinetest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::OwnDisplay;
using gametest::ScreenRect;

class GameOnline : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = gametest::machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
        tickets = home.file("tickets");
        ASSERT_EQ(0, ::mkdir(tickets.c_str(), 0700));
        ASSERT_EQ(0, ::setenv("THQ_TICKET_FOLDER", tickets.c_str(), 1));
        host.reset(new testsupport::HostProcess(THQ_ONLINE_HOST, home.file("host"), home.file("host.log")));
        ASSERT_TRUE(host->awaitReady(std::chrono::seconds(60))) << host->output();
    }
    void TearDown() override {
        ::unsetenv("THQ_TICKET_FOLDER");
        if (host) { EXPECT_EQ(0, host->stop()) << host->output(); }
    }

    // A run tree of the player's own: the build's resources, each entry linked, with the host's
    // authority as the one the game trusts; the player's screenshots land there too.
    std::string runTree(const std::string& name) {
        const std::string tree = home.file(name);
        const std::string resources = tree + "/resources";
        EXPECT_EQ(0, ::mkdir(tree.c_str(), 0700));
        EXPECT_EQ(0, ::mkdir(resources.c_str(), 0700));
        const std::string built = std::string(THQ_EXECUTABLE_DIR) + "/resources";
        if (DIR* d = ::opendir(built.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string entry = e->d_name;
                if (entry == "." || entry == "..") continue;
                EXPECT_EQ(0, ::symlink((built + "/" + entry).c_str(), (resources + "/" + entry).c_str()));
            }
            ::closedir(d);
        }
        std::ifstream in(home.file("host/authority.pem"), std::ios::binary);
        std::ofstream out(resources + "/prodca_cert.pem", std::ios::binary);
        out << in.rdbuf();
        return tree;
    }

    std::unique_ptr<GamePlayer> player(const std::string& name, const std::string& settings) {
        std::unique_ptr<GamePlayer> p(
            new GamePlayer(home.file(name), settings + "onlinePort=" + std::to_string(host->port()) + "\n"));
        p->setRunDirectory(runTree(name + "-tree"));
        p->addEnvironment("THQ_TICKET_FOLDER=" + tickets);
        return p;
    }

    testsupport::TempDir home;
    std::string tickets;
    std::unique_ptr<testsupport::HostProcess> host;
};

// Intro and story pass, MULTIPLAYER logs in through the router, and the main menu shows JOIN.
void logInOnline(GamePlayer& player) {
    bool login = false;
    for (int i = 0; i < 60 && !login; ++i) {
        login = player.waitFor("Login/ButtonBox/SpecialButton", "MULTIPLAYER", 1);
        if (!login) player.key("space");
    }
    ASSERT_TRUE(login) << GamePlayer::readFile(player.listingPath()) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "MULTIPLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "JOIN", 60)) << GamePlayer::readFile(player.listingPath())
                                                            << player.log();
}

// The lobby countdown's whole seconds as the window shows them; -1 without one.
int countdown(GamePlayer& player) {
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "CountdownPanel/CountdownLabel") && !c.text.empty() &&
            c.text.find_first_not_of("0123456789") == std::string::npos)
            return std::atoi(c.text.c_str());
    return -1;
}

// Whether a line of the shown chat holds the text.
bool chatShows(GamePlayer& player, const std::string& text) {
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, "ChatFrame/Content/HistoryText/ClientArea/Message") &&
            c.text.find(text) != std::string::npos)
            return true;
    return false;
}

// The heroes in the level's scene at a window pixel: its entities less the field's one wolf.
int heroesOnScreen(GamePlayer& player) {
    int heroes = 0, wolves = 0;
    for (const gametest::Entity& e : player.entities()) {
        if (e.x < 0 || e.y < 0 || e.x >= 1024 || e.y >= 768) continue;
        if (e.id == "wolf") ++wolves;
        else ++heroes;
    }
    return wolves == 1 ? heroes : -1;
}

// The listing's entity lines, where the scene's entities stand.
std::string entityLines(GamePlayer& player) {
    std::string lines;
    for (const gametest::Entity& e : player.entities())
        lines += e.id + " " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n";
    return lines;
}

// Polls the condition until it holds; false after `seconds`.
template <typename Condition> bool waitUntil(Condition condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Until the scene holds that many heroes on screen and its entities have stayed in place for
// half a second; false after 30 seconds.
bool heroesAtRest(GamePlayer& player, int heroes) {
    return waitUntil(
        [&] {
            if (!player.requestEntities(5) || heroesOnScreen(player) != heroes) return false;
            const std::string before = entityLines(player);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return player.requestEntities(5) && entityLines(player) == before;
        },
        30);
}

TEST_F(GameOnline, TwoPlayersMeetInAPublicGamesLobbyAndEnterTheLevelTogether) {
    // One in production, its production host the test's; one with a typed host.
    std::unique_ptr<GamePlayer> first = player("first", "Production=1\nproductionHost=127.0.0.1\nplatform.personaName=Ash\n");
    std::unique_ptr<GamePlayer> second = player("second", "Production=0\nhost=127.0.0.1\nplatform.personaName=Bram\n");
    OwnDisplay secondDisplay;
    ASSERT_FALSE(secondDisplay.name.empty()) << "Xvfb did not start";
    second->setDisplay(secondDisplay.name);
    first->start();
    second->start();
    ASSERT_TRUE(first->findWindow(60)) << first->log();
    ASSERT_TRUE(second->findWindow(60)) << second->log();
    logInOnline(*first);
    ASSERT_FALSE(HasFatalFailure()) << host->output();
    logInOnline(*second);
    ASSERT_FALSE(HasFatalFailure());

    // The first starts a public game (CREATE is the page the main menu opens on).
    ASSERT_TRUE(first->click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(first->click("", "START GAME")) << first->log();
    ASSERT_TRUE(first->waitFor("Main/Lobby", "", 60)) << GamePlayer::readFile(first->listingPath()) << first->log()
                                                      << host->output();

    // The second finds it under JOIN and joins it.
    ASSERT_TRUE(second->click("Main/MenuTab", "JOIN"));
    ASSERT_TRUE(second->click("SpecialButton", "JOIN", 60)) << second->log();
    ASSERT_TRUE(second->waitFor("Main/Lobby", "", 60)) << second->log();

    // Each sees the other in a team panel, by the other's persona name, and itself in its own.
    for (GamePlayer* p : {first.get(), second.get()}) {
        const bool isFirst = p == first.get();
        EXPECT_TRUE(p->waitFor("TeamPlayerPanel/NameLabel", isFirst ? "Bram" : "Ash", 30))
            << GamePlayer::readFile(p->listingPath());
        EXPECT_TRUE(p->waitFor("MainPlayerPanel/NameLabel", isFirst ? "Ash" : "Bram", 5))
            << GamePlayer::readFile(p->listingPath());
    }

    // Both countdowns run: each shows whole seconds left and a smaller number a moment later.
    for (GamePlayer* p : {first.get(), second.get()}) {
        const int shown = countdown(*p);
        ASSERT_GT(shown, 1) << GamePlayer::readFile(p->listingPath());
        EXPECT_TRUE(waitUntil([&] { return countdown(*p) > 0 && countdown(*p) < shown; }, 5))
            << GamePlayer::readFile(p->listingPath());
    }

    // A line typed by the first into the lobby's chat shows at the second.
    ASSERT_TRUE(first->click("ChatFrame/Content/ChatInput/EntryText", ""));
    first->type("well met");
    first->key("Return");
    EXPECT_TRUE(waitUntil([&] { return chatShows(*second, "well met"); }, 20))
        << GamePlayer::readFile(second->listingPath());
    // The sender's own line comes back from the lobby like everyone else's.
    EXPECT_TRUE(waitUntil([&] { return chatShows(*first, "well met"); }, 10))
        << GamePlayer::readFile(first->listingPath());

    // Both enter the level and launch it.
    ASSERT_TRUE(first->click("TeamFrame/Content/SpecialButton", "ENTER LEVEL"));
    ASSERT_TRUE(second->click("TeamFrame/Content/SpecialButton", "ENTER LEVEL"));
    for (GamePlayer* p : {first.get(), second.get()}) {
        Control launch;
        ASSERT_TRUE(gametest::waitForLaunch(*p, 60, &launch)) << p->log();
        p->click(launch);
    }
    for (GamePlayer* p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->waitForGone("LoadingPanel", 60)) << p->log();
    }
    // The first's hero takes the field's entrance and comes to rest before the second's enters
    // near it (at a random place, which the host's seeded draws make the same in every run).
    ASSERT_TRUE(first->click("GameMenu/StandardButton", "START", 60)) << GamePlayer::readFile(first->listingPath());
    ASSERT_TRUE(heroesAtRest(*first, 1)) << GamePlayer::readFile(first->listingPath());
    ASSERT_TRUE(second->click("GameMenu/StandardButton", "START", 60)) << GamePlayer::readFile(second->listingPath());
    // Each window's scene holds the field's wolf and both heroes, on screen.
    for (GamePlayer* p : {first.get(), second.get()}) {
        EXPECT_TRUE(heroesAtRest(*p, 2)) << GamePlayer::readFile(p->listingPath());
    }
    // The level's start countdown and the hero's regaining energy bar change from frame to frame.
    const std::vector<ScreenRect> moving{{740, 60, 284, 80}, {370, 740, 110, 28}};
    first->screenshot("online-first-level", "", moving);
    second->screenshot("online-second-level", "", moving);
    // Meeting, chatting and entering together: nothing in either log that looks like trouble
    // without being trouble.
    for (GamePlayer* p : {first.get(), second.get()})
        EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(p->log())) << (p == first.get() ? "first" : "second");
    first.reset();
    second.reset();
}

// Online, the copy of the player's record that the host sends is written into the per-user folder
// only under the records' lock. While another copy plays locally over the same records (here the
// test holds their lock, as that copy's server does), the login goes on and the log says once, in
// one plain line, that the record was not stored.
TEST_F(GameOnline, WhileAnotherCopyHoldsTheRecordsTheOnlineLoginSaysOnceThatTheyAreInUse) {
    std::unique_ptr<GamePlayer> p = player("held", "Production=0\nhost=127.0.0.1\n");
    const std::string records = p->folder() + "/serverDB";
    ASSERT_EQ(0, ::mkdir(records.c_str(), 0700));
    const int lock = ::open((records + "/.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(0, ::flock(lock, LOCK_EX | LOCK_NB));
    p->start();
    ASSERT_TRUE(p->findWindow(60)) << p->log();
    logInOnline(*p);
    const std::string log = p->log();
    const std::string told = "Error: The player record could not be stored: the player database " + records +
                             " is in use by another process\n";
    EXPECT_NE(std::string::npos, log.find(told)) << log;
    EXPECT_EQ(log.find("could not be stored"), log.rfind("could not be stored")) << "once:\n" << log;
    EXPECT_EQ(std::string::npos, log.find(" : 0 : ")) << "no stack:\n" << log;
    ::close(lock);
}

} // namespace gameonlinetest
