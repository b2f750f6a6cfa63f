// The base control's tree and geometry: docking, scaling, positioning, the inner panel, hit
// tests, ordering and deletion.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Gwen;

namespace {

// Builds small control trees under the fixture's canvas, changes them and compares the exact
// integer bounds or child order that result. Dock layouts are read only after frame(), which
// applies them, while SetBounds, Position, MoveTo and reordering show their effect at once.
// Controls are made with new and handed to a parent, which deletes them along with itself. The
// child list runs from back to front, so its last entry is drawn last and is the first candidate
// in a hit test.
class BaseLayout : public gwentest::GwenTest {
protected:
    // A 200 × 100 parent at (0, 0) without padding.
    Controls::Base* makeParent() {
        Controls::Base* parent = new Controls::Base(canvas);
        parent->SetBounds(0, 0, 200, 100);
        return parent;
    }
    // Children are docked in the order of these calls, since each one takes its strip from the
    // room the earlier ones left. The dock decides which part of the size counts: Top keeps h,
    // Left and Right keep w, and Fill keeps neither.
    Controls::Base* docked(Controls::Base* parent, int dock, int w, int h) {
        Controls::Base* child = new Controls::Base(parent);
        child->SetSize(w, h);
        child->SetDock(dock);
        return child;
    }
};

// Journals the order of its parent's notification and its own event.
class LayoutRecorder : public Controls::Base {
public:
    LayoutRecorder(Controls::Base* parent, std::vector<std::string>& journal) : Controls::Base(parent), m_journal(journal) {}
    // Only journals, without calling the base version, so each notification leaves exactly one
    // entry.
    void OnChildBoundsChanged(Rect, Controls::Base*) override { m_journal.push_back("parent notified"); }

private:
    // Shared by reference with the LayoutJournal of the same test, so the order of the entries is
    // the order of the calls across both objects.
    std::vector<std::string>& m_journal;
};

class LayoutJournal : public Event::Handler {
public:
    explicit LayoutJournal(std::vector<std::string>& journal) : m_journal(journal) {}
    void Changed() { m_journal.push_back("boundsChangedEvent"); }

private:
    std::vector<std::string>& m_journal;
};

} // namespace

TEST_F(BaseLayout, DockingPlacesTopLeftRightAndFill) {
    Controls::Base* parent = makeParent();
    Controls::Base* top = docked(parent, Pos::Top, 10, 20);
    Controls::Base* left = docked(parent, Pos::Left, 30, 10);
    // Top has taken 20 of the height, leaving 80 for the sides. This one starts at 200 - 40 = 160,
    // and Fill gets what lies between 30 and 160, a width of 130.
    Controls::Base* right = docked(parent, Pos::Right, 40, 10);
    Controls::Base* fill = docked(parent, Pos::Fill, 10, 10);
    frame();
    EXPECT_EQ(Rect(0, 0, 200, 20), top->GetBounds());
    EXPECT_EQ(Rect(0, 20, 30, 80), left->GetBounds());
    EXPECT_EQ(Rect(160, 20, 40, 80), right->GetBounds());
    EXPECT_EQ(Rect(30, 20, 130, 80), fill->GetBounds());
    // After a layout the inner bounds are the room left by the edge docks, which is why they equal
    // those of the fill child.
    EXPECT_EQ(Rect(30, 20, 130, 80), parent->GetInnerBounds());

    // Padding of the parent and margins of the children are kept free.
    parent->SetPadding(Padding(1, 2, 3, 4));
    // Padding and Margin take their values as top, bottom, left, right. The top child therefore
    // starts at x 3 and y 1 + 5 = 6 and is 200 - 3 - 4 = 193 wide. The left child starts below its
    // bottom margin at 6 + 20 + 5 = 31 and reaches down to 100 - 2 = 98, a height of 67.
    top->SetMargin(Margin(5, 5, 0, 0));
    frame();
    EXPECT_EQ(Rect(3, 6, 193, 20), top->GetBounds());
    EXPECT_EQ(Rect(3, 31, 30, 67), left->GetBounds());
}

