/*
 * Gives the menus their common buttons, frames, check boxes, busy spinner and voice indicator.
 * Input and state changes go to the toolkit base class first, and the control then repaints
 * through the menu skin or swaps atlas images. Sizes settle over several passes: a child measures
 * itself in its Layout, and a changed size invalidates its owner, which reads the new size on its
 * next pass. Pulsing and spinning run as toolkit animations stepped by the toolkit clock, while
 * the voice indicator is stepped by its caller with state the caller keeps. The file-wide updater
 * clock is separate and serves UpdaterThink.
 */
#include "panels/MenuInterface.h"

#include "panels/MenuSkin.h"

#include "audio/Sound.h"
#include "client/SWVOIP.h"
#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Clock.h>

#include <eng/Logger>
#include <eng/SubTex>

#include <algorithm>
#include <cmath>

namespace {

eng::Logger menuInterfaceLogger("com.corvane.client.panels.MenuInterface", __FILE__);

// The grey of a disabled control's text, and the colour that removes a text colour override.
const Gwen::Color menuDisabledTextColour(110, 110, 110, 255);
const Gwen::Color menuNoTextColour(0, 0, 0, 0);

// Made on first use, so it can be called during static initialisation. The handle is null until
// setUpdaterClock installs a clock.
eng::Handle<eng::Clock>& menuUpdaterClock() {
    static eng::Handle<eng::Clock> clock;
    return clock;
}

// Products of a size and the scale are truncated to whole pixels.
int menuScaled(int value, float scale) { return static_cast<int>(value * scale); }

// Margins pass through here as well as paddings. Each side is truncated on its own, so a pair can
// lose a pixel against its scaled sum: 5 and 5 at scale 1.5 give 7 + 7 = 14, not 15. Sizing and
// layout must both use this function to agree.
Gwen::Padding menuScaledPadding(const Gwen::Padding& p, float scale) {
    return Gwen::Padding(menuScaled(p.top, scale), menuScaled(p.bottom, scale), menuScaled(p.left, scale),
                         menuScaled(p.right, scale));
}

// Whether the interface sounds loaded at start-up: the navigation sound stands for both.
bool menuSoundsLoaded() { return static_cast<bool>(GameClient::UIResources::navigationSound); }

// The press's confirm sound, only when it loaded itself too.
void playMenuConfirmSound() {
    if (menuSoundsLoaded() && GameClient::UIResources::confirmSound) GameClient::UIResources::confirmSound->play();
}

// The pulse of a pulsing button: its lit phase flips whenever more than half a second of the
// toolkit clock has passed since the last flip; it ends once the button stops pulsing.
class SkinnedButtonWithLabelThink : public Gwen::Anim::Animation {
public:
    // Takes the time at which pulsing starts, so the first flip comes half a second later and not
    // at once.
    explicit SkinnedButtonWithLabelThink(float now) : lastToggle(now) {}
    void Think() override {
        // The cast holds because setPulsing alone adds this animation, and it adds it to the
        // button itself.
        GameClient::SkinnedButtonWithLabel* button = static_cast<GameClient::SkinnedButtonWithLabel*>(Control());
        if (!button->isPulsing()) return;
        const float now = Gwen::GetClockSeconds();
        if (now - lastToggle > 0.5f) {
            // Restarts from the present time instead of adding 0.5, so a long frame causes one
            // flip and no burst of catching up.
            lastToggle = now;
            button->flipPulse();
        }
    }
    bool Finished() override { return !static_cast<GameClient::SkinnedButtonWithLabel*>(Control())->isPulsing(); }
    // A pulse blinks until it is stopped: no transition that a settled screen waits for.
    bool Moving() const override { return false; }

private:
    float lastToggle;
};

// The spokes' images, clockwise from the top: the quarter's four images, mirrored into the rest.
struct BusySpokeImage {
    const char* image;
    bool mirrorX;
    bool mirrorY;
};
// Entry i stands i × 30 degrees clockwise from the top. Entry 4, at 120 degrees, is the 60 degree
// image flipped vertically; entry 9, at 270 degrees, is the 90 degree image flipped horizontally.
// BusyAnimation lights spokes by this index, so the order sets the direction of rotation.
const BusySpokeImage busySpokeImages[12] = {
    {"busy.0", false, false},  {"busy.30", false, false}, {"busy.60", false, false}, {"busy.90", false, false},
    {"busy.60", false, true},  {"busy.30", false, true},  {"busy.0", false, true},   {"busy.30", true, true},
    {"busy.60", true, true},   {"busy.90", true, false},  {"busy.60", true, false},  {"busy.30", true, false}};

} // namespace

