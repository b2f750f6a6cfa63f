// The client's connection control as the executable builds it, under a display: a local login
// starts the in-process server and fills the menus, logout stops it; what the connection control
// shows when a login cannot go on.
#include "client/Client.h"
#include "client/ClientConstants.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "network/SessionHelper.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "server/SSInstance.h"
#include "database/FolderLock.h"
#include "session/SessionManagerI.h"

#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"

#include "ClientFixture.h"
#include "client/support/ScriptedSession.h"
#include "support/MachineLacks.h"
#include "support/CaptureAppender.h"
#include "support/RouterProcess.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clientlogintest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

// What happened on the menus' side, in order.
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    bool has(const std::string& line) const { return count(line) > 0; }
    bool hasPrefix(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    }
};

// The menu hub as the session sees it, recording what the login hands it.
class RecordingHub : public GameClient::MenuPanel, public GameClient::CharacterConfigModel {
public:
    explicit RecordingHub(Log& log) : log(log) {}
    GameClient::MainMenu* getMainMenu() override { return nullptr; }
    GameClient::LoadingPanel* getLoadingPanel() override { return nullptr; }
    GameClient::PlayMenu* getPlayMenu() override { return nullptr; }
    GameClient::FriendsFrame* getFriendsFrame() override { return nullptr; }
    GameClient::FriendChatManager* getFriendChatManager() override { return nullptr; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() override { return this; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    void setCurrentPanel(GameClient::MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins) override {
        std::string line = "updateCharacters";
        for (const GameContract::CharacterDesc& hero : heroes) line += " " + hero.sgoId;
        log.add(line + " " + std::to_string(coins));
    }
    void setLevels(const GameContract::UnlockedLevels&) override { log.add("setLevels"); }
    void setCompletedGoals(const GameContract::CompletedGoals&) override { log.add("setCompletedGoals"); }
    void updateUnlockedRelics(const Ice::StringSeq&) override { log.add("updateUnlockedRelics"); }
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}
    void setRelics(const Ice::StringSeq&) override { log.add("setRelics"); }
    Log& log;
};

class Assistant : public GameClient::LoginAssistant {
public:
    Assistant(bool multiplayer, const std::string& host) : multiplayer(multiplayer), host(host) {}
    bool isMultiplayer() override { return multiplayer; }
    std::string getHost() override { return host; }
    bool multiplayer;
    std::string host;
};

// The login side of the menu hub, recorded in the same log as the session's side.
class RecordingLoginMenus : public GameClient::LoginMenus {
public:
    explicit RecordingLoginMenus(Log& log) : log(log) {}
    void activateScene() override { log.add("activateScene"); }
    void showLogin() override { log.add("showLogin"); }
    void showMessage(const std::string& title, const std::string& message, const std::string& details,
                     const std::function<void()>&) override {
        log.add("message " + title + "|" + message + "|" + details);
    }
    std::string defaultAvatar(const std::string&) override {
        log.add("defaultAvatar");
        return "avatar.default";
    }
    void setPlayerName(const std::string& name) override { log.add("playerName " + name); }
    void setLoginStrings(const std::string&, const std::string&) override { log.add("loginStrings"); }
    void loggedIn() override { log.add("loggedIn"); }
    void onJoinRequested() override { log.add("joinRequested"); }
    Log& log;
};

// A task of the main queue that runs a function.
class Task : public GameClient::GameTask {
public:
    explicit Task(std::function<void()> body) : body(std::move(body)) {}
    void run(bool) override { body(); }
    const std::function<void()> body;
};

// Looks at each stop of the in-process server as it begins (its "Stopping collocated server" line,
// logged on the thread that stops it): every session helper of an earlier attempt must have ended
// by then. A connection of such a helper that still has a request out closes its end only once the
// main queue runs its last event, while the main thread waits in the stop for that very close: the
// frame froze for the close timeout (30 s).
class StopsAfterEarlierAttempts {
public:
    StopsAfterEarlierAttempts() : state(std::make_shared<State>()), appender(new Watch(state)) {
        eng::addAppender(appender);
    }
    ~StopsAfterEarlierAttempts() { eng::removeAppender(appender); }
    StopsAfterEarlierAttempts(const StopsAfterEarlierAttempts&) = delete;
    StopsAfterEarlierAttempts& operator=(const StopsAfterEarlierAttempts&) = delete;

