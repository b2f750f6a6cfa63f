// The controls every menu is built from, drawn with the menu skin (MenuSkin.h):
//   animations: UpdateAnimation (frame and total time on the toolkit clock) and UpdaterThink<T>
//               (a control's own think on the monotonic clock until it reports done);
//   buttons:    SkinnedButton (sounds, focus, aspect-keeping sizes) and, with an inner label,
//               StandardButton, MinimalButton, SpecialButton and MenuTab;
//   frames:     DefaultFrame (header row and content panel), PopupFrame (the base of the menu
//               dialogs) and GroupFrame (a titled group that sizes itself to its content);
//   widgets:    Checkbox, CheckboxWithLabel and the twelve-spoke BusyIndicator.
// Sizes, margins and paddings are given at scale 1 and multiplied by the control's scale, each
// product truncated. Frames draw in RenderUnder, before the control's clip, so children draw on
// top. Main thread only.
#ifndef GAMECLIENT_PANELS_MENUINTERFACE_H
#define GAMECLIENT_PANELS_MENUINTERFACE_H

#include <Gwen/Anim.h>
#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>

#include <eng/Clock>
#include <eng/Handle>

#include <string>
#include <vector>

namespace eng {
class SubTex;
}

namespace GameClient {

class MenuSkin;
class VOIP;

// Where a member slot's voice indicator stands: it shows from its first image when new voice of the
// member arrives, cycles its four images four times a second, and hides half a second after the
// newest voice.
struct VoiceIndicatorState {
    float remaining = 0.0f;
    float animationTime = 0.0f;
    // The voice service's time of the member's newest voice seen so far.
    float lastVoiceTime = 0.0f;
    int imageIndex = 0;
};

// One frame of a member slot's voice indicator (`voice` may be null: no new voice).
void stepVoiceIndicator(VOIP* voice, const std::string& playerId, Gwen::Controls::ImagePanel* indicator,
                        const eng::Handle<eng::SubTex> (&images)[4], VoiceIndicatorState& state, float dt);

// Animations

// The clock UpdaterThink reads: the monotonic clock unless a test installed another (a null
// handle restores the monotonic one).
void setUpdaterClock(const eng::Handle<eng::Clock>& clock);
// That clock's reading in seconds, narrowed to float.
float updaterClockSeconds();

// Hands its subclass the frame time and the total time on the toolkit's clamped clock every GUI
// frame; never finishes by itself (the toolkit cancels it with its control).
class UpdateAnimation : public Gwen::Anim::Animation {
public:
    UpdateAnimation();
    void Think() override;
    bool Finished() override { return false; }
    virtual void update(float dt, float total) = 0;

protected:
    float totalTime;
    float lastTime;
};

// Calls T::think(float frameTime) -> bool once per GUI frame with the time since the previous
// call on the monotonic clock (the first since construction) until think answers true; added
// only to a control of class T.
template <class T>
class UpdaterThink : public Gwen::Anim::Animation {
public:
    UpdaterThink() : done(false), lastTime(updaterClockSeconds()) {}
    void Think() override {
        const float now = updaterClockSeconds();
        const float dt = now - lastTime;
        lastTime = now;
        if (static_cast<T*>(Control())->think(dt)) done = true;
    }
    bool Finished() override { return done; }
    // A think that runs through a whole screen (a story page held while its narration plays)
    // says through its control's isMoving when it is only holding; any other is a transition.
    bool Moving() const override { return !done && movingOf(static_cast<const T*>(Control()), 0); }

private:
    template <class U>
    static auto movingOf(const U* control, int) -> decltype(control->isMoving()) {
        return control->isMoving();
    }
    template <class U>
    static bool movingOf(const U*, long) {
        return true;
    }

    bool done;
    float lastTime;
};

// Buttons

// A toolkit button with the menus' sounds: keyboard input and tab focus on, no toolkit
// background, the navigation sound on hover while enabled, the confirm sound on a press.
class SkinnedButton : public Gwen::Controls::Button {
public:
    SkinnedButton(Gwen::Controls::Base* parent, const std::string& name);
    // The confirm sound when the UI sounds loaded, then the toolkit's press (toggle, event).
    void OnPress() override;
    virtual void setWidthKeepAspect(int width) = 0;
    virtual void setHeightKeepAspect(int height) = 0;
    virtual void playHoverSound(Gwen::Controls::Base* control);
    virtual void onHoverLeave(Gwen::Controls::Base* control) {}
};

// A skinned button with an inner label named "Label" (styled by its name path, centred, padding
// top and bottom 5), a pulsing highlight and the skin's background.
class SkinnedButtonWithLabel : public SkinnedButton {
public:
    SkinnedButtonWithLabel(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);

