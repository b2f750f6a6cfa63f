/*
 * Feeds scripted keyboard, mouse and gamepad input through the external wrappers and checks which
 * states and trigger calls come out. Input pushed into a wrapper waits there until a poll of the
 * physical layer turns it into queued combined states; checkTriggers of the logical layer polls
 * too, then applies pairs of previous and current state to the registered triggers. Recorders note
 * the applications in which a condition held, and tests compare them by state address. A test
 * reads either the physical queue or the triggers' view of it, since taking the queue empties it.
 */
#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputWrappers>
#include <eng/Logger>
#include <eng/LogicalLayer>
#include <eng/PhysicalLayer>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace inputlayerstest {

using eng::Handle;

// Records the current state (and the context) of every application in which
// its trigger's condition held.
struct Recorder : public eng::TriggerAction {
    // Raw addresses, kept only to be compared for identity. The recorder holds no reference to the
    // states, so these pointers must not be followed later.
    std::vector<const eng::InputState*> currents;
    std::vector<const EngObject*> contexts;
    std::vector<float> times;
    void perform(const Handle<EngObject>& context, const eng::TwoInputStates& states, float tpf) override {
        currents.push_back(states.getCurrent().get());
        contexts.push_back(context.get());
        times.push_back(tpf);
    }
    std::size_t count() const { return currents.size(); }
};

struct Context : public virtual EngObject {};

eng::KeyEvent press(int32_t code, uint8_t typed = 0) { return eng::KeyEvent{code, eng::KEY_PRESSED, typed}; }
eng::KeyEvent release(int32_t code) { return eng::KeyEvent{code, eng::KEY_RELEASED, 0}; }

// Button values are 1 for up and 2 for down, as the press and release tests below show; left sets
// button 1 while buttons 2 and 3 stay up. The wheel is 0 and the extra button values are empty.
eng::Handle<eng::MouseState> mouseAt(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t left = 1) {
    return new eng::MouseState(x, y, dx, dy, 0, eng::MouseButtonMap{{1, left}, {2, 1}, {3, 1}}, eng::MouseButtonMap());
}

void setPad(std::vector<float> values) {
    // Pads the list to the full control count, so setPad({0.69f}) sets control 0 and puts the
    // others at rest.
    values.resize(eng::GAMEPAD_CONTROL_COUNT, 0.0f);
    eng::ExternalGamepadWrapper::setState(new eng::GamepadState(values));
}

// A physical layer over the external wrappers and a logical layer listening
// to it. The first poll initialises the wrappers' process-wide storage, so
// nothing another test left behind leaks in.
class InputLayers : public ::testing::Test {
protected:
    // The poll comes before the attachment and before any test pushes input. The always-true
    // trigger is registered here, so all sees applications from the first checkTriggers on and
    // gives the tests a list of states to index into.
    InputLayers()
        : physical(new eng::PhysicalLayer(new eng::ExternalKeyboardWrapper, new eng::ExternalMouseWrapper,
                                          new eng::ExternalGamepadWrapper)),
          logical(new eng::LogicalLayer),
          context(new Context),
          all(new Recorder) {
        physical->poll();
        logical->attachPhysicalLayer(context, physical);
        watch(new eng::PredicateAlways<eng::TwoInputStates>, all);
    }

    // The default argument is evaluated anew for each call, so a call without a recorder gets one
    // of its own and counts do not mix between conditions.
    Handle<Recorder> watch(const Handle<eng::Predicate<eng::TwoInputStates> >& condition,
                           Handle<Recorder> recorder = new Recorder) {
        logical->registerTrigger(new eng::InputTrigger(condition, recorder, "test"));
        return recorder;
    }

    // Takes the states out of the queue without the logical layer. What is taken here no longer
    // reaches the triggers, and a second call returns only what arrived or was cleared since.
    std::vector<Handle<eng::InputState> > pollPhysical() {
        physical->poll();
        std::vector<Handle<eng::InputState> > states;
        physical->takeQueuedStates(states);
        return states;
    }

