/*
 * Keeps the tree of controls and runs layout, drawing, hit tests and teardown over it. Controls
 * have two upward links: m_parent, used to find canvas, skin and coordinates, and m_actualParent,
 * the control whose list holds them, which differs when the parent has an inner panel. List order
 * is drawing order, so the last child lies on top. Changes only set flags through Invalidate and
 * Redraw; a later RecurseLayout pass places docked children and a DoRender pass draws them. The
 * inner bounds and tab links that a layout pass leaves behind serve Position and the canvas.
 */
#include <Gwen/Controls/Base.h>

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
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

namespace {

// Where `child` goes when it comes to the front of `siblings`: before the first sibling that keeps
// in front, or at the end when none does or the child keeps in front itself.
Base::List::iterator FrontPlace(Base::List& siblings, Base* child) {
    // With siblings A, B and T, where only T keeps in front, an ordinary child goes before T,
    // giving A, B, child, T. A child that keeps in front itself goes after T.
    if (child->GetKeepInFront())
        return siblings.end();
    return std::find_if(siblings.begin(), siblings.end(),
                        [child](Base* sibling) { return sibling != child && sibling->GetKeepInFront(); });
}

} // namespace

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
      m_includeInSize(true),
      m_keepInFront(false) {
    // m_parent is set before AddChild, which fills in only m_actualParent. If the parent has an
    // inner panel, the two links end up pointing to different controls.
    if (parent) {
        m_parent = parent;
        parent->AddChild(this);
    }
    Tooltip::Disable(this);
}

// The event comes first, while the tree links still work. The canvas must be asked to forget a
// pending delete before m_parent is cleared, because GetCanvas climbs through it.
Base::~Base() {
    destroyedEvent.Call(this);
    if (Canvas* canvas = GetCanvas())
        canvas->CancelDelayedDelete(this);
    // The children keep their parent pointer while they go, so that they still find their canvas
    // and skin through it.
    while (!m_children.empty()) {
        // Each child is taken off the list before it is deleted, since its destructor calls
        // RemoveChild on this control. That call then finds no list entry, and the loop never
        // reads a deleted child.
        Base* child = m_children.front();
        m_children.pop_front();
        delete child;
    }
    m_accelerators.clear();
    if (m_parent)
        m_parent->RemoveChild(this);
    m_parent = nullptr;
    m_actualParent = nullptr;
    // Input, drag and drop, the tooltip and the animations hold control pointers outside the tree,
    // so each is told to let go. Anim::Cancel also deletes this control's animations; one whose
    // Think is running is deleted after that Think returns.
    Input::ControlDeleted(this);
    DragDrop::ControlDeleted(this);
    Tooltip::Disable(this);
    Anim::Cancel(this);
}

// The canvas takes the request, so code still running inside the control can finish first. Outside
// a canvas's tree the call does nothing.
void Base::DelayedDelete() {
    if (Canvas* canvas = GetCanvas())
        canvas->AddDelayedDelete(this);
}

// Tree.

void Base::SetParent(Base* parent) {
    if (m_parent == parent)
        return;
    // The old parent drops the control before the link changes. m_actualParent stays null until
    // AddChild has found the list that really holds the control, which may be an inner panel's.
    if (m_parent)
        m_parent->RemoveChild(this);
    m_parent = parent;
    m_actualParent = nullptr;
    if (m_parent)
        m_parent->AddChild(this);
}

Canvas* Base::GetCanvas() { return m_parent ? m_parent->GetCanvas() : nullptr; }

// Looks through to the inner panel, if there is one. IsChild, NumChildren and GetChild read this
// control's own list instead, so their answers can differ from the list returned here.
Base::List& Base::GetChildren() { return m_innerPanel ? m_innerPanel->GetChildren() : m_children; }

bool Base::IsChild(Base* child) { return std::find(m_children.begin(), m_children.end(), child) != m_children.end(); }

unsigned int Base::NumChildren() { return static_cast<unsigned int>(m_children.size()); }

Base* Base::GetChild(unsigned int index) {
    // An index past the end gives null. The list is walked from the front, so a call costs time in
    // proportion to the index.
    if (index >= NumChildren())
        return nullptr;
    auto it = m_children.begin();
    std::advance(it, index);
    return *it;
}

bool Base::SizeToChildren(bool width, bool height) {
    // Child edges are measured from this control's origin, so left and top padding are already in
    // them and only right and bottom are added. A rightmost edge of 25 with right padding 3 gives
    // a width of 28.
    const Point size = ChildrenSize();
    const int w = size.x + m_padding.right;
    const int h = size.y + m_padding.bottom;
    return SetSize(width ? w : Width(), height ? h : Height());
}

// Gives the furthest right and bottom edges of the children that are shown and count towards the
// size. Without such a child, or with edges at negative positions, the result stays 0, 0.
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

// Searches depth first: a match nested under an earlier child wins over a later direct child.
// Unnamed controls never match, even when the name searched for is empty.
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

// Appends to the caller's list without clearing it. A control already in the list is counted but
// not added again, so the result can exceed the number of new entries.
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
    // A missing child and a child with an empty value both give an empty string.
    return child ? child->GetValue() : std::string();
}

