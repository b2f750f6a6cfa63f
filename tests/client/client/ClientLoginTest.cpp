// The client's connection control as the executable builds it, under a display: a local login
// starts the in-process server and fills the menus, logout stops it; what the connection control
// shows when a login cannot go on.
#include "client/Client.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "network/SessionHelper.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "ClientFixture.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace clientlogintest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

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
    explicit RecordingLoginMenus(sessiontest::Log& log) : log(log) {}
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
    sessiontest::Log& log;
};

bool portOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

class ClientLogin : public ClientFixture {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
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
    Platform::Service platform;
    sessiontest::Log log;
    eng::Handle<sessiontest::RecordingMenu> menu = new sessiontest::RecordingMenu(log);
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
    EXPECT_TRUE(log.has("updateCharacters 2 " + std::to_string(client->getCoinBalance())))
        << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(log.has("playerName " + account));
    EXPECT_EQ("singlePlayer", platform.getFriendRichPresence(platform.getUserId(), "location"));
    EXPECT_TRUE(portOpen(4063));

    client->logout();
    ASSERT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_FALSE(portOpen(4063));
}

TEST_F(ClientLogin, AnOnlineLoginWithoutTheCertificateAuthorityIsRefusedBeforeATicket) {
    Assistant online(true, "127.0.0.1");
    platform.runCallbacks(); // the statistics
    client->OnConnect(&online);
    EXPECT_FALSE(client->getSessionHelper());
    ASSERT_EQ(1, log.count("showLogin"));
    EXPECT_TRUE(log.hasPrefix("message Error|The server's certificate cannot be checked"));
    for (const std::string& call : platform.calls()) EXPECT_NE(0u, call.find("getAuthSessionTicket")) << call;

    // A second failure before the next login brings the login dialog no second time.
    client->connectionFailed("again");
    EXPECT_EQ(1, log.count("showLogin"));
    EXPECT_TRUE(log.has("message Error|again|"));
}

} // namespace clientlogintest