namespace GameClient {

// Animations

void setUpdaterClock(const eng::Handle<eng::Clock>& clock) { menuUpdaterClock() = clock; }

// Only differences between two readings mean anything. UpdaterThink keeps a reading from its
// construction, so a test clock has to be installed before the animation is made, or the first
// step subtracts times of two unrelated clocks.
float updaterClockSeconds() {
    const eng::Handle<eng::Clock>& clock = menuUpdaterClock();
    const IceUtil::Time now = clock ? clock->now() : IceUtil::Time::now(IceUtil::Time::Monotonic);
    return static_cast<float>(now.toSecondsDouble());
}

// The first Think therefore reports the time since construction.
UpdateAnimation::UpdateAnimation() : totalTime(0.0f), lastTime(Gwen::GetClockSeconds()) {}

// The total handed to update already includes this frame's dt. The time is read once, before
// update runs, so whatever update itself takes is counted in the next frame.
void UpdateAnimation::Think() {
    const float now = Gwen::GetClockSeconds();
    const float dt = now - lastTime;
    totalTime += dt;
    update(dt, totalTime);
    lastTime = now;
}

// Buttons

SkinnedButton::SkinnedButton(Gwen::Controls::Base* parent, const std::string& name) : Gwen::Controls::Button(parent, name) {
    SetKeyboardInputEnabled(true);
    SetTabable(true);
    SetShouldDrawBackground(false);
    // Both handlers are virtual, and a pointer to a virtual member calls the override, so a
    // subclass changes its hover behaviour without registering again.
    hoverEnterEvent.AddControl(this, &SkinnedButton::playHoverSound);
    hoverLeaveEvent.AddControl(this, &SkinnedButton::onHoverLeave);
}

void SkinnedButton::OnPress() {
    // Played before the toolkit's press, so the sound starts ahead of the handlers of the press
    // event.
    playMenuConfirmSound();
    Gwen::Controls::Button::OnPress();
}

void SkinnedButton::playHoverSound(Gwen::Controls::Base*) {
    if (!IsDisabled() && UIResources::navigationSound) UIResources::navigationSound->play();
}

SkinnedButtonWithLabel::SkinnedButtonWithLabel(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), skin(skin), label(nullptr), pulsing(false), pulseLit(false) {
    // The label is named and parented before it is styled, because the style is looked up by its
    // name path.
    label = new Gwen::Controls::Label(this, "Label");
    UIResources::applyStyle(label);
    label->SetText("");
    label->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    label->SetPadding(Gwen::Padding(5, 5, 0, 0));
    // The label covers nearly the whole button. With mouse input on, it would take the hover and
    // clicks meant for the button.
    label->SetMouseInputEnabled(false);
}

// SizeToContents is virtual, so the aspect is that of the concrete button, including any widening.
// A natural size of 120 × 40 asked for width 90 has aspect 3 and becomes 90 × 30. The natural
// height must not be zero.
void SkinnedButtonWithLabel::setWidthKeepAspect(int width) {
    SizeToContents();
    const float aspect = static_cast<float>(Width()) / static_cast<float>(Height());
    SetSize(width, static_cast<int>(width / aspect));
}

// The counterpart for a fixed height: 120 × 40 asked for height 20 becomes 60 × 20. The header row
// of DefaultFrame uses it to fit its buttons to the title.
void SkinnedButtonWithLabel::setHeightKeepAspect(int height) {
    SizeToContents();
    const float aspect = static_cast<float>(Width()) / static_cast<float>(Height());
    SetSize(static_cast<int>(aspect * height), height);
}

// The text lives in the inner label and not in the toolkit button, so both this setter and GetText
// go to the label.
void SkinnedButtonWithLabel::SetText(const std::string& text, bool doEvents) { label->SetText(text, doEvents); }

const std::string& SkinnedButtonWithLabel::GetText() const { return label->GetText(); }

// The upper-case form is what is stored, so GetText returns that and not the string passed in.
void SkinnedButtonWithLabel::setText(const std::string& text) {
    label->SetText(toUpper(text));
    Invalidate();
}

void SkinnedButtonWithLabel::setLabelPadding(const Gwen::Padding& padding) {
    label->SetPadding(padding);
    Invalidate();
}

void SkinnedButtonWithLabel::setPulsing(bool on) {
    // Without this return, a second call with true would add a second animation, and the two would
    // flip the same flag.
    if (on == pulsing) return;
    pulsing = on;
    // Nothing is removed when pulsing ends: the animation reads isPulsing in Finished and ends by
    // itself.
    if (on) Gwen::Anim::Add(this, new SkinnedButtonWithLabelThink(Gwen::GetClockSeconds()));
    // Each pulse starts in the normal look, and none leaves the button lit after it stops.
    pulseLit = false;
}

void SkinnedButtonWithLabel::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    label->SetTextColorOverride(disabled ? menuDisabledTextColour : menuNoTextColour);
}

