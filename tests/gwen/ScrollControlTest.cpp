// The scroll control: sizing the inner panel and the bars, the wheel, touch drags that take the
// touch from a child only past the threshold, rolling glides, page snaps, and what stops them.
#include "support/GwenFixture.h"

#include <Gwen/Clock.h>
#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/ScrollControl.h>
#include <Gwen/Controls/TextBox.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Gwen;

namespace scrollcontroltest {

class Presses : public Event::Handler {
public:
    int count = 0;
    void Pressed() { ++count; }
};

// A list 200 × 300 at (100, 100) that scrolls vertically, with rows 150 × 100 one under the other.
class Lists : public gwentest::GwenTest {
protected:
    Lists() {
        list = new Controls::ScrollControl(canvas);
        list->SetBounds(100, 100, 200, 300);
        list->SetScroll(false, true);
    }

    Controls::Button* addRows(int count) {
        Controls::Button* first = nullptr;
        for (int i = 0; i < count; ++i) {
            Controls::Button* row = new Controls::Button(list);
            row->SetBounds(0, 100 * i, 150, 100);
            row->pressEvent.AddVoid(&presses, &Presses::Pressed);
            if (!first)
                first = row;
        }
        settle();
        return first;
    }

    void settle() {
        for (int i = 0; i < 3; ++i)
            frame();
    }

    // Touches in canvas coordinates (the canvas takes them with y upwards).
    void down(int x, int y) { canvas->InputTouchDown(1, x, canvas->Height() - y); }
    void move(int x, int y) {
        canvas->InputTouchMove(1, x, canvas->Height() - y, m_last.x, canvas->Height() - m_last.y);
        m_last = Point(x, y);
    }
    void up(int x, int y) { canvas->InputTouchUp(1, x, canvas->Height() - y); }
    // Time in steps of 0.05 s, each read by the toolkit clock (which moves at most 0.1 s between
    // readings), without frames and with them.
    void pass(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
            advance(0.05);
            GetClockSeconds();
        }
    }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) {
            advance(0.05);
            GetClockSeconds();
            frame();
        }
    }
    float amount() { return list->GetVScroll()->GetScrolledAmount(); }

    Controls::ScrollControl* list;
    Presses presses;

private:
    Point m_last;
};

} // namespace scrollcontroltest

using scrollcontroltest::Lists;

TEST_F(Lists, TheInnerPanelHoldsTheContentAndTheBarsShowWhatOverflows) {
    addRows(10);
    Controls::Base* inner = list->GetInnerPanel();
    EXPECT_FALSE(list->GetVScroll()->IsHidden());
    EXPECT_TRUE(list->GetHScroll()->IsHidden());
    // Only vertical scrolling: as wide as the control without the bar's width but one pixel.
    EXPECT_EQ(200 - (list->GetVScroll()->Width() - 1), inner->Width());
    EXPECT_EQ(1000, inner->Height());
    EXPECT_FLOAT_EQ(1000.0f, list->GetVScroll()->GetContentSize());
    EXPECT_FLOAT_EQ(300.0f, list->GetVScroll()->GetViewableContentSize());

    list->ScrollToBottom();
    settle();
    EXPECT_EQ(Point(0, -700), inner->GetPos());
    list->ScrollToTop();
    settle();
    EXPECT_EQ(Point(0, 0), inner->GetPos());

    // Docked content fills the control and hides both bars.
    for (Controls::Base* row : inner->GetChildren())
        row->SetDock(Pos::Top);
    settle();
    EXPECT_TRUE(list->GetVScroll()->IsHidden());
    EXPECT_EQ(Rect(0, 0, 200, 300), inner->GetBounds());
}

TEST_F(Lists, TheWheelMovesTwoNudgesPer120AndStopsAtTheList) {
    addRows(10);
    list->GetVScroll()->SetScrolledAmount(0.5f, true);
    moveTo(120, 150);
    EXPECT_TRUE(canvas->InputMouseWheel(120));
    // The nudge is 30 pixels of the 1000: 0.03 per nudge.
    EXPECT_NEAR(0.44f, amount(), 1e-5);
    EXPECT_TRUE(canvas->InputMouseWheel(-240));
    EXPECT_NEAR(0.56f, amount(), 1e-5);

    // At the top, a wheel up changes nothing and is not handed on.
    list->GetVScroll()->SetScrolledAmount(0.0f, true);
    EXPECT_FALSE(list->OnMouseWheeled(120));
}

TEST_F(Lists, ADragTakesTheTouchFromTheRowOnlyPastTheThreshold) {
    Controls::Button* first = addRows(10);
    down(150, 150); // on the first row
    EXPECT_EQ(first, Input::GetTouchFocus(1));
    // Exactly the threshold: still a tap, left to the ancestors.
    EXPECT_FALSE(list->OnTouchMoved(1, 150, 140, 0, -10, 150, 150));
    EXPECT_FALSE(list->IsDragging());
    move(150, 139); // 11 pixels: the drag begins, nothing scrolls yet
    EXPECT_TRUE(list->IsDragging());
    EXPECT_EQ(list, Input::GetTouchFocus(1));
    EXPECT_FLOAT_EQ(0.0f, amount());
    move(150, 130); // then the content jumps by the whole way from the start
    EXPECT_NEAR(20.0f / 700.0f, amount(), 1e-6);
    // Sideways movement plays no part in a vertical list.
    EXPECT_FALSE(list->OnTouchMoved(1, 190, 130, 40, 0, 150, 150));
    up(150, 130);
    EXPECT_EQ(0, presses.count); // lifting the finger presses nothing
    EXPECT_FALSE(list->IsDragging());

    // A tap presses the row.
    run(2.0);
    down(150, 150);
    up(150, 150);
    EXPECT_EQ(1, presses.count);
}

