// The pop-up menu: a vertical scroll control of items and dividers docked one under the other,
// opened over everything else. Clicking anywhere outside a menu closes every menu (the input state
// asks the canvas to close menus when the pressed control is not a menu component).
#ifndef GWEN_CONTROLS_MENU_H
#define GWEN_CONTROLS_MENU_H

#include <Gwen/Controls/ScrollControl.h>

namespace Gwen {
namespace Controls {

class MenuItem;

class Menu : public ScrollControl {
public:
    static const Identifier ClassIdentifier;

    explicit Menu(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Menu"; }
    const char* GetBaseTypeName() override { return "ScrollControl"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual MenuItem* AddItem(const std::string& text, bool markup = false, const std::string& imageName = "",
                              const std::string& accelerator = "");
    virtual void AddDivider();
    // Shows the menu over everything, its top-left corner at the pointer.
    virtual void Open();
    virtual void Close();
    virtual bool ShouldHoverOpenMenu() { return true; }
    virtual void OnAddItem(MenuItem* item);

    bool IsMenuComponent() override { return true; }
    void CloseMenus() override;
    // The items are stacked by docking and fill the menu while they fit; a menu cut at the
    // canvas's edge measures them instead, so that it scrolls through them.
    bool ContentsAreDocked() override;
    void Layout(Skin::Base* skin) override;
    void Render(Skin::Base* skin) override;
    void RenderUnder(Skin::Base* skin) override;

    // Deletes every item and divider at the next frame.
    void ClearItems();
    // Closes the submenus of every item.
    void CloseAll();
    void OnHoverItem(Base* control);

    void SetDisableIconMargin(bool disable) { m_disableIconMargin = disable; }
    bool GetDisableIconMargin() const { return m_disableIconMargin; }
    void SetDeleteOnClose(bool deleteOnClose) { m_deleteOnClose = deleteOnClose; }
    bool GetDeleteOnClose() const { return m_deleteOnClose; }

protected:
    bool m_disableIconMargin;
    bool m_deleteOnClose;
};

class MenuDivider : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit MenuDivider(Base* parent, const std::string& name = "") : Base(parent, name) {}

    const char* GetTypeName() override { return "MenuDivider"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    void Render(Skin::Base* skin) override;
};

} // namespace Controls
} // namespace Gwen

#endif
