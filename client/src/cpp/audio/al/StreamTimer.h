// The timer on whose thread streams are refilled. Production uses IceUtil::Timer; tests use a
// timer they step by hand for exact refill sequences.
#ifndef GAMECLIENT_AUDIO_AL_STREAMTIMER_H
#define GAMECLIENT_AUDIO_AL_STREAMTIMER_H

#include <eng/Handle>

#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

namespace GameClient {
namespace OpenAL {

class StreamTimer : public virtual EngObject {
public:
    // Runs the task once after the delay.
    virtual void schedule(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& delay) = 0;
    // Runs the task every interval until it is cancelled.
    virtual void scheduleRepeated(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& interval) = 0;
    // True when the task was scheduled.
    virtual bool cancel(const IceUtil::TimerTaskPtr& task) = 0;
    // Drops the tasks not yet run and ends (joins) the timer's thread; later schedules are ignored.
    virtual void destroy() = 0;
};
typedef eng::Handle<StreamTimer> StreamTimerPtr;

// An IceUtil::Timer with its own thread.
eng::Handle<StreamTimer> createStreamTimer();

} // namespace OpenAL
} // namespace GameClient

#endif
