// The level on the client from end to end, under a display: the client as the executable builds
// it (its own menu hub) logs in locally (its in-process server started for the player), joins a
// lobby of the sample level "field", launches it, loads the level (dependencies, description,
// resources on the worker, the static scene), the loading panel continues by itself
// ("autolaunch") and the hub subscribes, the level scene is swapped in and activated; leaving
// sends destroy and takes the level's servants off the callback adapter. A second player, a
// session without a window that the in-process server admits with a secret of its own, joins the
// same lobby.
#include "audio/AudioData.h"
#include "audio/Sound.h"
#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/ClientConstants.h"
#include "client/GWENScene.h"
#include "client/Goal.h"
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
#include "ui/PlayerHUD.h"
#include "ui/PlayerStatusBar.h"
#include "ui/SwapCharacterPanel.h"
#include "ui/UIManager.h"
#include "panels/LoginMenus.h"
#include "panels/IntroMenu.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/NarrativePanel.h"
#include "panels/PlayMenus.h"
#include "resource/ResourceManager.h"
#include "panels/ConfirmDialog.h"
#include "panels/MenuInterface.h"
#include "ui/AbilityIconManager.h"
#include "ui/GameMenu.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "client/server/LocalClient.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "ClientFixture.h"
#include "ClientLevelFixture.h"
#include "WorkerGate.h"

#include <GameContract/Packing.h>

#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Image>
#include <eng/ImageUtils>
#include <eng/ResourceSource>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <SDL.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>
#include <cstdio>
#include <functional>
#include <string>

namespace ClientLevelTest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;
using localclient::LocalClient;

using namespace clientlevel;

// Where the server last said the monster stands or is going: the end of its last direct move,
// else where it was added; false when the stream has not shown it.
bool monsterDestination(const localclient::Stream& stream, const std::string& id, glm::vec3& at) {
    bool known = false;
    for (const GameContract::SAAddMonster& m : stream.monsters)
        if (m.info.id == id) {
            at = GameContract::unpackPosition(m.info.position);
            known = true;
        }
    for (const GameContract::SAMonsterMovedDirect& m : stream.monsterMovedDirect)
        if (m.id == id) {
            at = glm::vec3(GameContract::unpackCoordinate(m.toX), 0.0f, GameContract::unpackCoordinate(m.toZ));
            known = true;
        }
    return known;
}

bool withinPacking(const glm::vec3& expected, const glm::vec3& seen) {
    return std::fabs(expected.x - seen.x) <= 1.0f / 32.0f && std::fabs(expected.z - seen.z) <= 1.0f / 32.0f;
}

// What the client's scene holds of the beings, with the warnings logged so far: the story of an
// arrival that never showed.
std::string sceneStory(const GameClient::LevelScene& scene, const std::string& knightId,
                       const testsupport::CaptureAppender& capture) {
    std::string story = "monsters " + std::to_string(scene.getMonsters().size()) + ", own hero " +
                        (scene.getMainCharacter() ? "there" : "missing") + ", the guest's knight " +
                        (scene.findCharacter(knightId) ? "there" : "missing") + "; warnings:";
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level >= eng::LEVEL_WARN) story += "\n  " + line.logger + ": " + line.message;
    return story;
}

