// The source pool with sounds and foley that only follow the pool's calls, a timer stepped by hand,
// and sources on OpenAL's null driver: who gets the few sources, the duck fade, and the refill
// task that runs only while something streams.
#include "ManualTimer.h"
#include "OpenALFixture.h"

#include "audio/al/SourcePool.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <stdexcept>

using namespace GameClient::OpenAL;

namespace {

// Shared by both fakes, so one table or assertion can name either's state. PoolSound uses the
// first three; WAITING belongs to a foley that has lost its source, or that a test has put there
// by hand.
enum State { STOPPED, PENDING, PLAYING, WAITING };

// Starts PENDING and leaves that state through start() or abandon(). It keeps the last duck factor
// it was given, so a test can compare it with the pool's own.
class PoolSound : public PooledSound {
public:
    PoolSound() : state(PENDING), startOk(true), duckFactor(1.0f), refreshed(0) {}
    bool isPending() override { return state == PENDING; }
    // A refused start keeps no reference to the source and reports false, which leaves the pool
    // holding a source it has to put back among the free ones.
    bool start(float duck, const SourcePtr& s) override {
        if (!startOk) {
            state = STOPPED;
            return false;
        }
        duckFactor = duck;
        source = s;
        state = PLAYING;
        return true;
    }
    // False for a PENDING sound as well as a stopped one, so the answer means "finished" only once
    // the sound has been started.
    bool update(float) override { return state == PLAYING; }
    void abandon() override { state = STOPPED; }
    eng::Handle<AudioStreamPlayer> getStreamPlayer() override { return eng::Handle<AudioStreamPlayer>(); }
    // Ignored unless playing: the recorded factor then comes either from start() or from a fade
    // that reached a sounding source.
    void duck(float factor) override {
        if (state == PLAYING) duckFactor = factor;
    }
    void refreshGain() override { ++refreshed; }

    State state;
    bool startOk;
    float duckFactor;
    int refreshed;
    SourcePtr source;
};

class PoolFoley : public PooledFoley {
public:
    PoolFoley(float distance2, bool looping) : state(PENDING), distance2(distance2), looping(looping), gain(-1.0f) {}
    // Sorts itself into the pool's lists for this frame: PENDING and WAITING ask for a source,
    // PLAYING offers the one it has. A stopped foley enters neither list and returns false. The
    // delta and the listener are ignored, since the distance is fixed by the constructor.
    bool update(float, const glm::vec3&, std::vector<PooledFoley*>& held, std::vector<PooledFoley*>& waiting) override {
        if (state == PENDING || state == WAITING) waiting.push_back(this);
        if (state == PLAYING) held.push_back(this);
        return state != STOPPED;
    }
    float getDistance2() override { return distance2; }
    bool isLooping() override { return looping; }
    bool start(float, const SourcePtr& s) override {
        source = s;
        state = PLAYING;
        return true;
    }
    // Gives up the source to a closer claimant. A loop goes to WAITING and so asks again at its
    // next update, while a one-shot is STOPPED for good. The member is cleared before returning,
    // so the source is not left with two owners. A foley that is not playing has nothing to give
    // and returns an empty pointer.
    SourcePtr grab() override {
        if (state != PLAYING) return SourcePtr();
        state = looping ? WAITING : STOPPED;
        SourcePtr given = source;
        source = nullptr;
        return given;
    }
    void stop() override { state = STOPPED; }
    eng::Handle<AudioStreamPlayer> getStreamPlayer() override { return eng::Handle<AudioStreamPlayer>(); }
    void applyGain(float factor) override {
        if (state == PLAYING) gain = factor;
    }

