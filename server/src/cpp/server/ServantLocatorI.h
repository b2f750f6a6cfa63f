// The servant locator of the external level adapter: routes each client connection's requests to
// that connection's own level facade ("f…") and lobby ("l…") servants. A player's level session
// binds its connection with add and unbinds it with remove; the level manager installs the
// locator for the empty category, so every request of the adapter that is not for the lobby
// factory comes here.
//
// A request from a connection that no level session bound closes that connection at once; a
// bound connection's request for any other name, or for a servant the session has not added,
// fails with Ice::ObjectNotExistException.
#ifndef LEVELSERVER_SERVER_SERVANTLOCATORI_H
#define LEVELSERVER_SERVER_SERVANTLOCATORI_H

#include <Ice/Connection.h>
#include <Ice/ServantLocator.h>
#include <IceUtil/Mutex.h>

#include <map>
#include <string>
#include <utility>

namespace LevelServer {

class ServantLocatorI : public Ice::ServantLocator {
public:
    ServantLocatorI();
    ~ServantLocatorI() override;

    // Records the servant of a connection: under the facade when the name begins with 'f', under
    // the lobby when it begins with 'l'; any other name records only the connection.
    void add(const Ice::ConnectionPtr& connection, const std::string& name, const Ice::ObjectPtr& servant);
    // Forgets a connection.
    void remove(const Ice::ConnectionPtr& connection);

    Ice::ObjectPtr locate(const Ice::Current& current, Ice::LocalObjectPtr& cookie) override;
    void finished(const Ice::Current& current, const Ice::ObjectPtr& servant,
                  const Ice::LocalObjectPtr& cookie) override;
    // Forgets every connection.
    void deactivate(const std::string& category) override;

private:
    // The facade and the lobby servant of one connection, each possibly empty.
    typedef std::pair<Ice::ObjectPtr, Ice::ObjectPtr> Servants;

    IceUtil::Mutex m_mutex;
    std::map<Ice::ConnectionPtr, Servants> m_connections;
};

typedef IceUtil::Handle<ServantLocatorI> ServantLocatorIPtr;

} // namespace LevelServer

#endif
