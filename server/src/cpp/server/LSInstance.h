// The level-server instance: the services that every level, lobby and level session of the level
// server shares (the server's name, the communicator and timer, the three object adapters, the
// asset loader, the database batch, the path-finder factory, the static-scene cache, the task
// queues on which all level work runs, and the server's fixed settings).
//
// Two ways to make one:
// - the server's own, LSInstance(name, communicator, timer, connection manager), which creates
//   the adapters "LevelAdapter" (what a client calls: login, sessions), "ExternalLevelAdapter"
//   (the lobby factory and the per-connection "l" and "f" servants) and a nameless adapter
//   without endpoints. The server-internal objects (the level manager, every level's tie, the
//   level sessions and session bridges) are served on the nameless adapter only: no client
//   connection can reach them, and their proxies, which come from that adapter, stay
//   collocation-optimised. Its properties come from serverProperties (see below);
// - LSInstance(asset loader, path-finder factory): the level data and the simulation alone,
//   without Ice, database or task queues, for code that loads and runs levels by itself.
#ifndef LEVELSERVER_SERVER_LSINSTANCE_H
#define LEVELSERVER_SERVER_LSINSTANCE_H

#include "database/Connection.h"
#include "database/DatabaseBatch.h"
#include "levelscene/StaticSceneManager.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Handle>

#include <Ice/CommunicatorF.h>
#include <Ice/ObjectAdapterF.h>
#include <Ice/PropertiesF.h>
#include <Ice/ProxyF.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Timer.h>

#include <deque>
#include <string>

namespace IceProxy {
namespace GameServer {
class LevelManager;
}
}
namespace GameServer {
typedef ::IceInternal::ProxyHandle< ::IceProxy::GameServer::LevelManager> LevelManagerPrx;
}

namespace LevelServer {

class LevelManagerI;

class LSInstance : public virtual EngObject {
public:
    // The level server's own instance (on the thread of the server start). The adapters'
    // endpoints and thread pools come from the communicator's properties. A null communicator
    // raises IceUtil::NullHandleException; a null connection manager the null-handle failure.
    // The task queues read `queueClock` (the monotonic clock when empty): a test sets the time
    // of the levels and lobbies with it.
    LSInstance(const std::string& name, const Ice::CommunicatorPtr& communicator, const IceUtil::TimerPtr& timer,
               const eng::Handle<Database::ConnectionManager>& connectionManager,
               const eng::Handle<eng::Clock>& queueClock = eng::Handle<eng::Clock>());
    // Level data and simulation only: no name, Ice, database batch or task queue. Either handle
    // may be empty; the level data then fails with the null-handle failure when it needs the
    // missing service.
    LSInstance(const eng::Handle<AssetLoader>& assetLoader, const eng::Handle<PathFinderFactory>& pathFinderFactory)
        : m_assetLoader(assetLoader), m_staticSceneManager(new StaticSceneManager()),
          m_pathFinderFactory(pathFinderFactory), m_localContent(true), m_platformKind(PLATFORM_STEAM),
          m_moveTolerance(DEFAULT_MOVE_TOLERANCE), m_wallClock(LevelServer::wallClock()), m_levelManager(nullptr) {}
    // Releases the references only: the communicator's destruction destroys the adapters.
    ~LSInstance() override {}

    // The platform the level server serves: 1 (iOS), 2 (PS4) or 3 (Steam). Characters and their
    // builders keep a few rules of kind 1 (dead characters stay dead, consumables expire).
    enum PlatformKind { PLATFORM_IOS = 1, PLATFORM_PS4 = 2, PLATFORM_STEAM = 3 };

    // How far, in units, a position that a player's client reports may lie beyond the reach of
    // its character's speed since the client's previous accepted report (level/Character.h).
    // It covers the client's latency and the rounding of packed positions.
    static constexpr float DEFAULT_MOVE_TOLERANCE = 1.5f;

    // Sets, where not set already, what the server's own instance needs of the communicator's
    // properties: the server thread pool of 5 to 20 threads that the nameless adapter (and every
    // adapter without a pool of its own) dispatches on. Call it before the communicator is made.
    static void serverProperties(const Ice::PropertiesPtr& properties);

