/*
 * Keeps a scroll position as an amount from 0 to 1 and ties it to the pixel position of a
 * draggable bar in a track. The base class holds the amount, the content sizes and the pressed
 * state of the track, while the vertical and horizontal classes turn them into pixels along their
 * own axis. A drag goes from pixels to amount, whereas nudges and layout go from amount to pixels,
 * and forceUpdate tells the two directions apart. Layout must size the bar before placing it,
 * because the room it can travel depends on its length.
 */
#include <Gwen/Controls/ScrollBar.h>

#include <Gwen/Input.h>
#include <Gwen/Skin.h>

#include <algorithm>

namespace Gwen {

namespace ControlsInternal {

const Controls::Identifier ScrollBarBar::ClassIdentifier = "ControlsInternal::Dragger:ScrollBarBar";
const Controls::Identifier ScrollBarButton::ClassIdentifier = "Controls::Button:ScrollBarButton";

ScrollBarBar::ScrollBarBar(Controls::Base* parent, const std::string& name)
    : Dragger(parent, name), m_horizontal(false) {
    // The bar is its own drag target, so dragging moves the bar itself, and the restriction keeps
    // it inside the scroll bar.
    SetTarget(this);
    SetRestrictToParent(true);
}

// Answers to its own identifier first and then asks the base class, so a cast to an ancestor type
// succeeds too.
Controls::Base* ScrollBarBar::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Dragger::DynamicCast(identifier);
}

void ScrollBarBar::Render(Skin::Base* skin) { skin->DrawScrollBarBar(this, m_held, IsHovered(), m_horizontal); }

void ScrollBarBar::OnMouseMoved(int x, int y, int deltaX, int deltaY) {
    Dragger::OnMouseMoved(x, y, deltaX, deltaY);
    // Only a held bar changes the scroll position; plain hovering needs no new layout of the
    // parent.
    if (m_held)
        InvalidateParent();
}

void ScrollBarBar::OnMouseClickLeft(int x, int y, bool down) {
    Dragger::OnMouseClickLeft(x, y, down);
    InvalidateParent();
}

void ScrollBarBar::Layout(Skin::Base* skin) {
    Dragger::Layout(skin);
    // Placed again so that the restriction to the scroll bar holds after a resize.
    MoveTo(X(), Y());
}

ScrollBarButton::ScrollBarButton(Controls::Base* parent, const std::string& name)
    : Controls::Button(parent, name), m_direction(Pos::Top) {}

Controls::Base* ScrollBarButton::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Controls::Button::DynamicCast(identifier);
}

void ScrollBarButton::Render(Skin::Base* skin) {
    skin->DrawScrollButton(this, m_direction, IsDepressed(), IsHovered(), IsDisabled());
}

} // namespace ControlsInternal

