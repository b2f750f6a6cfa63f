/*
 * Connects one GUI canvas to the engine's rendering and input. The constructor fills a pass
 * manager with a pass for the scene root and then one for the canvas, and registers triggers whose
 * actions translate mouse, keyboard and gamepad states into canvas input calls. In each update the
 * menu hub runs first, then the triggers, the window's task queues and the passes; render draws
 * the passes, which leads to the canvas node and through it to the GUI renderer. The actions and
 * the node keep plain references to the scene, window, canvas and renderer, so these must outlive
 * them.
 */
#include "client/GWENScene.h"

#include "client/GWENRenderer.h"
#include "client/GameWindow.h"
#include "panels/MenuPanel.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/InputTrigger>
#include <eng/Key>
#include <eng/LogicalLayer>
#include <eng/Node>
#include <eng/Pass>
#include <eng/Renderer>

#include <set>
#include <vector>

namespace GameClient {

namespace {

// The function-local static is built on first use, so a factory can be set at any point in
// start-up. It stays empty until setMenuHubFactory assigns through this reference, and a scene
// built with an empty one has no hub.
GWENScene::MenuHubFactory& gwenMenuHubFactory() {
    static GWENScene::MenuHubFactory factory;
    return factory;
}

// Draws the whole canvas through the GUI renderer, with the engine renderer of the pass.
class GWENNode : public eng::Node {
public:
    GWENNode(GWENRenderer& renderer, Gwen::Controls::Canvas& canvas)
        : eng::Node("GWENNode"), guiRenderer(renderer), guiCanvas(canvas) {
        // The canvas covers the window: no bound to test against the camera.
        getSceneHints()->cullHint = eng::CullHint::Never;
    }

    void draw(eng::Renderer& renderer) override {
        // RenderCanvas ends in the GUI renderer's End, which draws with the engine renderer set
        // here, so this call has to come first.
        guiRenderer.setEngineRenderer(&renderer);
        guiCanvas.RenderCanvas();
    }

private:
    GWENRenderer& guiRenderer;
    Gwen::Controls::Canvas& guiCanvas;
};

class MouseMovedAction : public eng::TriggerAction {
public:
    // The last position starts at -1, -1, so the first report inside the window is passed on, even
    // one at 0, 0.
    MouseMovedAction(GameWindow& window, Gwen::Controls::Canvas& canvas)
        : window(window), canvas(canvas), lastX(-1), lastY(-1) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::MouseState& mouse = *states.getCurrent()->getMouse();
        // The engine counts y up from the bottom, the toolkit down from the top.
        const int x = mouse.getX();
        // In a window 720 high, engine y 700 becomes 20 and engine y 0 becomes 720. The height is
        // read on each event, so a resize needs no update here.
        const int y = window.getHeight() - mouse.getY();
        // A report at an unchanged position is dropped together with its deltas.
        if (x == lastX && y == lastY) return;
        lastX = x;
        lastY = y;
        // The y delta is negated to match the flipped y: a move up is positive in the engine and
        // negative in the toolkit.
        canvas.InputMouseMoved(x, y, mouse.getDx(), -mouse.getDy());
    }

private:
    GameWindow& window;
    Gwen::Controls::Canvas& canvas;
    int lastX;
    int lastY;
};

class MouseWheelAction : public eng::TriggerAction {
public:
    explicit MouseWheelAction(Gwen::Controls::Canvas& canvas) : canvas(canvas) {}
    // Unlike buttons, neither the wheel nor mouse movement reports activity to the scene.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        canvas.InputMouseWheel(states.getCurrent()->getMouse()->getWheel());
    }

private:
    Gwen::Controls::Canvas& canvas;
};

// An action, whatever its name says.
class MouseButtonCondition : public eng::TriggerAction {
public:
    MouseButtonCondition(GWENScene& scene, Gwen::Controls::Canvas& canvas, int button, bool down)
        : scene(scene), canvas(canvas), button(button), down(down) {}
    // Both the press and the release report activity here, while the gamepad button and D-pad
    // actions report it only for the press.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        canvas.InputMouseButton(button, down);
        scene.notifyActivity();
    }

private:
    GWENScene& scene;
    Gwen::Controls::Canvas& canvas;
    int button;
    bool down;
};

