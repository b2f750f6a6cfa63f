// The live session of a successful login, as the session helper holds it: the kind made through
// a Glacier2 router and the kind made directly by the game's session manager (local play) share
// this interface. Reached only through the helper, under its lock; destroy runs on the helper's
// teardown thread.
#ifndef GAMECLIENT_NETWORK_SESSIONCONNECTION_H
#define GAMECLIENT_NETWORK_SESSIONCONNECTION_H

#include <eng/Handle>

#include <Glacier2/Session.h>
#include <Ice/ObjectAdapterF.h>
#include <Ice/Object.h>

#include <string>

namespace GameClient {

class SessionConnection : public virtual EngObject {
public:
    // Ends the session on the server, stops the keep-alive and destroys the communicator. Blocks
    // on the network: never called on the main thread.
    virtual void destroy() = 0;
    // The category the router gave this client for its callback objects; empty when direct.
    virtual std::string categoryForClient() = 0;
    // Adds the servant to the callback adapter under (name, client category), or (name, "")
    // when useCategory is false; a direct connection always uses "".
    virtual Ice::ObjectPrx addServant(const Ice::ObjectPtr& servant, const std::string& name, bool useCategory) = 0;
    // The callback adapter, made and activated on first use: through the router, or attached
    // to the session's own connection when direct.
    virtual Ice::ObjectAdapterPtr objectAdapter() = 0;
    virtual Glacier2::SessionPrx session() = 0;
};
typedef eng::Handle<SessionConnection> SessionConnectionPtr;

} // namespace GameClient

#endif
