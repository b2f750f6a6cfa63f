/*
 * Appends an item to a menu, then brings the scale of the whole menu and its width up to date.
 */
#include "client/uires/UIResources.h"

#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <algorithm>

namespace GameClient {
namespace UIResources {

Gwen::Controls::MenuItem* addStyledMenuItem(Gwen::Controls::Menu* menu, const std::string& text) {
    Gwen::Controls::MenuItem* item = menu->AddItem(text, false, "", "");
    applyStyle(item, "MenuItem");
    item->SizeToContents();
    for (Gwen::Controls::Base* child : menu->GetChildren())
        applyScaleRecursive(child, true, uiScale);
    menu->SetScale(uiScale);
    // The width never shrinks here: a menu 120 wide stays so for an item of 90.
    menu->SetWidth(std::max(menu->Width(), item->Width()));
    return item;
}

} // namespace UIResources
} // namespace GameClient