void SkinnedButtonWithLabel::Layout(Gwen::Skin::Base* guiSkin) {
    SkinnedButton::Layout(guiSkin);
    // This is the button's own padding, which insets the label. The label's padding, set in the
    // constructors, then insets the text within the label.
    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Padding p = menuScaledPadding(GetPadding(), GetScale());
    label->SetBounds(r.x + p.left, r.y + p.top, r.w - p.left - p.right, r.h - p.top - p.bottom);
}

void SkinnedButtonWithLabel::Render(Gwen::Skin::Base*) { drawBackground(skin); }

// GetMinimumSize is virtual and already scaled, so it is compared as it is. With a label of 100 ×
// 20, padding 1 on each side and a minimum height of 30, the size is 102 × 30; the minimum width
// of 1 hardly ever matters.
void SkinnedButtonWithLabel::SizeToContents() {
    label->SizeToContents();
    const Gwen::Padding p = menuScaledPadding(GetPadding(), GetScale());
    const Gwen::Point minimum = GetMinimumSize();
    SetSize(std::max(label->Width() + p.left + p.right, minimum.x),
            std::max(label->Height() + p.top + p.bottom, minimum.y));
}

// While pulsing, the pointer has no influence on the look, so the blinking stays visible under the
// mouse.
bool SkinnedButtonWithLabel::hoveredLook() { return pulsing ? pulseLit : IsHovered(); }

StandardButton::StandardButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButtonWithLabel(skin, parent, name) {
    SetPadding(Gwen::Padding(1, 1, 1, 1));
    // Places the label at once, without waiting for the first GUI pass. Called from a constructor,
    // it does not reach a Layout overridden in a further subclass.
    Layout(GetSkin());
}

Gwen::Point StandardButton::GetMinimumSize() { return Gwen::Point(1, menuScaled(skin->buttonMinHeight, GetScale())); }

void StandardButton::SizeToContents() {
    SkinnedButtonWithLabel::SizeToContents();
    // Applied after the minimum size and truncated: 101 becomes 151. The height is left alone, so
    // the wider shape is also what the aspect-keeping setters measure.
    SetWidth(static_cast<int>(Width() * 1.5f));
}

void StandardButton::drawBackground(MenuSkin* menuSkin) {
    menuSkin->drawButton(GetRenderBounds(), IsDisabled(), IsDepressed(), hoveredLook(), GetToggleState(), 1.0f);
}

MinimalButton::MinimalButton(MenuSkin* skin, Gwen::Controls::Base* parent)
    : SkinnedButtonWithLabel(skin, parent, "MinimalButton") {
    SetPadding(Gwen::Padding(2, 4, 5, 4));
    // Replaces the 5 pixels above and below that the base constructor gave the label.
    label->SetPadding(Gwen::Padding(0, 0, 0, 0));
    Layout(GetSkin());
}

Gwen::Point MinimalButton::GetMinimumSize() { return Gwen::Point(1, menuScaled(skin->buttonMinHeight, GetScale())); }

