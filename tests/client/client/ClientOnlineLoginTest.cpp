// An online login as the executable makes it, under a display: the platform's statistics, its
// ticket, the router over SSL with a verified peer, initialise and the heroes; and the login that
// meets a router whose certificate another authority signed; and the play screen of an online
// login through the login screen, whose empty party slots are public or private; and the player's
// local record, when the login cannot read it.
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "database/Connection.h"
#include "database/Player.h"
#include "network/SessionHelper.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "panels/MenuPanel.h"
#include "panels/MainMenu.h"
#include "panels/MessageDialog.h"
#include "panels/PlayMenu.h"
#include "panels/PlayMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "server/SSInstance.h"
#include "session/SessionI.h"
#include "util/Utils.h"

#include <eng/File>

#include "support/MachineLacks.h"
#include "support/CaptureAppender.h"
#include "support/secure/SecureRouter.h"

#include "ClientFixture.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdlib>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace clientonlinetest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

struct OnlineLog {
    std::vector<std::string> lines;
    bool hasPrefix(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    }
};

// The hub answers the login side too.
class OnlineHub : public GameClient::MenuPanel {
public:
    explicit OnlineHub(OnlineLog& log) : log(log) {}
    GameClient::MainMenu* getMainMenu() override { return nullptr; }
    GameClient::LoadingPanel* getLoadingPanel() override { return nullptr; }
    GameClient::PlayMenu* getPlayMenu() override { return nullptr; }
    GameClient::FriendsFrame* getFriendsFrame() override { return nullptr; }
    GameClient::FriendChatManager* getFriendChatManager() override { return nullptr; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() override { return nullptr; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    void setCurrentPanel(GameClient::MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins) override {
        log.lines.push_back("updateCharacters " + std::to_string(heroes.size()) + " " + std::to_string(coins));
    }
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}

    void activateScene() override {}
    void showLogin() override { log.lines.push_back("showLogin"); }
    void showMessage(const std::string& title, const std::string& message, const std::string&,
                     const std::function<void()>&) override {
        log.lines.push_back("message " + title + "|" + message);
    }
    std::string defaultAvatar(const std::string&) override { return "avatar.default"; }
    void setPlayerName(const std::string&) override {}
    void setLoginStrings(const std::string&, const std::string&) override {}
    void loggedIn() override { log.lines.push_back("loggedIn"); }
    void onJoinRequested() override {}
    OnlineLog& log;
};

class Multiplayer : public GameClient::LoginAssistant {
public:
    bool isMultiplayer() override { return true; }
    std::string getHost() override { return "127.0.0.1"; }
};

class ClientOnlineLogin : public ClientFixture {
protected:
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        testsupport::SecureRouterHost::Options options;
        options.ownUserFolder = hostHasOwnFolder();
        host.reset(new testsupport::SecureRouterHost(verifyingPlatform(), options));
        ASSERT_TRUE(host->ready()) << host->output();
        writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + loginSettings() + "onlinePort=" +
                      std::to_string(host->port()) + "\n");
        // The run tree as the client's resources, with the authority the client trusts beside it.
        const std::string tree = dir.path() + "/resources";
        ASSERT_NO_FATAL_FAILURE(clienttest::linkRunTree(tree));
        GameClient::setResourcesPath(tree);
        authority = tree + "/prodca_cert.pem";
    }
    void TearDown() override {
        if (client) {
            client->logout();
            runUntil([this] { return !client->getSession(); }, 5);
            client->shutdown();
            client = nullptr;
        }
        host.reset();
        platform.shutdown();
    }
    // The platform whose tickets the host's verifier accepts: the player's own.
    virtual Platform::Service& verifyingPlatform() { return platform; }
    // Whether the host's records lie in a folder of their own rather than in the player's.
    virtual bool hostHasOwnFolder() const { return false; }
    // A typed host outside production; the production fixture names its host instead.
    virtual std::string loginSettings() const { return "Production=0\n"; }
    void makeClient() {
        services.platform = &platform;
        services.menu = hub;
        services.loginMenus = hub.get();
        client = new GameClient::Client(argc, argv.data(), services);
        // The statistics arrive with the first frames; a login waits for them.
        ASSERT_TRUE(runUntil(
            [this] { return client->getPlatformServices()->getStatsState() == GameClient::SteamWorks::STATS_LOADED; }, 5));
    }
    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->getWindow()->tick();
        }
        return true;
    }

    int argc = 1;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    Platform::Service platform;
    std::unique_ptr<testsupport::SecureRouterHost> host;
    std::string authority;
    OnlineLog log;
    eng::Handle<OnlineHub> hub = new OnlineHub(log);
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
};

