#include <Gwen/Clock.h>

namespace Gwen {

namespace {

const double MAX_STEP = 0.1;

struct ClockState {
    eng::Handle<eng::Clock> clock;
    bool read = false;     // a previous reading exists
    int64_t previous = 0;  // microseconds of the previous reading
    float total = 0;
};

ClockState& state() {
    static ClockState s;
    return s;
}

} // namespace

float GetClockSeconds() {
    ClockState& s = state();
    if (!s.clock)
        s.clock = eng::monotonicClock();
    const int64_t now = s.clock->now().toMicroSeconds();
    double step = s.read ? (now - s.previous) / 1e6 : MAX_STEP;
    if (step > MAX_STEP)
        step = MAX_STEP;
    // A clock that went back (a test setting its time anew) moves the toolkit clock by nothing.
    if (step < 0)
        step = 0;
    s.previous = now;
    s.read = true;
    s.total += static_cast<float>(step);
    return s.total;
}

void SetClock(const eng::Handle<eng::Clock>& clock) {
    ClockState& s = state();
    s.clock = clock ? clock : eng::monotonicClock();
    s.read = false;
    s.previous = 0;
    s.total = 0;
}

} // namespace Gwen
