/*
 * A slider whose track and handle are drawn through the menu skin and which plays a sound when its
 * value changes. Layout sizes the handle, and Render derives the track from that size.
 * SetFloatValue leaves its force argument in m_tick; SetValueInternal reads it to decide on the
 * sound, then sets it back to true.
 */
#include "client/uires/SoundHorizontalSlider.h"

#include "audio/Sound.h"
#include "client/uires/MenuSkinDrawing.h"
#include "client/uires/UIResources.h"

namespace GameClient {

namespace {

// The track's height at scale 1.
const float SLIDER_TRACK_HEIGHT = 11.0f;

} // namespace

SoundHorizontalSlider::SliderHandle::SliderHandle(Gwen::Controls::Base* parent, MenuSkinDrawing* menuSkin)
    : Gwen::ControlsInternal::SliderBar(parent), m_menuSkin(menuSkin) {}

void SoundHorizontalSlider::SliderHandle::Render(Gwen::Skin::Base*) {
    m_menuSkin->drawSliderHandle(GetRenderBounds(), IsDisabled(), IsDepressed(), IsHovered());
}

SoundHorizontalSlider::SoundHorizontalSlider(MenuSkinDrawing* menuSkin, Gwen::Controls::Base* parent,
                                             const std::string& name)
    : Gwen::Controls::HorizontalSlider(parent, name), m_menuSkin(menuSkin), m_tick(true) {
    // The toolkit's bar goes at once (nothing can hold it yet) and the menu skin's handle takes
    // its place.
    delete m_sliderBar;
    SliderHandle* handle = new SliderHandle(this, menuSkin);
    // Without this hookup, dragging the new handle would not reach the slider's value.
    handle->draggedEvent.AddControl(this, &Gwen::Controls::Slider::OnMoved);
    handle->SetHorizontal(true);
    m_sliderBar = handle;
}

void SoundHorizontalSlider::setHandleToolTip(const std::string& text) { m_sliderBar->SetToolTip(text); }

void SoundHorizontalSlider::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const int side = UIResources::getPaddedBounds(this).h;
    // The size comes first, because the bar's position for a value depends on how much room the
    // bar leaves.
    m_sliderBar->SetSize(side, side);
    UpdateBarFromValue();
}

void SoundHorizontalSlider::Render(Gwen::Skin::Base*) {
    const float s = GetScale();
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int b = m_sliderBar->Height();
    const int trackHeight = static_cast<int>(s * SLIDER_TRACK_HEIGHT);
    // The track runs between the handle's centre positions at both ends: padded bounds 200 x 20 at
    // scale 1 give a handle of 20 and a track 180 wide, inset by 10.
    m_menuSkin->drawSliderTrack(Gwen::Rect(p.x + b / 2, p.y + (p.h - trackHeight) / 2, p.w - b, trackHeight),
                                Gwen::Color(255, 255, 255, 255));
}

void SoundHorizontalSlider::SetFloatValue(float value, bool forceUpdate) {
    m_tick = forceUpdate;
    Gwen::Controls::HorizontalSlider::SetFloatValue(value, forceUpdate);
}

void SoundHorizontalSlider::SetValueInternal(float value) {
    // Kept to compare stored values, not the argument, so a call that leaves m_value as it was
    // stays silent.
    const float old = m_value;
    Gwen::Controls::HorizontalSlider::SetValueInternal(value);
    if (m_tick && m_value != old && UIResources::confirmSound)
        UIResources::confirmSound->play();
    // Reset even when nothing changed, so one silent set cannot mute the player's next move.
    m_tick = true;
}

} // namespace GameClient
