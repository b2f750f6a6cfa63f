#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include "TextFixtures.h"
#include "UIFixtures.h"

#include <gtest/gtest.h>

namespace uilabeltest {

using eng::Handle;
using eng::UILabel;

// Counts how often it was applied and records whether clicks reach it.
class CountingState : public eng::LabelState {
public:
    void apply(eng::UIComponent& component) override {
        ++applied;
        eng::LabelState::apply(component);
    }
    bool mouseClicked(int32_t, const Handle<eng::InputState>&) override {
        clicked = true;
        return true;
    }
    bool mousePressed(int32_t, const Handle<eng::InputState>&) override { return pressConsumed; }
    int applied = 0;
    bool clicked = false;
    bool pressConsumed = false;
};

// 'x' is 10 wide advancing 10 with a line height of 12: "xxxx" is 40 x 12.
class UILabelTest : public ::testing::Test {
protected:
    UILabelTest() : provider(new textfixtures::FixedProvider()) {
        provider->add("arial", 16, textfixtures::uiFont(12, {{'x', 10, 10}, {'?', 10, 10}}));
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
    }
    ~UILabelTest() override { eng::TextFactory::releaseSharedInstance(); }

    Handle<textfixtures::FixedProvider> provider;
};

TEST_F(UILabelTest, IconAndTextSideBySide) {
    Handle<UILabel> label(new UILabel("xxxx"));
    EXPECT_EQ("xxxx", label->getText());
    EXPECT_EQ(40, label->minimumWidth);
    EXPECT_EQ(12, label->minimumHeight);
    label->iconSpacing = 4;
    label->setIcon(Handle<eng::SubTex>(new eng::SubTex(Handle<eng::TextureKey>(), 0, 0, 16, 16)));
    EXPECT_EQ(16, label->iconWidth);
    // Spacing is not counted in the minimum.
    EXPECT_EQ(56, label->minimumWidth);
    EXPECT_EQ(16, label->minimumHeight);
    EXPECT_EQ(56, label->width);
    EXPECT_EQ(16, label->height);
    // Drawn 100 wide, middle left: icon at 0, text at 20, 2 above the bottom.
    label->setWidth(100);
    int32_t iconX, iconY, textX, textY;
    ASSERT_TRUE(label->placeContent(iconX, iconY, textX, textY));
    EXPECT_EQ(0, iconX);
    EXPECT_EQ(0, iconY);
    EXPECT_EQ(20, textX);
    EXPECT_EQ(2, textY);
    // Centred, the block of 60 starts at 20.
    label->alignment = eng::Center;
    ASSERT_TRUE(label->placeContent(iconX, iconY, textX, textY));
    EXPECT_EQ(20, iconX);
    EXPECT_EQ(40, textX);
    label->alignment = 0;
    EXPECT_THROW(label->placeContent(iconX, iconY, textX, textY), eng::IllegalArgumentException);

    // An empty text drops the rendered text; sizes only grow.
    label->setText("");
    EXPECT_FALSE(label->getRenderedText());
    EXPECT_EQ("", label->getText());
    EXPECT_EQ(16, label->minimumWidth);
    EXPECT_EQ(100, label->width);
    Handle<UILabel> empty(new UILabel(""));
    EXPECT_FALSE(empty->placeContent(iconX, iconY, textX, textY));
    EXPECT_EQ(0, empty->minimumWidth);
    // Labels are never picked.
    EXPECT_EQ(eng::PickType::NotPickable, label->getSceneHints()->pickType);
}

TEST_F(UILabelTest, StylesAndMarkup) {
    Handle<UILabel> label(new UILabel("[b]xx[/b]"));
    EXPECT_EQ("[b]xx[/b]", label->getText()); // no markup yet: drawn as '?'
    label->setMarkup(true);
    EXPECT_EQ("xx", label->getText());
    EXPECT_EQ(20, label->minimumWidth);
    // A style change lays the text out again: an unknown size has no font.
    label->fontStyle.size = 99;
    label->updateStyle();
    EXPECT_EQ("xx", label->getText());
    EXPECT_EQ(0.0f, label->getRenderedText()->width);
}

TEST_F(UILabelTest, StatesApplyOnceAndCarryTheirLook) {
    Handle<UILabel> label(new UILabel("x"));
    Handle<CountingState> inactive(new CountingState());
    label->inactiveState = inactive;
    Handle<eng::UIBackdrop> own(new eng::EmptyBackdrop());
    label->backdrop = own;
    label->margin.set(1, 2, 3, 4);
    inactive->colour = eng::ColorRGBA(1, 0, 0, 1);
    label->setActive(false);
    label->setActive(false);
    EXPECT_EQ(1, inactive->applied);
    EXPECT_EQ(inactive.get(), label->getState().get());
    // A state without backdrop or border leaves the label's own, but always
    // sets colour, margin and padding.
    EXPECT_EQ(own.get(), label->backdrop.get());
    EXPECT_TRUE(label->border);
    EXPECT_EQ(eng::ColorRGBA(1, 0, 0, 1), label->colour);
    EXPECT_EQ(0, label->margin.left);
    // Clicks are not offered to the state; presses are, and consume when it says so.
    const Handle<eng::InputState> state;
    EXPECT_FALSE(label->mouseClicked(1, state));
    EXPECT_FALSE(inactive->clicked);
    EXPECT_FALSE(label->mousePressed(1, state));
    inactive->pressConsumed = true;
    EXPECT_TRUE(label->mousePressed(1, state));
    std::vector<Handle<eng::UIState> > states;
    label->getStates(states);
    EXPECT_EQ(2u, states.size());
}

// The default UI visitor sees every new label.
class CountingVisitor : public eng::UIVisitor {
public:
    void visitLabel(eng::AbstractLabelUIComponent&) override { ++labels; }
    void visitPanel(eng::UIPanel&) override { ++panels; }
    int labels = 0, panels = 0;
};

TEST_F(UILabelTest, DefaultVisitorStylesNewLabels) {
    Handle<CountingVisitor> visitor(new CountingVisitor());
    eng::UIVisitor::defaultVisitor = visitor;
    Handle<UILabel> label(new UILabel("x"));
    eng::UIVisitor::defaultVisitor = nullptr;
    Handle<UILabel> other(new UILabel("x"));
    EXPECT_EQ(1, visitor->labels);
    Handle<eng::UIPanel> panel(new eng::UIPanel());
    panel->acceptUIVisitor(visitor);
    EXPECT_EQ(1, visitor->panels);
}

} // namespace uilabeltest
