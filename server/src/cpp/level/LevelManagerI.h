// The level server's front door for the session service: builds level instances with their
// lobbies, admits players into lobbies through single-use connection tokens, lists and finds
// games, and restarts levels from checkpoints.
//
// The manager is a counted engine object, not a servant: serve() adds its LevelManagerTie under
// "Game/LevelManagerDirect" on the instance's nameless adapter (in-process only), and the
// constructor adds its LobbyFactoryTie and the servant locator to "ExternalLevelAdapter", the one
// adapter a client connects to.
//
// Threads: Ice dispatch threads look things up, build new level instances and post tasks; the
// tasks run on the task queue of the level or lobby they concern, where every change to lobbies,
// level sessions and levels is made. The manager's mutex guards the lobby table; while it is
// held, the only lobby calls are the read-only checks of level/ManagedLobby.h. The token table
// keeps only digests of the tokens, under its own lock. Tokens are never logged.
//
// What the manager makes but does not own the code of, the level builder's build and the lobby,
// comes through LevelManagerServices, which the server start (or a test) hands in.
#ifndef LEVELSERVER_LEVEL_LEVELMANAGERI_H
#define LEVELSERVER_LEVEL_LEVELMANAGERI_H

#include "level/LevelInfo.h"
#include "level/ManagedLobby.h"
#include "server/ServantLocatorI.h"

#include <eng/Exception>
#include <eng/Handle>

#include <GameContract/LobbyToken.h>
#include <GameServer/Level.h>

#include <Ice/Current.h>
#include <IceUtil/Mutex.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LevelServer {

// The failure that the level server's contract operations answer with.
GameContract::FailureException contractFailure(const std::string& reason);

class GameTaskQueue;
class LSInstance;
class LevelBuilder;
class LevelData;
class LevelI;
class LevelManagerI;
class LevelMetricsObserverFactory;
class ScriptingManager;

// The level builder's failures: its scene could not be built, or the rest of its level.
class SceneBuilderException : public eng::Exception {
public:
    SceneBuilderException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

class LevelBuilderException : public eng::Exception {
public:
    LevelBuilderException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// What a level builder is made over.
struct LevelBuildContext {
    eng::Handle<LSInstance> instance;
    eng::Handle<GameTaskQueue> taskQueue;
    eng::Handle<ScriptingManager> scriptingManager;
    // Null: levels report no metrics.
    eng::Handle<LevelMetricsObserverFactory> metricsObserverFactory;
};

// A built level and the builder it activates with.
struct BuiltLevel {
    eng::Handle<LevelI> level;
    eng::Handle<LevelBuilder> builder;
};

// What a lobby is made with.
struct LobbyParameters {
    eng::Handle<LSInstance> instance;
    ServantLocatorIPtr servantLocator;
    // Not counted: the manager outlives its lobbies.
    LevelManagerI* manager = nullptr;
    std::string lobbyId;
    std::string levelName;
    bool production = false;
    bool hardcore = false;
    // Made for the next level of a finished one, with places for its players and nobody joined.
    bool prepared = false;
    // Open to players who hold no place: listed and joinable while there is room, and its level
    // starts after a launch countdown instead of at once (level/LobbyI.h).
    bool open = false;
    std::string lobbyText;
    eng::Handle<LevelI> level;
    eng::Handle<GameTaskQueue> taskQueue;
    eng::Handle<ScriptingManager> scriptingManager;
};

class LevelManagerServices : public virtual EngObject {
public:
    // The level builder's build of `info` from its level data (LevelBuilder::build with the
    // level information, level proxy, public flag, hardcore flag and level data). Raises
    // SceneBuilderException or LevelBuilderException.
    virtual BuiltLevel buildLevel(const LevelBuildContext& context, const LevelInfo& info,
                                  const GameServer::LevelPrx& levelProxy, bool publicFlag, bool hardcore,
                                  const eng::Handle<LevelData>& levelData) = 0;
    // A new lobby (capacity 4) that takes the level over; a closed one opens the level's start
    // gate at once, an open one at the end of its countdown.
    virtual eng::Handle<ManagedLobby> makeLobby(const LobbyParameters& parameters) = 0;
};

class LevelManagerI : public virtual EngObject {
public:
    // Installs the servant locator for the empty category and the lobby factory on the
    // instance's external level adapter. A null metrics factory: no level metrics.
    LevelManagerI(const eng::Handle<LSInstance>& instance, const eng::Handle<LevelManagerServices>& services,
                  const eng::Handle<LevelMetricsObserverFactory>& metricsObserverFactory = nullptr);
    ~LevelManagerI() override;
    LevelManagerI(const LevelManagerI&) = delete;
    LevelManagerI& operator=(const LevelManagerI&) = delete;

