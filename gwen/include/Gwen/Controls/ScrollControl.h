// The scrollable container: its children live in an inner panel that may be larger than the
// control, shown through a vertical and a horizontal scroll bar. Besides the wheel and the bars it
// scrolls by touch: a finger pulled beyond a small threshold drags the content, and on release the
// content glides to a stop under constant deceleration or, in page mode, snaps to a page.
//
// A touch that goes down on a child (a button) belongs to the child until the drag starts; then
// the scroll control takes the touch over, so that lifting the finger presses nothing. A tap
// presses the child, a drag scrolls the list.
#ifndef GWEN_CONTROLS_SCROLLCONTROL_H
#define GWEN_CONTROLS_SCROLLCONTROL_H

#include <Gwen/Controls/ScrollBar.h>

namespace Gwen {
namespace Controls {

class ScrollAnimation;

class ScrollControl : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit ScrollControl(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "ScrollControl"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetScroll(bool horizontal, bool vertical);
    virtual void SetAutoHideBars(bool autoHide) { m_autoHideBars = autoHide; }
    virtual bool CanScrollH() { return m_canScrollH; }
    virtual bool CanScrollV() { return m_canScrollV; }
    virtual void UpdateScrollBars();
    virtual void SetVerticalContentFits(bool fits);
    virtual void SetHorizontalContentFits(bool fits);
    virtual void SetShowBarsWhenNeeded(bool show) { m_showBarsWhenNeeded = show; }
    virtual void SetInnerSize(int width, int height);
    virtual void VBarMoved(Base* control);
    virtual void HBarMoved(Base* control);
    virtual void ScrollToBottom();
    virtual void ScrollToTop();
    virtual void ScrollToLeft();
    virtual void ScrollToRight();
    // Takes every child out of the inner panel at once; they are deleted at the next frame.
    virtual void Clear();
    virtual void SetPageMode(bool pageMode) { m_pageMode = pageMode; }
    virtual void SetDragThreshold(int pixels) { m_dragThreshold = pixels; }
    // Makes both glides non-current: they stop at their next frame.
    virtual void StopGlides();
    // True when every child of the inner panel is docked (and when there are none).
    virtual bool ContentsAreDocked();

    void Layout(Skin::Base* skin) override;
    void OnChildBoundsChanged(Rect oldChildBounds, Base* child) override;
    bool OnMouseWheeled(int delta) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    bool OnTouchMoved(unsigned int touchId, int x, int y, int dx, int dy, int startX, int startY) override;

    VerticalScrollBar* GetVScroll() { return m_verticalScrollBar; }
    HorizontalScrollBar* GetHScroll() { return m_horizontalScrollBar; }
    bool IsDragging() const { return m_dragging; }
    bool IsPageMode() const { return m_pageMode; }
    int GetDragThreshold() const { return m_dragThreshold; }
    // The glide that may still move each bar (null when none); owned by the animation list.
    ScrollAnimation* CurrentGlide(bool horizontal) const {
        return horizontal ? m_currentHorizontalGlide : m_currentVerticalGlide;
    }

protected:
    friend class ScrollAnimation;

    bool m_canScrollH;
    bool m_canScrollV;
    bool m_horizontalOverflow;
    bool m_verticalOverflow;
    bool m_autoHideBars;
    bool m_showBarsWhenNeeded;
    bool m_dragging;
    float m_dragStartTime;
    float m_horizontalStartAmount;
    float m_verticalStartAmount;
    int m_touchStartX;
    int m_touchStartY;
    bool m_pageMode;
    int m_dragThreshold;
    ScrollAnimation* m_currentVerticalGlide;
    ScrollAnimation* m_currentHorizontalGlide;
    VerticalScrollBar* m_verticalScrollBar;
    HorizontalScrollBar* m_horizontalScrollBar;
};

} // namespace Controls
} // namespace Gwen

#endif
