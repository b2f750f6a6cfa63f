#include "ui/GWENHud.h"

#include "client/GWENRenderer.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "panels/MenuSkin.h"
#include "ui/UIManager.h"

#include <Gwen/Input.h>

#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/InputTrigger>
#include <eng/Renderer>
#include <eng/SceneHints>

#include <set>
#include <vector>

namespace GameClient {

namespace {

// The canvas calls of the layer's triggers. Each holds the node, which owns the layer that owns
// the triggers.
class MouseMovedAction : public eng::TriggerAction {
public:
    explicit MouseMovedAction(GWENHud* hud) : hud(hud) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::MouseState& mouse = *states.getCurrent()->getMouse();
        // The engine counts y up from the bottom, the toolkit down from the top.
        const int height = hud->getWindow()->getHeight();
        hud->mouseConsumed |=
            hud->getCanvas()->InputMouseMoved(mouse.getX(), height - mouse.getY(), mouse.getDx(), -mouse.getDy());
    }

private:
    GWENHud* hud;
};

class MouseWheelAction : public eng::TriggerAction {
public:
    explicit MouseWheelAction(GWENHud* hud) : hud(hud) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        hud->mouseConsumed |= hud->getCanvas()->InputMouseWheel(states.getCurrent()->getMouse()->getWheel());
    }

private:
    GWENHud* hud;
};

// An action, whatever its name says.
class MouseButtonCondition : public eng::TriggerAction {
public:
    MouseButtonCondition(GWENHud* hud, int button, bool down) : hud(hud), button(button), down(down) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        hud->mouseConsumed |= hud->getCanvas()->InputMouseButton(button, down);
    }

private:
    GWENHud* hud;
    int button;
    bool down;
};

class KeyCondition : public eng::TriggerAction {
public:
    KeyCondition(GWENHud* hud, bool down) : hud(hud), down(down) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::KeyboardState& current = *states.getCurrent()->getKeyboard();
        const eng::KeyboardState& previous = *states.getPrevious()->getKeyboard();
        // Ascending engine key codes.
        std::set<int32_t> keys;
        if (down)
            current.pressedSince(previous, keys);
        else
            current.releasedSince(previous, keys);
        GWENHud::HudCanvas* canvas = hud->getCanvas();
        for (int32_t key : keys) hud->keyboardConsumed |= canvas->InputKey(gwenKeyOf(key), down);
        // With Control held, copy, cut, paste, select-all and undo go to the keyboard focus.
        if (down && Gwen::Input::IsKeyDown(Gwen::Key::Control))
            Gwen::Input::HandleControlCharacter(canvas, static_cast<char>(current.getLastEvent().typed));
    }

private:
    GWENHud* hud;
    bool down;
};

class CharacterCondition : public eng::TriggerAction {
public:
    explicit CharacterCondition(GWENHud* hud) : hud(hud) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const char typed = static_cast<char>(states.getCurrent()->getKeyboard()->getLastEvent().typed);
        hud->keyboardConsumed |= hud->getCanvas()->InputCharacter(typed);
    }

private:
    GWENHud* hud;
};

class ControllerDPadAction : public eng::TriggerAction {
public:
    ControllerDPadAction(GWENHud* hud, int direction, bool down) : hud(hud), direction(direction), down(down) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        hud->getCanvas()->InputGamepadDPad(direction, down);
    }

private:
    GWENHud* hud;
    int direction;
    bool down;
};

class ControllerButtonAction : public eng::TriggerAction {
public:
    ControllerButtonAction(GWENHud* hud, int button, bool down) : hud(hud), button(button), down(down) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        hud->getCanvas()->InputGamepadButton(button, down);
    }

private:
    GWENHud* hud;
    int button;
    bool down;
};

// Stick 1 passes gamepad axes 0 and 1, stick 2 axes 2 and 3; a missing axis counts as 0.
class ControllerAxisMoved : public eng::TriggerAction {
public:
    ControllerAxisMoved(GWENHud* hud, int stick) : hud(hud), stick(stick) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::GamepadState& pad = *states.getCurrent()->getGamepad();
        const std::size_t first = stick == 1 ? 0 : 2;
        hud->getCanvas()->InputGamepadAxis(stick, pad.getValue(first), pad.getValue(first + 1));
    }

