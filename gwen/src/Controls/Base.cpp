#include <Gwen/Controls/Base.h>

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>
#include <Gwen/Tooltip.h>
#include <Gwen/Utility.h>

#include <algorithm>

namespace Gwen {
namespace Controls {

Base::Base(Base* parent, const std::string& name)
    : m_parent(nullptr),
      m_innerPanel(nullptr),
      m_actualParent(nullptr),
      m_toolTip(nullptr),
      m_skin(nullptr),
      m_bounds(0, 0, 10, 10),
      m_name(name),
      m_navigationRoot(false),
      m_restrictToParent(false),
      m_disabled(false),
      m_hidden(false),
      m_mouseInputEnabled(true),
      m_keyboardInputEnabled(false),
      m_navigable(false),
      m_drawBackground(true),
      m_dock(0),
      m_cursor(CursorType::Normal),
      m_tabable(false),
      m_scale(1.0f),
      m_unscaledBounds{0, 0, 0, 0},
      m_needsLayout(true),
      m_cacheTextureDirty(true),
      m_cacheToTexture(false),
      m_includeInSize(true) {
    if (parent) {
        m_parent = parent;
        parent->AddChild(this);
    }
    Tooltip::Disable(this);
}

Base::~Base() {
    destroyedEvent.Call(this);
    if (Canvas* canvas = GetCanvas())
        canvas->CancelDelayedDelete(this);
    // The children keep their parent pointer while they go, so that they still find their canvas
    // and skin through it.
    while (!m_children.empty()) {
        Base* child = m_children.front();
        m_children.pop_front();
        delete child;
    }
    m_accelerators.clear();
    if (m_parent)
        m_parent->RemoveChild(this);
    m_parent = nullptr;
    m_actualParent = nullptr;
    Input::ControlDeleted(this);
    DragDrop::ControlDeleted(this);
    Tooltip::Disable(this);
    Anim::Cancel(this);
}

void Base::DelayedDelete() {
    if (Canvas* canvas = GetCanvas())
        canvas->AddDelayedDelete(this);
}

// Tree.

void Base::SetParent(Base* parent) {
    if (m_parent == parent)
        return;
    if (m_parent)
        m_parent->RemoveChild(this);
    m_parent = parent;
    m_actualParent = nullptr;
    if (m_parent)
        m_parent->AddChild(this);
}

Canvas* Base::GetCanvas() { return m_parent ? m_parent->GetCanvas() : nullptr; }

Base::List& Base::GetChildren() { return m_innerPanel ? m_innerPanel->GetChildren() : m_children; }

bool Base::IsChild(Base* child) { return std::find(m_children.begin(), m_children.end(), child) != m_children.end(); }

unsigned int Base::NumChildren() { return static_cast<unsigned int>(m_children.size()); }

Base* Base::GetChild(unsigned int index) {
    if (index >= NumChildren())
        return nullptr;
    auto it = m_children.begin();
    std::advance(it, index);
    return *it;
}

bool Base::SizeToChildren(bool width, bool height) {
    const Point size = ChildrenSize();
    const int w = size.x + m_padding.right;
    const int h = size.y + m_padding.bottom;
    return SetSize(width ? w : Width(), height ? h : Height());
}

Point Base::ChildrenSize() {
    Point size;
    for (Base* child : m_children) {
        if (child->IsHidden() || !child->GetIncludeInSize())
            continue;
        size.x = std::max(size.x, child->Right());
        size.y = std::max(size.y, child->Bottom());
    }
    return size;
}

Base* Base::FindChildByName(const std::string& name, bool recursive) {
    for (Base* child : m_children) {
        if (!child->GetName().empty() && child->GetName() == name)
            return child;
        if (recursive) {
            if (Base* found = child->FindChildByName(name, true))
                return found;
        }
    }
    return nullptr;
}

Base::List Base::GetNamedChildren(const std::string& name, bool recursive) {
    List list;
    GetNamedChildren(list, name, recursive);
    return list;
}

int Base::GetNamedChildren(List& list, const std::string& name, bool recursive) {
    int found = 0;
    for (Base* child : m_children) {
        if (!child->GetName().empty() && child->GetName() == name) {
            if (std::find(list.begin(), list.end(), child) == list.end())
                list.push_back(child);
            ++found;
        }
        if (recursive)
            found += child->GetNamedChildren(list, name, true);
    }
    return found;
}

std::string Base::GetChildValue(const std::string& name) {
    Base* child = FindChildByName(name, true);
    return child ? child->GetValue() : std::string();
}

// Children list.

void Base::AddChild(Base* child) {
    if (m_innerPanel) {
        m_innerPanel->AddChild(child);
        return;
    }
    m_children.push_back(child);
    OnChildAdded(child);
    child->m_actualParent = this;
}

void Base::RemoveChild(Base* child) {
    if (child == m_innerPanel)
        m_innerPanel = nullptr;
    if (m_innerPanel)
        m_innerPanel->RemoveChild(child);
    m_children.remove(child);
    OnChildRemoved(child);
}

void Base::RemoveAllChildren() {
    while (!m_children.empty())
        RemoveChild(m_children.front());
}

void Base::SendToBack() {
    if (!m_actualParent)
        return;
    List& siblings = m_actualParent->m_children;
    if (!siblings.empty() && siblings.front() == this)
        return;
    siblings.remove(this);
    siblings.push_front(this);
    InvalidateParent();
}

void Base::BringToFront() {
    if (!m_actualParent)
        return;
    List& siblings = m_actualParent->m_children;
    if (!siblings.empty() && siblings.back() == this)
        return;
    siblings.remove(this);
    siblings.push_back(this);
    InvalidateParent();
    Redraw();
}

void Base::BringNextToControl(Base* control, bool behind) {
    if (!m_actualParent)
        return;
    List& siblings = m_actualParent->m_children;
    siblings.remove(this);
    auto it = std::find(siblings.begin(), siblings.end(), control);
    if (it == siblings.end() || (behind && std::next(it) == siblings.end())) {
        // Back where it was at the end of the list, then moved to the front of the drawing.
        siblings.push_back(this);
        InvalidateParent();
        Redraw();
        return;
    }
    if (behind)
        ++it;
    siblings.insert(it, this);
    InvalidateParent();
}

bool Base::IsFirstChild() {
    return m_parent && !m_parent->m_children.empty() && m_parent->m_children.front() == this;
}

// Coordinates and docking.

Point Base::LocalPosToCanvas(const Point& point) {
    if (!m_parent)
        return point;
    Point p(point.x + X(), point.y + Y());
    Base* inner = m_parent->m_innerPanel;
    if (inner && inner->IsChild(this)) {
        p.x += inner->X();
        p.y += inner->Y();
    }
    return m_parent->LocalPosToCanvas(p);
}

Point Base::CanvasPosToLocal(const Point& point) {
    if (!m_parent)
        return point;
    Point p = m_parent->CanvasPosToLocal(point);
    p.x -= X();
    p.y -= Y();
    Base* inner = m_parent->m_innerPanel;
    if (inner && inner->IsChild(this)) {
        p.x -= inner->X();
        p.y -= inner->Y();
    }
    return p;
}

void Base::SetDock(int dock) {
    if (m_dock == dock)
        return;
    m_dock = dock;
    Invalidate();
    InvalidateParent();
}

// Geometry.

bool Base::SetBounds(int x, int y, int w, int h) {
    if (m_bounds.x == x && m_bounds.y == y && m_bounds.w == w && m_bounds.h == h)
        return false;
    const Rect old = m_bounds;
    m_bounds = Rect(x, y, w, h);
    if (m_scale == 1.0f) {
        m_unscaledBounds[0] = static_cast<float>(x);
        m_unscaledBounds[1] = static_cast<float>(y);
        m_unscaledBounds[2] = static_cast<float>(w);
        m_unscaledBounds[3] = static_cast<float>(h);
    } else {
        const float inverse = 1.0f / m_scale;
        m_unscaledBounds[0] = x * inverse;
        m_unscaledBounds[1] = y * inverse;
        m_unscaledBounds[2] = w * inverse;
        m_unscaledBounds[3] = h * inverse;
    }
    OnBoundsChanged(old);
    return true;
}

void Base::SetPadding(const Padding& padding) {
    if (m_padding == padding)
        return;
    m_padding = padding;
    Invalidate();
    InvalidateParent();
}

void Base::SetMargin(const Margin& margin) {
    if (m_margin == margin)
        return;
    m_margin = margin;
    Invalidate();
    InvalidateParent();
}

void Base::MoveTo(int x, int y) {
    if (m_restrictToParent && m_parent) {
        const Margin& pm = m_parent->GetMargin();
        if (x - m_padding.left < pm.left)
            x = pm.left + m_padding.left;
        if (y - m_padding.top < pm.top)
            y = pm.top + m_padding.top;
        if (x + Width() + m_padding.right > m_parent->Width() - pm.right)
            x = m_parent->Width() - pm.right - m_padding.right - Width();
        if (y + Height() + m_padding.bottom > m_parent->Height() - pm.bottom)
            y = m_parent->Height() - pm.bottom - m_padding.bottom - Height();
    }
    SetBounds(x, y, Width(), Height());
}

Base* Base::GetControlAt(int x, int y, bool onlyIfMouseEnabled) {
    if (IsHidden())
        return nullptr;
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        Base* child = *it;
        if (Base* found = child->GetControlAt(x - child->X(), y - child->Y(), onlyIfMouseEnabled))
            return found;
    }
    if (onlyIfMouseEnabled && !GetMouseInputEnabled())
        return nullptr;
    return this;
}

void Base::SetScale(float scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    const Rect old = m_bounds;
    m_bounds = Rect(static_cast<int>(m_unscaledBounds[0] * scale), static_cast<int>(m_unscaledBounds[1] * scale),
                    static_cast<int>(m_unscaledBounds[2] * scale), static_cast<int>(m_unscaledBounds[3] * scale));
    if (m_bounds != old)
        OnBoundsChanged(old);
}

void Base::OnBoundsChanged(Rect oldBounds) {
    if (m_parent)
        m_parent->OnChildBoundsChanged(oldBounds, this);
    if (m_bounds.w != oldBounds.w || m_bounds.h != oldBounds.h)
        Invalidate();
    Redraw();
    UpdateRenderBounds();
    boundsChangedEvent.Call(this);
}

void Base::OnScaleChanged() {
    for (Base* child : m_children)
        child->OnScaleChanged();
}

void Base::UpdateRenderBounds() { m_renderBounds = Rect(0, 0, m_bounds.w, m_bounds.h); }

void Base::Position(int flags, int xPadding, int yPadding) {
    // Controls call it once they are in a tree; without a parent there is nothing to place in.
    if (!m_parent)
        return;
    const Rect& inner = m_parent->GetInnerBounds();
    int x = X();
    int y = Y();
    if (flags & Pos::Left)
        x = inner.x + m_margin.left + xPadding;
    if (flags & Pos::Right)
        x = inner.x + inner.w - m_margin.right - xPadding - Width();
    if (flags & Pos::CenterH)
        x = inner.x + static_cast<int>((inner.w - Width()) * 0.5f);
    if (flags & Pos::Top)
        y = inner.y + yPadding;
    if (flags & Pos::Bottom)
        y = inner.y + inner.h - yPadding - Height();
    if (flags & Pos::CenterV)
        y = inner.y + static_cast<int>((inner.h - Height()) * 0.5f);
    SetPos(x, y);
}

// Skin and state.

Skin::Base* Base::GetSkin() {
    if (m_skin)
        return m_skin;
    if (m_parent)
        return m_parent->GetSkin();
    AssertCheck(false, "Base::GetSkin Returning NULL!\n");
    return nullptr;
}

Skin::Base* Base::FindSkin() {
    if (m_skin)
        return m_skin;
    return m_parent ? m_parent->FindSkin() : nullptr;
}

void Base::SetSkin(Skin::Base* skin, bool doChildren) {
    if (m_skin == skin)
        return;
    m_skin = skin;
    Invalidate();
    Redraw();
    OnSkinChanged(skin);
    if (doChildren) {
        for (Base* child : m_children)
            child->SetSkin(skin, true);
    }
}

void Base::SetHidden(bool hidden) {
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    Invalidate();
    Redraw();
}

bool Base::IsVisible() const {
    if (IsHidden())
        return false;
    return m_parent ? m_parent->IsVisible() : true;
}

void Base::SetDisabled(bool disabled) {
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    Redraw();
}

void Base::Redraw() {
    UpdateColours();
    m_cacheTextureDirty = true;
    if (m_parent)
        m_parent->Redraw();
}

void Base::UpdateCursor() { Platform::SetCursor(m_cursor); }

void Base::Invalidate() {
    m_needsLayout = true;
    m_cacheTextureDirty = true;
    if (m_innerPanel)
        m_innerPanel->Invalidate();
}

void Base::InvalidateParent() {
    if (m_parent)
        m_parent->Invalidate();
}

void Base::InvalidateChildren(bool recursive) {
    for (Base* child : m_children) {
        child->Invalidate();
        if (recursive)
            child->InvalidateChildren(true);
    }
    if (m_innerPanel) {
        for (Base* child : m_innerPanel->m_children) {
            child->Invalidate();
            if (recursive)
                child->InvalidateChildren(true);
        }
    }
}

// Layout.

void Base::LayoutNow(Skin::Base* skin) { Layout(skin ? skin : GetSkin()); }

void Base::Layout(Skin::Base* skin) {
    if (!skin || !skin->GetRender())
        return;
    Renderer::ICacheToTexture* cache = skin->GetRender()->GetCTT();
    if (cache && ShouldCacheToTexture())
        cache->CreateControlCacheTexture(this);
}

void Base::RecurseLayout(Skin::Base* skin) {
    if (m_skin)
        skin = m_skin;
    // A hidden tooltip is still laid out while its owner's tooltip shows.
    if (IsHidden() && !(m_parent && Tooltip::TooltipActive(m_parent)))
        return;
    if (m_toolTip && Tooltip::TooltipActive(this) && m_toolTip->NeedsLayout())
        m_toolTip->RecurseLayout(skin);
    if (m_needsLayout) {
        m_needsLayout = false;
        Layout(skin);
    }

    Rect bounds = m_renderBounds;
    bounds.x += m_padding.left;
    bounds.w -= m_padding.left + m_padding.right;
    bounds.y += m_padding.top;
    bounds.h -= m_padding.top + m_padding.bottom;

    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        if (child->IsHidden())
            continue;
        const int dock = child->GetDock();
        if (static_cast<signed char>(dock) < 0)
            continue; // filled below, once the room left is known
        const Margin& m = child->GetMargin();
        if (dock & Pos::Top) {
            child->SetBounds(bounds.x + m.left, bounds.y + m.top, bounds.w - m.left - m.right, child->Height());
            const int height = m.top + m.bottom + child->Height();
            bounds.y += height;
            bounds.h -= height;
        }
        if (dock & Pos::Left) {
            child->SetBounds(bounds.x + m.left, bounds.y + m.top, child->Width(), bounds.h - m.top - m.bottom);
            const int width = m.left + m.right + child->Width();
            bounds.x += width;
            bounds.w -= width;
        }
        if (dock & Pos::Right) {
            child->SetBounds(bounds.x + bounds.w - m.right - child->Width(), bounds.y + m.top, child->Width(),
                             bounds.h - m.top - m.bottom);
            bounds.w -= m.left + m.right + child->Width();
        }
        if (dock & Pos::Bottom) {
            child->SetBounds(bounds.x + m.left, bounds.y + bounds.h - m.bottom - child->Height(),
                             bounds.w - m.left - m.right, child->Height());
            bounds.h -= m.top + m.bottom + child->Height();
        }
        child->RecurseLayout(skin);
    }

