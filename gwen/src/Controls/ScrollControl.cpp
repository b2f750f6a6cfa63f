#include <Gwen/Controls/ScrollControl.h>

#include <Gwen/Anim.h>
#include <Gwen/Clock.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <algorithm>
#include <cmath>

namespace Gwen {
namespace Controls {

namespace {

const float WHEEL_NOTCH_SHARE = 0.016666668f; // one nudge per 60 units of wheel delta
const float GLIDE_DECELERATION = 500.0f;      // pixels per second squared
const float SNAP_RATE = 2.5f;                 // a snap lasts 0.4 s
const float FLICK_SECONDS = 0.5f;

// The part of the inner panel that lies outside the view on one axis; 0 or less when it all shows.
float scrollRange(ScrollControl* control, bool horizontal) {
    Base* inner = control->GetInnerPanel();
    if (!inner)
        return 0.0f;
    return horizontal ? static_cast<float>(inner->Width() - control->Width())
                      : static_cast<float>(inner->Height() - control->Height());
}

BaseScrollBar* axisBar(ScrollControl* control, bool horizontal) {
    if (horizontal)
        return control->GetHScroll();
    return control->GetVScroll();
}

// Sets a bar's amount and says whether it moved.
bool moveBar(BaseScrollBar* bar, float amount) {
    const float before = bar->GetScrolledAmount();
    bar->SetScrolledAmount(amount, true);
    return bar->GetScrolledAmount() != before;
}

} // namespace

// A glide of one axis after a release. The animation list owns it; it moves the bar only while
// it is its scroll control's current glide of that axis, so a new touch or release stops it.
class ScrollAnimation : public Anim::Animation {
public:
    explicit ScrollAnimation(bool horizontal)
        : m_horizontal(horizontal), m_elapsed(0), m_lastStep(GetClockSeconds()), m_baseAmount(0) {}

    ~ScrollAnimation() override {
        // The control forgets a glide that is gone, so that no later animation at the same
        // address passes for it.
        if (ScrollControl* control = gwen_cast<ScrollControl>(Control())) {
            if (control->m_currentHorizontalGlide == this)
                control->m_currentHorizontalGlide = nullptr;
            if (control->m_currentVerticalGlide == this)
                control->m_currentVerticalGlide = nullptr;
        }
    }

    void Think() override {
        if (ScrollControl* control = CurrentControl())
            Step(control, axisBar(control, m_horizontal));
    }

    bool Horizontal() const { return m_horizontal; }

protected:
    virtual void Step(ScrollControl* control, BaseScrollBar* bar) = 0;

    // The scroll control while this is its current glide, else null.
    ScrollControl* CurrentControl() {
        ScrollControl* control = gwen_cast<ScrollControl>(Control());
        if (!control || control->CurrentGlide(m_horizontal) != this)
            return nullptr;
        return control;
    }

    // What ends every glide: its control gone, a newer glide, or the bar at an end.
    bool Interrupted() {
        ScrollControl* control = CurrentControl();
        if (!control)
            return true;
        const float amount = axisBar(control, m_horizontal)->GetScrolledAmount();
        return !(amount > 0.0f && amount < 1.0f);
    }

    // Advances the elapsed time; remembers the bar's amount at the first step.
    void Advance(BaseScrollBar* bar) {
        if (m_elapsed == 0.0f)
            m_baseAmount = bar->GetScrolledAmount();
        const float now = GetClockSeconds();
        m_elapsed += now - m_lastStep;
        m_lastStep = now;
    }

    bool m_horizontal;
    float m_elapsed;
    float m_lastStep;
    float m_baseAmount;
};

// Slows the content down at a constant rate from the speed of the gesture until it stops.
class RollingStopAnimation : public ScrollAnimation {
public:
    RollingStopAnimation(bool horizontal, float distance, float duration)
        : ScrollAnimation(horizontal),
          // A gesture of no duration has no speed to keep.
          m_initialVelocity(duration > 0.0f && std::isfinite(distance / duration) ? distance / duration : 0.0f),
          m_velocity(m_initialVelocity),
          m_deceleration(m_initialVelocity < 0.0f ? GLIDE_DECELERATION : -GLIDE_DECELERATION) {}

