// The level on the client from end to end, under a display: the client as the executable builds
// it logs in locally (its in-process server started for the player), joins a lobby of the sample
// level "field", launches it, loads the level (dependencies, description, resources on the worker,
// the static scene), subscribes, swaps the level scene in and is activated; leaving sends destroy
// and takes the level's servants off the callback adapter.
#include "client/Client.h"
#include "client/GameWindow.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/LobbyInstance.h"
#include "client/SessionInstance.h"
#include "network/SessionHelper.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "support/CaptureAppender.h"
#include "ClientFixture.h"

#include <eng/Logger>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace ClientLevelTest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

// The menu hub as the session sees it: nothing shown, nothing recorded.
class QuietHub : public GameClient::MenuPanel, public GameClient::CharacterConfigModel {
public:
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
    void updateCharacters(const GameContract::CharacterDescSeq&, int) override {}
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}
    void setRelics(const Ice::StringSeq&) override {}
};

class LocalPlay : public GameClient::LoginAssistant {
public:
    bool isMultiplayer() override { return false; }
    std::string getHost() override { return std::string(); }
};

class QuietLoginMenus : public GameClient::LoginMenus {
public:
    void activateScene() override {}
    void showLogin() override {}
    void showMessage(const std::string& title, const std::string& message, const std::string& details,
                     const std::function<void()>&) override {
        messages += title + "|" + message + "|" + details + "\n";
    }
    std::string defaultAvatar(const std::string&) override { return "avatar.default"; }
    void setPlayerName(const std::string&) override {}
    void setLoginStrings(const std::string&, const std::string&) override {}
    void loggedIn() override { loggedInCalled = true; }
    void onJoinRequested() override {}
    bool loggedInCalled = false;
    std::string messages;
};

class ClientLevel : public ClientFixture {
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
            runUntil([this] { return !client->getSession(); }, 10);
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
    eng::Handle<QuietHub> menu = new QuietHub;
    QuietLoginMenus loginMenus;
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
};

TEST_F(ClientLevel, ALocalPlayerLaunchesTheFieldLoadsItPlaysAndLeaves) {
    LocalPlay local;
    client->OnConnect(&local);
    ASSERT_TRUE(runUntil([this] { return loginMenus.loggedInCalled; }, 30)) << loginMenus.messages;
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    const GameClient::SessionPtr session = client->getSession();
    session->joinLevel("field", false, false, std::string());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
        << loginMenus.messages;
    session->getLobby()->selectCharacter("character.squire.01");
    session->getLobby()->launch();
    ASSERT_TRUE(runUntil([&] { return capture.contains("swapScene"); }, 60))
        << ::testing::PrintToString(capture.messages());
    for (const char* line : {"loading level assets", "assets for level `field' loaded", "level subscribe completed",
                             "swapScene"}) {
        EXPECT_EQ(1u, capture.count(line)) << line;
    }
    const GameClient::LevelPtr level = session->getLevel();
    ASSERT_TRUE(level);
    EXPECT_FALSE(level->isLoading());
    EXPECT_EQ(level->getLevelScene().get(), client->getWindow()->getCurrentScene());
    // The driver activated the level once the game menu opened.
    ASSERT_TRUE(runUntil([&] { return level->getFacade()->isActivated(); }, 20));
    for (int frame = 0; frame < 30; ++frame) client->getWindow()->tick();

    const Ice::ObjectAdapterPtr adapter = client->getSessionHelper()->objectAdapter();
    EXPECT_TRUE(adapter->find(Ice::stringToIdentity("o")));
    EXPECT_TRUE(adapter->find(Ice::stringToIdentity("l")));
    session->leaveLevel();
    ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20));
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("o")));
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("l")));
    EXPECT_TRUE(capture.contains("destroy"));
}

} // namespace ClientLevelTest