    // The helper of an attempt that the next press replaces.
    void earlier(const eng::Handle<GameClient::SessionHelper>& helper) {
        if (!helper) return;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->helpers.push_back(helper);
    }
    int stops() const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->stops;
    }
    // Stops that began while an earlier attempt's helper had not ended.
    int early() const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->early;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<eng::Handle<GameClient::SessionHelper> > helpers;
        int stops = 0;
        int early = 0;
    };
    class Watch : public eng::Appender {
    public:
        explicit Watch(std::shared_ptr<State> state) : state(std::move(state)) {}
        void append(int, const std::string&, const std::string&, int, const std::string& message) override {
            if (message != "Stopping collocated server") return;
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->stops;
            for (const auto& helper : state->helpers) {
                if (helper->hasEnded()) continue;
                ++state->early;
                break;
            }
        }

    private:
        const std::shared_ptr<State> state;
    };

    const std::shared_ptr<State> state;
    eng::Appender* const appender; // owned by the logging system once added
};

class ClientLogin : public ClientFixture {
protected:
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        // A port known before the server listens on it: the tests look for the server there.
        port = testsupport::freeLoopbackPort();
        ASSERT_NE(0, port);
        writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "localPort=" + std::to_string(port) + "\n");
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        services.platform = &platform;
        services.menu = menu;
        services.loginMenus = &loginMenus;
        client = new GameClient::Client(line.argc, argv.data(), services);
    }
    void TearDown() override {
        if (client) {
            client->logout();
            runUntil([this] { return !client->getSession(); }, 5);
            client->shutdown();
            client = nullptr;
        }
        LevelServer::stopCollocatedServer();
        platform.shutdown();
    }

    // Frames until the condition holds or the seconds have passed.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->getWindow()->tick();
        }
        return true;
    }

    struct Line {
        int argc = 1;
    } line;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    int port = 0;
    Platform::Service platform;
    Log log;
    eng::Handle<RecordingHub> menu = new RecordingHub(log);
    RecordingLoginMenus loginMenus{log};
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
};

TEST_F(ClientLogin, ALocalLoginStartsTheServerFillsTheMenusAndLogoutStopsIt) {
    Assistant local(false, "");
    client->OnConnect(&local);
    EXPECT_TRUE(LevelServer::isCollocatedServerRunning()) << "started before the login";
    ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_FALSE(log.hasPrefix("message")) << "the probe fell back without a failure";
    const std::string account = client->getPlatformServices()->getAccountId();
    EXPECT_EQ(account, client->getUserName());
    ASSERT_TRUE(client->getSession());
    EXPECT_EQ("", client->getSessionHelper()->categoryForClient()) << "no router in local play";
    // The heroes of the sample content, the knight and the squire, with the coin balance.
    const auto heroes = std::find_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.compare(0, 16, "updateCharacters") == 0;
    });
    ASSERT_NE(log.lines.end(), heroes) << ::testing::PrintToString(log.lines);
    const std::string answer = *heroes;
    EXPECT_NE(std::string::npos, answer.find(" character.knight")) << answer;
    EXPECT_NE(std::string::npos, answer.find(" character.squire")) << answer;
    EXPECT_EQ(" " + std::to_string(client->getCoinBalance()), answer.substr(answer.rfind(' '))) << answer;
    EXPECT_TRUE(log.has("playerName " + account));
    EXPECT_EQ("singlePlayer", platform.getFriendRichPresence(platform.getUserId(), "location"));
    EXPECT_EQ(port, LevelServer::collocatedServerPort()) << "the configured port";
    EXPECT_TRUE(clienttest::loopbackPortOpen(port));

    log.lines.clear();
    client->getSession()->getCharacterList();
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("updateCharacters"); }, 10));
    EXPECT_TRUE(log.has(answer)) << "the character list answers the same";

    client->logout();
    EXPECT_TRUE(LevelServer::isCollocatedServerRunning()) << "until the session's end has reached it";
    ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_FALSE(clienttest::loopbackPortOpen(port));
    const std::string written = ClientFixture::log();
    EXPECT_NE(std::string::npos, written.find("Stopping collocated server")) << written;
    EXPECT_EQ(std::string::npos, written.find("unexpected exception when destroying the session")) << written;
}

