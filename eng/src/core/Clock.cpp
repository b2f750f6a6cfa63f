/*
 * Supplies time from the system's monotonic source or from a clock that is moved by hand. Moving
 * the manual clock updates its microsecond count first and then calls the registered observers, so
 * they already see the new time.
 */
#include <eng/Clock>

#include <eng/Logger>

static eng::Logger clockLogger("com.corvane.eng.Clock", __FILE__);

namespace eng {

IceUtil::Time MonotonicClock::now() const { return IceUtil::Time::now(IceUtil::Time::Monotonic); }

void ManualClock::set(const IceUtil::Time& t) {
    m_usec.store(t.toMicroSeconds());
    notifyObservers();
}

void ManualClock::advance(const IceUtil::Time& d) {
    m_usec.fetch_add(d.toMicroSeconds());
    notifyObservers();
}

void ManualClock::addObserver(ClockObserver* observer) {
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_observers.push_back(observer);
}

void ManualClock::removeObserver(ClockObserver* observer) {
    std::lock_guard<std::mutex> lock(m_observerMutex);
    for (std::vector<ClockObserver*>::iterator it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (*it == observer) {
            // Drops the first match only: an observer added twice must be removed twice.
            m_observers.erase(it);
            return;
        }
    }
}

void ManualClock::notifyObservers() {
    // Called under the lock, so that removeObserver returning means no call is still running.
    std::lock_guard<std::mutex> lock(m_observerMutex);
    // The mutex is not recursive, so clockMoved must not add or remove observers on this clock, or
    // move it.
    for (ClockObserver* observer : m_observers) observer->clockMoved();
}

Handle<Clock> monotonicClock() {
    // Never released: timers may outlive static destruction order.
    static Clock* const clock = [] {
        Clock* c = new MonotonicClock();
        // Set before any handle exists, since otherwise dropping the last handle would delete the
        // shared clock.
        c->setNoDelete(true);
        return c;
    }();
    return Handle<Clock>(clock);
}

} // namespace eng
