/*
 * Builds level instances, wraps each in a lobby and seats players in those lobbies for the session
 * server. A request first runs on the calling thread, where input is read, a level is built or a
 * lobby is looked up; the rest is posted to the lobby's task queue, which answers the callback.
 * Seating issues a one-time token, and the client later presents that token to the lobby factory
 * to attach its connection to the session. m_mutex guards the lobby table and the session stored
 * in a seat, and it is released before a lobby is destroyed or abandoned, because lobbyDestroyed
 * takes it again.
 */
#include "level/LevelManagerI.h"

#include "database/Player.h"
#include "level/LevelBuilder.h"
#include "level/LevelRequest.h"
#include "util/ClientInput.h"
#include "leveldata/LevelData.h"
#include "levelscene/Scene.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "scripting/StaticGOLoader.h"
#include "server/LSInstance.h"
#include "server/LevelManagerTies.h"
#include "util/ClientFailure.h"
#include "util/GameTaskQueue.h"

#include <GameContract/Asset.h>
#include <GameContract/Failure.h>

#include <eng/Clock>
#include <eng/Format>
#include <eng/Logger>

#include <Ice/LocalException.h>
#include <Ice/ObjectAdapter.h>
#include <IceUtil/UUID.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace LevelServer {

// Wraps a reason in the exception type that the request methods catch and hand to their callbacks.
// The reason travels to the caller as it stands, so it must not carry stored player data or
// tokens.
GameContract::FailureException contractFailure(const std::string& reason) {
    GameContract::FailureException e;
    e.reason = reason;
    return e;
}

namespace {

eng::Logger levelManagerILogger("com.corvane.server.level.LevelManager", "server/src/cpp/level/LevelManagerI");

// Games listed at most by getActiveLevels.
const size_t MAX_LISTED_GAMES = 50;

// A task that runs one function on a queue; the function is told when the task was cancelled.
class FunctionTask : public GameTask {
public:
    // The function must accept being run with true: that is the one chance a request has to answer
    // its callback, or release what it built, when its queue stops.
    explicit FunctionTask(std::function<void(bool)> work) : m_work(std::move(work)) {}
    void run(bool cancelled) override { m_work(cancelled); }

private:
    std::function<void(bool)> m_work;
};

// Puts work on a queue, taking an empty queue handle as a sign of shutdown. That case throws on
// the calling thread and the work is never run, not even as cancelled, so each caller has to
// handle the failure itself or pass it on.
void post(const eng::Handle<GameTaskQueue>& queue, std::function<void(bool)> work) {
    if (!queue)
        throw contractFailure("The level server is shutting down");
    queue->execute(new FunctionTask(std::move(work)));
}

// Runs a request's work on its queue and answers its failure: a cancelled task means the server
// is going away, and the caller waits for an answer whatever went wrong.
template <class Callback, class Work>
void answerFailures(bool cancelled, const Callback& cb, const Work& work) {
    if (cancelled) {
        cb->ice_exception(contractFailure("The level server is shutting down"));
        return;
    }
    // The works passed in answer success as their last statement. A throw before that point
    // therefore leaves the callback unanswered, and the catch below gives it its one answer.
    try {
        work();
    } catch (const std::exception& e) {
        cb->ice_exception(e);
    }
}

// Turns a parse failure into the contract's failure, since create and accept catch that type alone
// and would not answer the callback for another.
eng::Handle<Database::Player> readPlayer(const std::string& record) {
    try {
        return new Database::Player(record);
    } catch (const eng::Exception&) {
        // The record's text stays out of the message: it is the player's stored data.
        throw contractFailure("The player record could not be read");
    }
}

// Milliseconds from the lobby's game start (when started) or its creation to now, on the
// lobby's queue's clock.
Ice::Long lobbyAge(const ManagedLobby& lobby) {
    // Both times must come from the same clock for the difference to mean anything, hence the
    // queue's clock and not the system's. A lobby created at second 100 and started at second 160
    // has an age of 20000 at second 180; had it not started, the age would be 80000.
    const IceUtil::Time now = lobby.getTaskQueue()->clock()->now();
    return (now - (lobby.isStarted() ? lobby.getGameStartTime() : lobby.getCreationTime())).toMilliSeconds();
}

} // namespace

std::string SceneBuilderException::typeName() const { return "SceneBuilderException"; }

std::string LevelBuilderException::typeName() const { return "LevelBuilderException"; }

// Carries one create call from the calling thread to runCreate on the level's queue. It is shared
// through a pointer because the posted function is copyable and outlives the call's own arguments.
// The level is already built and activated when the request is posted.
struct LevelManagerI::CreateRequest {
    GameServer::AMD_LevelManager_createPtr cb;
    eng::Handle<Database::Player> player;
    GameServer::SessionCallbackBridgePrx bridge;
    Ice::StringSeq invited;
    int sessionTimeout = 0;
    std::string levelName;
    bool production = false;
    bool hardcore = false;
    std::string lobbyText;
    eng::Handle<LevelI> level;
};

// Carries one accept call to runAccept. The lobby handle keeps the lobby object alive while the
// task waits, even if the lobby leaves the table in the meantime.
struct LevelManagerI::AcceptRequest {
    GameServer::AMD_LevelManager_acceptPtr cb;
    eng::Handle<ManagedLobby> lobby;
    eng::Handle<Database::Player> player;
    GameServer::SessionCallbackBridgePrx bridge;
    Ice::StringSeq companions;
    int sessionTimeout = 0;
};