TEST_F(ClientOnlineLogin, TheTicketLogsInThroughTheRouterOverSslAndTheHeroesArrive) {
    host->writeAuthority(authority);
    eng::configureLogging({{"log4j.logger", "ALL"}});
    testsupport::CaptureAppender capture;
    makeClient();
    Multiplayer multiplayer;
    client->OnConnect(&multiplayer);
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("loggedIn") || log.hasPrefix("message"); }, 20))
        << ::testing::PrintToString(log.lines);
    ASSERT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines) << host->output();
    EXPECT_TRUE(log.hasPrefix("updateCharacters 2 "));
    EXPECT_NE("", client->getSessionHelper()->categoryForClient()) << "through the router";
    EXPECT_EQ(client->getPlatformServices()->getAccountId(), client->getUserName());
    EXPECT_EQ("online", platform.getFriendRichPresence(platform.getUserId(), "location"));
    EXPECT_TRUE(host->refusals().empty());
    // The verifier saw the ticket; no log line of the client's holds a run of hex as long as one.
    for (const std::string& line : capture.messages()) {
        size_t run = 0, longest = 0;
        for (char c : line) {
            run = std::isxdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 2 * Platform::TICKET_SIZE) << line;
    }
    eng::configureLogging({});
}

// The executable finds its resources in "resources" below its working folder: the authority's
// relative path holds as well.
TEST_F(ClientOnlineLogin, TheAuthorityIsFoundInARelativeResourcesFolder) {
    host->writeAuthority(authority);
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_TRUE(cwd);
    const std::string before = cwd;
    std::free(cwd);
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    GameClient::setResourcesPath("resources");
    makeClient();
    Multiplayer multiplayer;
    client->OnConnect(&multiplayer);
    const bool answered = runUntil([this] { return log.hasPrefix("loggedIn") || log.hasPrefix("message"); }, 20);
    ASSERT_EQ(0, ::chdir(before.c_str()));
    ASSERT_TRUE(answered) << ::testing::PrintToString(log.lines);
    EXPECT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines) << host->output();
    EXPECT_TRUE(log.hasPrefix("loggedIn"));
}

TEST_F(ClientOnlineLogin, ARouterCertificateOfAnotherAuthorityIsRefused) {
    host->writeOtherAuthority(authority);
    makeClient();
    Multiplayer multiplayer;
    client->OnConnect(&multiplayer);
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("message"); }, 20));
    EXPECT_TRUE(log.hasPrefix("message Error|Could not connect to server!")) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1, std::count(log.lines.begin(), log.lines.end(), "showLogin"));
    EXPECT_FALSE(client->getSession());
    EXPECT_TRUE(host->refusals().empty()) << "the ticket never reached the router's verifier";
    bool destroyed = false;
    try {
        client->getSessionHelper()->communicator()->stringToProxy("probe:tcp -h 127.0.0.1 -p 1");
    } catch (const Ice::CommunicatorDestroyedException&) {
        destroyed = true;
    }
    EXPECT_TRUE(destroyed);
}

// A host whose verifier asks a platform that never issued the player's tickets.
class ClientOnlineLoginRefused : public ClientOnlineLogin {
protected:
    Platform::Service& verifyingPlatform() override {
        Platform::Settings settings;
        settings.folder = strangerFolder.path();
        stranger.start(settings);
        return stranger;
    }
    testsupport::TempDir strangerFolder;
    Platform::Service stranger;
};

TEST_F(ClientOnlineLoginRefused, ARefusedTicketShowsTheReasonAndTheLoginScreen) {
    host->writeAuthority(authority);
    makeClient();
    Multiplayer multiplayer;
    client->OnConnect(&multiplayer);
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("message"); }, 20)) << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(log.hasPrefix("message Error|the login ticket is not valid")) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1u, host->refusals().size());
    EXPECT_EQ(1, std::count(log.lines.begin(), log.lines.end(), "showLogin"));
    EXPECT_FALSE(client->getSession());
    EXPECT_FALSE(log.hasPrefix("loggedIn"));
}