private:
    GWENHud* hud;
    int stick;
};

// The pointer's position, movement and wheel without any button.
eng::Handle<eng::MouseState> withoutButtons(const eng::MouseState& m) {
    const eng::Handle<eng::MouseState> empty = eng::MouseState::defaultState();
    return new eng::MouseState(m.getX(), m.getY(), m.getDx(), m.getDy(), m.getWheel(), empty->getButtons(),
                               empty->getExtraButtonValues());
}

// Applies the node's triggers, then forwards the step to the level's layer without what the
// canvas consumed.
class ForwardingTriggersApplier : public eng::BasicTriggersApplier {
public:
    explicit ForwardingTriggersApplier(GWENHud* hud) : hud(hud) {}

    void applyTriggers(const eng::TriggerSet& triggers, const eng::Handle<EngObject>& context,
                       const eng::TwoInputStates& states, float tpf) override {
        eng::BasicTriggersApplier::applyTriggers(triggers, context, states, tpf);
        // Only a focus on this canvas counts: a control of the front end's canvas (not shown during
        // the level) that kept the focus must not take the player's keys.
        Gwen::Controls::Base* focus = Gwen::Input::GetKeyboardFocus();
        if (focus && focus->GetCanvas() == hud->getCanvas()) hud->keyboardConsumed = true;
        const bool mouse = hud->mouseConsumed;
        const bool keys = hud->keyboardConsumed;
        hud->mouseConsumed = false;
        hud->keyboardConsumed = false;

        Level* level = hud->getLevel();
        const eng::Handle<eng::LogicalLayer> target = level ? level->getLogicalLayer() : eng::Handle<eng::LogicalLayer>();
        if (!target || (mouse && keys)) return;
        const eng::Handle<eng::LogicalTriggersApplier> applier = target->getApplier();
        const eng::TriggerSet targetTriggers = target->getTriggers();
        const eng::Handle<eng::InputState>& p = states.getPrevious();
        const eng::Handle<eng::InputState>& c = states.getCurrent();
        if (!mouse && !keys) {
            applier->applyTriggers(targetTriggers, context, states, tpf);
        } else if (keys) {
            // The level sees no key change in this step; pointer and gamepad are current.
            const eng::TwoInputStates forwarded(
                p, new eng::InputState(p->getKeyboard(), c->getMouse(), c->getTouch(), c->getGamepad()));
            applier->applyTriggers(targetTriggers, context, forwarded, tpf);
        } else {
            // A click the canvas took never reaches the player as a button press.
            const eng::TwoInputStates forwarded(
                new eng::InputState(p->getKeyboard(), withoutButtons(*p->getMouse()), p->getTouch(), p->getGamepad()),
                new eng::InputState(c->getKeyboard(), withoutButtons(*c->getMouse()), c->getTouch(), c->getGamepad()));
            applier->applyTriggers(targetTriggers, context, forwarded, tpf);
        }
    }

private:
    // The node owns the layer that owns this applier.
    GWENHud* hud;
};

typedef eng::Handle<eng::Predicate<eng::TwoInputStates> > Condition;

// A stick moved, is held off centre, or came back through the press threshold.
Condition stickCondition(uint32_t xAxis) {
    std::vector<Condition> any;
    any.push_back(new eng::GamepadChangedCondition(xAxis));
    any.push_back(new eng::GamepadChangedCondition(xAxis + 1));
    any.push_back(new eng::GamepadHeldCondition(xAxis, 0.1f));
    any.push_back(new eng::GamepadHeldCondition(xAxis + 1, 0.1f));
    any.push_back(new eng::GamepadReleasedCondition(xAxis));
    any.push_back(new eng::GamepadReleasedCondition(xAxis + 1));
    return new eng::PredicateAny<eng::TwoInputStates>(any);
}

GameWindow* windowOf(Level* level) {
    GameWindow* window = level ? level->getWindow() : nullptr;
    if (!window || !window->getGuiRenderer() || !window->getMenuSkin())
        throw eng::NullHandleException(__FILE__, __LINE__);
    return window;
}

} // namespace

void GWENHud::HudCanvas::Layout(Gwen::Skin::Base*) {
    if (level && level->uiManager) level->uiManager->onViewportChanged(Width(), Height());
}