TEST_F(Lists, AFastReleaseGlidesOnAndSlowsToAStop) {
    addRows(10);
    down(150, 350);
    move(150, 339); // the drag starts here
    pass(0.1);
    move(150, 300);
    pass(0.1);
    move(150, 250); // 100 pixels in 0.2 s: 500 px/s, slowing by 500 px/s²
    up(150, 250);
    EXPECT_NEAR(100.0f / 700.0f, amount(), 1e-5);
    run(0.5);
    const float halfway = amount();
    EXPECT_GT(halfway, 100.0f / 700.0f);
    run(1.0);
    // About a second and 250 pixels beyond the release point, then still.
    EXPECT_NEAR(350.0f / 700.0f, amount(), 0.02f);
    EXPECT_EQ(nullptr, list->CurrentGlide(false));
    const float stopped = amount();
    run(0.5);
    EXPECT_FLOAT_EQ(stopped, amount());

    // A glide that reaches the end of the list ends there.
    list->GetVScroll()->SetScrolledAmount(0.95f, true);
    settle();
    down(150, 350);
    move(150, 339);
    pass(0.1);
    move(150, 250);
    up(150, 250);
    run(1.0);
    EXPECT_FLOAT_EQ(1.0f, amount());
    EXPECT_EQ(nullptr, list->CurrentGlide(false));
}

TEST_F(Lists, ATouchOnTheListItselfStopsItsGlide) {
    addRows(10);
    down(150, 350);
    move(150, 339);
    pass(0.1);
    move(150, 250);
    up(150, 250);
    run(0.2);
    ASSERT_NE(nullptr, list->CurrentGlide(false));
    list->OnTouch(2, 150, 250, true);
    EXPECT_EQ(nullptr, list->CurrentGlide(false));
    const float held = amount();
    run(0.5);
    EXPECT_FLOAT_EQ(held, amount());
}

TEST_F(Lists, PageModeSnapsToTheNextPageAfterAFlickAndToTheNearestAfterASlowDrag) {
    addRows(9); // 900 pixels, three pages of 300
    list->SetPageMode(true);
    list->GetVScroll()->SetNudgeAmount(300.0f); // a page is a third
    const float page = 1.0f / 3.0f;
    struct Case {
        const char* what;
        int dy;         // finger movement, negative pushes the content forward
        double seconds; // gesture duration
        float expected;
    };
    const Case cases[] = {
        {"a short flick forward", -30, 0.2, 2 * page},
        {"a short flick back", 30, 0.2, 0.0f},
        {"a slow drag forward by less than half a page", -60, 0.8, page},
        {"a slow drag forward by more than half a page", -180, 0.8, 2 * page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->GetVScroll()->SetScrolledAmount(page, true); // on the second page
        settle();
        run(1.0);
        down(150, 250);
        move(150, 250 + (c.dy < 0 ? -11 : 11));
        pass(c.seconds / 2);
        move(150, 250 + c.dy / 2);
        pass(c.seconds / 2);
        move(150, 250 + c.dy);
        up(150, 250 + c.dy);
        run(0.45); // a snap takes 0.4 s
        EXPECT_NEAR(c.expected, amount(), 1e-4);
        EXPECT_EQ(nullptr, list->CurrentGlide(false));
    }
}

TEST_F(Lists, ContentThatFitsNeverScrollsAndStaysANumber) {
    addRows(2);
    EXPECT_TRUE(list->GetVScroll()->IsHidden());
    down(150, 150);
    move(150, 120);
    move(150, 60);
    up(150, 60);
    run(1.0);
    EXPECT_FLOAT_EQ(0.0f, amount());
    EXPECT_EQ(Point(0, 0), list->GetInnerPanel()->GetPos());
}

TEST_F(Lists, ADragThatStartsInATextBoxNeverScrollsTheList) {
    addRows(10);
    Controls::TextBox* field = new Controls::TextBox(list);
    field->SetBounds(0, 50, 150, 20);
    settle();
    down(120, 160);
    move(120, 120);
    move(120, 60);
    EXPECT_FALSE(list->IsDragging());
    EXPECT_FLOAT_EQ(0.0f, amount());
    up(120, 60);
}

TEST_F(Lists, ClearTakesTheRowsOutAtOnceAndDeletesThemAtTheNextFrame) {
    addRows(10);
    scrollcontroltest::Presses watcher;
    Controls::Base* row = list->GetInnerPanel()->GetChildren().front();
    row->destroyedEvent.AddVoid(&watcher, &scrollcontroltest::Presses::Pressed);
    list->Clear();
    EXPECT_TRUE(list->GetInnerPanel()->GetChildren().empty());
    EXPECT_EQ(0, watcher.count);
    settle();
    EXPECT_EQ(1, watcher.count);
    EXPECT_TRUE(list->GetVScroll()->IsHidden());
}