// Carries one prepare call to runPrepare. It has no player, bridge or timeout, because preparing a
// lobby reserves places without seating anybody.
struct LevelManagerI::PrepareRequest {
    GameServer::AMD_LevelManager_preparePtr cb;
    Ice::StringSeq playerIds;
    std::string levelName;
    bool production = false;
    bool hardcore = false;
    std::string lobbyText;
    eng::Handle<LevelI> level;
};

// A snapshot of one lobby for findGame's ordering. The values are read once, under the mutex, so
// that the sort compares fixed numbers while the lobbies go on changing.
struct LevelManagerI::Candidate {
    eng::Handle<ManagedLobby> lobby;
    bool started = false;
    // Milliseconds from lobbyAge: time since the game's start when started is true, otherwise time
    // since the lobby's creation. The two kinds are never compared with each other.
    Ice::Long age = 0;
};

LevelManagerI::LevelManagerI(const eng::Handle<LSInstance>& instance,
                             const eng::Handle<LevelManagerServices>& services,
                             const eng::Handle<LevelMetricsObserverFactory>& metricsObserverFactory)
    : m_instance(instance), m_services(services), m_observer(metricsObserverFactory),
      m_servantLocator(new ServantLocatorI()) {
    const Ice::ObjectAdapterPtr& external = m_instance->getExternalLevelAdapter();
    // The empty category makes this the adapter's default locator: Ice asks it for identities that
    // have no servant of their own in the adapter's table and no locator for their category.
    external->addServantLocator(m_servantLocator, "");
    // A random identity, so the factory can be reached only through the proxy that create and
    // accept give out.
    m_lobbyFactoryId.name = IceUtil::generateUUID();
    // Clients reach the factory: it is guarded like every servant of theirs (util/ClientFailure.h).
    external->add(new GuardedServant(makeLobbyFactoryTie(eng::Handle<LevelManagerI>(this)), levelManagerILogger), m_lobbyFactoryId);
    // A direct proxy carries the adapter's own endpoints, and an unchecked cast makes no remote
    // call, so this works before the adapter dispatches requests.
    m_lobbyFactory = GameContract::LobbyFactoryPrx::uncheckedCast(external->createDirectProxy(m_lobbyFactoryId));
}

LevelManagerI::~LevelManagerI() {}

// Registers the manager under a fixed, well-known identity on the private adapter, unlike the
// lobby factory, whose identity is random and lives on the external one. The instance is given
// both the object and its proxy.
void LevelManagerI::serve() {
    const Ice::ObjectAdapterPtr& adapter = m_instance->getPrivateAdapter();
    const Ice::Identity id = Ice::stringToIdentity(GameServer::LevelManagerIdentity);
    adapter->add(makeLevelManagerTie(eng::Handle<LevelManagerI>(this)), id);
    m_instance->setLevelManager(this, GameServer::LevelManagerPrx::uncheckedCast(adapter->createDirectProxy(id)));
}

// Closes the ways in first, then revokes the tokens, then abandons the lobbies. In that order no
// client can use the factory or a waiting token to enter a lobby that is being taken down.
void LevelManagerI::shutdown() {
    try {
        m_instance->getExternalLevelAdapter()->remove(m_lobbyFactoryId);
        m_instance->getExternalLevelAdapter()->removeServantLocator("");
    } catch (const Ice::LocalException&) {
        // Already removed, or the adapter is gone with its servants.
    }
    // Stands outside the try block so that the locator is deactivated whether or not the removals
    // above threw.
    m_servantLocator->deactivate("");
    std::map<std::string, eng::Handle<ManagedLobby> > lobbies;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        // The table is emptied in one step under the lock and the lobbies are abandoned after it
        // is released. Abandoning them under the lock would deadlock as soon as one reported back
        // through lobbyDestroyed, since IceUtil::Mutex is not recursive.
        lobbies.swap(m_lobbies);
    }
    // The predicate accepts every seat, so tokens already handed out but not yet used stop
    // admitting connections.
    m_tokens.revokeIf([](const SeatPtr&) { return true; });
    for (const auto& entry : lobbies)
        entry.second->abandon();
}

