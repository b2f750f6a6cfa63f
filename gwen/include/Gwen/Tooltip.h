// The tooltip that follows the hovered control: the owner is the control whose tooltip shows.
#ifndef GWEN_TOOLTIP_H
#define GWEN_TOOLTIP_H

#include <Gwen/Structures.h>

namespace Gwen {

namespace Skin {
class Base;
}

namespace Tooltip {

// The control becomes the owner when it has a tooltip.
void Enable(Controls::Base* control);
// The owner becomes null when it is the control.
void Disable(Controls::Base* control);
// With a control, whether it is the owner; with null, whether any tooltip shows.
bool TooltipActive(Controls::Base* control);
// Draws the owner's tooltip just above the owner, kept inside its canvas.
void RenderToolTip(Skin::Base* skin);
// The owner whose tooltip shows, or null.
Controls::Base* GetOwner();
// Where RenderToolTip puts the owner's tooltip: the canvas point that the tooltip's own position
// is drawn from.
Point GetToolTipPosition(Controls::Base* owner);

} // namespace Tooltip
} // namespace Gwen

#endif