// One live session per player at the server. The client's own next logins (LOGOUT and SINGLE PLAYER
// again at once; the login screen's next attempt while its session lives) are never told that the
// player logged in elsewhere; a login of the same player from elsewhere ends the client's session,
// and the player is told so. The next attempt's new server waits until the session before has
// ended there. The session that the server ended is gone when the client destroys it: an expected
// end, not a warning.
TEST_F(ClientLogin, OnlyALoginFromElsewhereTellsThePlayerThatItEndedTheSession) {
    Assistant local(false, "");
    StopsAfterEarlierAttempts stops;
    const auto loggedIn = [this] { return log.has("loggedIn") && client->getSession(); };
    const auto sessionsOf = [](const std::string& userId) {
        size_t count = 0;
        for (const SessionServer::SessionIPtr& session : LevelServer::collocatedSessionServer()->getSessions())
            if (session->getPlayer()->getUserId() == userId) ++count;
        return count;
    };
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil(loggedIn, 20)) << ::testing::PrintToString(log.lines);
    const std::string account = client->getPlatformServices()->getAccountId();

    client->logout();
    ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    log.lines.clear();
    stops.earlier(client->getSessionHelper());
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil(loggedIn, 20)) << ::testing::PrintToString(log.lines);

    log.lines.clear();
    stops.earlier(client->getSessionHelper());
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil(loggedIn, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(2, stops.stops()) << "the logout's and the last press's";
    EXPECT_EQ(0, stops.early());
    EXPECT_EQ(1u, sessionsOf(account));
    // The session answers a request after both logins: nothing ended it meanwhile.
    log.lines.clear();
    client->getSession()->getCharacterList();
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("updateCharacters"); }, 10));
    EXPECT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines);

    // The same player from elsewhere (a second machine, say), logged in to this server as its
    // login request would be.
    testsupport::ScopedLogLevel debug("com.corvane.client.network", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    LevelServer::collocatedSessionManager()->login(account, false, Glacier2::IdentitySetPrx(),
                                                   Ice::IPConnectionInfoPtr(), Ice::ConnectionPtr(), false);
    const std::string told = "message Disconnected|Your account just logged into\nour game from another device.|";
    ASSERT_TRUE(runUntil([&] { return log.has(told); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_FALSE(client->getSession());
    EXPECT_EQ(1, log.count(told));
    // The client's destroy of the session that the server had ended before.
    const std::vector<std::string> lines = capture.messages();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "the session had already ended at the server"))
        << ::testing::PrintToString(lines);
    const std::string written = ClientFixture::log();
    EXPECT_EQ(std::string::npos, written.find("unexpected exception")) << written;
}

TEST_F(ClientLogin, AnOnlineLoginWithoutTheCertificateAuthorityIsRefusedBeforeATicket) {
    Assistant online(true, "127.0.0.1");
    platform.runCallbacks(); // the statistics
    client->OnConnect(&online);
    EXPECT_FALSE(client->getSessionHelper());
    ASSERT_EQ(1, log.count("showLogin"));
    EXPECT_TRUE(log.hasPrefix("message Error|No online server is set up for this copy of the game"));
    for (const std::string& call : platform.calls()) EXPECT_NE(0u, call.find("getAuthSessionTicket")) << call;
    // The build as shipped has no certificate: no fault of the game, so no Error in its log.
    const std::string written = ClientFixture::log();
    EXPECT_NE(std::string::npos,
              written.find(": Warn: No \"prodca_cert.pem\" among the resources: online login refused\n"))
        << written;
    EXPECT_EQ(std::string::npos, written.find(": Error: ")) << written;

    // A second failure before the next login brings the login dialog no second time.
    client->connectionFailed("again");
    EXPECT_EQ(1, log.count("showLogin"));
    EXPECT_TRUE(log.has("message Error|again|"));
}

// A second login while the first is under way ends the first; what its helper reports later
// belongs to no attempt and changes nothing, and the second's new server waits until the first
// has ended there.
TEST_F(ClientLogin, EventsOfAnEarlierAttemptAreIgnored) {
    Assistant local(false, "");
    StopsAfterEarlierAttempts stops;
    client->OnConnect(&local);
    const eng::Handle<GameClient::SessionHelper> first = client->getSessionHelper();
    stops.earlier(first);
    client->OnConnect(&local);
    ASSERT_NE(first, client->getSessionHelper());
    client->connected(first);
    EXPECT_FALSE(client->getSession());
    client->disconnected(first);
    EXPECT_EQ(0, log.count("showLogin"));
    ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1, log.count("loggedIn"));
    EXPECT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1, stops.stops());
    EXPECT_EQ(0, stops.early());
}

