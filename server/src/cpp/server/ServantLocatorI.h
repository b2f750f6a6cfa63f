// The servant locator of the external level adapter: routes each client connection's requests to
// that connection's own level facade ("f…") and lobby ("l…") servants. A player's level session
// binds its connection with add and unbinds it with remove; the level manager installs the
// locator for the empty category, so every request of the adapter that is not for the lobby
// factory comes here.
//
// A request from a connection that no level session bound closes that connection at once; a
// bound connection's request for any other name, or for a servant the session has not added,
// fails with Ice::ObjectNotExistException. A connection whose session has ended is released, not
// forgotten: the requests its client sent before it heard of the end (a step, a strike) find no
// servant, a oneway is dropped, and the connection closes gracefully once it has been idle for a
// while; the locator forgets it when it has closed.
#ifndef LEVELSERVER_SERVER_SERVANTLOCATORI_H
#define LEVELSERVER_SERVER_SERVANTLOCATORI_H

#include <Ice/Connection.h>
#include <Ice/ServantLocator.h>
#include <IceUtil/Mutex.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace LevelServer {

class ServantLocatorI : public Ice::ServantLocator {
public:
    // How long a released connection may stay idle before it is closed, in seconds.
    static const int RELEASED_IDLE_SECONDS = 60;

    explicit ServantLocatorI(int releasedIdleSeconds = RELEASED_IDLE_SECONDS);
    ~ServantLocatorI() override;

    // Records the servant of a connection: under the facade when the name begins with 'f', under
    // the lobby when it begins with 'l'; any other name records only the connection. A released
    // connection bound again stays open however idle.
    void add(const Ice::ConnectionPtr& connection, const std::string& name, const Ice::ObjectPtr& servant);
    // Releases a connection: its servants go, it stays known until it closes, and it closes once
    // idle for the constructor's time.
    void remove(const Ice::ConnectionPtr& connection);
    // Forgets a connection that has closed.
    void forget(const Ice::ConnectionPtr& connection);
    // Whether the connection is known, bound or released.
    bool knows(const Ice::ConnectionPtr& connection);

    Ice::ObjectPtr locate(const Ice::Current& current, Ice::LocalObjectPtr& cookie) override;
    void finished(const Ice::Current& current, const Ice::ObjectPtr& servant,
                  const Ice::LocalObjectPtr& cookie) override;
    // Forgets every connection.
    void deactivate(const std::string& category) override;

private:
    // The facade and the lobby servant of one connection, each possibly empty.
    typedef std::pair<Ice::ObjectPtr, Ice::ObjectPtr> Servants;

    const int m_releasedIdleSeconds;
    IceUtil::Mutex m_mutex;
    std::map<Ice::ConnectionPtr, Servants> m_connections;
    std::set<Ice::ConnectionPtr> m_released;
};

typedef IceUtil::Handle<ServantLocatorI> ServantLocatorIPtr;

} // namespace LevelServer

#endif
