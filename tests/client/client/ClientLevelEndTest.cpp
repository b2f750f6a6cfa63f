// The end of the field from end to end: the real client's knight strikes the wolf beside a
// second player, the server ends the level won, the results show with the strike's XP presented
// and counted onto the popup's total, the server names the next field's lobby, which the client
// joins, and the player's "Next Level" sets the player ready there and shows the lobby.
#include "ClientLevelFixture.h"

#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "audio/Sound.h"
#include "client/LobbyInstance.h"
#include "client/uires/UIResources.h"
#include "panels/EndGamePanel.h"
#include "panels/IntroMenu.h"
#include "panels/LobbyMenu.h"
#include "panels/MainMenu.h"
#include "panels/StoreMenu.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"

#include "support/CaptureAppender.h"

#include <eng/Camera>
#include <eng/Clock>

#include <glm/glm.hpp>

#include <gtest/gtest.h>

namespace ClientLevelEndTest {

using namespace clientlevel;

class ClientLevelEnd : public ClientLevel {
protected:
    void TearDown() override {
        GameClient::setUpdaterClock(eng::Handle<eng::Clock>());
        ClientLevel::TearDown();
    }

    // The presentations' clock, stepped by the test: 50 ms each time the results are looked at.
    eng::Handle<eng::ManualClock> presentationClock{new eng::ManualClock()};
};

TEST_F(ClientLevelEnd, TheStrikeEndsTheFieldTheResultsShowAndNextLevelGoesOnIntoTheNextLobby) {
    // The game opens on its intro, which preloads the definitions (the field's and its goal's).
    GameClient::MenuPanel* hub = client->getMenu().get();
    ASSERT_TRUE(runUntil([&] { return hub->getIntroMenu() && hub->getIntroMenu()->isLoadingDone(); }, 60));
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    testsupport::ScopedLogLevel lobbyLog("com.corvane.server.lobby.LobbyI", eng::LEVEL_ALL);
    testsupport::ScopedLogLevel resultsLog("com.corvane.client.panels.EndGamePanel", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    const GameClient::SessionPtr session = client->getSession();
    LocalClient guest(LevelServer::collocatedServerPort());
    ASSERT_NO_FATAL_FAILURE(enterTheFieldAsKnightBesideSquire(session, guest));
    const GameClient::LevelPtr level = session->getLevel();
    const eng::Handle<GameClient::LevelScene> scene = level->getLevelScene();
    const eng::Handle<GameClient::LevelFacade> facade = level->getFacade();
    ASSERT_TRUE(facade);
    ASSERT_TRUE(runUntil([&] { return scene->getMainCharacter() && !scene->getMonsters().empty(); }, 20));

    // The player walks the knight up to the wolf; once the countdown is over, the guest's squire
    // wears the wolf down and the knight drives it out.
    GameClient::setUpdaterClock(presentationClock);
    glm::vec3 stood;
    ASSERT_NO_FATAL_FAILURE(walkToTheWolf(level, stood));
    ASSERT_NO_FATAL_FAILURE(openTheField(session, guest));
    ASSERT_NO_FATAL_FAILURE(woundTheWolf(level, guest));
    ASSERT_NO_FATAL_FAILURE(clickTheWolf(level));

    // The field ends won: the results show over the menus.
    ASSERT_TRUE(runUntil([&] { return hub->getEndGamePanel() && hub->getEndGamePanel()->IsVisible(); }, 30))
        << ::testing::PrintToString(capture.messages());
    GameClient::EndGamePanel* results = hub->getEndGamePanel();
    // Its sounds play through OpenAL Soft's null driver.
    ASSERT_TRUE(GameClient::UIResources::levelCompleteSound && GameClient::UIResources::rewardPresentSound &&
                GameClient::UIResources::coinPickUpSound);
    EXPECT_TRUE(GameClient::UIResources::levelCompleteSound->isPlaying()) << "the level-complete sound";
    GameClient::EndGamePopup& popup = results->getPopup();
    GameClient::EndGameResults* area = popup.getResultsArea();
    EXPECT_EQ("YOU WIN!", popup.getTitle()->GetText());
    EXPECT_EQ("The field is yours.", popup.getDescription()->GetText());
    EXPECT_EQ("field", results->getNextLevelId());
    EXPECT_EQ("Leave Group", popup.getLeftButton()->GetText()) << "two players in the statistics";
    ASSERT_EQ(2u, area->getStatsPanel()->getRowHeaders().size());
    EXPECT_EQ("Drive the wolf out of the field.", area->getGoalsPanel()->getItem(0)->getDescription()->GetText());
    EXPECT_TRUE(area->getGoalsPanel()->getItem(0)->isCompleted()) << "the striker completed the goal";
    EXPECT_TRUE(area->getGoalsPanel()->getItem(1)->getIcon()->IsHidden());
    const int xpStart = popup.getXPLabel()->getValue();

    // The strike's 500 XP: presented, counted down while the popup's total counts up; meanwhile
    // the server names the next lobby, which the client joins.
    std::string firstShown;
    bool presented = false, pickedUp = false;
    ASSERT_TRUE(runUntil(
        [&] {
            presentationClock->advance(IceUtil::Time::milliSeconds(50));
            presented = presented || GameClient::UIResources::rewardPresentSound->isPlaying();
            pickedUp = pickedUp || GameClient::UIResources::coinPickUpSound->isPlaying();
            GameClient::MoneyPresentation* money = area->getRewardsPanel()->getMoneyPresentation();
            if (money && firstShown.empty() && money->value->IsVisible()) firstShown = money->value->GetText();
            return area->presentationsDone && !results->getLobbyId().empty();
        },
        60))
        << ::testing::PrintToString(capture.messages());
    EXPECT_EQ("XP 500", firstShown);
    EXPECT_TRUE(presented) << "the present sound";
    EXPECT_TRUE(pickedUp) << "the pick-up sound while the XP counts";
    EXPECT_FALSE(capture.contains("Received a reward")) << "the goal's reward was known";
    EXPECT_EQ(xpStart + 500, popup.getXPLabel()->getValue());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->isInLobby(); }, 20)) << "the next lobby joined";
    // The level the server ended is torn down, and its facade goes with it: nothing but this test
    // holds it once the requests under way have completed.
    ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20)) << "the level was never torn down";
    EXPECT_TRUE(runUntil([&] { return facade->getRefCount() == 1; }, 10))
        << "the facade outlived its level, held " << facade->getRefCount() << " times";
    // The server let the level's facade go with its lobby: the client tore its level down without
    // a word on that lobby's connection, which the server would have closed under it at once.
    EXPECT_FALSE(capture.contains("connection exception")) << ::testing::PrintToString(capture.messages());
    EXPECT_EQ("Next Level", popup.getRightButton()->GetText());
    ticks(2);
    EXPECT_FALSE(popup.getLeftButton()->IsDisabled());
    ASSERT_FALSE(popup.getRightButton()->IsDisabled());
    EXPECT_FALSE(hub->isLobbyRevealed()) << "the lobby waits for the player";

    // Next Level: the player is ready in the next lobby, whose countdown starts, and the lobby shows.
    focusWindow();
    click(popup.getRightButton());
    ASSERT_TRUE(runUntil([&] { return capture.contains(": ready. playerId=`" + session->getUserName() + "'"); }, 20))
        << ::testing::PrintToString(capture.messages());
    ASSERT_TRUE(runUntil([&] { return session->getLobbyTimer() > 0.0f; }, 20)) << "the countdown started";
    ASSERT_TRUE(runUntil(
        [&] {
            GameClient::MainMenu* main = hub->getMainMenu();
            return main && hub->getCurrentPanel() == main && main->getLobbyScreen() &&
                   main->getLobbyScreen()->IsVisible();
        },
        20));
    EXPECT_FALSE(hub->getEndGamePanel()) << "the results went with the lobby";
}

} // namespace ClientLevelEndTest
