// The death menu as the level's characters die and come back (their nodes' own death and
// resurrection, as the level observer drives them): solo with and without the other hero ready,
// a group's 30 s resurrection that a team mate's revival ends, the group dead, a failed level, and a
// death while the game menu is open. Countdowns run on the UI manager's frames. GL window and
// real SDL events (skipped without a display).
#include "client/ui/support/MenuHarness.h"

#include "scene/node/CharacterNode.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/GameMenu.h"
#include "ui/GameOverMenu.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gameovermenutest {

using GameClient::CharacterNode;
using GameClient::GameOverMenu;

class GameOverMenuTest : public menutest::MenuTest {
protected:
    GameOverMenu* menu() const { return ui->getGameOverMenu(); }
    std::string title() const { return menu()->getTitleLabel()->GetText(); }
    std::string countdown() const { return menu()->getCountdownLabel()->GetText(); }
    static void die(const eng::Handle<CharacterNode>& node) {
        node->alive = false;
        node->setDeathAnimationController(eng::Handle<GameClient::FXController>());
    }
    // One UI manager frame of `dt` seconds (the countdown's updater).
    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i) frame(dt);
    }
    std::string expectedCheckpointText(int n) const {
        return "You will be returned to the previous checkpoint in " + std::to_string(n) + " seconds.";
    }
};

TEST_F(GameOverMenuTest, SoloWithTheOtherHeroReadyOffersTheSwapAndTheCheckpointAndCountsNothing) {
    kit->mainCharacter->setAlternateAlive();
    makeUi();
    frame();
    ASSERT_TRUE(menu()->IsHidden());
    die(kit->mainCharacter);
    think(0.3);
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_EQ("YOU ARE DEAD", title());
    EXPECT_EQ(" ", countdown());
    EXPECT_FALSE(menu()->getSwapButton()->IsHidden());
    EXPECT_FALSE(menu()->getCheckpointButton()->IsHidden());
    EXPECT_FALSE(menu()->getSwapButton()->IsDisabled());
    frames(400, 0.05f);
    EXPECT_EQ(0, kit->facade->checkpointLoads);
    EXPECT_EQ(0, kit->facade->resurrects);
    // Escape does not open the game menu over it.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(ui->getGameMenu()->isOpening());

    click(menu()->getCheckpointButton());
    EXPECT_EQ(1, kit->facade->checkpointLoads);
}

TEST_F(GameOverMenuTest, SoloWithoutTheSwapCountsFiveToZeroThenReturnsToTheCheckpointOnce) {
    makeUi();
    frame();
    die(kit->mainCharacter);
    think(0.3);
    EXPECT_TRUE(menu()->getSwapButton()->IsHidden());
    EXPECT_TRUE(menu()->getCheckpointButton()->IsHidden());
    EXPECT_EQ(expectedCheckpointText(5), countdown());
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        frame(1.0f);
        seen.push_back(countdown());
    }
    EXPECT_EQ((std::vector<std::string>{expectedCheckpointText(4), expectedCheckpointText(3),
                                        expectedCheckpointText(2), expectedCheckpointText(1),
                                        expectedCheckpointText(0), expectedCheckpointText(0)}),
              seen);
    EXPECT_EQ("RETURNING TO CHECKPOINT", title());
    EXPECT_EQ(1, kit->facade->checkpointLoads);
    frames(10, 1.0f);
    EXPECT_EQ(1, kit->facade->checkpointLoads);
    for (const GameClient::RemovableUpdaterPtr& updater : ui->updaters)
        EXPECT_FALSE(dynamic_cast<GameOverMenu::GameOverUpdater*>(updater.get())) << "the countdown's updater is gone";
}

TEST_F(GameOverMenuTest, InsideTheLastSecondItShowsOneAndTheFrameThatReachesZeroSendsTheRequest) {
    makeUi();
    frame();
    die(kit->mainCharacter);
    frame(4.625f);
    EXPECT_EQ(expectedCheckpointText(1), countdown()) << "less than a second left shows 1";
    EXPECT_EQ(0, kit->facade->checkpointLoads);
    frame(0.375f);
    EXPECT_EQ(expectedCheckpointText(0), countdown());
    EXPECT_EQ(1, kit->facade->checkpointLoads);
}

