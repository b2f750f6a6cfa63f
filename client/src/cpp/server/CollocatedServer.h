// The level server and session server that the client runs inside its own process for local
// play, and the local player's record in their database folder.
//
// The server has an Ice communicator of its own, built on the caller's property set, and is
// reached like a remote one: the client connects over TCP to "Game/SessionManager" on the level
// adapter ("tcp -h 127.0.0.1 -p 4063"); there is no router. What a client may call is on the two
// adapters with endpoints: "LevelAdapter" holds only the session manager, the sessions and their
// callback forwarders, "ExternalLevelAdapter" (a free port) the lobby factory and each
// connection's lobby and level facade. The server-internal objects (the level manager, levels,
// level sessions, callback bridges) live on the level-server instance's nameless adapter, which
// has no endpoints; the session server reaches the level manager through a collocated proxy.
//
// Only the player the client was started for logs in: the start is given the local login (the
// user id and a secret made for this run, which the client sends as its password). The secret is
// handed over inside the process and never logged, shown or stored.
//
// Process-wide state, without a lock: start, stop and the record operations run on one thread
// (the client's main thread), never overlapping. Start must not be called while a server runs;
// the caller stops it first.
#ifndef CLIENT_SERVER_COLLOCATEDSERVER_H
#define CLIENT_SERVER_COLLOCATEDSERVER_H

#include "level/LevelManagerI.h"
#include "session/SessionManagerI.h"

#include <eng/Clock>
#include <eng/Handle>

#include <GameContract/Session.h>

#include <Ice/Initialize.h>
#include <Ice/Instrumentation.h>
#include <Ice/Logger.h>

#include <string>

namespace GameServer {

// The client's record that it started a server: made before the start, released right after
// the stop.
class CollocatedServer : public virtual EngObject {};

} // namespace GameServer

namespace LevelServer {

// The fixed port of the level adapter in local play.
const int COLLOCATED_SERVER_PORT = 4063;

struct CollocatedServerOptions {
    // Who may log in: the local player's user id with this run's secret.
    SessionServer::LocalLogin login;
    // The level adapter's port; 0 lets the system pick a free one (collocatedServerPort tells it).
    int port = COLLOCATED_SERVER_PORT;
    // What idle sessions are measured on; null: the monotonic clock.
    eng::Handle<eng::Clock> sessionClock;
    // What the levels and their lobbies measure time on (their task queue: the level's ticks, the
    // lobby's countdown, the ages of places); null: the monotonic clock. Tests step a lobby's
    // countdown with it.
    eng::Handle<eng::Clock> levelClock;
    // What the level manager builds levels and lobbies with; null: the server's own.
    eng::Handle<LevelManagerServices> levelManagerServices;
    // What the server's Ice runtime reports its connections, invocations and dispatches to; null:
    // nothing. Tests watch, or hold, a request between the level server and the session server.
    Ice::Instrumentation::CommunicatorObserverPtr observer;
};

// Starts the server. `init.properties` is written into (the settings of the server, among them
// "VQM.ServerDB" with serverDatabaseFolder(), and "Ice.ACM.Server.Timeout" 0 unless set) and becomes the server communicator's property set;
// `logger` is what the server's Ice runtime logs through. `archivePath` is the server content
// archive; one that cannot be opened is logged and the server starts without content. The start
// first takes the database folder's lock (database/FolderLock.h), which the stop releases last:
// Database::FolderInUseException when another process's server (another copy of the game over the
// same per-user folder) holds it, before anything else is made. Any failure passes out; what was
// made by then stays until stopCollocatedServer. A missing property set raises
// IceUtil::NullHandleException.
void startCollocatedServer(Ice::InitializationData& init, const Ice::LoggerPtr& logger, const std::string& archivePath,
                           const CollocatedServerOptions& options);

// Stops the server, as far as it was started: the timer, the sessions, the level server (its
// task queue, then the last write of every dirty record), the content and the communicator. Safe
// to call without a server.
void stopCollocatedServer();

// True between a start and the stop.
bool isCollocatedServerRunning();

// The running server's communicator (its administration, for tests and tools), or null.
Ice::CommunicatorPtr collocatedServerCommunicator();

// The port the level adapter listens on; 0 without a server.
int collocatedServerPort();

// The running server's session-server instance, and the session manager behind its
// "Game/SessionManager"; null without a server. For a host that logs players in through a router
// of its own (its Glacier2 session manager creates sessions through the same manager).
eng::Handle<SessionServer::SSInstance> collocatedSessionServer();
eng::Handle<SessionServer::SessionManagerImpl> collocatedSessionManager();

// The database folder of local play (session/ServerDatabaseFolder.h), created when missing.
// eng::IOException when there is no per-user data folder or it cannot be made.
std::string serverDatabaseFolder();

// The stored record of the player in the database folder, as JSON text in `playerData`; every
// other member keeps its default, and without a record file so does `playerData`. Works whether
// or not a server runs. eng::IllegalArgumentException for an id that names no record file.
GameContract::IPadVariables loadLocalPlayerRecord(const std::string& playerId);

// Writes the record in `variables.playerData` to its file in the database folder, with
// "currencyAwarded" 0. Goes around a running server's database batch. Never over a file it cannot
// read: one whose bytes make no record is first kept as "<name>.damaged" (Database::Connection::
// setAside, which keeps that one copy however many stores fail over it; a Warn names the copy);
// one the system would not open or read is left as it is.
// eng::ReadException for a text that is no record, eng::IOException when the record cannot be
// written (it names no player, the file cannot be replaced, or it is left as it is: unreadable,
// or damaged and not set aside). `repeat`: the caller's last store failed, and a write that fails
// again is logged at Debug, not Error (Database::Connection::write).
void storeLocalPlayerRecord(const GameContract::IPadVariables& variables, bool repeat = false);

} // namespace LevelServer

#endif