// Checks the input, builds the level with its scripting and activates it, returning a level that
// is ready for a lobby. Failures of the engine's exception type come out as the contract's
// failure, which create and prepare catch and checkpoint passes to its caller. It runs on the
// calling thread, not on taskQueue.
eng::Handle<LevelI> LevelManagerI::createLevel(const LevelInfo& info, const eng::Handle<GameTaskQueue>& taskQueue,
                                               bool publicFlag, bool hardcore) {
    // The name becomes an asset path: nothing is opened for a name that could leave the level
    // folder.
    if (!isValidLevelName(info.level)) {
        ENG_LOG_DEBUG(levelManagerILogger, "refusing the level name `%s'", quoted(info.level));
        throw contractFailure("The level name is not valid");
    }
    // 0 is accepted and means the beginning of the level. The number can come straight from the
    // text of a level request, so it is checked here for all callers.
    if (info.checkpoint < 0)
        throw contractFailure("The checkpoint must be 0 or more");
    // Checked before anything is built, because the clock is taken from the queue further down.
    if (!taskQueue)
        throw contractFailure("The level server is shutting down");

    // The identity and proxy are made before the level exists, because the builder needs the proxy
    // as an input. Creating a proxy does not require a servant under that identity yet.
    Ice::Identity id;
    id.name = IceUtil::generateUUID();
    const GameServer::LevelPrx levelProxy =
        GameServer::LevelPrx::uncheckedCast(m_instance->getPrivateAdapter()->createDirectProxy(id));
    // Used in log and failure texts only. For a level named "cave" the messages read
    // `cave/production-cave' from production content and `cave/master' otherwise.
    const std::string view = info.production ? "production-" + info.level : "master";

    // Declared outside the try block so that the handlers can close it. It is still empty if
    // reading the level data or making the loader fails, which is why each handler tests it first.
    eng::Handle<ScriptingManager> scriptingManager;
    try {
        GameContract::AssetId assetId;
        assetId.name = info.level;
        assetId.type = GameContract::SERVER_LEVEL;
        const eng::Handle<LevelData> levelData(new LevelData(m_instance, assetId));
        const eng::Handle<StaticGOLoader> loader(new StaticGOLoader(m_instance, m_instance->getAssetLoader()));
        scriptingManager = new ScriptingManager(loader, taskQueue->clock());
        // Loader and manager refer to each other: the manager's constructor needs the loader, so
        // the loader learns of the manager afterwards. This has to happen before the build, which
        // runs with both.
        loader->setScriptingManager(scriptingManager);

        LevelBuildContext context;
        context.instance = m_instance;
        context.taskQueue = taskQueue;
        context.scriptingManager = scriptingManager;
        context.metricsObserverFactory = m_observer;
        const BuiltLevel built = m_services->buildLevel(context, info, levelProxy, publicFlag, hardcore, levelData);
        // Activation is the last step inside the try block, so a failure in it closes the
        // scripting manager and is reported like a failed build.
        built.level->activate(built.builder);
        return built.level;
    } catch (const SceneBuilderException& e) {
        ENG_LOG_DEBUG(levelManagerILogger, "couldn't build scene for level `%s/%s': %s", quoted(info.level), quoted(view),
                      e.message());
        if (scriptingManager)
            scriptingManager->close();
        // The scene failure has its own handler, ahead of the general one, so that the caller can
        // tell a broken scene from other build errors by the text.
        throw contractFailure(eng::formatString("couldn't build scene for level `%s/%s':\n %s", quoted(info.level),
                                        quoted(view), e.message()));
    } catch (const eng::Exception& e) {
        // The level builder's own failure, and a level description that cannot be read.
        ENG_LOG_DEBUG(levelManagerILogger, "couldn't build level `%s/%s': %s", quoted(info.level), quoted(view), e.message());
        if (scriptingManager)
            scriptingManager->close();
        throw contractFailure(eng::formatString("couldn't build level `%s/%s':\n %s", quoted(info.level), quoted(view),
                                        e.message()));
    } catch (...) {
        if (scriptingManager)
            scriptingManager->close();
        // Whatever is not an engine exception keeps its type; the handler only makes sure that the
        // scripting manager is closed on the way out.
        throw;
    }
}

// Starts a new game for one player. The level is built here on the calling thread and the lobby is
// made later by runCreate, so a bad record, level name or checkpoint is answered at once without
// using the queue.
void LevelManagerI::create(const GameServer::AMD_LevelManager_createPtr& cb, const std::string& playerRecord,
                           const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& invited,
                           int sessionTimeout, const std::string& levelRequest, bool production, bool isPublic,
                           bool hardcore, const std::string& lobbyText) {
    try {
        std::shared_ptr<CreateRequest> request(new CreateRequest());
        request->cb = cb;
        // Read before the level is built: a record that cannot be parsed then costs no level
        // construction.
        request->player = readPlayer(playerRecord);

        LevelInfo info;
        // Splits the request text into the level's name and checkpoint. Neither is trusted yet;
        // createLevel checks both.
        parseLevelRequest(levelRequest, info.level, info.checkpoint);
        info.production = production;
        info.instance = IceUtil::generateUUID();
        // Chosen here, before there is a lobby, because the level carries it: runCreate reads it
        // back from the level and uses it as the key in the lobby table.
        info.lobbyId = IceUtil::generateUUID();

        const eng::Handle<GameTaskQueue> queue = m_instance->nextQueue();
        request->level = createLevel(info, queue, isPublic, hardcore);
        // The bridges live on the session server's adapter without endpoints: only a collocated
        // call reaches them, so the proxy is kept as given.
        request->bridge = bridge;
        request->invited = invited;
        request->sessionTimeout = sessionTimeout;
        request->levelName = info.level;
        request->production = production;
        request->hardcore = hardcore;
        request->lobbyText = lobbyText;
        // The handle captured by the task keeps the manager alive until the task has run or been
        // cancelled.
        eng::Handle<LevelManagerI> self(this);
        post(request->level->getTaskQueue(), [self, request](bool cancelled) { self->runCreate(cancelled, request); });
    } catch (const GameContract::FailureException& e) {
        cb->ice_exception(e);
    }
}

