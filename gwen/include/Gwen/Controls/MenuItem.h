// An entry of a menu: a button that may carry a check mark, a shortcut text at its right and a
// submenu that it opens beside it (or below it on a menu strip).
#ifndef GWEN_CONTROLS_MENUITEM_H
#define GWEN_CONTROLS_MENUITEM_H

#include <Gwen/Controls/Button.h>

namespace Gwen {
namespace Controls {

class Menu;

class MenuItem : public Button {
public:
    static const Identifier ClassIdentifier;

    explicit MenuItem(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "MenuItem"; }
    const char* GetBaseTypeName() override { return "Button"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetCheckable(bool checkable) { m_checkable = checkable; }
    virtual void SetChecked(bool checked);
    virtual bool IsChecked() { return m_checked; }

    void OnPress() override;
    void SizeToContents() override;
    void PostLayout(Skin::Base* skin) override;
    void Render(Skin::Base* skin) override;

    void SetAccelerator(const std::string& text);
    void OpenMenu();
    void CloseMenu();
    bool IsMenuOpen();

    bool IsCheckable() const { return m_checkable; }
    bool IsOnStrip() const { return m_onStrip; }
    void SetOnStrip(bool onStrip) { m_onStrip = onStrip; }
    // The submenu this item opens (not owned by the item; null when none).
    Menu* GetSubmenu() const { return m_menu; }
    // Gives the item a submenu (not owned; usually a child of the canvas) and the arrow that
    // shows it; null takes both away.
    void SetSubmenu(Menu* menu);
    Label* GetAcceleratorLabel() const { return m_accelerator; }

    Event::HandlerList selectedEvent;
    Event::HandlerList checkedEvent;
    Event::HandlerList uncheckedEvent;
    Event::HandlerList checkChangedEvent;

protected:
    void OnSubmenuDestroyed();

    Menu* m_menu;
    bool m_onStrip;
    bool m_checkable;
    bool m_checked;
    Label* m_accelerator;
    Base* m_submenuArrow;
};

} // namespace Controls
} // namespace Gwen

#endif
