// The animation manager, its layers and their play states.
#include <eng/AnimationLayer>
#include <eng/AnimationManager>
#include <eng/Skeleton>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <sstream>

namespace animmanagertest {

using eng::AnimationManager;
using eng::AnimationState;
using eng::Handle;

// Size of the test skeleton. It also sizes the expected arrays, so a new value means new columns
// in the tables below.
const int JOINTS = 3;

// Three unparented joints whose bind pose is the identity.
Handle<eng::SkeletonPose> newPose() {
    std::vector<eng::Joint> joints;
    for (int i = 0; i < JOINTS; ++i) {
        eng::Joint joint;
        // These names are not what binds a clip: the channels below are called _jnt0, _jnt1 and so
        // on, and drive the joint with that number.
        joint.name = "j" + std::to_string(i);
        joint.index = static_cast<int16_t>(i);
        joint.parentIndex = eng::Joint::NO_PARENT;
        joints.push_back(joint);
    }
    return Handle<eng::SkeletonPose>(new eng::SkeletonPose(Handle<eng::Skeleton>(new eng::Skeleton("rig", joints))));
}

// A clip of `length` seconds that holds every joint at (x, 0, 0).
Handle<eng::AnimationClip> holdClip(float x, float length) {
    std::vector<Handle<eng::AnimationChannel> > channels;
    for (int j = 0; j < JOINTS; ++j) {
        // Two equal keys, at 0 and at length, give the clip its duration without moving the pose.
        // The quaternions are written w first, so (1, 0, 0, 0) is no rotation.
        channels.push_back(Handle<eng::AnimationChannel>(new eng::AnimationChannel(
            "_jnt" + std::to_string(j), {0.0f, length}, {glm::vec3(x, 0, 0), glm::vec3(x, 0, 0)},
            {glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0)})));
    }
    return Handle<eng::AnimationClip>(new eng::AnimationClip("hold", channels));
}

// The default of 10 seconds is longer than the tests play, so such a state does not reach its end
// while weights are being checked.
Handle<AnimationState> holdState(const std::string& name, float x, float length = 10.0f,
                                 int wrap = AnimationState::Loop, int layer = 0) {
    Handle<AnimationState> state(new AnimationState(name, wrap, holdClip(x, length)));
    state->layer = layer;
    return state;
}

// Records deliveries as text: "started walk", "canceled -".
struct Recorder : public eng::AnimationEventListener {
    void animationStarted(const Handle<AnimationState>& s) override { log.push_back("started " + s->name); }
    void animationFinished(const Handle<AnimationState>& s) override { log.push_back("finished " + s->name); }
    // This callback has to cope with a null state: playing an unknown name cancels without a state
    // to pass.
    void animationCanceled(const Handle<AnimationState>& s) override {
        log.push_back("canceled " + (s ? s->name : std::string("-")));
    }
    void keyframeReached(const Handle<AnimationState>& s, const std::string& n) override {
        log.push_back("keyframe " + s->name + " " + n);
    }
    std::vector<std::string> log;
};

// Events and pose are declared before the manager because its constructor takes both, and members
// are built in declaration order. The manager writes its result into pose, which the tests read
// through x().
struct AnimationManagerFixture : public ::testing::Test {
    AnimationManagerFixture()
        : events(new eng::AnimationEventManager), pose(newPose()), manager(new AnimationManager(events, pose)),
          listener(new Recorder) {}

    float x(int joint) const { return pose->localTransforms[joint].translation.x; }
    // Clearing first means the result holds what this dispatch delivered. Calls made straight from
    // play or crossFade are wiped with it, so tests for those read listener->log instead.
    std::vector<std::string> deliver() {
        listener->log.clear();
        events->dispatchEvents();
        return listener->log;
    }

    Handle<eng::AnimationEventManager> events;
    Handle<eng::SkeletonPose> pose;
    Handle<AnimationManager> manager;
    Handle<Recorder> listener;
};

typedef AnimationManagerFixture AnimationManagerTest;
typedef AnimationManagerFixture AnimationLayerTest;

