#include <eng/Timer>

#include <eng/Logger>

static eng::Logger timerLogger("com.corvane.eng.Timer", __FILE__);

namespace eng {

Timer::Timer() : Timer(Handle<Clock>()) {}

Timer::Timer(const Handle<Clock>& clock)
    : m_clock(clock ? clock : monotonicClock()), m_timePerFrame(0.0f), m_frameRate(0.0f) {
    m_start = m_clock->now();
}

IceUtil::Time Timer::getTime() const { return now() - m_start; }

// Goes through the virtual getTime, so a subclass that redefines the time
// (a scaled game time) changes this too.
float Timer::getTimeInSeconds() const { return static_cast<float>(getTime().toSecondsDouble()); }

int64_t Timer::getResolution() const { return 1000000; }

float Timer::getFrameRate() const { return m_frameRate; }

float Timer::getTimePerFrame() const { return m_timePerFrame; }

void Timer::update() {
    IceUtil::Time elapsed = now() - m_start;
    m_timePerFrame = static_cast<float>((elapsed - m_elapsedAtUpdate).toSecondsDouble());
    m_elapsedAtUpdate = elapsed;
    m_frameRate = 1.0f / m_timePerFrame;
}

void Timer::reset() {
    m_start = now();
    m_elapsedAtUpdate = IceUtil::Time();
}

} // namespace eng
