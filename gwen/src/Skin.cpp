/*
 * Draws the parts of a skin that need no texture, all as filled rectangles. Tree lines and
 * property rows take their colours from the Colors table. Arrows and the check mark are tables of
 * five blocks on a 5 by 5 grid, which DrawCells stretches over the target. The renderer is
 * borrowed, while the default font is released through it when the skin goes.
 */
#include <Gwen/Skin.h>

#include <Gwen/Controls/Base.h>
#include <Gwen/Renderer.h>

namespace Gwen {
namespace Skin {

Base::Base(Renderer::Base* renderer) : m_render(renderer) {}

// Uses the renderer, so that has to outlive the skin.
Base::~Base() { ReleaseFont(&m_defaultFont); }

void Base::ReleaseFont(Font* font) {
    if (m_render && font)
        m_render->FreeFont(font);
}

// The vertical line ends level with the middle of the last branch: labelHeight 16, halfWay 8 and
// lastBranch 40 give 32 rows from 17 to 48, which is lastBranch + halfWay.
void Base::DrawTreeNode(Controls::Base* control, bool open, bool, int labelHeight, int, int halfWay,
                        int lastBranch, bool isRoot) {
    m_render->SetDrawColor(Colors[Colour::TreeLines]);
    if (!isRoot)
        m_render->DrawFilledRect(Rect(8, halfWay, 7, 1));
    if (open)
        m_render->DrawFilledRect(Rect(21, labelHeight + 1, 1, lastBranch + halfWay - labelHeight));
}

// Editing wins over hovering, for the column as for the lines.
void Base::DrawPropertyRow(Controls::Base* control, int width, bool beingEdited, bool hovered) {
    const Rect r = control->GetRenderBounds();
    if (beingEdited)
        m_render->SetDrawColor(Colors[Colour::PropertyColumnSelected]);
    else if (hovered)
        m_render->SetDrawColor(Colors[Colour::PropertyColumnHover]);
    else
        m_render->SetDrawColor(Colors[Colour::PropertyColumnNormal]);
    m_render->DrawFilledRect(Rect(0, r.y, width, r.h));
    if (beingEdited)
        m_render->SetDrawColor(Colors[Colour::PropertyLineSelected]);
    else if (hovered)
        m_render->SetDrawColor(Colors[Colour::PropertyLineHover]);
    else
        m_render->SetDrawColor(Colors[Colour::PropertyLineNormal]);
    m_render->DrawFilledRect(Rect(width, r.y, 1, r.h));
    m_render->DrawFilledRect(Rect(r.x, r.y + r.h - 1, r.w, 1));
}

// The top strip starts right of the left one, so their corner is not painted twice.
void Base::DrawPropertyTreeNode(Controls::Base* control, int borderLeft, int borderTop) {
    const Rect r = control->GetRenderBounds();
    m_render->SetDrawColor(Colors[Colour::PropertyBorder]);
    m_render->DrawFilledRect(Rect(r.x, r.y, borderLeft, r.h));
    m_render->DrawFilledRect(Rect(r.x + borderLeft, r.y, r.w - borderLeft, borderTop));
}

// Takes the draw colour the caller has set. A 10 by 10 rect at the origin has cells of 2, so the
// block {1, 1, 1, 2} lands at (2, 2), 2 wide and 4 high.
void Base::DrawCells(const Rect& rect, const Cell (&cells)[5]) {
    const float cw = rect.w * 0.2f;
    const float ch = rect.h * 0.2f;
    for (const Cell& c : cells)
        m_render->DrawFilledRect(Rect(static_cast<int>(rect.x + c.x * cw), static_cast<int>(rect.y + c.y * ch),
                                      static_cast<int>(c.w * cw), static_cast<int>(c.h * ch)));
}

void Base::DrawArrowDown(Rect rect) {
    static const Cell cells[5] = {{0, 1, 1, 1}, {1, 1, 1, 2}, {2, 1, 1, 3}, {3, 1, 1, 2}, {4, 1, 1, 1}};
    DrawCells(rect, cells);
}

void Base::DrawArrowUp(Rect rect) {
    static const Cell cells[5] = {{0, 3, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 3}, {3, 2, 1, 2}, {4, 3, 1, 1}};
    DrawCells(rect, cells);
}

void Base::DrawArrowLeft(Rect rect) {
    static const Cell cells[5] = {{3, 0, 1, 1}, {2, 1, 2, 1}, {1, 2, 3, 1}, {2, 3, 2, 1}, {3, 4, 1, 1}};
    DrawCells(rect, cells);
}

void Base::DrawArrowRight(Rect rect) {
    static const Cell cells[5] = {{1, 0, 1, 1}, {1, 1, 2, 1}, {1, 2, 3, 1}, {1, 3, 2, 1}, {1, 4, 1, 1}};
    DrawCells(rect, cells);
}

void Base::DrawCheck(Rect rect) {
    static const Cell cells[5] = {{0, 3, 2, 2}, {1, 4, 2, 2}, {2, 3, 2, 2}, {3, 1, 2, 2}, {4, 0, 2, 2}};
    DrawCells(rect, cells);
}

void Base::SetDefaultFont(const std::string& facename, float size) {
    m_defaultFont.facename = facename;
    m_defaultFont.size = size;
}

} // namespace Skin
} // namespace Gwen