    // Sizes to contents, then scales that size to the width (or height), keeping its aspect.
    void setWidthKeepAspect(int width) override;
    void setHeightKeepAspect(int height) override;
    // The inner label's text unchanged (the toolkit setter).
    void SetText(const std::string& text, bool doEvents = true) override;
    const std::string& GetText() const override;
    // The text in upper case.
    virtual void setText(const std::string& text);
    virtual void setLabelPadding(const Gwen::Padding& padding);
    virtual void drawBackground(MenuSkin* skin) = 0;
    // Alternates the hover and normal look about every 0.5 s of the toolkit clock while on.
    void setPulsing(bool on);
    bool isPulsing() const { return pulsing; }
    bool isPulseLit() const { return pulseLit; }
    void flipPulse() { pulseLit = !pulseLit; }
    // The label greys (110, 110, 110) while disabled.
    void SetDisabled(bool disabled) override;
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    // Label plus scaled padding, raised to the minimum size (GetMinimumSize, scaled).
    void SizeToContents() override;
    Gwen::Controls::Label* getLabel() const { return label; }
    MenuSkin* getMenuSkin() const { return skin; }

protected:
    // The hover flag drawBackground shows: pulseLit while pulsing, else the pointer's hover.
    bool hoveredLook();

    MenuSkin* skin;
    Gwen::Controls::Label* label;
    bool pulsing;
    bool pulseLit;
};

// The ordinary black button; shows the selected frames while toggled on.
class StandardButton : public SkinnedButtonWithLabel {
public:
    StandardButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    void SizeToContents() override; // then width × 1.5
    void drawBackground(MenuSkin* skin) override;
    Gwen::Point GetMinimumSize() override;
};

// A smaller button of the minimal frames, named "MinimalButton".
class MinimalButton : public SkinnedButtonWithLabel {
public:
    MinimalButton(MenuSkin* skin, Gwen::Controls::Base* parent);
    void SizeToContents() override; // then height = minimum + padding top and bottom
    void drawBackground(MenuSkin* skin) override;
    Gwen::Point GetMinimumSize() override;
};

// A green or red button, named "SpecialButton".
class SpecialButton : public SkinnedButtonWithLabel {
public:
    SpecialButton(MenuSkin* skin, Gwen::Controls::Base* parent, bool green);
    void SizeToContents() override; // then width × 1.5
    void drawBackground(MenuSkin* skin) override;
    bool isGreen() const { return green; }
    Gwen::Point GetMinimumSize() override;

private:
    bool green;
};

// A toggle button of the tab frames, named "MenuTab".
class MenuTab : public SkinnedButtonWithLabel {
public:
    MenuTab(MenuSkin* skin, Gwen::Controls::Base* parent);
    void SizeToContents() override; // then width × 1.2
    void drawBackground(MenuSkin* skin) override;
    // Colours the tab's text.
    void SetTextColorOverride(const Gwen::Color& color) override;
};

// Frames

// A framed panel: a header row (title left, header buttons right) docked to the top, and a
// content panel that subclasses fill.
class DefaultFrame : public Gwen::Controls::Base {
public:
    // Lays out its title and the header buttons from the right end, 5 × scale apart.
    class Header : public Gwen::Controls::Base {
    public:
        Header(DefaultFrame* frame);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        DefaultFrame* frame;
    };

    DefaultFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    // The title shown unchanged.
    void setTitle(const std::string& text);
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;
    // The title greys (110, 110, 110) while disabled.
    void SetDisabled(bool disabled) override;

    MenuSkin* getMenuSkin() const { return skin; }
    Header* getHeader() const { return header; }

