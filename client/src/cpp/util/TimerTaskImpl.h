// IceUtil timer tasks bound to a member function of a reference-counted target. The task holds
// the target by handle, so the target lives while the task is scheduled.
#ifndef GAMECLIENT_UTIL_TIMERTASKIMPL_H
#define GAMECLIENT_UTIL_TIMERTASKIMPL_H

#include <eng/Handle>

#include <IceUtil/Timer.h>

namespace GameClient {

template <class T>
class TimerTaskImpl : public IceUtil::TimerTask {
public:
    typedef void (T::*Function)();

    TimerTaskImpl(const eng::Handle<T>& target, Function function) : target(target), function(function) {}

    void runTimerTask() override { ((*target).*function)(); }

private:
    eng::Handle<T> target;
    Function function;
};

// The same with one argument of type P, kept by the task and passed as PArg.
template <class T, class P, class PArg>
class TimerTaskImplWithParam1 : public IceUtil::TimerTask {
public:
    typedef void (T::*Function)(PArg);

    TimerTaskImplWithParam1(const eng::Handle<T>& target, Function function, const P& parameter)
        : target(target), function(function), parameter(parameter) {}

    void runTimerTask() override { ((*target).*function)(parameter); }

private:
    eng::Handle<T> target;
    Function function;
    P parameter;
};

} // namespace GameClient

#endif
