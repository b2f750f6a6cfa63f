// A value between a minimum and a maximum, kept normalised to 0..1, optionally snapped to
// notches, moved by dragging its handle or by the arrow keys. The horizontal slider places the
// handle and computes the value from it.
#ifndef GWEN_CONTROLS_SLIDER_H
#define GWEN_CONTROLS_SLIDER_H

#include <Gwen/Controls/Dragger.h>

namespace Gwen {

namespace ControlsInternal {

// The slider's handle: a dragger that moves itself and cannot leave the slider.
class SliderBar : public Dragger {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit SliderBar(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "SliderBar"; }
    const char* GetBaseTypeName() override { return "Dragger"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    virtual void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    virtual bool IsHorizontal() { return m_horizontal; }

    void Render(Skin::Base* skin) override;

private:
    bool m_horizontal;
};

} // namespace ControlsInternal

namespace Controls {

class Slider : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit Slider(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Slider"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetClampToNotches(bool clamp) { m_clampToNotches = clamp; }
    virtual void SetNotchCount(int count) { m_numNotches = count; }
    virtual int GetNotchCount() { return m_numNotches; }
    virtual float GetNotchStep();
    // Keeps the normalised value, so the real value moves with the range.
    virtual void SetRange(float minimum, float maximum);
    virtual float GetFloatValue();
    virtual void SetFloatValue(float value, bool forceUpdate = true);
    virtual float CalculateValue() { return 0; }
    // The handle's draggedEvent.
    virtual void OnMoved(Base* control);
    virtual float GetMin() { return m_min; }
    virtual float GetMax() { return m_max; }
    virtual void SetValueInternal(float value);
    virtual void UpdateBarFromValue() {}

    bool GetClampToNotches() const { return m_clampToNotches; }
    // The normalised value.
    float GetValue01() const { return m_value; }
    ControlsInternal::SliderBar* GetBar() { return m_sliderBar; }

    void RenderFocus(Skin::Base* skin) override;
    bool OnKeyRight(bool down) override;
    bool OnKeyLeft(bool down) override;
    bool OnKeyUp(bool down) override;
    bool OnKeyDown(bool down) override;

    Event::HandlerList valueChangedEvent;

protected:
    ControlsInternal::SliderBar* m_sliderBar;
    bool m_clampToNotches;
    int m_numNotches;
    float m_value;
    float m_min;
    float m_max;
};

class HorizontalSlider : public Slider {
public:
    static const Identifier ClassIdentifier;

    explicit HorizontalSlider(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "HorizontalSlider"; }
    const char* GetBaseTypeName() override { return "Slider"; }
    Base* DynamicCast(Identifier identifier) override;

    void Layout(Skin::Base* skin) override;
    float CalculateValue() override;
    void UpdateBarFromValue() override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Render(Skin::Base* skin) override;
};

} // namespace Controls
} // namespace Gwen

#endif
