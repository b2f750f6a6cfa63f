// Animation channels, clips, states and their events.
#include <eng/AnimationClip>
#include <eng/AnimationEvent>
#include <eng/AnimationState>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>

#include "support/CaptureAppender.h"
#include "support/EngSupport.h"

#include <IceUtil/Exception.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

namespace IO = eng::IO;
using eng::Handle;

using testsupport::floats;

// Builds a channel asset from flat lists: three translation floats and four rotation floats, w
// first, per entry in times. The lengths are not checked against each other here, so a test can
// hand over buffers that are too short.
IO::AnimationChannelPtr ioChannel(const std::string& name, std::vector<float> times, std::vector<float> translations,
                                  std::vector<float> rotations) {
    return new IO::AnimationChannel(name, times, floats(translations), IceUtil::None, floats(rotations));
}

// Joint 0 moving from x = 0 at t = 0 to x = 2 at t = 1, turning 90 degrees about z.
Handle<eng::AnimationChannel> moveAndTurn() {
    // Half of 90 degrees is 45, and its sine and cosine are both sqrt(0.5), so (s, 0, 0, s) with w
    // first is the quarter turn about z.
    const float s = std::sqrt(0.5f);
    return eng::createAnimationChannel(ioChannel("_jnt0", {0, 1}, {0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, s, 0, 0, s}));
}

// Records deliveries as text: "finished walk", "keyframe walk hit".
struct Recorder : public eng::AnimationEventListener {
    void animationStarted(const Handle<eng::AnimationState>& s) override { log.push_back("started " + s->name); }
    void animationFinished(const Handle<eng::AnimationState>& s) override { log.push_back("finished " + s->name); }
    void animationCanceled(const Handle<eng::AnimationState>& s) override {
        // The state may be a null handle here: a cancel can be posted without one, and it is then
        // recorded as "-".
        log.push_back("canceled " + (s ? s->name : std::string("-")));
    }
    void keyframeReached(const Handle<eng::AnimationState>& s, const std::string& name) override {
        log.push_back("keyframe " + s->name + " " + name);
    }
    // Holds the deliveries in the order they were made, so comparing the whole vector checks order
    // and count together.
    std::vector<std::string> log;
};

