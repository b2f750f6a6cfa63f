// The session server's instance: one per running in-process server. It holds what every part
// of the session service needs (the communicator, the shared timer, the adapters, the player
// database, the game's catalogue, the level managers, the server kind) and the set of live
// session servants.
//
// Sessions and the session manager are served on the adapter it is given (the level server's
// "LevelAdapter"). The callback bridges through which the level server reports back to a
// session belong to the server-internal contract, which no client may reach: they are served
// on the level-server instance's nameless adapter, which has no endpoints.
//
// The catalogue is complete when the constructor returns and is only read afterwards.
#ifndef SESSIONSERVER_SERVER_SSINSTANCE_H
#define SESSIONSERVER_SERVER_SSINSTANCE_H

#include "database/Connection.h"
#include "server/ServerKind.h"
#include "session/Metadata.h"
#include "session/SaveNotices.h"
#include "session/SessionI.h"

#include <eng/Handle>

#include <Ice/CommunicatorF.h>
#include <Ice/Identity.h>
#include <Ice/ObjectAdapterF.h>
#include <Ice/ProxyHandle.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

#include <set>
#include <string>
#include <vector>

// The proxy types as the generated contract declares them, so that users of the instance need
// not include the whole contract.
namespace IceProxy {
namespace GameServer {
class LevelManager;
class SessionManager;
} // namespace GameServer
} // namespace IceProxy
namespace GameServer {
typedef ::IceInternal::ProxyHandle< ::IceProxy::GameServer::LevelManager> LevelManagerPrx;
typedef ::IceInternal::ProxyHandle< ::IceProxy::GameServer::SessionManager> SessionManagerPrx;
} // namespace GameServer

namespace SessionServer {

class SSInstance : public virtual EngObject {
public:
    // Loads the catalogue from the server game-object scripts through a scripting manager
    // made, closed and released for the purpose; an engine failure passes out as
    // LevelServer::LuaException. `name` is the program name ("Ice.ProgramName"); the
    // communicator is the adapters'. IceUtil::NullHandleException for a missing adapter,
    // eng::IllegalArgumentException for a bridge adapter that has endpoints.
    SSInstance(const std::string& name, const Ice::ObjectAdapterPtr& adapter,
               const Ice::ObjectAdapterPtr& bridgeAdapter, const IceUtil::TimerPtr& timer,
               const eng::Handle<Database::ConnectionManager>& connectionManager,
               const Ice::Identity& sessionManagerId, const GameServer::LevelManagerPrx& levelManager,
               const std::vector<GameServer::LevelManagerPrx>& levelManagers);
    ~SSInstance() override;
    SSInstance(const SSInstance&) = delete;
    SSInstance& operator=(const SSInstance&) = delete;

    const std::string& getName() const { return m_name; }
    const Ice::CommunicatorPtr& getCommunicator() const { return m_communicator; }
    // Runs the session reapers.
    const IceUtil::TimerPtr& getTimer() const { return m_timer; }
    const Ice::ObjectAdapterPtr& getAdapter() const { return m_adapter; }
    const Ice::ObjectAdapterPtr& getBridgeAdapter() const { return m_bridgeAdapter; }
    const eng::Handle<Database::ConnectionManager>& getConnectionManager() const { return m_connectionManager; }
    const GameMetadataHandle& getMetadata() const { return m_metadata; }
    const GameServer::LevelManagerPrx& getLevelManager() const { return m_levelManager; }
    // The session manager's proxy on the adapter, unchecked.
    const GameServer::SessionManagerPrx& getSessionManager() const { return m_sessionManager; }
    const std::vector<GameServer::LevelManagerPrx>& getLevelManagers() const { return m_levelManagers; }
    LevelServer::ServerKind getServerKind() const { return m_serverKind; }
    // The players' notices of saves that fail, installed as the database connection's save
    // observer for the instance's life.
    const eng::Handle<SaveNotices>& getSaveNotices() const { return m_saveNotices; }
    // 60 seconds.
    IceUtil::Time getSessionTimeout() const;

    void addSession(const SessionIPtr& session);
    void removeSession(const SessionIPtr& session);
    // A copy taken under the lock, to iterate without it.
    std::set<SessionIPtr> getSessions() const;
    // The sessions that ended while their level still hands back what it holds of the player
    // (SessionI::awaitHandBack): a login of their user waits for them first.
    void addEndingSession(const SessionIPtr& session);
    void removeEndingSession(const SessionIPtr& session);
    std::set<SessionIPtr> getEndingSessions() const;
    // Empties both sets, for shutdown, once the timer is gone and no session can be made.
    void clearSessions();

private:
    const std::string m_name;
    const Ice::CommunicatorPtr m_communicator;
    const IceUtil::TimerPtr m_timer;
    const Ice::ObjectAdapterPtr m_adapter;
    const Ice::ObjectAdapterPtr m_bridgeAdapter;
    const eng::Handle<Database::ConnectionManager> m_connectionManager;
    const GameMetadataHandle m_metadata;
    const GameServer::LevelManagerPrx m_levelManager;
    const GameServer::SessionManagerPrx m_sessionManager;
    const std::vector<GameServer::LevelManagerPrx> m_levelManagers;
    const LevelServer::ServerKind m_serverKind;
    const eng::Handle<SaveNotices> m_saveNotices;
    mutable IceUtil::Mutex m_mutex;
    std::set<SessionIPtr> m_sessions;
    std::set<SessionIPtr> m_endingSessions;
};

typedef eng::Handle<SSInstance> SSInstanceHandle;

} // namespace SessionServer

#endif
