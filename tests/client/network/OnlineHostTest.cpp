// The online server host as a program of its own, the way the game's two-player runs start it:
// players in processes of their own (here: platform services of their own, sharing only the
// ticket folder) log in through its router over SSL; refused logins leave the host's records as
// they were; and nothing any of them logged holds a ticket.
#include "NetworkFixture.h"

#include "network/SessionFactoryHelper.h"

#include <GameContract/Session.h>
#include "platform/PlatformService.h"
#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/secure/HostProcess.h"
#include "support/secure/SecureRouter.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace onlinehosttest {

using namespace GameClient;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file under a folder with its contents, by path.
void snapshot(const std::string& folder, std::map<std::string, std::string>& files) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            snapshot(path, files);
        else
            files[path] = readFile(path);
    }
    ::closedir(dir);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A player's side: a platform service of its own, sharing only the ticket folder with the host.
struct Player {
    Player(const std::string& folder, const std::string& tickets) {
        Platform::Settings settings;
        settings.folder = folder;
        settings.ticketFolder = tickets;
        platform.start(settings);
    }
    std::string userId() { return "s:" + std::to_string(platform.getUserId()); }
    std::vector<uint8_t> ticket() {
        std::vector<uint8_t> bytes(Platform::TICKET_SIZE);
        uint32_t length = 0;
        lastTicket = platform.getAuthSessionTicket(bytes.data(), static_cast<uint32_t>(bytes.size()), &length);
        EXPECT_NE(0u, lastTicket);
        return bytes;
    }
    Platform::Service platform;
    uint32_t lastTicket = 0;
};

class OnlineHost : public ::testing::Test {
protected:
    void SetUp() override {
        // Everything the client side logs is searched for secrets afterwards.
        eng::configureLogging({{"log4j.logger", "ALL"}});
        tickets = dir.file("tickets");
        hostFolder = dir.file("host");
        ticketVariable.reset(new testsupport::ScopedEnv("THQ_TICKET_FOLDER", tickets));
        // The host's folder is made first, as the test names it for every process.
        ASSERT_EQ(0, ::mkdir(tickets.c_str(), 0700));
        host.reset(new testsupport::HostProcess(THQ_ONLINE_HOST, hostFolder, dir.file("host.log")));
        ASSERT_TRUE(host->awaitReady(std::chrono::seconds(30))) << host->output();
    }

    // Stops the host, then searches every log of the run for every ticket used in it.
    void TearDown() override {
        leave();
        eng::configureLogging({});
        if (!host) return;
        EXPECT_EQ(0, host->stop()) << host->output();
        const std::string logs[] = {host->output(), readFile(hostFolder + "/router.log")};
        EXPECT_NE(std::string::npos, logs[1].find("ssl")) << "the router logged its connections";
        std::string clientLog;
        for (const std::string& line : capture.messages()) clientLog += line + "\n";
        for (const std::vector<uint8_t>& secret : secrets) {
            for (const std::string& log : {logs[0], logs[1], clientLog}) {
                EXPECT_EQ(std::string::npos, log.find(hex(secret)));
                EXPECT_EQ(std::string::npos, log.find(std::string(secret.begin(), secret.end())));
            }
        }
    }

    // Every player logs out, and the sessions are gone before the host stops.
    void leave() {
        for (SessionHelperPtr& helper : helpers) helper->destroy();
        for (const networktest::RecordingCallbackPtr& callback : callbacks) {
            const std::vector<std::string> names = callback->names();
            if (std::find(names.begin(), names.end(), "connected") != names.end()) {
                EXPECT_TRUE(callback->waitFor("disconnected"));
            }
        }
        helpers.clear();
        callbacks.clear();
    }

    Player& newPlayer() {
        players.emplace_back(new Player(dir.file("player" + std::to_string(players.size())), tickets));
        return *players.back();
    }

    // Logs in as the client's online login does (SSL, verified peer with the certificate's name).
    SessionHelperPtr login(const networktest::RecordingCallbackPtr& callback, const std::string& user,
                           const std::vector<uint8_t>& ticket, const std::string& authority) {
        secrets.push_back(ticket);
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.Warn.Connections", "0");
        SessionFactoryHelperPtr factory = new SessionFactoryHelper(init, callback);
        Ice::Identity router;
        router.name = "router";
        router.category = "ProdGlacier2";
        factory->setRouterIdentity(router);
        factory->setSecure(true);
        factory->setHost("127.0.0.1");
        factory->setPort(host->port());
        testsupport::setVerifiedSslProperties(factory->getInitializationData().properties, authority);
        SessionHelperPtr helper = factory->connect(user, hex(ticket));
        helpers.push_back(helper);
        callbacks.push_back(callback);
        return helper;
    }

    std::string authority() const { return hostFolder + "/authority.pem"; }

    testsupport::TempDir dir;
    testsupport::CaptureAppender capture;
    std::string tickets;
    std::string hostFolder;
    std::unique_ptr<testsupport::ScopedEnv> ticketVariable;
    std::unique_ptr<testsupport::HostProcess> host;
    std::vector<std::unique_ptr<Player>> players;
    std::vector<SessionHelperPtr> helpers;
    std::vector<networktest::RecordingCallbackPtr> callbacks;
    std::vector<std::vector<uint8_t>> secrets;
};

} // namespace

