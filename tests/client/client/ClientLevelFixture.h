// The level from end to end with the client as the executable builds it (its own menu hub,
// logged in locally to its in-process server, "autolaunch" set) and a second player, a session
// without a window that the in-process server admits with a secret of its own. Shared by the
// level's end-to-end test files.
#ifndef THQ_TESTS_CLIENT_CLIENT_CLIENTLEVELFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_CLIENTLEVELFIXTURE_H

#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/Goal.h"
#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"
#include "client/SessionInstance.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "panels/MenuPanel.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "ui/GWENHud.h"
#include "ui/SpawnMenu.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"

#include "client/server/LocalClient.h"
#include "support/AssetSupport.h"
#include "ClientFixture.h"
#include "WindowDriver.h"

#include <GameContract/Level.h>

#include <Ice/Ice.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace clientlevel {

using clienttest::ClientFixture;
using clienttest::haveDisplay;
using localclient::LocalClient;

// The second player: a session without a window, admitted with a secret of its own.
const char* const GUEST = "s:7";

inline const std::string& guestSecret() {
    static const std::string value = SessionServer::LocalLogin::newSecret();
    return value;
}

// The program's own hub, as main installs it, counting the level's ends and the scenes it shows.
class CountingHub : public GameClient::MenuPanel {
public:
    CountingHub(GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow)
        : GameClient::MenuPanel(scene, owner, gameWindow) {}
    void activateScene() override {
        ++scenesActivated;
        GameClient::MenuPanel::activateScene();
    }
    void endLevel(const eng::Handle<GameClient::LevelCGO>& level, const GameContract::LevelStatsPtr& stats,
                  const GameContract::RewardInfoSeq& rewards,
                  const std::map<std::string, eng::Handle<GameClient::Goal> >& goals, const std::string& message,
                  int result) override {
        ++levelsEnded;
        GameClient::MenuPanel::endLevel(level, stats, rewards, goals, message, result);
    }
    int scenesActivated = 0;
    int levelsEnded = 0;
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

class ClientLevel : public ClientFixture, protected clienttest::WindowDriver {
protected:
    ClientLevel() : clienttest::WindowDriver(2) {}
    GameClient::GameWindow* drivenWindow() override { return client->getWindow().get(); }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        services.platform = &platform;
        services.loginMenus = &loginMenus;
        // The program's own hub, as main installs it: the loading panel continues into the level
        // by itself with "autolaunch".
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new CountingHub(scene, owner, gameWindow));
            });
        services.guestLogins.push_back(std::make_pair(std::string(GUEST), guestSecret()));
        client = new GameClient::Client(line.argc, argv.data(), services);
        client->getConfiguration()->getProperties()->setProperty("autolaunch", "1");
    }
    void TearDown() override {
        if (client) {
            client->logout();
            runUntil([this] { return !client->getSession(); }, 10);
            client->shutdown();
            client = nullptr;
        }
        GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
        LevelServer::stopCollocatedServer();
        platform.shutdown();
    }

    // The guest's session: logged in with its own secret, then in the real client's public lobby
    // through the listing, as a second player finds a game.
    void joinAsGuest(LocalClient& guest) {
        guest.login(GUEST, guestSecret());
        guest.initialize("Bo");
        const GameContract::ActiveLevelSeq active = guest.session->getActiveLevels();
        ASSERT_EQ(1u, active.size());
        const std::string lobbyId = active[0].lobbyId;
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        guest.session->joinLobby(lobbyId, factory, token);
        guest.redeem(factory, token);
        ASSERT_TRUE(runUntil([&] { return !guest.events->find("lobby " + lobbyId).empty(); }, 20));
    }

    // The level's start menu once it has slid in; null before.
    static GameClient::SpawnMenu* startMenuShown(const GameClient::LevelPtr& level) {
        GameClient::SpawnMenu* menu = level && level->uiManager ? level->uiManager->getSpawnMenu() : nullptr;
        return menu && !menu->IsHidden() && menu->isOpening() && !menu->isAnimating() ? menu : nullptr;
    }

    // The player presses START on the level's start menu once it shows.
    void pressStart(const GameClient::SessionPtr& session) {
        ASSERT_TRUE(runUntil([&] { return startMenuShown(session->getLevel()) != nullptr; }, 60))
            << "the start menu never showed";
        focusWindow();
        GameClient::SpawnMenu* menu = startMenuShown(session->getLevel());
        click(menu->getStartButton());
        // The menu slides out; until it hides, it keeps the keys.
        ASSERT_TRUE(runUntil([&] { return menu->IsHidden(); }, 10)) << "the start menu stayed";
    }

    // As main does: the engine's asset reader on a communicator of its own.
    testsupport::AssetReaderScope assetReader;
    struct Line {
        int argc = 1;
    } line;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    // Sounds play through OpenAL Soft's null driver.
    testsupport::ScopedEnv drivers{"ALSOFT_DRIVERS", "null"};
    Platform::Service platform;
    QuietLoginMenus loginMenus;
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
};

// A player's character as the server announced it to the guest (in its level's init or added
// later); false while there is none.
inline bool characterOf(LocalClient& guest, const std::string& playerId, GameContract::LevelPlayerInfo& found) {
    GameContract::LevelPlayerInfoSeq known;
    {
        std::lock_guard<std::mutex> lock(guest.events->mutex);
        known = guest.events->players;
    }
    for (const GameContract::SAAddCharacter& c : localclient::decode(guest).characters) known.push_back(c.info);
    for (const GameContract::LevelPlayerInfo& p : known)
        if (p.playerId == playerId) {
            found = p;
            return true;
        }
    return false;
}

} // namespace clientlevel

#endif
