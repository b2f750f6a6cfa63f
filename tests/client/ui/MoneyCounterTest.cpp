// The money and timer counters on the HUD of a running level: the amount with thousands
// separators flush right in the top row of the inset rectangle, and the countdown that the UI
// manager keeps switched off, run here through its one operation: yellow whole seconds, the red
// zero, a 3-second fade and off again. GL window under a display (skipped without one).
#include "client/ui/support/HudHarness.h"

#include "ui/ClientHud.h"
#include "ui/MoneyCounter.h"
#include "ui/TextureAtlas.h"
#include "ui/TimerCounter.h"

#include "support/CaptureAppender.h"

#include <eng/UILabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moneycountertest {

using GameClient::MoneyCounter;
using GameClient::TimerCounter;

class CountersTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        loadout.coinBalance = 4200;
        makeUi();
    }
    static bool yellow(const std::vector<int>& p) { return p[0] > 200 && p[1] > 150 && p[2] < 100; }
    static bool red(const std::vector<int>& p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; }
    // Draws the HUD root and counts the pixels of the top 50 rows that pass the test.
    int countTop(bool (*test)(const std::vector<int>&)) {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
        int count = 0;
        for (int y = SIDE - 50; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) count += test(target->pixel(x, y)) ? 1 : 0;
        return count;
    }
    bool registered(const GameClient::RemovableUpdaterPtr& updater) const { return ui->updaters.count(updater) == 1; }
    // Frames of dt until `seconds` have passed.
    void run(float seconds, float dt = 0.1f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) frame(dt);
    }
};

TEST_F(CountersTest, TheAmountReadsWithThousandsSeparators) {
    const eng::Handle<MoneyCounter> counter = ui->getMoneyCounter();
    ASSERT_TRUE(counter->getAmountLabel()) << "the level's HUD draws the counter";
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), counter->getParent());
    EXPECT_EQ("4,200", counter->getAmountLabel()->getText()) << "the loadout's coins from the start";

    const struct {
        int32_t amount;
        const char* shown;
    } cases[] = {{1500, "1,500"}, {999, "999"}, {1234567, "1,234,567"}, {0, "0"}};
    for (const auto& c : cases) {
        counter->setAmount(c.amount);
        EXPECT_EQ(c.shown, counter->getAmountLabel()->getText());
        EXPECT_EQ(c.amount, counter->amount);
    }
}

TEST_F(CountersTest, IconAndAmountSitInTheTopRowFlushRight) {
    const eng::Handle<MoneyCounter> counter = ui->getMoneyCounter();
    const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
    // Both parts 30 high: the row is 34 high and both sit 2 pixels below its top.
    const eng::Handle<eng::UILabel>& label = counter->getAmountLabel();
    const eng::Handle<eng::UIComponent>& icon = counter->getIcon();
    EXPECT_EQ(16, icon->getOuterHeight()) << "the sample's icon.xp sprite at scale 1";
    icon->setSize(30, 30);
    label->padding.set(3, 0, 3, 0);
    counter->setAmount(1500);
    ASSERT_EQ(30, label->getOuterHeight()) << "24 high at scale 1, and the padding";

    EXPECT_EQ(inset.x, counter->getX());
    EXPECT_EQ(inset.y, counter->getY());
    EXPECT_EQ(inset.width, counter->getOuterWidth());
    EXPECT_EQ(inset.height, counter->getOuterHeight());
    EXPECT_EQ(counter->getOuterWidth(), label->getX() + label->getOuterWidth()) << "flush right";
    EXPECT_EQ(label->getX(), icon->getX() + icon->getOuterWidth()) << "the icon directly left of it";
    EXPECT_EQ(inset.height - 32, label->getY());
    EXPECT_EQ(inset.height - 32, icon->getY());

    // A wider amount moves the icon left with it.
    const int32_t before = icon->getX();
    counter->setAmount(1234567);
    EXPECT_LT(icon->getX(), before);
    EXPECT_EQ(label->getX(), icon->getX() + icon->getOuterWidth());
}

