// A rectangle filled with one colour.
#ifndef GWEN_CONTROLS_RECTANGLE_H
#define GWEN_CONTROLS_RECTANGLE_H

#include <Gwen/Controls/Base.h>

namespace Gwen {
namespace Controls {

class Rectangle : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit Rectangle(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Rectangle"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    const Color& GetColor() const { return m_color; }
    void SetColor(const Color& color) { m_color = color; }

    void Render(Skin::Base* skin) override;

protected:
    Color m_color;
};

} // namespace Controls

namespace ControlsInternal {

// The translucent rectangle behind a modal dialog: it covers the whole canvas, catches mouse and
// keyboard input and is a navigation root, so directional navigation stays inside the dialog.
class Modal : public Controls::Rectangle {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit Modal(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Modal"; }
    const char* GetBaseTypeName() override { return "Rectangle"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    void Layout(Skin::Base* skin) override;
};

} // namespace ControlsInternal
} // namespace Gwen

#endif
