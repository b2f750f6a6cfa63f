// A skin draws the controls: every control's Render asks its skin to draw it in its current
// state. The skin holds the renderer, the colour table that controls read for their texts, and
// the default font.
#ifndef GWEN_SKIN_H
#define GWEN_SKIN_H

#include <Gwen/Structures.h>

namespace Gwen {

namespace Renderer {
// Only pointers to the renderer appear in this header, so a declaration is enough; code that calls
// through GetRender must include the renderer's own header.
class Base;
}

namespace Skin {

// Indices of the colour table that the toolkit reads.
namespace Colour {
// The enum is unscoped, so its values convert to int and index the table directly:
// Colors[Colour::ButtonHover] reads entry 22. The numbers are positions in the skin's palette, so
// renumbering one makes its readers pick up another colour. Gaps such as 7 to 9 are still entries
// of the table.
enum {
    LabelNormal = 2,
    LabelBright = 3,
    LabelDark = 4,
    LabelHighlight = 5,
    TreeLines = 6,
    PropertyLineNormal = 10,
    PropertyLineSelected = 11,
    PropertyLineHover = 12,
    PropertyColumnNormal = 13,
    PropertyColumnSelected = 14,
    PropertyColumnHover = 15,
    PropertyBorder = 19,
    ButtonNormal = 21,
    ButtonHover = 22,
    ButtonDown = 23,
    ButtonDisabled = 24,
    ModalBackground = 47,
    TooltipText = 48,
    // One past the highest index, 48, and the size of Colors. An index added above 48 must raise
    // it, or reads run past the array.
    Count = 49
};
} // namespace Colour

// Abstract: callers pass the state to show as flags, and a concrete skin must implement each pure
// virtual drawing call. Tree nodes and property rows have drawing here that a skin may inherit.
class Base {
public:
    // Without an argument the skin has no renderer until SetRender supplies one.
    explicit Base(Renderer::Base* renderer = nullptr);
    // Releases the default font through the renderer.
    virtual ~Base();

    // Destruction releases the default font, so a copy would bring a second release of the same
    // font.
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual void ReleaseFont(Font* font);

