#include <Gwen/Controls/Canvas.h>

#include <Gwen/Anim.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>
#include <Gwen/Tooltip.h>

#include <cstdint>
#include <cwctype>

namespace Gwen {
namespace Controls {

Canvas::Canvas(Skin::Base* skin)
    : Base(nullptr),
      FirstTab(nullptr),
      NextTab(nullptr),
      PrevTab(nullptr),
      m_needsRedraw(false),
      m_scale(1.0f),
      m_drawBackgroundColour(false),
      m_backgroundColor(255, 255, 255, 255),
      m_cursorUpdates(true) {
    SetBounds(0, 0, 10000, 10000);
    if (m_skin && m_skin->GetRender())
        m_skin->GetRender()->SetScale(m_scale);
    OnScaleChanged();
    Redraw();
    SetNavigationRoot(true);
    if (skin)
        SetSkin(skin, false);
}

Canvas::~Canvas() {
    ReleaseChildren();
    // Controls still queued are not this canvas's to delete any more.
    m_deleteList.clear();
    m_deleteSet.clear();
}

void Canvas::ReleaseChildren() {
    while (!m_children.empty()) {
        Base* child = m_children.front();
        m_children.pop_front();
        delete child;
    }
}

void Canvas::SetRenderScale(float scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    if (m_skin && m_skin->GetRender())
        m_skin->GetRender()->SetScale(m_scale);
    OnScaleChanged();
    Redraw();
}

void Canvas::AddDelayedDelete(Base* control) {
    if (m_deleteSet.count(control))
        return;
    m_deleteSet.insert(control);
    m_deleteList.push_back(control);
}

void Canvas::CancelDelayedDelete(Base* control) {
    if (m_deleteSet.erase(control))
        m_deleteList.remove(control);
}

void Canvas::ProcessDelayedDeletes() {
    // One control at a time, taken off the queue before it is deleted: deleting it deletes its
    // children, and a child that is queued as well must leave the queue through
    // CancelDelayedDelete rather than be deleted a second time. Controls queued by a deletion
    // are deleted in the same loop.
    while (!m_deleteList.empty()) {
        Base* control = m_deleteList.front();
        m_deleteList.pop_front();
        m_deleteSet.erase(control);
        control->PrepareDelete(m_skin);
        delete control;
        Redraw();
    }
}

void Canvas::DoThink() {
    ProcessDelayedDeletes();
    if (IsHidden())
        return;
    Anim::Think();
    FirstTab = nullptr;
    NextTab = nullptr;
    PrevTab = nullptr;
    ProcessDelayedDeletes();
    RecurseLayout(m_skin);
    // Past the last tabable control, Tab goes round to the first.
    if (!NextTab)
        NextTab = FirstTab;
    Input::OnThink(this);
}

void Canvas::RenderCanvas() {
    DoThink();
    if (!m_skin)
        return;
    Renderer::Base* render = m_skin->GetRender();
    if (!render)
        return;
    render->Begin();
    RecurseLayout(m_skin);
    // This second layout pass walks the tab order again from where the first left it, which
    // clears the next tab once more when the focus is on the last tabable control; it wraps
    // round to the first again, as after the first pass.
    if (!NextTab)
        NextTab = FirstTab;
    render->SetClipRegion(GetBounds());
    render->SetRenderOffset(Point(0, 0));
    render->SetScale(m_scale);
    if (m_drawBackgroundColour) {
        render->SetDrawColor(m_backgroundColor);
        render->DrawFilledRect(GetRenderBounds());
    }
    DoRender(m_skin);
    DragDrop::RenderOverlay(this, m_skin);
    Tooltip::RenderToolTip(m_skin);
    render->End();
}

void Canvas::Render(Skin::Base*) {
    if (!m_needsRedraw)
        return;
    m_needsRedraw = false;
    // The tree may have moved under a pointer that stood still.
    Input::UpdateHoveredControl(this);
}

void Canvas::OnBoundsChanged(Rect oldBounds) {
    Base::OnBoundsChanged(oldBounds);
    InvalidateChildren(true);
}

void Canvas::SetBackgroundColor(uint32_t packedColor) { m_backgroundColor = Color::FromPacked(packedColor); }

// Input.

bool Canvas::InputMouseMoved(int x, int y, int deltaX, int deltaY) {
    if (IsHidden())
        return false;
    if (Tooltip::TooltipActive(nullptr))
        Redraw();
    Input::OnMouseMoved(this, x, y);
    Base* hovered = Input::GetHoveredControl();
    if (!hovered || hovered == this || hovered->GetCanvas() != this)
        return false;
    hovered->OnMouseMoved(x, y, deltaX, deltaY);
    // The move may have deleted the hovered control; it is read again.
    hovered = Input::GetHoveredControl();
    if (!hovered)
        return true;
    if (UpdatesCursor())
        hovered->UpdateCursor();
    DragDrop::OnMouseMoved(hovered, x, y);
    return true;
}

bool Canvas::InputMouseButton(int button, bool down) {
    if (IsHidden())
        return false;
    return Input::OnMouseClicked(this, button, down);
}

bool Canvas::InputKey(int key, bool down) {
    if (IsHidden())
        return false;
    if (key <= Key::Invalid || key >= Key::Count)
        return false;
    return Input::OnKeyEvent(this, key, down);
}

bool Canvas::InputCharacter(char character) {
    if (IsHidden())
        return false;
    const wchar_t wide = static_cast<wchar_t>(static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(character))));
    if (!std::iswprint(static_cast<wint_t>(wide)))
        return false;
    if (Input::HandleAccelerator(this, character))
        return true;
    Base* focus = Input::GetKeyboardFocus();
    if (focus && focus->GetCanvas() == this && focus->IsVisible())
        return focus->OnChar(character);
    return false;
}

bool Canvas::InputMouseWheel(int delta) {
    if (IsHidden())
        return false;
    Base* hovered = Input::GetHoveredControl();
    if (!hovered || hovered == this || hovered->GetCanvas() != this)
        return false;
    return hovered->OnMouseWheeled(delta);
}

bool Canvas::InputGamepadButton(int button, bool down) {
    if (IsHidden())
        return false;
    if (button < 1 || button > 12)
        return false;
    return Input::OnGamepadButton(this, button, down);
}

bool Canvas::InputGamepadDPad(int direction, bool down) {
    if (IsHidden())
        return false;
    // Only the four directions exist; anything else is not handled.
    if (direction < DPad::Left || direction > DPad::Down)
        return false;
    return Input::OnGamepadDPad(this, direction, down);
}

bool Canvas::InputGamepadAxis(int axis, float x, float y) {
    if (IsHidden())
        return false;
    return Input::OnGamepadAxis(this, axis, x, y);
}

bool Canvas::InputTouchDown(unsigned int touchId, int x, int y) {
    if (IsHidden())
        return false;
    return Input::OnTouchDown(this, touchId, x, Height() - y);
}

bool Canvas::InputTouchMove(unsigned int touchId, int x, int y, int previousX, int previousY) {
    if (IsHidden())
        return false;
    return Input::OnTouchMoved(this, touchId, x, Height() - y, x - previousX, previousY - y);
}

bool Canvas::InputTouchUp(unsigned int touchId, int x, int y) {
    if (IsHidden())
        return false;
    return Input::OnTouchUp(this, touchId, x, Height() - y);
}

} // namespace Controls
} // namespace Gwen
