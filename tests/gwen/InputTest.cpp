// The input state and its dispatch through the canvas: key repeat on the toolkit clock, double
// clicks, accelerators and control characters, hover and the captured pointer, gamepad buttons.
#include "support/GwenFixture.h"

#include <Gwen/Clock.h>
#include <Gwen/Controls/Base.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace {

// A control that journals the hooks the dispatch calls.
class InputProbe : public Controls::Base {
public:
    explicit InputProbe(Controls::Base* parent) : Controls::Base(parent) {
        SetKeyboardInputEnabled(true);
    }

    std::vector<std::string> journal;
    // The clock reading of each press, releases left out: index 0 is the first press, index 1 the
    // first repeat, and differences between neighbours are the repeat intervals.
    std::vector<float> keyTimes;
    // What OnGamepadButton returns. False leaves the button to be offered to the parent; the
    // climbing test sets it on the outer panel alone.
    bool acceptButtons = false;

    // The base is still called and its result passed on, so special keys keep their handlers and
    // unhandled ones go on to the parent. Journaling first records the key whatever the base then
    // does.
    bool OnKeyPress(int key, bool down) override {
        journal.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
        if (down)
            keyTimes.push_back(GetClockSeconds());
        return Controls::Base::OnKeyPress(key, down);
    }
    void OnMouseClickLeft(int x, int y, bool down) override {
        journal.push_back(std::string("click ") + (down ? "down" : "up"));
    }
    // A double click is journaled in place of the second "click down"; its release still arrives
    // as "click up".
    void OnMouseDoubleClickLeft(int x, int y) override { journal.push_back("double"); }
    void OnMouseEnter() override {
        journal.push_back("enter");
        Controls::Base::OnMouseEnter();
    }
    void OnMouseLeave() override {
        journal.push_back("leave");
        Controls::Base::OnMouseLeave();
    }
    // Taking every character makes the canvas report it as handled once it reaches a focused
    // probe.
    bool OnChar(char c) override {
        journal.push_back(std::string("char ") + c);
        return true;
    }
    void OnSelectAll(Controls::Base*) override { journal.push_back("select all"); }
    void OnCopy(Controls::Base*) override { journal.push_back("copy"); }
    // Journals before answering, so a probe that declines the button still shows that it was
    // asked.
    bool OnGamepadButton(int button, bool down) override {
        journal.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
        return acceptButtons;
    }
    void Accelerated(Controls::Base*) { journal.push_back("accelerator"); }
};

class InputDispatch : public gwentest::GwenTest {
protected:
    // The parent owns the probe, so tests do not delete it. With the default size, probes at x 0
    // and x 200 cover 0 to 100 and 200 to 300 and never overlap.
    InputProbe* probeAt(Controls::Base* parent, int x, int y, int w = 100, int h = 50) {
        InputProbe* probe = new InputProbe(parent);
        probe->SetBounds(x, y, w, h);
        return probe;
    }
};

} // namespace

TEST_F(InputDispatch, AHeldKeyRepeatsAfterTheDelayUntilTheFocusMoves) {
    InputProbe* probe = probeAt(canvas, 0, 0);
    InputProbe* other = probeAt(canvas, 200, 0);
    probe->Focus();
    frame();
    canvas->InputKey(Key::Return, true);
    // An operating-system repeat of a held key is not sent again.
    EXPECT_FALSE(canvas->InputKey(Key::Return, true));
    // The press comes at 0 and the repeats at about 0.3, 0.33, 0.36 and 0.39, five times in all.
    // Asking for at least four leaves room for one that falls a step late.
    for (int step = 0; step < 40; ++step) { // 0.4 s in steps of 0.01
        advance(0.01);
        canvas->DoThink();
    }
    ASSERT_GE(probe->keyTimes.size(), 4u);
    const float start = probe->keyTimes[0];
    // A repeat can only be sent from a DoThink, so it may come one step of 0.01 late; the extra
    // 0.001 absorbs float rounding.
    EXPECT_NEAR(0.3f, probe->keyTimes[1] - start, 0.011f);
    for (std::size_t i = 2; i < probe->keyTimes.size(); ++i)
        EXPECT_NEAR(0.03f, probe->keyTimes[i] - probe->keyTimes[i - 1], 0.011f);

    // Moving the focus stops the repetition and forgets the key.
    other->Focus();
    // Counted after the focus has moved. The 0.2 s that follow would hold about six more repeats
    // at 0.03 s if the key were still held.
    const std::size_t presses = probe->keyTimes.size();
    for (int step = 0; step < 20; ++step) {
        advance(0.01);
        canvas->DoThink();
    }
    EXPECT_EQ(presses, probe->keyTimes.size());
    EXPECT_TRUE(other->keyTimes.empty());
    EXPECT_FALSE(Input::IsKeyDown(Key::Return));
    // The release is refused too, because the key no longer counts as down.
    EXPECT_FALSE(canvas->InputKey(Key::Return, false));
}