TEST_F(BaseLayout, HiddenChildrenTakeNoRoomButFillStillGetsItsBounds) {
    Controls::Base* parent = makeParent();
    Controls::Base* hiddenLeft = docked(parent, Pos::Left, 30, 10);
    hiddenLeft->Hide();
    Controls::Base* left = docked(parent, Pos::Left, 20, 10);
    Controls::Base* hiddenFill = docked(parent, Pos::Fill, 10, 10);
    hiddenFill->Hide();
    frame();
    EXPECT_EQ(Rect(0, 0, 30, 10), hiddenLeft->GetBounds()); // not laid out
    EXPECT_EQ(Rect(0, 0, 20, 100), left->GetBounds());
    // The hidden left child's 30 is not subtracted, only the visible one's 20, so 180 remain.
    // Unlike an edge dock, a hidden fill child is still given its bounds.
    EXPECT_EQ(Rect(20, 0, 180, 100), hiddenFill->GetBounds());
}

TEST_F(BaseLayout, ScaleKeepsTheUnscaledBounds) {
    Controls::Base* control = new Controls::Base(canvas);
    // Scaled before its first SetBounds: the unscaled bounds are still zero.
    control->SetScale(2.0f);
    EXPECT_EQ(Rect(0, 0, 0, 0), control->GetBounds());

    // SetBounds takes bounds that already include the scale. They are divided by it to get the
    // unscaled ones, so 10, 20, 100, 50 at scale 2 are stored as 5, 10, 25 and 50 in the order x,
    // y, width, height, with 50 for the width and 25 for the height.
    EXPECT_TRUE(control->SetBounds(10, 20, 100, 50));
    const float* unscaled = control->GetUnscaledBounds();
    EXPECT_FLOAT_EQ(5, unscaled[0]);
    EXPECT_FLOAT_EQ(10, unscaled[1]);
    EXPECT_FLOAT_EQ(50, unscaled[2]);
    EXPECT_FLOAT_EQ(25, unscaled[3]);
    control->SetScale(1.0f);
    EXPECT_EQ(Rect(5, 10, 50, 25), control->GetBounds());
    // Each scale is applied to the unscaled bounds and not to the current ones, so going to 1 and
    // back to 2 gives the first rectangle again.
    control->SetScale(2.0f);
    EXPECT_EQ(Rect(10, 20, 100, 50), control->GetBounds());
}

TEST_F(BaseLayout, SetBoundsNotifiesTheParentThenFiresItsEventOnce) {
    std::vector<std::string> journal;
    LayoutRecorder* parent = new LayoutRecorder(canvas, journal);
    Controls::Base* child = new Controls::Base(parent);
    LayoutJournal listener(journal);
    // The listener is a local while the child stays on the canvas. A handler that is destroyed
    // first takes its entries out of the lists it was added to, so the child's event does not keep
    // a pointer to it.
    child->boundsChangedEvent.AddVoid(&listener, &LayoutJournal::Changed);

    EXPECT_TRUE(child->SetBounds(1, 2, 3, 4));
    // The return value tells whether the bounds changed. Setting the same ones again returns false
    // and adds neither a notification nor an event, so the journal keeps two entries.
    EXPECT_FALSE(child->SetBounds(1, 2, 3, 4));
    EXPECT_EQ((std::vector<std::string>{"parent notified", "boundsChangedEvent"}), journal);
    EXPECT_EQ(Rect(0, 0, 3, 4), child->GetRenderBounds());
}