// The player's folder holds the single-player record, which the login hands the server to merge,
// and over which the server's copy is stored for later local play. One that cannot be used is
// left out of the login with a Warn, and the login goes on with the server's own record; what it
// holds is never lost.
class ClientOnlineLoginOwnHost : public ClientOnlineLogin {
protected:
    bool hostHasOwnFolder() const override { return true; }
    void SetUp() override {
        ClientOnlineLogin::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The host's server has its records open in its own folder; the player's is the test's.
        playerFolder.reset(new testsupport::ScopedEnv("LOCALAPPDATA", dir.path()));
        host->writeAuthority(authority);
    }
    void TearDown() override {
        ClientOnlineLogin::TearDown();
        playerFolder.reset();
    }
    std::string userId() { return "s:" + std::to_string(platform.getUserId()); }
    // The local record's file, below the test's folder.
    std::string recordFile() { return folder() + "/serverDB/ps" + std::to_string(platform.getUserId()); }
    void logIn() {
        Multiplayer multiplayer;
        client->OnConnect(&multiplayer);
        ASSERT_TRUE(runUntil([this] { return log.hasPrefix("loggedIn") || log.hasPrefix("message"); }, 20))
            << ::testing::PrintToString(log.lines);
        ASSERT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines) << host->output();
        EXPECT_TRUE(log.hasPrefix("updateCharacters 2 "));
    }
    // The host's server sends the client the player's record, as it does after a level, through
    // the router to the client's session callback; the client has run the call.
    void synchronize() {
        const std::set<SessionServer::SessionIPtr> sessions = LevelServer::collocatedSessionServer()->getSessions();
        ASSERT_EQ(1u, sessions.size());
        const GameContract::IPadVariables variables = (*sessions.begin())->getSyncVariables();
        // Two-way, so that its completion says the client's servant has returned.
        const GameContract::SessionCallbackPrx callback = GameContract::SessionCallbackPrx::uncheckedCast(
            LevelServer::collocatedServerCommunicator()->stringToProxy(
                client->getSession()->getCallbackProxy()->ice_twoway()->ice_toString()));
        const Ice::AsyncResultPtr sent = callback->begin_synchronize(variables);
        ASSERT_TRUE(runUntil([&] { return sent->isCompleted(); }, 20));
        callback->end_synchronize(sent);
    }
    std::unique_ptr<testsupport::ScopedEnv> playerFolder;
};

// A local record the system will not read at the login (no descriptor left, an I/O error) may
// hold progress the server has never seen: the login goes on without it, and nothing stores the
// server's copy over it for the rest of the session, not even once it reads again.
TEST_F(ClientOnlineLoginOwnHost, ALocalRecordThatCannotBeReadIsLeftAsItIsForTheWholeSession) {
    GameContract::IPadVariables local;
    local.playerData = R"({"id": "p1", "userId": ")" + userId() + R"(", "userName": "Ada", "currencyCurrent": 70})";
    LevelServer::storeLocalPlayerRecord(local);
    // The record's bytes lie behind two links, so that its read fails at the login and passes
    // afterwards: the first link stays the record file; the second leads at first to the process's
    // own memory, whose read at address 0 (never mapped) the system refuses with EIO as it would a
    // failing disk's, then to the bytes. (Running the process out of descriptors instead would
    // fail the host's server beside the client.)
    const std::string file = dir.file(recordFile());
    const std::string bytes = dir.file("record");
    const std::string cause = dir.file("cause");
    std::filesystem::rename(file, bytes);
    const std::string stored = dir.read("record");
    std::filesystem::create_symlink(cause, file);
    std::filesystem::create_symlink("/proc/self/mem", cause);
    const auto unchanged = [&] {
        return std::filesystem::is_symlink(file) && std::filesystem::read_symlink(file) == cause &&
               dir.read("record") == stored;
    };
    makeClient();
    testsupport::CaptureAppender capture;
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_EQ(1u, capture.count("The local copy of the player's record cannot be read; the login goes on without "
                                "it, and the server's copy is not stored over it"))
        << ::testing::PrintToString(capture.messages());
    EXPECT_TRUE(unchanged()) << "the login's reply";

    std::filesystem::remove(cause);
    std::filesystem::create_symlink(bytes, cause);
    ASSERT_EQ(70, Database::Player(LevelServer::loadLocalPlayerRecord(userId()).playerData).getCurrencyCurrent())
        << "the record reads again";
    ASSERT_NO_FATAL_FAILURE(synchronize());
    EXPECT_TRUE(unchanged()) << "a synchronisation";
    EXPECT_EQ(1u, eng::listDirectory(eng::dirName(file)).size()) << "nothing set aside, nothing written";
}

