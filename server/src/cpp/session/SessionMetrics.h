// The session server's metrics map "GameSession": one entry per group of players' sessions,
// counting the sessions (Ice's total and current) and the administrators and super users
// among them.
//
// The session manager installs a SessionManagerObserver when the communicator offers Ice's
// metrics administration, asks it for an observer for each new session, and hands that
// observer, possibly empty, to the session, which attaches it when it is built and detaches
// it when it is destroyed. Nothing is counted unless the communicator's properties configure
// a view that includes "GameSession", for example
//
//     Ice.Admin.Enabled=1
//     IceMX.Metrics.Sessions.Map.GameSession.GroupBy=isSuperUser
//
// Attributes: "parent" (the session-server instance's name), "id" and "userName" (the
// player's user name), "userId" (the player record's id), "accountId", "characterId1",
// "characterId2", "isAdmin", "isSuperUser".
#ifndef SESSIONSERVER_SESSION_SESSIONMETRICS_H
#define SESSIONSERVER_SESSION_SESSIONMETRICS_H

#include "database/Player.h"
#include "level/PlayerSessionMetrics.h"

#include <GameServer/Metrics.h>

#include <Ice/MetricsObserverI.h>
#include <IceUtil/Shared.h>

#include <string>

namespace SessionServer {
namespace Metrics {

// Attach adds 1 to `admins` and `superUsers` of every bound entry for an administrator and a
// super user; detach takes them off again. `failed` counts failures by name, as Ice does.
class SessionObserver : public LevelServer::Metrics::PlayerSessionObserverT<GameServer::Metrics::Session> {};

typedef IceUtil::Handle<SessionObserver> SessionObserverPtr;

class SessionManagerObserver : public IceUtil::Shared {
public:
    // Registers the map "GameSession" with the metrics administration; the destructor
    // unregisters it. `name` is the value of every entry's "parent".
    SessionManagerObserver(const IceInternal::MetricsAdminIPtr& metricsAdmin, const std::string& name);
    ~SessionManagerObserver() override;
    SessionManagerObserver(const SessionManagerObserver&) = delete;
    SessionManagerObserver& operator=(const SessionManagerObserver&) = delete;

    // The observer of the player's session, or an empty handle when no view includes the map,
    // no entry matches, or obtaining it failed (logged on the metrics administration's logger).
    virtual SessionObserverPtr getSessionObserver(const Database::PlayerHandle& player);

    // A manager observer over the communicator's metrics administration, or an empty handle
    // when it has none: session metrics then stay off.
    static IceUtil::Handle<SessionManagerObserver> install(const Ice::CommunicatorPtr& communicator,
                                                           const std::string& name);

private:
    IceInternal::MetricsAdminIPtr m_metricsAdmin;
    const std::string m_name;
    IceMX::ObserverFactoryT<SessionObserver> m_sessionFactory;
};

typedef IceUtil::Handle<SessionManagerObserver> SessionManagerObserverPtr;

} // namespace Metrics
} // namespace SessionServer

#endif
