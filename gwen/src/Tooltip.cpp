/*
 * Keeps one tooltip owner at a time in a shared pointer, and places and draws that owner's
 * tooltip. Enable and Disable set and clear the pointer, which RenderToolTip reads on drawing. It
 * does not own the control, so Disable must run before the owner is destroyed.
 */
#include <Gwen/Tooltip.h>

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <algorithm>

namespace Gwen {
namespace Tooltip {

namespace {
Controls::Base* g_owner = nullptr;
}

void Enable(Controls::Base* control) {
    if (control && control->GetToolTip())
        g_owner = control;
}

// A late call for a former owner leaves the newer one in place.
void Disable(Controls::Base* control) {
    if (g_owner == control)
        g_owner = nullptr;
}

bool TooltipActive(Controls::Base* control) { return control ? g_owner == control : g_owner != nullptr; }

Controls::Base* GetOwner() { return g_owner; }

Point GetToolTipPosition(Controls::Base* owner) {
    Controls::Base* tooltip = owner ? owner->GetToolTip() : nullptr;
    Controls::Canvas* canvas = owner ? owner->GetCanvas() : nullptr;
    if (!tooltip || !canvas)
        return Point(0, 0);
    const int k = static_cast<int>(2 * owner->GetScale());
    const Point p = owner->LocalPosToCanvas(Point(0, 0));
    const Rect t = tooltip->GetBounds();
    const Rect c = canvas->GetBounds();
    // Just above the owner, kept inside the canvas.
    int x = p.x;
    // With p.y 5, height 20 and scale 1 this is 5 - 20 - 2 = -17, which the clamp raises to a
    // canvas top of 0.
    int y = p.y - t.h - k;
    x = std::max(x, c.x);
    y = std::max(y, c.y);
    // This runs last, so a tooltip 120 wide in a canvas 100 wide from 0 gets x = -20.
    if (x + t.w > c.x + c.w)
        x = c.x + c.w - t.w;
    if (y + t.h > c.y + c.h)
        y = c.y + c.h - t.h;
    return Point(x, y);
}

void RenderToolTip(Skin::Base* skin) {
    if (!g_owner || !skin)
        return;
    Controls::Base* tooltip = g_owner->GetToolTip();
    Controls::Canvas* canvas = g_owner->GetCanvas();
    if (!tooltip || !canvas)
        return;
    Renderer::Base* render = skin->GetRender();
    const Point oldOffset = render->GetRenderOffset();
    const Point at = GetToolTipPosition(g_owner);

    if (tooltip->NeedsLayout())
        tooltip->LayoutNow(skin);
    render->StartClip();
    render->AddRenderOffset(Rect(at.x, at.y, 0, 0));
    render->EndClip();
    if (tooltip->ShouldDrawBackground())
        skin->DrawToolTip(tooltip);
    tooltip->DoRender(skin);
    render->SetRenderOffset(oldOffset);
}

} // namespace Tooltip
} // namespace Gwen
