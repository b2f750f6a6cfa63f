// The level server's one task queue: every piece of level work runs on its single worker
// thread, so state touched only from tasks needs no further locking.
//
// Work posted with execute runs before any due timed task; one pass of the worker runs
// either all posted tasks present at its start, in posting order, or exactly one due timed
// task. Timed tasks run in the order of their time, then of their address. A repeated task's
// next run is measured from the end of its previous run, so late runs never bunch up.
//
// The queue reads the time from the clock it is given (eng::monotonicClock() by default).
// With an eng::ManualClock, moving the clock wakes a waiting worker, and waitUntilIdle lets
// a test wait until the worker has nothing left to do at the clock's current time.
#ifndef LEVELSERVER_UTIL_GAMETASKQUEUE_H
#define LEVELSERVER_UTIL_GAMETASKQUEUE_H

#include <eng/Clock>
#include <eng/Handle>

#include <IceUtil/Handle.h>
#include <IceUtil/Monitor.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Thread.h>
#include <IceUtil/Time.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace LevelServer {

// A unit of work. run(false) is the normal run; run(true) tells a task posted with execute
// that its queue was destroyed before it could run normally. A task is known by its address:
// it can be scheduled once at a time.
class GameTask : public virtual EngObject {
public:
    virtual void run(bool cancelled) = 0;
};
typedef eng::Handle<GameTask> GameTaskPtr;

class AbstractGameTaskQueue : public virtual EngObject {
public:
    // Stops the queue. Idempotent. From any thread but the worker, returns once the worker
    // has run the posted tasks still waiting (with cancelled set) and ended; scheduled tasks
    // are dropped without a run. From inside a task, the worker ends after the current pass.
    virtual void destroy() = 0;
    // Runs the task in a later pass, before any timed task.
    virtual void execute(const GameTaskPtr& task) = 0;
    // Runs the task once, `delay` from now (zero or negative: as soon as no posted task waits).
    virtual void schedule(const GameTaskPtr& task, const IceUtil::Time& delay) = 0;
    // Runs the task `interval` from now, then `interval` after the end of each run. An
    // interval of zero runs it once.
    virtual void scheduleRepeated(const GameTaskPtr& task, const IceUtil::Time& interval) = 0;
    // Drops the task's timed runs; true when it was scheduled (a repeated task also while it
    // runs). Tasks posted with execute are never cancelled. False after destroy.
    virtual bool cancel(const GameTaskPtr& task) = 0;
};
typedef eng::Handle<AbstractGameTaskQueue> AbstractGameTaskQueuePtr;

// Misuse raises IceUtil::IllegalArgumentException and changes nothing: "timer destroyed"
// after destroy, "invalid delay" when now + delay overflows, "task is already schedulded"
// for a task that is scheduled (also a repeated task scheduling itself from its run).
//
// The worker holds a counted reference to its queue until it ends, so releasing the last
// other reference does not stop it: destroy the queue when done with it. Create it with new
// and hold it by handle; the last reference may go on the worker thread.
class GameTaskQueue : public AbstractGameTaskQueue, private eng::ClockObserver {
public:
    // An empty clock means eng::monotonicClock(). Starts the worker thread.
    explicit GameTaskQueue(const eng::Handle<eng::Clock>& clock = eng::Handle<eng::Clock>());
    ~GameTaskQueue() override;

    void destroy() override;
    void execute(const GameTaskPtr& task) override;
    void schedule(const GameTaskPtr& task, const IceUtil::Time& delay) override;
    void scheduleRepeated(const GameTaskPtr& task, const IceUtil::Time& interval) override;
    bool cancel(const GameTaskPtr& task) override;

    // Returns once the worker waits with no posted task and no timed task due at the clock's
    // current time, or once the queue is destroyed. Must not be called from a task.
    void waitUntilIdle();

    const eng::Handle<eng::Clock>& clock() const { return m_clock; }

private:
    friend class GameTaskQueueWorker;

    struct Entry {
        IceUtil::Time time;
        IceUtil::Time interval; // zero for a one-shot run
        GameTaskPtr task;
    };
    struct EntryOrder {
        bool operator()(const Entry& a, const Entry& b) const {
            if (a.time != b.time) return a.time < b.time;
            return std::less<const GameTask*>()(a.task.get(), b.task.get());
        }
    };
    typedef IceUtil::Monitor<IceUtil::Mutex> Monitor;
    typedef Monitor::Lock Lock;

    GameTaskQueue(const GameTaskQueue&) = delete;
    GameTaskQueue& operator=(const GameTaskQueue&) = delete;

    void scheduleEntry(const GameTaskPtr& task, const IceUtil::Time& delay, bool repeated);
    void clockMoved() override;
    void run();
    // Puts a repeated task that has just run back into the schedule.
    void reschedule(const Entry& ran);
    // Waits, with the monitor held, until notified or (on a real-time clock) until `timeout`
    // has passed; a zero timeout waits for a notification only.
    void waitLocked(const IceUtil::Time& timeout);
    void runTask(const GameTaskPtr& task, bool cancelled);

