#include "panels/ControllerCanvas.h"

#include "panels/MenuSkin.h"

#include <Gwen/Input.h>

#include <eng/Logger>

#include <cctype>
#include <cmath>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger controllerCanvasLogger("com.corvane.client.panels.ControllerCanvas", __FILE__);

} // namespace

namespace GameClient {

namespace {

// A stick counts as deflected past these (strictly); the right stick reacts to smaller pushes.
const float leftStickThreshold = 0.5f;
const float rightStickThreshold = 0.25f;

// The first control under `parent`, depth first in child order, that can take the focus.
Gwen::Controls::Base* firstFocusableUnder(Gwen::Controls::Base* parent) {
    for (Gwen::Controls::Base* child : parent->GetChildren()) {
        if (child->CanNavigateTo()) return child;
        if (Gwen::Controls::Base* found = firstFocusableUnder(child)) return found;
    }
    return nullptr;
}

} // namespace

ControllerCanvas::ControllerCanvas(MenuSkin& skin)
    : Gwen::Controls::Canvas(skin.getGuiSkin()), controllerMode(false), heldStickDirection(0) {}

ControllerCanvas::ControllerCanvas(Gwen::Skin::Base* skin)
    : Gwen::Controls::Canvas(skin), controllerMode(false), heldStickDirection(0) {}

ControllerCanvas::~ControllerCanvas() {}

void ControllerCanvas::DoThink() {
    Gwen::Controls::Canvas::DoThink();
    if (controllerMode) guardFocus();
}

void ControllerCanvas::guardFocus() {
    Gwen::Controls::Base* focus = Gwen::Input::GetKeyboardFocus();
    Gwen::Controls::Base* scope = this;
    if (focus) {
        if (focus->CanNavigateTo()) return;
        scope = focus->IsNavigationRoot() ? focus : focus->GetNavigationRoot();
        if (!scope) return;
    }
    // Nothing may qualify yet (a dialog still building): the guard tries again next frame.
    if (Gwen::Controls::Base* target = firstFocusableUnder(scope)) target->Focus();
}

bool ControllerCanvas::InputMouseMoved(int x, int y, int deltaX, int deltaY) {
    controllerMode = false;
    return Gwen::Controls::Canvas::InputMouseMoved(x, y, deltaX, deltaY);
}

bool ControllerCanvas::InputMouseButton(int button, bool down) {
    controllerMode = false;
    return Gwen::Controls::Canvas::InputMouseButton(button, down);
}

bool ControllerCanvas::InputMouseWheel(int delta) {
    controllerMode = false;
    return Gwen::Controls::Canvas::InputMouseWheel(delta);
}

bool ControllerCanvas::InputGamepadButton(int button, bool down) {
    controllerMode = true;
    return Gwen::Controls::Canvas::InputGamepadButton(button, down);
}

bool ControllerCanvas::InputGamepadDPad(int direction, bool down) {
    controllerMode = true;
    return Gwen::Controls::Canvas::InputGamepadDPad(direction, down);
}

bool ControllerCanvas::InputGamepadAxis(int stick, float x, float y) {
    controllerMode = true;
    // Another stick kind counts as not deflected, so it lets a held direction go.
    float threshold = 2.0f;
    if (stick == LEFT_STICK)
        threshold = leftStickThreshold;
    else if (stick == RIGHT_STICK)
        threshold = rightStickThreshold;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ax > threshold || ay > threshold) {
        int direction;
        if (ax > ay)
            direction = x > 0.0f ? Gwen::DPad::Right : Gwen::DPad::Left;
        else
            direction = y > 0.0f ? Gwen::DPad::Up : Gwen::DPad::Down;
        // One press per deflection, however long it is held: the next needs the stick back
        // inside the threshold or turned to another direction.
        if (direction == heldStickDirection) return true;
        if (heldStickDirection != 0) Gwen::Controls::Canvas::InputGamepadDPad(heldStickDirection, false);
        heldStickDirection = direction;
        Gwen::Controls::Canvas::InputGamepadDPad(direction, true);
    } else if (heldStickDirection != 0) {
        const int released = heldStickDirection;
        heldStickDirection = 0;
        Gwen::Controls::Canvas::InputGamepadDPad(released, false);
    }
    return true;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace GameClient
