/*
 * A button for use in a menu or on a strip, with an optional submenu, check mark and accelerator
 * text. A press toggles the submenu if there is one; otherwise an item off the strip flips its
 * check state, fires selectedEvent and closes all the canvas's menus. The submenu is referenced,
 * not deleted here, and its destroyed event clears m_menu. The arrow and the accelerator are child
 * controls created only when needed.
 */
#include <Gwen/Controls/MenuItem.h>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Skin.h>

namespace Gwen {
namespace Controls {

namespace {

// The arrow at the right of an item that opens a submenu.
class SubmenuArrow : public Base {
public:
    explicit SubmenuArrow(Base* parent) : Base(parent) {
        SetMouseInputEnabled(false);
        SetSize(15, 15);
    }

    void Render(Skin::Base* skin) override { skin->DrawMenuRightArrow(this); }
};

} // namespace

const Identifier MenuItem::ClassIdentifier = "Button:MenuItem";

MenuItem::MenuItem(Base* parent, const std::string& name)
    : Button(parent, name), m_menu(nullptr), m_onStrip(false), m_checkable(false), m_checked(false),
      m_accelerator(nullptr), m_submenuArrow(nullptr) {
    SetTabable(false);
}

Base* MenuItem::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Button::DynamicCast(identifier);
}

// The new state is stored before any event fires, so listeners read the current value.
// checkChangedEvent comes first, then the event for the particular state; setting the same state
// fires nothing.
void MenuItem::SetChecked(bool checked) {
    if (checked == m_checked)
        return;
    m_checked = checked;
    checkChangedEvent.Call(this);
    if (checked)
        checkedEvent.Call(this);
    else
        uncheckedEvent.Call(this);
}

// The check state flips before selectedEvent, so its listeners see the new one. Button::OnPress
// runs last in every case, including a strip item without a submenu, for which nothing else
// happens.
void MenuItem::OnPress() {
    if (m_menu) {
        if (m_menu->IsHidden())
            OpenMenu();
        else
            CloseMenu();
    } else if (!m_onStrip) {
        // Toggled even when not checkable: only the drawing depends on that.
        SetChecked(!IsChecked());
        selectedEvent.Call(this);
        if (Canvas* canvas = GetCanvas())
            canvas->CloseMenus();
    }
    Button::OnPress();
}

void MenuItem::SetSubmenu(Menu* menu) {
    if (m_menu)
        m_menu->destroyedEvent.Remove(this);
    m_menu = menu;
    if (m_menu) {
        m_menu->destroyedEvent.AddVoid(this, &MenuItem::OnSubmenuDestroyed);
        if (!m_submenuArrow)
            m_submenuArrow = new SubmenuArrow(this);
    } else if (m_submenuArrow) {
        m_submenuArrow->DelayedDelete();
        m_submenuArrow = nullptr;
    }
    Invalidate();
}

void MenuItem::OnSubmenuDestroyed() { m_menu = nullptr; }

void MenuItem::OpenMenu() {
    if (!m_menu)
        return;
    m_menu->Show();
    m_menu->BringToFront();
    const Point p = LocalPosToCanvas(Point(0, 0));
    // Below the item on a strip, to its right elsewhere. An item 60 by 20 at (40, 0) opens its
    // submenu at (40, 21) or at (100, 0).
    const Point at = m_onStrip ? Point(p.x, p.y + Height() + 1) : Point(p.x + Width(), p.y);
    Base* parent = m_menu->GetParent();
    m_menu->SetPos(parent ? parent->CanvasPosToLocal(at) : at);
}

void MenuItem::CloseMenu() {
    if (!m_menu)
        return;
    // Close may schedule the menu's deletion, but the menu still exists for the CloseAll that
    // closes the submenus nested in it.
    m_menu->Close();
    m_menu->CloseAll();
}

bool MenuItem::IsMenuOpen() { return m_menu && !m_menu->IsHidden(); }

// Replaces any earlier accelerator; an empty text just removes it. The item is not measured again
// here, so SizeToContents has to follow for the width to fit.
void MenuItem::SetAccelerator(const std::string& text) {
    if (m_accelerator) {
        m_accelerator->DelayedDelete();
        m_accelerator = nullptr;
    }
    if (text.empty())
        return;
    m_accelerator = new Label(this);
    m_accelerator->SetDock(Pos::Right);
    m_accelerator->SetAlignment(Pos::Right | Pos::CenterV);
    m_accelerator->SetText(text, true);
    m_accelerator->SetMargin(Margin(0, 0, 0, 16));
}

void MenuItem::SizeToContents() {
    Button::SizeToContents();
    if (m_accelerator) {
        m_accelerator->SizeToContents();
        // The accelerator's width is added to the button's own: 80 and 30 give 110.
        SetWidth(Width() + m_accelerator->Width());
    }
}

void MenuItem::PostLayout(Skin::Base* skin) {
    Button::PostLayout(skin);
    // Placed once this pass has measured the inner bounds, so a resize moves it at once.
    if (m_submenuArrow)
        m_submenuArrow->Position(Pos::Right | Pos::CenterV, 4, 0);
}

void MenuItem::Render(Skin::Base* skin) {
    skin->DrawMenuItem(this, IsMenuOpen(), m_checkable && m_checked);
    if (m_accelerator)
        m_accelerator->SetTextColor(m_text->TextColor());
}

} // namespace Controls
} // namespace Gwen