void MinimalButton::SizeToContents() {
    SkinnedButtonWithLabel::SizeToContents();
    // Overrides the height taken from the label, so minimal buttons of one scale are equally tall
    // whatever their text. With a minimum of 20 and padding 2 and 4 the height is 26.
    SetHeight(GetMinimumSize().y + GetPadding().top + GetPadding().bottom);
}

void MinimalButton::drawBackground(MenuSkin* menuSkin) {
    // The state index is added to the first frame of the look, so the frames of one look must stay
    // consecutive and in the order of stateIndex. The special buttons and tabs rely on the same
    // rule.
    menuSkin->drawFrame(GetRenderBounds(), ButtonMinimal + MenuSkin::stateIndex(IsDisabled(), IsDepressed(), hoveredLook()),
                        MenuSkin::white());
}

SpecialButton::SpecialButton(MenuSkin* skin, Gwen::Controls::Base* parent, bool green)
    : SkinnedButtonWithLabel(skin, parent, "SpecialButton"), green(green) {
    SetPadding(Gwen::Padding(1, 1, 1, 1));
    // Two more pixels below than above lift the vertically centred text by one pixel.
    label->SetPadding(Gwen::Padding(5, 7, 0, 0));
    Layout(GetSkin());
}

Gwen::Point SpecialButton::GetMinimumSize() {
    return Gwen::Point(1, menuScaled(skin->specialButtonMinHeight, GetScale()));
}

void SpecialButton::SizeToContents() {
    SkinnedButtonWithLabel::SizeToContents();
    SetWidth(static_cast<int>(Width() * 1.5f));
}

void SpecialButton::drawBackground(MenuSkin* menuSkin) {
    menuSkin->drawFrame(GetRenderBounds(),
                        (green ? ButtonGreen : ButtonRed) + MenuSkin::stateIndex(IsDisabled(), IsDepressed(), hoveredLook()),
                        MenuSkin::white());
}

MenuTab::MenuTab(MenuSkin* skin, Gwen::Controls::Base* parent) : SkinnedButtonWithLabel(skin, parent, "MenuTab") {
    // A press flips only this tab's own state. Keeping a single tab selected is up to the owner of
    // the row.
    SetIsToggle(true);
    Layout(GetSkin());
}

void MenuTab::SizeToContents() {
    // A tab showing a toolkit image, or no text, sizes as a toolkit button does.
    if (GetImage() || label->GetText().empty())
        Gwen::Controls::Button::SizeToContents();
    else
        SkinnedButtonWithLabel::SizeToContents();
    // Applies to both branches, so an image tab is widened by the same factor as a text tab.
    SetWidth(static_cast<int>(Width() * 1.2f));
}

void MenuTab::drawBackground(MenuSkin* menuSkin) {
    menuSkin->drawFrame(GetRenderBounds(),
                        (GetToggleState() ? TabSelected : Tab) + MenuSkin::stateIndex(IsDisabled(), IsDepressed(), hoveredLook()),
                        MenuSkin::white());
}

// SetDisabled writes the same override on the label, so a colour set here is lost when the tab is
// enabled or disabled and must be set again afterwards.
void MenuTab::SetTextColorOverride(const Gwen::Color& color) { label->SetTextColorOverride(color); }

// Frames

DefaultFrame::Header::Header(DefaultFrame* frame) : Gwen::Controls::Base(frame, ""), frame(frame) {}

// The title's natural height sets the height of the row, and the title gets the width the buttons
// leave. In a row 300 wide with a gap of 5, buttons of 40 and 60 land at x 260 and 195, and the
// title keeps 190. The first button in the list is thus the rightmost.
void DefaultFrame::Header::Layout(Gwen::Skin::Base*) {
    Gwen::Controls::Label* title = frame->titleLabel;
    title->SizeToContents();
    const int h = title->Height();
    const int gap = menuScaled(5, GetScale());
    const Gwen::Rect& r = GetRenderBounds();
    int rowX = r.x;
    int rowW = r.w;
    for (Gwen::Controls::Base* control : frame->headerButtons) {
        // Only skinned buttons are fitted to the title's height; other controls keep the size they
        // have.
        if (SkinnedButton* button = dynamic_cast<SkinnedButton*>(control)) button->setHeightKeepAspect(h);
        control->SetBounds(rowX + rowW - control->Width(), r.y, control->Width(), control->Height());
        rowW -= control->Width() + gap;
    }
    title->SetBounds(rowX, r.y, rowW, h);
    // The frame places its content below the header's height, so it must lay out again when that
    // changes. Invalidating only on a change lets the layout come to rest.
    if (SetSize(Width(), h)) frame->Invalidate();
}