// A local record whose bytes make no record holds nothing that could be read: the login goes on
// without it, and the server's copy is stored in its place once the damaged bytes are kept as
// "<name>.damaged", where the log says. When no copy can be kept (all of its names are taken),
// nothing is stored over it.
TEST_F(ClientOnlineLoginOwnHost, ADamagedLocalRecordIsKeptAsDamagedBeforeTheServersCopyIsStoredInItsPlace) {
    const struct {
        const char* name;
        bool namesTaken;
    } cases[] = {{"a copy can be kept", false}, {"every name of a copy is taken", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = recordFile();
        std::filesystem::remove_all(dir.file(folder() + "/serverDB"));
        dir.write(file, "not a record");
        if (c.namesTaken) {
            dir.write(file + ".damaged", "an earlier copy");
            for (int n = 2; n <= Database::Connection::MAX_DAMAGED_COPIES; ++n)
                dir.write(file + ".damaged." + std::to_string(n), "an earlier copy");
        }
        testsupport::CaptureAppender capture;
        ASSERT_NO_FATAL_FAILURE(makeClient());
        ASSERT_NO_FATAL_FAILURE(logIn());
        EXPECT_TRUE(capture.contains("The local copy of the player's record is damaged; the login goes on without it"))
            << ::testing::PrintToString(capture.messages());
        if (c.namesTaken) {
            EXPECT_EQ("not a record", dir.read(file));
            EXPECT_EQ("an earlier copy", dir.read(file + ".damaged"));
            EXPECT_FALSE(eng::fileExists(dir.file(file + ".damaged.1001")));
            EXPECT_TRUE(capture.contains("the damaged local player record cannot be set aside, so nothing is stored "
                                         "over it"))
                << ::testing::PrintToString(capture.messages());
        } else {
            EXPECT_EQ("not a record", dir.read(file + ".damaged"));
            EXPECT_TRUE(capture.contains("The damaged local player record is kept as " + dir.file(file + ".damaged")))
                << ::testing::PrintToString(capture.messages());
            const std::set<SessionServer::SessionIPtr> sessions = LevelServer::collocatedSessionServer()->getSessions();
            ASSERT_EQ(1u, sessions.size());
            const Database::Player stored(LevelServer::loadLocalPlayerRecord(userId()).playerData);
            EXPECT_EQ((*sessions.begin())->getPlayer()->getId(), stored.getId()) << "the server's copy";
            EXPECT_EQ(userId(), stored.getUserId());
        }
        client->logout();
        ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 5));
        client->shutdown();
        client = nullptr;
        log.lines.clear();
    }
}

TEST_F(ClientOnlineLogin, WithoutTheAuthorityFileTheLoginIsRefusedBeforeConnecting) {
    ::unlink(authority.c_str());
    makeClient();
    platform.clearCalls();
    Multiplayer multiplayer;
    client->OnConnect(&multiplayer);
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("message"); }, 5));
    EXPECT_TRUE(log.hasPrefix("message Error|No online server is set up for this copy of the game: it has no \"prodca_cert.pem\""))
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(1, std::count(log.lines.begin(), log.lines.end(), "showLogin"));
    EXPECT_FALSE(client->getSessionHelper()) << "nothing was connected";
    const std::vector<std::string> calls = platform.calls();
    EXPECT_EQ(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                  return call.compare(0, 20, "getAuthSessionTicket") == 0;
              })) << "no ticket was asked for";
    EXPECT_TRUE(host->refusals().empty());
}

// Production: the router's host comes from "productionHost", whatever the player typed.
class ClientProductionLogin : public ClientOnlineLogin {
protected:
    std::string loginSettings() const override { return "Production=1\nproductionHost=127.0.0.1\n"; }
};

class TypedElsewhere : public GameClient::LoginAssistant {
public:
    bool isMultiplayer() override { return true; }
    std::string getHost() override { return "192.0.2.1"; }
};

TEST_F(ClientProductionLogin, TheProductionHostOfTheSettingsIsTheRouters) {
    host->writeAuthority(authority);
    makeClient();
    TypedElsewhere multiplayer;
    client->OnConnect(&multiplayer);
    ASSERT_TRUE(runUntil([this] { return log.hasPrefix("loggedIn") || log.hasPrefix("message"); }, 20))
        << ::testing::PrintToString(log.lines);
    ASSERT_FALSE(log.hasPrefix("message")) << ::testing::PrintToString(log.lines) << host->output();
    EXPECT_NE("", client->getSessionHelper()->categoryForClient()) << "through the router";
    EXPECT_EQ(std::string::npos, dir.read(folder() + "/tqv.properties").find("192.0.2.1"))
        << "production stores no typed host";
}