namespace Controls {

namespace {

// The share of the content that is visible; 1 (all of it) when there is no content, so that an
// empty scroll bar hides its bar instead of dividing by nothing.
float visibleShare(float viewable, float content) {
    if (content <= 0)
        return 1.0f;
    return std::min(std::max(viewable / content, 0.0f), 1.0f);
}

// Part of whole, kept within 0 to 1. Unlike visibleShare it gives 0 for an empty whole, so a track
// with no room to travel reads as scrolled to the start.
float share(float part, float whole) {
    if (whole <= 0)
        return 0.0f;
    return std::min(std::max(part / whole, 0.0f), 1.0f);
}

} // namespace

const Identifier BaseScrollBar::ClassIdentifier = "Base:BaseScrollBar";
const Identifier VerticalScrollBar::ClassIdentifier = "BaseScrollBar:VerticalScrollBar";
const Identifier HorizontalScrollBar::ClassIdentifier = "BaseScrollBar:HorizontalScrollBar";

BaseScrollBar::BaseScrollBar(Base* parent, const std::string& name)
    : Base(parent, name), m_depressed(false), m_scrolledAmount(0), m_contentSize(0), m_viewableContentSize(0),
      m_nudgeAmount(20.0f) {
    // Button 0 nudges towards the start and button 1 towards the end; the derived constructors
    // give them their directions and handlers.
    m_scrollButton[0] = new ControlsInternal::ScrollBarButton(this);
    m_scrollButton[1] = new ControlsInternal::ScrollBarButton(this);
    m_bar = new ControlsInternal::ScrollBarBar(this);
    SetBounds(0, 0, 1, 1);
    SetBounds(0, 0, 10, 10);
}

Base* BaseScrollBar::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void BaseScrollBar::OnBarMoved(Base*) {}

// Turns a step in content units into a share of the content. With 400 of content, 200 of it
// viewable and a nudge of 20, a nudge is 0.05, but a press on the track makes it a page of 0.5.
// Without content it is 0.
float BaseScrollBar::GetNudgeAmount() {
    if (m_depressed)
        return share(m_viewableContentSize, m_contentSize);
    return share(m_nudgeAmount, m_contentSize);
}

// Stores the amount as given; the derived overrides clamp it first. A forced call returns true
// even when the amount is unchanged, so the result does not say whether anything moved.
bool BaseScrollBar::SetScrolledAmount(float amount, bool forceUpdate) {
    if (amount == m_scrolledAmount && !forceUpdate)
        return false;
    m_scrolledAmount = amount;
    Invalidate();
    BarMovedNotification();
    return true;
}

// Only a real change invalidates. ScrollControl sets both sizes each time it updates its bars,
// which its own layout does, so an unconditional call would keep asking for another layout.
void BaseScrollBar::SetContentSize(float size) {
    if (m_contentSize != size)
        Invalidate();
    m_contentSize = size;
}

void BaseScrollBar::SetViewableContentSize(float size) {
    if (m_viewableContentSize != size)
        Invalidate();
    m_viewableContentSize = size;
}

void BaseScrollBar::Render(Skin::Base* skin) { skin->DrawScrollBar(this, IsHorizontal(), m_depressed); }

void BaseScrollBar::TrackPressed(bool down) { m_depressed = down; }

// Measures the release in the bar's own coordinates: negative lies before the bar, beyond its
// length lies after it. On a bar 92 long, 100 nudges after, while 0 to 92 does nothing.
void BaseScrollBar::TrackReleased(int x, int y) {
    const Point p = m_bar->CanvasPosToLocal(Point(x, y));
    const int along = IsHorizontal() ? p.x : p.y;
    const int barLength = IsHorizontal() ? m_bar->Width() : m_bar->Height();
    // Nudged while still depressed, so the nudge is a page.
    if (along < 0)
        NudgeBefore();
    else if (along > barLength)
        NudgeAfter();
    m_depressed = false;
}

// Vertical.

VerticalScrollBar::VerticalScrollBar(Base* parent, const std::string& name) : BaseScrollBar(parent, name) {
    m_bar->SetVertical();
    m_scrollButton[0]->SetDirectionUp();
    // The handlers are connected although both buttons are hidden below; the size and position
    // formulas still subtract GetButtonSize().
    m_scrollButton[0]->pressEvent.AddVoid(this, &VerticalScrollBar::NudgeUp);
    m_scrollButton[1]->SetDirectionDown();
    m_scrollButton[1]->pressEvent.AddVoid(this, &VerticalScrollBar::NudgeDown);
    m_bar->draggedEvent.AddControl(this, &VerticalScrollBar::OnBarMoved);
    m_scrollButton[0]->Hide();
    m_scrollButton[1]->Hide();
}

Base* VerticalScrollBar::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : BaseScrollBar::DynamicCast(identifier);
}

void VerticalScrollBar::NudgeUp() {
    // The amount may leave the range here, as SetScrolledAmount clamps it: 0.02 less 0.05 becomes
    // 0. Forcing makes the bar follow.
    if (!IsDisabled())
        SetScrolledAmount(GetScrolledAmount() - GetNudgeAmount(), true);
}

