/*
 * Turns mouse, touch and Space input into press events and keeps the state the skin draws from. A
 * pointer or touch going down marks the button as depressed and takes the matching focus; the
 * release fires the press only if the pointer is still over the button and the mark is still set.
 * OnPress is the common end of the left click, touch and Space paths, and flips the toggle state
 * where toggling is on. Rendering and text colour read the depressed, toggle and hover states
 * without changing them.
 */
#include <Gwen/Controls/Button.h>

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>
#include <Gwen/Skin.h>

namespace Gwen {
namespace Controls {

const Identifier Button::ClassIdentifier = "Label:Button";

Button::Button(Base* parent, const std::string& name)
    : Label(parent, name), m_image(nullptr), m_depressed(false), m_toggle(false), m_toggleStatus(false),
      m_centerImage(false) {
    SetMouseInputEnabled(true);
    SetAlignment(Pos::Center);
    SetTextPadding(Padding(0, 0, 3, 3));
    SetKeyboardInputEnabled(false);
    SetNavigable(true);
    SetTabable(false);
    SetSize(100, 20);
}

// Unknown identifiers go up to Label, so a button can also be cast to the classes it derives from.
Base* Button::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Label::DynamicCast(identifier);
}

// The toggle changes first, so handlers of pressEvent already read the new state, and the toggle
// events come before it.
void Button::OnPress() {
    if (IsToggle())
        SetToggleState(!GetToggleState());
    pressEvent.Call(this);
}

void Button::OnRightPress() { rightPressEvent.Call(this); }

void Button::SetDepressed(bool depressed) {
    if (m_depressed == depressed)
        return;
    m_depressed = depressed;
    Redraw();
}

// Setting the current state again fires nothing. On a change the general event comes before the on
// or off one.
void Button::SetToggleState(bool toggle) {
    if (m_toggleStatus == toggle)
        return;
    m_toggleStatus = toggle;
    toggleEvent.Call(this);
    if (toggle)
        toggleOnEvent.Call(this);
    else
        toggleOffEvent.Call(this);
    Redraw();
}

void Button::SetAction(Event::Handler* handler, Event::InfoCallback callback, const Event::Packet& packet) {
    pressEvent.AddEntry(handler, nullptr, callback, nullptr, packet);
}

void Button::SetImage(const std::string& name, bool center) {
    if (name.empty()) {
        delete m_image;
        m_image = nullptr;
        return;
    }
    if (!m_image)
        m_image = new ImagePanel(this);
    m_image->SetImage(name);
    m_image->SizeToContents();
    m_image->SetMargin(Margin(0, 0, 2, 2));
    m_centerImage = center;
    Padding padding = GetTextPadding();
    // The text starts 2 pixels right of the image, so the image must have its size by now. With
    // its left edge at 0 and a width of 16, the padding becomes 18.
    padding.left = m_image->Right() + 2;
    SetTextPadding(padding);
}

// Expects 0 to 1; 0.5 gives 127, as the fraction is cut off. Without an image the call does
// nothing, and the value is not kept for a later one.
void Button::SetImageAlpha(float alpha) {
    if (m_image)
        m_image->SetDrawColor(Color(255, 255, 255, static_cast<unsigned char>(alpha * 255.0f)));
}

void Button::SizeToContents() {
    Label::SizeToContents();
    // Leaves 4 pixels of height beyond the image: one 24 high needs a button of at least 28. A
    // taller button is left alone.
    if (m_image && Height() < m_image->Height() + 4)
        SetHeight(m_image->Height() + 4);
}

void Button::PostLayout(Skin::Base* skin) {
    Label::PostLayout(skin);
    if (m_image)
        m_image->Position(m_centerImage ? Pos::Center : Pos::Left | Pos::CenterV);
}

void Button::UpdateColours() {
    // Every Redraw comes here, also before the button is in a tree.
    Skin::Base* skin = FindSkin();
    if (!skin)
        return;
    // The order sets the priority: disabled beats down, and down or toggled on beats hover.
    if (IsDisabled())
        SetTextColor(skin->Colors[Skin::Colour::ButtonDisabled]);
    else if (IsDepressed() || GetToggleState())
        SetTextColor(skin->Colors[Skin::Colour::ButtonDown]);
    else if (IsHovered())
        SetTextColor(skin->Colors[Skin::Colour::ButtonHover]);
    else
        SetTextColor(skin->Colors[Skin::Colour::ButtonNormal]);
}

void Button::Render(Skin::Base* skin) {
    if (!ShouldDrawBackground())
        return;
    // A held button looks pressed only under the pointer, but one toggled on stays down wherever
    // the pointer is.
    bool drawDepressed = IsDepressed() && IsHovered();
    if (IsToggle())
        drawDepressed = drawDepressed || GetToggleState();
    const bool drawHovered = IsHovered() && ShouldDrawHover();
    skin->DrawButton(this, drawDepressed, drawHovered, IsDisabled());
}

void Button::OnMouseClickLeft(int, int, bool down) {
    if (IsDisabled())
        return;
    if (down) {
        SetDepressed(true);
        Input::SetMouseFocus(this); // keeps the pointer while held
        downEvent.Call(this);
        return;
    }
    // m_depressed is cleared only after OnPress, so press handlers still see the button as down.
    // upEvent follows even if no press was fired.
    if (IsHovered() && m_depressed)
        OnPress();
    SetDepressed(false);
    Input::SetMouseFocus(nullptr);
    upEvent.Call(this);
}

void Button::OnMouseClickRight(int, int, bool down) {
    if (IsDisabled())
        return;
    if (down) {
        SetDepressed(true);
        Input::SetMouseFocus(this);
        downEvent.Call(this);
        return;
    }
    // Same rules as the left button, but OnRightPress leaves the toggle state alone.
    if (IsHovered() && m_depressed)
        OnRightPress();
    SetDepressed(false);
    Input::SetMouseFocus(nullptr);
    upEvent.Call(this);
}

// The second click of a double click counts as a normal press down, so its release can fire
// another press.
void Button::OnMouseDoubleClickLeft(int x, int y) {
    if (IsDisabled())
        return;
    OnMouseClickLeft(x, y, true);
    doubleClickEvent.Call(this);
}

// Holding Space only shows the button as down; the press comes on release, with no hover test.
bool Button::OnKeySpace(bool down) {
    SetDepressed(down);
    if (!down)
        OnPress();
    return true;
}

void Button::OnTouch(unsigned int touchId, int, int, bool down) {
    if (IsDisabled())
        return;
    if (down) {
        SetDepressed(true);
        Input::SetTouchFocus(touchId, this);
        downEvent.Call(this);
        return;
    }
    // The test uses this touch's own hover, so other fingers do not decide it.
    if (IsTouchHovered(touchId) && m_depressed)
        OnPress();
    SetDepressed(false);
    Input::SetTouchFocus(touchId, nullptr);
    upEvent.Call(this);
}

void Button::OnMouseEnter() {
    if (IsDepressed())
        Input::SetMouseFocus(this);
    Label::OnMouseEnter();
}

void Button::OnMouseLeave() {
    // Leaving a held button releases it: a release elsewhere presses nothing.
    if (Input::GetMouseFocus() == this)
        Input::SetMouseFocus(nullptr);
    Input::ReleaseTouchFocus(this);
    // The button is up and its focus given back before the base class fires hoverLeaveEvent.
    SetDepressed(false);
    Label::OnMouseLeave();
}

} // namespace Controls
} // namespace Gwen
