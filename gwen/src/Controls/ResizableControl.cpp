/*
 * Gives a control draggable borders and corners. The constructor attaches eight Resizer children,
 * each with a direction and the control as its target. Dragging one computes new bounds from the
 * pointer and passes them to the target's SetBounds, then resizeEvent goes from the resizer to the
 * control, which fires its own. The minimum size is applied in both places: the resizer must keep
 * the opposite edge still, while SetBounds also covers sizes set by code.
 */
#include <Gwen/Controls/ResizableControl.h>

#include <Gwen/Input.h>

#include <algorithm>

namespace Gwen {

namespace ControlsInternal {

const Controls::Identifier Resizer::ClassIdentifier = "Dragger:Resizer";

Resizer::Resizer(Controls::Base* parent, const std::string& name) : Dragger(parent, name), m_resizeDir(Pos::Left) {
    SetMouseInputEnabled(true);
    SetSize(6, 6);
}

Controls::Base* Resizer::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Dragger::DynamicCast(identifier);
}

void Resizer::SetResizeDir(int direction) {
    m_resizeDir = direction;
    const bool left = direction & Pos::Left, right = direction & Pos::Right;
    const bool top = direction & Pos::Top, bottom = direction & Pos::Bottom;
    // Corners are tested first, since a corner carries two flags and would also match the single
    // side tests.
    if ((left && top) || (right && bottom))
        SetCursor(CursorType::SizeNWSE);
    else if ((right && top) || (left && bottom))
        SetCursor(CursorType::SizeNESW);
    else if (left || right)
        SetCursor(CursorType::SizeWE);
    else if (top || bottom)
        SetCursor(CursorType::SizeNS);
}

// Replaces the dragger's move: it changes the target's size, and fires resizeEvent instead of
// draggedEvent.
void Resizer::OnMouseMoved(int x, int y, int, int) {
    if (!m_target || !m_held)
        return;
    // Only the pointer's position counts, not its movement.
    Rect b = m_target->GetBounds();
    const Point minimum = m_target->GetMinimumSize();
    const Point p = m_target->CanvasPosToLocal(Point(x, y));
    const Point hold = m_target->LocalPosToCanvas(m_holdPos);
    // How far the pointer lies to the left of and above the grabbed point: 10 pixels to the left
    // gives d.x = 10, so the left edge moves out by 10 and the width grows by 10.
    const Point d(hold.x - x, hold.y - y);

    if (m_resizeDir & Pos::Left) {
        b.x -= d.x;
        b.w += d.x;
        // The right edge stays where it is.
        if (b.w < minimum.x) {
            // With x 100, width 60 and minimum 50, a drag of 30 to the right gives x 130 and width
            // 30. Moving x back by 20 gives 110 and width 50, so the right edge remains at 160.
            b.x -= minimum.x - b.w;
            b.w = minimum.x;
        }
    }
    if (m_resizeDir & Pos::Top) {
        b.y -= d.y;
        b.h += d.y;
        if (b.h < minimum.y) {
            b.y -= minimum.y - b.h;
            b.h = minimum.y;
        }
    }
    if (m_resizeDir & Pos::Right) {
        const int width = std::max(b.w + (p.x - m_holdPos.x), minimum.x);
        // The hold point is measured from the target's left edge, so it must follow the right
        // edge. Width 100, hold 98 and pointer at 108 give width 110 and hold 108; without this
        // the next move would add the 10 again. Left and top need no such step, as the origin
        // itself moves.
        m_holdPos.x += width - b.w;
        b.w = width;
    }
    if (m_resizeDir & Pos::Bottom) {
        const int height = std::max(b.h + (p.y - m_holdPos.y), minimum.y);
        m_holdPos.y += height - b.h;
        b.h = height;
    }
    m_target->SetBounds(b);
    resizeEvent.Call(this);
}

} // namespace ControlsInternal

namespace Controls {

const Identifier ResizableControl::ClassIdentifier = "Base:ResizableControl";

ResizableControl::ResizableControl(Base* parent, const std::string& name)
    : Base(parent, name), m_minimumSize(5, 5), m_clampMovement(false), m_resizers{} {
    struct Placement {
        int position;
        int parent; // 0: the control itself, else the resizer at that position
        int dock;
        int direction;
    };
    // Positions are laid out like a numeric keypad, with no entry for 5. The corners are children
    // of the bottom and top strips, so 2 must come before 1 and 3, and 8 before 7 and 9: the loop
    // looks up each owner in m_resizers.
    static const Placement placements[] = {
        {2, 0, Pos::Bottom, Pos::Bottom},
        {1, 2, Pos::Left, Pos::Bottom | Pos::Left},
        {3, 2, Pos::Right, Pos::Bottom | Pos::Right},
        {8, 0, Pos::Top, Pos::Top},
        {7, 8, Pos::Left, Pos::Top | Pos::Left},
        {9, 8, Pos::Right, Pos::Top | Pos::Right},
        {4, 0, Pos::Left, Pos::Left},
        {6, 0, Pos::Right, Pos::Right},
    };
    for (const Placement& place : placements) {
        Base* owner = place.parent ? static_cast<Base*>(m_resizers[place.parent]) : static_cast<Base*>(this);
        ControlsInternal::Resizer* resizer = new ControlsInternal::Resizer(owner);
        resizer->SetDock(place.dock);
        resizer->SetResizeDir(place.direction);
        // Corners too resize the whole control, not the strip that holds them.
        resizer->SetTarget(this);
        resizer->resizeEvent.AddVoid(this, &ResizableControl::OnResizerResized);
        m_resizers[place.position] = resizer;
    }
}

Base* ResizableControl::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

// Returns null outside 0 to 9, and also for 0 and 5, which have no resizer.
ControlsInternal::Resizer* ResizableControl::GetResizer(int position) {
    if (position < 0 || position > 9)
        return nullptr;
    return m_resizers[position];
}

void ResizableControl::OnResizerResized() {
    resizeEvent.Call(this);
    OnResized();
}

void ResizableControl::DisableResizing() {
    for (Base* child : m_children) {
        ControlsInternal::Resizer* resizer = gwen_cast<ControlsInternal::Resizer>(child);
        if (!resizer)
            continue;
        resizer->SetMouseInputEnabled(false);
        resizer->SetHidden(false);
        const int w = resizer->Width();
        SetPadding(Padding(w, w, w, w));
    }
}

// Enforces the minimum size, then, if clamping is on, shifts the control into its parent without
// shrinking it. In a parent 200 wide, x 150 with width 80 becomes x 120.
bool ResizableControl::SetBounds(int x, int y, int w, int h) {
    const Point minimum = GetMinimumSize();
    w = std::max(w, minimum.x);
    h = std::max(h, minimum.y);
    if (m_parent && m_clampMovement) {
        if (x + w > m_parent->Width())
            x = m_parent->Width() - w;
        if (y + h > m_parent->Height())
            y = m_parent->Height() - h;
        // Comes last so that a control larger than its parent starts at 0: width 250 in 200 would
        // otherwise give x -50.
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    return Base::SetBounds(x, y, w, h);
}

} // namespace Controls
} // namespace Gwen