    Handle<eng::PhysicalLayer> physical;
    Handle<eng::LogicalLayer> logical;
    Handle<Context> context;
    Handle<Recorder> all; // fires in every application: its list is the order of the states
};

TEST_F(InputLayers, PressAndReleaseInOneFrameQueueTwoStates) {
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_W, 'w'));
    eng::ExternalKeyboardWrapper::pushEvent(release(eng::KEY_W));
    std::vector<Handle<eng::InputState> > states = pollPhysical();
    // No third state follows to clear the struck flag: the release has already removed the key
    // from the map.
    ASSERT_EQ(2u, states.size());
    const eng::KeyboardState& down = *states[0]->getKeyboard();
    ASSERT_TRUE(down.isKeyDown(eng::KEY_W));
    EXPECT_TRUE(down.getKeys().at(eng::KEY_W).struck);
    EXPECT_EQ(press(eng::KEY_W, 'w'), down.getLastEvent());
    EXPECT_TRUE(states[1]->getKeyboard()->getKeys().empty());
    EXPECT_EQ(release(eng::KEY_W), states[1]->getKeyboard()->getLastEvent());
    // Unchanged devices share their state object between combined states.
    EXPECT_EQ(states[0]->getMouse().get(), states[1]->getMouse().get());
}

TEST_F(InputLayers, PressAndReleaseReachTheTriggersAsTwoApplications) {
    Handle<Recorder> pressed = watch(new eng::KeyPressedCondition(eng::KEY_W));
    Handle<Recorder> released = watch(new eng::KeyReleasedCondition(eng::KEY_W));
    Handle<Recorder> held = watch(new eng::KeyHeldCondition(eng::KEY_W));
    Handle<Recorder> anyPressed = watch(new eng::AnyKeyPressedCondition);
    Handle<Recorder> anyReleased = watch(new eng::AnyKeyReleasedCondition);
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_W));
    eng::ExternalKeyboardWrapper::pushEvent(release(eng::KEY_W));

    logical->checkTriggers(0.25f);

    // The two applied pairs are (initial, down) and (down, up). Pressed and held are true in the
    // first, released in the second; held looks at the current state, so it is already false once
    // the key is up.
    ASSERT_EQ(2u, all->count());
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[0]}, pressed->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[0]}, held->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[0]}, anyPressed->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[1]}, released->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[1]}, anyReleased->currents);
    // One call hands the same frame time to both applications; it is not divided between them.
    EXPECT_EQ((std::vector<float>{0.25f, 0.25f}), all->times);
    EXPECT_EQ((std::vector<const EngObject*>{context.get(), context.get()}), all->contexts);
}

TEST_F(InputLayers, HeldKeyFiresHeldEveryFrameAndPressedOnce) {
    Handle<Recorder> pressed = watch(new eng::KeyPressedCondition(eng::KEY_A));
    Handle<Recorder> held = watch(new eng::KeyHeldCondition(eng::KEY_A));
    Handle<Recorder> struck = watch(new eng::AnyKeyRepeatedCondition);
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A));

    logical->checkTriggers(0.0f); // two states: struck, then struck cleared
    EXPECT_EQ(2u, all->count());
    EXPECT_EQ(1u, struck->count());
    // Nothing new is queued in these frames, so the last state is applied once per call as both
    // previous and current. The key is down in both halves of the pair, which is held but not
    // pressed.
    for (int frame = 0; frame < 3; ++frame) logical->checkTriggers(0.0f);

    EXPECT_EQ(1u, pressed->count());
    // Two applications in the first call plus one in each of the three idle frames.
    EXPECT_EQ(5u, held->count());
    EXPECT_EQ(1u, struck->count());
    EXPECT_EQ(5u, all->count());
}

