// The base control's input hooks: hover, touch, keys, focus, tab and directional navigation,
// tooltips, menus, accelerators and the drag-and-drop hooks.
#include <Gwen/Controls/Base.h>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>
#include <Gwen/Skin.h>
#include <Gwen/Tooltip.h>
#include <Gwen/Utility.h>

#include <algorithm>

namespace Gwen {
namespace Controls {

// Mouse, hover and touch.

bool Base::OnMouseWheeled(int delta) { return m_actualParent ? m_actualParent->OnMouseWheeled(delta) : false; }

// Only the direct parent is asked for a tooltip when this control has none, and it is then enabled
// under the parent's name. OnMouseLeave makes the same choice, so the two must stay alike or a
// tooltip would be switched off for the wrong control.
void Base::OnMouseEnter() {
    hoverEnterEvent.Call(this);
    if (m_toolTip)
        Tooltip::Enable(this);
    else if (m_parent && m_parent->GetToolTip())
        Tooltip::Enable(m_parent);
    Redraw();
}

void Base::OnMouseLeave() {
    hoverLeaveEvent.Call(this);
    if (m_toolTip)
        Tooltip::Disable(this);
    else if (m_parent && m_parent->GetToolTip())
        Tooltip::Disable(m_parent);
    Redraw();
}

bool Base::IsHovered() { return Input::GetHoveredControl() == this; }

// While another control holds the mouse, for instance a button being held down, this one shows no
// hover highlight unless it holds a touch.
bool Base::ShouldDrawHover() {
    Base* mouseFocus = Input::GetMouseFocus();
    return !mouseFocus || mouseFocus == this || Input::HoldsTouchFocus(this);
}

void Base::Touch() {
    if (m_parent)
        m_parent->OnChildTouched(this);
}

bool Base::IsTouchHovered(unsigned int touchId) { return Input::GetTouchHover(touchId) == this; }

// Keyboard.

bool Base::OnKeyPress(int key, bool down) {
    bool handled = false;
    bool hasHandler = true;
    switch (key) {
    case Key::Return: handled = OnKeyReturn(down); break;
    case Key::Backspace: handled = OnKeyBackspace(down); break;
    case Key::Delete: handled = OnKeyDelete(down); break;
    case Key::Left: handled = OnKeyLeft(down); break;
    case Key::Right: handled = OnKeyRight(down); break;
    case Key::Tab: handled = OnKeyTab(down); break;
    case Key::Space: handled = OnKeySpace(down); break;
    case Key::Home: handled = OnKeyHome(down); break;
    case Key::End: handled = OnKeyEnd(down); break;
    case Key::Up: handled = OnKeyUp(down); break;
    case Key::Down: handled = OnKeyDown(down); break;
    case Key::Escape: handled = OnKeyEscape(down); break;
    default: hasHandler = false; break;
    }
    // The parent hears what this control did not take, but the caller sees this control's answer.
    if ((!hasHandler || !handled) && m_parent)
        m_parent->OnKeyPress(key, down);
    return handled;
}

// Each path answers true, so OnKeyPress never passes Tab on to the parent, even when there is
// nowhere to go. The two targets belong to the canvas, which clears them in DoThink and has them
// set again by the layout pass, so they are only as fresh as the last layout.
bool Base::OnKeyTab(bool down) {
    if (!down)
        return true;
    Canvas* canvas = GetCanvas();
    if (!canvas)
        return true;
    Base* target = Input::IsKeyDown(Key::Shift) ? canvas->PrevTab : canvas->NextTab;
    if (!target)
        return true;
    target->Focus();
    // Key repeat follows the focus, so a held Tab goes on from the new control and not from this
    // one.
    Input::SetKeyRepeatTarget(target);
    Redraw();
    return true;
}

bool Base::HasFocus() { return Input::GetKeyboardFocus() == this; }

// The old control is told while it is still registered as the focus, so HasFocus is true inside
// its OnLostKeyboardFocus. Blur clears the focus first, so there the same hook sees false. A hook
// must not rely on either.
void Base::Focus() {
    Base* old = Input::GetKeyboardFocus();
    if (old == this)
        return;
    if (old)
        old->OnLostKeyboardFocus();
    Input::SetKeyboardFocus(this);
    OnKeyboardFocus();
    Redraw();
}

void Base::Blur() {
    if (Input::GetKeyboardFocus() != this)
        return;
    Input::SetKeyboardFocus(nullptr);
    OnLostKeyboardFocus();
    Redraw();
}

// Gamepad navigation.

bool Base::OnGamepadDPad(int direction, bool down) {
    // A release is reported as not handled. A press counts as handled even if no target was found.
    if (!down)
        return false;
    switch (direction) {
    case DPad::Left: NavigateFocus(Navigate::Left); break;
    case DPad::Right: NavigateFocus(Navigate::Right); break;
    case DPad::Up: NavigateFocus(Navigate::Up); break;
    case DPad::Down: NavigateFocus(Navigate::Down); break;
    default: break;
    }
    return true;
}

// All four conditions must hold. Button's constructor makes it navigable but turns keyboard input
// off, so a button is no target until that is turned on.
bool Base::CanNavigateTo() {
    return GetKeyboardInputEnabled() && IsNavigable() && !IsDisabled() && IsVisible();
}

// The search starts at the parent, so a control that is itself a root looks for the next one
// further out. Canvas marks itself as a root, which ends the search for controls placed in one;
// outside such a tree the result may be null.
Base* Base::GetNavigationRoot() {
    for (Base* p = m_parent; p; p = p->GetParent())
        if (p->IsNavigationRoot())
            return p;
    return nullptr;
}

void Base::NavigateFocus(int direction) {
    if (Base* target = FindNavigationTarget(direction, nullptr))
        target->Focus();
}

// Returns the nearest control in the given direction, or null if there is no root or no candidate.
// A null root means the nearest navigation root above this control.
Base* Base::FindNavigationTarget(int direction, Base* root) {
    if (!root)
        root = GetNavigationRoot();
    if (!root)
        return nullptr;
    // Canvas coordinates let controls under different parents be compared.
    const Point p = LocalPosToCanvas(Point(0, 0));
    const Rect from(p.x, p.y, Width(), Height());
    NavigationCandidates candidates;
    root->CollectNavigationCandidates(direction, from, candidates);
    if (candidates.empty())
        return nullptr;
    // Candidates left here are equally far away. Going up or down the leftmost wins, going left or
    // right the topmost, and the stable sort keeps tree order for equal positions. The range test
    // relies on Up and Left being the outer values of the four directions.
    if (candidates.size() > 1 && direction >= Navigate::Up && direction <= Navigate::Left) {
        const bool acrossIsX = direction == Navigate::Up || direction == Navigate::Down;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [acrossIsX](const NavigationCandidate& a, const NavigationCandidate& b) {
                             return acrossIsX ? a.x < b.x : a.y < b.y;
                         });
    }
    return candidates.front().control;
}

// Walks all descendants depth first and keeps only the nearest found so far, sharing one list
// across the recursion. Entries in the list therefore have the same distance, and comparing with
// the front one is enough.
void Base::CollectNavigationCandidates(int direction, const Rect& s, NavigationCandidates& candidates) {
    for (Base* child : m_children) {
        if (child->CanNavigateTo()) {
            const Point p = child->LocalPosToCanvas(Point(0, 0));
            const int w = child->Width();
            const int h = child->Height();
            bool known = true;
            Point reference, point;
            int gap = 0;
            // Distance runs between the midpoints of the facing edges. Going right from a box at
            // 0,0 of size 100x20, the reference is 100,10. A child at 120,30 of size 50x20 gives
            // the point 120,40 and a gap of 20, so the squared distance is 20*20 + 30*30 = 1300.
            switch (direction) {
            case Navigate::Up:
                reference = Point(s.x + s.w / 2, s.y);
                point = Point(p.x + w / 2, p.y + h);
                gap = s.y - (p.y + h);
                break;
            case Navigate::Right:
                reference = Point(s.x + s.w, s.y + s.h / 2);
                point = Point(p.x, p.y + h / 2);
                gap = p.x - (s.x + s.w);
                break;
            case Navigate::Down:
                reference = Point(s.x + s.w / 2, s.y + s.h);
                point = Point(p.x + w / 2, p.y);
                gap = p.y - (s.y + s.h);
                break;
            case Navigate::Left:
                reference = Point(s.x, s.y + s.h / 2);
                point = Point(p.x + w, p.y + h / 2);
                gap = s.x - (p.x + w);
                break;
            default: known = false; break;
            }
            // A gap of 0 lets touching neighbours count, while a negative one drops controls that
            // overlap the edge or lie behind it. That also drops the starting control itself, as
            // long as it has a size. Offset to the side is not limited, it only adds distance.
            if (known && gap >= 0) {
                const int dx = point.x - reference.x;
                const int dy = point.y - reference.y;
                const int distance = dx * dx + dy * dy;
                const NavigationCandidate candidate = {child, p.x, p.y, distance};
                if (candidates.empty() || distance == candidates.front().distance) {
                    candidates.push_back(candidate);
                } else if (distance < candidates.front().distance) {
                    candidates.clear();
                    candidates.push_back(candidate);
                }
            }
        }
        // Done even if the child is no target itself, since a plain container may hold controls
        // that are.
        child->CollectNavigationCandidates(direction, s, candidates);
    }
}

// Tooltips and menus.

void Base::SetToolTip(Base* tooltip) {
    m_toolTip = tooltip;
    // The tooltip becomes a hidden child of this control, so it lives in the same tree but stays
    // out of normal drawing.
    if (m_toolTip) {
        m_toolTip->SetParent(this);
        m_toolTip->SetHidden(true);
    } else {
        Tooltip::Disable(this);
    }
}

void Base::SetToolTip(const std::string& text) {
    Label* tip = new Label(this);
    const float scale = GetScale();
    tip->SetScale(scale);
    tip->SetText(text);
    Skin::Base* skin = GetSkin();
    const Color textColour = skin ? skin->Colors[Skin::Colour::TooltipText] : Color();
    tip->SetTextColor(textColour);
    // The casts cut off fractions: at scale 1.5 the paddings are 4 and 7, and the width limit
    // below is 450.
    tip->SetPadding(Padding(static_cast<int>(3 * scale), static_cast<int>(3 * scale), static_cast<int>(5 * scale),
                            static_cast<int>(5 * scale)));
    tip->SetAlignment(Pos::Center);
    tip->SizeToContents();
    const int limit = static_cast<int>(300 * scale);
    // Only text wider than the limit is wrapped. The width has to be set before the second
    // SizeToContents, which then finds the height for the wrapped lines.
    if (limit < tip->TextWidth()) {
        tip->SetWrap(true);
        tip->SetAlignment(Pos::Left | Pos::Top);
        tip->SetTextColor(textColour);
        tip->SetWidth(limit);
        tip->SizeToContents();
    }
    SetToolTip(tip);
}

bool Base::IsMenuComponent() { return m_parent ? m_parent->IsMenuComponent() : false; }

void Base::CloseMenus() {
    // The iterator moves on before the call, so a child may leave the list while closing its
    // menus.
    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        child->CloseMenus();
    }
}

