/*
 * Appends one SkinCall per skin operation to the shared calls list, so a test can run a control's
 * drawing and then look at which operations ran, in which order and with which values. Each
 * override stores its own name as a text literal, the control pointer and its remaining arguments
 * turned into floats, in parameter order. Nothing is drawn and nothing is passed on to the base
 * skin. Tests read the list directly or filter it with named, and the list grows until clear
 * empties it.
 */
#include "support/RecordingSkin.h"

namespace gwentest {

// Matches the whole name, case included: "DrawMenu" finds neither DrawMenuItem nor DrawMenuStrip.
// The result holds copies, so it stays valid after clear, and it is empty when the operation was
// never called or the name is misspelt.
std::vector<SkinCall> RecordingSkin::named(const std::string& name) const {
    std::vector<SkinCall> found;
    for (const SkinCall& call : calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

// An operation with no argument besides the control records an empty args list, so a test must not
// index into it. The name is plain text that the compiler does not check against the method;
// renaming one means changing the other and the tests that look it up.
void RecordingSkin::DrawGenericPanel(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawGenericPanel", control, {}});
}

// The explicit float conversions are needed because a braced list refuses the narrowing from bool
// or int. A pressed, not hovered, disabled button gives {1, 0, 1}.
void RecordingSkin::DrawButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    calls.push_back(SkinCall{"DrawButton", control, {float(depressed), float(hovered), float(disabled)}});
}

// The dock side is stored as its plain integer value, after the active flag.
void RecordingSkin::DrawTabButton(Gwen::Controls::Base* control, bool active, int dockSide) {
    calls.push_back(SkinCall{"DrawTabButton", control, {float(active), float(dockSide)}});
}

void RecordingSkin::DrawTabControl(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawTabControl", control, {}});
}

void RecordingSkin::DrawTabTitleBar(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawTabTitleBar", control, {}});
}

void RecordingSkin::DrawMenuItem(Gwen::Controls::Base* control, bool submenuOpen, bool checked) {
    calls.push_back(SkinCall{"DrawMenuItem", control, {float(submenuOpen), float(checked)}});
}

void RecordingSkin::DrawMenuStrip(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawMenuStrip", control, {}});
}

// The flag is recorded with the sense it is passed in: 1 means that the padding is disabled.
void RecordingSkin::DrawMenu(Gwen::Controls::Base* control, bool paddingDisabled) {
    calls.push_back(SkinCall{"DrawMenu", control, {float(paddingDisabled)}});
}

void RecordingSkin::DrawMenuRightArrow(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawMenuRightArrow", control, {}});
}

// Here the checked state comes first and the pressed state second, as for the check box; the push
// buttons start with the pressed state.
void RecordingSkin::DrawRadioButton(Gwen::Controls::Base* control, bool checked, bool depressed) {
    calls.push_back(SkinCall{"DrawRadioButton", control, {float(checked), float(depressed)}});
}

void RecordingSkin::DrawCheckBox(Gwen::Controls::Base* control, bool checked, bool depressed) {
    calls.push_back(SkinCall{"DrawCheckBox", control, {float(checked), float(depressed)}});
}

// The order is start, height, width, so a title starting at 10, 12 high and 50 wide gives {10, 12,
// 50}.
void RecordingSkin::DrawGroupBox(Gwen::Controls::Base* control, int textStart, int textHeight, int textWidth) {
    calls.push_back(SkinCall{"DrawGroupBox", control, {float(textStart), float(textHeight), float(textWidth)}});
}

void RecordingSkin::DrawTextBox(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawTextBox", control, {}});
}

// args[0] is a height in whole units and args[1] a flag, so a check on focus must read the second
// value.
void RecordingSkin::DrawWindow(Gwen::Controls::Base* control, int topHeight, bool inFocus) {
    calls.push_back(SkinCall{"DrawWindow", control, {float(topHeight), float(inFocus)}});
}

void RecordingSkin::DrawWindowCloseButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    calls.push_back(SkinCall{"DrawWindowCloseButton", control, {float(depressed), float(hovered), float(disabled)}});
}

// The first three values match those of the other window buttons; the maximized state is added as
// a fourth, at args[3].
void RecordingSkin::DrawWindowMaximizeButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled, bool maximized) {
    calls.push_back(SkinCall{"DrawWindowMaximizeButton", control, {float(depressed), float(hovered), float(disabled), float(maximized)}});
}

void RecordingSkin::DrawWindowMinimizeButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    calls.push_back(SkinCall{"DrawWindowMinimizeButton", control, {float(depressed), float(hovered), float(disabled)}});
}

void RecordingSkin::DrawHighlight(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawHighlight", control, {}});
}

void RecordingSkin::DrawStatusBar(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawStatusBar", control, {}});
}

void RecordingSkin::DrawShadow(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawShadow", control, {}});
}