    // Serves the manager as "Game/LevelManagerDirect" on the instance's nameless adapter and
    // makes it the instance's level manager.
    void serve();
    // Withdraws the lobby factory and forgets every lobby and token.
    void shutdown();

    // GameServer::LevelManager: levels, lobbies and joining. A create whose creator cannot join
    // the new lobby destroys that lobby with its level at once and answers the join's failure.
    void create(const GameServer::AMD_LevelManager_createPtr& cb, const std::string& playerRecord,
                const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& invited, int sessionTimeout,
                const std::string& levelRequest, bool production, bool isPublic, bool hardcore,
                const std::string& lobbyText);
    void accept(const GameServer::AMD_LevelManager_acceptPtr& cb, const std::string& playerRecord,
                const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& companions,
                int sessionTimeout, const std::string& lobbyId);
    void prepare(const GameServer::AMD_LevelManager_preparePtr& cb, const Ice::StringSeq& playerIds,
                 const std::string& levelName, bool production, bool isPublic, bool hardcore,
                 const std::string& lobbyText);

    // GameServer::LevelManager: listing, matchmaking, rejoining and restarts.
    void find(const GameServer::AMD_LevelManager_findPtr& cb, const std::string& levelName, int groupSize,
              bool hardcore);
    void getActiveLevels(const GameServer::AMD_LevelManager_getActiveLevelsPtr& cb, const std::string& highestLevel);
    void getJoinableLevels(const GameServer::AMD_LevelManager_getJoinableLevelsPtr& cb, int groupSize);
    void findGame(const GameServer::AMD_LevelManager_findGamePtr& cb, const Ice::StringSeq& playerIds,
                  const std::string& highestLevel);
    void findPlayer(const GameServer::AMD_LevelManager_findPlayerPtr& cb, const std::string& lobbyId,
                    const std::string& friendId, const std::string& joiningId);
    // Builds the level of the lobby again at the checkpoint, with the restore data; only once the
    // new level is built is the old one torn down and the lobby handed over. A level that cannot
    // be built raises GameContract::FailureException and leaves the old level running. When the
    // server stops before the hand-over, the new level is torn down on its queue instead.
    void checkpoint(const std::string& lobbyId, int checkpoint, bool timerRunning, int elapsedTime,
                    const std::string& saveState);
    void isRejoinable(const GameServer::AMD_LevelManager_isRejoinablePtr& cb, const std::string& playerId,
                      const std::string& lobbyId);
    void clearRejoinable(const std::string& playerId, const std::string& lobbyId);
    void clearRejoinables(const Ice::StringSeq& playerIds, const std::string& lobbyId);

    // GameContract::LobbyFactory::create: binds the calling connection to the level session that
    // waits under the token. An unknown or used token: Ice::ObjectNotExistException.
    void createLobby(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                     const Ice::Current& current);

    // Calls from lobbies, any thread.
    void lobbyDestroyed(const std::string& lobbyId);
    void removeToken(const Ice::ByteSeq& token);

    // One line per lobby: "<level>/<production|master>/<checkpoint>/<instance> (<ids>)".
    std::string describeLevels();

