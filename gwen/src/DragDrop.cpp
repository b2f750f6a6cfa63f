/*
 * Runs one drag at a time from press to drop, with its state shared by the functions here.
 * OnMouseButton remembers a press on a draggable control, OnMouseMoved starts the drag once the
 * pointer has gone far enough and tracks the control under it, and the release calls OnDrop, which
 * informs the target and then the source. The control pointers are not owned, so ControlDeleted
 * has to be called for a control that goes away.
 */
#include <Gwen/DragDrop.h>

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <cstdlib>

namespace Gwen {
namespace DragDrop {

namespace {

struct State {
    DragAndDrop::Package* package = nullptr;
    Controls::Base* source = nullptr;
    Controls::Base* hoveredTarget = nullptr;
    Controls::Base* lastPressed = nullptr;
    Point lastPressedPosition;
    Controls::Base* newHovered = nullptr;
    Point lastPointer;
};

State& state() {
    // Allocated once and not freed, so controls destroyed late in the program's shutdown can still
    // report to it.
    static State* s = new State;
    return *s;
}

// A drag starts once the pointer has moved more than 4 pixels (the two distances summed) from
// the press on a draggable control.
bool startDragging(int x, int y) {
    State& s = state();
    if (!s.lastPressed)
        return false;
    // From a press at (10, 10), a move to (12, 12) sums to 4 and is still a click; (13, 12) sums
    // to 5 and starts the drag.
    if (std::abs(x - s.lastPressedPosition.x) + std::abs(y - s.lastPressedPosition.y) <= 4)
        return false;
    // The package is asked for with the place of the press, not the present one, so the source
    // sees what was actually grabbed.
    DragAndDrop::Package* package =
        s.lastPressed->GetDragAndDropPackage(s.lastPressedPosition.x, s.lastPressedPosition.y);
    if (!package) {
        // Forgetting the press keeps further movement from asking the same control again until the
        // next press.
        s.lastPressed = nullptr;
        s.source = nullptr;
        return false;
    }
    s.package = package;
    s.source = s.lastPressed;
    Input::SetMouseFocus(nullptr);
    package->drawcontrol = nullptr;
    s.lastPressed = nullptr;
    // The source can still refuse. Package and source are already set at this point, so
    // CurrentPackage and SourceControl answer during that call.
    if (!s.source->ShouldStartDrag()) {
        s.source = nullptr;
        s.package = nullptr;
        return false;
    }
    s.source->StartDragging(package, s.lastPressedPosition.x, s.lastPressedPosition.y);
    return true;
}

// The target is the nearest control, from the one under the pointer up through its parents, that
// accepts the package. The old target is told to leave before the new one is entered. Over the
// source itself there is no target, and the cursor is left as it is.
void updateHoveredTarget(Controls::Base* control, int x, int y) {
    State& s = state();
    if (control == s.hoveredTarget)
        return;
    if (s.hoveredTarget)
        s.hoveredTarget->DragHoverLeave(s.package);
    s.newHovered = nullptr;
    if (control != s.source) {
        for (Controls::Base* c = control; c; c = c->GetParent()) {
            if (c->CanAcceptPackage(s.package)) {
                s.newHovered = c;
                break;
            }
        }
        if (!s.newHovered)
            Platform::SetCursor(CursorType::No);
    }
    s.hoveredTarget = s.newHovered;
    s.newHovered = nullptr;
    if (s.hoveredTarget)
        s.hoveredTarget->DragHoverEnter(s.package, x, y);
}

} // namespace

DragAndDrop::Package* CurrentPackage() { return state().package; }
Controls::Base* SourceControl() { return state().source; }
Controls::Base* HoveredControl() { return state().hoveredTarget; }

// Without its source a drag cannot go on, so all of it is dropped, with no leave or end call.
// Losing only the target leaves the drag running without one.
void ControlDeleted(Controls::Base* control) {
    State& s = state();
    if (s.source == control) {
        s.source = nullptr;
        s.package = nullptr;
        s.hoveredTarget = nullptr;
        s.lastPressed = nullptr;
    }
    if (s.hoveredTarget == control)
        s.hoveredTarget = nullptr;
    if (s.lastPressed == control)
        s.lastPressed = nullptr;
    if (s.newHovered == control)
        s.newHovered = nullptr;
}

bool OnMouseButton(Controls::Base* hovered, int x, int y, bool down) {
    State& s = state();
    if (down) {
        if (hovered && hovered->IsDraggable()) {
            s.lastPressed = hovered;
            s.lastPressedPosition = Point(x, y);
        }
        return false; // the control still gets its click
    }
    // Cleared on release, so that moving the pointer with the button up does not start a drag.
    s.lastPressed = nullptr;
    if (s.package) {
        OnDrop(x, y);
        // The release belonged to the drop and is reported as used up.
        return true;
    }
    return false;
}

bool OnDrop(int x, int y) {
    State& s = state();
    bool success = false;
    if (s.hoveredTarget) {
        // The target leaves its hover state before it handles the drop. Without a target success
        // stays false, and the source learns that the drop failed.
        s.hoveredTarget->DragHoverLeave(s.package);
        success = s.hoveredTarget->HandleDrop(s.package, x, y);
    }
    // Read again after the drop, because handling it may have deleted the source and cleared the
    // pointer.
    if (s.source) {
        s.source->EndDragging(success, x, y);
        s.source->Redraw();
    }
    // Cleared last, so the callbacks above can still ask for the current package and source.
    s.package = nullptr;
    s.source = nullptr;
    s.hoveredTarget = nullptr;
    return true;
}

bool OnMouseMoved(Controls::Base* hovered, int x, int y) {
    State& s = state();
    // Kept for RenderOverlay, which gets no pointer position of its own.
    s.lastPointer = Point(x, y);
    if (s.package) {
        if (s.package->drawcontrol)
            s.package->drawcontrol->Redraw();
    } else {
        if (!startDragging(x, y))
            return false;
        // StartDragging may have set a control to draw, or may have deleted the source and so
        // ended the drag; hence the new look at the package.
        if (s.package && s.package->drawcontrol)
            s.package->drawcontrol->Redraw();
    }
    updateHoveredTarget(hovered, x, y);
    if (s.hoveredTarget) {
        s.hoveredTarget->DragHover(s.package, x, y);
        Platform::SetCursor(CursorType::Normal);
        if (hovered)
            hovered->Redraw();
    }
    return true;
}

void RenderOverlay(Controls::Canvas* canvas, Skin::Base* skin) {
    State& s = state();
    if (!s.package || !s.package->drawcontrol || !s.source)
        return;
    Renderer::Base* render = skin->GetRender();
    const Point old = render->GetRenderOffset();
    // With the pointer at (100, 80), a hold offset of (5, 5) and the source at (20, 10), the added
    // offset is (75, 65). The source's own position is taken off so that it does not count twice
    // when the drawn control sits at the same place.
    render->AddRenderOffset(Rect(s.lastPointer.x - s.package->holdoffset.x - s.source->X(),
                                 s.lastPointer.y - s.package->holdoffset.y - s.source->Y(), 1, 1));
    s.package->drawcontrol->DoRender(skin);
    // Put back so that later drawing is not shifted by the drag.
    render->SetRenderOffset(old);
}

// Drops a running drag silently: neither source nor target is told.
void ResetState() { state() = State(); }

} // namespace DragDrop
} // namespace Gwen
