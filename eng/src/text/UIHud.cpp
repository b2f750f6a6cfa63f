/*
 * Turns raw input states into events for components and keeps the focus, hover, press and drag
 * state they depend on. A trigger on the input layer compares the previous and current states,
 * sends out mouse events and then key events, and stores whether each kind was consumed. When a
 * forward layer is connected, an applier reads those two results and passes on what the hud left
 * over. Ordinary components are child nodes, while open frames sit in a separate list that is
 * drawn later and hit first. Components leave through removeComponent, which drops references to
 * them from focus, press and hover.
 */
#include <eng/UIHud>

#include <eng/Exception>
#include <eng/InputState>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Renderer>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>

namespace eng {

static Logger uiHudLogger("com.corvane.eng.UIHud", __FILE__);

UIHud::UIHud()
    : Node("UIHud"), inputLayer(new LogicalLayer()), mouseConsumed(false), keysConsumed(false), mouseModeCheck(true),
      dragButton(1), lastMouseX(0), lastMouseY(0), pressX(0), pressY(0) {
    m_sceneHints.cullHint = CullHint::Never;
    m_sceneHints.renderBucketType = RenderBucketType::Skip;
    // The predicate holds for all states, so the action runs whenever the layer checks this
    // trigger and works out for itself what changed.
    inputLayer->registerTrigger(Handle<InputTrigger>(new InputTrigger(
        Handle<Predicate<TwoInputStates> >(new PredicateAlways<TwoInputStates>()),
        Handle<TriggerAction>(new HudTriggerAction(this)), "")));
}

UIHud::~UIHud() {
    // The frames' parent links point here.
    for (FrameList::iterator it = frames.begin(); it != frames.end(); ++it) (*it)->setParent(nullptr);
}

void UIHud::print(std::ostream& os) const { os << "[UIHud " << m_children.size() << " children]"; }

void UIHud::draw(Renderer& renderer) {
    renderer.beginOrtho(false);
    try {
        const ChildList children(m_children);
        for (ChildList::const_iterator it = children.begin(); it != children.end(); ++it) (*it)->onDraw(renderer);
        const FrameList open(frames);
        for (FrameList::const_iterator it = open.begin(); it != open.end(); ++it) (*it)->onDraw(renderer);
    } catch (const Exception& e) {
        ENG_LOG_ERROR(uiHudLogger, "draw(Renderer) %s", e);
    }
    // This also runs after a logged exception. A draw that broke off may have left ortho mode on
    // or clips on the stack, and either would affect what is rendered next.
    if (renderer.orthoMode) renderer.endOrtho();
    const Handle<RenderContext>& context = RenderContext::current();
    if (context) {
        context->rendererRecord->clipStack.clear();
        context->rendererRecord->applyScissor();
    }
}

void UIHud::updateGeometricState(float time, bool initiator) {
    Node::updateGeometricState(time, initiator);
    // Frames have only a parent link and are not in m_children, so the call above does not reach
    // them.
    const FrameList open(frames);
    for (FrameList::const_iterator it = open.begin(); it != open.end(); ++it) (*it)->updateGeometricState(time, true);
}

void UIHud::detachAllChildren() {
    // Each component goes through removeComponent so that its state is dropped and listeners hear
    // of it; the unlinking is left to the node call at the end.
    const ChildList children(m_children);
    for (ChildList::const_iterator it = children.begin(); it != children.end(); ++it) {
        if (UIComponent* c = dynamic_cast<UIComponent*>(it->get())) removeComponent(Handle<UIComponent>(c), false);
    }
    Node::detachAllChildren();
}

bool UIHud::processMouse(const TwoInputStates& states) {
    if (mouseModeCheck && mouseModeSource && mouseModeSource->getMouseMode() == 1) return static_cast<bool>(activeDrag);
    const Handle<InputState>& current = states.getCurrent();
    const MouseState& previousMouse = *states.getPrevious()->getMouse();
    const MouseState& mouse = *current->getMouse();
    bool consumed = false;
    // The same object in both states means there is no new mouse reading, so the comparison is by
    // address. A new object is examined for presses, releases, movement and wheel in that order,
    // and |= lets each event go out even when an earlier one was consumed.
    if (&previousMouse == &mouse) {
        consumed = mouseUnchanged(mouse.getX(), mouse.getY(), current);
    } else {
        if (mouse.anyButtonInState(MOUSE_BUTTON_HELD)) {
            std::set<int32_t> buttons;
            mouse.pressedSince(previousMouse, buttons);
            for (std::set<int32_t>::const_iterator it = buttons.begin(); it != buttons.end(); ++it)
                consumed |= mousePressed(*it, current);
        }
        if (previousMouse.anyButtonInState(MOUSE_BUTTON_HELD)) {
            std::set<int32_t> buttons;
            mouse.releasedSince(previousMouse, buttons);
            for (std::set<int32_t>::const_iterator it = buttons.begin(); it != buttons.end(); ++it)
                consumed |= mouseReleased(*it, current);
        }
        if (mouse.getDx() != 0 || mouse.getDy() != 0) consumed |= mouseMoved(mouse.getX(), mouse.getY(), current);
        if (mouse.getWheel() != 0) consumed |= mouseWheelMoved(mouse.getWheel(), current);
    }
    // During a drag the mouse counts as consumed even if no component took the event, which keeps
    // its buttons from the forward layer.
    return consumed || static_cast<bool>(activeDrag);
}

bool UIHud::processKeys(const TwoInputStates& states) {
    const Handle<InputState>& current = states.getCurrent();
    const KeyboardState& keys = *current->getKeyboard();
    const KeyboardState& previous = *states.getPrevious()->getKeyboard();
    bool consumed = false;
    if (!keys.getKeys().empty()) {
        std::set<int32_t> pressedKeys;
        keys.pressedSince(previous, pressedKeys);
        for (std::set<int32_t>::const_iterator it = pressedKeys.begin(); it != pressedKeys.end(); ++it)
            consumed |= keyPressed(*it, current);
        // Checked after the presses, since a press handler may have moved the focus. A key is held
        // only if it was also down in the previous state, so a new key gives keyPressed alone in
        // its first step.
        if (focused) {
            for (KeyMap::const_iterator it = keys.getKeys().begin(); it != keys.getKeys().end(); ++it) {
                if (previous.isKeyDown(it->first)) consumed |= keyHeld(it->first, current);
            }
        }
    }
    if (!previous.getKeys().empty()) {
        std::set<int32_t> released;
        keys.releasedSince(previous, released);
        for (std::set<int32_t>::const_iterator it = released.begin(); it != released.end(); ++it)
            consumed |= keyReleased(*it, current);
    }
    return consumed;
}

bool UIHud::keyPressed(int32_t key, const Handle<InputState>& state) {
    return focused ? focused->keyPressed(key, state) : false;
}

bool UIHud::keyHeld(int32_t key, const Handle<InputState>& state) {
    return focused ? focused->keyHeld(key, state) : false;
}

bool UIHud::keyReleased(int32_t key, const Handle<InputState>& state) {
    return focused ? focused->keyReleased(key, state) : false;
}

bool UIHud::mousePressed(int32_t button, const Handle<InputState>& state) {
    const MouseState& mouse = *state->getMouse();
    const int32_t x = mouse.getX(), y = mouse.getY();
    // An empty spot gives a null handle, which clears the focus and closes the open frames. The
    // pressed component and position are kept for mouseReleased.
    Handle<UIComponent> s(findComponentAt(x, y));
    setFocus(s);
    pressed = s;
    pressX = x;
    pressY = y;
    if (!s) {
        closeFrames();
        return false;
    }
    bool consumed = s->mousePressed(button, state);
    const std::vector<Handle<UIDragHandler> > handlers(dragHandlers);
    for (size_t i = 0; i < handlers.size(); ++i) {
        if (handlers[i]->canDrag(s.get(), x, y)) {
            handlers[i]->dragStarted(x, y);
            activeDrag = handlers[i];
            consumed = true;
            break;
        }
    }
    // A click inside a pop-up menu leaves the frames open.
    Handle<UIComponent> root(s->getRootComponent());
    // root is null if the press handler took the component out of the hud; the frames then stay as
    // they are.
    if (root && !dynamic_cast<UIPopupMenu*>(root.get())) {
        bringToFront(root.get());
        closeFrames();
    }
    return consumed;
}

bool UIHud::mouseReleased(int32_t button, const Handle<InputState>& state) {
    const MouseState& mouse = *state->getMouse();
    const int32_t x = mouse.getX(), y = mouse.getY();
    // The release goes to the component that was pressed, wherever the pointer is now. pressed is
    // cleared first so that a callback sees no press in progress.
    Handle<UIComponent> r = pressed;
    pressed = nullptr;
    bool consumed = false;
    if (r) {
        consumed = r->mouseReleased(button, state);
        // A press and release within 4 pixels (Manhattan) is a click.
        const long long distance = std::llabs(static_cast<long long>(x) - pressX) + std::llabs(static_cast<long long>(y) - pressY);
        // Pressed at 10, 10 and released at 12, 12 the distance is 4 and a click follows; at 13,
        // 12 it is 5 and none does.
        if (distance < 5) r->mouseClicked(button, state);
    }
    if (button == dragButton && activeDrag) {
        Handle<UIDragHandler> drag = activeDrag;
        activeDrag = nullptr;
        drag->dropped(r.get(), x, y);
        consumed = true;
    }
    return consumed;
}

bool UIHud::mouseMoved(int32_t x, int32_t y, const Handle<InputState>& state) {
    lastMouseX = x;
    lastMouseY = y;
    // While the drag button is held the drag keeps moves to itself, so hover does not change.
    if (activeDrag && state->getMouse()->getButtonState(dragButton) == MOUSE_BUTTON_HELD) {
        activeDrag->dragMoved(x, y);
        return true;
    }
    Handle<UIComponent> r(findComponentAt(x, y));
    // The old component hears of the exit before the new one hears of the entry; neither call is
    // made while the pointer stays on one component.
    if (!r || r.get() != hover.get()) {
        if (hover) hover->mouseExited(x, y, state);
        if (r) r->mouseEntered(x, y, state);
    }
    hover = r;
    return r ? r->mouseMoved(x, y, state) : false;
}

bool UIHud::mouseWheelMoved(int32_t delta, const Handle<InputState>& state) {
    const MouseState& mouse = *state->getMouse();
    Handle<UIComponent> r(findComponentAt(mouse.getX(), mouse.getY()));
    return r ? r->mouseWheelMoved(delta, state) : false;
}

void UIHud::addComponent(const Handle<UIComponent>& component) {
    attachChild(component);
    component->attachedToHud();
    const std::vector<Handle<UIHudListener> > copy(listeners);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->componentAdded(*component);
}

namespace {

// Covers what lies inside the component too, so removing a panel also releases a focused field
// within it. A null handle gives false.
bool atOrBelow(const Handle<UIComponent>& candidate, const UIComponent& component) {
    return candidate && (candidate.get() == &component || candidate->hasAncestor(&component));
}

} // namespace

void UIHud::removeComponent(const Handle<UIComponent>& component, bool detach) {
    // The argument may refer to the last handle on the component, so a copy keeps it alive to the
    // end. Focus is taken away and detachedFromHud called while the component is still linked, so
    // both callbacks can reach the hud.
    Handle<UIComponent> keep(component);
    if (atOrBelow(focused, *component)) setFocus(Handle<UIComponent>());
    if (atOrBelow(pressed, *component)) pressed = nullptr;
    if (atOrBelow(hover, *component)) hover = nullptr;
    component->detachedFromHud();
    if (detach) detachChild(component);
    const std::vector<Handle<UIHudListener> > copy(listeners);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->componentRemoved(*component);
}

UIComponent* UIHud::findComponentAt(int32_t x, int32_t y) {
    // Both lists are searched in reverse drawing order, so the topmost component wins.
    for (FrameList::reverse_iterator it = frames.rbegin(); it != frames.rend(); ++it) {
        if (UIComponent* hit = (*it)->findComponentAt(x, y)) return hit;
    }
    for (ChildList::reverse_iterator it = m_children.rbegin(); it != m_children.rend(); ++it) {
        UIComponent* c = dynamic_cast<UIComponent*>(it->get());
        if (!c || !c->visible) continue;
        if (UIComponent* hit = c->findComponentAt(x, y)) return hit;
    }
    return nullptr;
}

void UIHud::setFocus(const Handle<UIComponent>& component) {
    if (focused) {
        // focused is cleared before focusLost, so a handler that calls setFocus finds no old focus
        // to notify again. Components in silentFocus lose the focus without the call.
        Handle<UIComponent> old = focused;
        focused = nullptr;
        if (std::find(silentFocus.begin(), silentFocus.end(), old) == silentFocus.end()) old->focusLost();
    }
    Handle<UIComponent> c = component;
    if (!c) return;
    // Focus targets may chain; a chain that loops ends where it turns back.
    std::set<const UIComponent*> seen;
    // With three components pointing to each other in a ring, a request for the first ends at the
    // third.
    seen.insert(c.get());
    while (c->focusTarget && seen.insert(c->focusTarget.get()).second) c = c->focusTarget;
    focused = c;
    c->focusGained();
}

void UIHud::bringToFront(UIComponent* component) {
    for (ChildList::iterator it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == component) {
            // The end of the list is drawn last and hit first. splice relinks the entry in place
            // of a detach and attach, so no callbacks run.
            m_children.splice(m_children.end(), m_children, it);
            return;
        }
    }
}