TEST_F(AnimationManagerTest, NegativeFadeTimeDependsOnTheClipLength) {
    // The factor is elapsed time over fade time and so reveals the fade chosen: 0.04 / 0.05 = 0.8
    // for clips of 0.1 and 0.5 s, 0.04 / 0.2 = 0.2 for one of 0.6 s. At exactly 0.5 s the short
    // fade still applies.
    const struct {
        float clipLength;
        float factorAfter40ms; // 0.04 / fade time
    } cases[] = {{0.5f, 0.8f}, {0.6f, 0.2f}, {0.1f, 0.8f}};
    for (const auto& c : cases) {
        manager->addState(holdState("a", 0, c.clipLength));
        manager->crossFade("a", Handle<eng::AnimationEventListener>(), -1.0f, 1);
        manager->update(0.04f);
        auto* fade = dynamic_cast<eng::APSCrossFade*>(manager->getLayer(0)->getCurrent().get());
        ASSERT_TRUE(fade) << c.clipLength;
        EXPECT_FLOAT_EQ(c.factorAfter40ms, fade->getFactor()) << c.clipLength;
    }

    // Without a clip there is no length to go by, and the short fade of 0.05 s is taken, giving
    // 0.8 again.
    Handle<AnimationState> noClip(new AnimationState("bare", AnimationState::Loop, Handle<eng::AnimationClip>()));
    manager->addState(noClip);
    manager->crossFade("bare", Handle<eng::AnimationEventListener>(), -1.0f, 1);
    manager->update(0.04f);
    auto* fade = dynamic_cast<eng::APSCrossFade*>(manager->getLayer(0)->getCurrent().get());
    ASSERT_TRUE(fade);
    EXPECT_FLOAT_EQ(0.8f, fade->getFactor());
}

TEST_F(AnimationManagerTest, UnknownNamesAndAStoppedManagerAnswerCanceledAtOnce) {
    EXPECT_EQ(nullptr, manager->play("nothing", listener, 0));
    EXPECT_EQ(std::vector<std::string>{"canceled -"}, listener->log) << "called before play returned";
    EXPECT_EQ(nullptr, manager->crossFade("nothing", listener, -1, 0));
    EXPECT_FALSE(manager->crossFadeClone("nothing", listener, -1, 0, 0));
    EXPECT_EQ(3u, listener->log.size());
    EXPECT_EQ(0u, events->pendingCount()) << "nothing is queued";

    Handle<AnimationState> walk = holdState("walk", 1);
    EXPECT_TRUE(manager->addState(walk));
    EXPECT_FALSE(manager->addState(holdState("walk", 2))) << "a second state of that name replaces the first";
    EXPECT_NE(walk.get(), manager->getState("walk"));
    EXPECT_TRUE(manager->play("walk", listener, 0));
    EXPECT_TRUE(manager->isPlaying("walk"));

    // A stopped manager passes the known state when it cancels, where an unknown name passed null.
    // The started event of the earlier play is still queued and so does not show in the log.
    manager->stopped = true;
    listener->log.clear();
    EXPECT_EQ(nullptr, manager->play("walk", listener, 0));
    EXPECT_EQ(std::vector<std::string>{"canceled walk"}, listener->log);
    EXPECT_FALSE(manager->isPlaying("walk"));
    const float before = manager->getState("walk")->time;
    manager->update(1.0f);
    EXPECT_EQ(before, manager->getState("walk")->time) << "a stopped manager does not update";
}

TEST_F(AnimationManagerTest, AHigherLayerIsCreatedOnFirstUseAndRunsFirst) {
    manager->addState(holdState("base", 1));
    manager->addState(holdState("wave", 4, 10, AnimationState::Loop, 3));
    EXPECT_EQ(nullptr, manager->getLayerOfState("wave")) << "finding creates nothing";
    EXPECT_EQ(nullptr, manager->getLayerOfState("missing"));
    manager->play("base", Handle<eng::AnimationEventListener>(), 0);
    manager->play("wave", Handle<eng::AnimationEventListener>(), 0);

    // A reference to the manager's own list, so layers made further down appear in it without
    // asking again.
    const auto& layers = manager->getLayers();
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(3, layers[0]->getIndex());
    EXPECT_EQ(layers[1].get(), layers[0]->getNext());
    EXPECT_EQ(nullptr, layers[1]->getNext());
    EXPECT_EQ(layers[0].get(), manager->getLayerOfState("wave"));

    // Layers are made for just the index asked for, negative ones included, without filling gaps,
    // and are inserted in descending order. The next links are renewed to match: 1 leads to 0 and
    // 0 to -2.
    manager->getLayer(-2);
    manager->getLayer(1);
    std::vector<int> order;
    for (const auto& layer : layers) order.push_back(layer->getIndex());
    EXPECT_EQ((std::vector<int>{3, 1, 0, -2}), order);
    EXPECT_EQ(layers[2].get(), layers[1]->getNext());
    EXPECT_EQ(layers[3].get(), layers[2]->getNext());

    manager->update(0.1f);
    EXPECT_FLOAT_EQ(4, x(0)) << "a full-weight upper layer hides the lower one";
}

