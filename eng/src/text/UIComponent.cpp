/*
 * Gives a rectangular scene-graph node its drawing, placing, sizing, hit testing and input
 * bubbling. Margin, border and padding surround the content and shift where child nodes land, and
 * requested sizes are clamped between a stored minimum and maximum. A change of position marks
 * transforms dirty and sends an invalidation up through the parents. Input climbs from a component
 * to its parent component until a rule stops it or the chain ends. The hud is a node but not a
 * component, so it ends that chain, and the searches for hud and root component rely on this.
 */
#include <eng/UIComponent>

#include "PixelRounding.h"

#include <eng/Format>
#include <eng/UIBackdrop>
#include <eng/UIHud>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace eng {

Handle<UIVisitor> UIVisitor::defaultVisitor;

UIComponent::UIComponent() { init(); }

UIComponent::UIComponent(const std::string& name) : Node(name) { init(); }

void UIComponent::init() {
    width = height = 10;
    minimumWidth = minimumHeight = 10;
    maximumWidth = maximumHeight = 10000;
    border = new EmptyBorder();
    backdrop = new EmptyBackdrop();
    visible = true;
    active = true;
    consumesMouse = consumesAux = consumesKeys = false;
    opacity = 1.0f;
    backdropSkipped = false;
}

UIComponent::~UIComponent() {}

void UIComponent::print(std::ostream& os) const { Node::print(os); }

void UIComponent::draw(Renderer& renderer) {
    if (!visible) return;
    drawBegin(renderer);
    // The backdrop goes first so that border and content paint over it. A null backdrop is allowed
    // and recorded in backdropSkipped; an invisible component has already returned and keeps the
    // old value.
    if (backdrop) {
        backdropSkipped = false;
        backdrop->draw(renderer, *this);
    } else {
        backdropSkipped = true;
    }
    if (border) border->draw(renderer, *this);
    drawContent(renderer);
    drawEnd(renderer);
}

void UIComponent::updateWorldTransform(bool recurse) {
    if (!m_parent) {
        m_worldTransform = m_localTransform;
    } else if (UIComponent* parent = getParentComponent()) {
        // A child's origin is the lower left corner of the parent's content area, not of its outer
        // box. The insets are in the parent's own units, so they are scaled and rotated before
        // being added: a left inset of 6 under a scale of 2 moves the child 12 units along the
        // parent's turned x axis.
        EngTransform shifted = parent->getWorldTransform();
        const glm::vec3 offset(parent->getLeftInset() * shifted.scale.x, parent->getBottomInset() * shifted.scale.y, 0.0f);
        shifted.translation += shifted.rotation * offset;
        m_worldTransform = composeTransforms(shifted, m_localTransform);
    } else {
        m_worldTransform = composeTransforms(m_parent->getWorldTransform(), m_localTransform);
    }
    m_worldMatrixDirty = true;
    notifyTransformListeners();
    if (recurse) {
        // The handle keeps the child alive and the iterator has already moved on, so a child that
        // unlinks itself during the call does not break the loop.
        for (ChildList::iterator it = m_children.begin(); it != m_children.end();) {
            Handle<Spatial> child = *it++;
            child->updateWorldTransform(true);
        }
    }
    m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Transform);
}

// The backdrop comes just before its component in both orders; preOrder only decides whether the
// pair is visited before or after the children.
void UIComponent::acceptVisitor(Visitor& visitor, bool preOrder) {
    if (preOrder) {
        if (backdrop) backdrop->acceptVisitor(visitor, true);
        visitor.visit(this);
    }
    for (ChildList::iterator it = m_children.begin(); it != m_children.end();) {
        Handle<Spatial> child = *it++;
        child->acceptVisitor(visitor, preOrder);
    }
    if (!preOrder) {
        if (backdrop) backdrop->acceptVisitor(visitor, false);
        visitor.visit(this);
    }
}

void UIComponent::setActive(bool value) { active = value; }

void UIComponent::setVisible(bool value) { visible = value; }

void UIComponent::setSize(int32_t w, int32_t h) {
    setWidth(w);
    setHeight(h);
}

// Compared as floats, as the sizes always were; the minimum wins over a
// smaller maximum.
void UIComponent::setHeight(int32_t h) {
    // With a minimum of 50 and a maximum of 40, a request for 45 gives 50, because the minimum is
    // tested first.
    if (static_cast<float>(minimumHeight) > static_cast<float>(h))
        height = minimumHeight;
    else if (static_cast<float>(h) > static_cast<float>(maximumHeight))
        height = maximumHeight;
    else
        height = h;
}

void UIComponent::setWidth(int32_t w) {
    if (static_cast<float>(minimumWidth) > static_cast<float>(w))
        width = minimumWidth;
    else if (static_cast<float>(w) > static_cast<float>(maximumWidth))
        width = maximumWidth;
    else
        width = w;
}

// The component and what lies below it need new transforms and bounds, the ancestors only new
// bounds. The invalidate call then marks a parent container's layout stale, even when it is the
// layout itself that moves the child.
void UIComponent::moved() {
    propagateDirtyDown(DirtyFlag::Transform | DirtyFlag::Bound);
    if (m_parent) m_parent->propagateDirtyUp(DirtyFlag::Bound);
    invalidate();
}

