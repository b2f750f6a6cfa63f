// The task tracker on the Gwen HUD of a running level, driven by the task-tracker FX as the
// level's definitions deploy it: the banner's texts, hiding by two empty texts, the one-second
// auto-hide of a "final" task and its restart, the teardown during it, and the four pieces laid
// out right to left from the inset's right edge. GL window under a display (skipped without one).
#include "client/ui/support/HudHarness.h"

#include "client/cgo/DefinitionTexts.h"

#include "cgo/fx/TaskTrackerCGO.h"
#include "panels/SubTexPanel.h"
#include "ui/GWENHud.h"
#include "ui/TaskTracker.h"
#include "ui/TextureAtlas.h"

#include "support/CaptureAppender.h"

#include <Gwen/Controls/Label.h>

#include <gtest/gtest.h>

#include <string>

namespace tasktrackertest {

using GameClient::TaskTracker;

// Deploys and sets tasks on a running HUD's tracker, then compares the widget's visibility, texts,
// geometry and updater registration with what each call should leave behind. Texts and visibility
// change as soon as a task is set, so those tests need no drawing, while positions and sizes are
// read after draw() has laid the canvas out. The auto-hide runs on the UI manager's frames: the
// tracker is in ui->updaters while its second counts and leaves once it has hidden. SetUp() has to
// make the UI before it can fetch the tracker, which the tests share through one handle.
class TaskTrackerTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A skip or fatal failure in the base leaves only the base's SetUp(), so it is asked for
        // again here before the UI is made.
        if (IsSkipped() || HasFatalFailure()) return;
        makeUi();
        tracker = ui->getTaskTracker();
    }
    void TearDown() override {
        // Let go before the base takes the HUD down, so the fixture does not hold the widget
        // beyond it.
        tracker = nullptr;
        HudTest::TearDown();
    }

    // A task-tracker FX of the level's definitions, deployed on the hero.
    void deployTask(const std::string& parameters) {
        // The parameters are the definition's fields written as Lua text, so a string value needs
        // its own quotes.
        const eng::Handle<GameClient::TaskTrackerCGO> definition =
            definitiontexts::defineKind<GameClient::TaskTrackerCGO>("cgo/fx/taskTracker", parameters);
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(definition);
        definition->build(kit->scene, kit->mainCharacter)->deploy();
    }
    bool registered() const { return ui->updaters.count(GameClient::RemovableUpdaterPtr(tracker.get())) == 1; }
    void run(float seconds, float dt = 0.25f) {
        // Rounds to whole frames: 0.75 s at 0.25 s is three frames. A quarter is exact in binary,
        // so four of them add up to exactly 1.
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) frame(dt);
    }
    // The canvas's frame: layout and drawing.
    void draw() {
        scope->camera->apply(ownRenderer);
        ui->getGwenHud()->draw(ownRenderer);
    }

    eng::Handle<TaskTracker> tracker;
};

TEST_F(TaskTrackerTest, ATaskShowsItsTextsAndTwoEmptyTextsHideItWhateverTheFlags) {
    EXPECT_EQ(static_cast<Gwen::Controls::Base*>(ui->getGwenHud()->getCanvas()), tracker->GetParent());
    EXPECT_TRUE(tracker->IsHidden());
    deployTask("category = \"Wolves\", value = \"3 left\"");
    EXPECT_FALSE(tracker->IsHidden());
    EXPECT_EQ("Wolves", tracker->getCategoryLabel()->GetText());
    EXPECT_EQ("3 left", tracker->getValueLabel()->GetText());
    EXPECT_FALSE(registered()) << "not final: no auto-hide";

    // Bit 0 is the relayout flag and bit 1 the auto-hide flag, so 0 to 3 covers the four
    // combinations. The task is shown again first in each round, so that the hiding comes from
    // that round's empty texts.
    for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(flags);
        tracker->setTask("Wolves", "3 left", false, false);
        tracker->setTask("", "", (flags & 1) != 0, (flags & 2) != 0);
        EXPECT_TRUE(tracker->IsHidden());
        // Holds for flags 2 and 3 too: an auto-hide asked for along with two empty texts does not
        // start.
        EXPECT_FALSE(registered());
        EXPECT_EQ("3 left", tracker->getValueLabel()->GetText()) << "the texts stay as they were";
    }
}

TEST_F(TaskTrackerTest, AFinalTaskStaysUntilMoreThanASecondHasPassed) {
    deployTask("category = \"Wolves\", value = \"all gone\", final = true");
    EXPECT_FALSE(tracker->IsHidden());
    EXPECT_TRUE(registered());
    // Four frames bring the count to 1.0, which is not yet past the limit; the fifth, at 1.25,
    // hides the banner.
    run(1.0f);
    EXPECT_FALSE(tracker->IsHidden()) << "exactly one second";
    frame(0.25f);
    EXPECT_TRUE(tracker->IsHidden());
    EXPECT_FALSE(registered());
}