    const eng::Handle<eng::Clock> m_clock;
    Monitor m_monitor;
    IceUtil::ThreadControl m_worker;
    std::vector<GameTaskPtr> m_immediate;
    bool m_destroyed;
    std::set<Entry, EntryOrder> m_schedule;
    std::map<const GameTask*, IceUtil::Time> m_index;
    bool m_workerWaiting;
};
typedef eng::Handle<GameTaskQueue> GameTaskQueuePtr;

// Task closures: a counted reference to a target, one of its member functions and copies of
// the arguments. run(cancelled) calls target->method(cancelled, a1, ...); a reference
// parameter receives the closure's own copy. The method decides what a cancelled run does.
//
// Targets are counted by their own kind of reference: eng::Handle for engine objects,
// IceUtil::Handle for Ice servants and other IceUtil::Shared objects.
template <class T>
struct GameTaskTargetRef {
    typedef typename std::conditional<std::is_base_of<EngObject, T>::value, eng::Handle<T>, IceUtil::Handle<T> >::type
        type;
};

template <class T, class C, class R, class Stored, class Params>
class GameTaskClosure;

template <class T, class C, class R, class... A, class... P>
class GameTaskClosure<T, C, R, std::tuple<A...>, std::tuple<P...> > : public GameTask {
public:
    typedef R (C::*Method)(bool, P...);
    static_assert(sizeof...(A) == sizeof...(P), "one stored argument per parameter after the cancelled flag");
    static_assert(std::is_base_of<C, T>::value, "the method belongs to the target's class");

    GameTaskClosure(T* target, Method method, const A&... args) : m_target(target), m_method(method), m_args(args...) {}

    void run(bool cancelled) override { call(cancelled, std::index_sequence_for<A...>()); }

private:
    template <std::size_t... I>
    void call(bool cancelled, std::index_sequence<I...>) {
        T& target = *m_target;
        (target.*m_method)(cancelled, std::get<I>(m_args)...);
    }

    typename GameTaskTargetRef<T>::type m_target;
    Method m_method;
    std::tuple<A...> m_args;
};

// The closures by arity, their template parameters in the order: target class, declaring
// class, stored argument types, the method's parameter types, result type.
template <class T, class C, class R = void>
using GameTaskImpl = GameTaskClosure<T, C, R, std::tuple<>, std::tuple<> >;
template <class T, class C, class A1, class P1, class R = void>
using GameTaskImplWithParam1 = GameTaskClosure<T, C, R, std::tuple<A1>, std::tuple<P1> >;
template <class T, class C, class A1, class A2, class P1, class P2, class R = void>
using GameTaskImplWithParam2 = GameTaskClosure<T, C, R, std::tuple<A1, A2>, std::tuple<P1, P2> >;
template <class T, class C, class A1, class A2, class A3, class P1, class P2, class P3, class R = void>
using GameTaskImplWithParam3 = GameTaskClosure<T, C, R, std::tuple<A1, A2, A3>, std::tuple<P1, P2, P3> >;
template <class T, class C, class A1, class A2, class A3, class A4, class P1, class P2, class P3, class P4,
          class R = void>
using GameTaskImplWithParam4 =
    GameTaskClosure<T, C, R, std::tuple<A1, A2, A3, A4>, std::tuple<P1, P2, P3, P4> >;
template <class T, class C, class A1, class A2, class A3, class A4, class A5, class P1, class P2, class P3,
          class P4, class P5, class R = void>
using GameTaskImplWithParam5 =
    GameTaskClosure<T, C, R, std::tuple<A1, A2, A3, A4, A5>, std::tuple<P1, P2, P3, P4, P5> >;
template <class T, class C, class A1, class A2, class A3, class A4, class A5, class A6, class P1, class P2,
          class P3, class P4, class P5, class P6, class R = void>
using GameTaskImplWithParam6 =
    GameTaskClosure<T, C, R, std::tuple<A1, A2, A3, A4, A5, A6>, std::tuple<P1, P2, P3, P4, P5, P6> >;

// Creation: makeGameTask(target, &Class::method, args...) for 0 to 6 arguments. The target is
// a raw pointer or a counted handle; the arguments are stored as their decayed types (pass
// std::string for text, not a char buffer).
template <class T, class C, class R, class... P, class... A>
GameTaskPtr makeGameTask(T* target, R (C::*method)(bool, P...), A&&... args) {
    static_assert(sizeof...(A) <= 6, "at most six stored arguments");
    return GameTaskPtr(new GameTaskClosure<T, C, R, std::tuple<typename std::decay<A>::type...>, std::tuple<P...> >(
        target, method, std::forward<A>(args)...));
}
template <class T, class C, class R, class... P, class... A>
GameTaskPtr makeGameTask(const eng::Handle<T>& target, R (C::*method)(bool, P...), A&&... args) {
    return makeGameTask(target.get(), method, std::forward<A>(args)...);
}
template <class T, class C, class R, class... P, class... A>
GameTaskPtr makeGameTask(const IceUtil::Handle<T>& target, R (C::*method)(bool, P...), A&&... args) {
    return makeGameTask(target.get(), method, std::forward<A>(args)...);
}

} // namespace LevelServer

#endif