    m_innerBounds = bounds;

    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        if (!(child->GetDock() & Pos::Fill))
            continue;
        const Margin& m = child->GetMargin();
        child->SetBounds(bounds.x + m.left, bounds.y + m.top, bounds.w - m.left - m.right,
                         bounds.h - m.top - m.bottom);
        child->RecurseLayout(skin);
    }

    PostLayout(skin);

    Canvas* canvas = GetCanvas();
    if (canvas && IsTabable() && !IsDisabled()) {
        if (!canvas->FirstTab)
            canvas->FirstTab = this;
        if (!canvas->NextTab)
            canvas->NextTab = this;
        // Until the focused control is passed, every tabable control is the one before it.
        if (canvas->NextTab == canvas->FirstTab && !HasFocus())
            canvas->PrevTab = this;
    }
    // The next tabable control laid out after the focused one becomes the next tab.
    if (canvas && HasFocus())
        canvas->NextTab = nullptr;
}

// Drawing.

void Base::DoRender(Skin::Base* skin) {
    if (m_skin)
        skin = m_skin;
    if (!skin)
        return;
    Think();
    Renderer::Base* render = skin->GetRender();
    if (render->GetCTT() && ShouldCacheToTexture()) {
        DoCacheRender(skin, this);
        return;
    }
    RenderRecursive(skin, GetBounds(), GetBounds());
}