TEST_F(InputLayers, SinglePressQueuesStruckThenCleared) {
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A));
    std::vector<Handle<eng::InputState> > states = pollPhysical();
    ASSERT_EQ(2u, states.size());
    EXPECT_TRUE(states[0]->getKeyboard()->anyStruck());
    EXPECT_TRUE(states[1]->getKeyboard()->isKeyDown(eng::KEY_A));
    EXPECT_FALSE(states[1]->getKeyboard()->anyStruck());
    // Clearing the struck flag does not change the last event, which still names the press.
    EXPECT_EQ(press(eng::KEY_A), states[1]->getKeyboard()->getLastEvent());
    EXPECT_TRUE(pollPhysical().empty());
}

TEST_F(InputLayers, SecondIdenticalAutoRepeatIsConsumed) {
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A, 'a'));
    // Uses up the first press and its clearing, so A is down and not struck when the repeats
    // arrive.
    pollPhysical();
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A, 'a'));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A, 'a'));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_B, 'b'));

    std::vector<Handle<eng::InputState> > states = pollPhysical();
    // The first repeat sets the struck flag again and queues a state. The second one changes
    // nothing, so it queues nothing and ends the reading for this poll, which leaves B waiting.
    ASSERT_EQ(1u, states.size());
    EXPECT_TRUE(states[0]->getKeyboard()->getKeys().at(eng::KEY_A).struck);
    EXPECT_EQ(1u, states[0]->getKeyboard()->getKeys().size());

    // The B still queued is read by the next poll, in the pass that clears
    // A's struck flag.
    states = pollPhysical();
    // First state: A cleared and B struck. Second state: B cleared as well.
    ASSERT_EQ(2u, states.size());
    EXPECT_FALSE(states[0]->getKeyboard()->getKeys().at(eng::KEY_A).struck);
    EXPECT_TRUE(states[0]->getKeyboard()->getKeys().at(eng::KEY_B).struck);
    EXPECT_FALSE(states[1]->getKeyboard()->anyStruck());
}

TEST_F(InputLayers, MouseMoveClearsWithoutAQueuedStateAndStaysMovedForTheTriggers) {
    Handle<Recorder> moved = watch(new eng::MouseMovedCondition);
    eng::ExternalMouseWrapper::pushState(mouseAt(10, 20, 4, -2));
    logical->checkTriggers(0.0f);
    EXPECT_EQ(1u, moved->count());

    // No state is queued for the clearing: the pair stays (moved, moved).
    logical->checkTriggers(0.0f);
    logical->checkTriggers(0.0f);
    // One application for the move itself and two for the idle frames, in which the current half
    // of the pair still carries the movement.
    EXPECT_EQ(3u, moved->count());
    // The physical layer's own mouse state has its movement cleared while the position stays, so
    // it differs here from the state that the triggers still see.
    EXPECT_EQ(0, physical->getCurrentMouse()->getDx());
    EXPECT_EQ(0, physical->getCurrentMouse()->getDy());
    EXPECT_EQ(10, physical->getCurrentMouse()->getX());

    // A new state at rest ends it.
    eng::ExternalMouseWrapper::pushState(mouseAt(10, 20, 0, 0, 2));
    logical->checkTriggers(0.0f);
    EXPECT_EQ(3u, moved->count());
}