class KeyCondition : public eng::TriggerAction {
public:
    KeyCondition(Gwen::Controls::Canvas& canvas, bool down) : canvas(canvas), down(down) {}
    // The action is not told which key fired it, so it compares the current and previous keyboard
    // states. Several keys that changed between the two are therefore each sent to the canvas in
    // this one call.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::KeyboardState& current = *states.getCurrent()->getKeyboard();
        const eng::KeyboardState& previous = *states.getPrevious()->getKeyboard();
        // Ascending engine key codes.
        std::set<int32_t> keys;
        if (down)
            current.pressedSince(previous, keys);
        else
            current.releasedSince(previous, keys);
        // The set gives a fixed order: when Tab (15 would be Backspace, 16 is Tab) and Space (59)
        // go down together, Tab is sent first.
        for (int32_t key : keys) canvas.InputKey(gwenKeyOf(key), down);
        // With Control held, copy, cut, paste, select-all and undo go to the keyboard focus.
        if (down && Gwen::Input::IsKeyDown(Gwen::Key::Control))
            Gwen::Input::HandleControlCharacter(&canvas, static_cast<char>(current.getLastEvent().typed));
    }

private:
    Gwen::Controls::Canvas& canvas;
    bool down;
};

class CharacterCondition : public eng::TriggerAction {
public:
    explicit CharacterCondition(Gwen::Controls::Canvas& canvas) : canvas(canvas) {}
    // Text input travels apart from KeyCondition: this sends the typed character of the last key
    // event, not a key code, so gwenKeyOf plays no part.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        canvas.InputCharacter(static_cast<char>(states.getCurrent()->getKeyboard()->getLastEvent().typed));
    }

private:
    Gwen::Controls::Canvas& canvas;
};

class ControllerDPadPressed : public eng::TriggerAction {
public:
    ControllerDPadPressed(GWENScene& scene, Gwen::Controls::Canvas& canvas, int direction)
        : scene(scene), canvas(canvas), direction(direction) {}
    // The direction is already the toolkit's number, 1 to 4, worked out in registerTriggers.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        canvas.InputGamepadDPad(direction, true);
        scene.notifyActivity();
    }

private:
    GWENScene& scene;
    Gwen::Controls::Canvas& canvas;
    int direction;
};

class ControllerDPadReleased : public eng::TriggerAction {
public:
    ControllerDPadReleased(Gwen::Controls::Canvas& canvas, int direction) : canvas(canvas), direction(direction) {}
    // Sends the matching release for ControllerDPadPressed, without reporting activity.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        canvas.InputGamepadDPad(direction, false);
    }

private:
    Gwen::Controls::Canvas& canvas;
    int direction;
};

class ControllerButtonPressed : public eng::TriggerAction {
public:
    ControllerButtonPressed(GWENScene& scene, Gwen::Controls::Canvas& canvas, int button)
        : scene(scene), canvas(canvas), button(button) {}
    // The button is the toolkit's number, 1 to 12, converted from the engine code in
    // registerTriggers.
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        canvas.InputGamepadButton(button, true);
        scene.notifyActivity();
    }

private:
    GWENScene& scene;
    Gwen::Controls::Canvas& canvas;
    int button;
};

class ControllerButtonReleased : public eng::TriggerAction {
public:
    ControllerButtonReleased(Gwen::Controls::Canvas& canvas, int button) : canvas(canvas), button(button) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        canvas.InputGamepadButton(button, false);
    }

private:
    Gwen::Controls::Canvas& canvas;
    int button;
};

class ControllerAxisMoved : public eng::TriggerAction {
public:
    ControllerAxisMoved(GWENScene& scene, Gwen::Controls::Canvas& canvas, int stick)
        : scene(scene), canvas(canvas), stick(stick) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const eng::GamepadState& pad = *states.getCurrent()->getGamepad();
        // Stick 1 reads controls 0 and 1, and stick 2 reads controls 2 and 3. This must agree with
        // the first axis given to gwenStickCondition for the same stick.
        const std::size_t first = stick == 1 ? 0 : 2;
        // Both axes are sent even when only one of them fired the trigger, so the canvas gets the
        // stick's whole position.
        canvas.InputGamepadAxis(stick, pad.getValue(first), pad.getValue(first + 1));
        scene.notifyActivity();
    }

private:
    GWENScene& scene;
    Gwen::Controls::Canvas& canvas;
    int stick;
};

// Engine gamepad control codes.
const uint32_t gwenDPadLeftControl = 4;
// registerTriggers walks these constants as inclusive ranges and derives the toolkit numbers by
// subtraction, so each range must stay contiguous: 4 to 7 for the directions, 8 to 19 for the
// buttons.
const uint32_t gwenDPadDownControl = 7;
const uint32_t gwenFirstButtonControl = 8;
const uint32_t gwenLastButtonControl = 19;

typedef eng::Handle<eng::Predicate<eng::TwoInputStates> > GwenCondition;