void VerticalScrollBar::NudgeDown() {
    if (!IsDisabled())
        SetScrolledAmount(GetScrolledAmount() + GetNudgeAmount(), true);
}

void VerticalScrollBar::SetBarSize(int size) { m_bar->SetHeight(size); }
int VerticalScrollBar::GetBarSize() { return m_bar->Height(); }
int VerticalScrollBar::GetBarPos() { return m_bar->Y() - Width(); }

void VerticalScrollBar::OnBarMoved(Base*) {
    if (m_bar->IsDepressed()) {
        // Not forced, because the bar already stands where the pointer put it, and moving it to a
        // recomputed pixel would fight the drag.
        SetScrolledAmount(CalculateScrolledAmount(), false);
        barMovedEvent.Call(this);
    } else {
        InvalidateParent();
    }
}

// Inverse of the placement in SetScrolledAmount. With height 200, buttons of 15 and a bar of 92
// the bar can travel 78, so Y 54 gives 39 / 78 = 0.5.
float VerticalScrollBar::CalculateScrolledAmount() {
    const int bs = GetButtonSize();
    return share(static_cast<float>(m_bar->Y() - bs), static_cast<float>(Height() - bs * 2 - m_bar->Height()));
}

bool VerticalScrollBar::SetScrolledAmount(float amount, bool forceUpdate) {
    amount = std::min(std::max(amount, 0.0f), 1.0f);
    if (!BaseScrollBar::SetScrolledAmount(amount, forceUpdate))
        return false;
    if (forceUpdate) {
        const int bs = GetButtonSize();
        const int y = bs + static_cast<int>((Height() - bs * 2 - m_bar->Height()) * amount);
        m_bar->MoveTo(m_bar->X(), y);
    }
    return true;
}

void VerticalScrollBar::Layout(Skin::Base* skin) {
    BaseScrollBar::Layout(skin);
    const int bs = GetButtonSize();
    m_bar->SetWidth(Width());
    m_bar->SetPadding(Padding(bs, bs, 0, 0));
    float barHeight = (Height() - bs) * visibleShare(m_viewableContentSize, m_contentSize);
    // Keeps the bar long enough to grab when the content is very long; with buttons of 15 the
    // least is 7 after truncation.
    if (barHeight < bs * 0.5f)
        barHeight = bs * 0.5f;
    m_bar->SetHeight(static_cast<int>(barHeight));
    // A bar that fills the track has nowhere to go.
    m_bar->SetHidden(m_bar->Height() >= Height() - bs * 2);
    // Tests the whole scroll bar, not m_bar: once hidden it goes back to the start.
    if (IsHidden())
        SetScrolledAmount(0, true);
    // Places the resized bar from the stored amount, which pixel rounding leaves untouched. While
    // it is held, the pixel position rules instead.
    if (!m_bar->IsDepressed())
        SetScrolledAmount(GetScrolledAmount(), true);
}

void VerticalScrollBar::OnMouseClickLeft(int x, int y, bool down) {
    if (down) {
        TrackPressed(true);
        // Takes the mouse until the release, so that the release arrives here and ends the press
        // even if the pointer has left the track.
        Input::SetMouseFocus(this);
        return;
    }
    TrackReleased(x, y);
    Input::SetMouseFocus(nullptr);
}

void VerticalScrollBar::OnTouch(unsigned int touchId, int x, int y, bool down) {
    if (down) {
        TrackPressed(true);
        // Focus is kept by touchId, so the release gives up only this touch.
        Input::SetTouchFocus(touchId, this);
        return;
    }
    TrackReleased(x, y);
    Input::SetTouchFocus(touchId, nullptr);
}

// Horizontal.