// The orientation comes last here, but first in DrawScrollBar below. A horizontal bar being
// pressed without hover gives {1, 0, 1}.
void RecordingSkin::DrawScrollBarBar(Gwen::Controls::Base* control, bool depressed, bool hovered, bool horizontal) {
    calls.push_back(SkinCall{"DrawScrollBarBar", control, {float(depressed), float(hovered), float(horizontal)}});
}

// With the same state as above this gives {1, 1}: orientation, then pressed. Indexes do not carry
// over between the two operations.
void RecordingSkin::DrawScrollBar(Gwen::Controls::Base* control, bool horizontal, bool depressed) {
    calls.push_back(SkinCall{"DrawScrollBar", control, {float(horizontal), float(depressed)}});
}

// The direction is an integer code and not a flag, so args[0] can hold values other than 0 and 1,
// and the three states start at args[1].
void RecordingSkin::DrawScrollButton(Gwen::Controls::Base* control, int direction, bool depressed, bool hovered, bool disabled) {
    calls.push_back(SkinCall{"DrawScrollButton", control, {float(direction), float(depressed), float(hovered), float(disabled)}});
}

// The progress is already a float and is stored unchanged, neither clamped nor rounded.
void RecordingSkin::DrawProgressBar(Gwen::Controls::Base* control, bool horizontal, float progress) {
    calls.push_back(SkinCall{"DrawProgressBar", control, {float(horizontal), float(progress)}});
}

void RecordingSkin::DrawListBox(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawListBox", control, {}});
}

void RecordingSkin::DrawListBoxLine(Gwen::Controls::Base* control, bool selected, bool even) {
    calls.push_back(SkinCall{"DrawListBoxLine", control, {float(selected), float(even)}});
}

// Whole numbers convert to float exactly up to 16777216, so tests can compare notch counts and bar
// sizes of ordinary size for equality.
void RecordingSkin::DrawSlider(Gwen::Controls::Base* control, bool horizontal, int numNotches, int barSize) {
    calls.push_back(SkinCall{"DrawSlider", control, {float(horizontal), float(numNotches), float(barSize)}});
}

void RecordingSkin::DrawSlideButton(Gwen::Controls::Base* control, bool depressed, bool horizontal) {
    calls.push_back(SkinCall{"DrawSlideButton", control, {float(depressed), float(horizontal)}});
}

void RecordingSkin::DrawComboBox(Gwen::Controls::Base* control, bool depressed, bool menuOpen) {
    calls.push_back(SkinCall{"DrawComboBox", control, {float(depressed), float(menuOpen)}});
}

// Hover precedes the pressed state here, unlike in DrawButton. A hovered arrow with its menu open
// gives {1, 0, 1, 0}.
void RecordingSkin::DrawComboDownArrow(Gwen::Controls::Base* control, bool hovered, bool depressed, bool menuOpen, bool disabled) {
    calls.push_back(SkinCall{"DrawComboDownArrow", control, {float(hovered), float(depressed), float(menuOpen), float(disabled)}});
}

// The rectangle is flattened into four values before the offset: x 2, y 3, w 40, h 10 with offset
// 1 gives {2, 3, 40, 10, 1}.
void RecordingSkin::DrawKeyboardHighlight(Gwen::Controls::Base* control, const Gwen::Rect& rect, int offset) {
    calls.push_back(SkinCall{"DrawKeyboardHighlight", control, {float(rect.x), float(rect.y), float(rect.w), float(rect.h), float(offset)}});
}

void RecordingSkin::DrawToolTip(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawToolTip", control, {}});
}

void RecordingSkin::DrawNumericUpDownButton(Gwen::Controls::Base* control, bool depressed, bool up) {
    calls.push_back(SkinCall{"DrawNumericUpDownButton", control, {float(depressed), float(up)}});
}

void RecordingSkin::DrawTreeButton(Gwen::Controls::Base* control, bool open) {
    calls.push_back(SkinCall{"DrawTreeButton", control, {float(open)}});
}

void RecordingSkin::DrawTreeControl(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawTreeControl", control, {}});
}

// The colour is split into red, green, blue and alpha, in that order and without scaling, so the
// values compare directly with the members of the Gwen::Color.
void RecordingSkin::DrawColorDisplay(Gwen::Controls::Base* control, Gwen::Color color) {
    calls.push_back(SkinCall{"DrawColorDisplay", control, {float(color.r), float(color.g), float(color.b), float(color.a)}});
}

void RecordingSkin::DrawModalControl(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawModalControl", control, {}});
}

void RecordingSkin::DrawMenuDivider(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawMenuDivider", control, {}});
}

void RecordingSkin::DrawCategoryHolder(Gwen::Controls::Base* control) {
    calls.push_back(SkinCall{"DrawCategoryHolder", control, {}});
}

// A collapsed category records 1 and an open one 0, the reverse of DrawTreeButton, which records 1
// for open.
void RecordingSkin::DrawCategoryInner(Gwen::Controls::Base* control, bool collapsed) {
    calls.push_back(SkinCall{"DrawCategoryInner", control, {float(collapsed)}});
}

} // namespace gwentest