    bool Finished() override { return m_deceleration == 0.0f || Interrupted(); }

protected:
    void Step(ScrollControl* control, BaseScrollBar* bar) override {
        Advance(bar);
        const float u = m_initialVelocity;
        float v = m_deceleration * m_elapsed + u;
        if ((v > 0.0f && u < 0.0f) || (v < 0.0f && u >= 0.0f)) {
            m_deceleration = 0.0f;
            v = 0.0f;
        }
        m_velocity = v;
        const float distance = (v + u) * m_elapsed * 0.5f;
        const float range = scrollRange(control, m_horizontal);
        if (range <= 0.0f) {
            m_deceleration = 0.0f; // nothing to scroll on this axis
            return;
        }
        bar->SetScrolledAmount(m_baseAmount + distance / range, true);
    }

private:
    float m_initialVelocity;
    float m_velocity;
    float m_deceleration;
};

// Moves the content to a page boundary in 0.4 s: after a flick to the next or previous page from
// the one where the drag began, after a slow drag to the nearest one.
class SnapAnimation : public ScrollAnimation {
public:
    SnapAnimation(bool horizontal, float startAmount, float duration)
        : ScrollAnimation(horizontal), m_duration(duration), m_progress(0), m_startAmount(startAmount) {}

    bool Finished() override { return m_progress == 1.0f || Interrupted(); }

protected:
    void Step(ScrollControl*, BaseScrollBar* bar) override {
        Advance(bar);
        m_progress = std::min(1.0f, m_elapsed * SNAP_RATE);
        const float page = bar->GetNudgeAmount();
        if (!(page > 0.0f)) {
            m_progress = 1.0f; // no content, no pages
            return;
        }
        const float b = m_baseAmount;
        float target;
        if (m_duration < FLICK_SECONDS) {
            const float k = std::trunc(m_startAmount / page) * page;
            target = b > m_startAmount ? k + page : (b < m_startAmount ? k - page : k);
        } else {
            target = std::trunc((page * 0.5f + b) / page) * page;
        }
        bar->SetScrolledAmount((target - b) * m_progress + b, true);
    }

private:
    float m_duration;
    float m_progress;
    float m_startAmount;
};

const Identifier ScrollControl::ClassIdentifier = "Base:ScrollControl";

ScrollControl::ScrollControl(Base* parent, const std::string& name)
    : Base(parent, name), m_canScrollH(true), m_canScrollV(true), m_horizontalOverflow(false),
      m_verticalOverflow(false), m_autoHideBars(true), m_showBarsWhenNeeded(true), m_dragging(false),
      m_dragStartTime(0), m_horizontalStartAmount(0), m_verticalStartAmount(0), m_touchStartX(0), m_touchStartY(0),
      m_pageMode(false), m_dragThreshold(10), m_currentVerticalGlide(nullptr), m_currentHorizontalGlide(nullptr) {
    m_verticalScrollBar = new VerticalScrollBar(this);
    m_verticalScrollBar->SetDock(Pos::Right);
    m_verticalScrollBar->barMovedEvent.AddControl(this, &ScrollControl::VBarMoved);
    m_verticalScrollBar->SetNudgeAmount(30.0f);

    m_horizontalScrollBar = new HorizontalScrollBar(this);
    m_horizontalScrollBar->SetDock(Pos::Bottom);
    m_horizontalScrollBar->barMovedEvent.AddControl(this, &ScrollControl::HBarMoved);
    m_horizontalScrollBar->SetNudgeAmount(30.0f);

    Base* inner = new Base(this);
    SetInnerPanel(inner);
    inner->SetPos(0, 0);
    inner->SetMargin(Margin(5, 5, 5, 5));
    inner->SendToBack(); // drawn before the bars
    inner->SetMouseInputEnabled(true);
}

Base* ScrollControl::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void ScrollControl::SetScroll(bool horizontal, bool vertical) {
    m_canScrollH = horizontal;
    m_canScrollV = vertical;
    m_verticalScrollBar->SetHidden(!m_canScrollV && m_verticalOverflow);
    m_horizontalScrollBar->SetHidden(!m_canScrollH && m_horizontalOverflow);
}

void ScrollControl::SetVerticalContentFits(bool fits) {
    if (fits) {
        m_verticalScrollBar->SetScrolledAmount(0, true);
        m_verticalScrollBar->SetDisabled(true);
        if (m_autoHideBars)
            m_verticalScrollBar->SetHidden(true);
    } else {
        m_verticalScrollBar->SetHidden(!m_showBarsWhenNeeded);
        m_verticalScrollBar->SetDisabled(!m_showBarsWhenNeeded);
    }
    m_verticalOverflow = !fits;
}

void ScrollControl::SetHorizontalContentFits(bool fits) {
    if (fits) {
        m_horizontalScrollBar->SetScrolledAmount(0, true);
        m_horizontalScrollBar->SetDisabled(true);
        if (m_autoHideBars)
            m_horizontalScrollBar->SetHidden(true);
    } else {
        m_horizontalScrollBar->SetHidden(!m_showBarsWhenNeeded);
        m_horizontalScrollBar->SetDisabled(!m_showBarsWhenNeeded);
    }
    m_horizontalOverflow = !fits;
}

void ScrollControl::SetInnerSize(int width, int height) {
    if (m_innerPanel)
        m_innerPanel->SetSize(width, height);
}

void ScrollControl::VBarMoved(Base*) { Invalidate(); }
void ScrollControl::HBarMoved(Base*) { Invalidate(); }

void ScrollControl::ScrollToTop() {
    if (!m_canScrollV)
        return;
    UpdateScrollBars();
    m_verticalScrollBar->SetScrolledAmount(0, true);
}

void ScrollControl::ScrollToBottom() {
    if (!m_canScrollV)
        return;
    UpdateScrollBars();
    m_verticalScrollBar->SetScrolledAmount(1, true);
}

void ScrollControl::ScrollToLeft() {
    if (!m_canScrollH)
        return;
    UpdateScrollBars();
    m_horizontalScrollBar->SetScrolledAmount(0, true);
}

void ScrollControl::ScrollToRight() {
    if (!m_canScrollH)
        return;
    UpdateScrollBars();
    m_horizontalScrollBar->SetScrolledAmount(1, true);
}

void ScrollControl::Clear() {
    if (!m_innerPanel)
        return;
    // Unlinked at once, so that the content is gone from this frame's layout, and deleted by the
    // canvas later, since a child's own event may be what cleared the list. An unlinked child
    // forgets its parent: it must not reach back into a scroll control that may go first.
    Canvas* canvas = GetCanvas();
    const List children = m_innerPanel->GetChildren();
    for (Base* child : children) {
        child->SetParent(nullptr);
        if (canvas)
            canvas->AddDelayedDelete(child);
        else
            delete child;
    }
    Invalidate();
}

void ScrollControl::StopGlides() {
    m_currentVerticalGlide = nullptr;
    m_currentHorizontalGlide = nullptr;
}

bool ScrollControl::ContentsAreDocked() {
    if (!m_innerPanel)
        return true;
    for (Base* child : m_innerPanel->GetChildren())
        if (child->GetDock() == Pos::None)
            return false;
    return true;
}

void ScrollControl::Layout(Skin::Base* skin) {
    UpdateScrollBars();
    Base::Layout(skin);
}

void ScrollControl::OnChildBoundsChanged(Rect, Base*) {
    UpdateScrollBars();
    Invalidate();
}

void ScrollControl::UpdateScrollBars() {
    Base* inner = m_innerPanel;
    if (!inner)
        return;
    VerticalScrollBar* vbar = m_verticalScrollBar;
    HorizontalScrollBar* hbar = m_horizontalScrollBar;
    if (ContentsAreDocked()) {
        vbar->SetHidden(true);
        hbar->SetHidden(true);
        inner->SetSize(Width(), Height());
        inner->SetPos(0, 0);
        return;
    }

    int contentWidth = 0;
    int contentHeight = 0;
    for (Base* child : inner->GetChildren()) {
        contentWidth = std::max(contentWidth, child->Right());
        contentHeight = std::max(contentHeight, child->Bottom());
    }

    if (m_canScrollH)
        inner->SetSize(std::max(Width(), contentWidth), std::max(Height(), contentHeight));
    else
        inner->SetSize(Width() - (vbar->IsHidden() ? 0 : vbar->Width() - 1), std::max(contentHeight, Height()));

    // The bars' sizes count whether they show or not.
    const float wPercent = static_cast<float>(Width()) / static_cast<float>(vbar->Width() + contentWidth);
    const float hPercent = static_cast<float>(Height()) / static_cast<float>(hbar->Height() + contentHeight);

    if (m_canScrollV)
        SetVerticalContentFits(hPercent >= 1.0f);
    else
        vbar->SetHidden(true);
    if (m_canScrollH)
        SetHorizontalContentFits(wPercent >= 1.0f);
    else
        hbar->SetHidden(true);

    vbar->SetContentSize(static_cast<float>(inner->Height()));
    vbar->SetViewableContentSize(static_cast<float>(Height() - (hbar->IsHidden() ? 0 : hbar->Height())));
    hbar->SetContentSize(static_cast<float>(inner->Width()));
    hbar->SetViewableContentSize(static_cast<float>(Width() - (vbar->IsHidden() ? 0 : vbar->Width())));

    int y = 0;
    if (m_canScrollV && m_verticalOverflow)
        y = static_cast<int>((Height() - (hbar->IsHidden() ? 0 : hbar->Height()) - inner->Height()) *
                             vbar->GetScrolledAmount());
    int x = 0;
    if (m_canScrollH && m_horizontalOverflow)
        x = static_cast<int>((Width() - (vbar->IsHidden() ? 0 : vbar->Width()) - inner->Width()) *
                             hbar->GetScrolledAmount());
    inner->SetPos(x, y);
}

bool ScrollControl::OnMouseWheeled(int delta) {
    const float notches = delta * WHEEL_NOTCH_SHARE;
    if (m_canScrollV && m_verticalScrollBar->IsVisible()) {
        VerticalScrollBar* bar = m_verticalScrollBar;
        if (moveBar(bar, bar->GetScrolledAmount() - bar->GetNudgeAmount() * notches))
            return true;
    }
    if (m_canScrollH && m_horizontalScrollBar->IsVisible()) {
        HorizontalScrollBar* bar = m_horizontalScrollBar;
        if (moveBar(bar, bar->GetScrolledAmount() - bar->GetNudgeAmount() * notches))
            return true;
    }
    // Not handed on to the parent: a wheel over a list that cannot move stops there.
    return false;
}

bool ScrollControl::OnTouchMoved(unsigned int touchId, int x, int y, int, int, int startX, int startY) {
    if (!m_dragging) {
        const long long dx = static_cast<long long>(x) - startX;
        const long long dy = static_cast<long long>(y) - startY;
        const long long threshold = m_dragThreshold;
        if (dy * dy + dx * dx <= threshold * threshold)
            return false; // still a tap: the ancestors may have it
        // From here on the touch is the list's: the child it went down on will not be pressed.
        Input::SetTouchFocus(touchId, this);
        m_dragStartTime = GetClockSeconds();
        m_horizontalStartAmount = m_horizontalScrollBar->GetScrolledAmount();
        m_verticalStartAmount = m_verticalScrollBar->GetScrolledAmount();
        m_touchStartX = startX;
        m_touchStartY = startY;
        m_dragging = true;
        return true;
    }
    Input::SetTouchFocus(touchId, this);
    // Measured from where the finger went down, so the content follows it pixel for pixel.
    if (m_canScrollH) {
        const float range = scrollRange(this, true);
        if (range > 0.0f &&
            moveBar(m_horizontalScrollBar, m_horizontalStartAmount + (m_touchStartX - x) / range))
            return true;
    }
    if (m_canScrollV) {
        const float range = scrollRange(this, false);
        if (range > 0.0f && moveBar(m_verticalScrollBar, m_verticalStartAmount + (m_touchStartY - y) / range))
            return true;
    }
    return false;
}

void ScrollControl::OnTouch(unsigned int touchId, int x, int y, bool down) {
    if (down) {
        StopGlides();
        return;
    }
    if (Input::GetTouchFocus(touchId) == this)
        Input::SetTouchFocus(touchId, nullptr);
    const float duration = GetClockSeconds() - m_dragStartTime;

    if (m_canScrollH) {
        ScrollAnimation* glide;
        if (m_pageMode)
            glide = new SnapAnimation(true, m_horizontalStartAmount, duration);
        else
            glide = new RollingStopAnimation(true, static_cast<float>(m_touchStartX - x), duration);
        m_currentHorizontalGlide = glide;
        Anim::Add(this, glide);
    }
    if (m_canScrollV) {
        ScrollAnimation* glide;
        if (m_pageMode)
            glide = new SnapAnimation(false, m_verticalStartAmount, duration);
        else
            glide = new RollingStopAnimation(false, static_cast<float>(m_touchStartY - y), duration);
        m_currentVerticalGlide = glide;
        Anim::Add(this, glide);
    }

    m_dragStartTime = 0;
    m_horizontalStartAmount = 0;
    m_verticalStartAmount = 0;
    m_touchStartX = 0;
    m_touchStartY = 0;
    m_dragging = false;
}

} // namespace Controls
} // namespace Gwen
