// The achievement banner on the Gwen HUD of a running level, driven by the goals' pop-ups as the
// level's definitions raise them (each shown for its 5 seconds by the FX manager's frames): the
// queue, the 0.5 s fade-in that a following banner does not repeat, the replacement by the same
// goal, the drip and dots flipbooks, the GUI scale and the teardown. The toolkit's animations run
// on the harness clock. GL window under a display (skipped without one).
#include "client/ui/support/HudHarness.h"

#include "client/cgo/DefinitionTexts.h"

#include "cgo/GoalCGO.h"
#include "client/GWENRenderer.h"
#include "client/uires/UIResources.h"
#include "fx/FormattedMessageFXContext.h"
#include "ui/Achievement.h"
#include "ui/GWENHud.h"

#include <Gwen/Controls/Label.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace achievementtest {

using GameClient::Achievement;
using GameClient::FlipbookPanel;
using GameClient::GoalCGOPtr;

class AchievementTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scale = GameClient::UIResources::uiScale;
    }
    void TearDown() override {
        banner = nullptr;
        GameClient::UIResources::uiScale = scale;
        HudTest::TearDown();
    }
    void start() {
        makeUi();
        hidePlayerHud();
        banner = ui->getAchievement();
    }

    GoalCGOPtr goal(const std::string& name) {
        GoalCGOPtr goal = definitiontexts::define<GameClient::GoalCGO>(
            "{ script = \"cgo/goal\", parameters = { presentationText = \"" + name + " begins\", updateText = \"" +
                name + ": %d of %d\", completedText = \"" + name + " done\" } }",
            "goal." + name);
        // The banner tells pop-ups apart by the definition's name, which the loader gives.
        if (goal) goal->name = "goal." + name;
        return goal;
    }
    // One client frame: the clock, the FX manager's frame, the HUD and the canvas.
    void step(float dt) {
        advance(dt);
        kit->step(dt);
        frame(dt);
        scope->camera->apply(ownRenderer);
        ui->getGwenHud()->draw(ownRenderer);
    }
    void run(float seconds, float dt = 0.25f) {
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) step(dt);
    }
    std::string message() const { return banner->getMessage()->GetText(); }
    // The canvas drawn over black; the pixel at (x, y) from the top left.
    std::vector<int> picture(int x, int y) {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        // As the UI pass draws: the engine UI root, then the canvas over it.
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
        ui->getGwenHud()->draw(ownRenderer);
        return pixelAt(x, y);
    }

    eng::Handle<Achievement> banner;
    eng::Handle<GameClient::FXContext> context;
    float scale = 1.0f;
};

TEST_F(AchievementTest, ADifferentSecondBannerFollowsAfterFiveSecondsWithoutANewFadeIn) {
    start();
    EXPECT_EQ(static_cast<Gwen::Controls::Base*>(ui->getGwenHud()->getCanvas()), banner->GetParent());
    EXPECT_TRUE(banner->IsHidden());
    goal("wolf")->showPresentation(kit->scene, context);
    goal("gold")->showPresentation(kit->scene, context);
    EXPECT_EQ("wolf begins", message());
    EXPECT_EQ("goals/goals.challenge.png", banner->getIcon()->GetImageName()) << "the sample has the PNG";
    EXPECT_EQ(2u, banner->queue.size());

    step(0.25f);
    EXPECT_FALSE(banner->IsHidden());
    EXPECT_NEAR(100.0f, banner->getAlpha(), 1.0f) << "fading in over 0.5 s";
    run(0.5f);
    EXPECT_FLOAT_EQ(200.0f, banner->getAlpha());
    EXPECT_TRUE(banner->isFadedIn());

    run(4.0f);
    EXPECT_EQ("wolf begins", message());
    run(0.5f);
    EXPECT_EQ("gold begins", message()) << "the first shows for its 5 s";
    EXPECT_FLOAT_EQ(200.0f, banner->getAlpha()) << "no new fade-in";
    EXPECT_EQ(1, banner->animationsStarted);
    EXPECT_FALSE(banner->IsHidden());
}

TEST_F(AchievementTest, TheBannerIsDrawnOverTheViewportOnlyWhileItShows) {
    start();
    goal("wolf")->showPresentation(kit->scene, context);
    run(1.0f);
    // The challenge icon (orange, 128 pixels) at alpha 200, centred 10.5 % below the top.
    const std::vector<int> icon = picture(128, 26 + 64);
    EXPECT_GT(icon[0], 140);
    EXPECT_GT(icon[0], icon[1]);
    EXPECT_GT(icon[1], icon[2]);
    EXPECT_EQ(0, picture(128, 200)[0]) << "nothing below it";

    banner->front()->withdraw(true);
    const std::vector<int> gone = picture(128, 26 + 64);
    EXPECT_LT(gone[0] + gone[1] + gone[2], 10);
}

TEST_F(AchievementTest, TheSameGoalAgainReplacesTheBannerAtOnce) {
    start();
    const GoalCGOPtr wolf = goal("wolf");
    wolf->showProgress(kit->scene, context, new GameClient::FormattedMessageFXContext(1, 3));
    run(1.0f);
    wolf->showProgress(kit->scene, context, new GameClient::FormattedMessageFXContext(2, 3));
    EXPECT_EQ("wolf: 2 of 3", message()) << "at once";
    EXPECT_EQ("goals/goals.progress.png", banner->getIcon()->GetImageName());
    EXPECT_EQ(1u, banner->queue.size());
    run(4.75f);
    EXPECT_FALSE(banner->IsHidden()) << "the new one has its own 5 s";
}

