#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/InputWrappers>
#include <eng/PhysicalLayer>
#include <eng/UIHud>

#include "UIFixtures.h"

#include <gtest/gtest.h>

namespace uihudtest {

using eng::Handle;
using eng::InputState;
using eng::TwoInputStates;
using eng::UIComponent;
using uifixtures::RecordingComponent;
using uifixtures::RecordingContainer;

Handle<eng::MouseState> mouse(int x, int y, int dx, int dy, bool held, int wheel = 0) {
    eng::MouseButtonMap buttons;
    buttons[1] = held ? eng::MOUSE_BUTTON_HELD : eng::MOUSE_BUTTON_UP;
    return Handle<eng::MouseState>(new eng::MouseState(x, y, dx, dy, wheel, buttons, eng::MouseButtonMap()));
}

Handle<eng::KeyboardState> keys(std::initializer_list<int> down) {
    eng::KeyMap map;
    for (int k : down) map[k] = eng::KeyRecord{k, true};
    return Handle<eng::KeyboardState>(new eng::KeyboardState(map, eng::KeyEvent{0, 0, 0}));
}

Handle<InputState> state(const Handle<eng::MouseState>& m, const Handle<eng::KeyboardState>& k = keys({})) {
    return Handle<InputState>(
        new InputState(k, m, eng::TouchState::defaultState(), eng::GamepadState::defaultState()));
}

// What the forward layer saw in each step.
struct Seen {
    bool keyChanged;
    bool button;
    bool moved;
};

class SeeingAction : public eng::TriggerAction {
public:
    void perform(const Handle<EngObject>&, const TwoInputStates& s, float) override {
        const eng::KeyboardState& k0 = *s.getPrevious()->getKeyboard();
        const eng::KeyboardState& k1 = *s.getCurrent()->getKeyboard();
        const eng::MouseState& m = *s.getCurrent()->getMouse();
        seen.push_back({k1.anyPressedSince(k0) || k1.anyReleasedSince(k0),
                        m.anyButtonInState(eng::MOUSE_BUTTON_HELD), m.getDx() != 0 || m.getDy() != 0});
    }
    std::vector<Seen> seen;
};

// Two components side by side under the hud: a at (0, 0) and b at (20, 0),
// each 10 x 10, inside a panel 40 x 10.
class UIHudTest : public ::testing::Test {
protected:
    UIHudTest()
        : hud(new eng::UIHud()), panel(new RecordingContainer(&log, "panel")), a(new RecordingComponent(&log, "a")),
          b(new RecordingComponent(&log, "b")), forward(new eng::LogicalLayer()), seeing(new SeeingAction()),
          previous(state(mouse(100, 100, 0, 0, false))) {
        panel->layout = nullptr;
        panel->setSize(40, 10);
        panel->add(a);
        panel->add(b);
        b->setLocation(20, 0);
        hud->addComponent(panel);
        hud->updateGeometricState(0.0f, true);
        forward->registerTrigger(Handle<eng::InputTrigger>(new eng::InputTrigger(
            Handle<eng::Predicate<TwoInputStates> >(new eng::PredicateAlways<TwoInputStates>()), seeing)));
        hud->connectInput(Handle<EngObject>(), Handle<eng::PhysicalLayer>(new eng::PhysicalLayer(nullptr, nullptr, nullptr)),
                          forward);
    }

    // One input step through the hud's layer.
    void step(const Handle<InputState>& current) {
        hud->inputLayer->getApplier()->applyTriggers(hud->inputLayer->getTriggers(), Handle<EngObject>(),
                                                     TwoInputStates(previous, current), 0.016f);
        previous = current;
    }

