/*
 * Cuts the control's padded render bounds into equal cells and, on each layout, places children by
 * their index, which alone decides row and column.
 */
#include "client/uires/Grid.h"

#include <algorithm>

namespace GameClient {

Grid::Grid(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), rows(0), columns(0), cellCount(0), spacing(0) {}

void Grid::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    // A grid not yet given its rows and columns has no cells.
    if (rows <= 0 || columns <= 0)
        return;
    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Padding& p = GetPadding();
    // Integer division: a width of 100 with 3 columns, spacing 4 and no padding gives 92 / 3 = 30,
    // and the 2 pixels left over stay empty at the right.
    const int cellWidth = (r.w - (columns - 1) * spacing - p.left - p.right) / columns;
    const int cellHeight = (r.h - (rows - 1) * spacing - p.top - p.bottom) / rows;
    int i = 0;
    for (Gwen::Controls::Base* child : GetChildren()) {
        if (i >= cellCount)
            break;
        // With 3 columns, child 4 lands in row 1, column 1.
        const int row = i / columns;
        const int column = i % columns;
        const Gwen::Margin& m = child->GetMargin();
        child->SetBounds(column * (cellWidth + spacing) + m.left + r.x + p.left,
                         row * (cellHeight + spacing) + m.top + r.y + p.top,
                         std::max(0, cellWidth - m.left - m.right), std::max(0, cellHeight - m.top - m.bottom));
        ++i;
    }
}

} // namespace GameClient
