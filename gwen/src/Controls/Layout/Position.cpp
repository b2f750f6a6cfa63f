/*
 * Places each undocked child at the edge, corner or centre named by m_position, inside the
 * control's padding. The children do not affect one another, so several can overlap.
 */
#include <Gwen/Controls/Layout/Position.h>

namespace Gwen {
namespace Controls {
namespace Layout {

const Identifier Position::ClassIdentifier = "Controls::Base:Layout::Position";

Position::Position(Base* parent, const std::string& name) : Base(parent, name), m_position(Pos::Left | Pos::Top) {}

Base* Position::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void Position::SetPosition(int flags) {
    if (m_position == flags) return;
    m_position = flags;
    Invalidate();
}

void Position::PostLayout(Skin::Base*) {
    const Padding& padding = GetPadding();
    const int left = padding.left;
    const int top = padding.top;
    const int right = Width() - padding.right;
    const int bottom = Height() - padding.bottom;
    for (Base* child : GetChildren()) {
        if (child->GetDock() != Pos::None) continue; // docked children place themselves
        const Margin& margin = child->GetMargin();
        int x = left + margin.left;
        int y = top + margin.top;
        // Centring takes precedence over an edge and ignores the child's margin. With a width of
        // 200 and paddings of 10 left and 20 right, a child 50 wide is centred at 10 + (170 - 50)
        // / 2 = 70; at the right with a margin of 5 it lands at 180 - 5 - 50 = 125.
        if (m_position & Pos::CenterH) x = left + (right - left - child->Width()) / 2;
        else if (m_position & Pos::Right) x = right - margin.right - child->Width();
        if (m_position & Pos::CenterV) y = top + (bottom - top - child->Height()) / 2;
        else if (m_position & Pos::Bottom) y = bottom - margin.bottom - child->Height();
        child->SetPos(x, y);
    }
}

} // namespace Layout
} // namespace Controls
} // namespace Gwen