TEST_F(CountersTest, TheTimerIsOffInALevel) {
    const eng::Handle<TimerCounter> timer = ui->getTimerCounter();
    ASSERT_TRUE(timer);
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), timer->getParent());
    EXPECT_FALSE(timer->isEnabled());
    EXPECT_FALSE(timer->visible);
    EXPECT_FALSE(registered(timer.get()));
    run(1.0f);
    EXPECT_EQ("", timer->getTimeLabel()->getText());
}

TEST_F(CountersTest, ACountdownShowsWholeSecondsThenTheRedZeroFadesAndItSwitchesOff) {
    const eng::Handle<TimerCounter> timer = ui->getTimerCounter();
    timer->start(125.0f);
    EXPECT_TRUE(timer->visible);
    EXPECT_TRUE(registered(timer.get()));
    // Quarter seconds, which add up exactly.
    const float q = 0.25f;
    frame(q);
    EXPECT_EQ("Time 2:05", timer->getTimeLabel()->getText());
    run(0.5f, q);
    EXPECT_EQ("Time 2:05", timer->getTimeLabel()->getText()) << "through its first second";
    frame(q);
    EXPECT_EQ("Time 2:04", timer->getTimeLabel()->getText());
    run(61.0f, q);
    EXPECT_EQ("Time 1:03", timer->getTimeLabel()->getText());
    run(62.75f, q);
    EXPECT_EQ("Time 0:01", timer->getTimeLabel()->getText()) << "its last second";
    EXPECT_FALSE(timer->isExpired());

    frame(q);
    EXPECT_EQ("Time 0:00", timer->getTimeLabel()->getText()) << "zero, never a negative time";
    EXPECT_TRUE(timer->isExpired());
    EXPECT_FLOAT_EQ(1.0f, timer->getTimeLabel()->opacity);
    run(1.5f, q);
    EXPECT_FLOAT_EQ(0.5f, timer->getTimeLabel()->opacity) << "halfway through the 3-second fade";
    run(1.25f, q);
    EXPECT_TRUE(timer->visible);
    frame(q);
    EXPECT_FALSE(timer->visible);
    EXPECT_FALSE(timer->isEnabled());
    EXPECT_FALSE(registered(timer.get()));
}

TEST_F(CountersTest, TheRunningTimeIsDrawnYellowAndTheZeroRed) {
    // A window wide enough for the label, 200 pixels left of the right edge, to fall on the target.
    hudWindow->setSize(400, SIDE);
    ui->onViewportChanged(400, SIDE);
    const eng::Handle<TimerCounter> timer = ui->getTimerCounter();
    timer->start(2.0f);
    frame(0.25f);
    ASSERT_EQ("Time 0:02", timer->getTimeLabel()->getText());
    EXPECT_GT(countTop(yellow), 20);
    EXPECT_EQ(0, countTop(red));
    run(1.75f, 0.25f);
    ASSERT_EQ("Time 0:00", timer->getTimeLabel()->getText());
    EXPECT_EQ(0, countTop(yellow));
    EXPECT_GT(countTop(red), 20);
}

TEST_F(CountersTest, SwitchingTheTimerOffStopsItAndOnAgainDoesNotRestartIt) {
    const eng::Handle<TimerCounter> timer = ui->getTimerCounter();
    timer->start(30.0f);
    run(2.0f);
    timer->setEnabled(false);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(timer->visible);
    frame(0.1f);
    EXPECT_FALSE(registered(timer.get())) << "its next update reports it finished";
    const float left = timer->getRemaining();

    timer->setEnabled(true);
    EXPECT_TRUE(timer->visible);
    EXPECT_TRUE(registered(timer.get()));
    run(1.0f);
    EXPECT_FLOAT_EQ(left, timer->getRemaining());

    // The HUD goes while the counter is on: it leaves the updaters itself.
    testsupport::CaptureAppender capture;
    destroyUi();
    EXPECT_FALSE(capture.contains("leaked an updater"));
    EXPECT_FLOAT_EQ(-1.0f, timer->getRemaining());
}

} // namespace moneycountertest
