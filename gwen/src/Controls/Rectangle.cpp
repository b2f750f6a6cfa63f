/*
 * Fills its bounds with one colour, white by default. Modal builds on it as a half transparent
 * black sheet that takes mouse and keyboard input and resizes itself to the canvas on each layout.
 */
#include <Gwen/Controls/Rectangle.h>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

namespace Gwen {
namespace Controls {

const Identifier Rectangle::ClassIdentifier = "Controls::Base:Rectangle";

Rectangle::Rectangle(Base* parent, const std::string& name) : Base(parent, name), m_color(255, 255, 255, 255) {}

Base* Rectangle::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void Rectangle::Render(Skin::Base* skin) {
    Renderer::Base* render = skin->GetRender();
    render->SetDrawColor(m_color);
    render->DrawFilledRect(GetRenderBounds());
}

} // namespace Controls

namespace ControlsInternal {

const Controls::Identifier Modal::ClassIdentifier = "Controls::Rectangle:Modal";

Modal::Modal(Controls::Base* parent, const std::string& name) : Controls::Rectangle(parent, name) {
    // An alpha of 128 out of 255 lets about half of what lies beneath show through.
    SetColor(Color(0, 0, 0, 128));
    SetKeyboardInputEnabled(true);
    SetMouseInputEnabled(true);
    SetShouldDrawBackground(true);
    SetNavigationRoot(true);
    // A starting size only, zero without a parent; Layout replaces it with the canvas's size.
    SetBounds(0, 0, parent ? parent->Width() : 0, parent ? parent->Height() : 0);
}

Controls::Base* Modal::DynamicCast(Controls::Identifier identifier) {
    return identifier == ClassIdentifier ? this : Controls::Rectangle::DynamicCast(identifier);
}

void Modal::Layout(Skin::Base* skin) {
    // Covers the whole canvas, whatever its parent.
    Controls::Rectangle::Layout(skin);
    if (Controls::Canvas* canvas = GetCanvas())
        SetBounds(0, 0, canvas->Width(), canvas->Height());
}

} // namespace ControlsInternal
} // namespace Gwen
