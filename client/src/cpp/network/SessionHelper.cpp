/*
 * Carries one login from the creation of its communicator to its last notification. connect makes
 * the communicator and starts a thread for the login; one of the connected overloads then stores
 * the live connection, and destroy hands it to a teardown thread. m_mutex covers the connection
 * and the two flags: m_destroyed means that the end was requested, m_ended that it is complete or
 * the login failed. Notifications are dispatched with the mutex released, because their handlers
 * call back into the helper.
 */
#include "network/SessionHelper.h"

#include "network/ConnectThread.h"
#include "network/SessionConnectionImpl.h"
#include "network/SessionNotifications.h"

#include <eng/Logger>
#include <eng/StringUtil>

#include <GameContract/SessionLogin.h>
#include <Ice/Ice.h>

static eng::Logger sessionHelperLogger("com.corvane.client.network.SessionHelper", __FILE__);

namespace GameClient {

namespace {

// Text on one line of the log: an Ice exception's puts its kind and its detail on lines of their own.
std::string oneLine(const std::string& text) {
    std::string line;
    // A run of line breaks becomes one space, and breaks at the start vanish: "refused:\r\nhost"
    // gives "refused: host", as the \r adds the space and the \n then finds it there.
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

GameContract::SessionEndpoint endpointOf(const ConnectSettings& settings) {
    GameContract::SessionEndpoint endpoint;
    endpoint.host = settings.host;
    endpoint.port = settings.port;
    endpoint.secure = settings.secure;
    endpoint.timeoutMs = settings.timeout;
    return endpoint;
}

} // namespace

std::string describeEndpoint(const ConnectSettings& settings) {
    // Names the port that 0 or a negative number stands for, so the text shows a real port;
    // endpointOf passes the number on unresolved.
    const int port = settings.port > 0 ? settings.port
                                       : settings.secure ? GameContract::SecureSessionPort
                                                         : GameContract::LocalSessionPort;
    return eng::quoted(oneLine(settings.host)) + ", port " + std::to_string(port);
}

std::string describeFailure(const IceUtil::Exception& exception) {
    std::string text = exception.what();
    // The position is cut only if the text starts with exactly this exception's file and line.
    // From "Net.cpp:12: ::Ice::X\nreason" the first cut leaves "::Ice::X\nreason", the second
    // drops the leading colons, and oneLine gives "Ice::X reason". The null test matters because a
    // std::string cannot be built from a null pointer.
    if (exception.ice_file()) {
        const std::string position =
            std::string(exception.ice_file()) + ":" + std::to_string(exception.ice_line()) + ": ";
        if (eng::startsWith(text, position)) text.erase(0, position.size());
    }
    if (eng::startsWith(text, "::")) text.erase(0, 2);
    return oneLine(text);
}

std::string routerProxyString(const ConnectSettings& settings) {
    Ice::Identity identity;
    identity.name = settings.routerName;
    identity.category = settings.routerCategory;
    return GameContract::routerProxyString(endpointOf(settings), identity);
}

std::string sessionManagerProxyString(const ConnectSettings& settings) {
    return GameContract::sessionManagerProxyString(endpointOf(settings));
}

// ---- notifications ----

void Connected::run() {
    // requireConnection throws this exception when the connection is already gone, and then
    // destroy returns at once. If the router reported the loss instead, destroy starts the
    // teardown, and disconnected follows.
    try {
        m_callback->connected(m_helper);
    } catch (const Glacier2::SessionNotExistException&) {
        // The session went away while the client set itself up on it.
        m_helper->destroy();
    }
}

// ---- the helper ----

SessionHelper::SessionHelper(const SessionHelperCallbackPtr& callback, const Ice::InitializationData& init,
                             const ConnectSettings& settings)
    : m_destroyed(false), m_ended(false), m_init(init), m_callback(callback), m_settings(settings) {}

SessionHelper::~SessionHelper() {}

void SessionHelper::destroy() {
    IceUtil::Mutex::Lock lock(m_mutex);
    // Only the first call acts, so there is at most one teardown however many callers ask, such as
    // the client and a failed keep-alive.
    if (m_destroyed) return;
    m_destroyed = true;
    if (!m_connection) {
        // The login still runs: the connect thread tears its connection down once it exists.
        ENG_LOG_DEBUG(sessionHelperLogger, "destroyed while connecting");
        return;
    }
    // The teardown blocks on the network and joins the keep-alive thread, so it gets a thread of
    // its own. That thread holds handles to the helper and the connection; clearing m_connection
    // makes later calls such as addServant throw SessionNotExistException.
    IceUtil::ThreadPtr thread = new DestroyInternal(this, m_connection, m_callback);
    m_connection = nullptr;
    thread->start().detach();
}

bool SessionHelper::isDestroyed() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_destroyed;
}

bool SessionHelper::hasEnded() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_ended;
}

// Takes the mutex itself, which is not recursive, so callers must not hold it.
void SessionHelper::markEnded() {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_ended = true;
}

// Null until connectImpl has stored one. destroy does not clear it, so after a teardown this
// returns a communicator that is already destroyed.
Ice::CommunicatorPtr SessionHelper::communicator() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_communicator;
}

// The caller must hold m_mutex. There is no connection before the login completes or after
// destroy, and both cases throw.
SessionConnectionPtr SessionHelper::requireConnection() {
    if (!m_connection) throw Glacier2::SessionNotExistException();
    return m_connection;
}

std::string SessionHelper::categoryForClient() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return requireConnection()->categoryForClient();
}