// The same host with the program's own menu hub: the player goes through the intro and the story
// and presses MULTIPLAYER on the login screen (the typed host of the settings).
class ClientOnlineMenus : public ClientOnlineLogin, protected clienttest::WindowDriver {
protected:
    ClientOnlineMenus() : clienttest::WindowDriver(1) {}
    std::string loginSettings() const override { return "Production=0\nhost=127.0.0.1\n"; }
    GameClient::GameWindow* drivenWindow() override { return client->getWindow().get(); }
    using ClientOnlineLogin::runUntil;
    void TearDown() override {
        hub = nullptr;
        ClientOnlineLogin::TearDown();
        GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
    }
    void makeMenuClient() {
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, gameWindow));
            });
        services.platform = &platform;
        client = new GameClient::Client(argc, argv.data(), services);
        hub = client->getMenu();
        ASSERT_TRUE(hub);
    }
    bool loginCurrent() const {
        return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() &&
               hub->getLoginDialog()->IsVisible();
    }
    GameClient::PlayMenu* playMenu() const {
        GameClient::MainMenu* menu = hub->getMainMenu();
        return menu ? dynamic_cast<GameClient::PlayMenu*>(menu->getPlayMenu()) : nullptr;
    }
    std::vector<std::string> emptySlotTexts() const {
        std::vector<std::string> texts;
        GameClient::PartyFrame* party = playMenu()->getPartyFrame();
        for (int i = 1; i < GameClient::PartyFrame::SLOTS; ++i)
            texts.push_back(party->getSlot(i)->getNameLabel()->GetText());
        return texts;
    }

    eng::Handle<GameClient::MenuPanel> hub;
};

TEST_F(ClientOnlineMenus, OnlineTheEmptyPartySlotsArePublicAndTickingPrivateGameMakesThemPrivate) {
    host->writeAuthority(authority);
    makeMenuClient();
    if (HasFatalFailure()) return;
    focusWindow();
    ASSERT_TRUE(runUntil(
        [this] {
            if (loginCurrent()) return true;
            pressKey(SDL_SCANCODE_SPACE);
            return false;
        },
        60));
    ASSERT_FALSE(hub->getLoginDialog()->buttonBox->multiplayerButton->IsDisabled());
    click(hub->getLoginDialog()->buttonBox->multiplayerButton);
    ASSERT_TRUE(runUntil([this] { return playMenu() && playMenu()->IsVisible(); }, 30)) << host->output();
    ASSERT_TRUE(client->isOnline());
    ticks(3);
    GameClient::PartyFrame* party = playMenu()->getPartyFrame();
    ASSERT_FALSE(party->publicButton->IsDisabled()) << "online, the leader may make the game private";
    ASSERT_FALSE(party->publicButton->GetToggleState());
    EXPECT_EQ(std::vector<std::string>(3, "Public Slot"), emptySlotTexts());

    click(party->publicButton);
    ticks(2);
    ASSERT_TRUE(party->publicButton->GetToggleState());
    EXPECT_EQ(std::vector<std::string>(3, "Private Slot"), emptySlotTexts());
    click(party->publicButton);
    ticks(2);
    EXPECT_EQ(std::vector<std::string>(3, "Public Slot"), emptySlotTexts());
}

// A refused ticket through the program's own hub: the player presses MULTIPLAYER and reads the
// router's reason in the message box over the login screen, which stays. (The refusal's own test
// above records on a test hub.)
class ClientOnlineMenusRefused : public ClientOnlineMenus {
protected:
    Platform::Service& verifyingPlatform() override {
        Platform::Settings settings;
        settings.folder = strangerFolder.path();
        stranger.start(settings);
        return stranger;
    }
    testsupport::TempDir strangerFolder;
    Platform::Service stranger;
};

TEST_F(ClientOnlineMenusRefused, ARefusedTicketShowsTheReasonOverTheLoginScreenThroughTheProgramsHub) {
    host->writeAuthority(authority);
    makeMenuClient();
    if (HasFatalFailure()) return;
    focusWindow();
    ASSERT_TRUE(runUntil(
        [this] {
            if (loginCurrent()) return true;
            pressKey(SDL_SCANCODE_SPACE);
            return false;
        },
        60));
    click(hub->getLoginDialog()->buttonBox->multiplayerButton);
    const auto shown = [this] {
        GameClient::MessageDialog* dialog = hub->getMessageDialog();
        return dialog && dialog->IsVisible() ? dialog->messageLabel->GetText() : std::string();
    };
    ASSERT_TRUE(runUntil([&] { return !shown().empty(); }, 30)) << host->output();
    EXPECT_NE(std::string::npos, shown().find("the login ticket is not valid")) << shown();
    EXPECT_EQ(1u, host->refusals().size());
    EXPECT_TRUE(loginCurrent()) << "the login screen stays behind the message";
    EXPECT_FALSE(client->getSession());
    click(hub->getMessageDialog()->okButton);
    ticks(2);
    EXPECT_TRUE(loginCurrent());
}

} // namespace clientonlinetest
