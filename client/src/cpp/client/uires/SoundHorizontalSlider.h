// The options pages' slider: drawn by the menu skin (a track frame and a square handle), ticking
// with the confirm sound whenever the player changes its value. A value set by code with
// SetFloatValue(value, false) changes silently; every change by the player (drag, click, arrow
// key) ticks.
#ifndef GAMECLIENT_CLIENT_UIRES_SOUNDHORIZONTALSLIDER_H
#define GAMECLIENT_CLIENT_UIRES_SOUNDHORIZONTALSLIDER_H

#include <Gwen/Controls/Slider.h>

namespace GameClient {

class MenuSkinDrawing;

class SoundHorizontalSlider : public Gwen::Controls::HorizontalSlider {
public:
    // The handle drawn by the menu skin.
    class SliderHandle : public Gwen::ControlsInternal::SliderBar {
    public:
        SliderHandle(Gwen::Controls::Base* parent, MenuSkinDrawing* menuSkin);

        void Render(Gwen::Skin::Base* skin) override;

    private:
        MenuSkinDrawing* m_menuSkin;
    };

    // `menuSkin` must outlive the slider.
    SoundHorizontalSlider(MenuSkinDrawing* menuSkin, Gwen::Controls::Base* parent, const std::string& name = "");

    void setHandleToolTip(const std::string& text);

    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    void SetFloatValue(float value, bool forceUpdate = true) override;
    void SetValueInternal(float value) override;

private:
    MenuSkinDrawing* m_menuSkin;
    // Whether the next change ticks: the force argument of the last SetFloatValue, set again
    // after every change.
    bool m_tick;
};

} // namespace GameClient

#endif