void Base::DoCacheRender(Skin::Base* skin, Base* master) {
    Renderer::Base* render = skin->GetRender();
    Renderer::ICacheToTexture* cache = render->GetCTT();
    if (!cache)
        return;
    const Point oldOffset = render->GetRenderOffset();
    const Rect oldClip = render->ClipRegion();
    if (this == master) {
        render->SetRenderOffset(Point(0, 0));
        render->SetClipRegion(GetBounds());
    } else {
        render->AddRenderOffset(GetBounds());
        render->AddClipRegion(GetBounds());
    }
    if (m_cacheTextureDirty && render->ClipRegionVisible()) {
        render->StartClip();
        if (ShouldCacheToTexture())
            cache->SetupCacheTexture(this);
        Render(skin);
        for (auto it = m_children.begin(); it != m_children.end();) {
            Base* child = *it++;
            if (!child->IsHidden())
                child->DoCacheRender(skin, master);
        }
        if (ShouldCacheToTexture()) {
            cache->FinishCacheTexture(this);
            m_cacheTextureDirty = false;
        }
        render->EndClip();
    }
    render->SetClipRegion(oldClip);
    render->StartClip();
    render->SetRenderOffset(oldOffset);
    cache->DrawCachedControlTexture(this);
    render->EndClip();
}

