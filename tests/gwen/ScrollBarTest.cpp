// Draggers and scroll bars: following the pointer, the bar's size and place, track clicks that
// move a page, and empty ranges that must not divide by nothing.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Dragger.h>
#include <Gwen/Controls/ScrollBar.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Gwen;

namespace {

// Listens to draggers and scroll bars and keeps what they report: the distance of a drag, the
// number of drag starts and the number of bar movements. Tests read it after driving the pointer,
// so they can check the events apart from the resulting positions. Bars are set up with bounds and
// sizes first, then laid out by a frame before their position or length is read.
class DragJournal : public Event::Handler {
public:
    std::vector<Point> moves;
    int starts = 0;
    int barMoves = 0;
    void Dragged(const Event::Information& info) { moves.push_back(info.Point); }
    void Started() { ++starts; }
    void BarMoved() { ++barMoves; }
};

// Supplies a bar whose numbers the tests share: a quarter of the content is visible, so a page is
// 0.25 and the bar is 62 pixels long on a track of 250.
class Scrolling : public gwentest::GwenTest {
protected:
    // A vertical scroll bar 20 × 250 at (500, 100) over 1000 pixels of which 250 are visible.
    Controls::VerticalScrollBar* verticalBar() {
        Controls::VerticalScrollBar* bar = new Controls::VerticalScrollBar(canvas);
        bar->SetBounds(500, 100, 20, 250);
        bar->SetContentSize(1000);
        bar->SetViewableContentSize(250);
        // Lays out the bar, so that its length and position are ready for the caller.
        frame();
        return bar;
    }
};

} // namespace

TEST_F(Scrolling, ADraggerMovesItsTargetAndReportsTheMovement) {
    Controls::Base* panel = new Controls::Base(canvas);
    panel->SetBounds(100, 100, 200, 200);
    ControlsInternal::Dragger* handle = new ControlsInternal::Dragger(panel);
    // The handle covers only the panel's top 20 pixels, so a press must land there to start a
    // drag.
    handle->SetBounds(0, 0, 200, 20);
    handle->SetTarget(panel);
    DragJournal journal;
    handle->draggedEvent.AddInfoNoData(&journal, &DragJournal::Dragged);
    handle->dragStartEvent.AddVoid(&journal, &DragJournal::Started);

    moveTo(110, 105);
    canvas->InputMouseButton(0, true);
    EXPECT_EQ(handle, Input::GetMouseFocus());
    moveTo(130, 145);
    EXPECT_EQ(Point(120, 140), panel->GetPos()); // grabbed at (10, 5) of the panel
    canvas->InputMouseButton(0, false);
    moveTo(200, 200);
    EXPECT_EQ(Point(120, 140), panel->GetPos());
    EXPECT_EQ(1, journal.starts);
    // One move gives one entry, measured as a distance: (130 − 110, 145 − 105). The move after the
    // release adds none.
    EXPECT_EQ((std::vector<Point>{Point(20, 40)}), journal.moves);

    // Without moving the target it only reports.
    handle->SetDoMove(false);
    // The panel now lies at (120, 140), so this point is on the handle again, at (10, 5).
    moveTo(130, 145);
    canvas->InputMouseButton(0, true);
    moveTo(135, 150);
    canvas->InputMouseButton(0, false);
    EXPECT_EQ(Point(120, 140), panel->GetPos());
    EXPECT_EQ(Point(5, 5), journal.moves.back());
}

TEST_F(Scrolling, TheBarShowsTheVisibleShareAndATrackClickMovesAPage) {
    Controls::VerticalScrollBar* bar = verticalBar();
    EXPECT_EQ(62, bar->GetBar()->Height()); // 250 × 250 / 1000, truncated
    EXPECT_FALSE(bar->GetBar()->IsHidden());
    EXPECT_EQ(0, bar->GetBar()->Y());

    // The bar covers y 100 to 162 on the canvas, so 300 falls on the track beneath it. The page is
    // 250 / 1000 = 0.25.
    click(510, 300); // below the bar
    EXPECT_FLOAT_EQ(0.25f, bar->GetScrolledAmount());
    EXPECT_FALSE(bar->IsTrackDepressed());
    frame();
    EXPECT_EQ(47, bar->GetBar()->Y()); // (250 − 62) × 0.25
    // After the frame the bar starts at 100 + 47 = 147, which puts 105 on the track above it.
    click(510, 105); // above it
    EXPECT_FLOAT_EQ(0.0f, bar->GetScrolledAmount());

    // A nudge is the nudge amount over the content.
    bar->SetNudgeAmount(30);
    bar->NudgeDown();
    // 30 / 1000 = 0.03, starting from the 0 that the second click restored.
    EXPECT_FLOAT_EQ(0.03f, bar->GetScrolledAmount());
}