    std::vector<std::string> log;
    Handle<eng::UIHud> hud;
    Handle<RecordingContainer> panel;
    Handle<RecordingComponent> a;
    Handle<RecordingComponent> b;
    Handle<eng::LogicalLayer> forward;
    Handle<SeeingAction> seeing;
    Handle<InputState> previous;
};

TEST_F(UIHudTest, ClicksNeedTheReleaseNearThePress) {
    step(state(mouse(2, 2, 0, 0, true)));
    step(state(mouse(4, 4, 0, 0, false))); // 4 pixels away (Manhattan)
    EXPECT_EQ((std::vector<std::string>{"a.focus", "a.pressed 1", "panel.pressed 1", "a.released 1",
                                        "panel.released 1", "a.clicked 1", "panel.clicked 1"}),
              log);
    log.clear();
    step(state(mouse(2, 2, 0, 0, true)));
    step(state(mouse(7, 2, 0, 0, false))); // 5 pixels away
    step(state(mouse(2, 2, 0, 0, true)));
    step(state(mouse(2, 7, 0, 0, false)));
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "a.clicked 1"));
    // Releasing over another component still tells the one pressed.
    log.clear();
    step(state(mouse(2, 2, 0, 0, true)));
    step(state(mouse(22, 2, 0, 0, false)));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "a.released 1"));
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "b.released 1"));
}

TEST_F(UIHudTest, HoverMovesFromComponentToComponent) {
    step(state(mouse(2, 2, 2, 2, false)));
    log.clear();
    step(state(mouse(22, 2, 20, 0, false)));
    EXPECT_EQ((std::vector<std::string>{"a.exited", "b.entered", "b.moved", "panel.moved"}), log);
    log.clear();
    step(state(mouse(23, 2, 1, 0, false)));
    EXPECT_EQ((std::vector<std::string>{"b.moved", "panel.moved"}), log);
    // A step with the same mouse state object is "unchanged": nothing is sent.
    log.clear();
    const Handle<InputState> same(new InputState(keys({1}), previous->getMouse(), eng::TouchState::defaultState(),
                                                 eng::GamepadState::defaultState()));
    step(same);
    EXPECT_TRUE(log.empty());
}

TEST_F(UIHudTest, PressOnEmptySpaceClearsFocusAndClosesFrames) {
    Handle<eng::UIFrame> frame(new eng::UIFrame());
    frame->setSize(5, 5);
    frame->setLocation(200, 200);
    hud->openFrame(frame);
    hud->updateGeometricState(0.0f, true);
    step(state(mouse(2, 2, 0, 0, true)));
    ASSERT_EQ(a.get(), hud->focused.get());
    EXPECT_TRUE(hud->frames.empty()); // a click outside a pop-up menu closes the frames
    hud->openFrame(frame);
    log.clear();
    step(state(mouse(2, 2, 0, 0, false)));
    step(state(mouse(300, 300, 0, 0, true)));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "a.blur"));
    EXPECT_FALSE(hud->focused);
    EXPECT_TRUE(hud->frames.empty());
    EXPECT_EQ(nullptr, frame->getParent());
    // A frame without hud cannot close.
    try {
        frame->close();
        ADD_FAILURE();
    } catch (const eng::Exception& e) {
        EXPECT_EQ("UIFrame is not attached to a hud.", e.message());
    }
}

TEST_F(UIHudTest, PressesBringTheirRootToFrontUnlessInAPopupMenu) {
    Handle<uifixtures::Recording<eng::UIPopupMenu> > menu(new uifixtures::Recording<eng::UIPopupMenu>(&log, "menu"));
    menu->layout = nullptr;
    menu->setLocation(100, 0);
    hud->addComponent(menu);
    Handle<eng::UIFrame> frame(new eng::UIFrame());
    frame->setLocation(200, 200);
    hud->openFrame(frame);
    hud->updateGeometricState(0.0f, true);
    // A press inside a pop-up menu leaves the frames open and the order alone.
    step(state(mouse(102, 2, 0, 0, true)));
    EXPECT_EQ(menu.get(), hud->focused.get());
    EXPECT_EQ(1u, hud->frames.size());
    EXPECT_EQ(menu.get(), hud->getChildren().back().get());
    // A press below another root moves that root last (drawn last, hit first)
    // and closes the frames.
    step(state(mouse(102, 2, 0, 0, false)));
    step(state(mouse(2, 2, 0, 0, true)));
    EXPECT_TRUE(hud->frames.empty());
    ASSERT_EQ(2u, hud->getChildren().size());
    EXPECT_EQ(panel.get(), hud->getChildren().back().get());
    EXPECT_EQ(menu.get(), hud->getChildren().front().get());
}

