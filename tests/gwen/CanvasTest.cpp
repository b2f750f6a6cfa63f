// The canvas: deferred deletion, touch input with its flipped y, what counts as handled, and the
// per-frame work.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace {

// Feeds input and deletion requests to the canvas and watches their effect on probe controls.
// DelayedDelete only queues a control; the canvas deletes it during its per-frame work, so tests
// run frame() or DoThink() before they count. Touch positions enter with y growing upwards and
// reach the controls as canvas positions with y growing downwards. The return value of the input
// calls tells whether a control took the input.
class CanvasTest : public gwentest::GwenTest {};

// Counts how often it is deleted, and journals the touches it receives.
class TouchProbe : public Controls::Base {
public:
    TouchProbe(Controls::Base* parent, int* deletions) : Controls::Base(parent), m_deletions(deletions) {}
    ~TouchProbe() override {
        if (m_deletions)
            ++*m_deletions;
    }

    std::vector<std::string> journal;
    // When false, a move is journaled but reported as not taken, so the canvas offers it to the
    // parent next.
    bool takeMoves = true;

    void OnTouch(unsigned int id, int x, int y, bool down) override {
        journal.push_back((down ? "down " : "up ") + std::to_string(x) + "," + std::to_string(y));
    }
    bool OnTouchMoved(unsigned int id, int x, int y, int dx, int dy, int startX, int startY) override {
        journal.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " by " + std::to_string(dx) +
                          "," + std::to_string(dy) + " from " + std::to_string(startX) + "," +
                          std::to_string(startY));
        return takeMoves;
    }

private:
    // Points to a local of the test. It must be null for a probe that outlives the test body, as
    // the touch probes do, or its destructor would write to a variable that is gone.
    int* m_deletions;
};

} // namespace

TEST_F(CanvasTest, AControlQueuedTwiceIsDeletedOnce) {
    int deletions = 0;
    TouchProbe* probe = new TouchProbe(canvas, &deletions);
    probe->DelayedDelete();
    probe->DelayedDelete();
    EXPECT_TRUE(canvas->DeletionsPending());
    // The queued control stays a full child until the frame, so the code that asked for the
    // deletion can still use it.
    EXPECT_EQ(1u, canvas->NumChildren());
    frame();
    EXPECT_EQ(1, deletions);
    EXPECT_EQ(0u, canvas->NumChildren());
    EXPECT_FALSE(canvas->DeletionsPending());
}

TEST_F(CanvasTest, AQueuedControlDestroyedDirectlyLeavesTheQueue) {
    int deletions = 0;
    TouchProbe* probe = new TouchProbe(canvas, &deletions);
    probe->DelayedDelete();
    // Destruction takes the control out of the queue. Otherwise the next frame would delete the
    // same pointer again.
    delete probe;
    EXPECT_FALSE(canvas->DeletionsPending());
    frame();
    EXPECT_EQ(1, deletions);
}

TEST_F(CanvasTest, AQueuedParentAndItsQueuedChildAreEachDeletedOnce) {
    int deletions = 0;
    TouchProbe* parent = new TouchProbe(canvas, &deletions);
    TouchProbe* child = new TouchProbe(parent, &deletions);
    TouchProbe* grandchild = new TouchProbe(child, &deletions);
    grandchild->DelayedDelete();
    // Deleting the parent takes the child with it although the child has its own place in the
    // queue. That entry has to vanish in the process, or the count would pass 3 on freed memory.
    parent->DelayedDelete();
    child->DelayedDelete();
    frame();
    EXPECT_EQ(3, deletions);
}

TEST_F(CanvasTest, ADeletionCanQueueFurtherDeletions) {
    int deletions = 0;
    struct Chain : TouchProbe {
        Chain(Controls::Base* parent, int* deletions, Controls::Base* next)
            : TouchProbe(parent, deletions), m_next(next) {}
        // Called on a queued control before it is deleted, so the queue grows while the canvas is
        // working through it.
        void PrepareDelete(Skin::Base*) override {
            if (m_next)
                m_next->DelayedDelete();
        }
        Controls::Base* m_next;
    };
    TouchProbe* last = new TouchProbe(canvas, &deletions);
    Chain* first = new Chain(canvas, &deletions, last);
    first->DelayedDelete();
    // One pass handles both: first queues last while it is being deleted, and last does not wait
    // for the next frame.
    canvas->DoThink();
    EXPECT_EQ(2, deletions);
}