HorizontalScrollBar::HorizontalScrollBar(Base* parent, const std::string& name) : BaseScrollBar(parent, name) {
    m_bar->SetHorizontal();
    m_scrollButton[0]->SetDirectionLeft();
    m_scrollButton[0]->pressEvent.AddVoid(this, &HorizontalScrollBar::NudgeUp);
    m_scrollButton[1]->SetDirectionRight();
    m_scrollButton[1]->pressEvent.AddVoid(this, &HorizontalScrollBar::NudgeDown);
    m_bar->draggedEvent.AddControl(this, &HorizontalScrollBar::OnBarMoved);
    m_scrollButton[0]->Hide();
    m_scrollButton[1]->Hide();
}

Base* HorizontalScrollBar::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : BaseScrollBar::DynamicCast(identifier);
}

void HorizontalScrollBar::NudgeUp() {
    if (!IsDisabled())
        SetScrolledAmount(GetScrolledAmount() - GetNudgeAmount(), true);
}

void HorizontalScrollBar::NudgeDown() {
    if (!IsDisabled())
        SetScrolledAmount(GetScrolledAmount() + GetNudgeAmount(), true);
}

void HorizontalScrollBar::SetBarSize(int size) { m_bar->SetWidth(size); }
int HorizontalScrollBar::GetBarSize() { return m_bar->Width(); }
int HorizontalScrollBar::GetBarPos() { return m_bar->X() - Height(); }

void HorizontalScrollBar::OnBarMoved(Base*) {
    if (m_bar->IsDepressed()) {
        SetScrolledAmount(CalculateScrolledAmount(), false);
        // Called for each drag event, even when the amount came out the same.
        barMovedEvent.Call(this);
    } else {
        InvalidateParent();
    }
}

float HorizontalScrollBar::CalculateScrolledAmount() {
    const int bs = GetButtonSize();
    return share(static_cast<float>(m_bar->X() - bs), static_cast<float>(Width() - bs * 2 - m_bar->Width()));
}

bool HorizontalScrollBar::SetScrolledAmount(float amount, bool forceUpdate) {
    amount = std::min(std::max(amount, 0.0f), 1.0f);
    if (!BaseScrollBar::SetScrolledAmount(amount, forceUpdate))
        return false;
    if (forceUpdate) {
        const int bs = GetButtonSize();
        // With width 300, buttons of 10 and a bar of 96 the travel is 184, so an amount of 0.25
        // puts the bar at 10 + 46 = 56.
        const int x = bs + static_cast<int>((Width() - bs * 2 - m_bar->Width()) * amount);
        m_bar->MoveTo(x, m_bar->Y());
    }
    return true;
}

void HorizontalScrollBar::Layout(Skin::Base* skin) {
    BaseScrollBar::Layout(skin);
    const int bs = GetButtonSize();
    m_bar->SetHeight(Height());
    m_bar->SetPadding(Padding(0, 0, bs, bs));
    float barWidth = (Width() - bs) * visibleShare(m_viewableContentSize, m_contentSize);
    if (barWidth < bs * 0.5f)
        barWidth = bs * 0.5f;
    m_bar->SetWidth(static_cast<int>(barWidth));
    m_bar->SetHidden(m_bar->Width() >= Width() - bs * 2);
    if (!m_bar->IsDepressed())
        SetScrolledAmount(GetScrolledAmount(), true);
}

void HorizontalScrollBar::OnMouseClickLeft(int x, int y, bool down) {
    if (down) {
        TrackPressed(true);
        Input::SetMouseFocus(this);
        return;
    }
    TrackReleased(x, y);
    Input::SetMouseFocus(nullptr);
}

void HorizontalScrollBar::OnTouch(unsigned int touchId, int x, int y, bool down) {
    if (down) {
        TrackPressed(true);
        Input::SetTouchFocus(touchId, this);
        return;
    }
    // Must run before the focus is dropped only in the sense of the press: it nudges by a page and
    // then clears the pressed state.
    TrackReleased(x, y);
    Input::SetTouchFocus(touchId, nullptr);
}

} // namespace Controls
} // namespace Gwen
