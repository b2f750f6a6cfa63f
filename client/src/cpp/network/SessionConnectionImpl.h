// The two kinds of session connection, their keep-alive thread and the teardown thread. Private
// to the connection layer (and its tests); the client sees only SessionConnection.h.
//
// Keep-alive: a connection whose session has a timeout runs a SessionRefreshThread that sends one
// keep-alive at once and then one every half timeout, at most every 30 seconds; a keep-alive that
// fails stops the thread and destroys the helper, so the client hears disconnected. The thread
// never holds its monitor while it starts a keep-alive: done (called by the teardown and by a
// failed keep-alive's completion, which may run on the main thread) never waits on the network.
//
// Teardown: DestroyInternal, one thread per teardown, never joined, ends the session on the
// server, stops and joins the keep-alive, destroys the communicator and then delivers
// disconnected.
#ifndef GAMECLIENT_NETWORK_SESSIONCONNECTIONIMPL_H
#define GAMECLIENT_NETWORK_SESSIONCONNECTIONIMPL_H

#include "network/SessionConnection.h"
#include "network/SessionHelper.h"

#include <GameContract/Session.h>
#include <Glacier2/Router.h>
#include <Ice/Ice.h>
#include <IceUtil/Monitor.h>
#include <IceUtil/Thread.h>

namespace GameClient {

// One asynchronous keep-alive: begin starts it and returns at once; end completes it and throws
// its failure.
class RefreshImpl : public virtual EngObject {
public:
    virtual void beginRefresh(const Ice::CallbackPtr& callback) = 0;
    virtual void endRefresh(const Ice::AsyncResultPtr& result) = 0;
};
typedef eng::Handle<RefreshImpl> RefreshImplPtr;

// The router's refreshSession.
class Glacier2RefreshImpl : public RefreshImpl {
public:
    explicit Glacier2RefreshImpl(const Glacier2::RouterPrx& router) : m_router(router) {}
    void beginRefresh(const Ice::CallbackPtr& callback) override;
    void endRefresh(const Ice::AsyncResultPtr& result) override;

private:
    const Glacier2::RouterPrx m_router;
};

// A ping of the session itself.
class DirectSessionRefreshImpl : public RefreshImpl {
public:
    explicit DirectSessionRefreshImpl(const Ice::ObjectPrx& session) : m_session(session) {}
    void beginRefresh(const Ice::CallbackPtr& callback) override;
    void endRefresh(const Ice::AsyncResultPtr& result) override;

private:
    const Ice::ObjectPrx m_session;
};

class SessionRefreshThread : public IceUtil::Thread {
public:
    // `periodSeconds` is kept between 1 and 30: a period of 0 would send keep-alives without pause.
    SessionRefreshThread(const SessionHelperPtr& helper, const RefreshImplPtr& refresh, int periodSeconds);

    void run() override;
    // Marks the thread done and wakes it; it ends without another keep-alive.
    void done();
    // The completion of one keep-alive (Ice's thread, or the main thread through the dispatcher).
    void refreshCompleted(const Ice::AsyncResultPtr& result);

    const IceUtil::Time& period() const { return m_period; }

private:
    const SessionHelperPtr m_helper;
    const RefreshImplPtr m_refresh;
    Ice::CallbackPtr m_callback;
    IceUtil::Time m_period;
    bool m_done;
    IceUtil::Monitor<IceUtil::Mutex> m_monitor;
};
typedef IceUtil::Handle<SessionRefreshThread> SessionRefreshThreadPtr;

// A session made through a Glacier2 router.
class Glacier2SessionConnection : public SessionConnection {
public:
    Glacier2SessionConnection(const SessionHelperPtr& helper, const Ice::CommunicatorPtr& communicator,
                              const Glacier2::RouterPrx& router, const Glacier2::SessionPrx& session,
                              const std::string& category, int sessionTimeoutSeconds);

    void destroy() override;
    std::string categoryForClient() override { return m_category; }
    Ice::ObjectPrx addServant(const Ice::ObjectPtr& servant, const std::string& name, bool useCategory) override;
    Ice::ObjectAdapterPtr objectAdapter() override;
    Glacier2::SessionPrx session() override { return m_session; }

    // Null when the session has no timeout.
    const SessionRefreshThreadPtr& refreshThread() const { return m_refreshThread; }

private:
    const Ice::CommunicatorPtr m_communicator;
    const Glacier2::RouterPrx m_router;
    const Glacier2::SessionPrx m_session;
    const std::string m_category;
    Ice::ObjectAdapterPtr m_adapter;
    SessionRefreshThreadPtr m_refreshThread;
};

// A session made directly by the game's session manager (local play).
class SessionManagerSessionConnection : public SessionConnection {
public:
    SessionManagerSessionConnection(const SessionHelperPtr& helper, const Ice::CommunicatorPtr& communicator,
                                    const GameContract::SessionPrx& session, const Ice::ConnectionPtr& connection,
                                    int sessionTimeoutSeconds);

    void destroy() override;
    std::string categoryForClient() override { return std::string(); }
    // The category flag is ignored: a direct connection has no category.
    Ice::ObjectPrx addServant(const Ice::ObjectPtr& servant, const std::string& name, bool useCategory) override;
    Ice::ObjectAdapterPtr objectAdapter() override;
    Glacier2::SessionPrx session() override { return m_session; }

    const SessionRefreshThreadPtr& refreshThread() const { return m_refreshThread; }

private:
    const Ice::CommunicatorPtr m_communicator;
    const GameContract::SessionPrx m_session;
    const Ice::ConnectionPtr m_connection;
    Ice::ObjectAdapterPtr m_adapter;
    SessionRefreshThreadPtr m_refreshThread;
};

class DestroyInternal : public IceUtil::Thread {
public:
    DestroyInternal(const SessionHelperPtr& helper, const SessionConnectionPtr& connection,
                    const SessionHelperCallbackPtr& callback);
    void run() override;

private:
    const SessionHelperPtr m_helper;
    const SessionConnectionPtr m_connection;
    const Ice::DispatcherCallPtr m_disconnected;
};

} // namespace GameClient

#endif