TEST_F(CanvasTest, TouchPositionsAreFlippedFromTheEnginesBottomUpY) {
    TouchProbe* probe = new TouchProbe(canvas, nullptr);
    probe->SetBounds(0, 700, 100, 20);
    // The probe holds the finger, so it hears it even on the canvas's bottom edge (y 720).
    Input::SetTouchFocus(1, probe);
    EXPECT_TRUE(canvas->InputTouchDown(1, 10, 0));
    // The new position comes first, then the previous one. Canvas y goes from 720 - 0 = 720 to 720
    // - 5 = 715, so an upward move of 5 arrives as a dy of -5.
    EXPECT_TRUE(canvas->InputTouchMove(1, 10, 5, 10, 0));
    EXPECT_TRUE(canvas->InputTouchUp(1, 10, 5));
    EXPECT_EQ((std::vector<std::string>{"down 10,720", "move 10,715 by 0,-5 from 10,720", "up 10,715"}),
              probe->journal);
    // The finger is gone: its record and hover with it.
    EXPECT_FALSE(canvas->InputTouchMove(1, 10, 6, 10, 5));
    EXPECT_EQ(nullptr, Input::GetTouchHover(1));
}

TEST_F(CanvasTest, TouchMovesClimbUntilAControlTakesThem) {
    TouchProbe* outer = new TouchProbe(canvas, nullptr);
    outer->SetBounds(0, 0, 300, 300);
    TouchProbe* inner = new TouchProbe(outer, nullptr);
    inner->SetBounds(0, 0, 100, 100);
    inner->takeMoves = false;
    canvas->InputTouchDown(2, 10, 710);
    EXPECT_TRUE(canvas->InputTouchMove(2, 12, 708, 10, 710));
    // The inner probe hears the touch and the move, but refuses the move. Only that move climbs,
    // so the outer probe has one entry and no down.
    EXPECT_EQ(2u, inner->journal.size());
    ASSERT_EQ(1u, outer->journal.size());
    EXPECT_EQ("move 12,12 by 2,2 from 10,10", outer->journal[0]);
}

TEST_F(CanvasTest, APointerOverTheEmptyCanvasIsNotHandled) {
    // The canvas itself does not count as a control under the pointer, so the input is left for
    // whatever lies behind the interface.
    EXPECT_FALSE(moveTo(100, 100));
    EXPECT_FALSE(canvas->InputMouseWheel(1));
    Controls::Base* control = new Controls::Base(canvas);
    control->SetBounds(50, 50, 100, 100);
    EXPECT_TRUE(moveTo(100, 100));
    // A wheel turn climbs to the parents; nothing here scrolls.
    EXPECT_FALSE(canvas->InputMouseWheel(1));
}

TEST_F(CanvasTest, AnAcceleratorTakesACharacterBeforeTheFocus) {
    struct CharProbe : Controls::Base {
        using Controls::Base::Base;
        std::string typed;
        int accelerated = 0;
        bool OnChar(char c) override {
            typed += c;
            return true;
        }
        void Accelerated(Controls::Base*) { ++accelerated; }
    };
    CharProbe* field = new CharProbe(canvas);
    field->SetKeyboardInputEnabled(true);
    field->Focus();
    field->AddAccelerator("q", &CharProbe::Accelerated);
    EXPECT_TRUE(canvas->InputCharacter('q'));
    // Only q is an accelerator. It is used up before the focused field sees it, while w finds no
    // accelerator and is typed into the field.
    EXPECT_TRUE(canvas->InputCharacter('w'));
    EXPECT_EQ(1, field->accelerated);
    EXPECT_EQ("w", field->typed);
}

TEST_F(CanvasTest, TheHoveredControlIsFoundAgainWhenTheTreeMovesUnderAStillPointer) {
    Controls::Base* a = new Controls::Base(canvas);
    a->SetBounds(0, 0, 100, 100);
    moveTo(50, 50);
    EXPECT_EQ(a, Input::GetHoveredControl());
    a->SetPos(200, 0); // redraws the canvas
    // No pointer input follows the move, so the hover can only be corrected by the frame. The
    // control now begins at x 200, which leaves the canvas itself under (50, 50).
    frame();
    EXPECT_EQ(canvas, Input::GetHoveredControl());
}

TEST_F(CanvasTest, ReleasingTheCanvasDeletesEveryControlOnce) {
    int deletions = 0;
    TouchProbe* a = new TouchProbe(canvas, &deletions);
    new TouchProbe(a, &deletions);
    a->DelayedDelete();
    // Deletes queued and unqueued controls alike and leaves no queue entry behind for a later
    // frame to delete again.
    canvas->ReleaseChildren();
    EXPECT_EQ(2, deletions);
    EXPECT_FALSE(canvas->DeletionsPending());
}
