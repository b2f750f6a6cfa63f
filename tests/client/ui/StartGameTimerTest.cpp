// The start countdown on the HUD of a running level: it follows the session's countdown frame by
// frame as the level observer started it, the level's start hides it for good with the level-start
// sound once, and its digits are drawn centred on 84 % of the viewport height, also after a resize.
// GL window under a display (skipped without one), counting audio.
#include "client/ui/support/HudHarness.h"

#include "client/uires/UIResources.h"
#include "ui/ClientHud.h"
#include "ui/StartGameTimer.h"

#include <eng/RenderedText>
#include <eng/UILabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace startgametimertest {

using GameClient::StartGameTimer;

class StartGameTimerTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Loaded by the GUI resources at start-up; here a sound of the counting audio.
        GameClient::UIResources::levelStartSound = audio->load(eng::Handle<GameClient::SoundConfig>());
        // The HUD root drawn from the start, as when the level skips its spawn menu.
        session->setReloading(true);
        makeUi();
        hidePlayerHud();
        timer = ui->getStartGameTimer();
    }

    void TearDown() override {
        timer = nullptr;
        GameClient::UIResources::levelStartSound = nullptr;
        HudTest::TearDown();
    }

    // What the level observer does once the initial state gives a countdown.
    void enterLevel(float countdown) {
        session->setLobbyTimer(countdown);
        timer->start();
    }
    // One frame of the client: the session counts its countdown down to 0 (as its tick does; the
    // harness's session has no connection to tick), then the HUD updates.
    void step(float dt) {
        session->setLobbyTimer(std::max(0.0f, session->getLobbyTimer() - dt));
        frame(dt);
    }
    std::string digits() const { return timer->getDigitsLabel()->getText(); }
    bool registered() const { return ui->updaters.count(GameClient::RemovableUpdaterPtr(timer.get())) == 1; }

    void draw() {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
    }
    static bool gold(const std::vector<int>& p) { return p[0] > 150 && p[1] > 110 && p[1] < p[0] && p[2] < 60; }
    // The lowest and highest rows (from the bottom) with a gold pixel in columns [x0, x1).
    void goldRows(int x0, int x1, int& low, int& high) const {
        low = SIDE;
        high = -1;
        for (int y = 0; y < SIDE; ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, +SIDE); ++x)
                if (gold(target->pixel(x, y))) {
                    low = std::min(low, y);
                    high = std::max(high, y);
                }
    }

    eng::Handle<StartGameTimer> timer;
};

TEST_F(StartGameTimerTest, TheDigitsFollowTheSessionsCountdownRoundedUp) {
    ASSERT_TRUE(timer->getDigitsLabel()) << "the level's HUD has the labelled timer";
    EXPECT_FALSE(timer->isShowing()) << "hidden until the level observer starts it";
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), timer->getParent());

    enterLevel(7.2f);
    EXPECT_TRUE(timer->isShowing());
    EXPECT_TRUE(registered());
    EXPECT_EQ(" 8", digits()) << "at once";
    step(0.1f);
    EXPECT_EQ(" 8", digits());
    step(0.1f);
    EXPECT_EQ(" 7", digits()) << "from 0.2 s on";
    for (int i = 0; i < 62; ++i) step(0.1f);
    EXPECT_EQ(" 1", digits()) << "the last second, 0.8 s left";
    for (int i = 0; i < 10; ++i) step(0.1f);
    EXPECT_EQ(" 0", digits()) << "the session stops at 0; the level has not started yet";
    step(0.5f);
    EXPECT_EQ(" 0", digits());
    EXPECT_TRUE(timer->isShowing());
    EXPECT_EQ(0, audio->plays);
}

TEST_F(StartGameTimerTest, AWholeCountdownShowsItselfUntilItFallsBelow) {
    enterLevel(5.0f);
    EXPECT_EQ(" 5", digits());
    step(0.016f);
    EXPECT_EQ(" 5", digits());
    session->setLobbyTimer(4.0f);
    frame();
    EXPECT_EQ(" 4", digits());
    session->setLobbyTimer(12.0f);
    frame();
    EXPECT_EQ("12", digits()) << "two digits fill the field";
}

TEST_F(StartGameTimerTest, TheLevelsStartHidesItForGoodAndPlaysTheStartSoundOnce) {
    enterLevel(3.0f);
    step(0.016f);
    EXPECT_EQ(" 3", digits());
    timer->stop(); // "SAUnlockLevel" as the level observer passes it on
    EXPECT_FALSE(timer->isShowing());
    EXPECT_TRUE(timer->finished);
    EXPECT_FALSE(registered());
    EXPECT_EQ(1, audio->plays);

    enterLevel(9.0f);
    step(0.016f);
    EXPECT_FALSE(timer->isShowing()) << "a start after the level started does nothing";
    EXPECT_FALSE(registered());
    EXPECT_EQ(" 3", digits());
    EXPECT_EQ(1, audio->plays);

    draw();
    int low = 0, high = 0;
    goldRows(0, SIDE, low, high);
    EXPECT_EQ(-1, high) << "nothing of the countdown is drawn";
}