GWENHud::GWENHud(Level* owner)
    : level(owner), window(windowOf(owner)), renderer(window->getGuiRenderer()),
      canvas(new HudCanvas(*window->getMenuSkin(), owner)) {
    init();
}

GWENHud::GWENHud(Level* owner, HudCanvas* given)
    : level(owner), window(windowOf(owner)), renderer(window->getGuiRenderer()), canvas(given) {
    if (!canvas) throw eng::NullHandleException(__FILE__, __LINE__);
    init();
}

void GWENHud::init() {
    // The canvas covers the window: no bound to test against the camera.
    getSceneHints()->cullHint = eng::CullHint::Never;
    layer = new eng::LogicalLayer;
    canvas->SetSize(window->getWidth(), window->getHeight());
    // Only the canvas's controls take the pointer: a click on empty canvas goes on to the level.
    canvas->SetMouseInputEnabled(false);
    registerTriggers();
    // Never polled itself (the HUD root's layer forwards here); the source lets the UI manager
    // make its previous state current.
    layer->attachPhysicalLayer(eng::Handle<EngObject>(), window->getPhysicalLayer());
    layer->setApplier(new ForwardingTriggersApplier(this));
}

GWENHud::~GWENHud() {
    delete canvas;
    canvas = nullptr;
    layer = nullptr;
}

void GWENHud::registerTriggers() {
    eng::LogicalLayer& triggers = *layer;
    auto add = [&triggers](const Condition& condition, eng::TriggerAction* action) {
        triggers.registerTrigger(new eng::InputTrigger(condition, eng::Handle<eng::TriggerAction>(action), ""));
    };
    add(new eng::MouseMovedCondition, new MouseMovedAction(this));
    add(new eng::MouseWheelMovedCondition, new MouseWheelAction(this));
    // Engine buttons 1 and 2 are the toolkit's 0 and 1; a held button sends "down" again on every
    // step.
    add(new eng::MouseButtonPressedCondition(1), new MouseButtonCondition(this, 0, true));
    add(new eng::MouseButtonPressedCondition(2), new MouseButtonCondition(this, 1, true));
    add(new eng::MouseButtonReleasedCondition(1), new MouseButtonCondition(this, 0, false));
    add(new eng::MouseButtonReleasedCondition(2), new MouseButtonCondition(this, 1, false));
    add(new eng::MouseButtonHeldCondition(1), new MouseButtonCondition(this, 0, true));
    add(new eng::MouseButtonHeldCondition(2), new MouseButtonCondition(this, 1, true));
    add(new eng::AnyKeyPressedCondition, new KeyCondition(this, true));
    add(new eng::AnyKeyReleasedCondition, new KeyCondition(this, false));
    add(new eng::AnyKeyRepeatedCondition, new CharacterCondition(this));
    // D-pad left, right, up, down (engine 4 to 7) are the toolkit's directions 1 to 4.
    for (uint32_t control = eng::XBOX_DPAD_LEFT; control <= eng::XBOX_DPAD_DOWN; ++control) {
        const int direction = static_cast<int>(control - eng::XBOX_DPAD_LEFT) + 1;
        add(new eng::GamepadPressedCondition(control), new ControllerDPadAction(this, direction, true));
        add(new eng::GamepadReleasedCondition(control), new ControllerDPadAction(this, direction, false));
    }
    add(stickCondition(eng::XBOX_AXIS_LEFTX), new ControllerAxisMoved(this, 1));
    add(stickCondition(eng::XBOX_AXIS_RIGHTX), new ControllerAxisMoved(this, 2));
    // Buttons A to the right trigger (engine 8 to 19) are the toolkit's 1 to 12.
    for (uint32_t control = eng::XBOX_BUTTON_A; control <= eng::XBOX_TRIGGER_RIGHT; ++control) {
        const int button = static_cast<int>(control - eng::XBOX_BUTTON_A) + 1;
        add(new eng::GamepadPressedCondition(control), new ControllerButtonAction(this, button, true));
        add(new eng::GamepadReleasedCondition(control), new ControllerButtonAction(this, button, false));
    }
}

void GWENHud::draw(eng::Renderer& engineRenderer) {
    renderer->setEngineRenderer(&engineRenderer);
    canvas->RenderCanvas();
}

} // namespace GameClient
