// The level on the client from end to end, under a display: the client as the executable builds
// it (its own menu hub) logs in locally (its in-process server started for the player), joins a
// lobby of the sample level "field", launches it, loads the level (dependencies, description,
// resources on the worker, the static scene), the loading panel continues by itself
// ("autolaunch") and the hub subscribes, the level scene is swapped in and activated; leaving
// sends destroy and takes the level's servants off the callback adapter.
#include "audio/Sound.h"
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "util/Configuration.h"
#include "client/GameWindowWin32.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/LobbyInstance.h"
#include "client/SessionInstance.h"
#include "network/SessionHelper.h"
#include "panels/LoginDialog.h"
#include "scene/node/BeingNode.h"
#include "scene/node/MainCharacterNode.h"
#include "panels/LoginMenus.h"
#include "panels/IntroMenu.h"
#include "panels/MenuPanel.h"
#include "panels/NarrativePanel.h"
#include "panels/PlayMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "ClientFixture.h"

#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Image>
#include <eng/ImageUtils>
#include <eng/ResourceSource>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>
#include <functional>
#include <string>

namespace ClientLevelTest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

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
        services.loginMenus = &loginMenus;
        // The program's own hub, as main installs it: the loading panel continues into the level
        // by itself with "autolaunch".
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, gameWindow));
            });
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

    // Frames until the condition holds or the seconds have passed.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->getWindow()->tick();
        }
        return true;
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
    EXPECT_EQ(level->getLevelScene().get(), client->getWindow()->getCanvasRenderer()->scene.get());
    // The driver activated the level once the game menu opened.
    ASSERT_TRUE(runUntil([&] { return level->getFacade()->isActivated(); }, 20));
    for (int frame = 0; frame < 30; ++frame) client->getWindow()->tick();
    // Standing, the wolf and the player's squire are where the server placed them (the wolf at
    // its spawn, the squire at the start), within the packing's 1/32 per axis.
    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    ASSERT_TRUE(runUntil([&] { return !scene->getMonsters().empty() && scene->getMainCharacter(); }, 20));
    const glm::vec3 wolf = scene->getMonsters().begin()->second->getWorldTranslation();
    EXPECT_NEAR(6.0f, wolf.x, 1.0f / 32.0f);
    EXPECT_NEAR(6.0f, wolf.z, 1.0f / 32.0f);
    const glm::vec3 squire = scene->getMainCharacter()->getWorldTranslation();
    EXPECT_NEAR(2.0f, squire.x, 1.0f / 32.0f);
    EXPECT_NEAR(2.0f, squire.z, 1.0f / 32.0f);

    // F12's screenshot shows both where they project: near each projected position some pixel is
    // unlike every sample of the ground around them (its checker lit as the level lights it).
    GameClient::GameWindowWin32* sdlWindow = dynamic_cast<GameClient::GameWindowWin32*>(client->getWindow().get());
    ASSERT_TRUE(sdlWindow);
    for (int frame = 0; frame < 5; ++frame) client->getWindow()->tick();
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    const std::string shot = sdlWindow->saveScreenshot();
    ASSERT_EQ(0, chdir(previous));
    ASSERT_FALSE(shot.empty());
    const eng::Handle<eng::RawImage> image =
        eng::ImageUtils::readPNG(eng::FileResourceSource(dir.file(shot)).openStream(), false);
    ASSERT_TRUE(image);
    const int width = image->getWidth();
    const int height = image->getHeight();
    eng::Camera& camera = level->getCamera();
    // (column, row from the top) of a world point; the file's first row is the picture's top row.
    auto screen = [&](const glm::vec3& point) {
        const glm::vec3 ndc = camera.project(point);
        return std::make_pair(static_cast<int>((ndc.x + 1.0f) * 0.5f * width),
                              height - 1 - static_cast<int>((ndc.y + 1.0f) * 0.5f * height));
    };
    auto pixel = [&](int x, int y) {
        x = std::min(width - 1, std::max(0, x));
        y = std::min(height - 1, std::max(0, y));
        const unsigned char* p = image->getData(0) + (y * width + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    std::vector<std::vector<int> > ground;
    for (const glm::vec3& point : {glm::vec3(4.5f, 0.0f, 3.5f), glm::vec3(3.5f, 0.0f, 4.5f), glm::vec3(4.2f, 0.0f, 4.2f),
                                   glm::vec3(3.2f, 0.0f, 3.2f), glm::vec3(5.5f, 0.0f, 4.5f), glm::vec3(4.5f, 0.0f, 5.5f)}) {
        const std::pair<int, int> at = screen(point);
        ground.push_back(pixel(at.first, at.second));
    }
    auto unlikeGround = [&](const std::vector<int>& seen) {
        for (const std::vector<int>& g : ground) {
            bool differs = false;
            for (int i = 0; i < 3; ++i) differs = differs || std::abs(seen[i] - g[i]) > 16;
            if (!differs) return false;
        }
        return true;
    };
    for (const glm::vec3& entity : {wolf, squire}) {
        const std::pair<int, int> at = screen(entity);
        bool shown = false;
        // The figures stand over their projected point, within a few tens of pixels below it.
        for (int y = at.second - 10; y <= at.second + 50 && !shown; ++y)
            for (int x = at.first - 4; x <= at.first + 4 && !shown; ++x) shown = unlikeGround(pixel(x, y));
        EXPECT_TRUE(shown) << "nothing but ground near (" << at.first << ", " << at.second << ")";
    }

    const Ice::ObjectAdapterPtr adapter = client->getSessionHelper()->objectAdapter();
    EXPECT_TRUE(adapter->find(Ice::stringToIdentity("o")));
    EXPECT_TRUE(adapter->find(Ice::stringToIdentity("l")));
    session->leaveLevel();
    ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20));
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("o")));
    EXPECT_FALSE(adapter->find(Ice::stringToIdentity("l")));
    EXPECT_TRUE(capture.contains("destroy"));
}