void UIHud::closeFrames() {
    // close takes the frame out of frames, so the loop needs its own copy.
    const FrameList open(frames);
    for (FrameList::const_iterator it = open.begin(); it != open.end(); ++it) (*it)->close();
    frames.clear();
}

void UIHud::openFrame(const Handle<UIFrame>& frame) {
    frames.push_back(frame);
    // The parent link alone lets the frame's getHud work, so it has to be set before attachedToHud
    // runs.
    frame->setParent(this);
    if (frame->dragHandler) dragHandlers.push_back(frame->dragHandler);
    frame->attachedToHud();
}

bool UIHud::removeDragHandler(const Handle<UIDragHandler>& handler) {
    for (std::vector<Handle<UIDragHandler> >::iterator it = dragHandlers.begin(); it != dragHandlers.end(); ++it) {
        if (it->get() == handler.get()) {
            dragHandlers.erase(it);
            return true;
        }
    }
    return false;
}

void UIHud::connectInput(const Handle<EngObject>& context, const Handle<PhysicalLayer>& physical,
                         const Handle<LogicalLayer>& forward) {
    inputLayer->attachPhysicalLayer(context, physical);
    if (forward) inputLayer->setApplier(Handle<LogicalTriggersApplier>(new ForwardingTriggersApplier(this, forward)));
}