void Base::RenderRecursive(Skin::Base* skin, const Rect& bounds, const Rect& inner) {
    Renderer::Base* render = skin->GetRender();
    const Point oldOffset = render->GetRenderOffset();
    render->AddRenderOffset(bounds);
    RenderUnder(skin);

    const Rect oldClip = render->ClipRegion();
    if (ShouldClip()) {
        render->AddClipRegion(bounds);
        if (!render->ClipRegionVisible()) {
            // Clipped away: neither the control nor its children are drawn.
            render->SetRenderOffset(oldOffset);
            render->SetClipRegion(oldClip);
            return;
        }
    }
    render->StartClip();
    Render(skin);

    Point innerOffset;
    if (HasInnerClip()) {
        innerOffset = render->GetRenderOffset();
        render->AddRenderOffset(inner);
        render->AddClipRegion(inner);
        render->StartClip();
    }
    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        if (!child->IsHidden())
            child->DoRender(skin);
    }
    if (HasInnerClip()) {
        render->EndClip();
        render->SetRenderOffset(innerOffset);
    }

    render->EndClip();
    render->SetClipRegion(oldClip);
    render->StartClip();
    RenderOver(skin);
    RenderFocus(skin);
    render->EndClip();
    render->SetRenderOffset(oldOffset);
}

