/*
 * Keeps child components in order and sizes and places them along one axis with a row layout.
 * Children live in two lists: the container's own ordered one, used for placing, drawing and hit
 * tests, and the node's, which links them into the scene graph. Sizing takes two passes: minimum
 * sizes are gathered from the leaves upward, then doLayout hands out space from the top down, so
 * the first has to run before the second. The loops that update, notify or draw children work on
 * copies, because those calls may change the list.
 */
#include <eng/UIContainer>

#include <eng/Exception>
#include <eng/Format>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace eng {

UIContainer::UIContainer() : layout(new RowLayout(true, true)), autoLayout(true), layoutInvalid(true) {}

UIContainer::UIContainer(const std::string& name)
    : UIComponent(name), layout(new RowLayout(true, true)), autoLayout(true), layoutInvalid(true) {}

void UIContainer::add(const Handle<UIComponent>& child) { insert(static_cast<int32_t>(children.size()), child); }

// index may equal the child count, which appends. The child is linked to its parent before
// attachedToHud runs, so its own getHud already finds the hud in that callback.
void UIContainer::insert(int32_t index, const Handle<UIComponent>& child) {
    if (index < 0 || static_cast<size_t>(index) > children.size())
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("index %d outside 0 to %d", index, children.size()));
    children.insert(children.begin() + index, child);
    attachChild(child);
    if (getHud()) child->attachedToHud();
    invalidate();
}

// The callback comes before the unlinking, while the child can still reach the hud. With erase
// false nothing is unlinked; detachAllChildren uses this to notify each child and then empties
// both lists in one go.
void UIContainer::remove(const Handle<UIComponent>& child, bool erase) {
    if (getHud()) child->detachedFromHud();
    if (!erase) return;
    ComponentList::iterator it = std::find(children.begin(), children.end(), child);
    if (it != children.end()) children.erase(it);
    detachChild(child);
}

void UIContainer::removeAt(int32_t index, bool erase) {
    if (index < 0 || static_cast<size_t>(index) >= children.size())
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("index %d outside 0 to %d", index, children.size()));
    // This handle keeps the child alive once the list entry is gone, as detachChild still needs
    // it.
    Handle<UIComponent> child = children[static_cast<size_t>(index)];
    if (getHud()) child->detachedFromHud();
    if (!erase) return;
    children.erase(children.begin() + index);
    detachChild(child);
}

void UIContainer::getVisibleRange(int32_t& first, int32_t& end) {
    first = 0;
    end = static_cast<int32_t>(children.size());
}

void UIContainer::detachAllChildren() {
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) remove(copy[i], false);
    children.clear();
    Node::detachAllChildren();
}

void UIContainer::updateMinimumSize() {
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->updateMinimumSize();
    if (layout) layout->computeMinimumSize(*this);
}

void UIContainer::doLayout() {
    if (layout) layout->layoutContainer(*this);
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->doLayout();
}

void UIContainer::attachedToHud() {
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->attachedToHud();
}

void UIContainer::detachedFromHud() {
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->detachedFromHud();
}

void UIContainer::updateStyle() {
    const ComponentList copy(children);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->updateStyle();
}

// NotPickable hides the whole subtree. A hint that is neither NotPickable nor Pickable keeps the
// container itself from being hit but lets its children answer. Parts of children that stick out
// of the container cannot be hit.
UIComponent* UIContainer::findComponentAt(int32_t x, int32_t y) {
    if (m_sceneHints.pickType == PickType::NotPickable) return nullptr;
    if (!contains(x, y)) return nullptr;
    UIComponent* result = m_sceneHints.pickType == PickType::Pickable ? this : nullptr;
    // The last hit wins: later children are drawn on top.
    for (size_t i = 0; i < children.size(); ++i) {
        if (UIComponent* hit = children[i]->findComponentAt(x, y)) result = hit;
    }
    return result;
}

void UIContainer::invalidate() {
    UIComponent::invalidate();
    layoutInvalid = true;
}

void UIContainer::drawContent(Renderer& renderer) {
    if (children.empty()) return;
    int32_t first = 0, end = 0;
    getVisibleRange(first, end);
    // The range is cut to the list: with 5 children, 3 to 8 draws those at 3 and 4, and 7 to 9
    // draws none.
    first = std::max(first, 0);
    end = std::min(end, static_cast<int32_t>(children.size()));
    const ComponentList copy(children.begin() + std::min(first, end), children.begin() + end);
    for (size_t i = 0; i < copy.size(); ++i) copy[i]->onDraw(renderer);
}

void UIPanel::acceptUIVisitor(const Handle<UIVisitor>& visitor) { visitor->visitPanel(*this); }

