// The start menu as the level opens it when its scene is ready, driven by clicks: the camera on the
// only character and "NEXT PLAYER" stepping through two, one activate however often START is
// pressed, the grey-out and the HUD given back at the end of the slide, "firstLogin" stored as 0,
// a refused activate that brings the menu back, and no goal pop-up while it shows. GL window and
// real SDL events (skipped without a display).
#include "client/ui/support/MenuHarness.h"

#include "cgo/GoalCGO.h"
#include "client/CameraControl.h"
#include "client/Goal.h"
#include "client/LevelFacade.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/ChatWindowModel.h"
#include "ui/ClientHud.h"
#include "ui/GameMenu.h"
#include "ui/SpawnMenu.h"

#include "../cgo/DefinitionTexts.h"
#include "client/client/SessionFixture.h"
#include "support/CaptureAppender.h"

#include <GameContract/Failure.h>

#include <eng/Logger>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace spawnmenutest {

using GameClient::SpawnMenu;

// The stored settings file under the per-user folder of the test; empty when there is none.
std::string storedProperties() {
    const char* root = std::getenv("LOCALAPPDATA");
    if (!root) return std::string();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename() != GameClient::Configuration::FILE_NAME) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return std::string();
}

class SpawnMenuTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        menutest::MenuTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        level->cameraControl = new GameClient::CameraControl(level.get(), kit->camera);
    }
    void TearDown() override {
        if (level) level->cameraControl = nullptr;
        menutest::MenuTest::TearDown();
    }
    SpawnMenu* menu() const { return ui->getSpawnMenu(); }
    // As the level does once its scene is ready.
    void openMenu() {
        menu()->open();
        think(0.3);
        ASSERT_FALSE(menu()->IsHidden());
        ASSERT_FALSE(menu()->isAnimating());
    }
    eng::Handle<eng::Spatial> cameraTarget() const { return level->cameraControl->target; }
};

TEST_F(SpawnMenuTest, TheCameraJumpsToTheOnlyCharacterAndNextPlayerStepsThroughTwoRoundAndRound) {
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_EQ(kit->mainCharacter->getSpatial(), cameraTarget());
    EXPECT_TRUE(menu()->getNextPlayerButton()->IsDisabled());
    EXPECT_FALSE(menu()->getSpawnLabel()->IsHidden());
    // While it shows: the level greyed at once, the engine HUD hidden, Escape changes nothing.
    EXPECT_TRUE(kit->scene->greyscaleTarget);
    EXPECT_FLOAT_EQ(1.0f, kit->scene->greyscaleFade);
    EXPECT_EQ(eng::CullHint::Always, ui->getHud()->getSceneHints()->cullHint);
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(ui->getGameMenu()->isOpening());

    const eng::Handle<GameClient::CharacterNode> bo = kit->addCharacter("bo", glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_FALSE(menu()->getNextPlayerButton()->IsDisabled());
    EXPECT_EQ(kit->mainCharacter->getSpatial(), cameraTarget()) << "a second character does not move the camera";
    click(menu()->getNextPlayerButton());
    EXPECT_EQ(bo->getSpatial(), cameraTarget());
    click(menu()->getNextPlayerButton());
    EXPECT_EQ(kit->mainCharacter->getSpatial(), cameraTarget()) << "round to the first again";

    kit->scene->removeCharacter(bo);
    EXPECT_TRUE(menu()->getNextPlayerButton()->IsDisabled());
}

TEST_F(SpawnMenuTest, StartSendsOneActivateEvenWhenPressedAgainDuringTheSlideOutAndGivesTheLevelBack) {
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    click(menu()->getStartButton());
    EXPECT_EQ(1, kit->facade->activates);
    EXPECT_TRUE(menu()->isAnimating());
    // The button is still under the pointer while the column slides out.
    click(menu()->getStartButton());
    EXPECT_EQ(1, kit->facade->activates);
    EXPECT_TRUE(kit->scene->greyscaleTarget) << "grey until the menu hides";

    think(0.3);
    EXPECT_TRUE(menu()->IsHidden());
    EXPECT_FALSE(kit->scene->greyscaleTarget);
    EXPECT_EQ(eng::CullHint::Dynamic, ui->getHud()->getSceneHints()->cullHint);
    EXPECT_TRUE(menu()->getSpawnLabel()->IsHidden());
    EXPECT_FALSE(menu()->getLevel()) << "used once: it let go of the level";
    EXPECT_NE(std::string::npos, storedProperties().find("firstLogin=0")) << storedProperties();
    EXPECT_EQ(1, kit->facade->activates);

    // The game menu opens again.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_TRUE(ui->getGameMenu()->isOpening());
}

TEST_F(SpawnMenuTest, AnActivateTheServerRefusesIsLoggedAtWarnAndTheMenuComesBackForAnotherStart) {
    // The level's facade over loopback, whose activate fails.
    Ice::CommunicatorPtr communicator = Ice::initialize();
    sessiontest::ScriptedServantPtr servant(new sessiontest::ScriptedServant);
    servant->script("activate", [](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                   const Ice::Current& current) {
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        out.writeException(GameContract::FailureException("not in this level"));
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        cb->ice_response(false, bytes);
    });
    Ice::ObjectAdapterPtr adapter = communicator->createObjectAdapterWithEndpoints("facade", "tcp -h 127.0.0.1 -p 0");
    adapter->add(servant, Ice::stringToIdentity("facade"));
    adapter->activate();
    const GameContract::LevelFacadePrx proxy =
        GameContract::LevelFacadePrx::uncheckedCast(adapter->createProxy(Ice::stringToIdentity("facade")));
    const eng::Handle<GameClient::LevelFacade> own(
        new GameClient::LevelFacade(GameClient::ChatWindowModelPtr(new GameClient::ChatWindowModel(nullptr)),
                                    session.get(), proxy));
    level->setFacade(own);
    session->holdLevel(GameClient::LevelPtr(level.get()));

    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    click(menu()->getStartButton());
    think(0.3);
    ASSERT_TRUE(menu()->IsHidden());
    ASSERT_EQ(1, kit->facade->activates);

    // The server's answer, handed to the facade as the network reply hands it on the main thread.
    testsupport::ScopedLogLevel warn("com.corvane.client.LevelFacade", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Ice::AsyncResultPtr result = proxy->begin_activate();
    result->waitForCompleted();
    own->activateReply(result);
    EXPECT_TRUE(capture.contains("activate failed")) << ::testing::PrintToString(capture.messages());
    EXPECT_FALSE(own->isActivated());

    think(0.3);
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_TRUE(kit->scene->greyscaleTarget);
    click(menu()->getStartButton());
    EXPECT_EQ(2, kit->facade->activates);

    session->holdLevel(GameClient::LevelPtr());
    level->setFacade(eng::Handle<GameClient::LevelFacade>());
    communicator->destroy();
}

TEST_F(SpawnMenuTest, NoGoalPopupWhileItShows) {
    const GameClient::GoalCGOPtr definition = definitiontexts::defineKind<GameClient::GoalCGO>(
        "cgo/goal", "presentationText = \"Go\", completedText = \"Done\", track = true, trackDisplay = \"T\"");
    ASSERT_TRUE(definition);
    definition->name = "goal.test";
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    const GameClient::GoalPtr goal(new GameClient::Goal(kit->scene.get(), definition));
    goal->display();
    goal->complete(1, 1);
    EXPECT_FALSE(goal->presented);
    EXPECT_FALSE(goal->resultShown);
    EXPECT_TRUE(ui->getTaskTracker()->IsHidden());
}

} // namespace spawnmenutest