void UIFrame::close() {
    UIHud* hud = getHud();
    // A second close throws as well, because the first one cleared the parent link.
    if (!hud) throw Exception(__FILE__, __LINE__, "UIFrame is not attached to a hud.");
    // The hud's list may hold the last handle, so this one keeps the frame alive through the calls
    // below. The parent link is cleared last because removing the frame runs callbacks that may
    // look up the hud.
    Handle<UIFrame> keep(this);
    hud->removeDragHandler(dragHandler);
    hud->removeComponent(Handle<UIComponent>(this), true);
    // A closed frame is neither drawn nor hit any more.
    for (UIHud::FrameList::iterator it = hud->frames.begin(); it != hud->frames.end(); ++it) {
        if (it->get() == this) {
            hud->frames.erase(it);
            break;
        }
    }
    setParent(nullptr);
}

void HudTriggerAction::perform(const Handle<EngObject>&, const TwoInputStates& states, float) {
    // Mouse comes before keys: a click can move the focus, and keys of the same step then go to
    // the new component.
    hud->mouseConsumed = hud->processMouse(states);
    hud->keysConsumed = hud->processKeys(states);
}

namespace {

// The pointer's position, movement and wheel without any button.
Handle<MouseState> withoutButtons(const MouseState& m) {
    const Handle<MouseState> empty = MouseState::defaultState();
    return Handle<MouseState>(new MouseState(m.getX(), m.getY(), m.getDx(), m.getDy(), m.getWheel(),
                                             empty->getButtons(), empty->getExtraButtonValues()));
}

} // namespace

