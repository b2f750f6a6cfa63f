// The settings of the client's connection to the game servers, and the maker of one
// SessionHelper per login.
//
//     SessionFactoryHelper factory(init, callback);   // init: logger, dispatcher, properties
//     factory.setRouterIdentity(id);                    // ("router", "Game.Glacier2"), ...
//     factory.setSecure(false); factory.setHost("localhost"); factory.setPort(4063);
//     SessionHelperPtr helper = factory.connect(userId, password);
//
// Secure (the default) means SSL with the IceSSL plug-in and a verified peer: setSecure(true)
// also sets "IceSSL.VerifyPeer" and "IceSSL.CheckCertName" to 1, so a login that sends a ticket
// never trusts a server it cannot verify; the certificate authority ("IceSSL.CAs") is the
// client's to set, through getInitializationData's shared property set.
//
// Every operation takes the factory's mutex; connect holds it while the communicator is made.
#ifndef GAMECLIENT_NETWORK_SESSIONFACTORYHELPER_H
#define GAMECLIENT_NETWORK_SESSIONFACTORYHELPER_H

#include "network/SessionHelper.h"
#include "network/SessionHelperCallback.h"

#include <eng/Handle>

#include <Ice/Identity.h>
#include <Ice/Initialize.h>
#include <IceUtil/Mutex.h>

#include <string>

namespace GameClient {

class SessionFactoryHelper : public virtual EngObject {
public:
    // Copies the data (an empty property set is made when it has none) and sets the defaults:
    // "Ice.ACM.Client.Timeout" and "Ice.ACM.Client.Close" 0 (idle connections stay open),
    // "Ice.RetryIntervals" -1, and the IceSSL plug-in with a verified peer.
    SessionFactoryHelper(const Ice::InitializationData& init, const SessionHelperCallbackPtr& callback);

    void setRouterIdentity(const Ice::Identity& identity);
    Ice::Identity getRouterIdentity();
    void setHost(const std::string& host);
    std::string getHost();
    // True: "Ice.Plugin.IceSSL" "IceSSL:createIceSSL" with a verified peer; false: the plug-in
    // property empty, TCP.
    void setSecure(bool secure);
    bool getSecure();
    // 0: 4064 when secure, 4063 otherwise.
    void setPort(int port);
    int getPort();
    // Milliseconds; 0 or less leaves the endpoint without a timeout.
    void setTimeout(int timeoutMs);
    int getTimeout();
    // A copy whose property set is the factory's own: properties set through it reach every
    // later helper (not the ones made before).
    Ice::InitializationData getInitializationData();
    // The request context of the login; nothing in the client fills it.
    void setContext(const Ice::Context& context);

    // A new helper, its login already under way; the factory keeps no reference to it.
    SessionHelperPtr connect(const std::string& userId, const std::string& password);

private:
    IceUtil::Mutex m_mutex;
    ConnectSettings m_settings;
    Ice::InitializationData m_init;
    const SessionHelperCallbackPtr m_callback;
    Ice::Context m_context;
};
typedef eng::Handle<SessionFactoryHelper> SessionFactoryHelperPtr;

} // namespace GameClient

#endif
