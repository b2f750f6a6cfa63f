// A skin that draws nothing and records every Draw call with its control and arguments.
#ifndef THQ_TESTS_GWEN_RECORDINGSKIN_H
#define THQ_TESTS_GWEN_RECORDINGSKIN_H

#include <Gwen/Skin.h>

#include <string>
#include <vector>

namespace gwentest {

// One recorded skin operation. It is filled by brace initialisation in the order of its members,
// so adding or reordering members means changing every override that builds one.
struct SkinCall {
    // The method's name exactly as written in the code, such as "DrawButton"; it is the key that
    // named compares.
    std::string name;
    // Not owned, and not kept alive by the record. Once the control is deleted the pointer may
    // only serve as a leftover value, so look at the control's state while it still exists.
    Gwen::Controls::Base* control;
    // The arguments after the control, in order (bools as 0 and 1, a rectangle as x, y, w, h).
    std::vector<float> args;
};

// Stands in for a real skin when a control is drawn. Every override declared here only records, so
// a test of controls depends on the arguments they pass and not on pixels.
class RecordingSkin : public Gwen::Skin::Base {
public:
    // The renderer is handed straight to the base class; the overrides here never use it, so
    // recorded skin calls leave no primitives of their own in a RecordingRenderer.
    explicit RecordingSkin(Gwen::Renderer::Base* renderer) : Gwen::Skin::Base(renderer) {}

    // Calls of all operations and all controls share this one list, which keeps their relative
    // order. Filter by control as well as by name when several controls are drawn.
    std::vector<SkinCall> calls;

    // The calls of one operation, in order.
    std::vector<SkinCall> named(const std::string& name) const;
    // Call it between two drawings to see only the calls of the second; otherwise the earlier ones
    // are still counted.
    void clear() { calls.clear(); }

    // The override keyword matters for all these declarations: if a signature stops matching the
    // base class, compilation fails instead of the call silently going unrecorded.
    void DrawGenericPanel(Gwen::Controls::Base* control) override;
    void DrawButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawTabButton(Gwen::Controls::Base* control, bool active, int dockSide) override;
    void DrawTabControl(Gwen::Controls::Base* control) override;
    void DrawTabTitleBar(Gwen::Controls::Base* control) override;
    void DrawMenuItem(Gwen::Controls::Base* control, bool submenuOpen, bool checked) override;
    void DrawMenuStrip(Gwen::Controls::Base* control) override;
    void DrawMenu(Gwen::Controls::Base* control, bool paddingDisabled) override;
    void DrawMenuRightArrow(Gwen::Controls::Base* control) override;
    void DrawRadioButton(Gwen::Controls::Base* control, bool checked, bool depressed) override;
    void DrawCheckBox(Gwen::Controls::Base* control, bool checked, bool depressed) override;
    void DrawGroupBox(Gwen::Controls::Base* control, int textStart, int textHeight, int textWidth) override;
    void DrawTextBox(Gwen::Controls::Base* control) override;
    void DrawWindow(Gwen::Controls::Base* control, int topHeight, bool inFocus) override;
    void DrawWindowCloseButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawWindowMaximizeButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled, bool maximized) override;
    void DrawWindowMinimizeButton(Gwen::Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawHighlight(Gwen::Controls::Base* control) override;
    void DrawStatusBar(Gwen::Controls::Base* control) override;
    void DrawShadow(Gwen::Controls::Base* control) override;
    void DrawScrollBarBar(Gwen::Controls::Base* control, bool depressed, bool hovered, bool horizontal) override;
    void DrawScrollBar(Gwen::Controls::Base* control, bool horizontal, bool depressed) override;
    void DrawScrollButton(Gwen::Controls::Base* control, int direction, bool depressed, bool hovered, bool disabled) override;
    void DrawProgressBar(Gwen::Controls::Base* control, bool horizontal, float progress) override;
    void DrawListBox(Gwen::Controls::Base* control) override;
    void DrawListBoxLine(Gwen::Controls::Base* control, bool selected, bool even) override;
    void DrawSlider(Gwen::Controls::Base* control, bool horizontal, int numNotches, int barSize) override;
    void DrawSlideButton(Gwen::Controls::Base* control, bool depressed, bool horizontal) override;
    void DrawComboBox(Gwen::Controls::Base* control, bool depressed, bool menuOpen) override;
    void DrawComboDownArrow(Gwen::Controls::Base* control, bool hovered, bool depressed, bool menuOpen, bool disabled) override;
    // The only operation here that takes a rectangle; it yields five values in args, with the
    // offset at index 4.
    void DrawKeyboardHighlight(Gwen::Controls::Base* control, const Gwen::Rect& rect, int offset) override;
    void DrawToolTip(Gwen::Controls::Base* control) override;
    void DrawNumericUpDownButton(Gwen::Controls::Base* control, bool depressed, bool up) override;
    void DrawTreeButton(Gwen::Controls::Base* control, bool open) override;
    void DrawTreeControl(Gwen::Controls::Base* control) override;
    // The colour arrives by value and becomes four values in args.
    void DrawColorDisplay(Gwen::Controls::Base* control, Gwen::Color color) override;
    void DrawModalControl(Gwen::Controls::Base* control) override;
    void DrawMenuDivider(Gwen::Controls::Base* control) override;
    void DrawCategoryHolder(Gwen::Controls::Base* control) override;
    void DrawCategoryInner(Gwen::Controls::Base* control, bool collapsed) override;
};

} // namespace gwentest

#endif