TEST_F(BaseLayout, PositionAndRestrictedMoves) {
    Controls::Base* parent = makeParent();
    parent->SetBounds(0, 0, 101, 101);
    // Lays the parent out at its new size before the child is positioned in it.
    frame();
    Controls::Base* child = new Controls::Base(parent);
    child->SetSize(50, 50);
    // The odd size shows the rounding: (101 - 50) / 2 is 25.5, cut to 25.
    child->Position(Pos::Center);
    EXPECT_EQ(Point(25, 25), child->GetPos());
    // The two numbers are distances kept from the chosen edges, counted inwards: 101 - 50 - 1 = 50
    // and 101 - 50 - 2 = 49.
    child->Position(Pos::Right | Pos::Bottom, 1, 2);
    EXPECT_EQ(Point(50, 49), child->GetPos());

    // Kept inside the parent; a control too wide for the room ends flush with the right edge.
    child->SetRestrictToParent(true);
    // Both axes are limited separately: x is raised from -10 to 0, and y is lowered from 90 to 101
    // - 50 = 51.
    child->MoveTo(-10, 90);
    EXPECT_EQ(Point(0, 51), child->GetPos());
    child->SetSize(150, 10);
    // Both limits cannot hold for a width of 150 in 101. The right one wins, giving 101 - 150 =
    // -49 and not 0.
    child->MoveTo(-10, 0);
    EXPECT_EQ(Point(-49, 0), child->GetPos());
}

TEST_F(BaseLayout, InnerPanelReceivesTheChildren) {
    Controls::Base* outer = makeParent();
    // Every level of the tree gets its own offset, so that leaving one out of the conversion to
    // canvas coordinates would change the sum.
    outer->SetPos(100, 50);
    struct Composite : Controls::Base {
        using Controls::Base::Base;
        void UseInner(Controls::Base* panel) { SetInnerPanel(panel); }
    };
    Composite* composite = new Composite(outer);
    composite->SetBounds(10, 10, 150, 80);
    Controls::Base* panel = new Controls::Base(composite);
    panel->SetBounds(5, 6, 100, 50);
    // The panel has to exist as a direct child before it is made the inner panel. From here on,
    // controls built with the composite as their parent are placed inside the panel instead.
    composite->UseInner(panel);

    Controls::Base* child = new Controls::Base(composite);
    child->SetPos(1, 2);
    // GetParent still names the composite the child was built with, while GetActualParent names
    // the panel that holds it and offsets its position.
    EXPECT_EQ(composite, child->GetParent());
    EXPECT_EQ(panel, child->GetActualParent());
    // With an inner panel set, the count and the list are those of the panel's children, so the
    // panel itself does not appear in them.
    EXPECT_EQ(1u, composite->NumChildren());
    ASSERT_EQ(1u, composite->GetChildren().size());
    EXPECT_EQ(child, composite->GetChildren().front());
    // 100 + 10 + 5 + 1, 50 + 10 + 6 + 2.
    EXPECT_EQ(Point(116, 68), child->LocalPosToCanvas());
    EXPECT_EQ(Point(0, 0), child->CanvasPosToLocal(Point(116, 68)));
}

TEST_F(BaseLayout, HitTestsFindTheTopmostMouseTarget) {
    Controls::Base* parent = makeParent();
    Controls::Base* under = new Controls::Base(parent);
    under->SetBounds(0, 0, 50, 50);
    Controls::Base* over = new Controls::Base(parent);
    over->SetBounds(25, 25, 50, 50);
    // The point lies in both children, which overlap from 25 to 50, and the later one wins because
    // it is drawn on top.
    EXPECT_EQ(over, parent->GetControlAt(30, 30));
    EXPECT_EQ(under, parent->GetControlAt(10, 10));
    EXPECT_EQ(nullptr, parent->GetControlAt(-1, 10));

    over->SetMouseInputEnabled(false);
    // A control without mouse input is passed over and the search goes on to what lies beneath it.
    EXPECT_EQ(under, parent->GetControlAt(30, 30));
    parent->SetMouseInputEnabled(false);
    EXPECT_EQ(nullptr, parent->GetControlAt(150, 80));
    // No child covers this point, so the answer depends on the parent alone. Passing false drops
    // the demand for mouse input, and the parent is returned although it has that switched off.
    EXPECT_EQ(parent, parent->GetControlAt(150, 80, false));
}

