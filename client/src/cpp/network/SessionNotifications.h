// The notifications a session helper delivers, as Ice dispatcher calls, so that the client's
// dispatcher runs them on its main thread. Private to the connection layer.
#ifndef GAMECLIENT_NETWORK_SESSIONNOTIFICATIONS_H
#define GAMECLIENT_NETWORK_SESSIONNOTIFICATIONS_H

#include "network/SessionHelper.h"
#include "network/SessionHelperCallback.h"

#include <Ice/Dispatcher.h>
#include <IceUtil/Exception.h>
#include <IceUtil/Monitor.h>

#include <atomic>
#include <memory>
#include <string>

namespace GameClient {

class CreatedCommunicator : public Ice::DispatcherCall {
public:
    CreatedCommunicator(const SessionHelperCallbackPtr& callback, const SessionHelperPtr& helper)
        : m_callback(callback), m_helper(helper) {}
    void run() override { m_callback->createdCommunicator(m_helper); }

private:
    const SessionHelperCallbackPtr m_callback;
    const SessionHelperPtr m_helper;
};

// A SessionNotExistException out of the client's handler (the session went while it set up)
// destroys the helper, so disconnected follows.
class Connected : public Ice::DispatcherCall {
public:
    Connected(const SessionHelperCallbackPtr& callback, const SessionHelperPtr& helper)
        : m_callback(callback), m_helper(helper) {}
    void run() override;

private:
    const SessionHelperCallbackPtr m_callback;
    const SessionHelperPtr m_helper;
};

class Disconnected : public Ice::DispatcherCall {
public:
    Disconnected(const SessionHelperPtr& helper, const SessionHelperCallbackPtr& callback)
        : m_helper(helper), m_callback(callback) {}
    void run() override { m_callback->disconnected(m_helper); }

private:
    const SessionHelperPtr m_helper;
    const SessionHelperCallbackPtr m_callback;
};

// Holds its own copy of the exception, which outlives the thread that caught it.
class ConnectFailed : public Ice::DispatcherCall {
public:
    ConnectFailed(const SessionHelperCallbackPtr& callback, const SessionHelperPtr& helper,
                  const IceUtil::Exception& exception, const std::string& message)
        : m_callback(callback), m_helper(helper), m_exception(exception.ice_clone()), m_message(message) {}
    void run() override { m_callback->connectFailed(m_helper, *m_exception, m_message); }

private:
    const SessionHelperCallbackPtr m_callback;
    const SessionHelperPtr m_helper;
    const std::unique_ptr<IceUtil::Exception> m_exception;
    const std::string m_message;
};

// A count-down latch: wait blocks until the count has reached 0.
class CountDownLatch : public IceUtil::Shared {
public:
    explicit CountDownLatch(int count) : m_count(count) {}
    void countDown();
    void wait();

private:
    IceUtil::Monitor<IceUtil::Mutex> m_monitor;
    int m_count;
};
typedef IceUtil::Handle<CountDownLatch> CountDownLatchPtr;

// Runs the wrapped call, then counts the latch down. It counts down on every way out: when the
// call throws, and when the wrapper is released without ever having run (a dispatcher that
// drops it), so the waiting thread is never left waiting for ever.
class DispatcherCallWait : public Ice::DispatcherCall {
public:
    DispatcherCallWait(const CountDownLatchPtr& latch, const Ice::DispatcherCallPtr& call)
        : m_latch(latch), m_call(call), m_counted(false) {}
    ~DispatcherCallWait() override;
    void run() override;

private:
    void release();

    const CountDownLatchPtr m_latch;
    const Ice::DispatcherCallPtr m_call;
    // Set by the first way out: the run on the dispatching thread, or the release of the last
    // handle, which may come on another thread.
    std::atomic<bool> m_counted;
};

} // namespace GameClient

#endif