void Base::RenderFocus(Skin::Base* skin) {
    if (HasFocus() && IsTabable())
        skin->DrawKeyboardHighlight(this, GetRenderBounds(), 3);
}

// Mouse, hover and touch.

bool Base::OnMouseWheeled(int delta) { return m_actualParent ? m_actualParent->OnMouseWheeled(delta) : false; }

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
    Input::SetKeyRepeatTarget(target);
    Redraw();
    return true;
}

bool Base::HasFocus() { return Input::GetKeyboardFocus() == this; }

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

bool Base::CanNavigateTo() {
    return GetKeyboardInputEnabled() && IsNavigable() && !IsDisabled() && IsVisible();
}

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

Base* Base::FindNavigationTarget(int direction, Base* root) {
    if (!root)
        root = GetNavigationRoot();
    if (!root)
        return nullptr;
    const Point p = LocalPosToCanvas(Point(0, 0));
    const Rect from(p.x, p.y, Width(), Height());
    NavigationCandidates candidates;
    root->CollectNavigationCandidates(direction, from, candidates);
    if (candidates.empty())
        return nullptr;
    if (candidates.size() > 1 && direction >= Navigate::Up && direction <= Navigate::Left) {
        const bool acrossIsX = direction == Navigate::Up || direction == Navigate::Down;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [acrossIsX](const NavigationCandidate& a, const NavigationCandidate& b) {
                             return acrossIsX ? a.x < b.x : a.y < b.y;
                         });
    }
    return candidates.front().control;
}

