// Scroll bars: a track with a dragger bar and two arrow buttons (hidden in this toolkit), keeping
// a scrolled amount between 0 and 1 that a scroll control turns into its content's position.
#ifndef GWEN_CONTROLS_SCROLLBAR_H
#define GWEN_CONTROLS_SCROLLBAR_H

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Dragger.h>

namespace Gwen {

namespace ControlsInternal {

// The dragger of a scroll bar's track: it moves itself and stays inside the scroll bar.
class ScrollBarBar : public Dragger {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit ScrollBarBar(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "ScrollBarBar"; }
    const char* GetBaseTypeName() override { return "Dragger"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    // Both setters write the same flag, so the last call wins and exactly one of IsVertical and
    // IsHorizontal is true at a time.
    virtual void SetHorizontal() { m_horizontal = true; }
    virtual void SetVertical() { m_horizontal = false; }
    virtual bool IsVertical() { return !m_horizontal; }
    virtual bool IsHorizontal() { return m_horizontal; }

    void Render(Skin::Base* skin) override;
    void OnMouseMoved(int x, int y, int deltaX, int deltaY) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void Layout(Skin::Base* skin) override;

private:
    bool m_horizontal;
};

class ScrollBarButton : public Controls::Button {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit ScrollBarButton(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "ScrollBarButton"; }
    const char* GetBaseTypeName() override { return "Button"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    // The four setters overwrite one Pos value, so a button points in a single direction and the
    // last call decides which.
    void SetDirectionUp() { m_direction = Pos::Top; }
    void SetDirectionDown() { m_direction = Pos::Bottom; }
    void SetDirectionLeft() { m_direction = Pos::Left; }
    void SetDirectionRight() { m_direction = Pos::Right; }
    int GetDirection() const { return m_direction; }

    void Render(Skin::Base* skin) override;

private:
    int m_direction;
};

} // namespace ControlsInternal

namespace Controls {

// Holds what both orientations share: the scrolled amount, the content and viewable sizes, the
// track's pressed state and the child controls. It is abstract, since a bar's size, its position
// and the two nudges depend on the axis; the vertical and horizontal classes supply those and turn
// the bar's place into an amount through CalculateScrolledAmount.
class BaseScrollBar : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit BaseScrollBar(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "BaseScrollBar"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetBarSize(int size) = 0;
    virtual int GetBarSize() = 0;
    virtual int GetBarPos() = 0;
    // The bar's draggedEvent.
    virtual void OnBarMoved(Base* control);
    // The four jumps do nothing here, and each orientation overrides just the two along its own
    // axis. Calling ScrollToLeft on a vertical bar therefore has no effect, and a caller need not
    // check the orientation first.
    virtual void ScrollToLeft() {}
    virtual void ScrollToRight() {}
    virtual void ScrollToTop() {}
    virtual void ScrollToBottom() {}
    // One arrow step as a share of the content: a page while the track is held.
    virtual float GetNudgeAmount();
    // Takes pixels, whereas GetNudgeAmount answers with a share of the content, so the two are not
    // a matching pair: do not feed the getter's result back in here.
    virtual void SetNudgeAmount(float pixels) { m_nudgeAmount = pixels; }
    // Runs the handler without a drag. The call is virtual, so the orientation's own OnBarMoved is
    // reached, and the control it receives is the scroll bar itself and not the dragger; a handler
    // must not assume the argument is the dragger.
    virtual void BarMovedNotification() { OnBarMoved(this); }
    virtual float CalculateScrolledAmount() { return 0; }
    // False when the amount is unchanged and no update is forced.
    virtual bool SetScrolledAmount(float amount, bool forceUpdate);
    virtual float GetContentSize() { return m_contentSize; }
    virtual void SetContentSize(float size);
    virtual float GetViewableContentSize() { return m_viewableContentSize; }
    virtual void SetViewableContentSize(float size);
    virtual int GetButtonSize() { return 0; }
    virtual float GetScrolledAmount() { return m_scrolledAmount; }
    virtual bool IsHorizontal() { return false; }

    ControlsInternal::ScrollBarBar* GetBar() { return m_bar; }
    // The index is not checked: only 0 and 1 are valid, as the array holds two buttons.
    ControlsInternal::ScrollBarButton* GetButton(int index) { return m_scrollButton[index]; }
    bool IsTrackDepressed() const { return m_depressed; }

    void Render(Skin::Base* skin) override;

    Event::HandlerList barMovedEvent;

protected:
    // The track is pressed on down and released on up; a release before or after the bar moves
    // the amount by one page.
    void TrackPressed(bool down);
    void TrackReleased(int x, int y);
    // These hooks let the shared track code page towards the start or the end without knowing the
    // axis; each orientation maps them to its NudgeUp and NudgeDown.
    virtual void NudgeBefore() = 0;
    virtual void NudgeAfter() = 0;

    ControlsInternal::ScrollBarButton* m_scrollButton[2];
    ControlsInternal::ScrollBarBar* m_bar;
    bool m_depressed;
    // A fraction and not a pixel offset: 0 is the start of the content, 1 its end and 0.5 halfway,
    // whatever the content's size.
    float m_scrolledAmount;
    float m_contentSize;
    float m_viewableContentSize;
    float m_nudgeAmount;
};

class VerticalScrollBar : public BaseScrollBar {
public:
    static const Identifier ClassIdentifier;

    explicit VerticalScrollBar(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "VerticalScrollBar"; }
    const char* GetBaseTypeName() override { return "BaseScrollBar"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void NudgeUp();
    virtual void NudgeDown();

    void SetBarSize(int size) override;
    int GetBarSize() override;
    int GetBarPos() override;
    void OnBarMoved(Base* control) override;
    // The update is forced because an unforced call with an unchanged amount is refused: a bar
    // already at 0 would otherwise skip the update.
    void ScrollToTop() override { SetScrolledAmount(0, true); }
    void ScrollToBottom() override { SetScrolledAmount(1, true); }
    float CalculateScrolledAmount() override;
    bool SetScrolledAmount(float amount, bool forceUpdate) override;
    void Layout(Skin::Base* skin) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;

protected:
    // Before the bar means above it on a vertical track, hence up.
    void NudgeBefore() override { NudgeUp(); }
    void NudgeAfter() override { NudgeDown(); }
};

class HorizontalScrollBar : public BaseScrollBar {
public:
    static const Identifier ClassIdentifier;

    explicit HorizontalScrollBar(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "HorizontalScrollBar"; }
    const char* GetBaseTypeName() override { return "BaseScrollBar"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void NudgeUp();
    virtual void NudgeDown();

    void SetBarSize(int size) override;
    int GetBarSize() override;
    int GetBarPos() override;
    void OnBarMoved(Base* control) override;
    // Forced for the same reason as the vertical jumps, with 0 as the left end and 1 as the right
    // end.
    void ScrollToLeft() override { SetScrolledAmount(0, true); }
    void ScrollToRight() override { SetScrolledAmount(1, true); }
    float CalculateScrolledAmount() override;
    bool SetScrolledAmount(float amount, bool forceUpdate) override;
    // The button's size follows the bar's thickness, so a bar 15 pixels high reports 15, and the
    // result changes whenever the bar's height does.
    int GetButtonSize() override { return Height(); }
    bool IsHorizontal() override { return true; }
    void Layout(Skin::Base* skin) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;

protected:
    // On this axis NudgeUp is the step towards the left and NudgeDown the step towards the right;
    // the names are shared with the vertical bar.
    void NudgeBefore() override { NudgeUp(); }
    void NudgeAfter() override { NudgeDown(); }
};

} // namespace Controls
} // namespace Gwen

#endif