TEST_F(GameOverMenuTest, InAGroupARevivalEndsTheResurrectionCountdownAndALastDeathTurnsItToTheCheckpoint) {
    const eng::Handle<CharacterNode> bo = kit->addCharacter("bo", glm::vec3(2.0f, 0.0f, 0.0f));
    const eng::Handle<CharacterNode> cy = kit->addCharacter("cy", glm::vec3(-2.0f, 0.0f, 0.0f));
    makeUi();
    frame();
    die(kit->mainCharacter);
    think(0.3);
    EXPECT_EQ("YOU ARE DEAD", title());
    EXPECT_EQ("You will be resurrected in 30 seconds if not revived first.", countdown());
    EXPECT_TRUE(menu()->getSwapButton()->IsHidden()) << "no swap in a group";
    frames(10, 1.0f);
    EXPECT_EQ("You will be resurrected in 20 seconds if not revived first.", countdown());

    // A team mate revives the player: the menu closes, nothing is sent.
    kit->mainCharacter->resurrectInternal();
    think(0.3);
    frames(40, 1.0f);
    EXPECT_TRUE(menu()->IsHidden());
    EXPECT_EQ(0, kit->facade->resurrects);
    EXPECT_EQ(0, kit->facade->checkpointLoads);

    // Dead again, then both team mates die: the group is dead, back to the checkpoint in 5 s.
    die(kit->mainCharacter);
    think(0.3);
    EXPECT_EQ(GameOverMenu::RESURRECTION, menu()->getCountdownKind());
    die(bo);
    EXPECT_EQ(GameOverMenu::RESURRECTION, menu()->getCountdownKind()) << "cy still lives";
    die(cy);
    EXPECT_EQ("YOUR GROUP IS DEAD", title());
    EXPECT_EQ(expectedCheckpointText(5), countdown());
    // A team mate comes back: resurrection applies again, from 30 s.
    cy->resurrectInternal();
    EXPECT_EQ("YOU ARE DEAD", title());
    EXPECT_EQ("You will be resurrected in 30 seconds if not revived first.", countdown());
    frames(31, 1.0f);
    EXPECT_EQ("RESURRECTING", title());
    EXPECT_EQ(1, kit->facade->resurrects);
    EXPECT_EQ(0, kit->facade->checkpointLoads);
}

TEST_F(GameOverMenuTest, AFailedLevelShowsItsTitleWithTheCheckpointCountdownAndRevivalsNoLongerCloseIt) {
    kit->mainCharacter->setAlternateAlive();
    makeUi();
    frame();
    menu()->failureTitle = "LOCKED OUT";
    level->levelFailed = true;
    menu()->onCharacterDied(eng::Handle<CharacterNode>(kit->mainCharacter.get()));
    think(0.3);
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_EQ("LOCKED OUT", title());
    EXPECT_EQ(expectedCheckpointText(5), countdown());
    EXPECT_TRUE(menu()->getSwapButton()->IsHidden()) << "a failed level offers no swap";
    kit->mainCharacter->resurrectInternal();
    think(0.3);
    EXPECT_FALSE(menu()->IsHidden());
    frames(6, 1.0f);
    EXPECT_EQ(1, kit->facade->checkpointLoads);
}

TEST_F(GameOverMenuTest, ADeathWhileTheGameMenuIsOpenOpensTheDeathMenuOnceTheGameMenuHasSlidOut) {
    kit->mainCharacter->setAlternateAlive();
    makeUi();
    frame();
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    think(0.3);
    ASSERT_TRUE(ui->getGameMenu()->isOpening());
    die(kit->mainCharacter);
    think(0.3);
    EXPECT_TRUE(menu()->IsHidden()) << "it waits for the game menu";
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    think(0.2);
    EXPECT_FALSE(ui->getGameMenu()->IsHidden());
    EXPECT_TRUE(menu()->IsHidden());
    think(0.4);
    EXPECT_TRUE(ui->getGameMenu()->IsHidden());
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_FALSE(menu()->isAnimating());
}

TEST_F(GameOverMenuTest, AfterTheTeardownNoDeathReachesTheMenu) {
    const std::size_t listenersBefore = kit->mainCharacter->getStateListeners().size();
    makeUi();
    frame();
    // The death menu's listener and the player HUD's.
    EXPECT_EQ(listenersBefore + 2, kit->mainCharacter->getStateListeners().size());
    // The manager stays alive (and with it the canvas and the menu) after the level let it go.
    const eng::Handle<GameClient::UIManager> kept = ui;
    GameOverMenu* before = menu();
    destroyUi();
    EXPECT_EQ(listenersBefore, kit->mainCharacter->getStateListeners().size());
    die(kit->mainCharacter);
    EXPECT_TRUE(before->IsHidden());
    EXPECT_EQ(GameOverMenu::NONE, before->getCountdownKind());
    for (const GameClient::RemovableUpdaterPtr& updater : kept->updaters)
        EXPECT_FALSE(dynamic_cast<GameOverMenu::GameOverUpdater*>(updater.get()));
}

} // namespace gameovermenutest
