/*
 * Checks elapsed time, frame time and frame rate against a clock that the tests move by hand, so
 * the expected values are exact. The fixture builds the timer on that clock; a test advances the
 * clock, calls update to close a frame, then reads the values. The last test runs on the real
 * monotonic clock and can therefore check only order and sign.
 */
#include <eng/Clock>
#include <eng/Timer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using IceUtil::Time;

class TimerTest : public ::testing::Test {
protected:
    // Starting at 100 seconds instead of 0 means a timer that returned the raw clock reading would
    // fail the first check. clock must stay declared before timer, because members are built in
    // that order.
    TimerTest() : clock(new eng::ManualClock(Time::seconds(100))), timer(new eng::Timer(clock)) {}
    eng::Handle<eng::ManualClock> clock;
    eng::Handle<eng::Timer> timer;
};

TEST_F(TimerTest, MeasuresFromStart) {
    EXPECT_EQ(Time(), timer->getTime());
    EXPECT_EQ(0.0f, timer->getTimePerFrame());
    EXPECT_EQ(0.0f, timer->getFrameRate());
    EXPECT_EQ(1000000, timer->getResolution());

    clock->advance(Time::milliSeconds(1500));
    EXPECT_EQ(Time::milliSeconds(1500), timer->getTime());
    EXPECT_FLOAT_EQ(1.5f, timer->getTimeInSeconds());
}

TEST_F(TimerTest, UpdateMeasuresFrames) {
    clock->advance(Time::milliSeconds(40)); // the first update measures from the start
    timer->update();
    EXPECT_FLOAT_EQ(0.04f, timer->getTimePerFrame());
    EXPECT_FLOAT_EQ(25.0f, timer->getFrameRate());

    clock->advance(Time::milliSeconds(10));
    timer->update();
    EXPECT_FLOAT_EQ(0.01f, timer->getTimePerFrame());
    EXPECT_FLOAT_EQ(100.0f, timer->getFrameRate());

    // Frame values change only in update.
    clock->advance(Time::seconds(3));
    EXPECT_FLOAT_EQ(0.01f, timer->getTimePerFrame());

    // Two updates within one microsecond: no time passed, infinite rate, no trap.
    timer->update();
    // The update before this one takes up the 3 seconds, so only this one sees no time pass.
    timer->update();
    EXPECT_EQ(0.0f, timer->getTimePerFrame());
    EXPECT_TRUE(std::isinf(timer->getFrameRate()));
}

TEST_F(TimerTest, ResetRestartsTimeButKeepsFrameValues) {
    clock->advance(Time::milliSeconds(20));
    timer->update();
    clock->advance(Time::seconds(5));
    timer->reset();
    EXPECT_EQ(0.0f, timer->getTimeInSeconds());
    EXPECT_FLOAT_EQ(0.02f, timer->getTimePerFrame());
    EXPECT_FLOAT_EQ(50.0f, timer->getFrameRate());

    // The first update after a reset measures from the new start.
    clock->advance(Time::milliSeconds(30));
    // Gives 0.03; measured from the last update it would be 5.03.
    timer->update();
    EXPECT_FLOAT_EQ(0.03f, timer->getTimePerFrame());
}

// A subclass that redefines the time changes the time in seconds too.
struct HalfSpeedTimer : public eng::Timer {
    explicit HalfSpeedTimer(const eng::Handle<eng::Clock>& c) : eng::Timer(c) {}
    Time getTime() const override { return eng::Timer::getTime() / 2; }
};

TEST_F(TimerTest, TimeInSecondsGoesThroughGetTime) {
    HalfSpeedTimer half(clock);
    clock->advance(Time::seconds(4));
    // The 4 seconds are halved by the override.
    EXPECT_FLOAT_EQ(2.0f, half.getTimeInSeconds());
}

TEST(Timer, DefaultRunsOnMonotonicClock) {
    eng::Timer timer;
    Time first = timer.getTime();
    EXPECT_GE(first, Time());
    timer.update();
    EXPECT_GE(timer.getTimePerFrame(), 0.0f);
    EXPECT_GE(timer.getTime(), first);

    eng::Handle<eng::Clock> a = eng::monotonicClock();
    EXPECT_EQ(a, eng::monotonicClock());
    Time earlier = a->now();
    Time later = a->now();
    EXPECT_LE(earlier, later);
}

} // namespace