void Base::CollectNavigationCandidates(int direction, const Rect& s, NavigationCandidates& candidates) {
    for (Base* child : m_children) {
        if (child->CanNavigateTo()) {
            const Point p = child->LocalPosToCanvas(Point(0, 0));
            const int w = child->Width();
            const int h = child->Height();
            bool known = true;
            Point reference, point;
            int gap = 0;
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
        child->CollectNavigationCandidates(direction, s, candidates);
    }
}

// Tooltips and menus.

void Base::SetToolTip(Base* tooltip) {
    m_toolTip = tooltip;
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
    tip->SetPadding(Padding(static_cast<int>(3 * scale), static_cast<int>(3 * scale), static_cast<int>(5 * scale),
                            static_cast<int>(5 * scale)));
    tip->SetAlignment(Pos::Center);
    tip->SizeToContents();
    const int limit = static_cast<int>(300 * scale);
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
    for (auto it = m_children.begin(); it != m_children.end();) {
        Base* child = *it++;
        child->CloseMenus();
    }
}

// Accelerators.

void Base::AddAcceleratorEntry(const std::string& accelerator, Event::ControlCallback callback,
                               Event::Handler* handler) {
    std::unique_ptr<Event::HandlerList> list(new Event::HandlerList);
    list->AddEntry(handler ? handler : this, callback, nullptr, nullptr, Event::Packet());
    std::string key = accelerator;
    StringUtil::ToUpper(key);
    StringUtil::Strip(key, " ");
    m_accelerators[key] = std::move(list);
}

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
    if (!m_dragAndDropPackage)
        m_dragAndDropPackage.reset(new DragAndDrop::Package);
    m_dragAndDropPackage->draggable = draggable;
    m_dragAndDropPackage->name = name;
    m_dragAndDropPackage->userdata = userData;
}

bool Base::IsDraggable() { return m_dragAndDropPackage && m_dragAndDropPackage->draggable; }

void Base::StartDragging(DragAndDrop::Package* package, int x, int y) {
    package->holdoffset = CanvasPosToLocal(Point(x, y));
    package->drawcontrol = this;
}

bool Base::HandleDrop(DragAndDrop::Package* package, int x, int y) {
    if (Base* source = DragDrop::SourceControl())
        source->SetParent(this);
    return true;
}

// Animations.

void Base::AnimateWidthIn(float length, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Width(0, Width(), false, length, delay, ease));
    SetWidth(0);
}

void Base::AnimateHeightIn(float length, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Height(0, Height(), false, length, delay, ease));
    SetHeight(0);
}

void Base::AnimateWidthOut(float length, bool hide, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Width(Width(), -Width(), hide, length, delay, ease));
}

void Base::AnimateHeightOut(float length, bool hide, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Height(Height(), -Height(), hide, length, delay, ease));
}

} // namespace Controls
} // namespace Gwen
