/*
 * Shows the current choice as a button and keeps the choices as items of a Menu that stays hidden
 * until it drops down below the box. Item clicks and the up and down keys both go through
 * OnItemSelected to SelectItem, which changes the text, hides the list and fires selectionEvent.
 * m_selectedItem points at an item of the menu, so the destroyed events of the menu and of the
 * items added here clear it. Once the menu itself is gone, adding, opening and stepping do
 * nothing.
 */
#include <Gwen/Controls/ComboBox.h>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Skin.h>

namespace Gwen {
namespace Controls {

const Identifier ComboBox::ClassIdentifier = "Button:ComboBox";
const Identifier DownArrow::ClassIdentifier = "Controls::Base:DownArrow";

ComboBox::ComboBox(Base* parent, const std::string& name)
    : Button(parent, name), m_menu(nullptr), m_selectedItem(nullptr), m_arrow(nullptr) {
    SetSize(100, 20);
    m_menu = new Menu(this);
    m_menu->Hide();
    // Set before any item exists, because Menu reads this flag as each item is added.
    m_menu->SetDisableIconMargin(true);
    m_menu->SetTabable(false);
    m_menu->destroyedEvent.AddVoid(this, &ComboBox::OnMenuDestroyed);
    m_arrow = new DownArrow(this);
    SetAlignment(Pos::Left | Pos::CenterV);
    SetText("", true);
    SetMargin(Margin(0, 0, 3, 0));
    SetTabable(true);
    SetKeyboardInputEnabled(true);
}

ComboBox::~ComboBox() {
    if (!m_menu)
        return;
    // This object is half gone from here on: nothing the list's end sets off may call back.
    m_menu->destroyedEvent.Remove(this);
    for (Base* child : m_menu->GetChildren())
        child->destroyedEvent.Remove(this);
    // The list lives on the canvas once it has been opened; it goes with its box.
    if (m_menu->GetParent() != this)
        m_menu->DelayedDelete();
}

Base* ComboBox::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Button::DynamicCast(identifier);
}

// The items go with their menu, so both pointers are dropped together.
void ComboBox::OnMenuDestroyed() {
    m_menu = nullptr;
    m_selectedItem = nullptr;
}

void ComboBox::OnItemDestroyed(Base* item) {
    if (item == m_selectedItem)
        m_selectedItem = nullptr;
}

// An item added while nothing is selected becomes the choice at once, and selectionEvent fires for
// it. Returns null when the menu is gone.
MenuItem* ComboBox::AddItem(const std::string& label, const std::string& name) {
    if (!m_menu)
        return nullptr;
    MenuItem* item = m_menu->AddItem(label, true, "", "");
    item->SetName(name);
    item->selectedEvent.AddControl(this, &ComboBox::OnItemSelected);
    item->destroyedEvent.AddControl(this, &ComboBox::OnItemDestroyed);
    if (!m_selectedItem)
        SelectItem(item, true);
    return item;
}

// Choosing the current item again changes nothing and fires nothing. With fireEvent false the
// choice and the text still change, but selectionEvent stays silent and the box does not take the
// focus.
void ComboBox::SelectItem(MenuItem* item, bool fireEvent) {
    if (!item || item == m_selectedItem)
        return;
    m_selectedItem = item;
    SetText(item->GetText(), true);
    if (m_menu)
        m_menu->SetHidden(true);
    Invalidate();
    if (fireEvent) {
        selectionEvent.Call(this);
        Focus();
    }
}

// The first item with this name wins; without a match the selection stays as it was.
void ComboBox::SelectItemByName(const std::string& name, bool fireEvent) {
    if (!m_menu)
        return;
    for (Base* child : m_menu->GetChildren()) {
        MenuItem* item = gwen_cast<MenuItem>(child);
        if (item && item->GetName() == name) {
            SelectItem(item, fireEvent);
            return;
        }
    }
}

void ComboBox::OnItemSelected(Base* control) {
    if (MenuItem* item = gwen_cast<MenuItem>(control))
        SelectItem(item, true);
}

void ComboBox::OnPress() {
    Canvas* canvas = GetCanvas();
    if (IsMenuOpen()) {
        if (canvas)
            canvas->CloseMenus();
        return;
    }
    // Read before CloseMenus, which can hide the list itself, so the choice to open rests on the
    // state at the moment of the press.
    const bool wasHidden = m_menu && m_menu->IsHidden();
    if (canvas)
        canvas->CloseMenus();
    if (wasHidden)
        OpenList();
}

void ComboBox::OpenList() {
    Canvas* canvas = GetCanvas();
    if (!m_menu || !canvas)
        return;
    // On the canvas it is drawn above everything.
    m_menu->SetParent(canvas);
    m_menu->Show();
    m_menu->BringToFront();
    const Point p = LocalPosToCanvas(Point(0, 0));
    // The list hangs from the bottom edge and takes the width of the box: a box 100 by 20 at
    // canvas position (10, 50) puts it at (10, 70), 100 wide. Its height is worked out again in
    // Menu::Layout.
    m_menu->SetBounds(p.x, p.y + Height(), Width(), m_menu->Height());
}

void ComboBox::CloseList() {
    if (m_menu)
        m_menu->Hide();
}

void ComboBox::ClearItems() {
    if (m_menu)
        m_menu->ClearItems();
    // The items go at the next frame; a selection of one of them must not outlive it, and the
    // next item added is selected.
    m_selectedItem = nullptr;
}

bool ComboBox::IsMenuOpen() { return m_menu && !m_menu->IsHidden(); }

// Finds the item before or after the selected one in child order, passing over children that are
// not items. With A, B, C and B selected, step -1 returns A, remembered in previous, and step +1
// sets found at B and returns C. There is no wrapping: before A or after C the result is null.
MenuItem* ComboBox::Neighbour(int step) {
    if (!m_menu)
        return nullptr;
    const List& children = m_menu->GetChildren();
    MenuItem* previous = nullptr;
    bool found = false;
    for (Base* child : children) {
        MenuItem* item = gwen_cast<MenuItem>(child);
        if (!item)
            continue;
        if (!m_selectedItem)
            return step > 0 ? item : nullptr; // nothing selected: Down starts at the first
        if (found)
            return item;
        if (item == m_selectedItem) {
            if (step < 0)
                return previous;
            found = true;
        }
        previous = item;
    }
    return nullptr;
}

// Acts on the press only, yet returns true for the release as well. The step fires selectionEvent
// just as a click does.
bool ComboBox::OnKeyUp(bool down) {
    if (down)
        if (MenuItem* item = Neighbour(-1))
            OnItemSelected(item);
    return true;
}

bool ComboBox::OnKeyDown(bool down) {
    if (down)
        if (MenuItem* item = Neighbour(+1))
            OnItemSelected(item);
    return true;
}

void ComboBox::PostLayout(Skin::Base* skin) {
    Button::PostLayout(skin);
    // Placed once this pass has measured the inner bounds, so a resize moves it at once.
    if (m_arrow)
        m_arrow->Position(Pos::Right | Pos::CenterV, 4, 0);
}

void ComboBox::Render(Skin::Base* skin) {
    if (ShouldDrawBackground())
        skin->DrawComboBox(this, IsDepressed(), IsMenuOpen());
}

DownArrow::DownArrow(ComboBox* parent, const std::string& name) : Base(parent, name), m_comboBox(parent) {
    SetMouseInputEnabled(false);
    SetSize(15, 15);
}

Base* DownArrow::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

// The arrow mirrors the state of its box. When the box draws no background, hover, press and open
// are passed as false, while the disabled state still shows.
void DownArrow::Render(Skin::Base* skin) {
    ComboBox* box = m_comboBox;
    if (box->ShouldDrawBackground())
        skin->DrawComboDownArrow(this, box->IsHovered(), box->IsDepressed(), box->IsMenuOpen(), box->IsDisabled());
    else
        skin->DrawComboDownArrow(this, false, false, false, box->IsDisabled());
}

} // namespace Controls
} // namespace Gwen