Ice::ObjectPrx SessionHelper::addServant(const Ice::ObjectPtr& servant, const std::string& name) {
    IceUtil::Mutex::Lock lock(m_mutex);
    return requireConnection()->addServant(servant, name, true);
}

Ice::ObjectPrx SessionHelper::addServantWithoutCategory(const Ice::ObjectPtr& servant, const std::string& name) {
    IceUtil::Mutex::Lock lock(m_mutex);
    return requireConnection()->addServant(servant, name, false);
}

Glacier2::SessionPrx SessionHelper::session() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return requireConnection()->session();
}

Ice::ObjectAdapterPtr SessionHelper::objectAdapter() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return requireConnection()->objectAdapter();
}

void SessionHelper::connect(const std::string& userId, const std::string& password, const Ice::Context& context) {
    connectImpl(new ConnectStrategyUserPassword(userId, password, context));
}

void SessionHelper::connectImpl(const ConnectStrategyPtr& strategy) {
    Ice::CommunicatorPtr communicator;
    try {
        // The version argument lets Ice reject a runtime library that does not match the headers
        // compiled in.
        communicator = Ice::initialize(m_init, ICE_INT_VERSION);
    } catch (const Ice::LocalException& ex) {
        ENG_LOG_WARN(sessionHelperLogger, "the communicator of a login could not be created: %s", ex.what());
        {
            // With both flags set, a later destroy returns at once, and no disconnected follows
            // the failure.
            IceUtil::Mutex::Lock lock(m_mutex);
            m_destroyed = true;
            m_ended = true;
        }
        // Without a dispatcher the callback runs inside this call, before the caller of connect
        // has the helper in hand.
        dispatchCallback(new ConnectFailed(m_callback, this, ex, CONNECT_FAILED_MESSAGE), 0);
        return;
    }
    {
        // Stored before the thread starts, because the connected overloads build the connection
        // from m_communicator.
        IceUtil::Mutex::Lock lock(m_mutex);
        m_communicator = communicator;
    }
    try {
        IceUtil::ThreadPtr thread = new ConnectThread(m_callback, this, strategy, communicator, m_settings);
        thread->start().detach();
    } catch (const IceUtil::Exception& ex) {
        // No thread: nothing else would ever report on this login.
        ENG_LOG_ERROR(sessionHelperLogger, "the connect thread could not be started: %s", ex.what());
        // No connection exists to destroy the communicator later, so it is done here; an exception
        // from it must not keep ConnectFailed from being delivered.
        try {
            communicator->destroy();
        } catch (const std::exception&) {
        }
        markEnded();
        dispatchCallback(new ConnectFailed(m_callback, this, ex, CONNECT_FAILED_MESSAGE), 0);
    }
}

void SessionHelper::connected(const Glacier2::RouterPrx& router, const Glacier2::SessionPrx& session) {
    // Returns the connection the proxy already uses, without opening one. The two calls after it
    // go to the router, so they are made before the mutex is taken.
    const Ice::ConnectionPtr iceConnection = router->ice_getCachedConnection();
    const std::string category = router->getCategoryForClient();
    const int timeout = static_cast<int>(router->getSessionTimeout());
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        // Building the connection starts its keep-alive. If that fails at once, its call to
        // destroy waits for this mutex and then finds m_connection set.
        SessionConnectionPtr connection =
            new Glacier2SessionConnection(this, m_communicator, router, session, category, timeout);
        // The connection is built even in this case, because its destroy is what ends the session
        // on the server and releases the communicator.
        if (m_destroyed) {
            // Destroyed while the login ran: the client hears disconnected, never connected.
            IceUtil::ThreadPtr thread = new DestroyInternal(this, connection, m_callback);
            thread->start().detach();
            return;
        }
        m_connection = connection;
    }
    // The mutex is free again here: without a dispatcher Connected runs on this thread, and a
    // handler that calls addServant or session locks it anew.
    dispatchCallback(new Connected(m_callback, this), iceConnection);
}

void SessionHelper::connected(const GameContract::SessionManagerPrx& manager, const Glacier2::SessionPrx& session) {
    const Ice::ConnectionPtr iceConnection = session->ice_getConnection();
    const int timeout = static_cast<int>(manager->getSessionTimeout());
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        // The unchecked cast makes no remote call, so the mutex is not held across a network round
        // trip.
        SessionConnectionPtr connection = new SessionManagerSessionConnection(
            this, m_communicator, GameContract::SessionPrx::uncheckedCast(session), iceConnection, timeout);
        if (m_destroyed) {
            IceUtil::ThreadPtr thread = new DestroyInternal(this, connection, m_callback);
            thread->start().detach();
            return;
        }
        m_connection = connection;
    }
    dispatchCallback(new Connected(m_callback, this), iceConnection);
}

void SessionHelper::destroyInternal(const SessionConnectionPtr& connection,
                                    const Ice::DispatcherCallPtr& disconnected) {
    // The order matters to the client: by the time disconnected is delivered, the session is over,
    // the communicator is destroyed and hasEnded returns true.
    connection->destroy();
    markEnded();
    dispatchCallback(disconnected, 0);
}

void SessionHelper::dispatchCallback(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr& connection) {
    // The dispatcher chooses the thread on which the notification runs; without one it runs here,
    // and its exceptions reach the caller.
    if (m_init.dispatcher) {
        m_init.dispatcher->dispatch(call, connection);
    } else {
        call->run();
    }
}

} // namespace GameClient
