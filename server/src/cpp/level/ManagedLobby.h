// What the level manager uses of a lobby and of a player's level session, beyond what the level
// uses (level/Lobby.h).
//
// A lobby holds the places of up to four players (reserved places, pending invitations, members
// and rejoin entries) around one level instance. The level manager keeps every live lobby in its
// table, keyed by lobby id.
//
// Threads: every operation runs on the lobby's task-queue thread, except the read-only checks
// marked "any thread", which the level manager makes on an Ice dispatch thread while it holds its
// own mutex (the level manager's mutex before a lobby's lock, never the reverse).
#ifndef LEVELSERVER_LEVEL_MANAGEDLOBBY_H
#define LEVELSERVER_LEVEL_MANAGEDLOBBY_H

#include "level/LevelInfo.h"
#include "level/Lobby.h"

#include <eng/Handle>

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <GameServer/Level.h>

#include <Ice/BuiltinSequences.h>
#include <Ice/ConnectionF.h>
#include <IceUtil/Time.h>

#include <string>
#include <vector>

namespace Database {
class Player;
}

namespace LevelServer {

class GameTaskQueue;
class LevelI;
class ScriptingManager;

// A player's level session as the level manager sees it: it waits under a connection token
// until the player's client redeems the token with the lobby factory.
class PlayerSession : public virtual EngObject {
public:
    // The queue on which connect runs.
    virtual eng::Handle<GameTaskQueue> getTaskQueue() const = 0;
    // Binds the client's connection to the session (its lobby as "l", its facade as "f") and
    // answers the lobby factory's create.
    virtual void connect(const GameContract::AMD_LobbyFactory_createPtr& callback,
                         const Ice::ConnectionPtr& connection) = 0;
};

class ManagedLobby : public Lobby {
public:
    // A joined player: the session's proxy for the session service, and the session itself.
    struct Joined {
        GameServer::LevelSessionPrx proxy;
        eng::Handle<PlayerSession> session;
    };

    // Accessors (any thread).
    virtual std::string getLobbyId() const = 0;
    virtual std::string getLevelName() const = 0;
    virtual bool isProduction() const = 0;
    virtual bool isPublic() const = 0;
    virtual bool isHardcore() const = 0;
    // Whether its game has started; when the lobby was made and when its game started, on the
    // lobby's task queue's clock.
    virtual bool isStarted() const = 0;
    virtual IceUtil::Time getCreationTime() const = 0;
    virtual IceUtil::Time getGameStartTime() const = 0;
    virtual int getCapacity() const = 0;
    // Reserved places, pending invitations and players present.
    virtual int getTakenPlaces() const = 0;
    virtual LevelInfo getLevelInfo() const = 0;
    virtual eng::Handle<GameTaskQueue> getTaskQueue() const = 0;
    virtual eng::Handle<ScriptingManager> getScriptingManager() const = 0;
    virtual GameContract::LobbyInfo getLobbyInfo() const = 0;

    // Membership checks (any thread).
    // A reserved place or a pending invitation.
    virtual bool hasPlace(const std::string& playerId) const = 0;
    // The id is in any of the lobby's player lists.
    virtual bool knowsPlayer(const std::string& userId) const = 0;
    // Open, public, of that level and hardcore flag, with a player present, room for the group
    // and a level that accepts joiners.
    virtual bool isJoinable(const std::string& levelName, int groupSize, bool hardcore) const = 0;
    // Fills the game description of a listing; true when the lobby is open, public and has room
    // for one more.
    virtual bool describeForListing(GameContract::ActiveLevel& description) const = 0;

    // Membership changes and queries (task-queue thread).
    // Reserves or renews a place for the id.
    virtual void reservePlace(const std::string& playerId) = 0;
    virtual bool isRejoinable(const std::string& playerId) const = 0;
    virtual void clearRejoinable(const std::string& playerId) = 0;
    // Seats the player under the token: a new level session, or the player's existing one.
    // GameContract::FailureException when the lobby is gone or the player no longer invited.
    virtual Joined join(const Ice::ByteSeq& token, int sessionTimeout, const eng::Handle<Database::Player>& player,
                        const GameServer::SessionCallbackBridgePrx& bridge) = 0;
    // Reserves a place for a player who follows a friend; GameContract::FailureException when
    // the lobby refuses.
    virtual void joinPlayer(const std::string& friendId, const std::string& joiningId) = 0;

    // Changes of the level (task-queue thread).
    // Takes over the level that replaces the current one at a checkpoint, with its players.
    virtual void setLevel(const eng::Handle<LevelI>& level) = 0;
    // Tears the current level down and forgets it.
    virtual void destroyLevel() = 0;

    // Ends the lobby now (task-queue thread): it closes, its members' sessions end, its level is
    // torn down and it tells the level manager (lobbyDestroyed). Idempotent.
    virtual void destroy() = 0;

    // The server stops: the lobby closes, its members' sessions end as lost ones (their records
    // keep the level they were in, as after a lost connection) and its level is torn down. The
    // level manager's shutdown calls it once no task of the lobby can run any more; the lobby,
    // its level and its members' sessions hold each other until then.
    virtual void abandon() = 0;
};

} // namespace LevelServer

#endif