// Children list.

void Base::AddChild(Base* child) {
    // The child goes into the inner panel's list and gets the panel as m_actualParent, while its
    // m_parent still names this control. The coordinate methods below depend on that split.
    if (m_innerPanel) {
        m_innerPanel->AddChild(child);
        return;
    }
    m_children.insert(FrontPlace(m_children, child), child);
    // The hook runs with the child already in the list but before m_actualParent is set. For a
    // child coming from the constructor or SetParent, SendToBack and BringToFront return without
    // effect during the hook.
    OnChildAdded(child);
    child->m_actualParent = this;
}

void Base::RemoveChild(Base* child) {
    // The link is cleared first when the inner panel itself goes, so the panel is not asked to
    // remove itself. Otherwise the panel is asked too, as it may be the one holding the child.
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
    // The front of the list is drawn first and so lies beneath the rest. A control already there
    // returns early and causes no new layout.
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
    const List::iterator at = std::find(siblings.begin(), siblings.end(), this);
    const List::iterator place = FrontPlace(siblings, this);
    if (at == siblings.end()) {
        siblings.insert(place, this);
    } else {
        // With A, B and T, where T keeps in front, B already stands right before its place and
        // nothing changes. A is moved to give B, A, T. The splice relinks the node without making
        // a new one.
        if (std::next(at) == place)
            return;
        siblings.splice(place, siblings, at);
    }
    InvalidateParent();
    Redraw();
}

void Base::SetKeepInFront(bool keep) {
    m_keepInFront = keep;
    // Cleared, it comes down beneath those that still keep in front, which thus stay together at
    // the front of the siblings.
    BringToFront();
}

// With behind false the control goes just before the other in the list and is drawn under it; with
// behind true it goes just after and is drawn over it. From A, B, C, moving C next to A gives C,
// A, B or A, C, B.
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
    // A parent's inner panel is not on the m_parent chain, so its offset is added by hand. Point 2
    // in a control at x 10, inside a panel at 5 of a parent at 100 under the top control, becomes
    // 12, 17, then 117. The top control's own position is not added.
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
    // The inverse of LocalPosToCanvas: the parent converts first, then this control's position and
    // any inner panel's are subtracted. In the same example 117 becomes 17, 7, then 2.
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
    // Docked children are placed by the parent's layout pass, so the parent needs a new layout as
    // well as this control.
    Invalidate();
    InvalidateParent();
}

// Geometry.

bool Base::SetBounds(int x, int y, int w, int h) {
    // Unchanged bounds return false and call no hook. Layout sets docked bounds on every pass, so
    // without this check each pass would mark controls for redrawing again.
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
        // The bounds at scale 1 are kept as floats for SetScale to start from. At scale 2, an x of
        // 100 is stored as 50.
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
    // The parent's margin is the border and this control's padding adds distance to it. The right
    // and bottom checks come last and win: in a parent 100 wide without margin or padding, a
    // control 30 wide sent to 90 lands at 70, and one 120 wide lands at -20.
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
    // Coordinates are local and the far edges are outside: with width 10, x 9 hits and x 10
    // misses. A child's part outside its parent cannot be hit.
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return nullptr;
    // Walks backwards because the last child is drawn on top. A control with mouse input off can
    // still yield a child; otherwise its null lets the search go on to siblings beneath it.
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
    // Bounds are computed from the unscaled floats, which stay untouched here, so truncation does
    // not build up. A width of 15 becomes 22 at scale 1.5 and returns to 15 at scale 1.
    m_scale = scale;
    const Rect old = m_bounds;
    m_bounds = Rect(static_cast<int>(m_unscaledBounds[0] * scale), static_cast<int>(m_unscaledBounds[1] * scale),
                    static_cast<int>(m_unscaledBounds[2] * scale), static_cast<int>(m_unscaledBounds[3] * scale));
    if (m_bounds != old)
        OnBoundsChanged(old);
}

void Base::OnBoundsChanged(Rect oldBounds) {
    // The parent hears of the change first. A plain move needs no new layout of the contents, only
    // a size change does. The event comes last, when the render bounds already match the new size.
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
    // These are the bounds left by the parent's last layout pass, after docked children took their
    // share. Later flags win, so CenterH overrides Left and Right, and an axis without a flag
    // keeps its position. In an inner width of 200 starting at 0, a control 50 wide is centred at
    // 75.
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
    // Reached when neither this control nor an ancestor has a skin. The default failure handler
    // aborts, so null is returned only if an installed handler returns. FindSkin makes the same
    // climb without the assertion.
    AssertCheck(false, "Base::GetSkin Returning NULL!\n");
    return nullptr;
}

Skin::Base* Base::FindSkin() {
    if (m_skin)
        return m_skin;
    return m_parent ? m_parent->FindSkin() : nullptr;
}

void Base::SetSkin(Skin::Base* skin, bool doChildren) {
    // Setting the skin a control already has ends here, so its children are not visited even with
    // doChildren.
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
    // Apart from an active tooltip, a hidden control is left by RecurseLayout before this flag is
    // cleared. The request therefore waits until the control is shown.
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
    // The mark climbs the m_parent chain, because an ancestor's cached texture may contain this
    // control's pixels.
    m_cacheTextureDirty = true;
    if (m_parent)
        m_parent->Redraw();
}

