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
#include "client/LevelInstance.h"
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
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"

#include "client/server/LevelOpening.h"
#include "client/server/LocalClient.h"
#include "support/CaptureAppender.h"
#include "support/MachineLacks.h"
#include "support/AssetSupport.h"
#include "ClientFixture.h"
#include "WindowDriver.h"

#include <GameContract/Level.h>
#include <GameContract/Packing.h>

#include <Ice/Ice.h>

#include <SDL2/SDL.h>

#include <eng/Camera>

#include <glm/glm.hpp>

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
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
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
        services.serverClock = serverClock;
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

    // The player chooses SINGLE PLAYER: the client logs in to its in-process server.
    void logInLocally() {
        client->OnConnect(&localPlay);
        ASSERT_TRUE(runUntil([this] { return loginMenus.loggedInCalled; }, 30)) << loginMenus.messages;
    }

    // The player opens the field as a public game, and the guest finds it and joins its lobby.
    void openTheFieldToTheGuest(const GameClient::SessionPtr& session, LocalClient& guest) {
        session->joinLevel("field", true, false, std::string());
        ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
            << loginMenus.messages;
        ASSERT_NO_FATAL_FAILURE(joinAsGuest(guest));
    }

    // Both launch the lobby's level; the player presses START, and once the player's level is
    // activated the guest enters it too.
    void launchBesideTheGuest(const GameClient::SessionPtr& session, LocalClient& guest) {
        session->getLobby()->launch();
        guest.lobby->launch();
        ASSERT_NO_FATAL_FAILURE(pressStart(session));
        ASSERT_TRUE(runUntil(
            [&] {
                return session->getLevel() && session->getLevel()->getFacade() &&
                       session->getLevel()->getFacade()->isActivated();
            },
            60));
        ASSERT_TRUE(runUntil([&] { return !guest.events->find("launched").empty(); }, 20));
        const GameContract::LevelFacadePrx guestFacade = guest.facade();
        guestFacade->subscribe();
        guestFacade->activate();
        guestFacade->enterLevel();
    }

    // The player's knight beside the guest's squire, both in the field.
    void enterTheFieldAsKnightBesideSquire(const GameClient::SessionPtr& session, LocalClient& guest) {
        ASSERT_NO_FATAL_FAILURE(openTheFieldToTheGuest(session, guest));
        guest.lobby->selectCharacter("character.squire.01");
        session->getLobby()->selectCharacter("character.knight.01");
        ASSERT_NO_FATAL_FAILURE(launchBesideTheGuest(session, guest));
    }

    // The lobby's countdown (60 s) runs out on the server's clock and the field opens: until then
    // nothing in it is won or lost. Both sessions are kept alive on the way, as their clients do,
    // each ping through the level before the clock moves on, so that the lobby keeps both places.
    void openTheField(const GameClient::SessionPtr& session, LocalClient& guest) {
        testsupport::ScopedLogLevel lobbyLog("com.corvane.server.lobby", eng::LEVEL_DEBUG);
        testsupport::CaptureAppender capture;
        for (int step = 0; step < 2; ++step) {
            const size_t before = capture.count(": ping: playerId=");
            session->getSessionProxy()->ice_ping();
            guest.session->ice_ping();
            ASSERT_TRUE(runUntil([&] { return capture.count(": ping: playerId=") >= before + 2; }, 20))
                << "a keep-alive never reached the level";
            serverClock->skip(IceUtil::Time::seconds(31));
        }
        ASSERT_TRUE(runUntil([&] { return localclient::decode(guest).unlocks > 0; }, 20)) << "the field never opened";
    }

    // The player holds S (screen-down is world +x +z) until the hero is within its slash's reach
    // of the wolf (2 units; it stops a little inside), lets go, looks for half a second (two of the
    // movement's send periods) and waits until the hero's node stands still, where `stood` is.
    void walkToTheWolf(const GameClient::LevelPtr& level, glm::vec3& stood) {
        const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
        const std::string wolfId = scene->getMonsters().begin()->first;
        auto heroAt = [&] { return scene->getMainCharacter()->getWorldTranslation(); };
        auto wolfAt = [&] { return scene->findMonster(wolfId)->getWorldTranslation(); };
        focusWindow();
        auto key = [&](Uint32 type) {
            SDL_Event e = SDL_Event();
            e.type = type;
            e.key.windowID = windowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = SDL_SCANCODE_S;
            e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_SCANCODE_S);
            return e;
        };
        pushEvent(key(SDL_KEYDOWN));
        ASSERT_TRUE(runUntil([&] { return horizontalDistance(heroAt(), wolfAt()) < 1.75f; }, 20))
            << "the knight never came within reach of the wolf";
        pushEvent(key(SDL_KEYUP));
        const auto released = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        runUntil([&] { return std::chrono::steady_clock::now() > released; }, 2);
        stood = heroAt();
        ASSERT_TRUE(runUntil(
            [&] {
                ticks(3);
                const glm::vec3 now = heroAt();
                const bool still = horizontalDistance(now, stood) < 1e-4f;
                stood = now;
                return still;
            },
            5));
    }

    // A left click where the wolf shows (a little above its feet).
    // The guest's squire strikes the wolf twice where it stands, through the guest's level facade
    // as its client would: the wolf (30 health, 10 a strike) is left for one more.
    void woundTheWolf(const GameClient::LevelPtr& level, LocalClient& guest) {
        const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
        const std::string wolfId = scene->getMonsters().begin()->first;
        const GameContract::Vector wolfAt = GameContract::packPosition(scene->findMonster(wolfId)->getWorldTranslation());
        GameContract::HitInfo hit;
        hit.id = wolfId;
        for (int strike = 0; strike < 2; ++strike)
            guest.facade()->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), wolfAt,
                                    GameContract::VectorSeq(1, wolfAt), true);
        ASSERT_TRUE(runUntil(
            [&] {
                const localclient::Stream stream = localclient::decode(guest);
                return std::any_of(stream.health.begin(), stream.health.end(),
                                   [&](const GameContract::SASetCurrentHealth& h) {
                                       return h.id == wolfId && h.health == 10;
                                   });
            },
            20))
            << "the guest's strikes never wore the wolf down";
    }

    void clickTheWolf(const GameClient::LevelPtr& level) {
        const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
        const glm::vec3 wolfAt = scene->getMonsters().begin()->second->getWorldTranslation();
        const glm::vec3 ndc = level->getCamera().project(wolfAt + glm::vec3(0.0f, 0.4f, 0.0f));
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * client->getWindow()->getWidth());
        const int y = static_cast<int>((1.0f - ndc.y) * 0.5f * client->getWindow()->getHeight());
        clickAt(x, y);
    }

    static float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
        return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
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
    LocalPlay localPlay;
    QuietLoginMenus loginMenus;
    GameClient::ClientServices services;
    // What the server's levels and lobbies measure time on.
    eng::Handle<hosttest::SkippingClock> serverClock{new hosttest::SkippingClock()};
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