// Accelerators.

void Base::AddAcceleratorEntry(const std::string& accelerator, Event::ControlCallback callback,
                               Event::Handler* handler) {
    // Keys are stored in upper case, so "ctrl+s" is kept as "CTRL+S". HandleAccelerator looks up
    // its argument unchanged and needs that form. Adding the same key again replaces the earlier
    // entry, and a null handler means this control.
    std::unique_ptr<Event::HandlerList> list(new Event::HandlerList);
    list->AddEntry(handler ? handler : this, callback, nullptr, nullptr, Event::Packet());
    std::string key = accelerator;
    StringUtil::ToUpper(key);
    StringUtil::Strip(key, " ");
    m_accelerators[key] = std::move(list);
}

// Own entries come before the children's, and the first match ends the search. AccelOnlyFocus
// holds back only this control's own entries; its children are searched either way.
bool Base::HandleAccelerator(const std::string& accelerator) {
    if (HasFocus() || !AccelOnlyFocus()) {
        auto it = m_accelerators.find(accelerator);
        if (it != m_accelerators.end()) {
            it->second->Call(this);
            return true;
        }
    }
    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        if (child->HandleAccelerator(accelerator))
            return true;
    }
    return false;
}

// Drag and drop.

void Base::SetDragAndDropPackage(bool draggable, const std::string& name, int32_t userData) {
    // The package is created on first use and then reused, so later calls overwrite its fields in
    // place. Until then IsDraggable is false.
    if (!m_dragAndDropPackage)
        m_dragAndDropPackage.reset(new DragAndDrop::Package);
    m_dragAndDropPackage->draggable = draggable;
    m_dragAndDropPackage->name = name;
    m_dragAndDropPackage->userdata = userData;
}

bool Base::IsDraggable() { return m_dragAndDropPackage && m_dragAndDropPackage->draggable; }

// Stores the grab point relative to this control, so the offset does not depend on where the
// control sits in the canvas.
void Base::StartDragging(DragAndDrop::Package* package, int x, int y) {
    package->holdoffset = CanvasPosToLocal(Point(x, y));
    package->drawcontrol = this;
}

// Dropping moves the dragged control under this one. The drop is accepted even when there is no
// source control.
bool Base::HandleDrop(DragAndDrop::Package* package, int x, int y) {
    if (Base* source = DragDrop::SourceControl())
        source->SetParent(this);
    return true;
}

} // namespace Controls
} // namespace Gwen