TEST_F(StartGameTimerTest, StartingAgainKeepsOneUpdaterAndTheTeardownLeavesNone) {
    enterLevel(6.0f);
    enterLevel(6.0f);
    EXPECT_TRUE(registered());
    const std::size_t before = ui->updaters.size();
    timer->teardown();
    EXPECT_EQ(before - 1, ui->updaters.size());

    // Without a start, stop only plays the sound and hides.
    const eng::Handle<StartGameTimer> fresh(new StartGameTimer(ui.get()));
    fresh->stop();
    EXPECT_TRUE(fresh->finished);
    EXPECT_FALSE(fresh->isShowing());
    EXPECT_EQ(1, audio->plays);
}

TEST_F(StartGameTimerTest, TheDigitsAreDrawnCentredOn84PercentOfTheViewportHeight) {
    enterLevel(8.0f);
    // The canvas lays the HUD out against the window when it first lays itself out; a resize
    // does it again.
    for (int height : {SIDE, SIDE - 56}) {
        SCOPED_TRACE(height);
        hudWindow->setSize(SIDE, height);
        kit->scene->resize(SIDE, height);
        const GameClient::UIManager::ScreenFrame& frameNow = ui->getScreenFrame();
        ASSERT_EQ(height, frameNow.viewport.height);

        const eng::UILabel& digitsLabel = *timer->getDigitsLabel();
        const eng::UILabel& title = *timer->getTitleLabel();
        const double line = frameNow.viewport.height * 0.84;
        // Positions are relative to the timer, whose origin is the inset corner.
        EXPECT_EQ(frameNow.inset.x, timer->getX());
        EXPECT_EQ(frameNow.inset.y, timer->getY());
        EXPECT_NEAR(line, digitsLabel.getY() + digitsLabel.getOuterHeight() * 0.5, 1.0);
        EXPECT_EQ(digitsLabel.getX() - 50, title.getX()) << "the digits start 50 pixels right of the title";
        EXPECT_EQ(static_cast<int>(line + digitsLabel.getOuterHeight() * 0.5), title.getY()) << "the title on top";
        const eng::UIComponent& icon = *timer->getIcon();
        EXPECT_EQ(digitsLabel.getOuterHeight() / 2, icon.width) << "a square half as high as the digits";
        EXPECT_EQ(icon.width, icon.height);
        EXPECT_NEAR(line, icon.getY() + icon.height * 0.5, 1.5) << "centred on the digits";

        draw();
        const int left = frameNow.inset.x + digitsLabel.getX();
        int low = 0, high = 0;
        goldRows(left, left + digitsLabel.getOuterWidth(), low, high);
        ASSERT_GE(high, 0) << "the digits are drawn in gold";
        // The glyphs' ink, not the line box: centred on the line within a quarter of its height.
        const double drawnLine = frameNow.inset.y + line;
        EXPECT_NEAR(drawnLine, (low + high) * 0.5, digitsLabel.getOuterHeight() * 0.25)
            << "gold rows " << low << " to " << high;
        EXPECT_LT(frameNow.inset.y + line - digitsLabel.getOuterHeight(), low);
    }
}

// "33 SECONDS", not "33SECONDS": between the digits' gold and the word's there is at least the
// room of a space of their font, whatever the font leaves beside its glyphs.
TEST_F(StartGameTimerTest, TheWordSecondsStandsASpaceAfterTheDigits) {
    enterLevel(33.0f);
    // Laid out against the window, as the canvas does when it first lays itself out.
    hudWindow->setSize(SIDE, SIDE);
    kit->scene->resize(SIDE, SIDE);
    draw();
    const GameClient::UIManager::ScreenFrame& frameNow = ui->getScreenFrame();
    const eng::UILabel& digitsLabel = *timer->getDigitsLabel();
    const eng::UILabel& seconds = *timer->getSecondsLabel();
    ASSERT_EQ("33", digitsLabel.getText());
    ASSERT_EQ("SECONDS", seconds.getText());
    const int left = frameNow.inset.x + digitsLabel.getX();
    const int wordLeft = frameNow.inset.x + seconds.getX();
    ASSERT_LT(wordLeft + 4, SIDE) << "the word starts in the window";
    // The rows of the line of digits, from the bottom.
    const int bottom = frameNow.inset.y + digitsLabel.getY();
    auto goldColumn = [&](int x) {
        for (int y = std::max(bottom, 0); y < std::min(bottom + digitsLabel.getOuterHeight(), +SIDE); ++y)
            if (gold(target->pixel(x, y))) return true;
        return false;
    };
    int digitsInk = -1;
    for (int x = left; x < wordLeft; ++x)
        if (goldColumn(x)) digitsInk = x;
    int wordInk = -1;
    for (int x = wordLeft; x < SIDE && wordInk < 0; ++x)
        if (goldColumn(x)) wordInk = x;
    ASSERT_GE(digitsInk, left) << "the digits are drawn";
    ASSERT_GE(wordInk, wordLeft) << "the word is drawn";
    int apart = 0, together = 0, height = 0;
    eng::TextFactory::sharedInstance->measureText("8 8", false, digitsLabel.fontStyle, apart, height);
    eng::TextFactory::sharedInstance->measureText("88", false, digitsLabel.fontStyle, together, height);
    ASSERT_GT(apart - together, 4) << "a space of the gold font";
    EXPECT_GE(wordInk - digitsInk - 1, apart - together) << "clear columns between the 3 and the S";
}

} // namespace startgametimertest