    // Builds and activates the level instance of `info` on the queue. The level name and the
    // checkpoint are checked before any file is opened. GameContract::FailureException when
    // they are refused or the level cannot be built.
    eng::Handle<LevelI> createLevel(const LevelInfo& info, const eng::Handle<GameTaskQueue>& taskQueue,
                                    bool publicFlag, bool hardcore);

    // State for the tests and the chat commands.
    eng::Handle<ManagedLobby> findLobby(const std::string& lobbyId);
    size_t lobbyCount();
    size_t tokenCount() const { return m_tokens.size(); }
    const GameContract::LobbyFactoryPrx& getLobbyFactory() const { return m_lobbyFactory; }
    const ServantLocatorIPtr& getServantLocator() const { return m_servantLocator; }
    // Null: no level metrics.
    const eng::Handle<LevelMetricsObserverFactory>& getMetricsObserverFactory() const { return m_observer; }

private:
    // The level session waiting under a token; filled once the lobby has seated the player.
    struct Seat {
        eng::Handle<PlayerSession> session;
    };
    typedef std::shared_ptr<Seat> SeatPtr;

    struct CreateRequest;
    struct AcceptRequest;
    struct PrepareRequest;
    struct Candidate;

    void runCreate(bool cancelled, const std::shared_ptr<CreateRequest>& request);
    void runAccept(bool cancelled, const std::shared_ptr<AcceptRequest>& request);
    void runPrepare(bool cancelled, const std::shared_ptr<PrepareRequest>& request);
    void tryCandidates(bool cancelled, const GameServer::AMD_LevelManager_findGamePtr& cb,
                       const std::shared_ptr<std::vector<Candidate> >& candidates, const Ice::StringSeq& playerIds);
    // Tries the first of the candidates on its lobby's queue; with none left, or the server going
    // away, no game is found.
    void tryNextCandidate(const GameServer::AMD_LevelManager_findGamePtr& cb,
                          const std::shared_ptr<std::vector<Candidate> >& candidates, const Ice::StringSeq& playerIds);
    // A fresh token with its empty seat; GameContract::FailureException when the generator fails.
    Ice::ByteSeq issueToken(SeatPtr& seat);
    // Seats the player in the lobby under a fresh token: the player's level session proxy.
    GameServer::LevelSessionPrx seatPlayer(const eng::Handle<ManagedLobby>& lobby, Ice::ByteSeq& token,
                                           int sessionTimeout, const eng::Handle<Database::Player>& player,
                                           const GameServer::SessionCallbackBridgePrx& bridge);
    // Joins the player to the lobby under the seat's token and keeps the session in the seat;
    // the token is withdrawn when the join fails.
    GameServer::LevelSessionPrx joinSeat(const eng::Handle<ManagedLobby>& lobby, const SeatPtr& seat,
                                         const Ice::ByteSeq& token, int sessionTimeout,
                                         const eng::Handle<Database::Player>& player,
                                         const GameServer::SessionCallbackBridgePrx& bridge);
    eng::Handle<ManagedLobby> makeLobby(const eng::Handle<LevelI>& level, const std::string& levelName,
                                        bool production, bool hardcore, bool prepared, const std::string& lobbyText);
    eng::Handle<ManagedLobby> lookUp(const std::string& lobbyId);
    // Destroys a lobby on its queue and makes sure it has left the table.
    void discardLobby(const eng::Handle<ManagedLobby>& lobby);

    eng::Handle<LSInstance> m_instance;
    eng::Handle<LevelManagerServices> m_services;
    eng::Handle<LevelMetricsObserverFactory> m_observer;
    GameContract::LobbyFactoryPrx m_lobbyFactory;
    Ice::Identity m_lobbyFactoryId;
    IceUtil::Mutex m_mutex;
    GameContract::LobbyTokenTable<SeatPtr> m_tokens;
    std::map<std::string, eng::Handle<ManagedLobby> > m_lobbies;
    ServantLocatorIPtr m_servantLocator;
};

} // namespace LevelServer

#endif
