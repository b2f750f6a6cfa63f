// One login attempt, from the communicator's creation to the session's teardown.
//
// The session factory (SessionFactoryHelper.h) makes a helper per login; the helper creates its
// Ice communicator at once, on the caller's thread, and leaves the rest of the login to a connect
// thread of its own: it probes for a Glacier2 router at the configured endpoint and, when there is
// none (the in-process server of local play has no router), logs in through the game's session
// manager "Game/SessionManager" at the same endpoint. A successful login leaves a
// SessionConnection in the helper, which keeps the session alive until destroy. Every step is
// reported to the SessionHelperCallback.
//
// Threads: the client's code calls destroy and the accessors from the main thread; the connect
// thread installs the connection; a failed keep-alive calls destroy from the thread that
// completes it. The helper's mutex guards the connection and the destroyed and ended flags; no
// notification is dispatched while it is held.
#ifndef GAMECLIENT_NETWORK_SESSIONHELPER_H
#define GAMECLIENT_NETWORK_SESSIONHELPER_H

#include "network/SessionConnection.h"
#include "network/SessionHelperCallback.h"

#include <eng/Handle>

#include <GameContract/Session.h>
#include <Glacier2/Router.h>
#include <Ice/Communicator.h>
#include <Ice/Dispatcher.h>
#include <Ice/Initialize.h>
#include <IceUtil/Mutex.h>

#include <map>
#include <string>

namespace GameClient {

// The connection settings a helper and its connect thread keep, copied from the factory.
struct ConnectSettings {
    std::string routerName = "router";
    std::string routerCategory = "Glacier2";
    std::string host = "127.0.0.1";
    int port = 0;        // 0: 4064 when secure, 4063 otherwise
    bool secure = true;  // ssl, else tcp
    int timeout = 10000; // endpoint timeout in milliseconds; 0 or less: none
};

// Proxy strings of the two objects a login may go through, with the settings' endpoint (the
// contract's endpoint strings). eng::IllegalArgumentException for a host or port that could not
// stand in a proxy string as it is.
std::string routerProxyString(const ConnectSettings& settings);
std::string sessionManagerProxyString(const ConnectSettings& settings);

// For the log. Where a login with the settings goes: "<host>, port <port>", the host on one line
// and cut short (it may be typed), the port the one the login uses when none is set.
std::string describeEndpoint(const ConnectSettings& settings);
// An Ice exception's kind and detail on one line, without the source position its text starts with.
std::string describeFailure(const IceUtil::Exception& exception);

// How the connect thread logs in, once it has found the router or the session manager.
class ConnectStrategy : public virtual EngObject {
public:
    virtual Glacier2::SessionPrx connect(const GameContract::SessionManagerPrx& manager) = 0;
    virtual Glacier2::SessionPrx connect(const Glacier2::RouterPrx& router) = 0;
};
typedef eng::Handle<ConnectStrategy> ConnectStrategyPtr;

class SessionHelper : public virtual EngObject {
public:
    // Made by the session factory; `init` is the helper's own copy (its property set cloned).
    SessionHelper(const SessionHelperCallbackPtr& callback, const Ice::InitializationData& init,
                  const ConnectSettings& settings);
    ~SessionHelper() override;

    // For the client's code.

    // Ends the session: starts the teardown of a held connection (disconnected follows), or,
    // while the login still runs, marks the helper so that the connect thread tears the new
    // connection down as soon as it exists. Idempotent; never blocks on the network.
    void destroy();
    // Empty before the login started.
    Ice::CommunicatorPtr communicator();
    // The next five throw Glacier2::SessionNotExistException when no connection is held
    // (before the login succeeded, after destroy).
    std::string categoryForClient();
    Ice::ObjectPrx addServant(const Ice::ObjectPtr& servant, const std::string& name);
    Ice::ObjectPrx addServantWithoutCategory(const Ice::ObjectPtr& servant, const std::string& name);
    Glacier2::SessionPrx session();
    Ice::ObjectAdapterPtr objectAdapter();

    const ConnectSettings& getSettings() const { return m_settings; }
    bool isDestroyed();
    // True once nothing of this helper uses the network any more: its communicator could not be
    // made, or has been destroyed after a failed login or the session's teardown. Set before
    // connectFailed or disconnected is dispatched.
    bool hasEnded();

    // For the connection layer's own threads.

    // Starts the login: creates the communicator and the connect thread (or reports
    // connectFailed when the communicator cannot be made).
    void connect(const std::string& userId, const std::string& password, const Ice::Context& context);
    void connectImpl(const ConnectStrategyPtr& strategy);
    // Install the connection of a finished login (connect thread).
    void connected(const Glacier2::RouterPrx& router, const Glacier2::SessionPrx& session);
    void connected(const GameContract::SessionManagerPrx& manager, const Glacier2::SessionPrx& session);
    // Ends the connection, then delivers `disconnected` (destroy thread).
    void destroyInternal(const SessionConnectionPtr& connection, const Ice::DispatcherCallPtr& disconnected);
    // The communicator is gone (a failed login's connect thread, the teardown thread).
    void markEnded();
    // Delivers a notification through the dispatcher, or at once without one. Never waits for
    // it: the client's dispatcher runs the notifications of one thread in the order sent.
    void dispatchCallback(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr& connection);

    const SessionHelperCallbackPtr& getCallback() const { return m_callback; }

private:
    SessionHelper(const SessionHelper&) = delete;
    SessionHelper& operator=(const SessionHelper&) = delete;

    // Under m_mutex: the held connection, else Glacier2::SessionNotExistException.
    SessionConnectionPtr requireConnection();

    IceUtil::Mutex m_mutex;
    Ice::CommunicatorPtr m_communicator;
    SessionConnectionPtr m_connection;
    bool m_destroyed;
    bool m_ended;
    const Ice::InitializationData m_init;
    const SessionHelperCallbackPtr m_callback;
    const ConnectSettings m_settings;
};
typedef eng::Handle<SessionHelper> SessionHelperPtr;

} // namespace GameClient

#endif
