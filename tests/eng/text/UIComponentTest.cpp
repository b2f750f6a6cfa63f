/*
 * Checks a single component's size limits, insets, hit area, event bubbling and rotated sizes.
 * Positions are set relative to the parent and compared in world space after updateGeometricState.
 * The bubbling test gives child and parent different flags, so that the returned value shows which
 * of them answered.
 */
#include <eng/Exception>
#include <eng/UIBackdrop>
#include <eng/UIContainer>

#include "UIFixtures.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace uicomponenttest {

using eng::Handle;
using eng::UIComponent;
using eng::UIContainer;

TEST(UIComponent, SizesStayWithinTheirBounds) {
    Handle<UIComponent> c(new UIComponent());
    c->setWidth(5);
    EXPECT_EQ(10, c->width);
    c->setWidth(20000);
    EXPECT_EQ(10000, c->width);
    // Changing the limits does not resize by itself; the next setWidth applies them. 45 is cut to
    // 40, then raised to 50.
    c->minimumWidth = 50;
    c->maximumWidth = 40;
    c->setWidth(45);
    EXPECT_EQ(50, c->width); // the minimum wins
    c->setSize(30, 30);
    EXPECT_EQ(50, c->width);
    EXPECT_EQ(30, c->height);
}

TEST(UIComponent, InsetsOffsetChildrenAndHitTests) {
    Handle<UIContainer> parent(new UIContainer());
    parent->margin.left = 4;
    parent->border->left = 1;
    parent->padding.left = 2;
    parent->margin.bottom = 3;
    parent->setSize(50, 20);
    Handle<UIComponent> child(new UIComponent());
    parent->add(child);
    parent->setLocation(100, 200);
    parent->updateGeometricState(0.0f, true);
    // The child, never moved itself, starts inside the parent's insets: 100 + 4 + 1 + 2 = 107 and
    // 200 + 3 = 203.
    EXPECT_EQ(glm::vec3(107, 203, 0), child->getWorldTranslation());
    EXPECT_EQ(4 + 1 + 2, parent->getLeftInset());
    EXPECT_EQ(57, parent->getOuterWidth());
    // The margin is not part of the hit area.
    EXPECT_FALSE(parent->contains(103, 205));
    // The hit area starts after the margin at 104 and spans border, padding and content, 1 + 2 +
    // 50 = 53, so 157 is the first x outside.
    EXPECT_TRUE(parent->contains(104, 205));
    EXPECT_TRUE(parent->contains(156, 205));
    EXPECT_FALSE(parent->contains(157, 205));
    EXPECT_FALSE(parent->contains(120, 202));
    // A hidden component is not found.
    EXPECT_EQ(child.get(), child->findComponentAt(108, 204));
    child->setVisible(false);
    EXPECT_EQ(nullptr, child->findComponentAt(108, 204));
}

TEST(UIComponent, BubblingRules) {
    std::vector<std::string> log;
    Handle<uifixtures::RecordingContainer> parent(new uifixtures::RecordingContainer(&log, "parent"));
    Handle<UIComponent> child(new UIComponent());
    parent->add(child);
    const Handle<eng::InputState> state;
    child->consumesMouse = true;
    EXPECT_TRUE(child->mousePressed(1, state)); // stopped here
    EXPECT_FALSE(child->mouseReleased(1, state)); // always bubbles: the parent answers
    // The press is absent from the log, which proves that it never reached the parent.
    EXPECT_EQ((std::vector<std::string>{"parent.released 1"}), log);
    parent->consumesMouse = true;
    EXPECT_TRUE(child->mouseClicked(2, state));
    // Without a UI parent the flag answers.
    Handle<UIComponent> alone(new UIComponent());
    EXPECT_FALSE(alone->keyPressed(5, state));
    alone->consumesKeys = true;
    EXPECT_TRUE(alone->keyPressed(5, state));
    alone->consumesAux = true;
    EXPECT_TRUE(alone->auxInput1(1, state));
    EXPECT_TRUE(alone->auxInput4(1, state));
    child->consumesAux = true;
    log.clear();
    parent->consumesAux = false;
    EXPECT_FALSE(child->auxInput5(1, state)); // always bubbles
    EXPECT_TRUE(child->auxInput3(1, state));
}

TEST(UIComponent, TransformedSizes) {
    Handle<UIComponent> c(new UIComponent());
    c->setRotation(glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1)));
    // The size asked for is that of the rotated bounds, so the rotation has to be set first. A
    // quarter turn swaps the sides.
    c->setOuterSizeTransformed(100, 20);
    EXPECT_EQ(20, c->getOuterWidth());
    EXPECT_EQ(100, c->getOuterHeight());
    // The quarter turn maps (x, y) to (-y, x), so the 20 x 100 box covers x from -100 to 0 and y
    // from 0 to 20.
    const eng::UIRect b = c->getTransformedBounds(20, 100);
    EXPECT_EQ(-100, b.x);
    EXPECT_EQ(100, b.width);
    EXPECT_EQ(20, b.height);
    // Half a turn of 45 degrees: the minimum is scaled uniformly to fit.
    Handle<UIComponent> d(new UIComponent());
    d->minimumWidth = 20;
    d->minimumHeight = 20;
    d->setRotation(glm::angleAxis(0.7853982f, glm::vec3(0, 0, 1)));
    // At 45 degrees both bounds depend on width plus height, so they cannot give the two sides
    // separately. The smaller factor wins: 57 / 28 is about 2.036, against 100 / 28, and 20 *
    // 2.036 = 40.7 rounds to 41.
    d->setOuterSizeTransformed(57, 100); // the minimum's bounds are 28 x 28
    EXPECT_EQ(41, d->getOuterWidth());
    EXPECT_EQ(41, d->getOuterHeight());
}

} // namespace uicomponenttest