TEST_F(OnlineHost, TwoPlayersLogInThroughTheRouterAndAThirdIsTurnedAway) {
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Player& player = newPlayer();
        networktest::RecordingCallbackPtr callback = new networktest::RecordingCallback();
        SessionHelperPtr helper = login(callback, player.userId(), player.ticket(), authority());
        ASSERT_TRUE(callback->waitFor("connected", std::chrono::seconds(60)))
            << ::testing::PrintToString(callback->names()) << host->output();
        EXPECT_FALSE(helper->categoryForClient().empty()) << "through the router";
        ASSERT_TRUE(helper->session());
        EXPECT_NO_THROW(helper->session()->ice_ping());
    }

    Player& third = newPlayer();
    networktest::RecordingCallbackPtr callback = new networktest::RecordingCallback();
    login(callback, third.userId(), third.ticket(), authority());
    ASSERT_TRUE(callback->waitFor("connectFailed", std::chrono::seconds(60)));
    EXPECT_NE(std::string::npos, callback->events().back().message.find("the server is full"))
        << callback->events().back().message;
    // The first two are still in.
    EXPECT_NO_THROW(helpers[0]->session()->ice_ping());
    EXPECT_NO_THROW(helpers[1]->session()->ice_ping());

    // They meet in a public game: the first opens it, the second finds it and joins; the lobby
    // tokens they are handed are secrets like the tickets.
    const GameContract::SessionPrx first = GameContract::SessionPrx::uncheckedCast(helpers[0]->session());
    const GameContract::SessionPrx second = GameContract::SessionPrx::uncheckedCast(helpers[1]->session());
    // Each session is initialised with a callback on its own connection (nothing answers there:
    // this test reads what the calls return).
    for (int i = 0; i < 2; ++i) {
        Ice::Identity callback;
        callback.name = "callback";
        callback.category = helpers[i]->categoryForClient();
        const GameContract::SessionCallbackPrx proxy =
            GameContract::SessionCallbackPrx::uncheckedCast(helpers[i]->objectAdapter()->createProxy(callback));
        GameContract::PlayerProfile profile;
        GameContract::CharacterDescSeq heroes;
        Ice::Int coins = 0;
        GameContract::UnlockedLevels levels;
        GameContract::CompletedGoals goals;
        Ice::StringSeq unlockedRelics;
        Ice::StringSeq relics;
        GameContract::RejoinableLevel rejoinable;
        Ice::StringSeq unused;
        GameContract::IPadVariables variables;
        (i == 0 ? first : second)
            ->initialize(GameContract::ProtocolVersion, proxy, i == 0 ? "first" : "second", false,
                         GameContract::IPadVariables(), Ice::StringSeq(), profile, heroes, coins, levels, goals,
                         unlockedRelics, relics, rejoinable, unused, variables);
    }
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    try {
        first->createLobby("field", false, true, false, factory, token);
    } catch (const GameContract::FailureException& e) {
        FAIL() << e.reason;
    }
    EXPECT_EQ(static_cast<size_t>(GameContract::LobbyTokenSize), token.size());
    secrets.push_back(std::vector<uint8_t>(token.begin(), token.end()));
    std::string lobbyId;
    for (const GameContract::ActiveLevel& level : second->getActiveLevels())
        if (level.levelName == "field") lobbyId = level.lobbyId;
    ASSERT_FALSE(lobbyId.empty()) << "the public game is listed";
    Ice::ByteSeq joining;
    second->joinLobby(lobbyId, factory, joining);
    EXPECT_EQ(static_cast<size_t>(GameContract::LobbyTokenSize), joining.size());
    EXPECT_NE(token, joining);
    secrets.push_back(std::vector<uint8_t>(joining.begin(), joining.end()));
}

TEST_F(OnlineHost, RefusedLoginsLeaveTheHostsRecordsAsTheyWere) {
    // One player in first, so that the host has records to keep.
    Player& player = newPlayer();
    {
        networktest::RecordingCallbackPtr callback = new networktest::RecordingCallback();
        login(callback, player.userId(), player.ticket(), authority());
        ASSERT_TRUE(callback->waitFor("connected", std::chrono::seconds(60))) << host->output();
    }
    std::map<std::string, std::string> before;
    snapshot(hostFolder + "/user", before);

    Player& other = newPlayer();
    const std::vector<uint8_t> cancelled = other.ticket();
    other.platform.cancelAuthTicket(other.lastTicket);
    const struct {
        const char* what;
        std::vector<uint8_t> ticket;
        bool rightAuthority;
        std::string message;
    } cases[] = {
        {"a ticket the platform never issued", std::vector<uint8_t>(Platform::TICKET_SIZE, 7), true,
         "the login ticket is not valid"},
        {"a cancelled ticket", cancelled, true, "the login ticket is not valid"},
        {"another player's live ticket", player.ticket(), true, "the login ticket is not valid"},
        // The ticket never leaves the client: the router's certificate does not verify.
        {"a router certificate of another authority", other.ticket(), false, "Could not connect to server!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        networktest::RecordingCallbackPtr callback = new networktest::RecordingCallback();
        login(callback, other.userId(), c.ticket, c.rightAuthority ? authority() : hostFolder + "/other-authority.pem");
        ASSERT_TRUE(callback->waitFor("connectFailed", std::chrono::seconds(60)));
        EXPECT_EQ(c.message, callback->events().back().message);
    }

    std::map<std::string, std::string> after;
    snapshot(hostFolder + "/user", after);
    EXPECT_EQ(before, after);
    leave();
    EXPECT_EQ(0, host->stop());
    // Three refusals reached the verifier; the fourth never got past the certificate.
    const std::string output = host->output();
    size_t refused = 0;
    for (size_t at = output.find("refused " + other.userId()); at != std::string::npos;
         at = output.find("refused " + other.userId(), at + 1))
        ++refused;
    EXPECT_EQ(3u, refused) << output;
}

} // namespace onlinehosttest