void UIComponent::setLocation(int32_t x, int32_t y) {
    m_localTransform.translation.x = static_cast<float>(x);
    m_localTransform.translation.y = static_cast<float>(y);
    moved();
}

void UIComponent::setX(int32_t x) {
    m_localTransform.translation.x = static_cast<float>(x);
    moved();
}

void UIComponent::setY(int32_t y) {
    m_localTransform.translation.y = static_cast<float>(y);
    moved();
}

UIComponent* UIComponent::findComponentAt(int32_t x, int32_t y) {
    if (m_sceneHints.pickType == PickType::Pickable && visible && contains(x, y)) return this;
    return nullptr;
}

void UIComponent::invalidate() {
    if (UIComponent* parent = getParentComponent()) parent->invalidate();
}

UIComponent* UIComponent::getParentComponent() const { return dynamic_cast<UIComponent*>(m_parent); }

namespace {

// The two bubbling rules: a flag that stops the bubble, or one that answers
// only at the top of the chain.
template <class Call>
bool bubbleUnless(bool flag, UIComponent* parent, Call call) {
    // A set flag answers here and the parent is not called. With the flag clear the answer is
    // whatever the parent chain returns, or false at the top.
    if (flag) return true;
    return parent ? call(*parent) : false;
}

template <class Call>
bool bubbleAlways(bool flag, UIComponent* parent, Call call) {
    // The flag of a component that has a parent component is ignored: if a child has it set and
    // its top-level parent does not, the result is false. The parent is called in either case.
    return parent ? call(*parent) : flag;
}

} // namespace

bool UIComponent::mousePressed(int32_t button, const Handle<InputState>& state) {
    return bubbleUnless(consumesMouse, getParentComponent(), [&](UIComponent& p) { return p.mousePressed(button, state); });
}

// Releases and clicks climb past consuming components, unlike presses, so a parent is told of them
// even when a child took the press.
bool UIComponent::mouseReleased(int32_t button, const Handle<InputState>& state) {
    return bubbleAlways(consumesMouse, getParentComponent(), [&](UIComponent& p) { return p.mouseReleased(button, state); });
}

bool UIComponent::mouseClicked(int32_t button, const Handle<InputState>& state) {
    return bubbleAlways(consumesMouse, getParentComponent(), [&](UIComponent& p) { return p.mouseClicked(button, state); });
}

bool UIComponent::mouseMoved(int32_t x, int32_t y, const Handle<InputState>& state) {
    return bubbleUnless(consumesMouse, getParentComponent(), [&](UIComponent& p) { return p.mouseMoved(x, y, state); });
}

bool UIComponent::mouseWheelMoved(int32_t delta, const Handle<InputState>& state) {
    return bubbleUnless(consumesMouse, getParentComponent(), [&](UIComponent& p) { return p.mouseWheelMoved(delta, state); });
}

bool UIComponent::auxInput1(int32_t code, const Handle<InputState>& state) {
    return bubbleUnless(consumesAux, getParentComponent(), [&](UIComponent& p) { return p.auxInput1(code, state); });
}

bool UIComponent::auxInput2(int32_t code, const Handle<InputState>& state) {
    return bubbleUnless(consumesAux, getParentComponent(), [&](UIComponent& p) { return p.auxInput2(code, state); });
}

bool UIComponent::auxInput3(int32_t code, const Handle<InputState>& state) {
    return bubbleUnless(consumesAux, getParentComponent(), [&](UIComponent& p) { return p.auxInput3(code, state); });
}

bool UIComponent::auxInput4(int32_t code, const Handle<InputState>& state) {
    return bubbleAlways(consumesAux, getParentComponent(), [&](UIComponent& p) { return p.auxInput4(code, state); });
}

bool UIComponent::auxInput5(int32_t code, const Handle<InputState>& state) {
    return bubbleAlways(consumesAux, getParentComponent(), [&](UIComponent& p) { return p.auxInput5(code, state); });
}

bool UIComponent::keyPressed(int32_t key, const Handle<InputState>& state) {
    return bubbleUnless(consumesKeys, getParentComponent(), [&](UIComponent& p) { return p.keyPressed(key, state); });
}

bool UIComponent::keyReleased(int32_t key, const Handle<InputState>& state) {
    return bubbleUnless(consumesKeys, getParentComponent(), [&](UIComponent& p) { return p.keyReleased(key, state); });
}

bool UIComponent::keyHeld(int32_t key, const Handle<InputState>& state) {
    return bubbleUnless(consumesKeys, getParentComponent(), [&](UIComponent& p) { return p.keyHeld(key, state); });
}

int32_t UIComponent::getHorizontalExtra() const {
    int32_t extra = padding.left + padding.right + margin.left + margin.right;
    if (border) extra += border->left + border->right;
    return extra;
}

int32_t UIComponent::getVerticalExtra() const {
    int32_t extra = padding.top + padding.bottom + margin.top + margin.bottom;
    if (border) extra += border->top + border->bottom;
    return extra;
}