DefaultFrame::DefaultFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), content(nullptr), titleLabel(nullptr), drawInnerFrame(true), skin(skin),
      header(nullptr) {
    // Placed by Layout with its margins scaled (docking would take them unscaled).
    header = new Header(this);
    header->SetMargin(skin->headerMargin);
    content = new Gwen::Controls::Base(this, "");
    content->SetMargin(skin->contentMargin);
    // The title is a child of the header, which therefore has to be made first.
    titleLabel = new Gwen::Controls::Label(header, "Label");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText("");
    titleLabel->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
}

void DefaultFrame::setTitle(const std::string& text) {
    titleLabel->SetText(text);
    Invalidate();
}

void DefaultFrame::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    const float s = GetScale();
    const Gwen::Margin c = menuScaledPadding(content->GetMargin(), s);
    // A hidden header takes no room, and neither do its margins.
    if (header->IsHidden()) {
        content->SetBounds(r.x + c.left, r.y + c.top, r.w - c.left - c.right, r.h - c.top - c.bottom);
        return;
    }
    const Gwen::Margin h = menuScaledPadding(header->GetMargin(), s);
    header->SetBounds(r.x + h.left, r.y + h.top, r.w - h.right - h.left, header->Height());
    // With a frame of 400 × 300, header margins of 10, content margins of 8 and a header 30 high,
    // the content starts at y 10 + 30 + 10 + 8 = 58 and is 234 high, ending 8 above the bottom
    // edge. The header's height is the one from its own last layout.
    content->SetBounds(r.x + c.left, header->Y() + header->Height() + h.bottom + c.top, r.w - c.right - c.left,
                       r.h - c.bottom - c.top - header->Height() - h.bottom - h.top);
}

void DefaultFrame::RenderUnder(Gwen::Skin::Base*) {
    skin->drawFrame(GetRenderBounds(), FrameMain, MenuSkin::white());
    // Drawn second so that it lies over the main frame. The content is a direct child, so its
    // bounds are already in this frame's coordinates.
    if (drawInnerFrame) skin->drawFrame(content->GetBounds(), FrameInner, MenuSkin::white());
}

void DefaultFrame::SetDisabled(bool disabled) {
    Gwen::Controls::Base::SetDisabled(disabled);
    titleLabel->SetTextColorOverride(disabled ? menuDisabledTextColour : menuNoTextColour);
}

PopupFrame::PopupFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), content(nullptr), skin(skin) {
    content = new Gwen::Controls::Base(this, "");
    content->SetMargin(skin->popupMargin);
}

// The inverse of Layout, so both must treat the margins alike. Size the content first, as its
// current size is read here: content of 200 × 100 with margins of 20 gives a popup of 240 × 140.
void PopupFrame::sizeToContent() {
    const Gwen::Margin& m = content->GetMargin();
    SetSize(content->Width() + m.left + m.right, content->Height() + m.top + m.bottom);
}

void PopupFrame::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Margin& m = content->GetMargin();
    content->SetBounds(r.x + m.left, r.y + m.top, r.w - m.right - m.left, r.h - m.bottom - m.top);
}

void PopupFrame::RenderUnder(Gwen::Skin::Base*) {
    skin->drawFrame(GetRenderBounds(), FramePopupGreen, MenuSkin::white());
}

GroupFrame::Content::Content(GroupFrame* group) : Gwen::Controls::Base(group, ""), group(group) {}

void GroupFrame::Content::Layout(Gwen::Skin::Base*) {
    // The group's height follows the content's, so a changed content sends the group through its
    // own Layout again.
    if (group->layoutContent(this)) group->Invalidate();
}

GroupFrame::GroupFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), titleLabel(nullptr), content(nullptr), skin(skin) {
    titleLabel = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText("");
    titleLabel->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    titleLabel->SetMargin(Gwen::Margin(7, 7, 7, 7));
    content = new Content(this);
    content->SetMargin(Gwen::Margin(7, 7, 7, 7));
}