// Second half of create, on the level's queue: issues a token, makes the lobby, reserves places,
// lists the lobby, seats the creator and answers. Each step's failure undoes the ones before it,
// as no other request would clean up after them.
void LevelManagerI::runCreate(bool cancelled, const std::shared_ptr<CreateRequest>& request) {
    // The server stops before the lobby is made: nobody can reach the level built for it, which
    // goes now, on the queue's own thread like every level teardown.
    if (cancelled)
        request->level->destroy();
    answerFailures(cancelled, request->cb, [&] {
        const std::string lobbyId = request->level->getLobbyId();
        SeatPtr seat;
        Ice::ByteSeq token;
        eng::Handle<ManagedLobby> lobby;
        try {
            // Issued before the lobby is made, so that a failing token generator leaves only the
            // level to destroy and no lobby to unwind.
            token = issueToken(seat);
            lobby = makeLobby(request->level, request->levelName, request->production, request->hardcore, false,
                              request->lobbyText);
        } catch (...) {
            // Nobody can reach a level without a lobby: it goes now.
            if (!token.empty())
                m_tokens.consume(token);
            request->level->destroy();
            throw;
        }
        // The creator and the invited players get their places before the lobby enters the table.
        // From the first moment another request can find it, those places already count as taken.
        lobby->reservePlace(request->player->getUserId());
        for (const std::string& id : request->invited)
            lobby->reservePlace(id);
        {
            IceUtil::Mutex::Lock lock(m_mutex);
            m_lobbies.insert(std::make_pair(lobbyId, lobby));
        }
        GameServer::LevelSessionPrx proxy;
        try {
            proxy = joinSeat(lobby, seat, token, request->sessionTimeout, request->player, request->bridge);
        } catch (...) {
            // A lobby its creator could not enter is nobody's game: it goes now, with its level,
            // rather than stay listed until its maintenance expires its places.
            discardLobby(lobby);
            // Rethrown so that answerFailures gives the caller the join's own failure.
            throw;
        }
        request->cb->ice_response(proxy, m_lobbyFactory, token, lobbyId, m_instance->getLevelManagerProxy());
    });
}

// Lets a player enter an existing lobby together with companions. The test here is an early
// refusal on the calling thread; runAccept decides again on the lobby's queue, since places can be
// taken while the task waits.
void LevelManagerI::accept(const GameServer::AMD_LevelManager_acceptPtr& cb, const std::string& playerRecord,
                           const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& companions,
                           int sessionTimeout, const std::string& lobbyId) {
    try {
        std::shared_ptr<AcceptRequest> request(new AcceptRequest());
        request->cb = cb;
        request->player = readPlayer(playerRecord);
        request->bridge = bridge;
        request->companions = companions;
        request->sessionTimeout = sessionTimeout;

        IceUtil::Mutex::Lock lock(m_mutex);
        const std::map<std::string, eng::Handle<ManagedLobby> >::const_iterator found = m_lobbies.find(lobbyId);
        if (found == m_lobbies.end())
            throw contractFailure("The lobby no longer exists");
        request->lobby = found->second;
        // A player the lobby already knows passes even when it is full, so someone returning is
        // not refused. For a stranger, 4 taken places out of 4 give 5 > 4 and the request fails.
        if (!request->lobby->knowsPlayer(request->player->getUserId()) &&
            request->lobby->getTakenPlaces() + 1 > request->lobby->getCapacity())
            throw contractFailure("The lobby is full");
        eng::Handle<LevelManagerI> self(this);
        post(request->lobby->getTaskQueue(), [self, request](bool cancelled) { self->runAccept(cancelled, request); });
    } catch (const GameContract::FailureException& e) {
        cb->ice_exception(e);
    }
}

void LevelManagerI::runAccept(bool cancelled, const std::shared_ptr<AcceptRequest>& request) {
    answerFailures(cancelled, request->cb, [&] {
        ManagedLobby& lobby = *request->lobby;
        // Counts only the places still needed. With capacity 4, 3 places taken, a player who holds
        // one of them and one companion without a place, the count starts at 2 and drops to 1; 3 +
        // 1 fits in 4. Without the deductions a party with reservations could be refused its own
        // places.
        int newcomers = static_cast<int>(request->companions.size()) + 1;
        if (lobby.hasPlace(request->player->getUserId()))
            --newcomers;
        for (const std::string& id : request->companions)
            if (lobby.hasPlace(id))
                --newcomers;
        if (lobby.getCapacity() < lobby.getTakenPlaces() + newcomers)
            throw contractFailure("The lobby is full");
        // Companions are only given a place here; each must send an accept of their own to be
        // seated. Their places are reserved before the player joins, after the capacity test has
        // covered the whole party.
        for (const std::string& id : request->companions)
            lobby.reservePlace(id);
        Ice::ByteSeq token;
        const GameServer::LevelSessionPrx proxy =
            seatPlayer(request->lobby, token, request->sessionTimeout, request->player, request->bridge);
        request->cb->ice_response(proxy, m_lobbyFactory, token, lobby.getLevelName());
    });
}

// Makes a lobby ahead of its players and answers with its id alone. The level name is used as
// given, with no checkpoint in it, so the level starts at 0. The players come in later through
// accept.
void LevelManagerI::prepare(const GameServer::AMD_LevelManager_preparePtr& cb, const Ice::StringSeq& playerIds,
                            const std::string& levelName, bool production, bool isPublic, bool hardcore,
                            const std::string& lobbyText) {
    try {
        LevelInfo info;
        info.level = levelName;
        info.production = production;
        info.instance = IceUtil::generateUUID();
        info.lobbyId = IceUtil::generateUUID();

        std::shared_ptr<PrepareRequest> request(new PrepareRequest());
        request->cb = cb;
        request->level = createLevel(info, m_instance->nextQueue(), isPublic, hardcore);
        request->playerIds = playerIds;
        request->levelName = levelName;
        request->production = production;
        request->hardcore = hardcore;
        request->lobbyText = lobbyText;
        eng::Handle<LevelManagerI> self(this);
        post(request->level->getTaskQueue(),
             [self, request](bool cancelled) { self->runPrepare(cancelled, request); });
    } catch (const GameContract::FailureException& e) {
        cb->ice_exception(e);
    }
}