// The name must start with "_jnt", and the digits after it are read up to the first other
// character, so "_jnt3x" gives 3 and a bare "_jnt" gives 0. Without the prefix, with a minus sign
// or with a number as large as 99999 the result is -1, which means no joint.
TEST(AnimationChannel, JointNumberComesFromTheJntPrefix) {
    const struct {
        const char* name;
        int joint;
    } cases[] = {{"_jnt7", 7}, {"_jnt12", 12}, {"_jnt", 0}, {"_jnt3x", 3}, {"root", -1},
                 {"jnt7", -1}, {"_jnt-3", -1}, {"_jnt99999", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(c.joint, eng::AnimationChannel::jointFromName(c.name)) << c.name;
}

TEST(AnimationChannel, KeysReorderRotationsAndDropWhatTheBuffersLack) {
    Handle<eng::AnimationChannel> channel = eng::createAnimationChannel(
        ioChannel("_jnt1", {0, 0.5f, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 0, 0, 0, 0.5f, 0.1f, 0.2f, 0.3f, 0, 0, 0, 1}));
    ASSERT_EQ(3u, channel->getKeyCount());
    EXPECT_EQ(glm::vec3(7, 8, 9), channel->getTranslations()[2]);
    EXPECT_EQ(glm::quat(1, 0, 0, 0), channel->getRotations()[0]) << "stored w first: identity";
    EXPECT_EQ(glm::quat(0.5f, 0.1f, 0.2f, 0.3f), channel->getRotations()[1]);

    testsupport::ScopedLogLevel level("com.corvane.eng.animation", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // Three times meet six translation floats, which is two keys, and ten rotation floats, which
    // is two and a half. Only whole keys present in all three lists count, so two remain and the
    // last time becomes 0.5 instead of 1.
    Handle<eng::AnimationChannel> shortOne =
        eng::createAnimationChannel(ioChannel("_jnt1", {0, 0.5f, 1}, {1, 2, 3, 4, 5, 6}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(2u, shortOne->getKeyCount());
    EXPECT_EQ(0.5f, shortOne->getLastTime());
    EXPECT_TRUE(capture.contains("2 kept"));

    // A null asset is an error for the caller, unlike short buffers, which only cost keys and a
    // warning.
    EXPECT_THROW(eng::createAnimationChannel(IO::AnimationChannelPtr()), IceUtil::NullHandleException);
}

TEST(AnimationClip, LengthJointsAndSamplingAcrossTheKeys) {
    // This channel supplies both maxima of the clip: its last key is at 1.5, while moveAndTurn
    // ends at 1, and it drives joint 3, while the other drives joint 0.
    Handle<eng::AnimationChannel> late = eng::createAnimationChannel(ioChannel("_jnt3", {0, 1.5f}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0}));
    eng::AnimationClip clip("walk", {moveAndTurn(), late});
    EXPECT_EQ(1.5f, clip.getMaxTime());
    EXPECT_EQ(3, clip.getMaxJoint());
    std::ostringstream printed;
    clip.print(printed);
    EXPECT_EQ("AnimationClip [channel count=2, max time=1.5]", printed.str());

    const float s = std::sqrt(0.5f);
    // Between keys, x runs linearly from 0 to 2. The rotation expected at 0.5 is the normalised
    // sum of the end rotations, (1, 0, 0, 0) + (s, 0, 0, s), which is a 45 degree turn.
    const struct {
        float time;
        float x;
        glm::quat rotation;
    } cases[] = {
        {-1.0f, 0.0f, glm::quat(1, 0, 0, 0)}, // before the first key: the first key
        {0.0f, 0.0f, glm::quat(1, 0, 0, 0)},
        {0.5f, 1.0f, glm::normalize(glm::quat(1 + s, 0, 0, s))},
        {1.0f, 2.0f, glm::quat(s, 0, 0, s)},  // at the last key
        {5.0f, 2.0f, glm::quat(s, 0, 0, s)},  // after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Joints count from 0, so a highest joint of 3 needs four slots. Each case gets a fresh
        // sample because the key search starts from the cursor kept in it, and a cursor left by a
        // later time would change the result.
        eng::PoseSample sample(clip.getMaxJoint() + 1);
        sample.time = c.time;
        clip.sample(sample);
        ASSERT_TRUE(sample.joints[0].set);
        // No channel drives joint 1, so sampling must leave its slot marked as unset.
        EXPECT_FALSE(sample.joints[1].set);
        EXPECT_NEAR(c.x, sample.joints[0].translation.x, 1e-6);
        // A turn about z has no x or y part, so w and z describe it fully.
        EXPECT_NEAR(c.rotation.w, sample.joints[0].rotation.w, 1e-6);
        EXPECT_NEAR(c.rotation.z, sample.joints[0].rotation.z, 1e-6);
    }
}

TEST(AnimationClip, ChannelsThatCannotBePlayedAreSkipped) {
    testsupport::ScopedLogLevel level("com.corvane.eng.animation", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // Only joints 5 and 1 come out of this asset: "root" has no joint number and "_jnt2" has no
    // keys. Each of the two is dropped with its own warning while the rest of the clip still
    // loads.
    IO::AnimationClipPtr asset = new IO::AnimationClip(
        "odd", {ioChannel("root", {0}, {1, 1, 1}, {1, 0, 0, 0}), ioChannel("_jnt2", {}, {}, {}),
                ioChannel("_jnt5", {0}, {5, 5, 5}, {1, 0, 0, 0}), ioChannel("_jnt1", {0}, {1, 0, 0}, {1, 0, 0, 0})});
    Handle<eng::AnimationClip> clip = eng::createAnimationClip(asset);
    EXPECT_EQ(5, clip->getMaxJoint());
    EXPECT_TRUE(capture.contains("channel root drives no joint"));
    EXPECT_TRUE(capture.contains("channel _jnt2 has no keys"));

    // A sample too small for joint 5 takes the channels that fit.
    eng::PoseSample sample(3);
    clip->sample(sample);
    // The sample holds joints 0 to 2. Joint 0 stays unset since "root" did not fall back to it,
    // joint 2 since its channel was dropped, and joint 5 has no slot.
    EXPECT_FALSE(sample.joints[0].set);
    EXPECT_TRUE(sample.joints[1].set);
    EXPECT_FALSE(sample.joints[2].set);

    // A null channel in the list throws, where a channel that merely cannot be played is skipped.
    IO::AnimationClipPtr withNull = new IO::AnimationClip("n", {IO::AnimationChannelPtr()});
    EXPECT_THROW(eng::createAnimationClip(withNull), IceUtil::NullHandleException);
}

TEST(AnimationClip, KeySearchRunsForwardFromTheCursor) {
    // Each key's x equals its time, so the expected x can be read straight from the sample time.
    eng::AnimationClip clip("c", {eng::createAnimationChannel(
                                     ioChannel("_jnt0", {0, 1, 2, 3}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0},
                                               {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}))});
    eng::PoseSample sample(1);
    // 2.5 lies between the keys at 2 and 3, so the search stops with the cursor on key 2.
    sample.time = 2.5f;
    clip.sample(sample);
    EXPECT_EQ(2u, sample.joints[0].keyCursor);
    EXPECT_FLOAT_EQ(2.5f, sample.joints[0].translation.x);
    // Going back without a wrap keeps the cursor: the value extrapolates from key 2.
    sample.time = 0.5f;
    clip.sample(sample);
    EXPECT_EQ(2u, sample.joints[0].keyCursor);
    // From key 2 the factor is (0.5 - 2) / (3 - 2) = -1.5, and 2 - 1.5 * 1 = 0.5. On this straight
    // track that equals the interpolated value, so it is the cursor check above that shows no
    // search backwards took place.
    EXPECT_FLOAT_EQ(0.5f, sample.joints[0].translation.x);
}

TEST(AnimationBlend, ShorterArcAdditiveAndUnnormalisedWeights) {
    glm::vec3 t;
    glm::quat q;
    const glm::quat a(1, 0, 0, 0);
    const glm::quat minusA(-1, 0, 0, 0); // the same rotation, opposite sign
    // The weights 1 and 1 are divided by their sum, giving (0 + 4) / 2 = 2. Adding a and minusA
    // directly would give a zero quaternion, so one of them has to change sign before the blend.
    eng::blendJointTransforms(glm::vec3(0), glm::vec3(4, 0, 0), eng::JointBlend, a, minusA, 1, 1, t, q);
    EXPECT_EQ(glm::vec3(2, 0, 0), t);
    EXPECT_NEAR(1.0f, std::fabs(q.w), 1e-6) << "no collapse through zero";

    // Weights that sum to zero are used as they are.
    eng::blendJointTransforms(glm::vec3(1, 0, 0), glm::vec3(3, 0, 0), eng::JointBlend, a, a, 1, -1, t, q);
    EXPECT_EQ(glm::vec3(-2, 0, 0), t);

    const float s = std::sqrt(0.5f);
    const glm::quat quarter(s, 0, 0, s); // 90 degrees about z
    // The additive mode ignores the weights, which are both 0 here. The second translation is
    // turned by the first rotation and then added, (1, 0, 0) + (0, 1, 0), and the two quarter
    // turns multiply to a half turn.
    eng::blendJointTransforms(glm::vec3(1, 0, 0), glm::vec3(1, 0, 0), eng::JointAdditive, quarter, quarter, 0, 0, t, q);
    EXPECT_NEAR(1.0f, t.x, 1e-6);
    EXPECT_NEAR(1.0f, t.y, 1e-6);
    EXPECT_NEAR(1.0f, q.z, 1e-6) << "180 degrees about z";
}

// Gives a state that is already playing, on a clip whose keys lie at 0 and at length. The events
// are added latest first, so tests that expect them in time order also check that addEvent sorts.
Handle<eng::AnimationState> stateWithEvents(int wrapMode, float length) {
    Handle<eng::AnimationChannel> channel =
        eng::createAnimationChannel(ioChannel("_jnt0", {0, length}, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0}));
    Handle<eng::AnimationClip> clip(new eng::AnimationClip("clip", {channel}));
    Handle<eng::AnimationState> state(new eng::AnimationState("walk", wrapMode, clip));
    state->addEvent(0.8f, "hit");
    state->addEvent(0.2f, "swing");
    state->addEvent(0.0f, "start");
    state->playing = true;
    return state;
}

TEST(AnimationState, LoopingWrapsAndReportsKeyframesInTimeOrder) {
    Handle<eng::AnimationState> state = stateWithEvents(eng::AnimationState::Loop, 1.0f);
    eng::AnimationEventManager events;
    Handle<Recorder> recorder(new Recorder);
    eng::PoseSample sample(1);
    // Set to a value other than 0 so that the reset on the wrap can be seen.
    sample.joints[0].keyCursor = 1;

    // From 0 to 0.5 the state passes "start" at 0.0 and "swing" at 0.2. The next step reaches 1.1
    // and wraps to 0.1, passing "hit" at 0.8 and then "start" again; the last one ends at 0.25 and
    // passes "swing".
    EXPECT_TRUE(state->update(0.5f, &events, recorder, sample));
    EXPECT_TRUE(state->update(0.6f, &events, recorder, sample));
    EXPECT_NEAR(0.1f, state->time, 1e-6);
    EXPECT_EQ(0u, sample.joints[0].keyCursor) << "cursors restart on a wrap";
    EXPECT_TRUE(state->update(0.15f, &events, recorder, sample));
    // update only queues events; the recorder hears nothing until this call.
    events.dispatchEvents();
    EXPECT_EQ(std::vector<std::string>({"keyframe walk start", "keyframe walk swing", "keyframe walk hit",
                                        "keyframe walk start", "keyframe walk swing"}),
              recorder->log);

    Handle<eng::AnimationState> long_ = stateWithEvents(eng::AnimationState::Loop, 1.0f);
    // One step may cover more than one round: 2.25 leaves 0.25 after two. The event manager may be
    // null, and the sample receives the wrapped time.
    long_->update(2.25f, nullptr, recorder, sample);
    EXPECT_FLOAT_EQ(0.25f, long_->time);
    EXPECT_FLOAT_EQ(0.25f, sample.time);
}

TEST(AnimationState, OnceFinishesOnceClampNeverAndStopRewinds) {
    eng::AnimationEventManager events;
    Handle<Recorder> recorder(new Recorder);
    eng::PoseSample sample(1);

    Handle<eng::AnimationState> once = stateWithEvents(eng::AnimationState::Once, 1.0f);
    // Without keyframe events the log can hold only the state's own start and finish reports.
    once->events.clear();
    EXPECT_TRUE(once->update(0.9f, &events, recorder, sample));
    // 0.9 + 0.2 passes the end, so the time is held at 1.0 and Finished is queued. The update
    // after it returns false as well but must not queue a second one.
    EXPECT_FALSE(once->update(0.2f, &events, recorder, sample));
    EXPECT_FALSE(once->update(0.2f, &events, recorder, sample));
    EXPECT_EQ(1.0f, once->time);
    // The state has already finished, so stopping it rewinds the time and reports nothing more.
    once->stop(&events, recorder);
    EXPECT_EQ(0.0f, once->time);
    events.dispatchEvents();
    EXPECT_EQ(std::vector<std::string>({"finished walk"}), recorder->log);

    Handle<eng::AnimationState> clamp = stateWithEvents(eng::AnimationState::Clamp, 1.0f);
    clamp->events.clear();
    // A clamped state holds its last pose and keeps returning true, so only stop ends it.
    EXPECT_TRUE(clamp->update(5.0f, &events, recorder, sample));
    EXPECT_EQ(1.0f, clamp->time);
    clamp->stop(&events, recorder); // stopping a playing state reports Finished, not Canceled
    EXPECT_EQ(0.0f, clamp->time);

    Handle<eng::AnimationState> loop = stateWithEvents(eng::AnimationState::Loop, 1.0f);
    loop->update(0.4f, nullptr, recorder, sample);
    loop->stop(nullptr, recorder);
    EXPECT_FLOAT_EQ(0.4f, loop->time) << "a looping state resumes where it stopped";

    Handle<eng::AnimationState> unknown = stateWithEvents(-1, 1.0f);
    EXPECT_FALSE(unknown->update(2.0f, nullptr, recorder, sample)) << "a mode out of range stops like Once";

    events.dispatchEvents();
    EXPECT_EQ("finished walk", recorder->log.back());
    // Events that arise during suspension are dropped, not kept for later: the finish of this
    // update must not be pending once suspension ends.
    events.setSuspended(true);
    Handle<eng::AnimationState> quiet = stateWithEvents(eng::AnimationState::Once, 1.0f);
    quiet->update(2.0f, &events, recorder, sample);
    events.setSuspended(false);
    quiet->playing = true;
    // The state is at its end again, but with a null listener there is nobody to tell, so nothing
    // is queued this time either.
    quiet->update(0.0f, &events, Handle<eng::AnimationEventListener>(), sample);
    EXPECT_EQ(0u, events.pendingCount());
}

TEST(AnimationState, CurrentTimeSkipsEarlierEventsAndWeightsFade) {
    Handle<eng::AnimationState> state = stateWithEvents(eng::AnimationState::Once, 1.0f);
    // In time order the events are at 0.0, 0.2 and 0.8. The cursor moves past those strictly
    // before the new time, which is only the first.
    state->setCurrentTime(0.2f);
    EXPECT_EQ(1u, state->eventCursor) << "the event at exactly 0.2 still fires";

    state->jointWeights = {0.0f};
    // The target has two weights and the state has one, so the missing weight is filled in as 1
    // before the fade starts.
    state->setJointWeightTarget({1.0f, 0.0f}, 2.0f);
    EXPECT_EQ(std::vector<float>({0.0f, 1.0f}), state->jointWeights);
    // The fade runs on in update even when the state is not playing.
    state->playing = false;
    eng::PoseSample sample(1);
    state->update(0.5f, nullptr, Handle<eng::AnimationEventListener>(), sample);
    // 0.5 of 2 seconds is a quarter of the way: 0 towards 1 gives 0.25 and 1 towards 0 gives 0.75.
    // The remaining 1.5 seconds then land exactly on the target.
    EXPECT_FLOAT_EQ(0.25f, state->jointWeights[0]);
    EXPECT_FLOAT_EQ(0.75f, state->jointWeights[1]);
    state->update(1.5f, nullptr, Handle<eng::AnimationEventListener>(), sample);
    EXPECT_EQ(std::vector<float>({1.0f, 0.0f}), state->jointWeights);
    EXPECT_EQ(0.0f, state->jointWeightFadeTime);
}

TEST(AnimationState, BuiltFromAnAssetWithSortedKeyframes) {
    IO::AnimationClipPtr clip = new IO::AnimationClip(
        "c", {ioChannel("_jnt0", {0, 2}, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0})});
    IO::KeyframeSeq keyframes = {IO::Keyframe{0.8f, "hit"}, IO::Keyframe{0.2f, "swing"}};
    IO::AnimationStatePtr asset =
        new IO::AnimationState("attack.2", 0.5f, 2, clip, IO::Loop, IO::Additive, keyframes, {1, 0});
    Handle<eng::AnimationState> state = eng::createAnimationState(asset);
    EXPECT_EQ("attack.2", state->name);
    EXPECT_EQ(2.0f, state->length);
    EXPECT_EQ(0.5f, state->weight);
    EXPECT_EQ(2, state->layer);
    EXPECT_EQ(eng::AnimationState::Loop, state->wrapMode);
    EXPECT_EQ(eng::AnimationState::Additive, state->blendMode);
    ASSERT_EQ(2u, state->events.size());
    EXPECT_EQ("swing", state->events[0].name);
    EXPECT_EQ("hit", state->events[1].name);
    EXPECT_EQ(std::vector<float>({1, 0}), state->jointWeights);

    // The clone has its own settings and events but shares the clip, so a change to the clip would
    // show in both states.
    Handle<eng::AnimationState> copy = state->clone();
    EXPECT_EQ(state->clip.get(), copy->clip.get());
    EXPECT_EQ(2, copy->layer);
    EXPECT_EQ(2u, copy->events.size());

    std::ostringstream printed;
    Handle<eng::AnimationState> fresh(new eng::AnimationState("idle", 0, copy->clip));
    fresh->print(printed);
    EXPECT_NE(std::string::npos, printed.str().find(" name:idle layer: 0 weight: 1 wrapMode: 0 speed: 1 blendMode: 0 "
                                                    "time: 0 length: 2 playing: 0]"))
        << printed.str();

    asset->clip = 0;
    EXPECT_THROW(eng::createAnimationState(asset), IceUtil::NullHandleException);
}

TEST(AnimationEventManager, DeliversInOrderAndDefersEventsPostedWhileDelivering) {
    eng::AnimationEventManager events;
    events.dispatchEvents(); // nothing queued: nothing happens

    struct Chaining : Recorder {
        eng::AnimationEventManager* events = nullptr;
        // Posts from inside a delivery, which is the case where the queue grows while the manager
        // is working through it.
        void animationFinished(const Handle<eng::AnimationState>& s) override {
            Recorder::animationFinished(s);
            events->post(eng::AnimationEvent{eng::Started, Handle<eng::AnimationEventListener>(this), s, ""});
        }
    };
    Handle<Chaining> listener(new Chaining);
    // Must be set before the first dispatch, as animationFinished posts through this pointer.
    listener->events = &events;
    // A state without a clip is enough here, since it is only named in events and never updated.
    Handle<eng::AnimationState> state(new eng::AnimationState("a", 0, Handle<eng::AnimationClip>()));
    events.post(eng::AnimationEvent{eng::KeyframeReached, listener, state, "k"});
    events.post(eng::AnimationEvent{eng::Finished, listener, state, ""});
    events.postCanceled(Handle<eng::AnimationEventListener>(), state); // no listener: not posted
    events.postCanceled(listener, Handle<eng::AnimationState>());
    events.dispatchEvents();
    EXPECT_EQ(std::vector<std::string>({"keyframe a k", "finished a", "canceled -"}), listener->log);
    // The Started event posted during delivery waits for the next dispatch. A listener that
    // answers each event with another therefore cannot keep one dispatch running for ever.
    EXPECT_EQ(1u, events.pendingCount());
    events.dispatchEvents();
    EXPECT_EQ("started a", listener->log.back());
}

} // namespace
