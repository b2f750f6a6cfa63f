/*
 * Turns a press and the moves that follow into a drag, moving m_target when there is one and
 * m_doMove is set. A press records the grabbed point in the target's own coordinates and takes the
 * input focus; moves count only while m_held is set, and the release gives the focus back. Touch
 * input keeps the same state and shares the mouse's move code.
 */
#include <Gwen/Controls/Dragger.h>

#include <Gwen/Input.h>

namespace Gwen {
namespace ControlsInternal {

const Controls::Identifier Dragger::ClassIdentifier = "Controls::Base:Dragger";

Dragger::Dragger(Controls::Base* parent, const std::string& name)
    : Controls::Base(parent, name), m_held(false), m_target(nullptr), m_doMove(true) {
    SetMouseInputEnabled(true);
}

Controls::Base* Dragger::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Controls::Base::DynamicCast(identifier);
}

void Dragger::OnMouseClickLeft(int x, int y, bool down) {
    if (down) {
        m_held = true;
        if (m_target)
            m_holdPos = m_target->CanvasPosToLocal(Point(x, y));
        // With the focus held, moves keep arriving after the pointer has left this control.
        Input::SetMouseFocus(this);
        dragStartEvent.Call(this);
        return;
    }
    m_held = false;
    Input::SetMouseFocus(nullptr);
}

void Dragger::OnMouseMoved(int x, int y, int deltaX, int deltaY) {
    if (!m_held)
        return;
    if (m_doMove && m_target) {
        // Pointer minus grabbed point is the target's new top left corner on the canvas. With the
        // pointer at (105, 53) and a hold of (5, 3) that is (100, 50), then converted because
        // MoveTo works in the parent's coordinates.
        Point p(x - m_holdPos.x, y - m_holdPos.y);
        if (Controls::Base* parent = m_target->GetParent())
            p = parent->CanvasPosToLocal(p);
        m_target->MoveTo(p.x, p.y);
    }
    Event::Information information;
    information.Point = Point(deltaX, deltaY);
    draggedEvent.CallWithInfo(this, information);
}

void Dragger::OnMouseDoubleClickLeft(int, int) { doubleClickLeftEvent.Call(this); }

void Dragger::OnTouch(unsigned int touchId, int x, int y, bool down) {
    if (down) {
        m_held = true;
        if (m_target)
            m_holdPos = m_target->CanvasPosToLocal(Point(x, y));
        Input::SetTouchFocus(touchId, this);
        dragStartEvent.Call(this);
        return;
    }
    m_held = false;
    Input::SetTouchFocus(touchId, nullptr);
}

bool Dragger::OnTouchMoved(unsigned int, int x, int y, int dx, int dy, int, int) {
    OnMouseMoved(x, y, dx, dy);
    return true;
}

} // namespace ControlsInternal
} // namespace Gwen