TEST_F(InputLayers, MouseButtonsAndWheel) {
    Handle<Recorder> pressed = watch(new eng::MouseButtonPressedCondition(1));
    Handle<Recorder> anyButton = watch(new eng::AnyMouseButtonCondition);
    Handle<Recorder> held = watch(new eng::MouseButtonHeldCondition(1));
    Handle<Recorder> released = watch(new eng::MouseButtonReleasedCondition(1));
    Handle<Recorder> wheel = watch(new eng::MouseWheelMovedCondition);
    eng::ExternalMouseWrapper::pushState(mouseAt(5, 5, 0, 0, 2));
    eng::ExternalMouseWrapper::pushState(
        new eng::MouseState(5, 5, 0, 0, 120, eng::MouseButtonMap{{1, 2}}, eng::MouseButtonMap()));
    eng::ExternalMouseWrapper::pushState(
        new eng::MouseState(5, 5, 0, 0, 0, eng::MouseButtonMap{{1, 2}}, eng::MouseButtonMap()));
    // Called while three states still wait in the wrapper. The release state is placed behind them
    // and builds on the last one pushed, not on what was last polled.
    eng::ExternalMouseWrapper::releaseAllButtons();

    logical->checkTriggers(0.0f);

    // In order: button 1 down, wheel moved, wheel back at 0, buttons released.
    ASSERT_EQ(4u, all->count());
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[0]}, pressed->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[0]}, anyButton->currents);
    // Button 1 is down in the first three states, but only the first of them counts as a press,
    // for the single button and for any button alike.
    EXPECT_EQ(3u, held->count());
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[1]}, wheel->currents);
    EXPECT_EQ(std::vector<const eng::InputState*>{all->currents[3]}, released->currents);
    const eng::MouseState& up = *physical->getCurrentMouse();
    // The last pushed map held button 1 alone, yet the release state lists buttons 1 to 3 as up
    // and gives them extra values of 0. Position is carried over.
    EXPECT_EQ((eng::MouseButtonMap{{1, 1}, {2, 1}, {3, 1}}), up.getButtons());
    EXPECT_EQ((eng::MouseButtonMap{{1, 0}, {2, 0}, {3, 0}}), up.getExtraButtonValues());
    EXPECT_EQ(5, up.getX());

    // Nothing held: no release state.
    eng::ExternalMouseWrapper::releaseAllButtons();
    EXPECT_TRUE(pollPhysical().empty());
}

TEST_F(InputLayers, GamepadThresholds) {
    Handle<Recorder> pressedX = watch(new eng::GamepadPressedCondition(eng::XBOX_AXIS_LEFTX));
    Handle<Recorder> releasedX = watch(new eng::GamepadReleasedCondition(eng::XBOX_AXIS_LEFTX));
    Handle<Recorder> changedX = watch(new eng::GamepadChangedCondition(eng::XBOX_AXIS_LEFTX));
    Handle<Recorder> heldTrigger = watch(new eng::GamepadHeldCondition(eng::XBOX_TRIGGER_RIGHT, 0.5f));

    // 0.69 and 0.71 bracket the default threshold of the pressed condition, which is given no
    // threshold of its own here.
    setPad({0.69f});
    logical->checkTriggers(0.0f);
    EXPECT_EQ(0u, pressedX->count());
    setPad({0.71f});
    logical->checkTriggers(0.0f);
    EXPECT_EQ(1u, pressedX->count());
    // The magnitude remains 0.71, so the control still counts as pressed and no release is seen.
    setPad({-0.71f});
    logical->checkTriggers(0.0f);
    setPad({0.71f}); // across zero in one step: neither pressed nor released
    logical->checkTriggers(0.0f);
    EXPECT_EQ(1u, pressedX->count());
    EXPECT_EQ(0u, releasedX->count());
    // The steps 0 to 0.69, 0.69 to 0.71, 0.71 to -0.71 and back again each exceed the tolerance of
    // 0.01, even the second with its 0.02.
    EXPECT_EQ(4u, changedX->count());
    setPad({0.1f});
    logical->checkTriggers(0.0f);
    EXPECT_EQ(1u, releasedX->count());
    // The right trigger is at 0 throughout, below the 0.5 that this condition asks for.
    EXPECT_EQ(0u, heldTrigger->count());

    // Jitter within 0.01 queues nothing; the pair stays (previous, previous).
    setPad({0.105f});
    EXPECT_TRUE(pollPhysical().empty());
}

