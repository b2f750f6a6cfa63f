// Work handed to the main thread's task queues and to the worker executor. Whatever touches
// client game state runs on the main thread; other threads wrap their work in a GameTask and
// post it there.
//
// The queue is declared here rather than in a header of its own: "util/GameTaskQueue.h" is the
// level server's, and client code that also sees the server's headers (local play) must not
// find a second file under that path.
#ifndef GAMECLIENT_UTIL_GAMETASK_H
#define GAMECLIENT_UTIL_GAMETASK_H

#include <eng/Clock>
#include <eng/Handle>
#include <eng/TaskClosure>

#include <IceUtil/Time.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace eng {
class Logger;
}

namespace GameClient {

// run(false) is the normal run. run(true) tells the task that its queue or executor is being
// destroyed and it will never run normally; every task that was handed over gets exactly one of
// the two. A task is known by its address: a queue schedules it at most once at a time.
class GameTask : public virtual EngObject {
public:
    virtual void run(bool cancelled) = 0;
};
typedef eng::Handle<GameTask> GameTaskPtr;

// Member-call closures: a counted reference to the target (it lives while the task waits), one
// of its member functions taking the cancelled flag first, and copies of 0 to 2 arguments; a
// reference parameter receives the closure's copy. Template parameters in the order: target
// class, declaring class, stored argument types, the method's parameter types, result type
// (none or bool; ignored). Example:
//     new GameTaskImplWithParam1<Level, Level, LoadState::Type, LoadState::Type>(level, &Level::setLoadState, s)
template <class T, class C, class R = void>
using GameTaskImpl = eng::TaskClosure<GameTask, T, C, R, std::tuple<>, std::tuple<> >;
template <class T, class C, class A1, class P1, class R = void>
using GameTaskImplWithParam1 = eng::TaskClosure<GameTask, T, C, R, std::tuple<A1>, std::tuple<P1> >;
template <class T, class C, class A1, class A2, class P1, class P2, class R = void>
using GameTaskImplWithParam2 = eng::TaskClosure<GameTask, T, C, R, std::tuple<A1, A2>, std::tuple<P1, P2> >;

// Runs a task as the queues and the executor do: whatever it throws (an empty handle's failure
// included) is logged at Error on `logger` as "uncaught exception:\n<text>", or "unknown
// exception", and goes no further.
void runGameTask(const eng::Logger& logger, const GameTaskPtr& task, bool cancelled);

// GameTaskQueue: a queue of game tasks that its owning thread works off, once per frame on the
// main thread. It is also the client's timer: a task can run once after a delay or repeatedly
// at an interval.
//
// One run does, in this order: every task enqueued before it began, in arrival order, then
// every scheduled task due at its start, by due time and, for equal times, by the task's
// address. Work added during a run waits for the next one (runOrEnqueue aside). A repeating
// task's next due time counts from the end of its run, so missed periods are not caught up.
//
// Any thread may enqueue, schedule and cancel; only the owner calls run and destroy. Tasks run
// without the queue's lock, so they may use the queue themselves. Due times are read from the
// clock handed in (the monotonic clock by default).
class GameTaskQueue : public virtual EngObject {
public:
    // An empty clock means eng::monotonicClock().
    explicit GameTaskQueue(const eng::Handle<eng::Clock>& clock = eng::Handle<eng::Clock>());
    // Releases the tasks still held without running them.
    ~GameTaskQueue() override;

    // Runs the task at the next run, before any scheduled task.
    void enqueue(const GameTaskPtr& task);
    // For the continuation of the task this thread is running from this queue (a completion
    // that an Ice call brought, say): runs the task at once, with that pass's cancelled flag,
    // when called from inside the queue's own run or destroy, else enqueues it. So it keeps its
    // place in the order the queue's work came in, instead of waiting a whole run behind work
    // that came after it; it does run ahead of the tasks the pass has still to run. What it
    // throws is logged as the queue logs it. A task run this way that hands over another one
    // makes that one wait for the next run, so that nothing recurses without end.
    void runOrEnqueue(const GameTaskPtr& task);
    // Runs the task once, `delay` from now; zero or negative means at the next run.
    void schedule(const GameTaskPtr& task, const IceUtil::Time& delay);
    // Runs the task `interval` from now, then `interval` after the end of each run; an interval
    // of zero runs it once.
    //
    // Both throw eng::IllegalArgumentException and leave the queue unchanged: "invalid delay"
    // when now + delay is beyond the time range, "task is already scheduled" for a task that
    // is (a repeating task also while it runs). After destroy they log and do nothing.
    void scheduleRepeated(const GameTaskPtr& task, const IceUtil::Time& interval);
    // Takes the task out of the schedule; true when it was scheduled. A repeating task
    // cancelled during its own run stops for good. Enqueued tasks are not affected. False after
    // destroy.
    bool cancel(const GameTaskPtr& task);

    void run();
    // Runs every pending task once with the cancelled flag, enqueued ones first, then the
    // scheduled ones in schedule order, and refuses all later work. Idempotent. Other threads
    // wait on the queue meanwhile; a cancelled task that calls the queue finds it destroyed.
    void destroy();

private:
    struct ScheduleEntry {
        IceUtil::Time due;
        IceUtil::Time interval; // zero for a one-shot entry
        GameTaskPtr task;
    };
    // By due time, then by task address; the interval takes no part.
    struct EntryOrder {
        bool operator()(const ScheduleEntry& a, const ScheduleEntry& b) const {
            if (a.due != b.due) return a.due < b.due;
            return std::less<const GameTask*>()(a.task.get(), b.task.get());
        }
    };
    typedef std::set<ScheduleEntry, EntryOrder> Schedule;
    typedef std::lock_guard<std::recursive_mutex> Lock;

    GameTaskQueue(const GameTaskQueue&) = delete;
    GameTaskQueue& operator=(const GameTaskQueue&) = delete;

    void scheduleEntry(const GameTaskPtr& task, const IceUtil::Time& delay, bool repeated, const char* caller);
    // Puts repeating entries that have just run back into the schedule.
    void rearm(const std::vector<ScheduleEntry>& ran);

    const eng::Handle<eng::Clock> m_clock;
    // Recursive: destroy runs the cancelled tasks under it, and they may call the queue. A
    // standard one, whose locking the thread checker sees (Ice's is locked inside its library).
    std::recursive_mutex m_mutex;
    std::vector<GameTaskPtr> m_immediate;
    // The emptied buffer of the last run, handed to m_immediate at the next, so that posting in
    // a steady frame does not grow a fresh vector (copying every handle) each time. Only run
    // uses it, on the owner's thread.
    std::vector<GameTaskPtr> m_spare;
    Schedule m_schedule;
    // The current due time of every task in the schedule, and of a repeating task taken out
    // by the current run until it is re-armed: what refuses a second schedule of one task.
    std::map<const GameTask*, IceUtil::Time> m_scheduled;
    bool m_destroyed;
};
typedef eng::Handle<GameTaskQueue> GameTaskQueuePtr;

} // namespace GameClient

#endif