// The client handles its session helper's events on the main thread only. One that the main
// queue brings (the client's Ice dispatcher runs the helper's notifications from it) is handled
// at once, before what the queue has still to run; one delivered on another thread waits for
// the queue's next run.
TEST_F(ClientLogin, HelperEventsAreHandledOnTheMainThreadAtOnceWhenTheMainQueueBringsThem) {
    Assistant local(false, "");
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
    const eng::Handle<GameClient::SessionHelperCallback> events = client->getSessionHelper()->getCallback();
    // An attempt that a newer one replaced: its events only leave a line in the log.
    const eng::Handle<GameClient::SessionHelper> earlier =
        new GameClient::SessionHelper(events, Ice::InitializationData(), GameClient::ConnectSettings());
    testsupport::ScopedLogLevel debug(GameClient::LoggerNames::Client, eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    const std::string handled = "ignore disconnected as the session helper is not the same";
    const GameClient::GameTaskQueuePtr queue = client->getWindow()->getMainQueue();

    std::thread([&] { events->disconnected(earlier); }).join();
    EXPECT_FALSE(capture.contains(handled)) << "handled on the connection's thread";
    queue->run();
    EXPECT_EQ(1u, capture.count(handled));

    std::vector<std::string> order;
    queue->enqueue(new Task([&] {
        events->disconnected(earlier);
        order.push_back(capture.count(handled) == 2 ? "handled" : "not yet");
    }));
    queue->enqueue(new Task([&] { order.push_back("queued after it"); }));
    queue->run();
    EXPECT_EQ((std::vector<std::string>{"handled", "queued after it"}), order);
}

// MULTIPLAYER while the local session lives (a platform join from local play): the press waits
// until that session has ended at the in-process server, then the server stops and the online
// attempt goes on as pressed.
TEST_F(ClientLogin, AnOnlinePressDuringLocalPlayStopsTheServerOnceTheSessionHasEnded) {
    Assistant local(false, "");
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
    Assistant online(true, "127.0.0.1");
    platform.runCallbacks(); // the statistics
    StopsAfterEarlierAttempts stops;
    stops.earlier(client->getSessionHelper());
    client->OnConnect(&online);
    const std::string refused = "message Error|No online server is set up for this copy of the game";
    ASSERT_TRUE(runUntil([&] { return log.hasPrefix(refused); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1, stops.stops());
    EXPECT_EQ(0, stops.early());
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_FALSE(clienttest::loopbackPortOpen(port));
    EXPECT_FALSE(client->getSession());
}

// The server started while the login screen shows is the one the SINGLE PLAYER press logs in
// to; a MULTIPLAYER press stops it.
TEST_F(ClientLogin, TheServerStartedAheadServesThePressAndOnlinePlayStopsIt) {
    client->startServerAhead();
    EXPECT_TRUE(client->isServerAhead());
    ASSERT_TRUE(runUntil([this] { return clienttest::loopbackPortOpen(port); }, 20)) << "listening before any press";
    Assistant local(false, "");
    client->OnConnect(&local);
    EXPECT_FALSE(client->isServerAhead()) << "the press took it";
    ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines);
    client->startServerAhead();
    EXPECT_FALSE(client->isServerAhead()) << "none while a server runs";

    client->logout();
    ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    ASSERT_FALSE(LevelServer::isCollocatedServerRunning());
    client->startServerAhead();
    ASSERT_TRUE(runUntil([this] { return clienttest::loopbackPortOpen(port); }, 20));
    Assistant online(true, "127.0.0.1");
    platform.runCallbacks();
    client->OnConnect(&online);
    EXPECT_FALSE(client->isServerAhead());
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_FALSE(clienttest::loopbackPortOpen(port));
    EXPECT_TRUE(log.hasPrefix("message Error|No online server is set up for this copy of the game"));
}

// A server that cannot start (another program holds its port, another copy of the game holds the
// player's records) is told at the press, whether it was started ahead or by the press, and the
// player stays on the login screen; the next press tries again. The start's failure used to leave
// the press and end the program. Each press's refusal is one plain Error line in the log: the
// start ahead's own failure is not told over again with its stack and the build's source paths.
TEST_F(ClientLogin, AServerThatCannotStartIsReportedAtThePressAndTheNextPressTriesAgain) {
    const std::string records = dir.path() + "/" + folder() + "/serverDB";
    ASSERT_EQ(0, ::mkdir(records.c_str(), 0700));
    const struct Case {
        const char* name;
        std::function<std::function<void()>()> hold; // gives what lets go
        std::string message;
        std::string logged;
    } cases[] = {
        {"the port",
         [this] {
             const int holder = clienttest::holdPort(port);
             EXPECT_GE(holder, 0) << "port " << port << " is taken already";
             return [holder] { ::close(holder); };
         },
         "The local server cannot start: its port " + std::to_string(port) +
             " is in use.\nIs another copy of the game running?",
         "The in-process server could not start: port " + std::to_string(port) + " of 127.0.0.1 is in use"},
        {"the records",
         [records] {
             auto lock = std::make_shared<Database::FolderLock>(records);
             return [lock]() mutable { lock.reset(); };
         },
         "Another copy of the game is using this player's saved progress.\n"
         "Play on in that copy, or close it and press SINGLE PLAYER again.",
         "The in-process server could not start: the player database " + records + " is in use by another process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void()> letGo = c.hold();
        const std::string::size_type logBefore = ClientFixture::log().size();
        client->startServerAhead();
        Assistant local(false, "");
        for (const bool ahead : {true, false}) {
            SCOPED_TRACE(ahead ? "started ahead" : "started by the press");
            log.lines.clear();
            client->OnConnect(&local);
            // The player learns what holds the game back, not that the server could not be reached.
            EXPECT_EQ((std::vector<std::string>{"activateScene", "showLogin", "message Error|" + c.message + "|"}),
                      log.lines);
            EXPECT_FALSE(client->getSessionHelper());
            EXPECT_FALSE(LevelServer::isCollocatedServerRunning()) << "what the start made is stopped";
        }
        const std::string written = ClientFixture::log().substr(logBefore);
        std::vector<std::string> told;
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);)
            if (line.find("could not start") != std::string::npos) told.push_back(line);
        ASSERT_EQ(2u, told.size()) << "one line for each press:\n" << written;
        for (const std::string& line : told) {
            EXPECT_NE(std::string::npos, line.find(": Error: " + c.logged)) << line;
            EXPECT_EQ(line.size(), line.find(c.logged) + c.logged.size()) << "nothing after the reason: " << line;
        }
        EXPECT_EQ(std::string::npos, written.find(" : 0 : ")) << "no stack:\n" << written;

        letGo();
        log.lines.clear();
        client->OnConnect(&local);
        ASSERT_TRUE(runUntil([this] { return log.has("loggedIn"); }, 20)) << ::testing::PrintToString(log.lines);
        EXPECT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines);
        client->logout();
        ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    }
}