TEST_F(TaskTrackerTest, ASecondAutoHideRestartsTheSecondAndAPlainTaskDoesNot) {
    tracker->setTask("Keys", "1", true, true);
    run(0.75f);
    tracker->setTask("Keys", "2", true, true);
    // 1.5 s after the first task but 0.75 s after the second, so a count that had not restarted
    // would have hidden it by now.
    run(0.75f);
    EXPECT_FALSE(tracker->IsHidden()) << "the second started again";
    tracker->setTask("Keys", "3", true, false);
    // Brings the restarted count to 1.0; the next frame makes it 1.25. The plain task changed the
    // text without stopping or restarting the count.
    run(0.25f);
    EXPECT_FALSE(tracker->IsHidden());
    frame(0.25f);
    EXPECT_TRUE(tracker->IsHidden()) << "the running second still ends it";
    EXPECT_EQ("3", tracker->getValueLabel()->GetText());
}

TEST_F(TaskTrackerTest, TheHudDestroyedDuringTheAutoHideLeavesNoUpdater) {
    tracker->setTask("Keys", "1", true, true);
    frame(0.25f);
    ASSERT_TRUE(registered());
    // Made before destroy(), so that it catches what the manager logs while going down.
    testsupport::CaptureAppender capture;
    ui->destroy();
    EXPECT_FALSE(capture.contains("leaked an updater"));
    EXPECT_TRUE(ui->updaters.empty());
    EXPECT_FALSE(tracker->isRegistered());
    EXPECT_EQ(nullptr, tracker->GetParent()) << "the manager's handle alone owns it now";
    // The test destroyed the manager itself, so it also clears the references that the level, the
    // scene and the fixture hold.
    level->uiManager = nullptr;
    kit->scene->uiManager = nullptr;
    ui = nullptr;
}

TEST_F(TaskTrackerTest, ThePiecesLineUpRightToLeftFromTheInsetsRightEdge) {
    tracker->setTask("Wolves", "3 left", true, false);
    draw();
    const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
    // A tenth of the inset's height below its top, cut to whole pixels: a height of 605 at y 0
    // gives 60.
    const int top = static_cast<int>(inset.y + inset.height * 0.1);
    GameClient::TexturedRect* front = tracker->getFrontCap();
    GameClient::TexturedRect* category = tracker->getCategoryBox();
    GameClient::TexturedRect* value = tracker->getValueBox();
    GameClient::TexturedRect* back = tracker->getBackCap();
    // The inset's left margin is taken off the full width, so the right margin is expected to
    // equal the left one.
    EXPECT_EQ(tracker->GetRenderBounds().w - inset.x, back->X() + back->Width());
    EXPECT_EQ(back->X(), value->X() + value->Width());
    EXPECT_EQ(value->X(), category->X() + category->Width());
    EXPECT_EQ(category->X(), front->X() + front->Width());
    for (Gwen::Controls::Base* piece : {static_cast<Gwen::Controls::Base*>(front), static_cast<Gwen::Controls::Base*>(category),
                                        static_cast<Gwen::Controls::Base*>(value), static_cast<Gwen::Controls::Base*>(back)})
        EXPECT_EQ(top, piece->Y());

    Gwen::Controls::Label* valueLabel = tracker->getValueLabel();
    // The box takes its width from the label's text plus the padding on both sides.
    EXPECT_EQ(valueLabel->Width() + valueLabel->GetPadding().left + valueLabel->GetPadding().right, value->Width());
    EXPECT_EQ(tracker->getCategoryLabel()->Height(), category->Height());
    EXPECT_EQ(category->Height(), front->Height()) << "the caps as high as the category box";
    EXPECT_EQ(front->Height() * 4, front->Width()) << "and as wide as their 64 x 16 pictures give";

    // The banner only shows: a click on it reaches the level.
    const Gwen::Point centre = value->LocalPosToCanvas(Gwen::Point(value->Width() / 2, value->Height() / 2));
    // The pointer is over the middle of the value box, and each event gets a frame of its own, so
    // the move is handled before the press.
    motion(centre.x, centre.y);
    frame();
    mouseButton(1, true, centre.x, centre.y);
    frame();
    mouseButton(1, false, centre.x, centre.y);
    frame();
    EXPECT_EQ(1, level->leftPresses);

    // A longer value with relayout widens its box before the next draw.
    const int before = value->Width();
    tracker->setTask("Wolves", "3 left of 12 in the valley", true, false);
    draw();
    EXPECT_GT(value->Width(), before);
    // The right edge stays where it was, so the wider box grows to the left.
    EXPECT_EQ(tracker->GetRenderBounds().w - inset.x, back->X() + back->Width());
}

} // namespace tasktrackertest
