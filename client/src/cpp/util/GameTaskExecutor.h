// The client's one worker thread, for work that must not stall the frame (chiefly loading a
// level's resources). Tasks run one at a time in the order they were handed over; a task that
// touches main-thread state posts to a GameTaskQueue instead.
//
// Lifecycle: construct, start, execute from any thread, destroy once at shutdown. destroy runs
// the tasks still waiting once with the cancelled flag (on the calling thread, while the worker
// may still finish the batch in hand) and returns after the worker thread has ended. A task
// handed over after destroy never runs; it is released with the executor.
#ifndef GAMECLIENT_UTIL_GAMETASKEXECUTOR_H
#define GAMECLIENT_UTIL_GAMETASKEXECUTOR_H

#include "util/GameTask.h"

#include <eng/Handle>

#include <IceUtil/Handle.h>
#include <IceUtil/Monitor.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Thread.h>

#include <vector>

namespace GameClient {

// The worker thread itself; its thread body is run.
class GameTaskExecutorImpl : public IceUtil::Thread, public IceUtil::Monitor<IceUtil::Mutex> {
public:
    GameTaskExecutorImpl();

    // Hands a task to the worker; any thread. Never waits for tasks to run.
    void execute(const GameTaskPtr& task);
    // Sets the stop flag, wakes an idle worker and runs the waiting tasks cancelled. False when
    // it had been called before (nothing is done then).
    bool destroy();

    void run() override;

private:
    std::vector<GameTaskPtr> m_pending;
    bool m_stop;
};
typedef IceUtil::Handle<GameTaskExecutorImpl> GameTaskExecutorImplPtr;

class GameTaskExecutor : public virtual EngObject {
public:
    // Creates the worker; its thread starts with start.
    GameTaskExecutor();
    // Releases the worker without stopping it: call destroy first.
    ~GameTaskExecutor() override;

    void start();
    // The same as impl()->execute(task).
    void execute(const GameTaskPtr& task);
    // Stops the worker and joins its thread. Idempotent; call it from the owner, never from a
    // task of this executor.
    void destroy();

    const GameTaskExecutorImplPtr& impl() const { return m_impl; }

private:
    GameTaskExecutor(const GameTaskExecutor&) = delete;
    GameTaskExecutor& operator=(const GameTaskExecutor&) = delete;

    const GameTaskExecutorImplPtr m_impl;
    IceUtil::ThreadControl m_thread;
    bool m_joinable;
};
typedef eng::Handle<GameTaskExecutor> GameTaskExecutorPtr;

} // namespace GameClient

#endif
