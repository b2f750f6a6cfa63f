// Drag and drop of controls: a press on a draggable control followed by a movement of more than
// 4 pixels starts a drag; the control under the pointer that accepts the package is the target,
// and the release drops the package on it.
#ifndef GWEN_DRAGDROP_H
#define GWEN_DRAGDROP_H

#include <Gwen/Structures.h>

namespace Gwen {

namespace Skin {
class Base;
}

namespace DragDrop {

// The package of the drag in progress, or null; the control being dragged.
DragAndDrop::Package* CurrentPackage();
Controls::Base* SourceControl();
Controls::Base* HoveredControl();

void ControlDeleted(Controls::Base* control);
// The left button; true when it took the release.
bool OnMouseButton(Controls::Base* hovered, int x, int y, bool down);
bool OnDrop(int x, int y);
bool OnMouseMoved(Controls::Base* hovered, int x, int y);
void RenderOverlay(Controls::Canvas* canvas, Skin::Base* skin);

// Back to the state of start-up. For tests.
void ResetState();

} // namespace DragDrop
} // namespace Gwen

#endif
