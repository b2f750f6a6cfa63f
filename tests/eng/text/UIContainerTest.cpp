#include <eng/Exception>
#include <eng/UIContainer>

#include "UIFixtures.h"

#include <gtest/gtest.h>

namespace uicontainertest {

using eng::Handle;
using eng::UIComponent;
using eng::UIContainer;

Handle<UIComponent> sized(int minimumWidth, int minimumHeight) {
    Handle<UIComponent> c(new UIComponent());
    c->minimumWidth = minimumWidth;
    c->minimumHeight = minimumHeight;
    c->setSize(minimumWidth, minimumHeight);
    return c;
}

struct Placed {
    int x, y, width, height;
    bool operator==(const Placed& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "(" << p.x << ", " << p.y << ") " << p.width << " x " << p.height;
}

std::vector<Placed> placed(const UIContainer& container) {
    std::vector<Placed> out;
    for (const Handle<UIComponent>& c : container.getComponents())
        out.push_back({c->getX(), c->getY(), c->getOuterWidth(), c->getOuterHeight()});
    return out;
}

Handle<UIContainer> row(int width, int height, const std::vector<Handle<UIComponent> >& children) {
    Handle<UIContainer> container(new UIContainer());
    container->setSize(width, height);
    for (const Handle<UIComponent>& c : children) container->add(c);
    return container;
}

TEST(RowLayout, SharesTheSpaceInPasses) {
    Handle<UIContainer> three = row(120, 20, {sized(10, 10), sized(20, 10), sized(30, 10)});
    three->doLayout();
    EXPECT_EQ((std::vector<Placed>{{0, 0, 30, 20}, {30, 0, 40, 20}, {70, 0, 50, 20}}), placed(*three));

    // A child that reaches its maximum leaves the queue; the rest is shared
    // again, and 1 pixel stays unused.
    Handle<UIComponent> capped = sized(20, 10);
    capped->maximumWidth = 25;
    Handle<UIContainer> limited = row(120, 20, {sized(10, 10), capped, sized(30, 10)});
    limited->doLayout();
    EXPECT_EQ((std::vector<Placed>{{0, 0, 37, 20}, {37, 0, 25, 20}, {62, 0, 57, 20}}), placed(*limited));

    // Children wider than the container keep their minimum and overflow.
    Handle<UIContainer> tight = row(40, 20, {sized(30, 10), sized(30, 10)});
    tight->doLayout();
    EXPECT_EQ((std::vector<Placed>{{0, 0, 30, 20}, {30, 0, 30, 20}}), placed(*tight));
}

TEST(RowLayout, ColumnsAndCentring) {
    Handle<UIContainer> column(new UIContainer());
    column->layout = new eng::RowLayout(false, false);
    column->setSize(60, 100);
    column->add(sized(10, 20));
    column->add(sized(10, 30));
    column->doLayout();
    // y points up: the first child on top; stretched to the width.
    EXPECT_EQ((std::vector<Placed>{{0, 80, 60, 20}, {0, 50, 60, 30}}), placed(*column));

    // A row without fillHeight centres its children; a taller one sits at 0.
    Handle<UIContainer> centred(new UIContainer());
    centred->layout = new eng::RowLayout(true, false);
    centred->setSize(100, 20);
    centred->add(sized(10, 10));
    Handle<UIComponent> tall = sized(10, 50);
    centred->add(tall);
    centred->doLayout();
    EXPECT_EQ(5, centred->getComponents()[0]->getY());
    EXPECT_EQ(0, tall->getY());

    // The minimum size: widths summed along a row, the largest height.
    centred->updateMinimumSize();
    EXPECT_EQ(20, centred->minimumWidth);
    EXPECT_EQ(50, centred->minimumHeight);
    EXPECT_EQ(50, centred->height);
}

TEST(UIContainer, ListOperations) {
    Handle<UIContainer> container(new UIContainer());
    Handle<UIComponent> a = sized(10, 10), b = sized(10, 10), c = sized(10, 10);
    container->add(a);
    container->insert(0, b);
    container->insert(2, c);
    EXPECT_EQ((UIContainer::ComponentList{b, a, c}), container->children);
    for (int bad : {-1, 4}) EXPECT_THROW(container->insert(bad, sized(1, 1)), eng::IllegalArgumentException);
    for (int bad : {-1, 3}) EXPECT_THROW(container->removeAt(bad, true), eng::IllegalArgumentException);
    EXPECT_EQ(3u, container->children.size());
    // Without erase the child stays in the list and the scene graph.
    container->remove(a, false);
    EXPECT_EQ(3u, container->children.size());
    EXPECT_EQ(container.get(), a->getParent());
    container->removeAt(0, true);
    EXPECT_EQ((UIContainer::ComponentList{a, c}), container->children);
    EXPECT_EQ(nullptr, b->getParent());
    container->detachAllChildren();
    EXPECT_TRUE(container->children.empty());
    EXPECT_EQ(0u, container->getNumberOfChildren());
}

TEST(UIContainer, HitTesting) {
    Handle<UIContainer> outer = row(100, 20, {});
    Handle<UIContainer> inner = row(50, 20, {});
    Handle<UIComponent> a = sized(10, 10), b = sized(10, 10);
    outer->add(inner);
    inner->add(a);
    outer->add(b);
    a->setLocation(5, 5);
    b->setLocation(5, 5);
    outer->updateGeometricState(0.0f, true);
    // Overlapping: the later child wins.
    EXPECT_EQ(b.get(), outer->findComponentAt(6, 6));
    EXPECT_EQ(inner.get(), outer->findComponentAt(30, 6));
    EXPECT_EQ(outer.get(), outer->findComponentAt(70, 6));
    EXPECT_EQ(nullptr, outer->findComponentAt(170, 6));
    // A hidden container inside another is still searched.
    outer->remove(b, true);
    inner->setVisible(false);
    EXPECT_EQ(a.get(), outer->findComponentAt(6, 6));
    // Picking hint 1 takes the whole subtree out.
    inner->getSceneHints()->pickType = eng::PickType::NotPickable;
    EXPECT_EQ(outer.get(), outer->findComponentAt(6, 6));
    // Hint 3: only its children.
    inner->getSceneHints()->pickType = eng::PickType::PickChildren;
    EXPECT_EQ(a.get(), outer->findComponentAt(6, 6));
    EXPECT_EQ(outer.get(), outer->findComponentAt(30, 6));
}

} // namespace uicontainertest