    Gwen::Controls::Base* content;
    Gwen::Controls::Label* titleLabel;
    // Shown right-aligned in order; subclasses make them children of the header. Not owned.
    std::vector<Gwen::Controls::Base*> headerButtons;
    // "frame.inner" behind the content panel.
    bool drawInnerFrame;

protected:
    MenuSkin* skin;
    Header* header;
};

// The base of the menu dialogs: the green popup frame around one content panel, inset by the
// skin's popup margin (not scaled).
class PopupFrame : public Gwen::Controls::Base {
public:
    PopupFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    // The content panel's size plus its margins.
    void sizeToContent();
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    MenuSkin* getMenuSkin() const { return skin; }

    Gwen::Controls::Base* content;

protected:
    MenuSkin* skin;
};

// A titled group that sizes itself vertically to its content; subclasses lay out the content
// panel's children in layoutContent.
class GroupFrame : public Gwen::Controls::Base {
public:
    class Content : public Gwen::Controls::Base {
    public:
        Content(GroupFrame* group);
        // The group's layoutContent; a changed size makes the group measure again.
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        GroupFrame* group;
    };

    GroupFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    // The title in upper case; lays out the group and all its children again.
    void setTitle(const std::string& text);
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;
    // Lays out the content panel's children, sizes the panel and answers whether its size changed.
    virtual bool layoutContent(Gwen::Controls::Base* content) = 0;

    MenuSkin* getMenuSkin() const { return skin; }
    const Gwen::Rect& getUpperRect() const { return upperRect; }
    const Gwen::Rect& getLowerRect() const { return lowerRect; }

    Gwen::Controls::Label* titleLabel;
    Content* content;

protected:
    MenuSkin* skin;
    Gwen::Rect upperRect;
    Gwen::Rect lowerRect;
};

// Check boxes and the busy indicator

// A toggle button drawn as a box image with a mark image over it ("button.check.*"); the mark
// shows only while toggled on.
class Checkbox : public Gwen::Controls::Button {
public:
    Checkbox(Gwen::Controls::Base* parent, const std::string& name);
    // The images of the current state.
    void updateImage();
    void OnPress() override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getBoxPanel() const { return boxPanel; }
    Gwen::Controls::ImagePanel* getMarkPanel() const { return markPanel; }

    // 1 shows the "mark" images, any other value the "x" images; call updateImage after a change.
    int checkStyle;

protected:
    void onHoverEnter(Gwen::Controls::Base* control);
    void onStateChanged(Gwen::Controls::Base* control);
    // Where the two image panels lie.
    Gwen::Rect boxRect;

    Gwen::Controls::ImagePanel* boxPanel;
    Gwen::Controls::ImagePanel* markPanel;
};

// A check box with a label "Label" beside it: the box at the right end, or at the left with
// checkOnLeft, 5 × scale from the label.
class CheckboxWithLabel : public Checkbox {
public:
    CheckboxWithLabel(Gwen::Controls::Base* parent, const std::string& name);
    void setText(const std::string& text);
    void sizeToContents();
    void Layout(Gwen::Skin::Base* skin) override;
    // The label greys (110, 110, 110) while disabled.
    void SetDisabled(bool disabled) override;

    Gwen::Controls::Label* getLabel() const { return label; }

    bool checkOnLeft;

private:
    Gwen::Controls::Label* label;
};

// One spoke of the busy indicator; its alpha follows its highlight level.
class BusyImagePanel : public Gwen::Controls::ImagePanel {
public:
    BusyImagePanel(Gwen::Controls::Base* parent);
    void setAlpha(int alpha);
    int getAlpha() const { return drawColour.a; }

    float minimumAlpha; // fraction of 255 a resting spoke keeps
    float level;        // 1 when lit, fading to 0 over a second

private:
    Gwen::Color drawColour;
};

// Twelve spokes, clockwise from the top, the lit one going round every 1.5 s.
class BusyIndicator : public Gwen::Controls::Base {
public:
    BusyIndicator(Gwen::Controls::Base* parent, const std::string& name);
    // Cancels the indicator's animations and starts the rotation again from spoke 0.
    void start();
    void Layout(Gwen::Skin::Base* skin) override;

    BusyImagePanel* spokes[12];
};

// The busy indicator's rotation.
class BusyAnimation : public UpdateAnimation {
public:
    explicit BusyAnimation(BusyIndicator* indicator);
    void update(float dt, float total) override;
    // Spins for as long as the wait lasts: the wait's screen is at rest around it.
    bool Moving() const override { return false; }

private:
    BusyIndicator* indicator;
    int lastLit;
};

} // namespace GameClient

#endif
