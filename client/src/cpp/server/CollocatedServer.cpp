#include "server/CollocatedServer.h"

#include "database/Connection.h"
#include "database/FolderLock.h"
#include "database/Player.h"
#include "database/RecordFile.h"
#include "level/LevelBuilder.h"
#include "level/LevelFacadeI.h"
#include "level/LevelManagerI.h"
#include "level/LevelMetrics.h"
#include "level/LevelServices.h"
#include "server/LSInstance.h"
#include "server/SSInstance.h"
#include "session/ServerDatabaseFolder.h"
#include "util/AssetCache.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <GameServer/Level.h>

#include <Ice/Communicator.h>
#include <Ice/Endpoint.h>
#include <Ice/ObjectAdapter.h>
#include <Ice/Properties.h>
#include <IceUtil/Timer.h>

#include <exception>
#include <memory>
#include <vector>

static eng::Logger collocatedServerLogger("com.corvane.server.level.Server", "client/src/cpp/server/CollocatedServer");

namespace LevelServer {

namespace {

// The running server. Released at exit in the reverse order of declaration, without any of the
// stop's destroy calls.
// The player database's lock: first in, last out, so that nothing of the server writes a record
// once another copy of the game may hold the folder.
std::shared_ptr<Database::FolderLock> serverDatabaseLock;
Ice::CommunicatorPtr serverCommunicator;
IceUtil::TimerPtr serverTimer;
eng::Handle<LSInstance> levelServerInstance;
eng::Handle<SessionServer::SSInstance> sessionServerInstance;
SessionServer::DirectSessionManagerIPtr sessionManager;
eng::Handle<AssetCache> serverAssetCache;
// Held so that the stop can let go of its lobbies once the task queue is gone.
eng::Handle<LevelManagerI> levelManager;

// A connection to the database folder, on a property set of its own.
eng::Handle<Database::ConnectionManager> openDatabase() {
    const Ice::PropertiesPtr properties = Ice::createProperties();
    properties->setProperty("VQM.ServerDB", serverDatabaseFolder());
    return new Database::ConnectionManager(properties);
}

// The user whose record file the player record goes to; empty when it names none (the write
// refuses it then).
std::string recordUserOf(const Database::Player& player) {
    try {
        const std::string userId = player.getUserId();
        return Database::isValidUserId(userId) ? userId : std::string();
    } catch (const std::exception&) {
        return std::string();
    }
}

// The local record is the single-player record: what local play saved since the last online login
// is in it alone. A file the system would not open or read may hold all of that: nothing goes over
// it. A file whose bytes make no record is kept under a name of its own first, as the server keeps
// one; one that cannot be kept is not written over either. A write that then fails (a full disk)
// leaves the file in place for every later synchronisation, whose setAside finds it kept already.
// `lock` is the folder's lock taken for the store; null under a running server's.
void keepWhatWouldBeLost(Database::Connection& connection, Database::FolderLock* lock, const std::string& userId) {
    try {
        connection.readPlayer(userId);
    } catch (const Database::UnreadableRecordException& e) {
        throw eng::IOException(__FILE__, __LINE__, "the local player record cannot be read, so nothing is stored "
                               "over it: " + e.message());
    } catch (const eng::ReadException& e) {
        // The copy is a write into the folder too: only under its lock, as the write takes it.
        const bool locked = !lock || lock->takeBeforeWrite() == 0;
        const std::string aside = locked ? connection.setAside('p', userId) : std::string();
        if (aside.empty())
            throw eng::IOException(__FILE__, __LINE__, "the damaged local player record cannot be set aside, so "
                                   "nothing is stored over it: " + e.message());
        ENG_LOG_WARN(collocatedServerLogger, "The damaged local player record is kept as %s; the server's copy is "
                     "stored in its place\n%s", aside, e.message());
    }
}

} // namespace

void startCollocatedServer(Ice::InitializationData& init, const Ice::LoggerPtr& serverLogger,
                           const std::string& archivePath, const CollocatedServerOptions& options) {
    ENG_LOG_OUTPUT(collocatedServerLogger, "Starting collocated server");
    if (!init.properties) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    Ice::InitializationData data;
    data.properties = init.properties;
    data.logger = serverLogger;
    data.observer = options.observer;

    const Ice::PropertiesPtr& properties = data.properties;
    const std::string databaseFolder = serverDatabaseFolder();
    // Before anything else is made: a second copy of the game over the same records stops here,
    // and the copy that holds them plays on.
    serverDatabaseLock.reset(new Database::FolderLock(databaseFolder));
    properties->setProperty("VQM.ServerDB", databaseFolder);
    properties->setProperty("LevelAdapter.Endpoints", eng::formatString("tcp -h 127.0.0.1 -p %d", options.port));
    properties->setProperty("LevelAdapter.ThreadPool.Size", "5");
    properties->setProperty("LevelAdapter.ThreadPool.SizeMax", "20");
    properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1");
    properties->setProperty("ExternalLevelAdapter.ThreadPool.Size", "5");
    properties->setProperty("ExternalLevelAdapter.ThreadPool.SizeMax", "20");
    properties->setProperty("Ice.IPv6", "0");
    // The nameless adapter dispatches on the server pool: a bridge's getCurrentLevel may hold
    // one of its threads for seconds.
    properties->setProperty("Ice.ThreadPool.Server.Size", "5");
    properties->setProperty("Ice.ThreadPool.Server.SizeMax", "20");
    // Ice 3.7 closes server connections idle for 60 s, which earlier versions did not: a player
    // waiting in a lobby sends nothing on its lobby connection, whose callbacks must stay.
    if (properties->getProperty("Ice.ACM.Server.Timeout").empty())
        properties->setProperty("Ice.ACM.Server.Timeout", "0");

    serverCommunicator = Ice::initialize(data, ICE_INT_VERSION);
    serverAssetCache = new AssetCache(archivePath);
    serverTimer = new IceUtil::Timer();
    const eng::Handle<Database::ConnectionManager> connectionManager(new Database::ConnectionManager(properties));
    // A folder that could not be written at the start is locked before the first write into it.
    if (!serverDatabaseLock->isHeld()) connectionManager->getConnection()->setFolderLock(serverDatabaseLock);
    const std::string name = properties->getProperty("Ice.ProgramName");

    levelServerInstance = new LSInstance(name, serverCommunicator, serverTimer, connectionManager, options.levelClock);
    // Levels from the level builder, lobby servants, and players acting through level facades.
    // The level manager installs the lobby factory and the per-connection servant locator on the
    // external adapter; serve() puts it on the nameless adapter and hands the instance its
    // collocated proxy.
    eng::Handle<LevelManagerServices> services = options.levelManagerServices;
    if (!services) services = new LevelServices(new LevelFacadeFactory());
    // The "Level" and "LevelSession" metrics maps, when the communicator's metrics administration
    // has views for them; otherwise no observer and no level reports.
    levelManager = new LevelManagerI(levelServerInstance, services,
                                     Metrics::LevelManagerObserver::install(serverCommunicator, name));
    levelManager->serve();
    levelServerInstance->getLevelAdapter()->activate();
    levelServerInstance->getExternalLevelAdapter()->activate();
    levelServerInstance->getPrivateAdapter()->activate();

    const GameServer::LevelManagerPrx levelManagerProxy = levelServerInstance->getLevelManagerProxy();
    const std::vector<GameServer::LevelManagerPrx> levelManagers(1, levelManagerProxy);
    const Ice::Identity sessionManagerId = Ice::stringToIdentity(GameContract::SessionManagerIdentity);
    sessionServerInstance = new SessionServer::SSInstance(
        name, levelServerInstance->getLevelAdapter(), levelServerInstance->getPrivateAdapter(), serverTimer,
        connectionManager, sessionManagerId, levelManagerProxy, levelManagers);
    // Last: the adapters are active, so logins begin once the whole server is there.
    sessionManager = new SessionServer::DirectSessionManagerI(
        sessionServerInstance, options.login, options.sessionClock ? options.sessionClock : eng::monotonicClock());
    levelServerInstance->getLevelAdapter()->add(sessionManager, sessionManagerId);
}

void stopCollocatedServer() {
    ENG_LOG_OUTPUT(collocatedServerLogger, "Stopping collocated server");
    if (serverTimer) {
        serverTimer->destroy();
        serverTimer = 0;
    }
    sessionManager = 0;
    if (sessionServerInstance) {
        sessionServerInstance->clearSessions();
        sessionServerInstance = nullptr;
    }
    if (levelServerInstance) {
        levelServerInstance->shutdown();
        levelServerInstance = nullptr;
    }
    // Its lobbies go once no task of theirs can run any more.
    if (levelManager) {
        levelManager->shutdown();
        levelManager = nullptr;
    }
    serverAssetCache = nullptr;
    if (serverCommunicator) {
        try {
            serverCommunicator->destroy();
        } catch (const std::exception&) {
            // The server is going away whatever its runtime says.
        }
        serverCommunicator = 0;
    }
    // Last: the level server's final writes of dirty records are done.
    serverDatabaseLock.reset();
}

bool isCollocatedServerRunning() { return serverCommunicator != 0; }

Ice::CommunicatorPtr collocatedServerCommunicator() { return serverCommunicator; }

int collocatedServerPort() {
    if (!levelServerInstance) return 0;
    for (const Ice::EndpointPtr& endpoint : levelServerInstance->getLevelAdapter()->getEndpoints()) {
        const Ice::IPEndpointInfoPtr info = Ice::IPEndpointInfoPtr::dynamicCast(endpoint->getInfo());
        if (info) return info->port;
    }
    return 0;
}

eng::Handle<SessionServer::SSInstance> collocatedSessionServer() { return sessionServerInstance; }

eng::Handle<SessionServer::SessionManagerImpl> collocatedSessionManager() {
    return sessionManager ? sessionManager->getManager() : eng::Handle<SessionServer::SessionManagerImpl>();
}

std::string serverDatabaseFolder() { return SessionServer::prepareServerDatabaseFolder(); }

GameContract::IPadVariables loadLocalPlayerRecord(const std::string& playerId) {
    const eng::Handle<Database::ConnectionManager> database = openDatabase();
    const eng::Handle<Database::Player> player = database->getConnection()->readPlayer(playerId);
    GameContract::IPadVariables variables;
    if (player) variables.playerData = player->toJSON();
    return variables;
}

void storeLocalPlayerRecord(const GameContract::IPadVariables& variables, bool repeat) {
    // Online, this copy runs no server of its own; another copy playing locally may hold the
    // same records, and its next save would be overwritten by this mirror (or overwrite it).
    // Written only under the folder's lock: when another copy holds it, FolderInUseException says so.
    std::shared_ptr<Database::FolderLock> lock;
    if (!serverDatabaseLock) lock.reset(new Database::FolderLock(serverDatabaseFolder()));
    const eng::Handle<Database::ConnectionManager> database = openDatabase();
    const eng::Handle<Database::Connection>& connection = database->getConnection();
    if (lock && !lock->isHeld()) connection->setFolderLock(lock);
    const eng::Handle<Database::Player> player(new Database::Player(variables.playerData));
    player->setCurrencyAwarded(0);
    const std::string userId = recordUserOf(*player);
    if (!userId.empty()) keepWhatWouldBeLost(*connection, lock.get(), userId);
    // The connection logs why; the caller must not take the record for stored.
    if (!connection->write(Database::ObjectHandle(player.get()), repeat))
        throw eng::IOException(__FILE__, __LINE__, "the local player record could not be stored");
}

} // namespace LevelServer