int32_t UIComponent::getLeftInset() const { return margin.left + (border ? border->left : 0) + padding.left; }

int32_t UIComponent::getBottomInset() const { return margin.bottom + (border ? border->bottom : 0) + padding.bottom; }

// Needed after the minimum or maximum fields are written directly, as RowLayout does, since that
// alone leaves width and height unchanged.
void UIComponent::clampSize() {
    setWidth(width);
    setHeight(height);
}

namespace {


} // namespace

// Gives the axis-aligned box around a w by h rectangle after scale and rotation, with the
// translation left out. x and y tell where the box starts relative to the component's origin and
// may be negative: 100 by 20 turned a quarter counterclockwise at scale 1 gives x -20, y 0, width
// 20, height 100.
UIRect UIComponent::getTransformedBounds(int32_t w, int32_t h) const {
    if (m_localTransform.isIdentity()) return UIRect{0, 0, w, h};
    const glm::vec3 corners[4] = {glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(static_cast<float>(w), 0.0f, 0.0f),
                                  glm::vec3(0.0f, static_cast<float>(h), 0.0f),
                                  glm::vec3(static_cast<float>(w), static_cast<float>(h), 0.0f)};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 p = m_localTransform.rotation * (corners[i] * m_localTransform.scale);
        if (i == 0 || p.x < minX) minX = p.x;
        if (i == 0 || p.y < minY) minY = p.y;
        if (i == 0 || p.x > maxX) maxX = p.x;
        if (i == 0 || p.y > maxY) maxY = p.y;
    }
    return UIRect{roundHalfUp(minX), roundHalfUp(minY), roundHalfUp(maxX - minX), roundHalfUp(maxY - minY)};
}

// Here w and h are the size wanted for the box after rotation, so they are turned back into an
// outer size before the setters can use them.
void UIComponent::setOuterSizeTransformed(int32_t w, int32_t h) {
    if (m_localTransform.isIdentity()) {
        setOuterWidth(w);
        setOuterHeight(h);
        return;
    }
    const glm::vec3 axis = m_localTransform.rotation * (glm::vec3(1.0f, 0.0f, 0.0f) * m_localTransform.scale);
    if (std::fabs(axis.x) >= 0.99999f) {
        setOuterWidth(w);
        setOuterHeight(h);
    } else if (std::fabs(axis.y) >= 0.99999f) {
        // A quarter turn: width and height trade places.
        setOuterWidth(h);
        setOuterHeight(w);
    } else {
        // At other angles the minimum outer size is scaled evenly until its turned box fits both
        // limits, which keeps its proportions. A 100 by 100 minimum at 45 degrees has a box of 141
        // by 141; for a target of 282 by 423 the factors are 2 and 3, the smaller wins, and the
        // outer size becomes 200 by 200.
        const int32_t minW = getMinimumOuterWidth();
        const int32_t minH = getMinimumOuterHeight();
        const UIRect b = getTransformedBounds(minW, minH);
        const float s = std::min(static_cast<float>(w) / static_cast<float>(b.width),
                                 static_cast<float>(h) / static_cast<float>(b.height));
        setOuterWidth(roundHalfUp(minW * s));
        setOuterHeight(roundHalfUp(minH * s));
    }
}

// Takes world coordinates and undoes the world transform, which therefore has to be up to date.
// The margin does not count as part of the component. The ranges are half open: with an outer
// width of 100 and side margins of 5, local x from 5 up to but not including 95 is inside.
bool UIComponent::contains(int32_t x, int32_t y) const {
    const glm::vec3 local =
        m_worldTransform.inverseTransformPoint(glm::vec3(static_cast<float>(x), static_cast<float>(y), 0.0f));
    const float lx = local.x - margin.left;
    const float ly = local.y - margin.bottom;
    return lx >= 0.0f && lx < static_cast<float>(getOuterWidth() - margin.left - margin.right) && ly >= 0.0f &&
           ly < static_cast<float>(getOuterHeight() - margin.top - margin.bottom);
}

// Walks up on each call instead of caching, so the answer follows a change of parent at once. A
// node in between that is neither hud nor component ends the search with null.
UIHud* UIComponent::getHud() const {
    for (Node* node = m_parent; node;) {
        if (UIHud* hud = dynamic_cast<UIHud*>(node)) return hud;
        UIComponent* component = dynamic_cast<UIComponent*>(node);
        if (!component) return nullptr;
        node = component->getParent();
    }
    return nullptr;
}

// Finds the component, possibly this one, whose direct parent is the hud. Open frames count too,
// since openFrame gives them the hud as parent. A tree that is not under a hud yields null, not
// its topmost component.
UIComponent* UIComponent::getRootComponent() {
    for (UIComponent* c = this; c;) {
        Node* parent = c->getParent();
        if (!parent) return nullptr;
        if (dynamic_cast<UIHud*>(parent)) return c;
        c = dynamic_cast<UIComponent*>(parent);
    }
    return nullptr;
}

} // namespace eng
