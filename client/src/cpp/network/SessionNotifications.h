// The notifications a session helper delivers, as Ice dispatcher calls, so that the client's
// dispatcher runs them on its main thread. Private to the connection layer.
#ifndef GAMECLIENT_NETWORK_SESSIONNOTIFICATIONS_H
#define GAMECLIENT_NETWORK_SESSIONNOTIFICATIONS_H

#include "network/SessionHelper.h"
#include "network/SessionHelperCallback.h"

#include <Ice/Dispatcher.h>
#include <IceUtil/Exception.h>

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

} // namespace GameClient

#endif
