// Work handed to the main thread's task queues and to the worker executor. Whatever touches
// client game state runs on the main thread; other threads wrap their work in a GameTask and
// post it there.
#ifndef GAMECLIENT_UTIL_GAMETASK_H
#define GAMECLIENT_UTIL_GAMETASK_H

#include <eng/Handle>
#include <eng/TaskClosure>

#include <tuple>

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

} // namespace GameClient

#endif
