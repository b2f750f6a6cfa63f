#include <Gwen/Controls/Slider.h>

#include <Gwen/Skin.h>

#include <cmath>

namespace Gwen {

namespace ControlsInternal {

const Controls::Identifier SliderBar::ClassIdentifier = "ControlsInternal::Dragger:SliderBar";

SliderBar::SliderBar(Controls::Base* parent, const std::string& name) : Dragger(parent, name), m_horizontal(false) {
    SetTarget(this);
    SetRestrictToParent(true);
}

Controls::Base* SliderBar::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Dragger::DynamicCast(identifier);
}

void SliderBar::Render(Skin::Base* skin) { skin->DrawSlideButton(this, IsDepressed(), IsHorizontal()); }

} // namespace ControlsInternal

namespace Controls {

const Identifier Slider::ClassIdentifier = "Base:Slider";
const Identifier HorizontalSlider::ClassIdentifier = "Slider:HorizontalSlider";

Slider::Slider(Base* parent, const std::string& name)
    : Base(parent, name), m_sliderBar(nullptr), m_clampToNotches(false), m_numNotches(5), m_value(0), m_min(0),
      m_max(1.0f) {
    SetBounds(0, 0, 32, 128);
    m_sliderBar = new ControlsInternal::SliderBar(this);
    m_sliderBar->draggedEvent.AddControl(this, &Slider::OnMoved);
    SetTabable(true);
}

Base* Slider::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

float Slider::GetNotchStep() { return (m_max - m_min) / m_numNotches; }

void Slider::SetRange(float minimum, float maximum) {
    m_min = minimum;
    m_max = maximum;
}

float Slider::GetFloatValue() { return m_min + m_value * (m_max - m_min); }

void Slider::SetFloatValue(float value, bool) {
    if (value < m_min)
        value = m_min;
    if (value > m_max)
        value = m_max;
    // An empty range has only its one value: normalised 0 rather than a division by nothing.
    SetValueInternal(m_max != m_min ? (value - m_min) / (m_max - m_min) : 0.0f);
    Redraw();
}

void Slider::OnMoved(Base*) { SetValueInternal(CalculateValue()); }

void Slider::SetValueInternal(float value) {
    if (m_clampToNotches && m_numNotches > 0)
        value = std::floor(m_numNotches * value + 0.5f) / m_numNotches;
    if (value != m_value) {
        m_value = value;
        valueChangedEvent.Call(this);
    }
    // Also after a drag, so that the handle snaps to the notch.
    UpdateBarFromValue();
}

void Slider::RenderFocus(Skin::Base* skin) {
    if (HasFocus() && IsTabable())
        skin->DrawKeyboardHighlight(this, GetRenderBounds(), 0);
}

bool Slider::OnKeyRight(bool down) {
    if (down)
        SetFloatValue(GetFloatValue() + GetNotchStep(), true);
    return true;
}

bool Slider::OnKeyUp(bool down) { return OnKeyRight(down); }

bool Slider::OnKeyLeft(bool down) {
    if (down)
        SetFloatValue(GetFloatValue() - GetNotchStep(), true);
    return true;
}

bool Slider::OnKeyDown(bool down) { return OnKeyLeft(down); }

HorizontalSlider::HorizontalSlider(Base* parent, const std::string& name) : Slider(parent, name) {
    m_sliderBar->SetHorizontal(true);
}

Base* HorizontalSlider::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Slider::DynamicCast(identifier);
}

void HorizontalSlider::Layout(Skin::Base* skin) {
    Slider::Layout(skin);
    m_sliderBar->SetSize(15, Height());
}

float HorizontalSlider::CalculateValue() {
    const int room = Width() - m_sliderBar->Width();
    // A slider no wider than its handle has nowhere to move it: the value is 0.
    if (room <= 0)
        return 0.0f;
    return static_cast<float>(m_sliderBar->X()) / static_cast<float>(room);
}

void HorizontalSlider::UpdateBarFromValue() {
    // Rounded: the value was computed from a pixel position, and truncating its float product
    // would put the handle a pixel short of where it was dragged.
    const float x = (Width() - m_sliderBar->Width()) * m_value;
    m_sliderBar->MoveTo(static_cast<int>(std::lround(x)), m_sliderBar->Y());
}

void HorizontalSlider::OnMouseClickLeft(int x, int y, bool down) {
    const Point p = CanvasPosToLocal(Point(x, y));
    m_sliderBar->MoveTo(static_cast<int>(p.x - m_sliderBar->Width() * 0.5f), m_sliderBar->Y());
    // The handle takes the click, so it follows the pointer while the button is held.
    m_sliderBar->OnMouseClickLeft(x, y, down);
    OnMoved(m_sliderBar);
}

void HorizontalSlider::OnTouch(unsigned int touchId, int x, int y, bool down) {
    const Point p = CanvasPosToLocal(Point(x, y));
    m_sliderBar->MoveTo(static_cast<int>(p.x - m_sliderBar->Width() * 0.5f), m_sliderBar->Y());
    m_sliderBar->OnTouch(touchId, x, y, down);
    OnMoved(m_sliderBar);
}

void HorizontalSlider::Render(Skin::Base* skin) {
    skin->DrawSlider(this, true, m_clampToNotches ? m_numNotches : 0, m_sliderBar->Width());
}

} // namespace Controls
} // namespace Gwen