TEST_F(Scrolling, TheAmountIsClampedAndOnlyChangesAreReported) {
    Controls::VerticalScrollBar* bar = verticalBar();
    // The result tells whether the stored amount changed. 1.5 is clamped to 1 first, so the first
    // call moves from 0 to 1, and the second finds 1 already there and returns false.
    EXPECT_TRUE(bar->SetScrolledAmount(1.5f, false));
    EXPECT_FLOAT_EQ(1.0f, bar->GetScrolledAmount());
    EXPECT_FALSE(bar->SetScrolledAmount(1.5f, false));
    bar->ScrollToTop();
    EXPECT_FLOAT_EQ(0.0f, bar->GetScrolledAmount());
}

TEST_F(Scrolling, DraggingTheBarToTheBottomScrollsToTheEnd) {
    Controls::VerticalScrollBar* bar = verticalBar();
    DragJournal journal;
    bar->barMovedEvent.AddVoid(&journal, &DragJournal::BarMoved);
    // Grabs the bar 10 pixels below its top.
    moveTo(510, 110);
    canvas->InputMouseButton(0, true);
    moveTo(510, 600); // far past the end: the bar stays inside the track
    // The bar can travel 250 − 62 = 188 pixels, and 188 / 188 gives the amount 1 checked next.
    EXPECT_EQ(250 - 62, bar->GetBar()->Y());
    EXPECT_FLOAT_EQ(1.0f, bar->GetScrolledAmount());
    EXPECT_GT(journal.barMoves, 0);
    canvas->InputMouseButton(0, false);
}

TEST_F(Scrolling, EverythingVisibleHidesTheBar) {
    Controls::VerticalScrollBar* bar = verticalBar();
    bar->SetViewableContentSize(1000);
    frame();
    EXPECT_TRUE(bar->GetBar()->IsHidden());
}

TEST_F(Scrolling, EmptyRangesGiveFiniteAmounts) {
    // A new scroll bar has no content at all.
    Controls::VerticalScrollBar* bar = new Controls::VerticalScrollBar(canvas);
    bar->SetBounds(0, 0, 20, 100);
    frame();
    // With a content size of 0 the share would be a division by zero; the result has to be 0,
    // because a NaN would spread into the amount through the nudge below.
    EXPECT_FLOAT_EQ(0.0f, bar->GetNudgeAmount());
    EXPECT_TRUE(bar->GetBar()->IsHidden());
    bar->NudgeDown();
    EXPECT_FLOAT_EQ(0.0f, bar->GetScrolledAmount());
    EXPECT_FLOAT_EQ(0.0f, bar->CalculateScrolledAmount());

    // A track without room for the bar.
    Controls::HorizontalScrollBar* horizontal = new Controls::HorizontalScrollBar(canvas);
    // The end buttons are as wide as the bar is high, so 20 + 20 pixels are reserved out of a
    // width of 20 and the track length would be negative.
    horizontal->SetBounds(0, 200, 20, 20);
    horizontal->SetContentSize(1000);
    horizontal->SetViewableContentSize(10);
    frame();
    const float amount = horizontal->CalculateScrolledAmount();
    // The exact amount is left open; it only has to be a number between 0 and 1.
    EXPECT_TRUE(std::isfinite(amount));
    EXPECT_GE(amount, 0.0f);
    EXPECT_LE(amount, 1.0f);
}

TEST_F(Scrolling, HorizontalBarsReserveTheirHeightAtBothEnds) {
    Controls::HorizontalScrollBar* bar = new Controls::HorizontalScrollBar(canvas);
    bar->SetBounds(0, 0, 220, 10);
    bar->SetContentSize(400);
    bar->SetViewableContentSize(200);
    frame();
    EXPECT_EQ(10, bar->GetButtonSize());
    EXPECT_EQ(105, bar->GetBar()->Width()); // (220 − 10) × 0.5
    EXPECT_EQ(10, bar->GetBar()->X());
    bar->ScrollToRight();
    // The bar's travel leaves out both ends: 220 − 20 − 105 = 95, so it stops at 105. The position
    // is already up to date before the next frame.
    EXPECT_EQ(10 + (220 - 20 - 105), bar->GetBar()->X());
    frame();
    ASSERT_EQ(1u, skin.named("DrawScrollBar").size());
    EXPECT_EQ((std::vector<float>{1, 0}), skin.named("DrawScrollBar")[0].args);
    EXPECT_EQ(1u, skin.named("DrawScrollBarBar").size());
    EXPECT_TRUE(skin.named("DrawScrollButton").empty()); // the arrows are hidden
}
