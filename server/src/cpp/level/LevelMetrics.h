// The level server's metrics maps in Ice's metrics framework:
//
//   "Level"         one entry per group of running levels; each of the twelve members of
//                   GameServer::Metrics::Level is the sum of the last reports of the levels
//                   attached to the entry (a level reports every 5 seconds);
//   "LevelSession"  one entry per group of players' level sessions, counting the
//                   administrators and super users among them while attached.
//
// The level manager's observer (LevelManagerObserver) registers both maps and hands out the
// observers; levels get theirs through their builder, lobbies through the level manager. Nothing
// is counted, and no observer is handed out, unless the communicator offers Ice's metrics
// administration (Ice.Admin.Enabled) and its properties configure a view that includes the map,
// for example
//
//     IceMX.Metrics.V.Map.Level.GroupBy=level
//     IceMX.Metrics.V.Map.LevelSession.GroupBy=isAdmin
//
// Attributes of both maps: "parent" (the level-server instance's name), "level", "production"
// ("true" or "false"), "checkpoint" (decimal) and "instance" of the level. "id" is the level's
// instance key for a level and the player's user name for a level session, which also has the
// player's rows of level/PlayerSessionMetrics.h. An attribute that a map lacks, used as a
// group-by key, leaves the object out of that map.
//
// Threads: observers are obtained and driven on the level's task-queue thread; the metrics
// administration reads the maps from Ice's threads, each entry under its map's lock.
#ifndef LEVELSERVER_LEVEL_LEVELMETRICS_H
#define LEVELSERVER_LEVEL_LEVELMETRICS_H

#include "level/LevelBuilder.h"
#include "level/PlayerSessionMetrics.h"

#include <GameServer/Metrics.h>

#include <Ice/MetricsObserverI.h>

#include <string>

namespace LevelServer {
namespace Metrics {

// Adds each report's change since the previous one to every bound entry, so that an entry
// holds the sum of its levels' last reports. Detach takes the last report off again; a level
// that never reported changes no gauge.
class LevelObserver : public IceMX::ObserverT<GameServer::Metrics::Level> {
public:
    void update(const GameServer::Metrics::LevelPtr& snapshot);
    void detach() override;

private:
    GameServer::Metrics::LevelPtr m_lastSnapshot;
};

typedef IceUtil::Handle<LevelObserver> LevelObserverPtr;

// Attach adds 1 to `admins` and `superUsers` of every bound entry for an administrator and a
// super user; detach takes them off. `failed` counts failures by name, as Ice does.
class LevelSessionObserver : public PlayerSessionObserverT<GameServer::Metrics::LevelSession> {};

typedef IceUtil::Handle<LevelSessionObserver> LevelSessionObserverPtr;

class LevelManagerObserver : public LevelMetricsObserverFactory {
public:
    // Registers the maps "LevelSession" and "Level" with the metrics administration; the
    // destructor unregisters them. `name` is the value of every entry's "parent".
    LevelManagerObserver(const IceInternal::MetricsAdminIPtr& metricsAdmin, const std::string& name);
    ~LevelManagerObserver() override;
    LevelManagerObserver(const LevelManagerObserver&) = delete;
    LevelManagerObserver& operator=(const LevelManagerObserver&) = delete;

    // A manager observer over the communicator's metrics administration, or null when it has
    // none: level metrics then stay off.
    static eng::Handle<LevelManagerObserver> install(const Ice::CommunicatorPtr& communicator,
                                                     const std::string& name);

    // The observers, or an empty handle when no view includes the map, no entry matches, or
    // obtaining one failed (logged on the metrics administration's logger).
    LevelSessionObserverPtr getLevelSessionObserver(const eng::Handle<Database::Player>& player,
                                                    const LevelInfo& info);
    LevelObserverPtr getLevelObserver(const std::string& instanceKey, const LevelInfo& info);

    // LevelMetricsObserverFactory: the same observers, for the level and the level session.
    eng::Handle<LevelMetricsObserver> observeLevel(const std::string& instanceKey, const LevelInfo& info) override;
    Ice::Instrumentation::ObserverPtr observeLevelSession(const eng::Handle<Database::Player>& player,
                                                          const LevelInfo& info) override;

private:
    IceInternal::MetricsAdminIPtr m_metricsAdmin;
    const std::string m_name;
    IceMX::ObserverFactoryT<LevelSessionObserver> m_levelSessionFactory;
    IceMX::ObserverFactoryT<LevelObserver> m_levelFactory;
};

} // namespace Metrics
} // namespace LevelServer

#endif
