// The clickable label on which every button is built: mouse, Space and touch presses become its
// press events; it can toggle, show an image beside its text, and takes its text colour from the
// skin by its state. A press fires only when the release happens while the button is still
// hovered and held; leaving it while held releases it without a press.
#ifndef GWEN_CONTROLS_BUTTON_H
#define GWEN_CONTROLS_BUTTON_H

#include <Gwen/Controls/Label.h>

namespace Gwen {
namespace Controls {

class ImagePanel;

class Button : public Label {
public:
    static const Identifier ClassIdentifier;

    explicit Button(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Button"; }
    const char* GetBaseTypeName() override { return "Label"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void OnPress();
    virtual void OnRightPress();
    virtual bool IsDepressed() const { return m_depressed; }
    virtual void SetDepressed(bool depressed);
    virtual void SetIsToggle(bool toggle) { m_toggle = toggle; }
    virtual bool IsToggle() const { return m_toggle; }
    virtual bool GetToggleState() const { return m_toggleStatus; }
    virtual void SetToggleState(bool toggle);
    virtual void Toggle() { SetToggleState(!GetToggleState()); }
    virtual void SetImage(const std::string& name, bool center = false);
    virtual void SetImageAlpha(float alpha);

    ImagePanel* GetImage() { return m_image; }

    void SetScale(float scale) override { Label::SetScale(scale); }
    void Render(Skin::Base* skin) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnMouseClickRight(int x, int y, bool down) override;
    void OnMouseDoubleClickLeft(int x, int y) override;
    bool OnKeySpace(bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void UpdateColours() override;
    void OnAccelerator() override { OnPress(); }
    void PostLayout(Skin::Base* skin) override;
    void PerformAction() override { OnPress(); }
    void SetAction(Event::Handler* handler, Event::InfoCallback callback, const Event::Packet& packet) override;
    void SizeToContents() override;

    Event::HandlerList pressEvent;
    Event::HandlerList rightPressEvent;
    Event::HandlerList downEvent;
    Event::HandlerList upEvent;
    Event::HandlerList doubleClickEvent;
    Event::HandlerList toggleEvent;
    Event::HandlerList toggleOnEvent;
    Event::HandlerList toggleOffEvent;

protected:
    ImagePanel* m_image;
    bool m_depressed;
    bool m_toggle;
    bool m_toggleStatus;
    bool m_centerImage;
};

} // namespace Controls
} // namespace Gwen

#endif
