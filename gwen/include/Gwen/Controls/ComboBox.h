// The drop-down list: a button showing the selected item's text, with an arrow at its right, that
// opens a menu of its items under itself. The list is moved to the canvas the first time it opens
// (so that it is drawn above everything) and stays there, hidden, between uses.
#ifndef GWEN_CONTROLS_COMBOBOX_H
#define GWEN_CONTROLS_COMBOBOX_H

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

namespace Gwen {
namespace Controls {

class DownArrow;

class ComboBox : public Button {
public:
    static const Identifier ClassIdentifier;

    explicit ComboBox(Base* parent, const std::string& name = "");
    virtual ~ComboBox();

    const char* GetTypeName() override { return "ComboBox"; }
    const char* GetBaseTypeName() override { return "Button"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SelectItem(MenuItem* item, bool fireEvent = true);
    virtual void SelectItemByName(const std::string& name, bool fireEvent = true);
    virtual MenuItem* GetSelectedItem() { return m_selectedItem; }
    virtual void OnItemSelected(Base* control);
    virtual void OpenList();
    virtual void CloseList();
    // Deletes the items at the next frame and forgets the selection (the text stays until the
    // next selection).
    virtual void ClearItems();
    virtual MenuItem* AddItem(const std::string& label, const std::string& name = "");
    virtual bool IsMenuOpen();

    bool IsMenuComponent() override { return true; }
    void PostLayout(Skin::Base* skin) override;
    void Render(Skin::Base* skin) override;
    void RenderFocus(Skin::Base*) override {}
    void OnPress() override;
    bool OnKeyUp(bool down) override;
    bool OnKeyDown(bool down) override;

    Menu* GetMenu() const { return m_menu; }

    Event::HandlerList selectionEvent;

protected:
    // The list's destruction, wherever it lives by then.
    void OnMenuDestroyed();
    // An item's destruction: a selection never refers to an item that is gone.
    void OnItemDestroyed(Base* item);
    // The item before (step -1) or after (+1) the selected one; null at either end.
    MenuItem* Neighbour(int step);

    Menu* m_menu;
    MenuItem* m_selectedItem;
    DownArrow* m_arrow;
};

// The combo box's arrow. It takes no mouse input, so clicks on it reach the combo box.
class DownArrow : public Base {
public:
    static const Identifier ClassIdentifier;

    DownArrow(ComboBox* parent, const std::string& name = "");

    const char* GetTypeName() override { return "DownArrow"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    void Render(Skin::Base* skin) override;

private:
    ComboBox* m_comboBox;
};

} // namespace Controls
} // namespace Gwen

#endif