// Second half of prepare, on the level's queue. Unlike runCreate it issues no token and seats
// nobody, so the level is all there is to release when making the lobby fails.
void LevelManagerI::runPrepare(bool cancelled, const std::shared_ptr<PrepareRequest>& request) {
    // The server stops before the lobby is made: nobody can reach the level built for it, which
    // goes now, on the queue's own thread like every level teardown.
    if (cancelled)
        request->level->destroy();
    answerFailures(cancelled, request->cb, [&] {
        const std::string lobbyId = request->level->getLobbyId();
        eng::Handle<ManagedLobby> lobby;
        try {
            lobby = makeLobby(request->level, request->levelName, request->production, request->hardcore, true,
                              request->lobbyText);
        } catch (...) {
            // The level is not yet owned by a lobby at this point, so no lobby teardown would
            // reach it.
            request->level->destroy();
            throw;
        }
        {
            IceUtil::Mutex::Lock lock(m_mutex);
            m_lobbies.insert(std::make_pair(lobbyId, lobby));
        }
        for (const std::string& id : request->playerIds)
            lobby->reservePlace(id);
        request->cb->ice_response(lobbyId);
    });
}

// Gathers what a lobby needs, taking the id, queue and scripting manager from the level itself, so
// that the lobby and its first level share one queue and one id. It does not touch the table; the
// callers insert the result.
eng::Handle<ManagedLobby> LevelManagerI::makeLobby(const eng::Handle<LevelI>& level, const std::string& levelName,
                                                   bool production, bool hardcore, bool prepared,
                                                   const std::string& lobbyText) {
    LobbyParameters parameters;
    parameters.instance = m_instance;
    parameters.servantLocator = m_servantLocator;
    parameters.manager = this;
    parameters.lobbyId = level->getLobbyId();
    parameters.levelName = levelName;
    parameters.production = production;
    parameters.hardcore = hardcore;
    // True from prepare and false from create: tells the lobby whether it was made ahead of its
    // players.
    parameters.prepared = prepared;
    // Every lobby of this manager takes players who hold no place: a second player finds a game
    // through the listing and joins it.
    parameters.open = true;
    parameters.lobbyText = lobbyText;
    parameters.level = level;
    parameters.taskQueue = level->getTaskQueue();
    parameters.scriptingManager = level->getScriptingManager();
    return m_services->makeLobby(parameters);
}

// Hands back a token and, through seat, the object stored under it. The seat has no session yet,
// and createLobby turns such a token away until joinSeat has filled it in.
Ice::ByteSeq LevelManagerI::issueToken(SeatPtr& seat) {
    seat.reset(new Seat());
    try {
        return m_tokens.issue(seat);
    } catch (const eng::Exception& e) {
        // The message names the generator's failure, never a token.
        ENG_LOG_ERROR(levelManagerILogger, "couldn't make a connection token: %s", e.message());
        throw contractFailure("The connection token could not be made");
    }
}

// The path for a lobby that already exists: token and seat are made and used in one go. create
// calls the two halves separately because it needs its token before there is a lobby.
GameServer::LevelSessionPrx LevelManagerI::seatPlayer(const eng::Handle<ManagedLobby>& lobby, Ice::ByteSeq& token,
                                                      int sessionTimeout,
                                                      const eng::Handle<Database::Player>& player,
                                                      const GameServer::SessionCallbackBridgePrx& bridge) {
    SeatPtr seat;
    token = issueToken(seat);
    return joinSeat(lobby, seat, token, sessionTimeout, player, bridge);
}

// Joins the player to the lobby, then ties the resulting session to the token. On failure the
// token is consumed, so nothing is left behind under a token the caller will never receive.
GameServer::LevelSessionPrx LevelManagerI::joinSeat(const eng::Handle<ManagedLobby>& lobby, const SeatPtr& seat,
                                                    const Ice::ByteSeq& token, int sessionTimeout,
                                                    const eng::Handle<Database::Player>& player,
                                                    const GameServer::SessionCallbackBridgePrx& bridge) {
    ManagedLobby::Joined joined;
    try {
        joined = lobby->join(token, sessionTimeout, player, bridge);
    } catch (...) {
        // The token admits nobody once the join has failed.
        m_tokens.consume(token);
        throw;
    }
    // createLobby reads the session on another thread under this same mutex. Taking it only now
    // keeps the join itself outside the lock.
    IceUtil::Mutex::Lock lock(m_mutex);
    seat->session = joined.session;
    return joined.proxy;
}