TEST_F(AchievementTest, AnEmptyQueueHidesTheBannerInTheSameFrame) {
    start();
    banner->next();
    EXPECT_TRUE(banner->IsHidden()) << "next on an empty queue does nothing";
    EXPECT_FALSE(banner->showing);

    goal("wolf")->showPresentation(kit->scene, context);
    run(1.0f);
    ASSERT_FALSE(banner->IsHidden());
    // The pop-up's end, as its 5 s run out.
    banner->front()->withdraw(true);
    EXPECT_TRUE(banner->IsHidden());
    EXPECT_FALSE(banner->showing);
    EXPECT_TRUE(banner->queue.empty());
}

TEST_F(AchievementTest, TheFlipbooksPlayTheirSixteenFramesOnceAndStay) {
    start();
    goal("wolf")->showPresentation(kit->scene, context);
    FlipbookPanel* drip = banner->getDrip();
    FlipbookPanel* dots = banner->getDots();
    EXPECT_EQ(4, drip->rows);
    EXPECT_EQ(4, drip->columns);
    EXPECT_TRUE(drip->isPlaying());
    EXPECT_EQ(0, drip->getRow());
    EXPECT_EQ(0, drip->getColumn());
    // Steps a little longer than a frame's 0.175 s: one frame each.
    for (int i = 0; i < 5; ++i) step(0.18f);
    EXPECT_EQ(1, drip->getRow());
    EXPECT_EQ(1, drip->getColumn()) << "left to right, then the next row";
    for (int i = 5; i < 15; ++i) step(0.18f);
    EXPECT_EQ(3, drip->getRow());
    EXPECT_EQ(3, drip->getColumn()) << "the sixteenth frame after 15 steps";
    EXPECT_EQ(3, dots->getRow());
    EXPECT_EQ(3, dots->getColumn());
    run(1.0f, 0.18f);
    EXPECT_FALSE(drip->isPlaying());
    EXPECT_EQ(3, drip->getRow()) << "not looping: it stays on the last frame";
    EXPECT_EQ(3, drip->getColumn());

    // A 256 x 256 sheet of 4 x 4: one frame is 64 x 64.
    FlipbookPanel sheet(ui->getGwenHud()->getCanvas());
    GameClient::UIResources::setImageByName(&sheet, "goals/goals.dots");
    sheet.rows = sheet.columns = 4;
    sheet.SizeToContents();
    EXPECT_EQ(64, sheet.Width());
    EXPECT_EQ(64, sheet.Height());
    // Its own steps of exactly 0.175 s: the sixteenth frame after 15, and there it stays.
    sheet.frameTime = 0.175f;
    sheet.play();
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(sheet.think(0.175f));
    EXPECT_EQ(3, sheet.getRow());
    EXPECT_EQ(3, sheet.getColumn());
    EXPECT_TRUE(sheet.think(0.175f)) << "finished";
    EXPECT_FALSE(sheet.isPlaying());
    EXPECT_EQ(3, sheet.getColumn());

    sheet.reset();
    sheet.loop = true;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(sheet.advance());
    EXPECT_TRUE(sheet.advance()) << "a looping sheet starts again";
    EXPECT_EQ(0, sheet.getRow());
    EXPECT_EQ(0, sheet.getColumn());
}

TEST_F(AchievementTest, AtGuiScaleTwoTheIconAndItsFlipbooksAreDrawnTwiceAsLarge) {
    GameClient::UIResources::uiScale = 2.0f;
    start();
    goal("wolf")->showPresentation(kit->scene, context);
    step(0.25f);
    EXPECT_EQ(256, banner->getIcon()->Width()) << "the 128-pixel icon";
    EXPECT_EQ(256, banner->getDrip()->Width());
    EXPECT_EQ(256, banner->getDots()->Height());
    const Gwen::Rect& bounds = banner->GetRenderBounds();
    EXPECT_EQ(static_cast<int>(bounds.y + bounds.h * 0.105), banner->getIcon()->Y());
    EXPECT_EQ(bounds.x + (bounds.w - 256) / 2, banner->getIcon()->X());
}

TEST_F(AchievementTest, AfterTheTeardownNothingIsShownOrQueued) {
    start();
    goal("wolf")->showPresentation(kit->scene, context);
    goal("gold")->showPresentation(kit->scene, context);
    const GameClient::FXControllerPtr waiting = banner->queue.back();
    const std::size_t images = GameClient::GWENRenderer::loadedImageCount();
    destroyUi();
    EXPECT_TRUE(banner->isStopping());
    EXPECT_TRUE(banner->queue.empty());
    EXPECT_TRUE(waiting->isDestroyed());
    EXPECT_EQ(nullptr, banner->GetParent());

    // Gone with its last handle, it gives its icon and both sheets back to the renderer.
    banner = nullptr;
    EXPECT_LE(GameClient::GWENRenderer::loadedImageCount() + 3, images);
}

} // namespace achievementtest