TEST_F(BaseLayout, DrawingOrderMoves) {
    Controls::Base* parent = makeParent();
    Controls::Base* a = new Controls::Base(parent);
    Controls::Base* b = new Controls::Base(parent);
    Controls::Base* c = new Controls::Base(parent);
    auto order = [parent]() {
        return std::vector<Controls::Base*>(parent->GetChildren().begin(), parent->GetChildren().end());
    };
    // Both calls ask for the place the control already has, and must leave the order as it is.
    c->BringToFront();
    a->SendToBack();
    EXPECT_EQ((std::vector<Controls::Base*>{a, b, c}), order());
    a->BringToFront();
    EXPECT_EQ((std::vector<Controls::Base*>{b, c, a}), order());
    // With false the control goes directly before b in the list, so it is drawn beneath it; with
    // true it goes directly after b and is drawn over it.
    a->BringNextToControl(b, false);
    EXPECT_EQ((std::vector<Controls::Base*>{a, b, c}), order());
    a->BringNextToControl(b, true);
    EXPECT_EQ((std::vector<Controls::Base*>{b, a, c}), order());
    a->BringNextToControl(c, true); // behind the last: to the front
    EXPECT_EQ((std::vector<Controls::Base*>{b, c, a}), order());
    EXPECT_TRUE(b->IsFirstChild());
}

// A control that keeps in front (a modal box's cover) stays over whatever its parent gets later,
// however it comes: drawn last, and the pointer over the box finds the box, not the newcomer that
// the drawing order would otherwise put over it.
TEST_F(BaseLayout, AControlThatKeepsInFrontStaysOverWhatComesLater) {
    struct Arrival {
        const char* how;
        // The newcomer, made after the cover; `earlier` was there before the cover.
        std::function<Controls::Base*(Controls::Base* parent, Controls::Base* earlier)> arrive;
    };
    // Construction, SetParent and BringToFront each change the parent's child list in their own
    // way, and each has to put the newcomer below the cover.
    const Arrival arrivals[] = {
        {"built there", [](Controls::Base* parent, Controls::Base*) { return new Controls::Base(parent); }},
        {"moved there",
         [this](Controls::Base* parent, Controls::Base*) {
             // Starts under the canvas so that SetParent really moves it from one child list to
             // another.
             Controls::Base* moved = new Controls::Base(canvas);
             moved->SetParent(parent);
             return moved;
         }},
        {"brought to the front",
         [](Controls::Base*, Controls::Base* earlier) {
             earlier->BringToFront();
             return earlier;
         }},
    };
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.how);
        Controls::Base* parent = makeParent();
        Controls::Base* earlier = new Controls::Base(parent);
        earlier->SetBounds(0, 0, 200, 100);
        Controls::Base* cover = new Controls::Base(parent);
        cover->SetBounds(0, 0, 200, 100);
        cover->SetKeepInFront(true);
        Controls::Base* box = new Controls::Base(cover);
        box->SetBounds(50, 25, 100, 50);

        Controls::Base* newcomer = arrival.arrive(parent, earlier);
        // Made as large as the parent so that it covers the tested point; if it were over the
        // cover, the hit test would return it instead of the box.
        newcomer->SetBounds(0, 0, 200, 100);
        const Controls::Base::List& order = parent->GetChildren();
        EXPECT_EQ(cover, order.back());
        // The second entry from the end: the newcomer goes directly beneath the cover, still above
        // everything else.
        EXPECT_EQ(newcomer, *std::next(order.rbegin()));
        EXPECT_EQ(box, parent->GetControlAt(100, 50));
        // The parent sits at the canvas origin, so its local coordinates and the canvas ones are
        // the same here.
        moveTo(100, 50);
        EXPECT_EQ(box, Input::GetHoveredControl());
        // Takes the cover, the box and the newcomer with it, so the next round does not start with
        // them on the canvas.
        delete parent;
    }
}

