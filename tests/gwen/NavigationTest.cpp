// Keyboard focus, tab order and the gamepad's directional navigation.
#include "support/GwenFixture.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <string>

using namespace Gwen;

namespace {

class Navigation : public gwentest::GwenTest {
protected:
    // A control that can take the focus by tab and by navigation.
    Controls::Base* target(Controls::Base* parent, int x, int y, int w = 20, int h = 20, const std::string& name = "") {
        Controls::Base* c = new Controls::Base(parent, name);
        c->SetBounds(x, y, w, h);
        c->SetKeyboardInputEnabled(true);
        c->SetNavigable(true);
        c->SetTabable(true);
        return c;
    }
};

} // namespace

TEST_F(Navigation, TabMovesThroughTheLayoutOrderAndWrapsToTheFirst) {
    Controls::Base* a = target(canvas, 0, 0);
    Controls::Base* b = target(canvas, 30, 0);
    Controls::Base* c = target(canvas, 60, 0);
    c->Focus();
    frame();
    EXPECT_TRUE(canvas->InputKey(Key::Tab, true));
    EXPECT_TRUE(a->HasFocus());
    canvas->InputKey(Key::Tab, false);

    frame();
    canvas->InputKey(Key::Tab, true);
    canvas->InputKey(Key::Tab, false);
    EXPECT_TRUE(b->HasFocus());

    // Shift+Tab goes back.
    frame();
    canvas->InputKey(Key::Shift, true);
    canvas->InputKey(Key::Tab, true);
    canvas->InputKey(Key::Tab, false);
    EXPECT_TRUE(a->HasFocus());
    // From the first there is nothing before: the key is taken and the focus stays.
    frame();
    canvas->InputKey(Key::Tab, true);
    canvas->InputKey(Key::Tab, false);
    EXPECT_TRUE(a->HasFocus());
    canvas->InputKey(Key::Shift, false);

    // A release never moves the focus.
    EXPECT_TRUE(a->OnKeyTab(false));
    EXPECT_TRUE(a->HasFocus());
    (void)c;
}

TEST_F(Navigation, DPadUpPicksTheNearestCandidateAndTheLeftmostOnTies) {
    Controls::Base* root = new Controls::Base(canvas);
    root->SetBounds(0, 0, 400, 400);
    root->SetNavigationRoot(true);
    Controls::Base* source = target(root, 100, 200, 40, 20);
    // Bottom centres at equal distance from the source's top centre (120, 200): the left wins.
    Controls::Base* left = target(root, 90, 150, 20, 20, "left");   // bottom centre (100, 170)
    target(root, 130, 150, 20, 20, "right");                        // bottom centre (140, 170)
    target(root, 100, 0, 40, 20, "far");
    source->Focus();
    EXPECT_TRUE(canvas->InputGamepadDPad(DPad::Up, true));
    EXPECT_EQ(left, Input::GetKeyboardFocus());
    canvas->InputGamepadDPad(DPad::Up, false);
}

TEST_F(Navigation, AGapOfZeroCountsAndAnOverlapDoesNot) {
    Controls::Base* root = new Controls::Base(canvas);
    root->SetBounds(0, 0, 400, 400);
    root->SetNavigationRoot(true);
    Controls::Base* source = target(root, 100, 100, 20, 20);
    Controls::Base* adjacent = target(root, 120, 100, 20, 20); // left edge on the source's right edge
    Controls::Base* overlapping = target(root, 110, 130, 20, 20);
    EXPECT_EQ(adjacent, source->FindNavigationTarget(Navigate::Right));
    EXPECT_EQ(overlapping, source->FindNavigationTarget(Navigate::Down));
    overlapping->SetPos(110, 115); // now overlapping the source vertically
    EXPECT_EQ(nullptr, source->FindNavigationTarget(Navigate::Down));
    // Disabled, hidden or not navigable controls are no candidates.
    adjacent->SetDisabled(true);
    EXPECT_EQ(nullptr, source->FindNavigationTarget(Navigate::Right));
}

TEST_F(Navigation, WithoutANavigationRootNothingMoves) {
    Controls::Base* plain = new Controls::Base(canvas);
    plain->SetBounds(0, 0, 400, 400);
    Controls::Base* outer = target(plain, 0, 0);
    target(plain, 0, 100);
    // The canvas is a navigation root; a control directly on it finds its siblings.
    EXPECT_NE(nullptr, outer->FindNavigationTarget(Navigate::Down));

    Controls::Base rootless(nullptr);
    Controls::Base* lone = target(&rootless, 0, 0);
    EXPECT_EQ(nullptr, lone->FindNavigationTarget(Navigate::Down));
    lone->Focus();
    EXPECT_TRUE(lone->OnGamepadDPad(DPad::Down, true));
    EXPECT_TRUE(lone->HasFocus());
    EXPECT_FALSE(lone->OnGamepadDPad(DPad::Down, false));
    delete lone;
}

TEST_F(Navigation, DPadCodesOutsideTheFourDirectionsAreNotHandled) {
    Controls::Base* source = target(canvas, 0, 0);
    source->Focus();
    for (int code : {0, 5, -1, 1000})
        EXPECT_FALSE(canvas->InputGamepadDPad(code, true)) << code;
    EXPECT_FALSE(Input::OnGamepadDPad(canvas, 7, true));
    EXPECT_TRUE(source->HasFocus());
}

TEST_F(Navigation, FocusAndBlurTellTheControls) {
    struct FocusProbe : Controls::Base {
        using Controls::Base::Base;
        std::string journal;
        void OnKeyboardFocus() override { journal += "+"; }
        void OnLostKeyboardFocus() override { journal += "-"; }
    };
    FocusProbe* a = new FocusProbe(canvas);
    FocusProbe* b = new FocusProbe(canvas);
    a->Focus();
    a->Focus();
    b->Focus();
    a->Blur(); // not the focus: nothing
    b->Blur();
    EXPECT_EQ("+-", a->journal);
    EXPECT_EQ("+-", b->journal);
    EXPECT_EQ(nullptr, Input::GetKeyboardFocus());
}

TEST_F(Navigation, ClickingFocusesTheNearestAncestorThatTakesTheKeyboard) {
    Controls::Base* panel = new Controls::Base(canvas);
    panel->SetBounds(0, 0, 200, 200);
    panel->SetKeyboardInputEnabled(true);
    Controls::Rectangle* inside = new Controls::Rectangle(panel);
    inside->SetBounds(10, 10, 50, 50);
    click(20, 20);
    EXPECT_TRUE(panel->HasFocus());
    // A focused control drawn tabable gets the keyboard highlight.
    panel->SetTabable(true);
    frame();
    ASSERT_EQ(1u, skin.named("DrawKeyboardHighlight").size());
    EXPECT_EQ(panel, skin.named("DrawKeyboardHighlight")[0].control);
    EXPECT_EQ(3.0f, skin.named("DrawKeyboardHighlight")[0].args[4]);
}