void Base::UpdateCursor() { Platform::SetCursor(m_cursor); }

// Only flags are set; the work waits for the next RecurseLayout. Unlike Redraw, this does not
// climb to the parent, which is what InvalidateParent is for.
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
    // Children added through AddChild sit one level down when there is an inner panel. This
    // reaches them even when the call is not recursive.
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
    // A size change invalidates the control and so leads back here, which gives a caching control
    // its chance to have a texture made for the new size.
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
    // A tooltip is laid out through its owner and only while it shows, so its size is ready before
    // it is drawn.
    if (m_toolTip && Tooltip::TooltipActive(this) && m_toolTip->NeedsLayout())
        m_toolTip->RecurseLayout(skin);
    if (m_needsLayout) {
        // Cleared before Layout runs, so that an Invalidate made during Layout survives and asks
        // for another pass.
        m_needsLayout = false;
        Layout(skin);
    }

    // The room for docking, in this control's own coordinates. It starts as the whole control less
    // padding, and each docked child takes a strip from it.
    Rect bounds = m_renderBounds;
    bounds.x += m_padding.left;
    bounds.w -= m_padding.left + m_padding.right;
    bounds.y += m_padding.top;
    bounds.h -= m_padding.top + m_padding.bottom;

    for (auto it = m_children.begin(); it != m_children.end();) {
        // The iterator moves on before the child is used, so the walk survives that child leaving
        // the list during its own layout.
        Base* child = *it++;
        if (child->IsHidden())
            continue;
        const int dock = child->GetDock();
        // Pos::Fill is 128, the top bit of a byte, so the cast turns it into -128. A child with
        // Fill and an edge flag is therefore treated as Fill alone.
        if (static_cast<signed char>(dock) < 0)
            continue; // filled below, once the room left is known
        const Margin& m = child->GetMargin();
        // List order decides who gets the corners. In a room of 200 by 100, a Top child 20 high
        // takes the full width and leaves y 20 and height 80; a Left child 50 wide after it is 80
        // high and leaves x 50 and width 150.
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
            // Right and Bottom children are placed from the far edge, so only the size of the room
            // shrinks and its origin stays.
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

    // Stored before the fill children are placed, as they do not reduce the room. Position reads
    // it for children placed by flags.
    m_innerBounds = bounds;

    // All fill children get the same remaining rectangle, so several of them overlap. A hidden one
    // is given its bounds too, though its own layout returns early.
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
    // Children reach this before their parent. Starting from null links with tabable A, B, C and B
    // focused: A becomes first, next and previous; B leaves previous alone and clears next; C
    // becomes next. The result is first A, previous A, next C.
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
    // Runs before drawing, so a child skipped as hidden by its parent gets no Think by this path.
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
    // The caching control draws at the origin of its own texture, so offset and clip start afresh.
    // Controls below it add their position to what is already set.
    if (this == master) {
        render->SetRenderOffset(Point(0, 0));
        render->SetClipRegion(GetBounds());
    } else {
        render->AddRenderOffset(GetBounds());
        render->AddClipRegion(GetBounds());
    }
    // With an up-to-date texture the whole subtree is skipped and the stored picture is used.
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
            // Only a control with its own texture clears its mark. The others stay dirty, so they
            // are drawn again whenever the texture around them is renewed.
            m_cacheTextureDirty = false;
        }
        render->EndClip();
    }
    // Clip and offset return to the caller's values before the texture is drawn, since it is
    // placed in the caller's coordinates.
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
    // Drawn after the offset is set but before this control's clip, so it may reach outside the
    // bounds, as a shadow would.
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
    // The caller's clip is back before RenderOver and the focus mark, so they lie over the
    // children and may pass the control's edge. The offset is restored last because both still
    // draw in local coordinates.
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

// Animations.

void Base::AnimateWidthIn(float length, float delay, float ease) {
    // The present width is read as the amount to grow before SetWidth(0) clears it, so the two
    // lines cannot be swapped. From 0 to 80 at half time, an ease of 1 gives 40, while a negative
    // ease gives progress 0.25 and so 20. Anim deletes the animation when it finishes or is
    // cancelled.
    Anim::Add(this, new Anim::Size::Width(0, Width(), false, length, delay, ease));
    SetWidth(0);
}

void Base::AnimateHeightIn(float length, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Height(0, Height(), false, length, delay, ease));
    SetHeight(0);
}

void Base::AnimateWidthOut(float length, bool hide, float delay, float ease) {
    // The negative change brings the width down to 0. The control stays shown while it shrinks;
    // hide is applied at the end, and with false it remains shown at width 0.
    Anim::Add(this, new Anim::Size::Width(Width(), -Width(), hide, length, delay, ease));
}

void Base::AnimateHeightOut(float length, bool hide, float delay, float ease) {
    Anim::Add(this, new Anim::Size::Height(Height(), -Height(), hide, length, delay, ease));
}

} // namespace Controls
} // namespace Gwen
