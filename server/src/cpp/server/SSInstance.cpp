#include "server/SSInstance.h"

#include "scripting/ScriptingManager.h"
#include "server/SessionGOLoader.h"

#include <eng/Exception>

#include <GameServer/Session.h>

#include <Ice/ObjectAdapter.h>

namespace SessionServer {

namespace {

const IceUtil::Time sessionTimeout = IceUtil::Time::seconds(60);

const Ice::ObjectAdapterPtr& checkAdapters(const Ice::ObjectAdapterPtr& adapter,
                                           const Ice::ObjectAdapterPtr& bridgeAdapter) {
    if (!adapter || !bridgeAdapter)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    if (!bridgeAdapter->getEndpoints().empty())
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            "the callback bridges' adapter must have no endpoints");
    return adapter;
}

// The catalogue, read through a scripting manager that lives only for this. The loader and
// the manager hold each other; closing the state and taking the manager from the loader
// breaks that cycle, also when the engine fails.
GameMetadataHandle loadMetadata() {
    const GameMetadataHandle metadata(new GameMetadata());
    const eng::Handle<SessionGOLoader> loader(new SessionGOLoader());
    const eng::Handle<LevelServer::ScriptingManager> manager(new LevelServer::ScriptingManager(loader));
    struct Release {
        const eng::Handle<SessionGOLoader>& loader;
        const eng::Handle<LevelServer::ScriptingManager>& manager;
        ~Release() {
            try {
                manager->close();
            } catch (const eng::Exception&) {
                // A state that was never opened is closed already.
            }
            loader->setScriptingManager(eng::Handle<LevelServer::ScriptingManager>());
        }
    } release = {loader, manager};
    loader->setScriptingManager(manager);
    loader->loadMetadata(metadata);
    return metadata;
}

} // namespace

SSInstance::SSInstance(const std::string& name, const Ice::ObjectAdapterPtr& adapter,
                       const Ice::ObjectAdapterPtr& bridgeAdapter, const IceUtil::TimerPtr& timer,
                       const eng::Handle<Database::ConnectionManager>& connectionManager,
                       const Ice::Identity& sessionManagerId, const GameServer::LevelManagerPrx& levelManager,
                       const std::vector<GameServer::LevelManagerPrx>& levelManagers)
    : m_name(name), m_communicator(checkAdapters(adapter, bridgeAdapter)->getCommunicator()), m_timer(timer),
      m_adapter(adapter), m_bridgeAdapter(bridgeAdapter), m_connectionManager(connectionManager),
      m_metadata(loadMetadata()), m_levelManager(levelManager),
      m_sessionManager(GameServer::SessionManagerPrx::uncheckedCast(adapter->createProxy(sessionManagerId))),
      m_levelManagers(levelManagers), m_serverKind(LevelServer::SteamServer), m_saveNotices(new SaveNotices()) {
    if (m_connectionManager && m_connectionManager->getConnection())
        m_connectionManager->getConnection()->setSaveObserver(m_saveNotices);
}

SSInstance::~SSInstance() {
    // The connection may outlive the instance (the level server holds it too): its writes tell
    // nobody from now on, unless another instance has taken over.
    if (!m_connectionManager || !m_connectionManager->getConnection()) return;
    const eng::Handle<Database::Connection>& connection = m_connectionManager->getConnection();
    if (connection->getSaveObserver() == m_saveNotices) connection->setSaveObserver(nullptr);
}

IceUtil::Time SSInstance::getSessionTimeout() const { return sessionTimeout; }

void SSInstance::addSession(const SessionIPtr& session) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_sessions.insert(session);
}

void SSInstance::removeSession(const SessionIPtr& session) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_sessions.erase(session);
}

std::set<SessionIPtr> SSInstance::getSessions() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_sessions;
}

void SSInstance::addEndingSession(const SessionIPtr& session) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_endingSessions.insert(session);
}

void SSInstance::removeEndingSession(const SessionIPtr& session) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_endingSessions.erase(session);
}

std::set<SessionIPtr> SSInstance::getEndingSessions() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_endingSessions;
}

void SSInstance::clearSessions() {
    // A hand-back may still close on an Ice thread meanwhile (removeEndingSession). The sessions
    // are let go of outside the lock: the last reference to one may end it.
    std::set<SessionIPtr> sessions;
    std::set<SessionIPtr> ending;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        sessions.swap(m_sessions);
        ending.swap(m_endingSessions);
    }
}

} // namespace SessionServer