void GroupFrame::setTitle(const std::string& text) {
    titleLabel->SetText(toUpper(text));
    Invalidate();
    InvalidateChildren(true);
}

// Stacks the title band on the content band and keeps both rectangles for RenderUnder. With a
// title 20 high, content 100 high and margins of 7, the upper band is 34 high, the content starts
// at 41, the lower band is 114 high and the group becomes 148. The content's width is imposed
// here, but its height is only read.
void GroupFrame::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    const float s = GetScale();
    titleLabel->SizeToContents();
    const Gwen::Margin t = menuScaledPadding(titleLabel->GetMargin(), s);
    const int th = titleLabel->Height();
    titleLabel->SetBounds(r.x + t.left, r.y + t.top, r.w - t.right - t.left, th);
    upperRect = Gwen::Rect(r.x, r.y, r.w, th + t.bottom + t.top);

    const Gwen::Margin c = menuScaledPadding(content->GetMargin(), s);
    const int ch = content->Height();
    content->SetBounds(r.x + c.left, upperRect.y + upperRect.h + c.top, r.w - c.right - c.left, ch);
    lowerRect = Gwen::Rect(r.x, upperRect.y + upperRect.h, r.w, ch + c.bottom + c.top);

    // The parent is told only of a real change; telling it on every pass would keep the layout
    // running.
    if (SetSize(Width(), upperRect.h + lowerRect.h)) InvalidateParent();
}

void GroupFrame::RenderUnder(Gwen::Skin::Base*) {
    skin->drawFrame(upperRect, FrameTitledGroupUpper, MenuSkin::white());
    skin->drawFrame(lowerRect, FrameTitledGroupLower, MenuSkin::white());
}

// Check boxes and the busy indicator

Checkbox::Checkbox(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Button(parent, name), checkStyle(1), boxPanel(nullptr), markPanel(nullptr) {
    SetIsToggle(true);
    SetKeyboardInputEnabled(true);
    SetTabable(true);
    SetShouldDrawBackground(false);
    boxPanel = new Gwen::Controls::ImagePanel(this, "");
    boxPanel->SetMouseInputEnabled(false);
    markPanel = new Gwen::Controls::ImagePanel(this, "");
    markPanel->SetMouseInputEnabled(false);
    hoverEnterEvent.AddControl(this, &Checkbox::onHoverEnter);
    hoverLeaveEvent.AddControl(this, &Checkbox::onStateChanged);
    toggleEvent.AddControl(this, &Checkbox::onStateChanged);
    // Comes last because it needs both image panels.
    updateImage();
}

void Checkbox::updateImage() {
    // The order is the priority: disabled wins over pressed, and pressed over hovered. A hovered
    // box of style 1 uses "button.check.hover" with "button.check.mark.hover" over it.
    const char* state = IsDisabled() ? "disable" : IsDepressed() ? "down" : IsHovered() ? "hover" : "normal";
    const std::string style = checkStyle == 1 ? "mark" : "x";
    UIResources::setImageFromSubTex(boxPanel, TextureAtlas::getTexture(std::string("button.check.") + state), false,
                                    false);
    UIResources::setImageFromSubTex(markPanel, TextureAtlas::getTexture("button.check." + style + "." + state), false,
                                    false);
    markPanel->SetHidden(!GetToggleState());
}

void Checkbox::onHoverEnter(Gwen::Controls::Base*) {
    if (!IsDisabled() && UIResources::navigationSound) UIResources::navigationSound->play();
    updateImage();
}

void Checkbox::onStateChanged(Gwen::Controls::Base*) { updateImage(); }

void Checkbox::OnPress() {
    playMenuConfirmSound();
    Gwen::Controls::Button::OnPress();
    updateImage();
}

void Checkbox::OnMouseClickLeft(int x, int y, bool down) {
    Gwen::Controls::Button::OnMouseClickLeft(x, y, down);
    // The pressed look depends on what the toolkit has just recorded and no handler here listens
    // for it, so the images are refreshed after the base call. OnTouch and SetDisabled follow the
    // same order.
    updateImage();
}

void Checkbox::OnTouch(unsigned int touchId, int x, int y, bool down) {
    Gwen::Controls::Button::OnTouch(touchId, x, y, down);
    updateImage();
}

void Checkbox::SetDisabled(bool disabled) {
    Gwen::Controls::Button::SetDisabled(disabled);
    updateImage();
}

void Checkbox::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Button::Layout(skin);
    // Both panels share the same bounds, which puts the mark exactly over the box.
    boxPanel->SetBounds(GetRenderBounds());
    markPanel->SetBounds(GetRenderBounds());
}