// A stick moved, is held off centre, or came back through the press threshold.
GwenCondition gwenStickCondition(uint32_t xAxis) {
    // One combined condition gives each stick a single trigger. The second axis is the control
    // after xAxis, so 0 covers controls 0 and 1, and 2 covers 2 and 3.
    std::vector<GwenCondition> any;
    any.push_back(new eng::GamepadChangedCondition(xAxis));
    any.push_back(new eng::GamepadChangedCondition(xAxis + 1));
    any.push_back(new eng::GamepadHeldCondition(xAxis, 0.1f));
    any.push_back(new eng::GamepadHeldCondition(xAxis + 1, 0.1f));
    any.push_back(new eng::GamepadReleasedCondition(xAxis));
    any.push_back(new eng::GamepadReleasedCondition(xAxis + 1));
    return new eng::PredicateAny<eng::TwoInputStates>(any);
}

} // namespace

// Keys with a toolkit meaning are matched first, and left and right variants merge into one key.
// Code 2 therefore gives Escape, while code 3 falls through and becomes 153. The shifted range can
// stop at 14 because 15 and 16 have cases of their own.
int gwenKeyOf(int engineKey) {
    switch (engineKey) {
    case 29:  // KEY_RETURN
    case 104: // KEY_NUMPADENTER
        return Gwen::Key::Return;
    case 15: return Gwen::Key::Backspace;
    case 120: return Gwen::Key::Delete;
    case 114: return Gwen::Key::Left;
    case 115: return Gwen::Key::Right;
    case 44: // KEY_LSHIFT
    case 56: // KEY_RSHIFT
        return Gwen::Key::Shift;
    case 16: return Gwen::Key::Tab;
    case 59: return Gwen::Key::Space;
    case 111: return Gwen::Key::Home;
    case 116: return Gwen::Key::End;
    case 30:  // KEY_LCONTROL
    case 105: // KEY_RCONTROL
        return Gwen::Key::Control;
    case 112: return Gwen::Key::Up;
    case 117: return Gwen::Key::Down;
    case 2: return Gwen::Key::Escape;
    case 58:  // KEY_LMENU
    case 109: // KEY_RMENU
        return Gwen::Key::Alt;
    case 121: // KEY_LMETA
    case 122: // KEY_RMETA
        return Gwen::Key::Meta;
    default: break;
    }
    // Codes that would land on the toolkit's own 1 to 16 (the digits, minus, equals) move out of
    // the way.
    if (engineKey >= 0 && engineKey <= 14) return engineKey + 150;
    // Codes above 14 without a case pass through unchanged, as do negative ones.
    return engineKey;
}

// The constructor reads the factory once, so a change affects scenes built later and leaves an
// existing scene's hub alone.
void GWENScene::setMenuHubFactory(const MenuHubFactory& factory) { gwenMenuHubFactory() = factory; }

GWENScene::GWENScene(Client* owner, GameWindow& gameWindow) : client(owner), window(gameWindow) {
    passManager = new eng::BasicPassManager;
    rootPass = new eng::RenderPass;
    root = new eng::Node("Root");
    // Gives the root a valid geometric state before the first render, without waiting for
    // updateGeometry.
    root->updateGeometricState(0.0f, true);
    rootPass->spatials.push_back(root);
    passManager->passes.push_back(rootPass);

    // The window must already own its GUI renderer and canvas. The check comes before the node and
    // the triggers, which bind references to them.
    GWENRenderer* guiRenderer = window.getGuiRenderer();
    Gwen::Controls::Canvas* canvas = window.getCanvas();
    if (!guiRenderer || !canvas) eng::throwNullHandleException(__LINE__);
    // The canvas node sits in a pass of its own and not under root, so updateGeometry does not
    // reach it.
    eng::Handle<eng::RenderPass> canvasPass(new eng::RenderPass);
    canvasPass->spatials.push_back(eng::Handle<eng::Spatial>(new GWENNode(*guiRenderer, *canvas)));
    passManager->passes.push_back(canvasPass);

    inputLayer = new eng::LogicalLayer;
    // Needs inputLayer to exist, and runs before the physical layer is attached so that the layer
    // starts out with its triggers.
    registerTriggers();
    inputLayer->attachPhysicalLayer(eng::Handle<EngObject>(), window.getPhysicalLayer());

    if (const MenuHubFactory& factory = gwenMenuHubFactory()) {
        // The hub takes and drops handles to this scene while nobody else holds one yet.
        setNoDelete(true);
        try {
            // The hub is created last, so the factory receives a scene whose passes and input are
            // already set up.
            menuHub = factory(*this, client, window);
        } catch (...) {
            setNoDelete(false);
            throw;
        }
        // From here on, dropping the last handle deletes the scene as usual.
        setNoDelete(false);
    }
}