TEST_F(AnimationManagerTest, UpdateIntervalGathersFrames) {
    manager->addState(holdState("walk", 1));
    AnimationState* walk = manager->play("walk", Handle<eng::AnimationEventListener>(), 0);
    manager->updateInterval = 0.1f;
    // The first update passes straight through. Later frames are saved until they reach 0.1: 0.04
    // and 0.08 do not, 0.12 does, so the fourth update moves time from 0.04 to 0.16 and the
    // seventh to 0.28. The whole sum is applied, so no time is lost.
    const float expected[] = {0.04f, 0.04f, 0.04f, 0.16f, 0.16f, 0.16f, 0.28f};
    for (float t : expected) {
        manager->update(0.04f);
        EXPECT_NEAR(t, walk->time, 1e-6f);
    }
}

TEST_F(AnimationManagerTest, JointsNoLayerAnimatesKeepTheirTransform) {
    // A clip driving joint 1 only.
    Handle<eng::AnimationChannel> channel(new eng::AnimationChannel("_jnt1", {0.0f}, {glm::vec3(7, 0, 0)},
                                                                    {glm::quat(1, 0, 0, 0)}));
    Handle<AnimationState> state(new AnimationState(
        "one", AnimationState::Loop,
        Handle<eng::AnimationClip>(new eng::AnimationClip("one", std::vector<Handle<eng::AnimationChannel> >{channel}))));
    manager->addState(state);
    pose->localTransforms[0] = eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0, 3, 0), glm::vec3(2));
    pose->localTransforms[1].scale = glm::vec3(4);
    manager->play("one", Handle<eng::AnimationEventListener>(), 0);
    manager->update(0.1f);
    EXPECT_EQ(glm::vec3(0, 3, 0), pose->localTransforms[0].translation);
    EXPECT_EQ(glm::vec3(7, 0, 0), pose->localTransforms[1].translation);
    EXPECT_EQ(glm::vec3(4), pose->localTransforms[1].scale) << "samples carry no scale";

    // No channel drives joint 2, so nothing resets it between updates and the adjustment is
    // applied to its own result: z goes from 0 to 1 to 2.
    manager->setJointAdjustment(2, eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0, 0, 1), glm::vec3(1)), true);
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(glm::vec3(0, 0, 2), pose->localTransforms[2].translation) << "an adjustment compounds where no layer writes";
}

TEST_F(AnimationLayerTest, CrossFadeToThePlayingStatePostsCanceledAndChangesNothing) {
    manager->addState(holdState("walk", 1));
    manager->play("walk", listener, 0);
    EXPECT_EQ(std::vector<std::string>{"started walk"}, deliver());
    const Handle<eng::AnimationPlayState> current = manager->getLayer(0)->getCurrent();

    testsupport::ScopedLogLevel level("com.corvane.eng.animation.AnimationLayer", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    // The call still returns the state, so the caller learns of the refusal from the canceled
    // event. That event is queued until the next dispatch, unlike the immediate cancel for an
    // unknown name.
    EXPECT_TRUE(manager->crossFade("walk", listener, 0.3f, 0));
    EXPECT_EQ(current.get(), manager->getLayer(0)->getCurrent().get());
    EXPECT_EQ(std::vector<std::string>{"canceled walk"}, deliver());
    EXPECT_TRUE(capture.contains("ignoring cross fade due to duplicate state walk"));

    // Playing it again is not refused: the old play state stops, a new one starts.
    manager->play("walk", listener, 0);
    EXPECT_NE(current.get(), manager->getLayer(0)->getCurrent().get());
    EXPECT_EQ((std::vector<std::string>{"finished walk", "started walk"}), deliver());

    // A clone may fade into the very state that plays.
    Handle<AnimationState> copy = manager->crossFadeClone("walk", listener, 0.3f, 1, 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), manager->getState("walk"));
    EXPECT_TRUE(manager->getLayer(0)->getCurrent()->isPlayingState(copy));
}