TEST(InputConditions, GamepadEdgeValues) {
    Handle<eng::InputState> none = eng::InputState::initial();
    Handle<eng::InputState> nan =
        new eng::InputState(eng::KeyboardState::defaultState(), eng::MouseState::defaultState(),
                            eng::TouchState::defaultState(),
                            new eng::GamepadState({std::numeric_limits<float>::quiet_NaN()}));
    // The initial state carries no gamepad values at all, so control 19 lies past the end of its
    // list; it counts as 0 and is not held.
    EXPECT_FALSE(eng::GamepadHeldCondition(19, 0.5f).evaluate(eng::TwoInputStates(none, none)));
    // A comparison with NaN is false, so NaN never falls within the tolerance and counts as
    // changed even against the very same state object.
    EXPECT_TRUE(eng::GamepadChangedCondition(0).evaluate(eng::TwoInputStates(nan, nan)));
    // Control 5 is missing on both sides, in a list of no values and in a list of one. Both read
    // as 0, so there is no change.
    EXPECT_FALSE(eng::GamepadChangedCondition(5).evaluate(eng::TwoInputStates(none, nan)));
}

TEST(InputLogicalLayer, TwoSourcesCallEachTriggerWithTheirOwnContext) {
    eng::LogicalLayer layer;
    Handle<Context> first = new Context;
    Handle<Context> second = new Context;
    layer.attachPhysicalLayer(first, new eng::PhysicalLayer(nullptr, nullptr, nullptr));
    layer.attachPhysicalLayer(second, new eng::PhysicalLayer(nullptr, nullptr, nullptr));
    Handle<Recorder> recorder = new Recorder;
    Handle<eng::InputTrigger> trigger =
        new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>, recorder, "always");
    layer.registerTrigger(trigger);
    // Registering the same trigger again has no effect: the recorder below gets one call per
    // source, not two, and one unregisterTrigger is enough to silence it.
    layer.registerTrigger(trigger);

    layer.checkTriggers(0.5f);

    // One application per attached source, in the order of attachment, each with the context given
    // when it was attached.
    EXPECT_EQ((std::vector<const EngObject*>{first.get(), second.get()}), recorder->contexts);
    // A frame without input applies (initial, initial).
    EXPECT_EQ(eng::InputState::initial().get(), recorder->currents[0]);

    layer.unregisterTrigger(trigger);
    layer.checkTriggers(0.5f);
    EXPECT_EQ(2u, recorder->count());
}

TEST(InputLogicalLayer, TriggersRunInAddressOrderAndEmptyPartsStopTheWalk) {
    eng::LogicalLayer layer;
    layer.attachPhysicalLayer(nullptr, new eng::PhysicalLayer(nullptr, nullptr, nullptr));
    std::vector<Handle<Recorder> > recorders;
    for (int i = 0; i < 4; ++i) {
        recorders.push_back(new Recorder);
        layer.registerTrigger(new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>, recorders.back()));
    }
    // A trigger without a condition can be built and registered; the failure comes only when the
    // walk reaches it.
    Handle<eng::InputTrigger> broken = new eng::InputTrigger(nullptr, new Recorder);
    layer.registerTrigger(broken);

    EXPECT_THROW(layer.checkTriggers(0.0f), eng::NullHandleException);
    // Only the triggers ordered before the broken one ran.
    for (const Handle<Recorder>& r : recorders) {
        // Where the broken trigger falls among the others depends on the addresses handed out in
        // this run, so the expected count is worked out per recorder. Its trigger is found by its
        // action, because registration above kept no handle to it.
        const eng::InputTrigger* owner = nullptr;
        for (const Handle<eng::InputTrigger>& t : layer.getTriggers()) {
            if (t->getAction().get() == r.get()) owner = t.get();
        }
        EXPECT_EQ(owner < broken.get() ? 1u : 0u, r->count());
    }

    layer.unregisterTrigger(broken);
    std::vector<Handle<eng::Predicate<eng::TwoInputStates> > > none;
    std::vector<Handle<eng::Predicate<eng::TwoInputStates> > > withEmpty{new eng::KeyHeldCondition(eng::KEY_A),
                                                                        nullptr};
    eng::TwoInputStates initial(eng::InputState::initial(), eng::InputState::initial());
    EXPECT_FALSE(eng::PredicateAny<eng::TwoInputStates>(none).evaluate(initial));
    // KEY_A is up in the initial state, so the first predicate is false and the walk goes on to
    // the empty handle, which throws.
    EXPECT_THROW(eng::PredicateAny<eng::TwoInputStates>(withEmpty).evaluate(initial), eng::NullHandleException);
    withEmpty[0] = new eng::PredicateAlways<eng::TwoInputStates>;
    // With a true predicate in front, the walk stops there and the empty handle is not reached.
    EXPECT_TRUE(eng::PredicateAny<eng::TwoInputStates>(withEmpty).evaluate(initial));
}