TEST_F(InputDispatch, TwoPressesAtOnePixelWithinHalfASecondAreADoubleClick) {
    InputProbe* probe = probeAt(canvas, 0, 0);
    click(10, 10);
    advance(0.2);
    click(10, 10);
    // "enter" appears once, since the pointer stays on the probe for the later clicks. The gap of
    // 0.2 s is within the limit, so the second press becomes "double".
    EXPECT_EQ((std::vector<std::string>{"enter", "click down", "click up", "double", "click up"}), probe->journal);

    // One pixel apart: two single clicks.
    probe->journal.clear();
    // A new place, so this press cannot pair with the one just made at (10, 10), although no time
    // has passed since.
    click(30, 30);
    advance(0.1);
    click(31, 30);
    EXPECT_EQ((std::vector<std::string>{"click down", "click up", "click down", "click up"}), probe->journal);

    // The same place after more than half a second of the toolkit clock (which moves only when
    // read, at most 0.1 per reading).
    probe->journal.clear();
    click(50, 40);
    // Six readings of 0.1 add up to 0.6 s. A single advance of 0.6 read once would move the
    // toolkit clock by only 0.1, and the presses would still pair.
    for (int i = 0; i < 6; ++i) {
        advance(0.1);
        GetClockSeconds();
    }
    click(50, 40);
    EXPECT_EQ((std::vector<std::string>{"click down", "click up", "click down", "click up"}), probe->journal);
}

TEST_F(InputDispatch, PressesOutsideAnyControlOrOnOtherButtonsAreNotHandled) {
    probeAt(canvas, 0, 0);
    moveTo(500, 500); // the canvas itself
    EXPECT_FALSE(canvas->InputMouseButton(0, true));
    moveTo(10, 10);
    EXPECT_TRUE(canvas->InputMouseButton(0, true));
    EXPECT_TRUE(canvas->InputMouseButton(1, true));
    // The pointer is still on the probe, so these presses are refused for their button number and
    // not for their place.
    EXPECT_FALSE(canvas->InputMouseButton(2, true));
    EXPECT_FALSE(canvas->InputMouseButton(6, true));
}

TEST_F(InputDispatch, AcceleratorsAreBuiltFromTheHeldModifiers) {
    InputProbe* probe = probeAt(canvas, 0, 0);
    // The focus sits on another control than the accelerator, which shows that accelerators are
    // searched beyond the focused control.
    InputProbe* focused = probeAt(canvas, 200, 0);
    focused->Focus();
    probe->AddAccelerator("Ctrl + Shift + S", &InputProbe::Accelerated);
    canvas->InputKey(Key::Control, true);
    canvas->InputKey(Key::Shift, true);
    // The character is a lower-case 's' while the accelerator was written with a capital and
    // spaces; both have to come down to the same combination.
    EXPECT_TRUE(canvas->InputCharacter('s'));
    EXPECT_EQ((std::vector<std::string>{"accelerator"}), probe->journal);
    // No accelerator for the plain letter: it goes to the keyboard focus.
    canvas->InputKey(Key::Control, false);
    canvas->InputKey(Key::Shift, false);
    EXPECT_TRUE(canvas->InputCharacter('s'));
    // Only the last entry is compared, because the focused probe has also journaled the modifier
    // keys going down and up.
    EXPECT_EQ("char s", focused->journal.back());
    // Characters that are not printable are not handled.
    EXPECT_FALSE(canvas->InputCharacter('\x07'));
}