// A login whose session cannot begin: the session server, a scripted one where the local login
// goes, refuses the session's initialize. The player is told, and the game's log gets one Warn
// with where the session was and why it could not begin.
class ClientLoginScripted : public ClientLogin {
protected:
    void SetUp() override {
        scripted.reset(new testsupport::ScriptedSession());
        services.localSessionPort = scripted->port();
        ClientLogin::SetUp();
    }
    std::unique_ptr<testsupport::ScriptedSession> scripted;
};

TEST_F(ClientLoginScripted, ASessionThatCannotBeginIsToldAndLogged) {
    const std::string at = "localhost, port " + std::to_string(scripted->port());
    const struct {
        const char* name;
        testsupport::Script initialize;
        std::string message;
        std::string logged;
    } cases[] = {
        {"a server for other versions", testsupport::refuse(GameContract::IncompatibleVersionException()),
         GameClient::CLIENT_OUT_OF_DATE_MESSAGE,
         "The server at " + at + " refused the session: it takes no client of version "},
        {"a failure the call does not declare", testsupport::refuse(GameContract::FriendChatException()),
         "Could not connect to server!", "The session at " + at + " could not begin: Ice::UnknownUserException"},
    };
    Assistant local(false, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted->session->script("initialize", c.initialize);
        const std::string::size_type logBefore = ClientFixture::log().size();
        log.lines.clear();
        client->OnConnect(&local);
        ASSERT_TRUE(runUntil([this] { return log.hasPrefix("message") && !client->getSession(); }, 20))
            << ::testing::PrintToString(log.lines);
        EXPECT_TRUE(log.has("message Error|" + c.message + "|")) << ::testing::PrintToString(log.lines);
        const std::string written = ClientFixture::log().substr(logBefore);
        EXPECT_NE(std::string::npos, written.find(": Warn: " + c.logged)) << written;
    }
}

} // namespace clientlogintest
