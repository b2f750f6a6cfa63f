/*
 * Wraps an IceUtil::Timer with a mutex and a flag, so that calls made after destroy do nothing.
 * Scheduling and cancelling hold the mutex while they use the timer, and destroy sets the flag
 * under it before joining the thread.
 */
#include "audio/al/StreamTimer.h"

#include <IceUtil/Mutex.h>

namespace GameClient {
namespace OpenAL {

namespace {

class IceStreamTimer : public StreamTimer {
public:
    IceStreamTimer() : timer(new IceUtil::Timer), destroyed(false) {}
    ~IceStreamTimer() override { destroy(); }

    void schedule(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& delay) override {
        IceUtil::Mutex::Lock guard(mutex);
        if (!destroyed) timer->schedule(task, delay);
    }
    void scheduleRepeated(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& interval) override {
        IceUtil::Mutex::Lock guard(mutex);
        if (!destroyed) timer->scheduleRepeated(task, interval);
    }
    bool cancel(const IceUtil::TimerTaskPtr& task) override {
        IceUtil::Mutex::Lock guard(mutex);
        // After destroy this answers false without asking the timer.
        return !destroyed && timer->cancel(task);
    }
    void destroy() override {
        IceUtil::TimerPtr ending;
        {
            IceUtil::Mutex::Lock guard(mutex);
            // A repeated call, such as the destructor's after an explicit destroy, returns here,
            // so the timer is ended once.
            if (destroyed) return;
            destroyed = true;
            ending = timer;
        }
        // Outside the lock: a task running now may still schedule or cancel, which must not wait
        // for the join.
        ending->destroy();
    }

private:
    IceUtil::Mutex mutex;
    IceUtil::TimerPtr timer;
    bool destroyed;
};

} // namespace

eng::Handle<StreamTimer> createStreamTimer() { return eng::Handle<StreamTimer>(new IceStreamTimer); }

} // namespace OpenAL
} // namespace GameClient