TEST_F(InputDispatch, ControlCharactersGoToTheFocusWhileControlIsHeld) {
    InputProbe* probe = probeAt(canvas, 0, 0);
    probe->Focus();
    EXPECT_FALSE(Input::HandleControlCharacter(canvas, 'a'));
    canvas->InputKey(Key::Control, true);
    EXPECT_TRUE(Input::HandleControlCharacter(canvas, 'a'));
    // The same shortcuts are understood as a letter or as a control code: 3 is the ASCII code of
    // Ctrl+C and ends in OnCopy.
    EXPECT_TRUE(Input::HandleControlCharacter(canvas, 3));
    EXPECT_FALSE(Input::HandleControlCharacter(canvas, 'q'));
    // Read from the back, since the journal begins with the Control key itself. The refused 'q'
    // adds no entry, so the last two are those of 'a' and 3.
    EXPECT_EQ("select all", probe->journal[probe->journal.size() - 2]);
    EXPECT_EQ("copy", probe->journal.back());
}

TEST_F(InputDispatch, AKeyWithoutHandlerAlsoReachesTheParent) {
    InputProbe* panel = probeAt(canvas, 0, 0, 300, 300);
    InputProbe* field = probeAt(panel, 10, 10);
    field->Focus();
    EXPECT_FALSE(canvas->InputKey(Key::Shift, true));
    EXPECT_EQ((std::vector<std::string>{"key 6 down"}), field->journal);
    EXPECT_EQ((std::vector<std::string>{"key 6 down"}), panel->journal);
    // Tab has a handler that takes the key: the parent does not hear it.
    canvas->InputKey(Key::Tab, true);
    // The one entry is the earlier Shift press.
    EXPECT_EQ(1u, panel->journal.size());
}

TEST_F(InputDispatch, HoverFollowsThePointerUnlessAControlHasCapturedIt) {
    InputProbe* left = probeAt(canvas, 0, 0);
    InputProbe* right = probeAt(canvas, 200, 0);
    EXPECT_TRUE(moveTo(10, 10));
    EXPECT_TRUE(left->IsHovered());
    moveTo(210, 10);
    EXPECT_EQ((std::vector<std::string>{"enter", "leave"}), left->journal);
    EXPECT_EQ((std::vector<std::string>{"enter"}), right->journal);

    // From here the pointer belongs to the left probe: at (220, 10) it lies over the right one,
    // yet the left stays hovered and alone draws it.
    Input::SetMouseFocus(left);
    moveTo(220, 10);
    EXPECT_TRUE(left->IsHovered());
    EXPECT_FALSE(right->ShouldDrawHover());
    EXPECT_TRUE(left->ShouldDrawHover());
    // A hidden control loses the captured pointer at the next frame.
    left->Hide();
    frame();
    EXPECT_EQ(nullptr, Input::GetMouseFocus());
}

TEST_F(InputDispatch, GamepadButtonsClimbToTheFirstAncestorThatTakesThem) {
    InputProbe* panel = probeAt(canvas, 0, 0, 300, 300);
    InputProbe* field = probeAt(panel, 10, 10);
    field->Focus();
    panel->acceptButtons = true;
    EXPECT_TRUE(canvas->InputGamepadButton(3, true));
    // The refused press is not dispatched either, which is why both journals below hold a single
    // "button 3 down".
    EXPECT_FALSE(canvas->InputGamepadButton(3, true)); // held already
    EXPECT_TRUE(canvas->InputGamepadButton(3, false));
    EXPECT_EQ((std::vector<std::string>{"button 3 down", "button 3 up"}), field->journal);
    EXPECT_EQ((std::vector<std::string>{"button 3 down", "button 3 up"}), panel->journal);
    // The panel would accept any button that reached it, so false here means that these numbers
    // are dropped before the dispatch.
    EXPECT_FALSE(canvas->InputGamepadButton(0, true));
    EXPECT_FALSE(canvas->InputGamepadButton(13, true));
}

TEST_F(InputDispatch, AHiddenCanvasTakesNoInput) {
    InputProbe* probe = probeAt(canvas, 0, 0);
    probe->Focus();
    canvas->Hide();
    EXPECT_FALSE(moveTo(10, 10));
    EXPECT_FALSE(canvas->InputMouseButton(0, true));
    EXPECT_FALSE(canvas->InputKey(Key::Space, true));
    EXPECT_FALSE(canvas->InputCharacter('x'));
    EXPECT_FALSE(canvas->InputTouchDown(1, 10, 700));
    // An empty journal also rules out "enter": the pointer move is dropped before the hover
    // changes.
    EXPECT_TRUE(probe->journal.empty());
}