// Called by a client on the lobby factory: trades its token for the session made when the player
// was seated, and attaches the client's connection to it. The callback is answered by the session,
// on the lobby's queue.
void LevelManagerI::createLobby(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                                const Ice::Current& current) {
    eng::Handle<PlayerSession> session;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        // Consuming the token erases it: each token admits one connection.
        const std::optional<SeatPtr> seat = m_tokens.consume(token);
        if (seat)
            session = (*seat)->session;
    }
    // Covers an unknown or already used token as well as a seat without a session. The client gets
    // the same answer in each case, as if the factory did not exist, and learns nothing about
    // which it was.
    if (!session) {
        ENG_LOG_ERROR(levelManagerILogger, "rejecting connection due to missing token");
        throw Ice::ObjectNotExistException(__FILE__, __LINE__, current.id, current.facet, current.operation);
    }
    // Copied one by one because the Current passed by reference is valid only during the dispatch,
    // while the task below runs after it may have ended.
    const Ice::ConnectionPtr connection = current.con;
    const Ice::Identity id = current.id;
    const std::string facet = current.facet;
    const std::string operation = current.operation;
    // The factory declares no refusal of its own: a lobby whose queue is gone (the server shuts
    // down) is not there, as for a cancelled task below.
    if (!session->getTaskQueue())
        throw Ice::ObjectNotExistException(__FILE__, __LINE__, id, facet, operation);
    post(session->getTaskQueue(), [session, cb, connection, id, facet, operation](bool cancelled) {
        if (cancelled) {
            cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__, id, facet, operation));
            return;
        }
        session->connect(cb, connection);
    });
}

// Destroys a lobby and makes sure it is out of the table, whatever its teardown did. Must be
// called without m_mutex held: the destroy can come back through lobbyDestroyed, which locks it.
void LevelManagerI::discardLobby(const eng::Handle<ManagedLobby>& lobby) {
    const std::string lobbyId = lobby->getLobbyId();
    try {
        lobby->destroy();
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(levelManagerILogger, "couldn't destroy lobby=`%s': %s", lobbyId, e.what());
    }
    // The lobby leaves the table through lobbyDestroyed; one that was closed already, or whose
    // teardown failed, is taken out here.
    IceUtil::Mutex::Lock lock(m_mutex);
    const std::map<std::string, eng::Handle<ManagedLobby> >::iterator found = m_lobbies.find(lobbyId);
    // The handle is compared as well as the id, so only this very lobby is erased and not another
    // one stored under the same id.
    if (found != m_lobbies.end() && found->second == lobby)
        m_lobbies.erase(found);
}

// A lobby's report that it has closed. A missing entry is only logged, since the table is then
// already in the wanted state; shutdown, for one, empties the table before it abandons the
// lobbies.
void LevelManagerI::lobbyDestroyed(const std::string& lobbyId) {
    IceUtil::Mutex::Lock lock(m_mutex);
    if (m_lobbies.erase(lobbyId) == 0)
        ENG_LOG_WARN(levelManagerILogger, "lobbyDestroyed: call for missing lobby=`%s'", lobbyId);
}

// Withdraws a token that has not been used. The result is ignored, so a token that is already gone
// makes no difference.
void LevelManagerI::removeToken(const Ice::ByteSeq& token) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_tokens.consume(token);
}

// Returns a handle copied under the lock, or an empty one for an unknown id. The handle keeps the
// object alive for the caller, but the lobby may leave the table as soon as the lock is released.
eng::Handle<ManagedLobby> LevelManagerI::lookUp(const std::string& lobbyId) {
    IceUtil::Mutex::Lock lock(m_mutex);
    const std::map<std::string, eng::Handle<ManagedLobby> >::const_iterator found = m_lobbies.find(lobbyId);
    return found == m_lobbies.end() ? eng::Handle<ManagedLobby>() : found->second;
}

eng::Handle<ManagedLobby> LevelManagerI::findLobby(const std::string& lobbyId) { return lookUp(lobbyId); }

size_t LevelManagerI::lobbyCount() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_lobbies.size();
}

// Lists the lobbies a group of this size could join for one level. It is a snapshot: no place is
// reserved, so a later accept can still find the lobby full. The entries come in the order of the
// lobby ids, and an empty list is a normal answer.
void LevelManagerI::find(const GameServer::AMD_LevelManager_findPtr& cb, const std::string& levelName,
                         int groupSize, bool hardcore) {
    GameServer::LobbyEntrySeq entries;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        for (const auto& entry : m_lobbies) {
            const ManagedLobby& lobby = *entry.second;
            if (!lobby.isJoinable(levelName, groupSize, hardcore))
                continue;
            GameServer::LobbyEntry record;
            record.id = lobby.getLobbyId();
            record.launched = lobby.isStarted();
            record.elapsed = lobbyAge(lobby);
            entries.push_back(record);
        }
    }
    cb->ice_response(entries);
}

// Lists running games up to a highest level name for display. The limit is compared as text, not
// as a number: with "9" as the highest level a game on "10" is included, because "1" sorts before
// "9".
void LevelManagerI::getActiveLevels(const GameServer::AMD_LevelManager_getActiveLevelsPtr& cb,
                                    const std::string& highestLevel) {
    GameContract::ActiveLevelSeq games;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        for (const auto& entry : m_lobbies) {
            const ManagedLobby& lobby = *entry.second;
            // std::string compares its chars as unsigned, a proper prefix first.
            if (highestLevel < lobby.getLevelName())
                continue;
            GameContract::ActiveLevel game;
            // The lobby itself decides whether it may be listed; a false result drops the record.
            if (lobby.describeForListing(game))
                games.push_back(game);
        }
    }
    // Sorted before the list is cut, so which games remain depends on level name and elapsed time
    // and not on the random lobby ids.
    std::stable_sort(games.begin(), games.end(),
                     [](const GameContract::ActiveLevel& a, const GameContract::ActiveLevel& b) {
                         if (a.levelName != b.levelName)
                             return a.levelName < b.levelName;
                         return a.elapsedSeconds < b.elapsedSeconds;
                     });
    // Only ever shortens the list: resizing without the test would pad a shorter one with empty
    // records.
    if (games.size() > MAX_LISTED_GAMES)
        games.resize(MAX_LISTED_GAMES);
    cb->ice_response(games);
}