// Counts the steps in which its trigger fired.
class CountingAction : public eng::TriggerAction {
public:
    void perform(const Handle<EngObject>&, const TwoInputStates&, float) override { ++count; }
    int count = 0;
};

TEST_F(UIHudTest, ConsumedInputIsNotForwarded) {
    // The game's layer listens for key 30, a press of button 1 and mouse movement.
    Handle<CountingAction> keyPressed(new CountingAction()), buttonPressed(new CountingAction()),
        moved(new CountingAction());
    forward->registerTrigger(new eng::InputTrigger(new eng::KeyPressedCondition(30), keyPressed));
    forward->registerTrigger(new eng::InputTrigger(new eng::MouseButtonPressedCondition(1), buttonPressed));
    forward->registerTrigger(new eng::InputTrigger(new eng::MouseMovedCondition(), moved));
    step(state(mouse(2, 2, 0, 0, true)));
    step(state(mouse(2, 2, 0, 0, false)));
    EXPECT_EQ(1, buttonPressed->count); // a press on a component that does not consume it

    // A key the focused component consumes: the forward layer sees the
    // previous keyboard again, but the mouse still.
    a->consumesKeys = true;
    seeing->seen.clear();
    step(state(mouse(3, 2, 1, 0, false), keys({30})));
    ASSERT_EQ(1u, seeing->seen.size());
    EXPECT_FALSE(seeing->seen[0].keyChanged);
    EXPECT_EQ(0, keyPressed->count);
    EXPECT_EQ(1, moved->count);
    // Released and pressed again without the component consuming it: it goes through.
    a->consumesKeys = false;
    step(state(mouse(3, 2, 0, 0, false), keys({})));
    step(state(mouse(3, 2, 0, 0, false), keys({30})));
    EXPECT_EQ(1, keyPressed->count);
    EXPECT_TRUE(seeing->seen.back().keyChanged);
    // A consumed click: no button, but the pointer still moves.
    a->consumesMouse = true;
    step(state(mouse(4, 2, 1, 0, true), keys({30})));
    EXPECT_FALSE(seeing->seen.back().button);
    EXPECT_EQ(1, buttonPressed->count);
    EXPECT_EQ(2, moved->count);
    // Outside any component nothing is consumed.
    step(state(mouse(300, 2, 296, 0, false), keys({30})));
    step(state(mouse(300, 2, 0, 0, true), keys({30})));
    EXPECT_EQ(2, buttonPressed->count);
    EXPECT_TRUE(seeing->seen.back().button);
    EXPECT_FALSE(hud->mouseConsumed);
    EXPECT_FALSE(hud->keysConsumed);
    // Both consumed: nothing reaches the game's layer.
    a->consumesKeys = true;
    step(state(mouse(2, 2, 0, 0, false), keys({30})));
    const size_t before = seeing->seen.size();
    step(state(mouse(3, 2, 1, 0, true), keys({30, 31})));
    EXPECT_EQ(before, seeing->seen.size());
}

TEST_F(UIHudTest, KeysReachOnlyTheFocusedComponent) {
    step(state(mouse(22, 2, 0, 0, true)));
    log.clear();
    step(state(mouse(22, 2, 0, 0, true), keys({7})));
    step(state(mouse(22, 2, 0, 0, true), keys({7, 8})));
    step(state(mouse(22, 2, 0, 0, true), keys({8})));
    EXPECT_EQ((std::vector<std::string>{"b.key 7", "panel.key 7", "b.key 8", "panel.key 8", "b.held 7",
                                        "panel.held 7", "b.held 8", "panel.held 8", "b.up 7", "panel.up 7"}),
              log);
}