    State state;
    float distance2;
    bool looping;
    float gain;
    SourcePtr source;
};

// Refilled `updates` times, then done; throws instead when asked to.
class PoolChannel : public PooledChannel {
public:
    // PoolChannel(3) answers true, true, false over three calls. With `throws` set the first call
    // still succeeds and the second one throws.
    explicit PoolChannel(int updates, bool throws = false) : left(updates), throws(throws), calls(0) {}
    bool update() override {
        // Counted before the throw, so a failing refill shows up in `calls` too.
        ++calls;
        if (throws && calls > 1) throw std::runtime_error("decoder broke");
        return --left > 0;
    }
    int left;
    bool throws;
    int calls;
};

class SourcePoolTest : public audiotest::OpenALTest {
protected:
    // Each pool gets a fresh timer, and `timer` refers to the one made last. Zero sources is
    // enough for the channel tests, because channels take none from the pool.
    eng::Handle<SourcePool> makePool(int sources) {
        timer = new audiotest::ManualTimer;
        return new SourcePool(genSources(sources), timer);
    }
    eng::Handle<audiotest::ManualTimer> timer;
    const glm::vec3 listener{0.0f, 0.0f, 0.0f};
};

TEST_F(SourcePoolTest, DuckFadesLinearlyAndReachesItsTarget) {
    eng::Handle<SourcePool> pool = makePool(4);
    eng::Handle<PoolSound> sound(new PoolSound);
    pool->addSound(sound);
    // A zero step starts the sound without moving any fade, so it is already playing at factor 1
    // when the fade begins.
    pool->update(0.0f, listener);
    ASSERT_EQ(PLAYING, sound->state);

    pool->fadeDuck(0.2f, 0.5f);
    // From 1.0 to 0.2 in 0.5 s: after 0.25 s half of the 0.8 is gone, giving 0.6, and after 0.5 s
    // it is 0.2. The third step runs past the end and must not overshoot.
    const struct {
        float step, factor;
    } steps[] = {{0.25f, 0.6f}, {0.25f, 0.2f}, {0.25f, 0.2f}};
    for (const auto& s : steps) {
        pool->update(s.step, listener);
        EXPECT_NEAR(s.factor, pool->getDuckFactor(), 1e-6f);
        EXPECT_NEAR(s.factor, sound->duckFactor, 1e-6f) << "playing sounds follow the fade";
    }
    pool->fadeDuck(0.2f, 0.5f);
    pool->update(0.1f, listener);
    EXPECT_FLOAT_EQ(0.2f, pool->getDuckFactor()) << "a fade to where it is stays put";
    pool->fadeDuck(1.0f, 0.5f);
    pool->update(0.5f, listener);
    EXPECT_FLOAT_EQ(1.0f, pool->getDuckFactor());
}

TEST_F(SourcePoolTest, TwoPendingSoundsAndOneSourceLeaveTheSecondStopped) {
    eng::Handle<SourcePool> pool = makePool(1);
    eng::Handle<PoolSound> a(new PoolSound), b(new PoolSound);
    pool->addSound(a);
    pool->addSound(b);
    // Adding the same sound twice must neither start it twice nor count it twice.
    pool->addSound(a);
    pool->update(0.016f, listener);

    // Set order is address order.
    PoolSound* first = a.get() < b.get() ? a.get() : b.get();
    PoolSound* second = first == a.get() ? b.get() : a.get();
    EXPECT_EQ(PLAYING, first->state);
    EXPECT_EQ(STOPPED, second->state);
    EXPECT_EQ(1u, pool->getSoundCount());
}

TEST_F(SourcePoolTest, AFailedStartGivesTheSourceBack) {
    eng::Handle<SourcePool> pool = makePool(1);
    eng::Handle<PoolSound> sound(new PoolSound);
    sound->startOk = false;
    pool->addSound(sound);
    pool->update(0.016f, listener);
    EXPECT_EQ(0u, pool->getSoundCount());
    // Without the source coming back here, each failed start would shrink the pool by one for
    // good.
    EXPECT_EQ(1u, pool->getFreeSourceCount());
}

// Distances are squared: 400, 100 and 25 stand for 20, 10 and 5 units. The second row is the
// boundary, where an equal distance is enough to steal.
TEST_F(SourcePoolTest, AWaitingFoleyTakesTheSourceOfOneAtLeastAsFarAway) {
    const struct {
        float holder, requester;
        bool looping, stolen;
        State requesterAfter;
    } cases[] = {
        {400.0f, 100.0f, false, true, PLAYING},
        {100.0f, 100.0f, false, true, PLAYING},
        {25.0f, 100.0f, false, false, STOPPED}, // a one-shot that finds no source is dropped
        {25.0f, 100.0f, true, false, WAITING},  // a loop asks again next frame
    };
    for (const auto& c : cases) {
        eng::Handle<SourcePool> pool = makePool(1);
        eng::Handle<PoolFoley> holder(new PoolFoley(c.holder, false));
        pool->addFoley(holder);
        pool->update(0.016f, listener);
        ASSERT_EQ(PLAYING, holder->state);

        eng::Handle<PoolFoley> requester(new PoolFoley(c.requester, c.looping));
        // Set before the foley is added, so its first update already puts it among those waiting
        // for a source.
        requester->state = WAITING;
        pool->addFoley(requester);
        pool->update(0.016f, listener);
        // The holder is a one-shot in each row, so losing its source leaves it STOPPED rather than
        // WAITING.
        EXPECT_EQ(c.stolen ? STOPPED : PLAYING, holder->state) << c.holder << " against " << c.requester;
        EXPECT_EQ(c.requesterAfter, requester->state) << c.holder << " against " << c.requester;
    }
}

TEST_F(SourcePoolTest, APendingSoundTakesTheSourceOfTheFarthestFoley) {
    eng::Handle<SourcePool> pool = makePool(2);
    eng::Handle<PoolFoley> near(new PoolFoley(25.0f, false)), far(new PoolFoley(400.0f, true));
    pool->addFoley(near);
    pool->addFoley(far);
    pool->update(0.016f, listener);
    // Both sources must be taken, or the sound would simply get a free one and nothing would be
    // stolen.
    ASSERT_EQ(0u, pool->getFreeSourceCount());

    eng::Handle<PoolSound> sound(new PoolSound);
    pool->addSound(sound);
    pool->update(0.016f, listener);
    EXPECT_EQ(PLAYING, sound->state);
    EXPECT_EQ(PLAYING, near->state);
    EXPECT_EQ(WAITING, far->state) << "a stolen loop waits for another source";
}

TEST_F(SourcePoolTest, ASourceComesBackResetBeforeAnyoneGetsItAgain) {
    eng::Handle<SourcePool> pool = makePool(1);
    std::vector<unsigned> buffer = genBuffers(1);
    std::vector<short> silence(4410, 0);
    // 4410 mono samples of two bytes at 44100 Hz make 0.1 s of silence, enough to put the source
    // into a real playing state.
    alBufferData(buffer[0], AL_FORMAT_MONO16, silence.data(), static_cast<ALsizei>(silence.size() * 2), 44100);
    SourcePtr source = pool->acquireSource();
    ASSERT_TRUE(source);
    // An exhausted pool hands out an empty pointer.
    EXPECT_FALSE(pool->acquireSource());
    alSourcei(source->getName(), AL_BUFFER, static_cast<ALint>(buffer[0]));
    source->play();

    pool->releaseSource(source);
    // OpenAL refuses to change the buffer of a playing source, so it has to be stopped before the
    // buffer can be detached. AL_INITIAL asks for more than a stop, which would leave AL_STOPPED.
    EXPECT_EQ(0, sourceInt(source->getName(), AL_BUFFER));
    EXPECT_EQ(AL_INITIAL, sourceInt(source->getName(), AL_SOURCE_STATE));
    EXPECT_EQ(source.get(), pool->acquireSource().get());
}

TEST_F(SourcePoolTest, TheRefillTaskRunsOnlyWhileSomethingStreams) {
    eng::Handle<SourcePool> pool = makePool(0);
    eng::Handle<PoolChannel> channel(new PoolChannel(3));
    pool->addChannel(channel);
    EXPECT_EQ(0, channel->calls) << "handed over to the timer thread, not run by the caller";
    // Advancing by nothing runs what is already due, here the first refill that addChannel()
    // handed over.
    timer->advance(0);
    EXPECT_EQ(1, channel->calls) << "refilled once when added";
    EXPECT_TRUE(pool->isStreaming());
    EXPECT_EQ(1u, timer->repeatedCount());

    timer->advance(100);
    EXPECT_EQ(2, channel->calls);
    timer->advance(100);
    // The third call returns false, so the channel is dropped in this run and the repeating task
    // goes with it.
    EXPECT_EQ(3, channel->calls);
    EXPECT_FALSE(pool->isStreaming()) << "the run that emptied the lists cancelled the task";
    EXPECT_EQ(0u, timer->scheduledCount());
    timer->advance(1000);
    EXPECT_EQ(3, channel->calls);

    // Five refills, of which one is used here: the channel still wants more at shutdown(), so it
    // is the shutdown that ends the task.
    eng::Handle<PoolChannel> next(new PoolChannel(5));
    pool->addChannel(next);
    timer->advance(0);
    EXPECT_TRUE(pool->isStreaming()) << "the next addition starts a new task";
    EXPECT_EQ(1u, timer->repeatedCount());

    pool->shutdown();
    EXPECT_FALSE(pool->isStreaming());
    EXPECT_EQ(0u, timer->scheduledCount());
}

TEST_F(SourcePoolTest, AFailingRefillIsLoggedAndDropped) {
    testsupport::ScopedLogLevel level("com.corvane.client.audio", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    eng::Handle<SourcePool> pool = makePool(0);
    eng::Handle<PoolChannel> broken(new PoolChannel(10, true)), fine(new PoolChannel(10));
    pool->addChannel(broken);
    pool->addChannel(fine);
    // Covers the refill on adding and the first repeated one. The second call is the one that
    // throws.
    timer->advance(100);
    EXPECT_EQ(1u, capture.count("exception in streaming"));
    EXPECT_TRUE(capture.contains("decoder broke"));
    timer->advance(100);
    EXPECT_EQ(2, broken->calls) << "dropped after it threw";
    // One refill on adding and two repeated ones: the other channel's exception cost this one no
    // turn.
    EXPECT_EQ(3, fine->calls);
    // `fine` still has seven refills left, so the task would otherwise stay scheduled.
    pool->shutdown();
}

} // namespace