CheckboxWithLabel::CheckboxWithLabel(Gwen::Controls::Base* parent, const std::string& name)
    : Checkbox(parent, name), checkOnLeft(false), label(nullptr) {
    label = new Gwen::Controls::Label(this, "Label");
    UIResources::applyStyle(label);
    label->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    SetPadding(Gwen::Padding(0, 0, 0, 0));
}

void CheckboxWithLabel::setText(const std::string& text) {
    label->SetText(text, true);
    Invalidate();
}

void CheckboxWithLabel::sizeToContents() {
    label->SizeToContents();
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    const int l = label->Height();
    // The box is a square as high as the label. A label of 80 × 20 without padding at scale 1
    // gives 20 + 5 + 80 = 105 by 20.
    SetSize(p.left + p.right + l + menuScaled(5, GetScale()) + label->Width(), p.top + p.bottom + l);
}

void CheckboxWithLabel::Layout(Gwen::Skin::Base* skin) {
    // Skips Checkbox::Layout on purpose, since that would stretch the box and mark over the whole
    // control, label included.
    Gwen::Controls::Button::Layout(skin);
    const Gwen::Rect padded = UIResources::getPaddedBounds(this);
    const int gap = menuScaled(5, GetScale());
    label->SizeToContents();
    const int l = label->Height();
    Gwen::Rect square;
    int labelX, labelW;
    // In a control 105 wide with a label 20 high, a box on the left puts the label at 25 with
    // width 80. A box on the right sits at 85 and the label fills the 85 before it; its
    // left-aligned text of 80 then leaves the gap of 5.
    if (checkOnLeft) {
        square = Gwen::Rect(padded.x, padded.y, l, l);
        labelX = padded.x + l + gap;
        labelW = padded.w - l - gap;
    } else {
        square = Gwen::Rect(padded.x + padded.w - l, padded.y, l, l);
        labelX = padded.x;
        labelW = padded.w - l;
    }
    boxPanel->SetBounds(square);
    markPanel->SetBounds(square);
    label->SetBounds(labelX, padded.y, labelW, l);
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    // The height follows the label while the width stays as given, so a caller may make the
    // control wider than its contents.
    if (SetSize(padded.w + p.left + p.right, l + p.top + p.bottom)) InvalidateParent();
}

void CheckboxWithLabel::SetDisabled(bool disabled) {
    Checkbox::SetDisabled(disabled);
    label->SetTextColorOverride(disabled ? menuDisabledTextColour : menuNoTextColour);
}

// The starting alpha of 63 is the resting one: 0.25 × 255 = 63.75, truncated.
BusyImagePanel::BusyImagePanel(Gwen::Controls::Base* parent)
    : Gwen::Controls::ImagePanel(parent, ""), minimumAlpha(0.25f), level(0.0f), drawColour(255, 216, 0, 63) {
    SetDrawColor(drawColour);
    SetMouseInputEnabled(false);
}

void BusyImagePanel::setAlpha(int alpha) {
    // The value is narrowed to a byte, so callers must keep it within 0 to 255.
    drawColour.a = static_cast<unsigned char>(alpha);
    SetDrawColor(drawColour);
}

BusyIndicator::BusyIndicator(Gwen::Controls::Base* parent, const std::string& name) : Gwen::Controls::Base(parent, name) {
    for (int i = 0; i < 12; ++i) {
        spokes[i] = new BusyImagePanel(this);
        const BusySpokeImage& spoke = busySpokeImages[i];
        UIResources::setImageFromSubTex(spokes[i], TextureAtlas::getTexture(spoke.image), spoke.mirrorX, spoke.mirrorY);
    }
}

