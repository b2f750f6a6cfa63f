/*
 * Stacks the visible children from top to bottom in two passes: the first adds up the weights and
 * the height of the zero-weight children, the second gives each child its slot and moves down by
 * it. Both passes skip hidden children, so these take no room.
 */
#include "client/uires/VBox.h"

#include <Gwen/Controls/Label.h>

#include <algorithm>

namespace GameClient {

VBox::VBox(Gwen::Controls::Base* parent, const std::string& name) : Gwen::Controls::Base(parent, name) {}

void VBox::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);

    float totalWeight = 0.0f;
    int fixedHeight = 0;
    for (Gwen::Controls::Base* child : GetChildren()) {
        if (child->IsHidden())
            continue;
        // find is used because indexing the map would insert a weight of 0 for a child without an
        // entry and so make its height fixed.
        std::map<Gwen::Controls::Base*, float>::const_iterator weight = weights.find(child);
        if (weight == weights.end()) {
            totalWeight += 1.0f;
        } else {
            totalWeight += weight->second;
            if (weight->second == 0.0f)
                fixedHeight += child->Height() + child->GetMargin().top + child->GetMargin().bottom;
        }
    }

    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Padding& p = GetPadding();
    // The edges and sizes are copied to plain integers before SetHeight below may change the
    // bounds.
    const int x0 = r.x + p.left;
    const int y0 = r.y + p.top;
    const int contentWidth = r.w - p.left - p.right;
    const int room = r.h - p.top - p.bottom;
    int freeHeight;
    if (room >= fixedHeight) {
        freeHeight = room - fixedHeight;
    } else {
        // The fixed children do not fit: the box grows to hold them, and the weighted children
        // share as much again.
        SetHeight(p.top + p.bottom + fixedHeight);
        freeHeight = fixedHeight;
    }

    int y = y0;
    for (Gwen::Controls::Base* child : GetChildren()) {
        if (child->IsHidden())
            continue;
        if (Gwen::Controls::Label* label = Gwen::gwen_cast<Gwen::Controls::Label>(child))
            label->SizeToContents();
        const Gwen::Margin& m = child->GetMargin();
        std::map<Gwen::Controls::Base*, float>::const_iterator weight = weights.find(child);
        const float share = weight == weights.end() ? 1.0f : weight->second;
        int slot;
        if (weight != weights.end() && share == 0.0f)
            slot = child->Height() + m.top + m.bottom;
        else
            slot = totalWeight > 0.0f ? static_cast<int>(share / totalWeight * freeHeight) : 0;
        // Margins lie inside the slot, and a slot smaller than its margins gives a size of 0, not
        // a negative one.
        child->SetBounds(x0 + m.left, y + m.top, std::max(0, contentWidth - m.left - m.right),
                         std::max(0, slot - m.top - m.bottom));
        y += slot;
    }
}

} // namespace GameClient