void ForwardingTriggersApplier::applyTriggers(const TriggerSet& triggers, const Handle<EngObject>& context,
                                              const TwoInputStates& states, float tpf) {
    // This call runs the hud's trigger, which fills in the two results read next. They are reset
    // at once so that a step in which the trigger does not run forwards its input instead of
    // reusing old answers.
    BasicTriggersApplier::applyTriggers(triggers, context, states, tpf);
    const bool mouse = hud->mouseConsumed;
    const bool keys = hud->keysConsumed;
    hud->mouseConsumed = false;
    hud->keysConsumed = false;
    LogicalLayer& layer = *target;
    const Handle<InputState>& p = states.getPrevious();
    const Handle<InputState>& c = states.getCurrent();
    // With both consumed nothing is forwarded, touch and gamepad included.
    if (mouse && keys) return;
    if (!mouse && !keys) {
        layer.getApplier()->applyTriggers(layer.getTriggers(), context, states, tpf);
    } else if (keys) {
        // The forward layer sees no key change in this step.
        const TwoInputStates forwarded(
            p, Handle<InputState>(new InputState(p->getKeyboard(), c->getMouse(), c->getTouch(), c->getGamepad())));
        layer.getApplier()->applyTriggers(layer.getTriggers(), context, forwarded, tpf);
    } else {
        // Buttons are taken out of both states. If only the current one lost them, a held button
        // would look like a release to the forward layer.
        const TwoInputStates forwarded(
            Handle<InputState>(
                new InputState(p->getKeyboard(), withoutButtons(*p->getMouse()), p->getTouch(), p->getGamepad())),
            Handle<InputState>(
                new InputState(c->getKeyboard(), withoutButtons(*c->getMouse()), c->getTouch(), c->getGamepad())));
        layer.getApplier()->applyTriggers(layer.getTriggers(), context, forwarded, tpf);
    }
}

} // namespace eng