// Names each level that has at least one joinable lobby, once. A name enters the list only when a
// lobby passes, so a full lobby does not hide a later one on the same level. Lobbies are asked for
// with hardcore off.
void LevelManagerI::getJoinableLevels(const GameServer::AMD_LevelManager_getJoinableLevelsPtr& cb,
                                      int groupSize) {
    Ice::StringSeq names;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        for (const auto& entry : m_lobbies) {
            const ManagedLobby& lobby = *entry.second;
            const std::string name = lobby.getLevelName();
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                lobby.isJoinable(name, groupSize, false))
                names.push_back(name);
        }
    }
    cb->ice_response(names);
}

// Finds a game for a group and reserves its places. Candidates are collected and ordered here,
// then tried one after another, each on its own lobby's queue, until one has room.
void LevelManagerI::findGame(const GameServer::AMD_LevelManager_findGamePtr& cb, const Ice::StringSeq& playerIds,
                             const std::string& highestLevel) {
    std::shared_ptr<std::vector<Candidate> > candidates(new std::vector<Candidate>());
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        for (const auto& entry : m_lobbies) {
            const ManagedLobby& lobby = *entry.second;
            const std::string name = lobby.getLevelName();
            // Asks for room for just one player; whether the whole group fits is decided in
            // tryCandidates, on the lobby's queue, where the places are reserved in the same task.
            if (highestLevel < name || !lobby.isJoinable(name, 1, false))
                continue;
            Candidate candidate;
            candidate.lobby = entry.second;
            candidate.started = lobby.isStarted();
            candidate.age = lobbyAge(lobby);
            candidates->push_back(candidate);
        }
    }
    // Lobbies still waiting come first, the longest waiting first; then started games, the most
    // recently started first.
    std::stable_sort(candidates->begin(), candidates->end(), [](const Candidate& a, const Candidate& b) {
        // Waiting lobbies with ages 30 and 90 and started games with ages 20 and 300 end up as 90,
        // 30, 20, 300.
        if (a.started != b.started)
            return !a.started;
        return a.started ? a.age < b.age : a.age > b.age;
    });
    tryNextCandidate(cb, candidates, playerIds);
}

// Runs on the queue of the first candidate's lobby. It takes that candidate off the list and
// either reserves the group's places and answers, or moves on to the next. The shared list needs
// no lock, because the next task is posted only as this one's last step.
void LevelManagerI::tryCandidates(bool cancelled, const GameServer::AMD_LevelManager_findGamePtr& cb,
                                  const std::shared_ptr<std::vector<Candidate> >& candidates,
                                  const Ice::StringSeq& playerIds) {
    // A stopping queue ends the whole search with "nothing found" instead of a failure, the same
    // answer as an exhausted list.
    if (cancelled) {
        cb->ice_response(false, std::string(), std::string());
        return;
    }
    const eng::Handle<ManagedLobby> lobby = candidates->front().lobby;
    // Removed before the test, so each candidate is tried once and the chain of tasks must end.
    candidates->erase(candidates->begin());
    // With capacity 4 and 3 places taken, a group of two needs 5 and the search goes on; with 2
    // taken it needs exactly 4 and fits.
    if (lobby->getCapacity() >= lobby->getTakenPlaces() + static_cast<int>(playerIds.size())) {
        for (const std::string& id : playerIds)
            if (!lobby->hasPlace(id))
                lobby->reservePlace(id);
        cb->ice_response(true, lobby->getLevelName(), lobby->getLobbyId());
        return;
    }
    tryNextCandidate(cb, candidates, playerIds);
}

// Posts the next attempt to the queue of the lobby now at the front, since candidates may live on
// different queues. An empty list, including one that was empty from the start, is answered with
// false and empty texts.
void LevelManagerI::tryNextCandidate(const GameServer::AMD_LevelManager_findGamePtr& cb,
                                     const std::shared_ptr<std::vector<Candidate> >& candidates,
                                     const Ice::StringSeq& playerIds) {
    if (candidates->empty()) {
        cb->ice_response(false, std::string(), std::string());
        return;
    }
    eng::Handle<LevelManagerI> self(this);
    try {
        post(candidates->front().lobby->getTaskQueue(), [self, cb, candidates, playerIds](bool cancelled) {
            self->tryCandidates(cancelled, cb, candidates, playerIds);
        });
    } catch (const GameContract::FailureException&) {
        cb->ice_response(false, std::string(), std::string());
    }
}