    LSInstance(const LSInstance&) = delete;
    LSInstance& operator=(const LSInstance&) = delete;

    // A task queue of the pool, round robin (the pool holds one queue, so always that one);
    // callable from any thread. Null once shut down, and for the instance without Ice.
    eng::Handle<GameTaskQueue> nextQueue();
    // Set by the server start before the adapters are activated. The pointer is not counted.
    void setLevelManager(LevelManagerI* levelManager, const GameServer::LevelManagerPrx& proxy);
    // Destroys the task queues (their pending tasks run cancelled), then writes the dirty records
    // of the database batch for the last time and stops it. The server stop calls it once,
    // before it releases the instance.
    void shutdown();

    const std::string& getName() const { return m_name; }
    const Ice::CommunicatorPtr& getCommunicator() const { return m_communicator; }
    const IceUtil::TimerPtr& getTimer() const { return m_timer; }
    // Reads the local asset files; shared by every level, used on one thread at a time.
    const eng::Handle<AssetLoader>& getAssetLoader() const { return m_assetLoader; }
    const eng::Handle<Database::ConnectionManager>& getConnectionManager() const { return m_connectionManager; }
    const eng::Handle<Database::DatabaseBatch>& getDatabaseBatch() const { return m_databaseBatch; }
    // "LevelAdapter", "ExternalLevelAdapter" and the nameless adapter without endpoints, on
    // which the server-internal objects are served.
    const Ice::ObjectAdapterPtr& getLevelAdapter() const { return m_levelAdapter; }
    const Ice::ObjectAdapterPtr& getExternalLevelAdapter() const { return m_externalLevelAdapter; }
    const Ice::ObjectAdapterPtr& getPrivateAdapter() const { return m_privateAdapter; }
    // The level collision trees of every level, kept for the instance's whole life.
    const eng::Handle<StaticSceneManager>& getStaticSceneManager() const { return m_staticSceneManager; }
    const eng::Handle<PathFinderFactory>& getPathFinderFactory() const { return m_pathFinderFactory; }
    // Levels read their data and scripts from the local assets.
    bool isLocalContent() const { return m_localContent; }
    LevelManagerI* getLevelManager() const { return m_levelManager; }
    GameServer::LevelManagerPrx getLevelManagerProxy() const;

    // PLATFORM_STEAM unless set.
    int getPlatformKind() const { return m_platformKind; }
    void setPlatformKind(int kind) { m_platformKind = kind; }
    // DEFAULT_MOVE_TOLERANCE unless set.
    float getMoveTolerance() const { return m_moveTolerance; }
    void setMoveTolerance(float tolerance) { m_moveTolerance = tolerance; }
    // The date, for what runs out at a wall-clock time (the players' consumables); wallClock()
    // unless set.
    const eng::Handle<eng::Clock>& getWallClock() const { return m_wallClock; }
    void setWallClock(const eng::Handle<eng::Clock>& clock) { m_wallClock = clock; }

private:
    // Declared so that they go, when the instance does, in the reverse order: the pool, the
    // level manager's proxy, the path finders, the static scenes, the adapters, the batch, the
    // connection manager, the asset loader, the timer, the communicator and the name.
    std::string m_name;
    Ice::CommunicatorPtr m_communicator;
    IceUtil::TimerPtr m_timer;
    eng::Handle<AssetLoader> m_assetLoader;
    eng::Handle<Database::ConnectionManager> m_connectionManager;
    eng::Handle<Database::DatabaseBatch> m_databaseBatch;
    Ice::ObjectAdapterPtr m_levelAdapter;
    Ice::ObjectAdapterPtr m_externalLevelAdapter;
    Ice::ObjectAdapterPtr m_privateAdapter;
    eng::Handle<StaticSceneManager> m_staticSceneManager;
    eng::Handle<PathFinderFactory> m_pathFinderFactory;
    bool m_localContent;
    int m_platformKind;
    float m_moveTolerance;
    eng::Handle<eng::Clock> m_wallClock;
    LevelManagerI* m_levelManager;
    Ice::ObjectPrx m_levelManagerProxy;
    IceUtil::Mutex m_poolMutex;
    std::deque<eng::Handle<GameTaskQueue> > m_pool;
};

} // namespace LevelServer

#endif