TEST_F(UIHudTest, RemovingAComponentClearsWhatPointsIntoIt) {
    step(state(mouse(2, 2, 1, 1, true)));
    ASSERT_EQ(a.get(), hud->focused.get());
    ASSERT_EQ(a.get(), hud->hover.get());
    ASSERT_EQ(a.get(), hud->pressed.get());
    log.clear();
    hud->removeComponent(panel, true);
    EXPECT_EQ((std::vector<std::string>{"a.blur"}), log);
    EXPECT_FALSE(hud->focused);
    EXPECT_FALSE(hud->hover);
    EXPECT_FALSE(hud->pressed);
    EXPECT_EQ(0u, hud->getNumberOfChildren());
}

// Starts a drag on component b and records the rest.
class Dragger : public eng::UIDragHandler {
public:
    explicit Dragger(UIComponent* source) : source(source) {}
    bool canDrag(UIComponent* c, int32_t, int32_t) override { return c == source; }
    void dragStarted(int32_t x, int32_t) override { events.push_back("start " + std::to_string(x)); }
    void dragMoved(int32_t x, int32_t) override { events.push_back("move " + std::to_string(x)); }
    void dropped(UIComponent*, int32_t x, int32_t) override { events.push_back("drop " + std::to_string(x)); }
    UIComponent* source;
    std::vector<std::string> events;
};

TEST_F(UIHudTest, DragHandlers) {
    Handle<Dragger> drag(new Dragger(b.get()));
    hud->dragHandlers.push_back(drag);
    step(state(mouse(22, 2, 0, 0, true)));
    step(state(mouse(30, 2, 8, 0, true)));
    step(state(mouse(40, 2, 10, 0, false)));
    EXPECT_EQ((std::vector<std::string>{"start 22", "move 30", "drop 40"}), drag->events);
    EXPECT_FALSE(hud->activeDrag);
    EXPECT_TRUE(hud->removeDragHandler(drag));
    EXPECT_FALSE(hud->removeDragHandler(drag));
}

// The whole road: mouse states pushed into the external wrapper, folded by a
// physical layer, seen by the hud's layer, and what is left forwarded.
TEST_F(UIHudTest, PushedMouseStatesReachComponentsThroughTheLayers) {
    Handle<eng::PhysicalLayer> physical(new eng::PhysicalLayer(
        nullptr, Handle<eng::MouseWrapper>(new eng::ExternalMouseWrapper()), nullptr));
    hud->connectInput(Handle<EngObject>(), physical, forward);
    Handle<CountingAction> moved(new CountingAction()), pressed(new CountingAction());
    forward->registerTrigger(new eng::InputTrigger(new eng::MouseMovedCondition(), moved));
    forward->registerTrigger(new eng::InputTrigger(new eng::MouseButtonPressedCondition(1), pressed));
    hud->inputLayer->checkTriggers(0.016f); // the first poll initialises the wrappers
    log.clear();
    eng::ExternalMouseWrapper::pushState(mouse(2, 2, 0, 0, true));
    eng::ExternalMouseWrapper::pushState(mouse(3, 2, 1, 0, false));
    hud->inputLayer->checkTriggers(0.016f);
    EXPECT_EQ((std::vector<std::string>{"a.focus", "a.pressed 1", "panel.pressed 1", "a.released 1",
                                        "panel.released 1", "a.clicked 1", "panel.clicked 1", "a.entered", "a.moved",
                                        "panel.moved"}),
              log);
    EXPECT_EQ(1, pressed->count);
    EXPECT_EQ(1, moved->count);
    // The component takes the next press: the game's layer sees only the move.
    a->consumesMouse = true;
    eng::ExternalMouseWrapper::pushState(mouse(4, 2, 1, 0, true));
    hud->inputLayer->checkTriggers(0.016f);
    EXPECT_EQ(1, pressed->count);
    EXPECT_EQ(2, moved->count);
    eng::ExternalMouseWrapper::releaseAllButtons();
    hud->inputLayer->checkTriggers(0.016f);
}

} // namespace uihudtest
