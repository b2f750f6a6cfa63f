// The notification area on the HUD of a running level, driven by the notification FX controllers
// as the level's FX raise them: ids from 1, centred labels fading in and out over 0.5 s, the area
// two thirds of the window wide below the target health panel's place, hidden once empty. GL
// window under a display (skipped without one).
#include "client/ui/support/HudHarness.h"

#include "cgo/fx/NotificationFXController.h"
#include "fx/WithdrawType.h"
#include "ui/ClientHud.h"
#include "ui/NotificationArea.h"

#include <eng/UILabel>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace notificationareatest {

using GameClient::NotificationArea;
using GameClient::NotificationFXController;
using GameClient::NotificationFXControllerPtr;

class NotificationAreaTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before the UI is built.
        if (IsSkipped() || HasFatalFailure()) return;
        makeUi();
        area = ui->getNotificationArea();
    }
    // The handles are let go before the base tears the HUD down; as members they would otherwise
    // last until the fixture itself is destroyed.
    void TearDown() override {
        notes.clear();
        area = nullptr;
        HudTest::TearDown();
    }

    // A notification FX of the level, deployed; it stays until the test withdraws it.
    NotificationFXControllerPtr raise(const std::string& text) {
        NotificationFXControllerPtr note(new NotificationFXController(
            kit->scene, GameClient::WithdrawType::external(), text,
            eng::FontStyle("opensans-semibold", 16, false, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f))));
        note->deploy();
        // Kept here because several tests ignore the returned handle, and the controller has to
        // outlive the call.
        notes.push_back(note);
        return note;
    }
    // The texts in child order. The cast to a reference throws if a child is not a label, which
    // fails the test.
    std::vector<std::string> childTexts() const {
        std::vector<std::string> texts;
        for (const eng::Handle<eng::UIComponent>& child : area->getComponents())
            texts.push_back(dynamic_cast<eng::UILabel&>(*child).getText());
        return texts;
    }
    // An unknown id throws from at(). The returned handle keeps the label alive, so a test that
    // watches a fade out takes it before the removal.
    eng::Handle<eng::UILabel> label(uint32_t id) const { return area->notifications.at(id).label; }
    void run(float seconds) {
        // Adding 0.5 rounds to the nearest number of frames, so a quotient just under a whole
        // number loses none: 0.45 s is 9 frames of 0.05 s.
        for (int i = 0; i < static_cast<int>(seconds / 0.05f + 0.5f); ++i) frame(0.05f);
    }

    eng::Handle<NotificationArea> area;
    std::vector<NotificationFXControllerPtr> notes;
};

TEST_F(NotificationAreaTest, NotificationsGetIdsFromOneAndFadeIn) {
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), area->getParent());
    EXPECT_FALSE(area->visible) << "empty";
    EXPECT_EQ(1u, raise("Wolves ahead")->getNotificationId());
    EXPECT_EQ(2u, raise("The gate is open")->getNotificationId());
    EXPECT_EQ(3u, raise("Find the key")->getNotificationId());
    EXPECT_EQ((std::vector<std::string>{"Wolves ahead", "The gate is open", "Find the key"}), childTexts());
    EXPECT_TRUE(area->visible);
    EXPECT_EQ(5, label(2)->alignment) << "centred both ways";
    // No frame has run yet, so the fade is still at its start.
    EXPECT_FLOAT_EQ(0.0f, label(1)->opacity);
    run(0.25f);
    // Five frames make 0.25 of the 0.5 s fade. The tolerance is there because steps of 0.05 do not
    // add up exactly in binary.
    EXPECT_NEAR(0.5f, label(1)->opacity, 1e-4f);
    run(0.25f);
    EXPECT_FLOAT_EQ(1.0f, label(3)->opacity);
}

TEST_F(NotificationAreaTest, ARemovedNotificationFadesOutAndTheLastHidesTheArea) {
    raise("one");
    const NotificationFXControllerPtr second = raise("two");
    raise("three");
    run(0.5f);
    const eng::Handle<eng::UILabel> fading = label(2);

    second->withdraw(true);
    // Withdrawing the FX has already removed id 2 from the area, so a second removal returns false
    // although the label is still fading.
    EXPECT_FALSE(area->removeNotification(2)) << "removed once only";
    EXPECT_FALSE(area->removeNotification(7)) << "never given";
    EXPECT_EQ(3u, area->getComponents().size()) << "still a child while it fades";
    run(0.25f);
    EXPECT_NEAR(0.5f, fading->opacity, 1e-4f);
    // Together 0.55 s, one frame more than the fade needs, so rounding cannot leave the label
    // behind.
    run(0.3f);
    EXPECT_EQ((std::vector<std::string>{"one", "three"}), childTexts());
    EXPECT_TRUE(area->visible);

    // These two are removed directly by id, without withdrawing their FX.
    EXPECT_TRUE(area->removeNotification(1));
    EXPECT_TRUE(area->removeNotification(3));
    // After 0.45 s a tenth of the fade is left; the 0.1 s that follows ends it with a frame to
    // spare.
    run(0.45f);
    EXPECT_TRUE(area->visible) << "fading";
    run(0.1f);
    EXPECT_TRUE(area->getComponents().empty());
    EXPECT_FALSE(area->visible);
    // The count goes on at 4 even though the area had become empty.
    EXPECT_EQ(4u, raise("four")->getNotificationId()) << "ids are never reused";
}

TEST_F(NotificationAreaTest, RemovedWhileFadingInItFadesOutFromWhereItWas) {
    raise("brief");
    run(0.2f);
    const eng::Handle<eng::UILabel> brief = label(1);
    EXPECT_NEAR(0.4f, brief->opacity, 1e-4f);
    EXPECT_TRUE(area->removeNotification(1));
    // One frame takes 0.05 / 0.5 = 0.1 off the 0.4 reached so far. Starting the fade out from full
    // opacity would give 0.9 instead.
    frame(0.05f);
    EXPECT_NEAR(0.3f, brief->opacity, 1e-4f) << "down, not up";
    // With the frame above this makes 0.25 s, enough for the 0.2 s that a fade from 0.4 takes.
    run(0.2f);
    EXPECT_FALSE(area->visible);
}

TEST_F(NotificationAreaTest, TheAreaIsTwoThirdsOfTheWindowWideAndCentredBelowThePanel) {
    const struct {
        int width;
        int height;
        int areaWidth;
    } cases[] = {{1920, 1080, 1280}, {1000, 700, 666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        hudWindow->setSize(c.width, c.height);
        ui->onViewportChanged(c.width, c.height);
        // The notes are not withdrawn between cases, so the second size is measured with two lines
        // in the area.
        raise("line");
        EXPECT_EQ(c.areaWidth, area->getOuterWidth());
        EXPECT_EQ((c.width - c.areaWidth) / 2, area->getX());
        // Its outer box ends 20 pixels below the target health panel's lower edge, at the top of
        // the inset rectangle.
        const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
        const eng::UIComponent* panel = dynamic_cast<const eng::UIComponent*>(ui->getTargetHealth().get());
        ASSERT_TRUE(panel);
        EXPECT_GT(inset.y + inset.height, panel->getY());
        // Y grows upwards, so the area's top edge is its Y plus its height. The panel's Y is
        // rounded to the nearest pixel first: 950.4 would give 950 - 20 = 930.
        EXPECT_EQ(static_cast<int>(std::floor(panel->getY() + 0.5)) - 20, area->getY() + area->getOuterHeight());
        EXPECT_LE(area->getOuterHeight(), c.height / 2);
    }
}

} // namespace notificationareatest