namespace {

// Measures the size the child has now, so reading it again after a resize shows how much the child
// accepted.
UIRect preferred(const UIComponent& c) { return c.getTransformedBounds(c.getOuterWidth(), c.getOuterHeight()); }

UIRect minimum(const UIComponent& c) {
    return c.getTransformedBounds(c.getMinimumOuterWidth(), c.getMinimumOuterHeight());
}

} // namespace

// Adds up along the row and takes the largest across: children of 30 by 10 and 20 by 40 need 50 by
// 40 in a horizontal row and 30 by 50 in a vertical one.
void RowLayout::computeMinimumSize(UIContainer& container) {
    int32_t w = 0, h = 0;
    const Node::ChildList& nodes = container.getChildren();
    for (Node::ChildList::const_iterator it = nodes.begin(); it != nodes.end(); ++it) {
        const UIComponent* c = dynamic_cast<const UIComponent*>(it->get());
        if (!c) continue;
        const UIRect m = minimum(*c);
        if (horizontal) {
            w += m.width;
            h = std::max(h, m.height);
        } else {
            w = std::max(w, m.width);
            h += m.height;
        }
    }
    container.minimumWidth = w;
    container.minimumHeight = h;
    container.clampSize();
}

void RowLayout::layoutContainer(UIContainer& container) {
    const UIContainer::ComponentList children(container.children);
    if (children.empty()) return;

    // Every child starts at its minimum along the row and its preferred size across.
    std::deque<UIComponent*> pending;
    long long total = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        UIComponent& c = *children[i];
        const UIRect p = preferred(c), m = minimum(c);
        if (horizontal)
            c.setOuterSizeTransformed(m.width, p.height);
        else
            c.setOuterSizeTransformed(p.width, m.height);
        pending.push_back(&c);
        total += horizontal ? m.width : m.height;
    }

    // Share what is left in passes; a child that could not take its whole
    // share has reached its maximum and leaves the queue.
    long long available = (horizontal ? container.width : container.height) - total;
    // The first pass runs even with nothing to share, since it also stretches children across the
    // row. Example: width 100 and minimums of 20 and 30 leave 50, a share of 25. If the first
    // child stops at a maximum of 30, it leaves and 40 remain; the second goes to 55, and the 15
    // left take it to 70 in the next pass. MAX_PASSES ends the loop for a child that stays queued
    // because it cannot reach the full size across.
    for (int pass = 0; (available > 0 || pass == 0) && !pending.empty() && pass < MAX_PASSES; ++pass) {
        const long long share = available / static_cast<long long>(pending.size());
        std::deque<UIComponent*> next;
        while (!pending.empty()) {
            UIComponent& c = *pending.front();
            pending.pop_front();
            const UIRect before = preferred(c);
            available = std::max(available, 0LL);
            long long targetW, targetH;
            if (horizontal) {
                targetW = before.width + (fillWidth ? share : 0);
                targetH = fillHeight ? container.height : before.height;
            } else {
                targetW = fillWidth ? container.width : before.width;
                targetH = before.height + (fillHeight ? share : 0);
            }
            if (targetW == before.width && targetH == before.height) continue;
            c.setOuterSizeTransformed(static_cast<int32_t>(targetW), static_cast<int32_t>(targetH));
            const UIRect after = preferred(c);
            const long long afterMain = horizontal ? after.width : after.height;
            const long long beforeMain = horizontal ? before.width : before.height;
            const long long targetMain = horizontal ? targetW : targetH;
            // One unit of slack covers rounding in the bounds of scaled or turned children.
            if (std::llabs(afterMain - targetMain) <= 1) next.push_back(&c);
            available -= afterMain - beforeMain;
        }
        pending.swap(next);
    }

    if (horizontal) {
        int32_t position = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            UIComponent& c = *children[i];
            const UIRect after = preferred(c);
            // Centres the child across the row. Subtracting after.x and after.y places the visible
            // box rather than the origin: a box starting at x -20 needs its origin 20 further
            // right.
            int32_t y = container.height / 2 - after.height / 2 - after.y;
            if (y < 0) y = 0;
            c.setLocation(position - after.x, y);
            position += after.width;
        }
    } else {
        // y points up: the first child ends at the top.
        long long start = fillHeight ? 0 : container.height - total;
        for (size_t i = children.size(); i-- > 0;) {
            UIComponent& c = *children[i];
            const UIRect after = preferred(c);
            int32_t x = container.width / 2 - after.width / 2 - after.x;
            if (x < 0) x = 0;
            c.setLocation(x, static_cast<int32_t>(start - after.y));
            start += after.height;
        }
    }
}

} // namespace eng