// Lets a player join a friend's game by lobby id. Existence and privacy are checked here under the
// lock; the join itself runs on the lobby's queue.
void LevelManagerI::findPlayer(const GameServer::AMD_LevelManager_findPlayerPtr& cb, const std::string& lobbyId,
                               const std::string& friendId, const std::string& joiningId) {
    try {
        IceUtil::Mutex::Lock lock(m_mutex);
        const std::map<std::string, eng::Handle<ManagedLobby> >::const_iterator found = m_lobbies.find(lobbyId);
        if (found == m_lobbies.end())
            throw contractFailure("The player is no longer in a game.");
        const eng::Handle<ManagedLobby> lobby = found->second;
        if (!lobby->isPublic())
            throw contractFailure("The player is in a private game.");
        post(lobby->getTaskQueue(), [cb, lobby, friendId, joiningId](bool cancelled) {
            if (cancelled) {
                cb->ice_exception(contractFailure("The player is no longer in a game."));
                return;
            }
            // The outer handler cannot see a throw from the posted task, which runs later on the
            // queue, so the task has to catch and answer for itself.
            try {
                lobby->joinPlayer(friendId, joiningId);
                cb->ice_response();
            } catch (const GameContract::FailureException& e) {
                cb->ice_exception(e);
            }
        });
    } catch (const GameContract::FailureException& e) {
        cb->ice_exception(e);
    }
}

// Asks the lobby, on its queue, whether the player may come back. An unknown lobby, a cancelled
// task and a missing queue all answer false, as there is no game to return to in any of them.
void LevelManagerI::isRejoinable(const GameServer::AMD_LevelManager_isRejoinablePtr& cb,
                                 const std::string& playerId, const std::string& lobbyId) {
    const eng::Handle<ManagedLobby> lobby = lookUp(lobbyId);
    if (!lobby) {
        cb->ice_response(false);
        return;
    }
    try {
        post(lobby->getTaskQueue(), [cb, lobby, playerId](bool cancelled) {
            if (cancelled) {
                cb->ice_response(false);
                return;
            }
            try {
                cb->ice_response(lobby->isRejoinable(playerId));
            } catch (const GameContract::FailureException& e) {
                cb->ice_exception(e);
            }
        });
    } catch (const GameContract::FailureException&) {
        cb->ice_response(false);
    }
}

void LevelManagerI::clearRejoinable(const std::string& playerId, const std::string& lobbyId) {
    clearRejoinables(Ice::StringSeq(1, playerId), lobbyId);
}

// Has the lobby forget the rejoin right of several players in a single task. There is no callback,
// so an unknown lobby or a cancelled task ends quietly.
void LevelManagerI::clearRejoinables(const Ice::StringSeq& playerIds, const std::string& lobbyId) {
    const eng::Handle<ManagedLobby> lobby = lookUp(lobbyId);
    if (!lobby)
        return;
    try {
        post(lobby->getTaskQueue(), [lobby, playerIds](bool cancelled) {
            if (cancelled)
                return;
            for (const std::string& id : playerIds)
                lobby->clearRejoinable(id);
        });
    } catch (const GameContract::FailureException&) {
        // Shutting down: nothing is left to clear.
    }
}

// Replaces a lobby's level with a fresh instance at a checkpoint, while the lobby and its players
// stay. An unknown lobby is ignored; a level that cannot be built throws to the caller.
void LevelManagerI::checkpoint(const std::string& lobbyId, int checkpoint, bool timerRunning, int elapsedTime,
                               const std::string& saveState) {
    const eng::Handle<ManagedLobby> lobby = lookUp(lobbyId);
    if (!lobby)
        return;
    LevelInfo info;
    info.level = lobby->getLevelName();
    info.production = lobby->isProduction();
    // The new level gets an instance id of its own but keeps the lobby's id below, so the table
    // entry remains valid across the change.
    info.instance = IceUtil::generateUUID();
    info.checkpoint = checkpoint;
    info.timerRunning = timerRunning;
    info.elapsedTime = elapsedTime;
    info.saveState = saveState;
    info.lobbyId = lobbyId;
    // The new level is built before the old one goes: a level that cannot be built leaves the
    // old one running with its players, and the caller gets the failure.
    const eng::Handle<GameTaskQueue> queue = lobby->getTaskQueue();
    const eng::Handle<LevelI> level = createLevel(info, queue, lobby->isPublic(), lobby->isHardcore());
    // On the queue, after the new level's activation: the old level is torn down and the lobby
    // hands its players over to the new one.
    post(queue, [lobby, level](bool cancelled) {
        if (cancelled) {
            // The server stops before the hand-over: the lobby's abandon tears down only the
            // level it holds, so the new one goes here. A cancelled run comes on the queue's own
            // thread once its last pass has ended, where every level teardown runs.
            level->destroy();
            return;
        }
        // Both steps sit in one task, the old level's teardown first, so no other task on this
        // queue runs between them and meets a lobby without its level.
        lobby->destroyLevel();
        lobby->setLevel(level);
    });
}

// One line of text per lobby, such as "cave/production/2/<instance id> (anna, ben)", and an empty
// text when there are none. The lock is held throughout, so the lines describe one and the same
// set of lobbies.
std::string LevelManagerI::describeLevels() {
    std::string text;
    IceUtil::Mutex::Lock lock(m_mutex);
    for (const auto& entry : m_lobbies) {
        const ManagedLobby& lobby = *entry.second;
        const LevelInfo info = lobby.getLevelInfo();
        const GameContract::LobbyInfo description = lobby.getLobbyInfo();
        text += info.level + "/" + (info.production ? "production" : "master") + "/" +
                std::to_string(info.checkpoint) + "/" + info.instance + " (";
        for (size_t i = 0; i < description.players.size(); ++i) {
            if (i > 0)
                text += ", ";
            text += description.players[i].userId;
        }
        text += ")\n";
    }
    return text;
}

} // namespace LevelServer