// The second predicate is asked only when the first is false; an empty one throws only when
// it is reached.
TEST(InputLogicalLayer, PredicateOrAsksTheSecondOnlyWhenTheFirstIsFalse) {
    typedef Handle<eng::Predicate<eng::TwoInputStates> > Condition;
    const Condition always(new eng::PredicateAlways<eng::TwoInputStates>);
    const Condition never(new eng::KeyHeldCondition(eng::KEY_A));
    const eng::TwoInputStates initial(eng::InputState::initial(), eng::InputState::initial());
    struct Case {
        Condition first;
        Condition second;
        int expected; // 1 true, 0 false, -1 throws
    } cases[] = {
        {always, never, 1},  {never, always, 1},   {never, never, 0},
        {always, nullptr, 1}, {never, nullptr, -1}, {nullptr, always, -1},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // Stands outside EXPECT_THROW because building the predicate from an empty handle must
        // succeed; only evaluate may throw.
        const eng::PredicateOr<eng::TwoInputStates> predicate(cases[i].first, cases[i].second);
        if (cases[i].expected < 0) {
            EXPECT_THROW(predicate.evaluate(initial), eng::NullHandleException) << i;
        } else {
            EXPECT_EQ(cases[i].expected == 1, predicate.evaluate(initial)) << i;
        }
    }
}

// An action that unregisters its own trigger, as a closing menu does, must
// not pull the set out from under the walk.
struct SelfRemover : public eng::TriggerAction {
    // A plain pointer that owns nothing; the layer has to outlive the calls to perform.
    eng::LogicalLayer* layer = nullptr;
    Handle<eng::InputTrigger> own;
    int runs = 0;
    void perform(const Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        ++runs;
        // The trigger holds this action and own holds the trigger, so the two keep each other
        // alive. Clearing own breaks that cycle, and it must come after unregisterTrigger, which
        // needs the handle to find the trigger.
        layer->unregisterTrigger(own);
        own = nullptr;
    }
};

TEST(InputLogicalLayer, ActionMayUnregisterItsTrigger) {
    eng::LogicalLayer layer;
    layer.attachPhysicalLayer(nullptr, new eng::PhysicalLayer(nullptr, nullptr, nullptr));
    Handle<SelfRemover> action = new SelfRemover;
    action->layer = &layer;
    // The trigger needs the action when it is built, so own can be filled in only afterwards.
    action->own = new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>, action);
    Handle<Recorder> other = new Recorder;
    layer.registerTrigger(new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>, other));
    layer.registerTrigger(action->own);

    layer.checkTriggers(0.0f);
    layer.checkTriggers(0.0f);

    // The first call runs both actions and the second only the recorder's, whichever of the two
    // triggers comes first in address order.
    EXPECT_EQ(1, action->runs);
    EXPECT_EQ(2u, other->count());
    EXPECT_EQ(1u, layer.getTriggers().size());
}