TEST_F(ClientLevel, ALocalPlayerLaunchesTheFieldLoadsItPlaysAndLeaves) {
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    // A public lobby, which the guest finds in the listing and joins.
    const GameClient::SessionPtr session = client->getSession();
    session->joinLevel("field", true, false, std::string());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
        << loginMenus.messages;
    // A guest without its secret is refused; with it, it logs in beside the player.
    {
        LocalClient stranger(LevelServer::collocatedServerPort());
        EXPECT_THROW(stranger.login(GUEST, std::string(64, '0')), Glacier2::CannotCreateSessionException);
    }
    LocalClient guest(LevelServer::collocatedServerPort());
    ASSERT_NO_FATAL_FAILURE(joinAsGuest(guest));
    // The guest sees the player in the lobby it joined.
    EXPECT_NE(std::string::npos, guest.events->find("lobby ").find(session->getUserName()));

    // The real client plays the squire, the guest the knight (its first hero).
    session->getLobby()->selectCharacter("character.squire.01");
    session->getLobby()->launch();
    guest.lobby->launch();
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
    // The player's START on the start menu activates the level.
    ASSERT_NO_FATAL_FAILURE(pressStart(session));
    ASSERT_TRUE(runUntil([&] { return level->getFacade()->isActivated(); }, 20));

    ASSERT_TRUE(runUntil([&] { return !guest.events->find("launched").empty(); }, 20));
    const GameContract::LevelFacadePrx guestFacade = guest.facade();
    guestFacade->subscribe();
    guestFacade->activate();
    guestFacade->enterLevel();
    GameContract::LevelPlayerInfo knight;
    ASSERT_TRUE(runUntil([&] { return characterOf(guest, GUEST, knight); }, 20)) << "the guest's knight never came";
    EXPECT_EQ("character.knight.01", knight.state.sgoId);

    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    ASSERT_TRUE(runUntil(
        [&] {
            return !scene->getMonsters().empty() && scene->getMainCharacter() &&
                   scene->findCharacter(knight.characterId);
        },
        20))
        << sceneStory(*scene, knight.characterId, capture);
    const std::string wolfId = scene->getMonsters().begin()->first;

    // The guest walks its knight half a unit and stops there. A second character is placed near
    // the entrance wherever there is room; it walks toward the open ground at (3, 3), away from the
    // wolf's walk and the lamp, which the client's own movement would bump into. Its first move
    // after being placed is dropped, as a client's moves come one after the other.
    const glm::vec3 from = GameContract::unpackPosition(knight.state.position);
    glm::vec2 way(3.0f - from.x, 3.0f - from.z);
    way = glm::length(way) > 0.75f ? glm::normalize(way) : glm::vec2(0.0f, 1.0f);
    const Ice::Byte heading = GameContract::packAngle(std::atan2(way.x, way.y));
    for (int i = 0; i < 2; ++i)
        guestFacade->move(knight.state.position, heading, GameContract::packRate(2.0f), GameContract::WALK, "");
    const auto walked = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    runUntil([&] { return std::chrono::steady_clock::now() > walked; }, 2);
    const GameContract::Vector stop = GameContract::packPosition(from + 0.5f * glm::vec3(way.x, 0.0f, way.y));
    guestFacade->stop(stop);
    const glm::vec3 knightAt = GameContract::unpackPosition(stop);

    // Standing, the knight, the wolf and the squire are where the server put them, within the
    // packing's 1/32 per axis: the knight where it stopped, the wolf resting at the end of its
    // walk (it walks between two points), here at its spawn, the squire at the start.
    const glm::vec3 home(6.0f, 0.0f, 6.0f);
    glm::vec3 wolfAt;
    ASSERT_TRUE(runUntil(
        [&] {
            if (!monsterDestination(localclient::decode(guest), wolfId, wolfAt) || !withinPacking(home, wolfAt))
                return false;
            GameClient::BeingNode* wolf = scene->findMonster(wolfId);
            GameClient::CharacterNode* other = scene->findCharacter(knight.characterId);
            return wolf && other && withinPacking(wolfAt, wolf->getWorldTranslation()) &&
                   withinPacking(knightAt, other->getWorldTranslation());
        },
        30))
        << "the wolf never rested at its spawn, or the knight never stood where it stopped: wolf going to "
        << wolfAt.x << "," << wolfAt.z << " shown at " << scene->findMonster(wolfId)->getWorldTranslation().x << ","
        << scene->findMonster(wolfId)->getWorldTranslation().z << "; knight stopped at " << knightAt.x << ","
        << knightAt.z << " shown at " << scene->findCharacter(knight.characterId)->getWorldTranslation().x << ","
        << scene->findCharacter(knight.characterId)->getWorldTranslation().z << "; the guest heard "
        << [&] {
               std::string heard;
               for (const std::string& e : guest.events->all())
                   if (e != "u") heard += e + "; ";
               return heard;
           }();
    for (int frame = 0; frame < 5; ++frame) client->getWindow()->tick();
    const glm::vec3 wolf = scene->findMonster(wolfId)->getWorldTranslation();
    EXPECT_NEAR(home.x, wolf.x, 1.0f / 32.0f);
    EXPECT_NEAR(home.z, wolf.z, 1.0f / 32.0f);
    const glm::vec3 knightNode = scene->findCharacter(knight.characterId)->getWorldTranslation();
    EXPECT_NEAR(knightAt.x, knightNode.x, 1.0f / 32.0f);
    EXPECT_NEAR(knightAt.z, knightNode.z, 1.0f / 32.0f);
    const glm::vec3 squire = scene->getMainCharacter()->getWorldTranslation();
    EXPECT_NEAR(2.0f, squire.x, 1.0f / 32.0f);
    EXPECT_NEAR(2.0f, squire.z, 1.0f / 32.0f);

    // F12's screenshot shows all three where they project: near each projected position the picture
    // differs from the same frame without that figure. (A figure far from the hero's light is drawn
    // dark, close to the dark squares of the ground: only the figure's absence tells.)
    GameClient::GameWindowWin32* sdlWindow = dynamic_cast<GameClient::GameWindowWin32*>(client->getWindow().get());
    ASSERT_TRUE(sdlWindow);
    auto shoot = [&]() {
        for (int frame = 0; frame < 3; ++frame) client->getWindow()->tick();
        char previous[4096];
        eng::Handle<eng::RawImage> image;
        if (!getcwd(previous, sizeof previous) || chdir(dir.path().c_str()) != 0) return image;
        const std::string shot = sdlWindow->saveScreenshot();
        if (chdir(previous) != 0 || shot.empty()) return image;
        image = eng::ImageUtils::readPNG(eng::FileResourceSource(dir.file(shot)).openStream(), false);
        std::remove(dir.file(shot).c_str());
        return image;
    };
    const eng::Handle<eng::RawImage> image = shoot();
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
    auto pixel = [&](const eng::RawImage& picture, int x, int y) {
        x = std::min(width - 1, std::max(0, x));
        y = std::min(height - 1, std::max(0, y));
        const unsigned char* p = picture.getData(0) + (y * width + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::pair<const char*, GameClient::EntityNode*> figures[] = {
        {"wolf", scene->findMonster(wolfId)},
        {"squire", scene->getMainCharacter().get()},
        {"knight", scene->findCharacter(knight.characterId)}};
    for (const auto& figure : figures) {
        SCOPED_TRACE(figure.first);
        ASSERT_TRUE(figure.second);
        const eng::Handle<eng::Spatial> model = figure.second->getSpatial();
        eng::Node* parent = model->getParent();
        ASSERT_TRUE(parent);
        const std::pair<int, int> at = screen(model->getWorldTranslation());
        model->removeFromParent();
        const eng::Handle<eng::RawImage> bare = shoot();
        parent->attachChild(model);
        ASSERT_TRUE(bare);
        bool shown = false;
        // The figures stand over their projected point, within a few tens of pixels of it.
        for (int y = at.second - 60; y <= at.second + 50 && !shown; ++y)
            for (int x = at.first - 6; x <= at.first + 6 && !shown; ++x) {
                const std::vector<int> with = pixel(*image, x, y);
                const std::vector<int> without = pixel(*bare, x, y);
                for (int i = 0; i < 3; ++i) shown = shown || std::abs(with[i] - without[i]) > 16;
            }
        EXPECT_TRUE(shown) << "the picture near (" << at.first << ", " << at.second << ") is the same without it";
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

// The start menu as the player meets it in the field, alone: START (pressed twice, the second
// time while the menu slides out) sends one activate, the hero arrives in the client's decoded
// stream and the HUD's ability icons bind its abilities; then Escape, "QUIT LEVEL" and "Yes" end
// the level and the session leaves it for the menus.
TEST_F(ClientLevel, StartBringsTheHeroInOnceAndQuitLevelThenYesLeavesTheLevel) {
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    testsupport::ScopedLogLevel facadeLog(GameClient::LoggerNames::LevelFacade, eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    const GameClient::SessionPtr session = client->getSession();
    session->joinLevel("field", false, false, std::string());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
        << loginMenus.messages;
    session->getLobby()->selectCharacter("character.knight.01");
    session->getLobby()->launch();
    ASSERT_TRUE(runUntil([&] { return startMenuShown(session->getLevel()) != nullptr; }, 60))
        << "the start menu never showed";
    const GameClient::LevelPtr level = session->getLevel();
    GameClient::SpawnMenu* start = startMenuShown(level);
    EXPECT_FALSE(level->getFacade()->isActivated());
    EXPECT_EQ(0u, capture.count(": activate")) << "nothing sent before START";
    EXPECT_FALSE(level->getLevelScene()->getMainCharacter()) << "no hero before START";

    focusWindow();
    click(start->getStartButton());
    click(start->getStartButton());
    ASSERT_TRUE(runUntil([&] { return level->getFacade()->isActivated(); }, 20));
    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    ASSERT_TRUE(runUntil(
        [&] {
            return scene->getMainCharacter() && level->uiManager->getPrimaryIconManager() &&
                   level->uiManager->getPrimaryIconManager()->getAbility() && start->IsHidden();
        },
        20))
        << ::testing::PrintToString(capture.messages());
    // The facade's trace of each activate sent ("<facade>: activate"; its reply ends in "reply").
    const std::vector<std::string> traced = capture.messages();
    EXPECT_EQ(1, std::count_if(traced.begin(), traced.end(), [](const std::string& m) {
                  return m.size() > 10 && m.compare(m.size() - 10, 10, ": activate") == 0;
              }));
    EXPECT_EQ("character.knight.01", scene->getMainCharacter()->getCharacterName());
    EXPECT_FALSE(scene->greyscaleTarget);

    // Escape opens the game menu; "QUIT LEVEL", then "Yes".
    pressKey(SDL_SCANCODE_ESCAPE);
    GameClient::MainGameMenu* menu = level->uiManager->getGameMenu();
    ASSERT_TRUE(runUntil([&] { return menu->isOpening() && !menu->isAnimating() && !menu->IsHidden(); }, 10));
    GameClient::StandardButton* quit = nullptr;
    for (GameClient::StandardButton* b : menu->getButtons())
        if (b->GetText() == "QUIT LEVEL") quit = b;
    ASSERT_TRUE(quit);
    click(quit);
    ASSERT_TRUE(menu->getConfirmation());
    click(menu->getConfirmation()->okButton);
    ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20));
    CountingHub* hub = dynamic_cast<CountingHub*>(client->getMenu().get());
    ASSERT_TRUE(hub);
    EXPECT_GE(hub->scenesActivated, 1);
    EXPECT_EQ(0, hub->levelsEnded) << "left, not finished";

    // The hub leaves the lobby, and its answer brings the main menu back on the menu scene: the
    // player is not left before a black screen.
    ASSERT_TRUE(runUntil(
        [&] {
            GameClient::MainMenu* main = hub->getMainMenu();
            return !session->getLobby() && main && hub->getCurrentPanel() == main && main->IsVisible();
        },
        20))
        << "the main menu never came back";
    EXPECT_EQ(hub->getScene(), client->getWindow()->getCurrentScene());
    EXPECT_TRUE(hub->getMainMenu()->getPlayScreen()->IsVisible()) << "the CREATE page, not the lobby's";
    EXPECT_FALSE(hub->getBusyDialog()->IsVisible());
    EXPECT_TRUE(hub->getLobbyInfo().id.empty());
}

// The login screen's next attempt while the field's assets load (a platform join from local play
// makes one, a logout still under way): the client destroys the session of the attempt before and
// drops it. The level, whose HUD and menus exist from its entry on, is torn down at once; the
// session is gone before the worker, held until afterwards, runs; the worker then finishes without
// it, and nothing but the test holds the level or its facade.
TEST_F(ClientLevel, ANewLoginWhileTheFieldLoadsTearsTheLevelAndItsHUDDownAndTheWorkerFinishesWithoutTheSession) {
    // The start-up preload runs on the same worker and the level waits for it: the gate goes in
    // once the preload is over, or it would hold the preload and the level would never load.
    GameClient::MenuPanel* hub = client->getMenu().get();
    ASSERT_TRUE(runUntil([&] { return hub->getIntroMenu() && hub->getIntroMenu()->isLoadingDone(); }, 60));
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    testsupport::ScopedLogLevel open("com.corvane.client.Level", eng::LEVEL_ALL);
    testsupport::ScopedLogLevel sessionLines("com.corvane.client.Session", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const eng::Handle<clienttest::WorkerGate> gate(new clienttest::WorkerGate);
    const clienttest::OpenGateOnExit opener(gate);
    client->getExecutor()->execute(gate);

    GameClient::LevelPtr level;
    eng::Handle<GameClient::LevelFacade> facade;
    {
        // Only the client holds the session once this scope ends.
        const GameClient::SessionPtr session = client->getSession();
        session->joinLevel("field", false, false, std::string());
        ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
            << loginMenus.messages;
        session->getLobby()->launch();
        ASSERT_TRUE(runUntil([&] { return session->getLevel() && session->getLevel()->isAssetsPending(); }, 60))
            << ::testing::PrintToString(capture.messages());
        level = session->getLevel();
        ASSERT_TRUE(level->uiManager && level->uiManager->getGameMenu() && level->uiManager->getSpawnMenu())
            << "the HUD's menus hold the level";
        facade = level->getFacade();
        session->logout();
    }

    loginMenus.loggedInCalled = false;
    client->OnConnect(&localPlay);
    EXPECT_FALSE(level->uiManager) << "the level's HUD outlived its teardown";
    ASSERT_TRUE(runUntil([&] { return capture.count("~Session") == 1; }, 20))
        << "the session of the attempt before outlived it";
    ASSERT_TRUE(runUntil([this] { return loginMenus.loggedInCalled; }, 30)) << loginMenus.messages;

    gate->open();
    ASSERT_TRUE(runUntil([&] { return !level->isAssetsPending(); }, 30));
    EXPECT_EQ(0u, capture.count("Error loading level")) << ::testing::PrintToString(capture.messages());
    EXPECT_EQ(0u, capture.count("uncaught exception")) << ::testing::PrintToString(capture.messages());
    EXPECT_TRUE(runUntil([&] { return level->getRefCount() == 1; }, 10))
        << "the level is held " << level->getRefCount() - 1 << " more times";
    EXPECT_TRUE(runUntil([&] { return facade->getRefCount() == 1; }, 10))
        << "the facade is held " << facade->getRefCount() - 1 << " more times";
}

// The player's two heroes swap in the field: TAB asks the server, whose swap brings the squire
// in (its own health) and the HUD's swap square then shows the knight; a click on that square
// swaps back once the swap's cooldown has passed.
TEST_F(ClientLevel, TabSwapsTheKnightForTheSquireAndAClickOnTheSwapSquareSwapsBack) {
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    const GameClient::SessionPtr session = client->getSession();
    session->joinLevel("field", false, false, std::string());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
        << loginMenus.messages;
    session->getLobby()->launch();
    ASSERT_NO_FATAL_FAILURE(pressStart(session));
    const GameClient::LevelPtr level = session->getLevel();
    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    GameClient::PlayerHUD* hud = level->uiManager->getPlayerHud().get();
    ASSERT_TRUE(hud);
    const std::string knight = "character.knight.01", squire = "character.squire.01";
    const auto playing = [&](const std::string& hero) {
        const eng::Handle<GameClient::MainCharacterNode> main = scene->getMainCharacter();
        return main && main->getCharacterName() == hero && hud->getCharacter() == main.get() &&
               main->swapState == 0;
    };
    ASSERT_TRUE(runUntil([&] { return playing(knight); }, 20)) << "the knight never came in";
    EXPECT_EQ((std::vector<std::string>{knight, squire}), level->partyCharacterIds);
    EXPECT_FALSE(hud->isActiveHero2()) << "the knight plays: the square shows the squire";
    EXPECT_TRUE(hud->isHero2Alive());

    focusWindow();
    pressKey(SDL_SCANCODE_TAB);
    ASSERT_TRUE(runUntil([&] { return playing(squire); }, 20)) << "TAB never brought the squire in";
    EXPECT_TRUE(hud->isActiveHero2()) << "the squire plays: the square shows the knight";
    EXPECT_TRUE(hud->isHero1Alive());
    EXPECT_EQ(90.0f, hud->getHealthBar()->getMaximum());

    // The swap's cooldown (2 s) passes; then the player clicks the middle of the square (the
    // HUD's pixels count up from the window's bottom edge).
    const auto cooled = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    runUntil([&] { return std::chrono::steady_clock::now() > cooled; }, 5);
    const eng::Handle<GameClient::SwapCharacterPanel>& square = hud->getSwapPanel();
    const glm::vec3 corner = square->getWorldTranslation();
    clickAt(static_cast<int>(corner.x) + square->getOuterWidth() / 2,
            client->getWindow()->getHeight() - (static_cast<int>(corner.y) + square->getOuterHeight() / 2));
    ASSERT_TRUE(runUntil([&] { return playing(knight); }, 20)) << "the click never brought the knight back";
    EXPECT_FALSE(hud->isActiveHero2());
    EXPECT_EQ(120.0f, hud->getHealthBar()->getMaximum());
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
    // The sample story's three pages, each with its picture and narration (as long as its line
    // takes to read, content/sounds.txt), in page order.
    ASSERT_EQ(3u, story->getPages().size());
    const float narration[] = {4.5f, 5.5f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, story->getPages()[i].pageNumber);
        EXPECT_FALSE(story->getPages()[i].picture->FailedToLoad());
        EXPECT_NEAR(narration[i], story->getPages()[i].duration, 0.01f);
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

// The player's knight, driven as a player drives it: S held (screen-down is world +x +z) until
// the knight is within its slash's reach of the wolf, then a left click on the wolf. The guest,
// the squire in the same lobby, reads the stream: the knight advancing, a stop where its node
// stands, one slash at the wolf; the field then ends and the client is back in the menus.
TEST_F(ClientLevel, TheKnightWalksUpToTheWolfSlashesItAndTheFieldEnds) {
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    testsupport::ScopedLogLevel facadeLog(GameClient::LoggerNames::LevelFacade, eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    const GameClient::SessionPtr session = client->getSession();
    LocalClient guest(LevelServer::collocatedServerPort());
    ASSERT_NO_FATAL_FAILURE(enterTheFieldAsKnightBesideSquire(session, guest));
    const GameClient::LevelPtr level = session->getLevel();

    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    GameContract::LevelPlayerInfo knight;
    ASSERT_TRUE(runUntil(
        [&] {
            return characterOf(guest, session->getUserName(), knight) && scene->getMainCharacter() &&
                   !scene->getMonsters().empty();
        },
        20));
    EXPECT_EQ("character.knight.01", knight.state.sgoId);
    // The player HUD follows the hero that arrived: its bars show the hero's health and energy.
    ASSERT_TRUE(level->uiManager && level->uiManager->getPlayerHud());
    const GameClient::PlayerHUD& hud = *level->uiManager->getPlayerHud();
    EXPECT_EQ(scene->getMainCharacter().get(), hud.getCharacter());
    EXPECT_EQ(scene->getMainCharacter()->getMaxHealth(), hud.getHealthBar()->getMaximum());
    EXPECT_EQ(scene->getMainCharacter()->getEnergy(), hud.getEnergyBar()->getCurrent());
    EXPECT_TRUE(hud.getSecondaryIndicator()->getIcon()) << "the secondary ability's icon sits in its indicator";
    ASSERT_TRUE(level->resourceManager);
    EXPECT_TRUE(level->resourceManager->getAudioData()) << "the level's loading brought the low-health warning";
    const std::string wolfId = scene->getMonsters().begin()->first;

    // S held until the knight is within reach of the wolf, then let go: the knight advanced
    // screen-down and stands.
    const glm::vec3 start = scene->getMainCharacter()->getWorldTranslation();
    glm::vec3 stood;
    ASSERT_NO_FATAL_FAILURE(walkToTheWolf(level, stood));
    EXPECT_GT(stood.x, start.x + 0.5f);
    EXPECT_GT(stood.z, start.z + 0.5f);
    // The countdown over, the guest's squire wears the wolf down: one strike more drives it out.
    ASSERT_NO_FATAL_FAILURE(openTheField(session, guest));
    ASSERT_NO_FATAL_FAILURE(woundTheWolf(level, guest));
    ASSERT_NO_FATAL_FAILURE(clickTheWolf(level));

    // What the guest saw of the knight: moves toward the wolf, a stop where the node stands, and
    // one slash at the wolf with the variation the client sent.
    localclient::Stream stream;
    ASSERT_TRUE(runUntil(
        [&] {
            stream = localclient::decode(guest);
            return std::any_of(stream.actions.begin(), stream.actions.end(),
                               [&](const GameContract::SAActionPerformed& a) { return a.actorId == knight.characterId; });
        },
        20))
        << ::testing::PrintToString(capture.messages());
    std::vector<GameContract::SAMoved> moves;
    for (const GameContract::SAMoved& m : stream.moved)
        if (m.id == knight.characterId) moves.push_back(m);
    ASSERT_GE(moves.size(), 2u);
    const auto advancing = std::find_if(moves.begin(), moves.end(), [](const GameContract::SAMoved& m) { return m.speed > 0; });
    ASSERT_NE(moves.end(), advancing) << "no move of the knight";
    // Screen-down is world +x +z: a heading of 45 degrees.
    EXPECT_NEAR(0.7853982f, GameContract::unpackAngle(advancing->direction), 0.1f);
    const GameContract::SAMoved& last = moves.back();
    EXPECT_EQ(0, last.speed);
    EXPECT_NEAR(stood.x, GameContract::unpackCoordinate(last.x), 1.0f / 32.0f);
    EXPECT_NEAR(stood.z, GameContract::unpackCoordinate(last.z), 1.0f / 32.0f);

    std::vector<GameContract::SAActionPerformed> slashes;
    for (const GameContract::SAActionPerformed& a : stream.actions)
        if (a.actorId == knight.characterId) slashes.push_back(a);
    ASSERT_EQ(1u, slashes.size());
    // Ability 1 on the wire: the slash's place, counted from 1, in the knight's list of abilities
    // (the primary slot 0 of the player control holds it).
    EXPECT_EQ(1, slashes[0].abilityIndex);
    EXPECT_EQ(wolfId, slashes[0].targetId);
    EXPECT_FALSE(slashes[0].variation.empty());
    EXPECT_TRUE(capture.contains("performAbility: index=1 variation=" + slashes[0].variation + " "))
        << ::testing::PrintToString(capture.messages());

    // The strike drives the wolf out and ends the field: the results go to the menus, the level
    // goes and, the menus' scene is current again.
    ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20));
    CountingHub* menu = dynamic_cast<CountingHub*>(client->getMenu().get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(1, menu->levelsEnded);
    EXPECT_GE(menu->scenesActivated, 1);
    EXPECT_EQ(static_cast<eng::Scene*>(menu->getScene()), client->getWindow()->getCanvasRenderer()->scene.get());
}

} // namespace ClientLevelTest
