// Logging a client in to the session server.
//
// The client first looks for a Glacier2 router on the configured host and
// port. When there is none there (the in-process server registers no router)
// or the object is not a router, it logs in straight through the session
// manager "Game/SessionManager" on the same host and port. Either way it ends
// up with a GameContract::Session proxy and the session timeout, from which
// keepAlivePeriodSeconds gives the period of its keep-alive pings.
#ifndef GAMECONTRACT_SESSIONLOGIN_H
#define GAMECONTRACT_SESSIONLOGIN_H

#include <GameContract/Session.h>
#include <Glacier2/Router.h>

#include <string>

namespace GameContract {

// Ports of the session endpoint when none is configured.
const int LocalSessionPort = 4063;  // tcp, the in-process server
const int SecureSessionPort = 4064; // ssl, production

struct SessionEndpoint {
    std::string host = "localhost";
    int port = 0;        // 0: LocalSessionPort, or SecureSessionPort when secure
    bool secure = false; // ssl instead of tcp
    int timeoutMs = 0;   // connection timeout; 0 or less: none given
};

// The endpoint as a proxy string writes it: "tcp -p 4063 -h localhost -t 10000".
// Throws eng::IllegalArgumentException for a host name or port that could not
// stand in a proxy string unchanged (blanks, quotes, '@', ...), since a host
// taken from the configuration must not be able to add endpoints or options.
std::string sessionEndpointString(const SessionEndpoint& endpoint);

// "\"Game/SessionManager\":" followed by the endpoint string.
std::string sessionManagerProxyString(const SessionEndpoint& endpoint);

// The router object of a Glacier2 instance ("Glacier2" by default) on the endpoint.
std::string routerProxyString(const SessionEndpoint& endpoint, const std::string& instanceName = "Glacier2");

// The object `identity` on the endpoint, between double quotes: "\"<category>/<name>\":" (the
// name alone when the category is empty) followed by the endpoint string. For a router whose
// name is not "router".
std::string routerProxyString(const SessionEndpoint& endpoint, const Ice::Identity& identity);

// Seconds between two keep-alive pings of a session whose timeout is
// `sessionTimeoutSeconds`: half the timeout in whole seconds, at most 30 and
// at least 1. 0 when the timeout is 0 or less: such a session needs none.
int keepAlivePeriodSeconds(Ice::Long sessionTimeoutSeconds);

struct SessionLogin {
    // Routed through `router` when the login went through one.
    SessionPrx session;
    // Null for a direct login.
    Glacier2::RouterPrx router;
    Ice::Long sessionTimeoutSeconds = 0;
    // The category the router assigned for callbacks to this client; empty when direct.
    std::string callbackCategory;

    // The identity under which the client registers its session callback.
    Ice::Identity sessionCallbackIdentity() const;
};

// Logs in as `userId` with `credential`, through the router on `endpoint`
// when there is one, otherwise through "Game/SessionManager" there. Errors are
// left to the caller: Glacier2::PermissionDeniedException and
// Glacier2::CannotCreateSessionException carry the server's reason, and any
// other Ice exception means the server could not be reached. An object at
// "Game/SessionManager" that is not a game session manager fails with
// Glacier2::CannotCreateSessionException. The credential is never logged.
SessionLogin loginSession(const Ice::CommunicatorPtr& communicator, const SessionEndpoint& endpoint,
                          const std::string& userId, const std::string& credential,
                          const Ice::Context& context = Ice::noExplicitContext);

} // namespace GameContract

#endif