TEST_F(InputLayers, ResynchronizeStartsFromTheCurrentDevices) {
    Handle<Recorder> pressed = watch(new eng::KeyPressedCondition(eng::KEY_A));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_A));
    // The press produces two states, struck and then cleared, and both are taken here before the
    // logical layer can apply them.
    physical->poll(); // another owner took these states
    std::vector<Handle<eng::InputState> > taken;
    physical->takeQueuedStates(taken);

    logical->resynchronize();
    logical->checkTriggers(0.0f);
    // After resynchronize the pair starts from devices on which A is already down, so there is no
    // step from up to down to report.
    EXPECT_EQ(0u, pressed->count());
    // Confirms that the key really is down in the last state taken, so the zero above does not
    // come from a lost event.
    EXPECT_TRUE(eng::KeyHeldCondition(eng::KEY_A).evaluate(eng::TwoInputStates(taken[1], taken[1])));
}

TEST_F(InputLayers, KeyCodesWithoutAFlagAreDroppedWithAWarning) {
    testsupport::ScopedLogLevel level("com.corvane.eng.ExternalKeyboardWrapper", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The three codes lie just past the last flag, below zero and far out of range. They produce
    // no state and one warning each.
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::NUM_KEY_ENUM));
    eng::ExternalKeyboardWrapper::pushEvent(press(-3));
    eng::ExternalKeyboardWrapper::pushEvent(press(100000));
    EXPECT_TRUE(pollPhysical().empty());
    ASSERT_EQ(3u, capture.size());
    EXPECT_EQ(eng::LEVEL_WARN, capture.lines()[0].level);
    EXPECT_EQ("key event with code 150 dropped: no such key", capture.lines()[0].message);

    // Code 0 (a platform key without a table entry) and 149 have flags.
    eng::ExternalKeyboardWrapper::pushEvent(press(0));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_VOLUME_UP));
    EXPECT_TRUE(eng::ExternalKeyboardWrapper::isKeyFlagged(eng::KEY_VOLUME_UP));
    // One state for each press and one more that clears both struck flags.
    EXPECT_EQ(3u, pollPhysical().size());
}

TEST_F(InputLayers, ReleaseAllKeysReleasesEveryFlaggedKey) {
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_W));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_LSHIFT));
    eng::ExternalKeyboardWrapper::pushEvent(press(eng::KEY_Q));
    // Q is up again before releaseAllKeys runs, so it must get no second release.
    eng::ExternalKeyboardWrapper::pushEvent(release(eng::KEY_Q));
    // Takes the states of the presses out of the queue, so that those counted below come from the
    // releases alone.
    pollPhysical();
    ASSERT_TRUE(physical->getCurrentKeyboard()->isKeyDown(eng::KEY_W));

    eng::ExternalKeyboardWrapper::releaseAllKeys();
    std::vector<Handle<eng::InputState> > states = pollPhysical();
    // Two held keys give two states, one release in each, and no clearing state follows because no
    // key is left to be struck.
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(release(eng::KEY_W), states[0]->getKeyboard()->getLastEvent()); // lower code first
    EXPECT_EQ(release(eng::KEY_LSHIFT), states[1]->getKeyboard()->getLastEvent());
    EXPECT_TRUE(physical->getCurrentKeyboard()->getKeys().empty());
    EXPECT_FALSE(eng::ExternalKeyboardWrapper::isKeyFlagged(eng::KEY_W));
}

TEST_F(InputLayers, GamepadWrapperKeepsItsStateAndVibration) {
    // A second wrapper beside the fixture's own. It sees what the static setters store, since the
    // state belongs to the process and not to an instance.
    eng::ExternalGamepadWrapper wrapper;
    EXPECT_EQ(20u, wrapper.currentState()->size());
    wrapper.setVibration(0.25f, 1.0f);
    EXPECT_EQ(0.25f, eng::ExternalGamepadWrapper::leftVibration());
    EXPECT_EQ(1.0f, eng::ExternalGamepadWrapper::rightVibration());
    setPad({0.0f, 0.5f});
    // Taking the state does not use it up: the same object remains current, and hasState stays
    // true. The two arguments may be evaluated in either order, so the identity has to hold both
    // ways.
    EXPECT_EQ(wrapper.takeState().get(), wrapper.currentState().get());
    EXPECT_TRUE(wrapper.hasState());
}

} // namespace inputlayerstest
