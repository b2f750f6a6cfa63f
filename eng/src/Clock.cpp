#include <eng/Clock>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.Clock", __FILE__);

namespace eng {

IceUtil::Time MonotonicClock::now() const { return IceUtil::Time::now(IceUtil::Time::Monotonic); }

Handle<Clock> monotonicClock() {
    // Never released: timers may outlive static destruction order.
    static Clock* const clock = [] {
        Clock* c = new MonotonicClock();
        c->setNoDelete(true);
        return c;
    }();
    return Handle<Clock>(clock);
}

} // namespace eng