// A key as the player presses and releases it: SDL events that the window's next frames pump.
void pressKey(SDL_Scancode code) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&event);
    }
}

TEST_F(ClientLevel, TheGameOpensOnTheIntroThenTheStoryThenTheLogin) {
    const eng::Handle<GameClient::MenuPanel> hub = client->getMenu();
    ASSERT_TRUE(hub);
    GameClient::IntroMenu* intro = hub->getIntroMenu();
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro, hub->getCurrentPanel());
    ASSERT_TRUE(intro->getIntroSound()) << "the intro sound streams from its Ogg file";
    // The preload starts after the fade-in; once it is done a key skips the intro.
    ASSERT_TRUE(runUntil([&] { return hub->getIntroMenu() && hub->getIntroMenu()->isLoadingDone(); }, 60))
        << "intro at " << intro->getElapsed() << " s, preload done: " << client->isPreloadDone();
    EXPECT_TRUE(intro->getIntroSound()->isPlaying() || intro->getElapsed() > intro->getIntroSound()->getDuration());
    pressKey(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(runUntil([&] { return hub->getNarrativePanel() != nullptr; }, 10));
    GameClient::NarrativePanel* story = hub->getNarrativePanel();
    EXPECT_EQ(story, hub->getCurrentPanel());
    EXPECT_FALSE(hub->getIntroMenu());
    // The sample story's three pages, each with its picture and narration, in page order.
    ASSERT_EQ(3u, story->getPages().size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, story->getPages()[i].pageNumber);
        EXPECT_FALSE(story->getPages()[i].picture->FailedToLoad());
        EXPECT_NEAR(1.0f, story->getPages()[i].duration, 0.01f);
    }
    // Each key released turns a page; after the last the login screen follows.
    for (int page = 1; page <= 3; ++page) {
        pressKey(SDL_SCANCODE_SPACE);
        ASSERT_TRUE(runUntil([&] { return hub->getNarrativePanel() != story || story->getPageIndex() != page - 1; }, 10))
            << page;
    }
    ASSERT_TRUE(runUntil([&] { return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog(); }, 10));
    EXPECT_FALSE(hub->getNarrativePanel());
}

} // namespace ClientLevelTest
