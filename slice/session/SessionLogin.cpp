/*
 * Opens a game session at an endpoint, through a Glacier2 router if one answers there and
 * otherwise directly from the session manager. loginSession probes for the router first, and the
 * result decides which proxy creates the session. Both paths build their proxies from the same
 * endpoint text, whose host and port are checked before anything is sent, and both narrow what
 * they get to a game session. The router and the callback category are filled in only on the
 * routed path.
 */
#include <GameContract/SessionLogin.h>

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <algorithm>

static eng::Logger logger("com.corvane.client.SessionLogin", __FILE__);

namespace GameContract {

namespace {

// The host is pasted into proxy text, where a blank or a quote could end it and start another
// option, so neither is accepted. Colon and percent admit IPv6 addresses with a zone.
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':' || c == '%';
}

} // namespace

// A secure endpoint with host a.b, port 4000 and timeout 5000 gives "ssl -p 4000 -h a.b -t 5000".
std::string sessionEndpointString(const SessionEndpoint& endpoint) {
    const std::string& host = endpoint.host;
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("invalid session host name \"%s\"", host));
    }
    if (endpoint.port < 0 || endpoint.port > 65535) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("invalid session port %d", endpoint.port));
    }
    // Port 0 passes the range check and selects the default port for the transport.
    int port = endpoint.port != 0 ? endpoint.port : (endpoint.secure ? SecureSessionPort : LocalSessionPort);

    std::string text = eng::formatString("%s -p %d -h ", endpoint.secure ? "ssl" : "tcp", port);
    // An IPv6 address holds colons, which would otherwise end the endpoint.
    if (host.find(':') != std::string::npos) {
        text += "\"" + host + "\"";
    } else {
        text += host;
    }
    if (endpoint.timeoutMs > 0) text += eng::formatString(" -t %d", endpoint.timeoutMs);
    return text;
}

std::string sessionManagerProxyString(const SessionEndpoint& endpoint) {
    return "\"" + SessionManagerIdentity + "\":" + sessionEndpointString(endpoint);
}

// The identity prints as category/name, so instance name G yields G/router.
std::string routerProxyString(const SessionEndpoint& endpoint, const std::string& instanceName) {
    Ice::Identity id;
    id.category = instanceName;
    id.name = "router";
    return routerProxyString(endpoint, id);
}

std::string routerProxyString(const SessionEndpoint& endpoint, const Ice::Identity& identity) {
    return "\"" + Ice::identityToString(identity) + "\":" + sessionEndpointString(endpoint);
}

// Half the timeout, held within 1 to 30 seconds: 20 gives 10, 200 gives 30, and 1 halves to 0 but
// is raised to 1. The cap comes before the cast, so a huge timeout cannot overflow the int.
int keepAlivePeriodSeconds(Ice::Long sessionTimeoutSeconds) {
    if (sessionTimeoutSeconds <= 0) return 0;
    // A timeout of one second still gets a ping every second rather than a
    // period of 0, which would ping without pause.
    return static_cast<int>(std::max<Ice::Long>(1, std::min<Ice::Long>(sessionTimeoutSeconds / 2, 30)));
}

// Glacier2 picks the client for a callback by its category, so this needs the category that
// loginSession fetched from the router.
Ice::Identity SessionLogin::sessionCallbackIdentity() const {
    Ice::Identity id;
    id.name = SessionCallbackName;
    id.category = callbackCategory;
    return id;
}

namespace {

// The router on the endpoint, or null when the object there does not exist or
// is no router; any other failure (nothing listening, timeout) propagates.
Glacier2::RouterPrx findRouter(const Ice::CommunicatorPtr& communicator, const SessionEndpoint& endpoint,
                               const Ice::Context& context) {
    // The router itself is never reached through a router.
    Ice::ObjectPrx base = communicator->stringToProxy(routerProxyString(endpoint))->ice_router(0);
    try {
        // checkedCast asks the remote object for its type, so this is where the endpoint is first
        // contacted.
        return Glacier2::RouterPrx::checkedCast(base, context);
    } catch (const Ice::ObjectNotExistException&) {
        return 0;
    }
}

SessionPrx narrowSession(const Ice::ObjectPrx& proxy, const Ice::Context& context) {
    // Tested apart from the cast, which also returns null for a null proxy, so that the two
    // failures keep different messages.
    if (!proxy) throw Glacier2::CannotCreateSessionException("the server created no session");
    SessionPrx session = SessionPrx::checkedCast(proxy, context);
    if (!session) throw Glacier2::CannotCreateSessionException("the server's session is not a game session");
    return session;
}

} // namespace

SessionLogin loginSession(const Ice::CommunicatorPtr& communicator, const SessionEndpoint& endpoint,
                          const std::string& userId, const std::string& credential, const Ice::Context& context) {
    SessionLogin login;
    std::string where = sessionEndpointString(endpoint);

    // An unreachable endpoint throws here and is not mistaken for one without a router.
    login.router = findRouter(communicator, endpoint, context);
    if (login.router) {
        ENG_LOG_INFO(logger, "logging in as %s through the router at %s", userId, where);
        Glacier2::SessionPrx session = login.router->createSession(userId, credential, context);
        try {
            // Requests to the session must travel through the router that holds it.
            Ice::ObjectPrx routed;
            // A null session stays null for narrowSession to reject inside the try, so the
            // router's session is destroyed then too.
            if (session) routed = session->ice_router(login.router);
            login.session = narrowSession(routed, context);
            login.sessionTimeoutSeconds = login.router->getSessionTimeout(context);
            login.callbackCategory = login.router->getCategoryForClient(context);
        } catch (const Ice::Exception&) {
            // The router keeps one session per client connection: left open, it
            // would refuse every further login on this connection.
            try {
                login.router->destroySession(context);
            } catch (const Ice::Exception& ex) {
                ENG_LOG_DEBUG(logger, "destroying the unusable router session failed: %s", ex.what());
            }
            // Rethrows the failure that made the session unusable; one from destroySession is only
            // logged and does not replace it.
            throw;
        }
    } else {
        ENG_LOG_INFO(logger, "no router at %s; logging in as %s through %s", where, userId,
                     SessionManagerIdentity);
        SessionManagerPrx manager = SessionManagerPrx::checkedCast(
            communicator->stringToProxy(sessionManagerProxyString(endpoint))->ice_router(0), context);
        if (!manager) {
            throw Glacier2::CannotCreateSessionException(eng::formatString(
                "the object \"%s\" at %s is not a session manager", SessionManagerIdentity, where));
        }
        // A null or foreign session throws in narrowSession, so a login that is returned holds a
        // session on either path.
        login.session = narrowSession(manager->create(userId, credential, context), context);
        login.sessionTimeoutSeconds = manager->getSessionTimeout(context);
    }
    ENG_LOG_DEBUG(logger, "session of %s: timeout %d s, keep-alive every %d s", userId,
                  login.sessionTimeoutSeconds, keepAlivePeriodSeconds(login.sessionTimeoutSeconds));
    return login;
}

} // namespace GameContract
