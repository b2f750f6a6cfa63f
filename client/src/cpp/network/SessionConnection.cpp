/*
 * Keeps a logged-in session alive and takes it down again, for sessions made through a Glacier2
 * router and for direct ones. Building a connection starts its keep-alive thread; a keep-alive
 * that completes with a failure goes to the helper's destroy, which hands the connection to a
 * DestroyInternal thread. There the connection ends the session on the server, joins the
 * keep-alive thread and destroys the communicator, in that order. The callback adapter is made on
 * first request without a lock of its own, so its callers rely on the helper's.
 */
#include "network/SessionConnectionImpl.h"

#include "network/SessionNotifications.h"

#include <eng/Logger>

#include <GameContract/SessionLogin.h>

#include <algorithm>

static eng::Logger sessionConnectionLogger("com.corvane.client.network.SessionConnection", __FILE__);

namespace GameClient {

namespace {

const char* const DESTROY_WARNING = "SessionHelper: unexpected exception when destroying the session:\n";

SessionRefreshThreadPtr startRefresh(const SessionHelperPtr& helper, const RefreshImplPtr& refresh,
                                     int sessionTimeoutSeconds) {
    const int period = GameContract::keepAlivePeriodSeconds(sessionTimeoutSeconds);
    // A period of 0 or less means no keep-alive at all; stopRefresh accepts the null handle
    // returned here as nothing to stop.
    if (period <= 0) return 0;
    // Held in a handle before start, because an IceUtil thread is reference counted and the
    // connection needs its own reference for the later join.
    SessionRefreshThreadPtr thread = new SessionRefreshThread(helper, refresh, period);
    thread->start();
    return thread;
}

// done has to come before the join, which would otherwise wait for as long as keep-alives go on.
// The refresh thread must not call this, as it would be joining itself.
void stopRefresh(const SessionRefreshThreadPtr& thread) {
    if (!thread) return;
    thread->done();
    thread->getThreadControl().join();
}

// Comes last in both teardowns, because ending the session, the logger of the failure warning and
// the refresh thread all still use the communicator.
void destroyCommunicator(const Ice::CommunicatorPtr& communicator) {
    if (!communicator) return;
    try {
        communicator->destroy();
    } catch (const std::exception&) {
        // Torn down whatever the runtime says; the adapter goes with it.
    }
}

} // namespace

// ---- keep-alive ----

void Glacier2RefreshImpl::beginRefresh(const Ice::CallbackPtr& callback) { m_router->begin_refreshSession(callback); }

void Glacier2RefreshImpl::endRefresh(const Ice::AsyncResultPtr& result) { m_router->end_refreshSession(result); }

// ice_ping raises ObjectNotExistException when the server has no object under the session's
// identity, so refreshCompleted can tell an ended session from a connection failure, as
// SessionNotExistException lets it do for the router.
void DirectSessionRefreshImpl::beginRefresh(const Ice::CallbackPtr& callback) { m_session->begin_ice_ping(callback); }

void DirectSessionRefreshImpl::endRefresh(const Ice::AsyncResultPtr& result) { m_session->end_ice_ping(result); }

// The limits turn a period of 45 into 30 and one of 0 into 1.
SessionRefreshThread::SessionRefreshThread(const SessionHelperPtr& helper, const RefreshImplPtr& refresh,
                                           int periodSeconds)
    : m_helper(helper), m_refresh(refresh),
      m_period(IceUtil::Time::seconds(std::max(1, std::min(periodSeconds, 30)))), m_done(false) {}

void SessionRefreshThread::run() {
    // Made here rather than at construction: the callback holds the thread, and a thread that
    // never ran would otherwise never be freed.
    m_callback = Ice::newCallback(SessionRefreshThreadPtr(this), &SessionRefreshThread::refreshCompleted);
    // With a period of 15, keep-alives go out at about 0, 15 and 30 seconds. The loop does not
    // wait for replies, so a slow one does not delay the next.
    for (;;) {
        // Started without the monitor held: done must never wait for a keep-alive to go out.
        try {
            m_refresh->beginRefresh(m_callback);
        } catch (const Ice::CommunicatorDestroyedException&) {
            // Nothing more can be sent through a destroyed communicator, so the thread just ends,
            // without calling the helper.
            break;
        }
        IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
        const IceUtil::Time until = IceUtil::Time::now(IceUtil::Time::Monotonic) + m_period;
        // m_done is tested before the first wait, so a done that arrived while the keep-alive was
        // being started is not missed. An early wake only waits out the rest: woken after 4 of 15
        // seconds, left is 11.
        while (!m_done) {
            const IceUtil::Time left = until - IceUtil::Time::now(IceUtil::Time::Monotonic);
            if (left <= IceUtil::Time()) break;
            m_monitor.timedWait(left);
        }
        if (m_done) break;
    }
    // A keep-alive still in flight keeps its own reference to the callback.
    m_callback = 0;
}

void SessionRefreshThread::done() {
    IceUtil::Monitor<IceUtil::Mutex>::Lock lock(m_monitor);
    // Both a failed keep-alive and the teardown get here, in either order; the second call finds
    // nothing to do.
    if (m_done) return;
    m_done = true;
    m_monitor.notify();
}

// Success changes nothing. The failures below differ only in what they log, and all fall through
// to the teardown. The two specific handlers must stay ahead of IceUtil::Exception, their base
// class, which would otherwise take their cases.
void SessionRefreshThread::refreshCompleted(const Ice::AsyncResultPtr& result) {
    try {
        m_refresh->endRefresh(result);
        return;
    } catch (const Ice::ObjectNotExistException&) {
        // The server ended the session (a newer login of the same player, an idle session reaped):
        // the keep-alive did not fail, there is nothing left to keep alive.
        ENG_LOG_INFO(sessionConnectionLogger, "session keep-alive: the session had already ended at the server");
    } catch (const Glacier2::SessionNotExistException&) {
        ENG_LOG_INFO(sessionConnectionLogger, "session keep-alive: the session had already ended at the router");
    } catch (const IceUtil::Exception& ex) {
        ENG_LOG_INFO(sessionConnectionLogger, "session keep-alive failed: %s", ex.what());
    }
    // Neither call waits for the teardown. Ending the session can itself make a keep-alive in
    // flight fail and arrive here; the helper is already marked destroyed by then, so its destroy
    // returns at once.
    done();
    m_helper->destroy();
}

// ---- router sessions ----

Glacier2SessionConnection::Glacier2SessionConnection(const SessionHelperPtr& helper,
                                                     const Ice::CommunicatorPtr& communicator,
                                                     const Glacier2::RouterPrx& router,
                                                     const Glacier2::SessionPrx& session, const std::string& category,
                                                     int sessionTimeoutSeconds)
    : m_communicator(communicator), m_router(router), m_session(session), m_category(category) {
    m_refreshThread = startRefresh(helper, new Glacier2RefreshImpl(router), sessionTimeoutSeconds);
}

void Glacier2SessionConnection::destroy() {
    // Breaks the cycle helper → connection → refresh thread → helper.
    SessionRefreshThreadPtr refresh = m_refreshThread;
    // The local handle keeps the thread reachable for the join after the member is cleared.
    m_refreshThread = 0;
    try {
        // The router closes the client's connection when it destroys the session, so
        // ConnectionLostException is an expected ending and is not logged.
        m_router->destroySession();
    } catch (const Ice::ConnectionLostException&) {
    } catch (const Glacier2::SessionNotExistException&) {
        ENG_LOG_DEBUG(sessionConnectionLogger, "the session had already ended at the router");
    } catch (const IceUtil::Exception& ex) {
        Ice::Warning out(m_communicator->getLogger());
        out << DESTROY_WARNING << ex;
    }
    stopRefresh(refresh);
    destroyCommunicator(m_communicator);
}

Ice::ObjectAdapterPtr Glacier2SessionConnection::objectAdapter() {
    if (!m_adapter) {
        // Callbacks come in over the router's connection.
        m_adapter = m_communicator->createObjectAdapterWithRouter("", m_router);
        // An adapter holds incoming requests until it is activated.
        m_adapter->activate();
    }
    return m_adapter;
}

Ice::ObjectPrx Glacier2SessionConnection::addServant(const Ice::ObjectPtr& servant, const std::string& name,
                                                     bool useCategory) {
    Ice::Identity id;
    id.name = name;
    // Glacier2 uses an identity's category to find the client a callback is meant for, so a
    // servant the server calls through the router needs the one assigned to this client.
    if (useCategory) id.category = m_category;
    return objectAdapter()->add(servant, id);
}

// ---- direct sessions ----

SessionManagerSessionConnection::SessionManagerSessionConnection(const SessionHelperPtr& helper,
                                                                 const Ice::CommunicatorPtr& communicator,
                                                                 const GameContract::SessionPrx& session,
                                                                 const Ice::ConnectionPtr& connection,
                                                                 int sessionTimeoutSeconds)
    : m_communicator(communicator), m_session(session), m_connection(connection) {
    m_refreshThread = startRefresh(helper, new DirectSessionRefreshImpl(session), sessionTimeoutSeconds);
}

void SessionManagerSessionConnection::destroy() {
    SessionRefreshThreadPtr refresh = m_refreshThread;
    m_refreshThread = 0;
    try {
        m_session->destroy();
    } catch (const Ice::ConnectionLostException&) {
    } catch (const Glacier2::SessionNotExistException&) {
    } catch (const Ice::ObjectNotExistException&) {
        // The server ended the session before (a newer login of the same player): nothing is
        // left to destroy.
        ENG_LOG_DEBUG(sessionConnectionLogger, "the session had already ended at the server");
    } catch (const IceUtil::Exception& ex) {
        if (m_communicator) {
            Ice::Warning out(m_communicator->getLogger());
            out << DESTROY_WARNING << ex;
        }
    }
    stopRefresh(refresh);
    destroyCommunicator(m_communicator);
}

Ice::ObjectAdapterPtr SessionManagerSessionConnection::objectAdapter() {
    if (!m_adapter) {
        // No endpoints: the server's callbacks come back over the connection the client opened.
        m_adapter = m_communicator->createObjectAdapter("");
        // Ties the adapter to the connection the client opened; without it, requests the server
        // sends over that connection would have no adapter to dispatch them.
        m_connection->setAdapter(m_adapter);
        m_adapter->activate();
    }
    return m_adapter;
}

Ice::ObjectPrx SessionManagerSessionConnection::addServant(const Ice::ObjectPtr& servant, const std::string& name,
                                                           bool) {
    Ice::Identity id;
    id.name = name;
    return objectAdapter()->add(servant, id);
}

// ---- teardown ----

DestroyInternal::DestroyInternal(const SessionHelperPtr& helper, const SessionConnectionPtr& connection,
                                 const SessionHelperCallbackPtr& callback)
    : m_helper(helper), m_connection(connection), m_disconnected(new Disconnected(helper, callback)) {}

void DestroyInternal::run() {
    try {
        m_helper->destroyInternal(m_connection, m_disconnected);
    } catch (const std::exception& ex) {
        // Nobody joins this thread, so the log is the only place where a failure shows.
        ENG_LOG_ERROR(sessionConnectionLogger, "tearing the session down failed: %s", ex.what());
    }
}

} // namespace GameClient