void BusyIndicator::start() {
    // Without the cancel, a second start would leave two animations on the same spokes, each
    // fading them, and the light would die away twice as fast.
    Gwen::Anim::Cancel(this);
    Gwen::Anim::Add(this, new BusyAnimation(this));
}

void BusyIndicator::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect padded = UIResources::getPaddedBounds(this);
    // All spokes fill the same rectangle; where each one appears comes from its image and
    // mirroring alone.
    for (BusyImagePanel* spoke : spokes) spoke->SetBounds(padded);
}

// Every spoke is put at rest, so a restart shows no glow from the previous run. The -1 matches no
// spoke, which lets the first update light one.
BusyAnimation::BusyAnimation(BusyIndicator* indicator) : indicator(indicator), lastLit(-1) {
    for (BusyImagePanel* spoke : indicator->spokes) {
        spoke->level = 0.0f;
        spoke->setAlpha(static_cast<int>(spoke->minimumAlpha * 255.0f));
    }
}

void BusyAnimation::update(float dt, float total) {
    // Once round the twelve spokes every 1.5 s.
    const int index = static_cast<int>(std::fmod(total, 1.5f) / 1.5f * 360.0f / 30.0f);
    // Each spoke has 0.125 s: a total of 0.4 s gives 0.4 / 1.5 × 12 = 3.2, hence spoke 3. The
    // comparison lights a spoke once per visit, so it can fade while still current. The bounds
    // guard the array access. After a long frame only the spoke now due is lit, and those passed
    // over stay dark.
    if (index != lastLit && index >= 0 && index < 12) {
        lastLit = index;
        indicator->spokes[index]->level = 1.0f;
        indicator->spokes[index]->setAlpha(255);
    }
    for (BusyImagePanel* spoke : indicator->spokes) {
        // Tested before the subtraction, so the step that brings a level to 0 still writes the
        // resting alpha. After that the spoke is left alone until lit again.
        if (spoke->level <= 0.0f) continue;
        spoke->level = std::max(spoke->level - dt, 0.0f);
        const double level = std::min(std::max(static_cast<double>(spoke->level), 0.0), 1.0);
        const double minimum = spoke->minimumAlpha;
        // Maps level 0 to 1 onto the range from resting alpha to 255. At level 0.5 and minimum
        // 0.25 this is 0.75 × 255 × 0.5 + 63.75 = 159.375, so 159.
        spoke->setAlpha(static_cast<int>((1.0 - minimum) * 255.0 * level + minimum * 255.0));
    }
}

void stepVoiceIndicator(VOIP* voice, const std::string& playerId, Gwen::Controls::ImagePanel* indicator,
                        const eng::Handle<eng::SubTex> (&images)[4], VoiceIndicatorState& state, float dt) {
    if (voice) {
        float time = 0.0f;
        bool muted = false;
        voice->getPeerState(playerId, time, muted);
        // Only a time later than the newest one seen counts as new voice, so an unchanged reading
        // lets the indicator run out. A time left at 0 never starts it.
        if (time > state.lastVoiceTime) {
            state.lastVoiceTime = time;
            state.remaining = 0.5f;
            // The cycle restarts only when the indicator was hidden. Voice that continues extends
            // the remaining time without jumping back to the first image.
            if (indicator->IsHidden()) {
                state.imageIndex = 0;
                state.animationTime = 0.0f;
                if (images[0]) UIResources::setImageFromSubTex(indicator, images[0], false, false);
                indicator->Show();
            }
        }
    }
    if (indicator->IsHidden()) return;
    state.remaining -= dt;
    if (state.remaining < 0.0f) {
        // lastVoiceTime is kept, so the voice just shown cannot bring the indicator back; the
        // cycle is reset on the next showing.
        indicator->Hide();
        return;
    }
    state.animationTime += dt;
    const int index = static_cast<int>(state.animationTime * 4) % 4;
    // Each image lasts a quarter of a second: 0.6 s × 4 = 2.4 gives image 2. The panel is touched
    // only when the index changes, and a null image leaves the previous one showing.
    if (index != state.imageIndex) {
        state.imageIndex = index;
        if (images[index]) UIResources::setImageFromSubTex(indicator, images[index], false, false);
    }
}

} // namespace GameClient