TEST_F(AnimationLayerTest, BlendLayersShareTheBudgetPerJoint) {
    Handle<AnimationState> base = holdState("base", 1);
    Handle<AnimationState> top = holdState("top", 5, 10, AnimationState::Loop, 1);
    manager->addState(base);
    manager->addState(top);
    manager->play("base", Handle<eng::AnimationEventListener>(), 0);
    manager->play("top", Handle<eng::AnimationEventListener>(), 0);

    // The upper layer takes its share first and the base gets the rest: at weight 0.25 a joint
    // lands on 0.25 * 5 + 0.75 * 1 = 2. Joint weights scale that share, so {1, 0, 1} leaves joint
    // 1 wholly to the base, at 1.
    const struct {
        float weight;
        std::vector<float> jointWeights;
        float expected[JOINTS];
    } cases[] = {
        {1.0f, {}, {5, 5, 5}},
        {1.0f, {1, 0, 1}, {5, 1, 5}},
        {0.25f, {}, {2, 2, 2}},
        {1.0f, {0}, {1, 5, 5}}, // shorter than the skeleton: the rest count as 1
        {0.0f, {}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        top->weight = c.weight;
        top->jointWeights = c.jointWeights;
        manager->update(0.1f);
        for (int j = 0; j < JOINTS; ++j) EXPECT_FLOAT_EQ(c.expected[j], x(j)) << "weight " << c.weight << " joint " << j;
    }

    // Additive composes onto the lower pose even at weight 0.
    top->blendMode = AnimationState::Additive;
    top->weight = 0.0f;
    manager->update(0.1f);
    for (int j = 0; j < JOINTS; ++j) EXPECT_FLOAT_EQ(6, x(j)) << j;
}

TEST_F(AnimationLayerTest, JointWeightsChangeByPrefixOverTime) {
    manager->addState(holdState("base", 1));
    manager->addState(holdState("top.wave", 5, 10, AnimationState::Loop, 1));
    manager->play("base", Handle<eng::AnimationEventListener>(), 0);
    manager->play("top.wave", Handle<eng::AnimationEventListener>(), 0);
    // The prefix matches top.wave. Joint 1 falls from weight 1 to 0 in 0.2 s, so after 0.1 s x is
    // 0.5 * 5 + 0.5 * 1 = 3.
    manager->setJointWeights("top", {1, 0, 1}, 0.2f);
    manager->update(0.1f);
    EXPECT_FLOAT_EQ(3, x(1)) << "halfway through the weight fade";
    manager->update(0.1f);
    EXPECT_FLOAT_EQ(1, x(1));
    EXPECT_FLOAT_EQ(5, x(0));
    // The state's name has to begin with the whole prefix, dot included, and "base" does not begin
    // with "base.".
    manager->setJointWeights("base.", {0, 0, 0}, 0);
    EXPECT_TRUE(manager->getState("base")->jointWeights.empty()) << "the prefix must match";
}

TEST_F(AnimationLayerTest, AFinishedOneShotOnAnUpperLayerFadesOutOverTwoTenths) {
    manager->addState(holdState("base", 1));
    // Two updates of 0.06 reach 0.12 and pass the clip's 0.1 s. The next update reports the end
    // and the one after it begins the fade, which is why x stays at 5 for a while.
    manager->addState(holdState("hit", 5, 0.1f, AnimationState::Once, 1));
    manager->play("base", Handle<eng::AnimationEventListener>(), 0);
    manager->play("hit", listener, 0);
    manager->update(0.06f);
    manager->update(0.06f); // passes the end: Finished, still shown
    EXPECT_FLOAT_EQ(5, x(0));
    EXPECT_EQ((std::vector<std::string>{"started hit", "finished hit"}), deliver());
    manager->update(0.05f); // reports Ended
    EXPECT_FLOAT_EQ(5, x(0));

    eng::AnimationLayer* top = manager->getLayer(1);
    manager->update(0.05f); // the fade-out starts from the frozen pose
    ASSERT_TRUE(dynamic_cast<eng::APSFadeOut*>(top->getCurrent().get()));
    EXPECT_FLOAT_EQ(4, x(0)); // 0.75 of 5 over 0.25 of 1
    // Half of the 0.2 s is gone: 0.5 * 5 + 0.5 * 1 = 3.
    manager->update(0.05f);
    EXPECT_FLOAT_EQ(3, x(0));
    manager->update(0.05f);
    // 0.15 + 0.06 = 0.21 completes the fade. The short update that follows is there to let the
    // layer drop the finished fade.
    manager->update(0.06f); // past 0.2 s: completed
    manager->update(0.01f);
    EXPECT_FALSE(top->getCurrent());
    EXPECT_FLOAT_EQ(1, x(0));
    EXPECT_TRUE(deliver().empty()) << "the fade-out posts nothing";
}

TEST_F(AnimationLayerTest, CrossFadesBlendFromAFrozenPose) {
    manager->addState(holdState("a", 2));
    manager->addState(holdState("b", 6));
    manager->addState(holdState("c", 10));

    // Onto an empty upper layer the cross-fade fades the layer's weight in.
    manager->addState(holdState("up", 9, 10, AnimationState::Loop, 1));
    manager->play("a", Handle<eng::AnimationEventListener>(), 0);
    manager->crossFade("up", Handle<eng::AnimationEventListener>(), 0.4f, 0);
    manager->update(0.1f);
    EXPECT_FLOAT_EQ(0.25f, manager->getLayer(1)->getCurrent()->getWeight());
    EXPECT_FLOAT_EQ(0.25f * 9 + 0.75f * 2, x(0));
    // Empties the upper layer so that the values checked next come from layer 0 alone.
    manager->getLayer(1)->stopAll();

    manager->crossFade("b", Handle<eng::AnimationEventListener>(), 0.4f, 0);
    manager->update(0.1f);
    EXPECT_FLOAT_EQ(0.75f * 2 + 0.25f * 6, x(0));

    // A fade issued during a fade starts from the earlier fade's target.
    manager->crossFade("c", Handle<eng::AnimationEventListener>(), 0.4f, 0);
    // The new fade is in place before the next update. It runs from b at 6, not from the blend of
    // 3 shown at that moment: halfway, x is 0.5 * 6 + 0.5 * 10 = 8, where a start from 3 would
    // give 6.5.
    auto* fade = dynamic_cast<eng::APSCrossFade*>(manager->getLayer(0)->getCurrent().get());
    ASSERT_TRUE(fade);
    std::ostringstream text;
    fade->print(text);
    EXPECT_EQ("[APSCrossFade: blendFrom=[APSPlay: b] blendTo=[APSPlay: c]]", text.str());
    manager->update(0.2f);
    EXPECT_FLOAT_EQ(8, x(0));
    // 0.2 + 0.3 passes the 0.4 s, and the blend stops at its target, so x is 10 and does not
    // overshoot.
    manager->update(0.3f); // completed
    EXPECT_FLOAT_EQ(10, x(0));
    manager->update(0.1f); // the target takes over
    EXPECT_TRUE(dynamic_cast<eng::APSPlay*>(manager->getLayer(0)->getCurrent().get()));
    EXPECT_FLOAT_EQ(10, x(0));
}

TEST_F(AnimationLayerTest, StopAllAndStopFadeReportWhatTheyEnd) {
    Handle<AnimationState> walk = holdState("walk", 1);
    Handle<AnimationState> run = holdState("run", 2);
    // The test works on the layer directly, with states that were never added to the manager.
    eng::AnimationLayer* layer = manager->getLayer(0);
    layer->play(walk, listener);
    layer->queueCrossFade(0.2f, run, listener, 0);
    EXPECT_EQ(1u, layer->getQueueLength()) << "without interrupt the fade waits";
    deliver();

    layer->stopAll();
    EXPECT_EQ((std::vector<std::string>{"canceled run", "finished walk"}), deliver());
    EXPECT_FALSE(layer->getCurrent());
    EXPECT_FALSE(layer->getPrevious());
    manager->update(0.1f);
    EXPECT_FALSE(layer->getCurrent()) << "no fade-out follows";

    testsupport::ScopedLogLevel level("com.corvane.eng.animation.AnimationLayer", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    // walk plays without a listener here, so an empty log later shows that removing run told its
    // listener nothing.
    layer->play(walk, Handle<eng::AnimationEventListener>());
    layer->queueCrossFade(0.2f, run, listener, 0);
    layer->stopFade("run");
    EXPECT_EQ(0u, layer->getQueueLength());
    EXPECT_FALSE(capture.contains("ignoring stopFade")) << "a queued name is removed silently";
    layer->stopFade("swim");
    EXPECT_TRUE(capture.contains("ignoring stopFade to `swim' as it is not playing"));
    deliver();
    EXPECT_TRUE(listener->log.empty()) << "a removed play state is not canceled";

    // For the state that is playing, stopFade acts at once: a fade-out replaces the current play
    // state and walk is marked as not playing, before another update runs.
    layer->stopFade("walk");
    EXPECT_TRUE(dynamic_cast<eng::APSFadeOut*>(layer->getCurrent().get()));
    EXPECT_FALSE(walk->playing);
}

} // namespace animmanagertest