    virtual void DrawGenericPanel(Controls::Base* control) = 0;
    virtual void DrawButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) = 0;
    virtual void DrawTabButton(Controls::Base* control, bool active, int dockSide) = 0;
    virtual void DrawTabControl(Controls::Base* control) = 0;
    virtual void DrawTabTitleBar(Controls::Base* control) = 0;
    virtual void DrawMenuItem(Controls::Base* control, bool submenuOpen, bool checked) = 0;
    virtual void DrawMenuStrip(Controls::Base* control) = 0;
    virtual void DrawMenu(Controls::Base* control, bool paddingDisabled) = 0;
    virtual void DrawMenuRightArrow(Controls::Base* control) = 0;
    virtual void DrawRadioButton(Controls::Base* control, bool checked, bool depressed) = 0;
    virtual void DrawCheckBox(Controls::Base* control, bool checked, bool depressed) = 0;
    virtual void DrawGroupBox(Controls::Base* control, int textStart, int textHeight, int textWidth) = 0;
    virtual void DrawTextBox(Controls::Base* control) = 0;
    virtual void DrawWindow(Controls::Base* control, int topHeight, bool inFocus) = 0;
    virtual void DrawWindowCloseButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) = 0;
    virtual void DrawWindowMaximizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled,
                                          bool maximized) = 0;
    virtual void DrawWindowMinimizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) = 0;
    virtual void DrawHighlight(Controls::Base* control) = 0;
    virtual void DrawStatusBar(Controls::Base* control) = 0;
    virtual void DrawShadow(Controls::Base* control) = 0;
    // The flags are plain bools in differing orders: horizontal comes last here but first in
    // DrawScrollBar, and a swapped pair still compiles.
    virtual void DrawScrollBarBar(Controls::Base* control, bool depressed, bool hovered, bool horizontal) = 0;
    virtual void DrawScrollBar(Controls::Base* control, bool horizontal, bool depressed) = 0;
    // direction: 2 left, 4 right, 8 up, 16 down
    virtual void DrawScrollButton(Controls::Base* control, int direction, bool depressed, bool hovered,
                                  bool disabled) = 0;
    virtual void DrawProgressBar(Controls::Base* control, bool horizontal, float progress) = 0;
    virtual void DrawListBox(Controls::Base* control) = 0;
    // The two flags combine into four looks; the textured skin keeps a region for even and odd
    // lines, both plain and selected.
    virtual void DrawListBoxLine(Controls::Base* control, bool selected, bool even) = 0;
    virtual void DrawSlider(Controls::Base* control, bool horizontal, int numNotches, int barSize) = 0;
    virtual void DrawSlideButton(Controls::Base* control, bool depressed, bool horizontal) = 0;
    virtual void DrawComboBox(Controls::Base* control, bool depressed, bool menuOpen) = 0;
    // Hovered comes before depressed here, the reverse of DrawButton.
    virtual void DrawComboDownArrow(Controls::Base* control, bool hovered, bool depressed, bool menuOpen,
                                    bool disabled) = 0;
    virtual void DrawKeyboardHighlight(Controls::Base* control, const Rect& rect, int offset) = 0;
    virtual void DrawToolTip(Controls::Base* control) = 0;
    virtual void DrawNumericUpDownButton(Controls::Base* control, bool depressed, bool up) = 0;
    virtual void DrawTreeButton(Controls::Base* control, bool open) = 0;
    virtual void DrawTreeControl(Controls::Base* control) = 0;
    virtual void DrawTreeNode(Controls::Base* control, bool open, bool selected, int labelHeight, int labelWidth,
                              int halfWay, int lastBranch, bool isRoot);
    // Not pure, and the textured skin does not override it or DrawPropertyTreeNode, so changes to
    // these defaults show in that skin too.
    virtual void DrawPropertyRow(Controls::Base* control, int width, bool beingEdited, bool hovered);
    virtual void DrawPropertyTreeNode(Controls::Base* control, int borderLeft, int borderTop);
    virtual void DrawColorDisplay(Controls::Base* control, Color color) = 0;
    virtual void DrawModalControl(Controls::Base* control) = 0;
    virtual void DrawMenuDivider(Controls::Base* control) = 0;
    virtual void DrawCategoryHolder(Controls::Base* control) = 0;
    virtual void DrawCategoryInner(Controls::Base* control, bool collapsed) = 0;

    // Swaps the pointer only. The default font is later released through whichever renderer is set
    // at that time.
    virtual void SetRender(Renderer::Base* renderer) { m_render = renderer; }
    virtual Renderer::Base* GetRender() { return m_render; }

    // Five filled rectangles each, in a 5 × 5 grid of the rectangle.
    virtual void DrawArrowDown(Rect rect);
    virtual void DrawArrowUp(Rect rect);
    virtual void DrawArrowLeft(Rect rect);
    virtual void DrawArrowRight(Rect rect);
    virtual void DrawCheck(Rect rect);

    // Points into the skin itself, so the address survives SetDefaultFont and holders see the new
    // face and size. It must not be deleted or used after the skin is gone.
    virtual Font* GetDefaultFont() { return &m_defaultFont; }
    // Replaces face name and size; the previous font is not released.
    virtual void SetDefaultFont(const std::string& facename, float size = 10.0f);

    Color Colors[Colour::Count];

protected:
    Font m_defaultFont;
    // Must outlive the skin, whose destructor still uses it to release the font.
    Renderer::Base* m_render;

private:
    // Floats, because a rectangle's side need not divide by five: a width of 16 gives grid steps
    // of 3.2.
    struct Cell {
        float x, y, w, h;
    };
    // Taking the array by reference fixes its length, so a named table of any other size does not
    // compile.
    void DrawCells(const Rect& rect, const Cell (&cells)[5]);
};

} // namespace Skin
} // namespace Gwen

#endif