// Among controls that keep in front the last brought there is on top; a control that no longer
// keeps in front is covered again like any other.
TEST_F(BaseLayout, ControlsThatKeepInFrontStackInTheOrderTheyCameThere) {
    Controls::Base* parent = makeParent();
    Controls::Base* plain = new Controls::Base(parent);
    Controls::Base* first = new Controls::Base(parent);
    first->SetKeepInFront(true);
    Controls::Base* second = new Controls::Base(parent);
    auto order = [parent]() {
        return std::vector<Controls::Base*>(parent->GetChildren().begin(), parent->GetChildren().end());
    };
    // Although made last, second is placed below first, because it does not keep in front yet.
    EXPECT_EQ((std::vector<Controls::Base*>{plain, second, first}), order());
    // Setting the flag also moves the control to the top of those that have it.
    second->SetKeepInFront(true);
    EXPECT_EQ((std::vector<Controls::Base*>{plain, first, second}), order());
    first->BringToFront();
    EXPECT_EQ((std::vector<Controls::Base*>{plain, second, first}), order());
    // An ordinary control rises only as far as the lowest one that keeps in front. Here plain is
    // the only ordinary one, so nothing moves.
    plain->BringToFront();
    EXPECT_EQ((std::vector<Controls::Base*>{plain, second, first}), order());

    // Losing the flag drops first below second, which still has it, but leaves it on top of the
    // ordinary controls until plain is brought forward.
    first->SetKeepInFront(false);
    EXPECT_EQ((std::vector<Controls::Base*>{plain, first, second}), order());
    plain->BringToFront();
    EXPECT_EQ((std::vector<Controls::Base*>{first, plain, second}), order());
}

TEST_F(BaseLayout, ChildrenByNameAndSizeToChildren) {
    Controls::Base* parent = makeParent();
    Controls::Base* a = new Controls::Base(parent, "item");
    a->SetBounds(0, 0, 30, 40);
    Controls::Base* b = new Controls::Base(parent, "other");
    b->SetBounds(50, 5, 20, 10);
    // In the order top, bottom, left, right this is 3 below and 2 to the right. Including its
    // margin, b ends at 5 + 10 + 3 = 18, less than the 40 of a, so a alone decides the height.
    b->SetMargin(Margin(0, 3, 0, 2));
    Controls::Base* nested = new Controls::Base(b, "item");
    new Controls::Base(parent); // unnamed: never found by the empty name

    EXPECT_EQ(a, parent->FindChildByName("item"));
    EXPECT_EQ(nested, b->FindChildByName("item"));
    EXPECT_EQ(nullptr, parent->FindChildByName(""));
    Controls::Base::List found;
    found.push_back(a);
    // The list already holds a, yet it ends with two entries and not three: a and the nested
    // control found below b. Without recursion the nested one is left out.
    EXPECT_EQ(2, parent->GetNamedChildren(found, "item", true));
    EXPECT_EQ(2u, found.size());
    EXPECT_EQ(1u, parent->GetNamedChildren("item", false).size());

    parent->SetPadding(Padding(0, 4, 0, 6));
    // The padding adds 4 at the bottom and 6 at the right: 72 + 6 = 78 and 40 + 4 = 44.
    parent->SizeToChildren();
    // Largest right 50 + 20 + 2 and bottom 40, plus the right and bottom padding.
    EXPECT_EQ(Point(78, 44), parent->GetSize());
}

TEST_F(BaseLayout, DeletingTheFocusedControlLeavesNoFocus) {
    Controls::Base* control = new Controls::Base(canvas);
    control->Focus();
    EXPECT_TRUE(control->HasFocus());
    // The keyboard focus is kept outside the control, in Input, so destruction has to clear it or
    // it would point at freed memory.
    delete control;
    EXPECT_EQ(nullptr, Input::GetKeyboardFocus());
}

TEST_F(BaseLayout, AControlWithoutSkinAsserts) {
    // Lives on the stack because it has no parent that would delete it. Without a parent there is
    // also none to take a skin from, and the failed assertion reaches the test as an exception.
    Controls::Base orphan(nullptr);
    EXPECT_THROW(orphan.GetSkin(), gwentest::AssertionFailed);
}