// The listener goes first, so any activity reported during the teardown is ignored. The hub, which
// was built on this scene, is released while the root, input layer and passes are still held.
GWENScene::~GWENScene() {
    activityListener = nullptr;
    menuHub = nullptr;
    root = nullptr;
    inputLayer = nullptr;
    rootPass = nullptr;
    passManager = nullptr;
}

void GWENScene::registerTriggers() {
    Gwen::Controls::Canvas& canvas = *window.getCanvas();
    eng::LogicalLayer& layer = *inputLayer;
    // Wraps the new action in a handle at once, so callers hand over ownership and keep no
    // pointer.
    auto add = [&layer](const GwenCondition& condition, eng::TriggerAction* action) {
        layer.registerTrigger(new eng::InputTrigger(condition, eng::Handle<eng::TriggerAction>(action), ""));
    };
    add(new eng::MouseMovedCondition, new MouseMovedAction(window, canvas));
    add(new eng::MouseWheelMovedCondition, new MouseWheelAction(canvas));
    // Engine buttons 1 and 2 are the toolkit's 0 and 1; no other button reaches the canvas.
    add(new eng::MouseButtonPressedCondition(1), new MouseButtonCondition(*this, canvas, 0, true));
    add(new eng::MouseButtonPressedCondition(2), new MouseButtonCondition(*this, canvas, 1, true));
    add(new eng::MouseButtonReleasedCondition(1), new MouseButtonCondition(*this, canvas, 0, false));
    add(new eng::MouseButtonReleasedCondition(2), new MouseButtonCondition(*this, canvas, 1, false));
    // Press and release are separate triggers on the same action class; the flag selects which
    // state difference it reads.
    add(new eng::AnyKeyPressedCondition, new KeyCondition(canvas, true));
    add(new eng::AnyKeyReleasedCondition, new KeyCondition(canvas, false));
    add(new eng::AnyKeyRepeatedCondition, new CharacterCondition(canvas));
    // D-pad left, right, up, down (engine 4 to 7) are the toolkit's directions 1 to 4.
    for (uint32_t control = gwenDPadLeftControl; control <= gwenDPadDownControl; ++control) {
        // Control 4 gives direction 1 and control 7 gives direction 4.
        const int direction = static_cast<int>(control - gwenDPadLeftControl) + 1;
        add(new eng::GamepadPressedCondition(control), new ControllerDPadPressed(*this, canvas, direction));
        add(new eng::GamepadReleasedCondition(control), new ControllerDPadReleased(canvas, direction));
    }
    // The first axis and the stick number form a pair: axis 0 with stick 1, axis 2 with stick 2.
    add(gwenStickCondition(0), new ControllerAxisMoved(*this, canvas, 1));
    add(gwenStickCondition(2), new ControllerAxisMoved(*this, canvas, 2));
    // Buttons A to the right trigger (engine 8 to 19) are the toolkit's 1 to 12.
    for (uint32_t control = gwenFirstButtonControl; control <= gwenLastButtonControl; ++control) {
        // Control 8 gives button 1 and control 19 gives button 12.
        const int button = static_cast<int>(control) - 7;
        add(new eng::GamepadPressedCondition(control), new ControllerButtonPressed(*this, canvas, button));
        add(new eng::GamepadReleasedCondition(control), new ControllerButtonReleased(canvas, button));
    }
}

// The result is true whatever the passes drew.
bool GWENScene::render(eng::Renderer& renderer) {
    passManager->renderPasses(renderer);
    return true;
}

// The new size is not used here. The canvas and, recursively, its children are marked as needing
// layout, and without a canvas nothing happens.
void GWENScene::reconfigure(int, int) {
    if (Gwen::Controls::Canvas* canvas = window.getCanvas()) {
        canvas->Invalidate();
        canvas->InvalidateChildren(true);
    }
}

// Triggers run before the task queues, so work that an input callback queues on the window can run
// in the same update. Only the frame time is used, and a scene without a hub skips that step.
void GWENScene::update(float, float frameTime) {
    if (menuHub) menuHub->update(frameTime);
    inputLayer->checkTriggers(frameTime);
    window.runTaskQueues();
    passManager->updatePasses(frameTime);
}

void GWENScene::updateGeometry() { root->updateGeometricState(0.0f, true); }

// Called by the input actions; without a listener it does nothing.
void GWENScene::notifyActivity() {
    if (activityListener) activityListener->onActivity();
}

} // namespace GameClient
