// The thread that carries one login, and the one way of logging in the client has. Private to
// the connection layer.
//
// The thread delivers createdCommunicator without waiting for the client to handle it, then
// probes the router identity at the endpoint; when no object is there, or the object is no
// router, it logs in through "Game/SessionManager" at the same endpoint instead. A refusal passes
// the server's reason on; every other failure (nothing listening, a peer whose certificate does
// not verify, a host that could not stand in an endpoint) says "Could not connect to server!".
// Either logs a Warn with the host, the port and the reason. After any failure the communicator
// is destroyed before connectFailed is delivered.
#ifndef GAMECLIENT_NETWORK_CONNECTTHREAD_H
#define GAMECLIENT_NETWORK_CONNECTTHREAD_H

#include "network/SessionHelper.h"

#include <IceUtil/Thread.h>

#include <string>

namespace GameClient {

extern const char* const CONNECT_FAILED_MESSAGE; // "Could not connect to server!"

// Logs in with a user id and a password (the platform ticket in hex online, the per-run secret
// in local play), sent with the request context. Neither is ever logged.
class ConnectStrategyUserPassword : public ConnectStrategy {
public:
    ConnectStrategyUserPassword(const std::string& userId, const std::string& password, const Ice::Context& context)
        : m_userId(userId), m_password(password), m_context(context) {}

    // IceUtil::NullHandleException for a null proxy.
    Glacier2::SessionPrx connect(const GameContract::SessionManagerPrx& manager) override;
    Glacier2::SessionPrx connect(const Glacier2::RouterPrx& router) override;

private:
    const std::string m_userId;
    const std::string m_password;
    const Ice::Context m_context;
};

class ConnectThread : public IceUtil::Thread {
public:
    ConnectThread(const SessionHelperCallbackPtr& callback, const SessionHelperPtr& helper,
                  const ConnectStrategyPtr& strategy, const Ice::CommunicatorPtr& communicator,
                  const ConnectSettings& settings);
    void run() override;

private:
    void login();
    // `reason`: the server's, for a refusal; else the message the player is shown.
    void fail(const IceUtil::Exception& exception, const std::string& reason, bool refused);

    const SessionHelperCallbackPtr m_callback;
    const SessionHelperPtr m_helper;
    const ConnectStrategyPtr m_strategy;
    const Ice::CommunicatorPtr m_communicator;
    const ConnectSettings m_settings;
};

} // namespace GameClient

#endif
