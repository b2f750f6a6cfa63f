/*
 * Stacks items and dividers in a scrolling panel that opens at the mouse pointer or where its
 * owner puts it. Adding an item can widen the menu, while the height is worked out afresh from the
 * children on each layout. Hovering an item can open its submenu after closing the others, and
 * closing runs down through the items to their submenus.
 */
#include <Gwen/Controls/Menu.h>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>
#include <Gwen/Skin.h>

#include <algorithm>

namespace Gwen {
namespace Controls {

namespace {

const int MENU_ICON_MARGIN = 24;

int stackedHeight(Base* inner) {
    int height = 0;
    if (inner)
        for (Base* child : inner->GetChildren())
            height += child->Height();
    return height;
}

} // namespace

const Identifier Menu::ClassIdentifier = "ScrollControl:Menu";
const Identifier MenuDivider::ClassIdentifier = "Base:MenuDivider";

Menu::Menu(Base* parent, const std::string& name)
    : ScrollControl(parent, name), m_disableIconMargin(false), m_deleteOnClose(false) {
    SetBounds(0, 0, 10, 10);
    SetPadding(Padding(2, 2, 2, 2));
    SetAutoHideBars(true);
    SetScroll(false, true);
    // Hidden until opened.
    Hide();
}

Base* Menu::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : ScrollControl::DynamicCast(identifier);
}

MenuItem* Menu::AddItem(const std::string& text, bool markup, const std::string& imageName,
                        const std::string& accelerator) {
    // Text, image and accelerator are set before OnAddItem, which measures the item.
    MenuItem* item = new MenuItem(this);
    item->SetPadding(Padding(4, 4, 4, 4));
    item->SetMarkup(markup);
    item->SetText(text, true);
    item->SetImage(imageName, false);
    item->SetAccelerator(accelerator);
    OnAddItem(item);
    return item;
}

void Menu::OnAddItem(MenuItem* item) {
    // Comes before SizeToContents so that the icon column counts in the width. The flag is read
    // here, so changing it later leaves existing items as they are.
    item->SetTextPadding(Padding(0, 0, m_disableIconMargin ? 0 : MENU_ICON_MARGIN, 0));
    item->SetDock(Pos::Top);
    item->SizeToContents();
    item->SetAlignment(Pos::CenterV | Pos::Left);
    item->hoverEnterEvent.AddControl(this, &Menu::OnHoverItem);
    // The menu only ever widens here: from 10, items of 120 and then 90 leave it at 120.
    SetSize(std::max(item->Width(), Width()), Height());
}

void Menu::AddDivider() {
    MenuDivider* divider = new MenuDivider(this);
    divider->SetHeight(1);
    divider->SetDock(Pos::Top);
    divider->SetMargin(Margin(0, 0, m_disableIconMargin ? 0 : MENU_ICON_MARGIN, 4));
}

void Menu::Open() {
    Show();
    BringToFront();
    const Point pointer = Input::GetMousePosition();
    SetPos(GetParent() ? GetParent()->CanvasPosToLocal(pointer) : pointer);
}

// With m_deleteOnClose set, the menu is deleted later, not within this call, so a caller can still
// finish its work on it.
void Menu::Close() {
    Hide();
    if (m_deleteOnClose)
        DelayedDelete();
}

void Menu::CloseAll() {
    if (!m_innerPanel)
        return;
    // A copy of the list, so the loop holds even if closing a submenu changes the panel's
    // children.
    const List children = m_innerPanel->GetChildren();
    for (Base* child : children)
        if (MenuItem* item = gwen_cast<MenuItem>(child))
            item->CloseMenu();
}

void Menu::CloseMenus() {
    ScrollControl::CloseMenus();
    CloseAll();
    Close();
}

void Menu::ClearItems() {
    if (!m_innerPanel)
        return;
    for (Base* child : m_innerPanel->GetChildren())
        child->DelayedDelete();
}

void Menu::OnHoverItem(Base* control) {
    if (!ShouldHoverOpenMenu())
        return;
    MenuItem* item = gwen_cast<MenuItem>(control);
    // A submenu that is already open is left alone; otherwise it would be closed and reopened. An
    // item without a submenu passes this test, so hovering it closes the submenus of its
    // neighbours.
    if (!item || item->IsMenuOpen())
        return;
    CloseAll();
    item->OpenMenu();
}

// Contents taller than the menu do not count as docked, which leaves them to scroll.
bool Menu::ContentsAreDocked() {
    return ScrollControl::ContentsAreDocked() && stackedHeight(m_innerPanel) <= Height();
}

void Menu::Layout(Skin::Base* skin) {
    int height = stackedHeight(m_innerPanel);
    // A menu that would leave the canvas is cut at its bottom edge and scrolls.
    if (Canvas* canvas = GetCanvas()) {
        const int top = LocalPosToCanvas(Point(0, 0)).y;
        // On a canvas 600 high, a menu whose top is at 500 with 180 of items is cut to 100. One
        // that starts below the canvas gets height 0, not a negative one.
        if (top + height > canvas->Height())
            height = std::max(canvas->Height() - top, 0);
    }
    // Set before the base layout, which then works with the final height.
    SetSize(Width(), height);
    ScrollControl::Layout(skin);
}

void Menu::Render(Skin::Base* skin) { skin->DrawMenu(this, m_disableIconMargin); }

void Menu::RenderUnder(Skin::Base* skin) { skin->DrawShadow(this); }

Base* MenuDivider::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void MenuDivider::Render(Skin::Base* skin) { skin->DrawMenuDivider(this); }

} // namespace Controls
} // namespace Gwen
