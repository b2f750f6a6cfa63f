#include "network/ConnectThread.h"

#include "network/SessionNotifications.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/StringUtil>

#include <Ice/Ice.h>

static eng::Logger connectThreadLogger("com.corvane.client.network.ConnectThread", __FILE__);

namespace GameClient {

const char* const CONNECT_FAILED_MESSAGE = "Could not connect to server!";

Glacier2::SessionPrx ConnectStrategyUserPassword::connect(const GameContract::SessionManagerPrx& manager) {
    if (!manager) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    return manager->create(m_userId, m_password, m_context);
}

Glacier2::SessionPrx ConnectStrategyUserPassword::connect(const Glacier2::RouterPrx& router) {
    if (!router) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    return router->createSession(m_userId, m_password, m_context);
}

ConnectThread::ConnectThread(const SessionHelperCallbackPtr& callback, const SessionHelperPtr& helper,
                             const ConnectStrategyPtr& strategy, const Ice::CommunicatorPtr& communicator,
                             const ConnectSettings& settings)
    : m_callback(callback), m_helper(helper), m_strategy(strategy), m_communicator(communicator),
      m_settings(settings) {}

void ConnectThread::run() {
    try {
        login();
    } catch (const Glacier2::CannotCreateSessionException& ex) {
        fail(ex, ex.reason, true);
    } catch (const Glacier2::PermissionDeniedException& ex) {
        fail(ex, ex.reason, true);
    } catch (const IceUtil::Exception& ex) {
        fail(ex, CONNECT_FAILED_MESSAGE, false);
    } catch (const std::exception& ex) {
        // A host that cannot stand in an endpoint (eng::IllegalArgumentException), above all: the
        // user typed it, and sees the same message as for a server that is not there.
        const eng::Exception* own = dynamic_cast<const eng::Exception*>(&ex);
        fail(Ice::EndpointParseException(__FILE__, __LINE__, own ? own->message() : std::string(ex.what())),
             CONNECT_FAILED_MESSAGE, false);
    }
}

void ConnectThread::login() {
    // Not waited for: the client's handler needs nothing before the login goes on, and the
    // notifications that follow go through the same dispatcher behind it, so it still comes first.
    m_helper->dispatchCallback(new CreatedCommunicator(m_callback, m_helper), 0);

    // Probe: an object that is no router, or none at all (the in-process server of local play
    // registers none), sends the login to the session manager at the same endpoint.
    Glacier2::RouterPrx router;
    try {
        // The router itself is never reached through a router.
        router = Glacier2::RouterPrx::checkedCast(m_communicator->stringToProxy(routerProxyString(m_settings))
                                                      ->ice_router(0));
    } catch (const Ice::ObjectNotExistException&) {
    }

    if (router) {
        ENG_LOG_DEBUG(connectThreadLogger, "logging in through the router at %s", m_settings.host);
        // Proxies made from now on, the session's among them, travel through the router.
        m_communicator->setDefaultRouter(router);
        Glacier2::SessionPrx session = m_strategy->connect(router);
        m_helper->connected(router, session);
        return;
    }

    ENG_LOG_DEBUG(connectThreadLogger, "no router at %s; logging in through the session manager", m_settings.host);
    GameContract::SessionManagerPrx manager =
        GameContract::SessionManagerPrx::checkedCast(m_communicator->stringToProxy(sessionManagerProxyString(m_settings)));
    if (!manager) throw IceUtil::IllegalArgumentException(__FILE__, __LINE__, "the object there is no session manager");
    Glacier2::SessionPrx session = m_strategy->connect(manager);
    if (!session) throw Glacier2::CannotCreateSessionException("");
    m_helper->connected(manager, session);
}

void ConnectThread::fail(const IceUtil::Exception& exception, const std::string& reason, bool refused) {
    // A refusal without a reason still tells the user something.
    const std::string message = reason.empty() ? std::string(CONNECT_FAILED_MESSAGE) : reason;
    // The player sees only the message; the log keeps where the login went and why it failed. The
    // password or ticket travels only as a request's argument, which no exception's text holds.
    if (refused)
        ENG_LOG_WARN(connectThreadLogger, "The server at %s refused the login: %s", describeEndpoint(m_settings),
                     reason.empty() ? std::string("no reason given") : eng::quoted(reason, 2 * eng::QUOTED_BYTES));
    else
        ENG_LOG_WARN(connectThreadLogger, "Could not connect to the server at %s: %s", describeEndpoint(m_settings),
                     describeFailure(exception));
    try {
        m_communicator->destroy();
    } catch (const std::exception&) {
    }
    m_helper->markEnded();
    try {
        m_helper->dispatchCallback(new ConnectFailed(m_callback, m_helper, exception, message), 0);
    } catch (const std::exception& ex) {
        // The client is going away (its queue is gone): nobody is left to tell.
        ENG_LOG_WARN(connectThreadLogger, "the failed login could not be reported: %s", ex.what());
    }
}

} // namespace GameClient
