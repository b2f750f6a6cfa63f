/*
 * Builds the services that the levels of one server share and takes them down again. The
 * constructor makes the database batch, the three adapters, the loaders and the single task queue,
 * undoing the batch and adapters if a step fails. Afterwards callers draw queues from the
 * mutex-guarded pool until shutdown empties it; the level manager is attached separately, once it
 * exists.
 */
#include "server/LSInstance.h"

#include <GameServer/Level.h>

#include <Ice/Communicator.h>
#include <Ice/ObjectAdapter.h>
#include <Ice/Properties.h>
#include <IceUtil/Exception.h>

namespace LevelServer {

namespace {

// Runs inside the initializer list, so a null communicator throws before the batch and its
// periodic task exist.
Ice::CommunicatorPtr requireCommunicator(const Ice::CommunicatorPtr& communicator) {
    if (!communicator) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    return communicator;
}

} // namespace

LSInstance::LSInstance(const std::string& name, const Ice::CommunicatorPtr& communicator,
                       const IceUtil::TimerPtr& timer, const eng::Handle<Database::ConnectionManager>& connectionManager,
                       const eng::Handle<eng::Clock>& queueClock)
    : m_name(name), m_communicator(requireCommunicator(communicator)), m_timer(timer),
      m_connectionManager(connectionManager),
      m_databaseBatch(new Database::DatabaseBatch(connectionManager->getConnection(), timer)),
      m_localContent(true), m_platformKind(PLATFORM_STEAM), m_moveTolerance(DEFAULT_MOVE_TOLERANCE),
      m_wallClock(LevelServer::wallClock()), m_levelManager(nullptr) {
    // A failure after the batch exists must not leave its periodic task behind.
    try {
        m_levelAdapter = m_communicator->createObjectAdapter("LevelAdapter");
        m_externalLevelAdapter = m_communicator->createObjectAdapter("ExternalLevelAdapter");
        m_privateAdapter = m_communicator->createObjectAdapter("");
        m_staticSceneManager = new StaticSceneManager();
        m_pathFinderFactory = new PathFinderFactory();
        m_assetLoader = new AssetLoader();
        m_pool.push_back(new GameTaskQueue(queueClock));
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the cleanup is done here.
        // Adapters not yet created are still null and skipped; the others would otherwise stay
        // registered with the communicator under their names.
        m_databaseBatch->close();
        for (const Ice::ObjectAdapterPtr& adapter : {m_privateAdapter, m_externalLevelAdapter, m_levelAdapter}) {
            if (adapter) adapter->destroy();
        }
        throw;
    }
}

void LSInstance::serverProperties(const Ice::PropertiesPtr& properties) {
    // Each property is checked by itself: with Size set to 8 and SizeMax unset, the pool gets 8 to
    // 20 threads.
    if (properties->getProperty("Ice.ThreadPool.Server.Size").empty()) {
        properties->setProperty("Ice.ThreadPool.Server.Size", "5");
    }
    if (properties->getProperty("Ice.ThreadPool.Server.SizeMax").empty()) {
        properties->setProperty("Ice.ThreadPool.Server.SizeMax", "20");
    }
}

eng::Handle<GameTaskQueue> LSInstance::nextQueue() {
    IceUtil::Mutex::Lock lock(m_poolMutex);
    if (m_pool.empty()) return eng::Handle<GameTaskQueue>();
    // Moves the front queue to the back: from A, B the caller gets A and B, A remains.
    eng::Handle<GameTaskQueue> queue = m_pool.front();
    m_pool.pop_front();
    m_pool.push_back(queue);
    return queue;
}

void LSInstance::setLevelManager(LevelManagerI* levelManager, const GameServer::LevelManagerPrx& proxy) {
    m_levelManager = levelManager;
    // The level manager is served on the nameless adapter, in this process only: its proxy keeps
    // the collocated dispatch.
    m_levelManagerProxy = proxy;
}

GameServer::LevelManagerPrx LSInstance::getLevelManagerProxy() const {
    // The member is a plain object proxy because the header only forward-declares the level
    // manager's proxy class; the unchecked cast makes no remote call.
    return GameServer::LevelManagerPrx::uncheckedCast(m_levelManagerProxy);
}

void LSInstance::shutdown() {
    std::deque<eng::Handle<GameTaskQueue> > pool;
    {
        IceUtil::Mutex::Lock lock(m_poolMutex);
        // Emptied under the lock but destroyed outside it, so a cancelled task that calls
        // nextQueue gets null instead of deadlocking.
        pool.swap(m_pool);
    }
    for (const eng::Handle<GameTaskQueue>& queue : pool) queue->destroy();
    pool.clear();
    // Closed after the queues, so that what their last tasks change is still written. Null in the
    // instance without Ice.
    if (m_databaseBatch) m_databaseBatch->close();
}

} // namespace LevelServer
