// The level manager over loopback: a level server with its adapters on 127.0.0.1, the manager
// served in the process, and clients on communicators of their own that redeem tokens with the
// lobby factory. Levels are read from a content archive made in code (a flat level "forest")
// and built by a stand-in for the level builder; lobbies and level sessions are recording fakes.
#include "level/LevelManagerI.h"

#include "LevelTestSupport.h"

#include "../pathfinder/GridSupport.h"

#include "database/Connection.h"
#include "database/Player.h"
#include "level/LevelBuilder.h"
#include "level/LevelRequest.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/AnimationDurations.h"
#include "util/GameTaskQueue.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <GameContract/Failure.h>
#include <GameContract/Lobby.h>
#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Ice.h>

#include <eng/Clock>
#include <eng/IOWriter>
#include <eng/Logger>
#include <eng/Node>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The engine of the content: every game object is a table whose callbacks do nothing.
const char* const MANAGER_ENGINE_SCRIPT = R"LUA(
function Vector(x, y, z) return { x = x, y = y, z = z } end
local Engine = {}
function Engine.enter() end
function Engine.activate() end
function Engine.deactivate() end
function Engine.activateBatch() end
function Engine.deactivateBatch() end
function Engine.loadSGO(kind, id)
    return setmetatable({}, { __index = { initialize = function() end, unlock = function() end,
                                          tick = function() end, updateScene = function() end } })
end
return Engine
)LUA";

using testsupport::asText;

// A flat 4 x 4 grid at height 0: its image, its elevation container.
std::string flatImage() { return asText(testsupport::rgbaPng(std::vector<std::string>(8, "........"))); }

// The sixteen heights are the 4 x 4 cells of the flat grid. The JSON is turned into an asset
// container because the manager reads it from the archive through the asset reader, and it is
// returned as text because archive entries are added as strings.
std::string flatElevation() {
    return asText(eng::writeAssetContainer(assetc::assetFromJsonText(
        R"({"type": "ElevationData", "heights": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0], "originX": 0, "maxZ": 4})")));
}

// A minimal player record: "s:1" gives the id "ps:1" and the user id "s:1". Here the caller passes
// the "s:" prefix itself. The text is pasted in unescaped, so a user id must not hold quotes.
std::string record(const std::string& userId) { return R"({"id": "p)" + userId + R"(", "userId": ")" + userId + "\"}"; }

// Builds the exception the fake lobby throws to refuse a player; its reason is what reasonOf reads
// on the caller's side.
GameContract::FailureException failure(const std::string& reason) {
    GameContract::FailureException e;
    e.reason = reason;
    return e;
}

using levelsupport::Journal;

// Adds no operations of its own. The tests only ping the identities bound to it, which the Ice
// base object answers.
class Servant : public GameServer::Level {};

// A level session: connect binds the connection with a facade "f" and a lobby "l".
class FakeSession : public PlayerSession {
public:
    FakeSession(const eng::Handle<GameTaskQueue>& queue, const ServantLocatorIPtr& locator, Journal& journal,
                const std::string& userId)
        : m_queue(queue), m_locator(locator), m_journal(journal), m_userId(userId) {}
    eng::Handle<GameTaskQueue> getTaskQueue() const override { return m_queue; }
    // Both servants are added for this one connection before the answer goes out, so the client
    // can call "f" as soon as its create returns. The same identity asked for on another
    // connection finds nothing. The lobby proxy in the answer is null, because the tests look at
    // the bound identities and not at the returned lobby.
    void connect(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ConnectionPtr& connection) override {
        m_journal.add("connect " + m_userId);
        m_locator->add(connection, "f", new Servant());
        m_locator->add(connection, "l", new Servant());
        cb->ice_response(GameContract::LobbyPrx());
    }

private:
    eng::Handle<GameTaskQueue> m_queue;
    ServantLocatorIPtr m_locator;
    Journal& m_journal;
    std::string m_userId;
};

// A lobby whose answers the tests set. Places: `reserved` (in order), then `members`.
class FakeLobby : public ManagedLobby {
public:
    // The creation time comes from the queue's clock, which is also what the fixture's now()
    // reads. A test can therefore give a lobby an age by subtracting seconds from now().
    FakeLobby(const LobbyParameters& parameters, Journal& journal)
        : parameters(parameters), journal(journal), created(parameters.taskQueue->clock()->now()) {}

    std::string getLobbyId() const override { return parameters.lobbyId; }
    std::string getLevelName() const override { return parameters.levelName; }
    bool isProduction() const override { return parameters.production; }
    bool isPublic() const override { return publicFlag; }
    bool isHardcore() const override { return parameters.hardcore; }
    bool isStarted() const override { return started; }
    IceUtil::Time getCreationTime() const override { return created; }
    IceUtil::Time getGameStartTime() const override { return startedAt; }
    int getCapacity() const override { return 4; }
    // A player counts once: join takes the id out of `reserved` when it adds it to `members`.
    // Tests that push ids into these lists directly change the count as well.
    int getTakenPlaces() const override { return static_cast<int>(reserved.size() + members.size()); }
    // Asks the level the lobby holds at the moment, so after setLevel the answer describes the
    // replacement.
    LevelInfo getLevelInfo() const override { return parameters.level->getInfo(); }
    eng::Handle<GameTaskQueue> getTaskQueue() const override { return parameters.taskQueue; }
    eng::Handle<ScriptingManager> getScriptingManager() const override { return parameters.scriptingManager; }
    // Lists only the players who have joined; a reserved place does not show up as a player.
    GameContract::LobbyInfo getLobbyInfo() const override {
        GameContract::LobbyInfo info;
        for (const std::string& id : members) {
            GameContract::PlayerInfo player;
            player.userId = id;
            info.players.push_back(player);
        }
        return info;
    }
    std::string getLobbyText() const override { return parameters.lobbyText; }

    // True only for a reservation. Once s:1 has joined, hasPlace("s:1") is false while
    // knowsPlayer("s:1") stays true, so the two are not interchangeable.
    bool hasPlace(const std::string& id) const override {
        return std::find(reserved.begin(), reserved.end(), id) != reserved.end();
    }
    bool knowsPlayer(const std::string& id) const override {
        return hasPlace(id) || std::find(members.begin(), members.end(), id) != members.end();
    }
    // The group has to fit as a whole: with three places taken, a group of two makes five and is
    // refused. The limit 4 repeats the one in getCapacity, so both have to change together.
    bool isJoinable(const std::string& name, int groupSize, bool hardcore) const override {
        return joinable && publicFlag && name == parameters.levelName && hardcore == parameters.hardcore &&
               getTakenPlaces() + groupSize <= 4;
    }
    // The fields are filled in even when the answer is false; the caller has to go by the return
    // value. The age is the number the test set in gameAge, not one derived from the clock.
    bool describeForListing(GameContract::ActiveLevel& game) const override {
        game.levelName = parameters.levelName;
        game.lobbyId = parameters.lobbyId;
        game.elapsedSeconds = gameAge;
        return listable;
    }

    // The line is written even when the player already has a place, while the list gets no
    // duplicate. A journal without "reserve s:2" therefore shows that the manager did not ask at
    // all.
    void reservePlace(const std::string& id) override {
        journal.add("reserve " + id);
        if (!hasPlace(id))
            reserved.push_back(id);
    }
    bool isRejoinable(const std::string& id) const override { return rejoinable.count(id) > 0; }
    void clearRejoinable(const std::string& id) override {
        journal.add("clearRejoinable " + id);
        rejoinable.erase(id);
    }
    // A refusal is thrown before anything changes: there is no journal line and the reservation
    // stays. Otherwise the player moves from `reserved` to `members`, keeping the number of taken
    // places the same; one without a reservation is simply added. The line ends in " bridge
    // collocated" only for a bridge that is set and has in-process calls enabled, so with the
    // fixture's null bridge it stops after the timeout.
    Joined join(const Ice::ByteSeq& token, int timeout, const eng::Handle<Database::Player>& player,
                const GameServer::SessionCallbackBridgePrx& bridge) override {
        if (!joinRefusal.empty())
            throw failure(joinRefusal);
        const std::string id = player->getUserId();
        journal.add("join " + id + " timeout " + std::to_string(timeout) +
                    (bridge && bridge->ice_isCollocationOptimized() ? " bridge collocated" : ""));
        reserved.erase(std::remove(reserved.begin(), reserved.end(), id), reserved.end());
        members.push_back(id);
        Joined joined;
        joined.session = new FakeSession(parameters.taskQueue, parameters.servantLocator, journal, id);
        return joined;
    }
    // Leaves two lines in the journal on success, "joinPlayer s:1 s:2" and then "reserve s:2". The
    // friend's id is recorded but not checked against the lobby.
    void joinPlayer(const std::string& friendId, const std::string& joiningId) override {
        if (!refusal.empty())
            throw failure(refusal);
        journal.add("joinPlayer " + friendId + " " + joiningId);
        reservePlace(joiningId);
    }

    std::vector<GameServer::SessionCallbackBridgePrx> getMemberBridges() override { return {}; }
    void startLevel() override {}
    void disband() override {}
    // Only swaps the handle. The level held before is not torn down here, so destroyLevel has to
    // come first; after the swap the lobby could no longer reach the old level.
    void setLevel(const eng::Handle<LevelI>& level) override {
        journal.add("setLevel " + level->getInfo().instance);
        parameters.level = level;
    }
    void destroyLevel() override {
        journal.add("destroyLevel " + parameters.level->getInfo().instance);
        parameters.level->destroy();
    }
    // A second call does nothing, so the journal holds one "destroy" line for each lobby at most.
    // The flag is set before the level and the manager are called, which also covers a call coming
    // back in from either of them. Telling the manager is the last step, because it then takes the
    // lobby out of its table.
    void destroy() override {
        if (destroyed)
            return;
        destroyed = true;
        journal.add("destroy " + parameters.lobbyId);
        parameters.level->destroy();
        parameters.manager->lobbyDestroyed(parameters.lobbyId);
    }
    // Unlike destroy, this does not report back through lobbyDestroyed: it is the manager's own
    // shutdown that calls it, and that empties the table itself.
    void abandon() override {
        journal.add("abandon " + parameters.lobbyId);
        parameters.level->destroy();
    }

    LobbyParameters parameters;
    // A reference to the fixture's journal, which has to outlive every lobby and session that
    // writes to it.
    Journal& journal;
    IceUtil::Time created;
    IceUtil::Time startedAt;
    bool started = false;
    bool publicFlag = true;
    bool joinable = true;
    bool listable = true;
    int gameAge = 0;
    // The reason joinPlayer refuses with, while joinRefusal does the same for join. An empty
    // string means the player is let in.
    std::string refusal;
    std::string joinRefusal;
    bool destroyed = false;
    std::vector<std::string> reserved;
    std::vector<std::string> members;
    std::set<std::string> rejoinable;
};

// Stands in for the level builder: a level in code over the manager's scripting manager and
// queue; `failWith` makes the next builds raise.
class FakeServices : public LevelManagerServices {
public:
    explicit FakeServices(Journal& journal) : journal(journal) {}

    // The "build" line is written before the failure check, so a failed build leaves that line but
    // no entry in `levels`. The two exception types matter, since the manager words its message
    // differently for a level and for a scene.
    BuiltLevel buildLevel(const LevelBuildContext& context, const LevelInfo& info, const GameServer::LevelPrx& proxy,
                          bool publicFlag, bool hardcore, const eng::Handle<LevelData>& data) override {
        journal.add("build " + LevelI::instanceKey(info) + (publicFlag ? " public" : "") +
                    (hardcore ? " hardcore" : "") + (data ? " with data" : ""));
        if (failWith == "level")
            throw LevelBuilderException(__FILE__, __LINE__, "no level script");
        if (failWith == "scene")
            throw SceneBuilderException(__FILE__, __LINE__, "no navigation");
        // The collision tree is made from an empty node, so the level has no geometry to collide
        // with.
        const eng::Handle<Scene> scene(new Scene(context.instance, context.taskQueue,
                                                 context.scriptingManager->getLuaState().getState(), info.level,
                                                 buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), {}));
        const eng::Handle<LevelTopic> topic(new LevelTopic(LevelI::instanceKey(info), scene));
        BuiltLevel built;
        built.builder = new LevelBuilder("level." + info.level, "");
        built.level = new LevelI(*built.builder, context.instance, scene, proxy, info, publicFlag, hardcore, topic,
                                 context.scriptingManager, Ice::ObjectPrx(), gridtest::openGrid(16, 16), nullptr,
                                 {});
        // The manager can build for several requests at once, so adding to the list is guarded.
        // The tests read the list without the lock, after their calls have returned.
        std::lock_guard<std::mutex> lock(mutex);
        levels.push_back(built.level);
        return built;
    }

    // The refusal is copied into the lobby at birth because the creator joins within the same
    // create call: by the time a test could reach the lobby through the manager, that join would
    // be over.
    eng::Handle<ManagedLobby> makeLobby(const LobbyParameters& parameters) override {
        journal.add(std::string("lobby ") + parameters.levelName + (parameters.prepared ? " prepared" : "") +
                    " text '" + parameters.lobbyText + "'");
        FakeLobby* lobby = new FakeLobby(parameters, journal);
        lobby->joinRefusal = joinRefusal;
        return lobby;
    }

    Journal& journal;
    // "level" or "scene" picks the exception; with another value the build goes through. The
    // setting stays until a test clears it.
    std::string failWith;
    // The join refusal of the lobbies made from now on.
    std::string joinRefusal;
    std::mutex mutex;
    // In the order they were built, so levels[1] is the second one. The handles keep a level alive
    // after its lobby has let go of it, which lets the tests ask isDestroyed and the fixture
    // destroy what is left.
    std::vector<eng::Handle<LevelI> > levels;
};

// OpenSSL's generator made to fail while the object lives.
class FailingRandom {
public:
    // Starts from a copy of the current method table and replaces only the two functions that
    // deliver bytes; returning 0 is how they report failure. The method is set for the whole
    // process, so everything that draws random bytes from it fails while the object lives. Keep
    // its scope small.
    FailingRandom() : m_saved(RAND_get_rand_method()) {
        m_failing = *m_saved;
        m_failing.bytes = [](unsigned char*, int) { return 0; };
        m_failing.pseudorand = [](unsigned char*, int) { return 0; };
        RAND_set_rand_method(&m_failing);
    }
    // OpenSSL keeps the pointer it was given, so the saved table has to be put back before
    // m_failing goes away.
    ~FailingRandom() { RAND_set_rand_method(m_saved); }

private:
    const RAND_METHOD* m_saved;
    RAND_METHOD m_failing;
};

// Holds the queue's worker until the queue is stopped: what is posted meanwhile gets the
// cancelled run of a server that stops before it. A minute at most: a test that stopped early
// never stops the queue.
class HoldUntilStopped : public GameTask {
public:
    explicit HoldUntilStopped(GameTaskQueue& queue) : m_queue(queue) {}
    // The promise is fulfilled first, on a cancelled run too, so that stopDuring never waits out
    // its full patience for a task that has already been handed its turn.
    void run(bool cancelled) override {
        started.set_value();
        if (cancelled)
            return;
        // The queue is polled to learn of the stop: every 2 ms an empty task is posted, and a
        // stopped queue answers with IllegalArgumentException. While the queue still accepts
        // tasks, the probes pile up behind this one.
        const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                m_queue.execute(new levelsupport::WorkTask([] {}));
            } catch (const IceUtil::IllegalArgumentException&) {
                return; // stopped
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::promise<void> started;

private:
    GameTaskQueue& m_queue;
};

// The answer of an AMD call: its result or its failure's reason.
template <class Base>
class RequestAnswer : public Base {
public:
    // Only a FailureException gives "failure <reason>"; another exception shows as "other" with
    // its text, so a test comparing the exact string tells a deliberate refusal from a breakdown.
    void ice_exception(const std::exception& e) override {
        const auto* f = dynamic_cast<const GameContract::FailureException*>(&e);
        out = f ? "failure " + f->reason : std::string("other ") + e.what();
    }
    void ice_exception() override { out = "unknown"; }
    // Empty until the call is answered, so a request that never gets its answer fails the
    // comparison as well.
    std::string out;
};
// Of the results only the lobby id is kept, enough to tell a success from a failure.
struct CreateAnswer : RequestAnswer<GameServer::AMD_LevelManager_create> {
    void ice_response(const GameServer::LevelSessionPrx&, const GameContract::LobbyFactoryPrx&, const Ice::ByteSeq&,
                      const std::string& lobbyId, const GameServer::LevelManagerPrx&) override {
        out = "lobby " + lobbyId;
    }
};
struct PrepareAnswer : RequestAnswer<GameServer::AMD_LevelManager_prepare> {
    void ice_response(const std::string& lobbyId) override { out = "lobby " + lobbyId; }
};

// Runs a complete manager in the test's process. Requests go through `proxy` as a remote caller
// would send them, the fakes write what they are asked into `journal`, and idle() is called before
// reading results that a queue task produces. The tests also look straight into the manager for
// its table sizes and lobbies.
class LevelManagerTest : public ::testing::Test {
protected:
    LevelManagerTest() {
        // Only "forest" and "meadow" have a description and a grid, so a request for another valid
        // name fails while its data is read.
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", MANAGER_ENGINE_SCRIPT)
            .add("server_level/forest", "<level/>")
            .add("pathfinding_preprocess/forest.ppp", flatImage())
            .add("pathfinding_preprocess/forest.afe", flatElevation())
            .add("server_level/meadow", "<level/>")
            .add("pathfinding_preprocess/meadow.ppp", flatImage())
            .add("pathfinding_preprocess/meadow.afe", flatElevation());
        archive.open(zip);

        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("VQM.ServerDB", temp.file("db"));
        // Port 0 lets the system pick a free port, so test runs on one machine do not collide.
        init.properties->setProperty("LevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("Ice.Warn.Connections", "0");
        server = Ice::initialize(init);
        instance = new LSInstance("level", server, nullptr, new Database::ConnectionManager(init.properties));
        // The manager is served before the adapters are activated: the first request to get
        // through must already find its servants.
        manager = new LevelManagerI(instance, services);
        manager->serve();
        instance->getPrivateAdapter()->activate();
        instance->getExternalLevelAdapter()->activate();
        instance->getLevelAdapter()->activate();
        proxy = instance->getLevelManagerProxy();
    }

    // Tasks still waiting get to finish first, and the levels are destroyed on the queue they
    // belong to while it still runs.
    ~LevelManagerTest() override {
        idle();
        for (const eng::Handle<LevelI>& level : services->levels)
            onQueue([&] { level->destroy(); });
        // As the server stops: the queues first, so that no lobby task runs while the manager
        // abandons its lobbies.
        instance->shutdown();
        // Some tests have already shut the instance or the manager down when they get here, so
        // both calls have to bear being repeated.
        manager->shutdown();
        for (const Ice::CommunicatorPtr& client : clients)
            client->destroy();
        server->destroy();
        // Gives up the last handles the fake services hold, after the communicators are gone.
        services->levels.clear();
    }

    // A client process of its own: its proxies reach the server over a connection of their own.
    Ice::CommunicatorPtr client() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.Warn.Connections", "0");
        clients.push_back(Ice::initialize(init));
        return clients.back();
    }

    GameContract::LobbyFactoryPrx factoryOf(const Ice::CommunicatorPtr& c) {
        // A proxy belongs to the communicator that made it. Turning it into text and reading it
        // back with the client's communicator is what sends the calls over the client's own
        // connection; the cast itself makes no remote call.
        return GameContract::LobbyFactoryPrx::uncheckedCast(c->stringToProxy(manager->getLobbyFactory()->ice_toString()));
    }

    // Runs the work on the level queue. A test may have stopped the server already; when there is
    // no queue left, the work is skipped.
    void onQueue(const std::function<void()>& work) {
        const eng::Handle<GameTaskQueue> queue = instance->nextQueue();
        if (queue)
            levelsupport::runOnQueue(*queue, work);
    }

    // Waits until the queued tasks have run, so that the journal and the lobbies can be read
    // without racing them. Does nothing once there is no queue.
    void idle() {
        const eng::Handle<GameTaskQueue> queue = instance->nextQueue();
        if (queue)
            queue->waitUntilIdle();
    }

    struct Created {
        GameServer::LevelSessionPrx session;
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        std::string lobbyId;
        GameServer::LevelManagerPrx owner;
    };

    // The fixed arguments are a timeout of 60, a public lobby that is not hardcore, and an empty
    // lobby text. `bridge` is null unless the test has set it. A refusal leaves as an exception
    // before idle() is reached.
    Created create(const std::string& request, const std::string& userId = "s:1", const Ice::StringSeq& invited = {},
                   bool production = false) {
        Created c;
        c.session = proxy->create(record(userId), bridge, invited, 60, request, production, true, false, "", c.factory,
                                  c.token, c.lobbyId, c.owner);
        idle();
        return c;
    }

    // Asks for a public lobby outside production that is not hardcore, with the text "next". An
    // empty list of ids gives a lobby with all four places free.
    std::string prepare(const Ice::StringSeq& ids, const std::string& level = "forest") {
        const std::string id = proxy->prepare(ids, level, false, true, false, "next");
        idle();
        return id;
    }

    // The reason of the FailureException that `call` raises, or "(none)".
    template <class F>
    static std::string reasonOf(F call) {
        // Catches nothing but FailureException: another exception passes through and fails the
        // test.
        try {
            call();
        } catch (const GameContract::FailureException& e) {
            return e.reason;
        }
        return "(none)";
    }

    // The reference does not keep the lobby alive; it is good only as long as the manager's table
    // or some other handle holds it. A missing id throws, so a wrong id fails the test instead of
    // dereferencing null.
    FakeLobby& lobby(const std::string& id) {
        FakeLobby* found = dynamic_cast<FakeLobby*>(manager->findLobby(id).get());
        if (!found)
            throw std::runtime_error("no lobby " + id);
        return *found;
    }

    IceUtil::Time now() { return instance->nextQueue()->clock()->now(); }

    // Makes the calls while the queue's worker is held, then stops the server as the in-process
    // server stops: its queues first, the lobbies after.
    void stopDuring(const std::function<void()>& calls) {
        const eng::Handle<GameTaskQueue> queue = instance->nextQueue();
        const eng::Handle<HoldUntilStopped> hold(new HoldUntilStopped(*queue));
        std::future<void> started = hold->started.get_future();
        queue->execute(hold);
        // Without this wait the calls could be made while the worker is still free, and their
        // tasks might run before the stop. The assertion leaves only this helper, so the test
        // itself goes on after a failure.
        ASSERT_EQ(std::future_status::ready, started.wait_for(testsupport::PATIENCE))
            << "the worker never took the hold";
        // The calls must not wait for a task on this queue: the worker is held until the shutdown
        // below, which comes only after they return.
        calls();
        // Only the queues are stopped. The manager's shutdown is left to the test, which can first
        // look at the lobbies as the stop left them.
        instance->shutdown();
    }

    // Level descriptions and grids are read through the asset reader.
    testsupport::AssetReaderScope reader;
    // Lets the manager's debug messages through, so that the tests can find them with `capture`.
    testsupport::ScopedLogLevel logLevel{"com.corvane.server.level.LevelManager", eng::LEVEL_DEBUG};
    testsupport::CaptureAppender capture;
    testsupport::TempDir temp;
    scriptingtest::ScriptArchive archive;
    // Declared before `services`, which keeps a reference to it: members are destroyed in reverse
    // order, so the journal goes later.
    Journal journal;
    eng::Handle<FakeServices> services{new FakeServices(journal)};
    Ice::CommunicatorPtr server;
    eng::Handle<LSInstance> instance;
    eng::Handle<LevelManagerI> manager;
    GameServer::LevelManagerPrx proxy;
    GameServer::SessionCallbackBridgePrx bridge;
    std::vector<Ice::CommunicatorPtr> clients;
};

TEST(LevelRequest, NameAndCheckpointAreReadAndTheNameChecked) {
    struct Case {
        const char* request;
        const char* name;
        int checkpoint;
        bool valid;
    };
    const Case cases[] = {
        {"x:3", "x", 3, true},
        {"x", "x", 0, true},
        {"x:ab", "x", 0, true},
        {"x: 7rest", "x", 7, true},
        {"x:1:2", "x:1:2", 0, false}, // taken whole; ':' is no name character
        {"x:-2", "x", -2, true},
        {"x:99999999999", "x", -1, true}, // out of range: refused as a negative checkpoint
        {"forest.v2_b-1", "forest.v2_b-1", 0, true},
        {"../secret", "../secret", 0, false},
        {".hidden", ".hidden", 0, false},
        {"a..b", "a..b", 0, false},
        {"a/b", "a/b", 0, false},
        {"a\\b", "a\\b", 0, false},
        {"a b", "a b", 0, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases) {
        std::string name;
        // Starts at a value no case expects, so a request without a number, such as "x", passes
        // only if the parser writes the 0 itself.
        int checkpoint = 42;
        parseLevelRequest(c.request, name, checkpoint);
        EXPECT_EQ(c.name, name) << c.request;
        EXPECT_EQ(c.checkpoint, checkpoint) << c.request;
        // Only the name is judged here: "x:-2" counts as valid although its checkpoint is
        // negative. Refusing the number is up to the manager.
        EXPECT_EQ(c.valid, isValidLevelName(name)) << c.request;
    }
}

TEST_F(LevelManagerTest, CreateSeatsTheCreatorAndItsTokenBindsOneConnection) {
    bridge = GameServer::SessionCallbackBridgePrx::uncheckedCast(
        instance->getPrivateAdapter()->createDirectProxy(Ice::stringToIdentity("bridge")));
    // Checkpoint 3 comes from the part after the colon. It turns up again in the level's info and
    // in the key "master/forest/3/<instance>".
    const Created c = create("forest:3", "s:1", {"s:7", "s:8"});

    ASSERT_EQ(256u, c.token.size());
    EXPECT_EQ(instance->getLevelManagerProxy(), c.owner);
    const FakeLobby& made = lobby(c.lobbyId);
    EXPECT_EQ(c.lobbyId, made.parameters.level->getLobbyId());
    EXPECT_EQ(3, made.parameters.level->getInfo().checkpoint);
    // Places for the creator and the invited before the creator joins; the bridge, which has no
    // endpoints, is called in-process.
    EXPECT_THAT(journal.lines(),
                ElementsAre("build master/forest/3/" + made.parameters.level->getInfo().instance + " public with data",
                            "lobby forest text ''", "reserve s:1", "reserve s:7", "reserve s:8",
                            "join s:1 timeout 60 bridge collocated"));
    // One token is waiting, the creator's; the invited players have places but no tokens yet.
    EXPECT_EQ(1u, manager->tokenCount());

    // The token binds the connection it is redeemed on: "f" answers there, not elsewhere.
    const Ice::CommunicatorPtr first = client();
    GameContract::LobbyPrx member;
    // Redeeming uses the token up. The second client below presents the same bytes and is turned
    // away, and the table is empty at the end.
    factoryOf(first)->create(c.token, member);
    // The session's connect has to have run before the journal's last line is read.
    idle();
    EXPECT_EQ("connect s:1", journal.lines().back());
    EXPECT_NO_THROW(factoryOf(first)->ice_identity(Ice::stringToIdentity("f"))->ice_ping());

    const Ice::CommunicatorPtr second = client();
    GameContract::LobbyPrx ignored;
    EXPECT_THROW(factoryOf(second)->create(c.token, ignored), Ice::ObjectNotExistException);
    EXPECT_TRUE(capture.contains("rejecting connection due to missing token"));
    // The kind of failure is left open: it is enough that the identity cannot be reached from the
    // second connection.
    EXPECT_THROW(factoryOf(second)->ice_identity(Ice::stringToIdentity("f"))->ice_ping(), Ice::LocalException);
    EXPECT_EQ(0u, manager->tokenCount());
}

TEST_F(LevelManagerTest, EachCreateMakesItsOwnInstanceAndLobby) {
    const Created a = create("forest");
    const Created b = create("forest", "s:2");
    EXPECT_NE(a.lobbyId, b.lobbyId);
    EXPECT_NE(lobby(a.lobbyId).getLevelInfo().instance, lobby(b.lobbyId).getLevelInfo().instance);
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(2u, manager->lobbyCount());
}

// A lobby and its members' sessions hold each other: the shutdown ends every lobby still there.
TEST_F(LevelManagerTest, ShutdownAbandonsEveryLobbyItStillHolds) {
    const Created a = create("forest");
    const Created b = create("forest", "s:2");
    idle();
    // The queues stop before the manager, in the same order as in the fixture's destructor, so no
    // lobby task runs while the lobbies are abandoned.
    instance->shutdown();
    manager->shutdown();
    EXPECT_EQ(0u, manager->lobbyCount());
    const std::vector<std::string> lines = journal.lines();
    // Counted, not just searched for, so that a lobby abandoned twice would fail.
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "abandon " + a.lobbyId));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "abandon " + b.lobbyId));
}

TEST_F(LevelManagerTest, ALevelThatCannotBeBuiltLeavesBothTablesUnchanged) {
    struct Case {
        const char* failWith;
        const char* request;
        bool production;
        const char* reason;
    };
    // The first two cases make the builder raise; the production flag turns "master" into
    // "production-forest" in the message. In the third the builder is left alone and "nowhere"
    // fails because the archive has no such level. Its message is fixed only up to the line break,
    // which is why the test compares beginnings.
    const Case cases[] = {
        {"level", "forest", false, "couldn't build level `forest/master':\n no level script"},
        {"scene", "forest", true, "couldn't build scene for level `forest/production-forest':\n no navigation"},
        {"", "nowhere", false, "couldn't build level `nowhere/master':\n "},
    };
    for (const Case& c : cases) {
        services->failWith = c.failWith;
        const std::string reason = reasonOf([&] { create(c.request, "s:1", {}, c.production); });
        EXPECT_THAT(reason, StartsWith(c.reason)) << c.request;
        EXPECT_EQ(0u, manager->lobbyCount());
        EXPECT_EQ(0u, manager->tokenCount());
    }
    // Lines starting with "build" are expected here; what must not appear is a lobby made for a
    // level that failed.
    EXPECT_THAT(journal.lines(), ::testing::Not(::testing::Contains(HasSubstr("lobby"))));
}

TEST_F(LevelManagerTest, RefusedNamesAndCheckpointsFailBeforeAnythingIsRead) {
    // The first four are refused by name: "x:1:2" is taken whole, and its colons are not allowed
    // in a name. "forest:-1" has a good name and fails on its checkpoint.
    for (const char* request : {"../forest", "x:1:2", "forest/../forest", ".forest", "forest:-1"}) {
        const std::string reason = reasonOf([&] { create(request); });
        EXPECT_TRUE(reason == "The level name is not valid" || reason == "The checkpoint must be 0 or more")
            << request << ": " << reason;
    }
    EXPECT_EQ("The level name is not valid",
              reasonOf([&] { proxy->prepare({"s:1"}, "..", false, true, false, ""); }));
    EXPECT_TRUE(journal.lines().empty()) << "no level was built";
    EXPECT_EQ(0u, manager->lobbyCount());
}

TEST_F(LevelManagerTest, ABrokenTokenGeneratorFailsCreateAndAcceptAndLeavesNoLevel) {
    // Made while the generator still works, so that accept has an existing lobby to reach and
    // fails on the token alone.
    const Created open = create("forest");
    {
        FailingRandom failing;
        EXPECT_EQ("The connection token could not be made", reasonOf([&] { create("forest", "s:2"); }));
        GameServer::LevelSessionPrx session;
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        std::string level;
        EXPECT_EQ("The connection token could not be made", reasonOf([&] {
                      proxy->accept(record("s:3"), bridge, {}, 60, open.lobbyId, factory, token, level);
                  }));
    }
    idle();
    // Both counts are those of the first lobby; neither failed call has left an entry behind.
    EXPECT_EQ(1u, manager->lobbyCount());
    EXPECT_EQ(1u, manager->tokenCount());
    // The level built for the failed create is torn down.
    ASSERT_EQ(2u, services->levels.size());
    // The list is in build order: index 1 belongs to the failed create, index 0 to the lobby that
    // goes on.
    EXPECT_TRUE(services->levels[1]->isDestroyed());
    EXPECT_FALSE(services->levels[0]->isDestroyed());
}

TEST_F(LevelManagerTest, AcceptChecksTheTableThenTheRoomForEveryNewcomer) {
    const Created c = create("forest", "s:1", {"s:2"});
    GameServer::LevelSessionPrx session;
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string level;
    auto accept = [&](const std::string& userId, const Ice::StringSeq& companions, const std::string& lobbyId) {
        return reasonOf([&] { proxy->accept(record(userId), bridge, companions, 60, lobbyId, factory, token, level); });
    };

    EXPECT_EQ("The lobby no longer exists", accept("s:2", {}, "gone"));
    // Taken: s:1 (member), s:2 (reserved). Two companions need three places of the two left.
    EXPECT_EQ("The lobby is full", accept("s:3", {"s:4", "s:5"}, c.lobbyId));
    // s:2 holds a place: one companion more fits.
    journal.clear();
    // Two places are taken and s:2 already holds one of them, so only s:3 needs a new one, which
    // makes three of four.
    EXPECT_EQ("(none)", accept("s:2", {"s:3"}, c.lobbyId));
    EXPECT_EQ(256u, token.size());
    EXPECT_EQ("forest", level);
    // No "reserve s:2": a player with a place is not asked for again. The companion's place is
    // secured before the player joins.
    EXPECT_THAT(journal.lines(), ElementsAre("reserve s:3", "join s:2 timeout 60"));
    // The creator's token has not been redeemed and still counts, next to the one made for s:2.
    EXPECT_EQ(2u, manager->tokenCount());

    // Full: a stranger is refused at once, a player the lobby knows is not.
    lobby(c.lobbyId).reserved.push_back("s:9");
    // All four places are taken now: s:1 and s:2 are members, s:3 and s:9 have reservations.
    // Letting s:9 in turns a reservation into a membership and needs no further place.
    EXPECT_EQ("The lobby is full", accept("s:6", {}, c.lobbyId));
    EXPECT_EQ("(none)", accept("s:9", {}, c.lobbyId));
}

TEST_F(LevelManagerTest, PrepareReservesForEveryPlayerAndSeatsNobody) {
    const std::string id = prepare({"s:1", "s:2"});
    const FakeLobby& made = lobby(id);
    EXPECT_EQ(id, made.parameters.level->getLobbyId());
    EXPECT_TRUE(made.parameters.prepared);
    EXPECT_THAT(made.reserved, ElementsAre("s:1", "s:2"));
    EXPECT_TRUE(made.members.empty());
    // Tokens are made for players who join, and nobody has joined a prepared lobby yet.
    EXPECT_EQ(0u, manager->tokenCount());
    // Entry 0 is the "build" line, so the lobby's line is the second.
    EXPECT_EQ("lobby forest prepared text 'next'", journal.lines().at(1));
}

TEST_F(LevelManagerTest, LobbiesAndTokensLeaveTheirTables) {
    const Created c = create("forest");
    // An unknown id is logged and changes nothing, as the unchanged count shows.
    manager->lobbyDestroyed("gone");
    EXPECT_TRUE(capture.contains("lobbyDestroyed: call for missing lobby=`gone'"));
    EXPECT_EQ(1u, manager->lobbyCount());
    manager->lobbyDestroyed(c.lobbyId);
    EXPECT_EQ(0u, manager->lobbyCount());

    // The token is withdrawn before it is redeemed; the factory then treats it like one it has
    // never seen.
    manager->removeToken(c.token);
    EXPECT_EQ(0u, manager->tokenCount());
    GameContract::LobbyPrx member;
    EXPECT_THROW(factoryOf(client())->create(c.token, member), Ice::ObjectNotExistException);
}

TEST_F(LevelManagerTest, ActiveLevelsAreTheFiftySmallestByNameThenAge) {
    // Even numbers make forests with ages 1000 down to 942, odd ones meadows with ages 999 down to
    // 941. The ages fall as lobbies are added, so an answer in order of creation would fail the
    // checks.
    for (int i = 0; i < 60; ++i) {
        const std::string id = prepare({}, i % 2 ? "meadow" : "forest");
        lobby(id).gameAge = 1000 - i;
    }
    const GameContract::ActiveLevelSeq games = proxy->getActiveLevels("zzz");
    ASSERT_EQ(50u, games.size());
    // All 30 forests (ages 942 to 1000), then the 20 youngest meadows (ages 941 to 979).
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(i < 30 ? "forest" : "meadow", games[i].levelName) << i;
        if (i > 0 && games[i].levelName == games[i - 1].levelName) {
            EXPECT_LE(games[i - 1].elapsedSeconds, games[i].elapsedSeconds) << i;
        }
    }
    // The meadows' ages go up in steps of two from 941, so the twentieth is 941 + 2 * 19 = 979.
    EXPECT_EQ(979, games.back().elapsedSeconds);

    // The highest level name admits names up to itself; a proper prefix is smaller.
    EXPECT_EQ(30u, proxy->getActiveLevels("forest").size());
    EXPECT_TRUE(proxy->getActiveLevels("fores").empty());
    // Each name comes once, although thirty lobbies share it.
    EXPECT_THAT(proxy->getJoinableLevels(1), ::testing::UnorderedElementsAre("forest", "meadow"));
}

TEST_F(LevelManagerTest, FindAndListingsAnswerEmptyWithoutLobbies) {
    EXPECT_TRUE(proxy->find("forest", 1, false).empty());
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());
    EXPECT_TRUE(proxy->getJoinableLevels(1).empty());
    // The question marks make sure the empty strings below come from the answer and not from the
    // initial values.
    std::string level = "?", lobbyId = "?";
    EXPECT_FALSE(proxy->findGame({"s:1"}, "zzz", level, lobbyId));
    EXPECT_EQ("", level);
    EXPECT_EQ("", lobbyId);
}

TEST_F(LevelManagerTest, FindGamePrefersTheLongestWaitingThenTheLatestStarted) {
    struct Setting {
        bool started;
        int ageSeconds;
    };
    const Setting settings[] = {{true, 60}, {false, 10}, {true, 5}, {false, 30}};
    std::vector<std::string> ids;
    for (const Setting& s : settings) {
        ids.push_back(prepare({}));
        FakeLobby& l = lobby(ids.back());
        l.started = s.started;
        // Creation and start get the same time, so only the `started` flag decides which group a
        // lobby is sorted into.
        l.created = now() - IceUtil::Time::seconds(s.ageSeconds);
        l.startedAt = l.created;
    }
    const GameServer::LobbyEntrySeq found = proxy->find("forest", 1, false);
    ASSERT_EQ(4u, found.size());

    // The order is: waiting 30 s, waiting 10 s, started 5 s ago, started 60 s ago. Each pick
    // fills the chosen lobby, which is then passed over for a group of four.
    const std::vector<size_t> expected = {3, 1, 2, 0};
    for (size_t pick = 0; pick < expected.size(); ++pick) {
        std::string level, lobbyId;
        Ice::StringSeq group;
        // The ids differ from pick to pick, s:0 to s:3 and then s:10 to s:13, so no player already
        // has a place somewhere. Four of them fill an empty lobby exactly.
        for (int i = 0; i < 4; ++i)
            group.push_back("s:" + std::to_string(pick * 10 + i));
        ASSERT_TRUE(proxy->findGame(group, "zzz", level, lobbyId)) << pick;
        EXPECT_EQ(ids[expected[pick]], lobbyId) << pick;
        EXPECT_EQ("forest", level);
    }
    std::string level, lobbyId;
    // All four lobbies are full by now, so even a single player finds nothing.
    EXPECT_FALSE(proxy->findGame({"s:99"}, "zzz", level, lobbyId));
}

TEST_F(LevelManagerTest, FindGameTriesTheNextLobbyAndReservesOnlyMissingPlaces) {
    const std::string small = prepare({"s:1", "s:2"});
    const std::string roomy = prepare({"s:5"});
    lobby(small).created = now() - IceUtil::Time::seconds(30); // tried first
    std::string level, lobbyId;
    // The older lobby holds two players, neither of them from this group, and three more would
    // make five. The other holds only s:5, who is in the group, so s:6 and s:7 bring it to three.
    ASSERT_TRUE(proxy->findGame({"s:5", "s:6", "s:7"}, "zzz", level, lobbyId));
    EXPECT_EQ(roomy, lobbyId);
    EXPECT_THAT(lobby(roomy).reserved, ElementsAre("s:5", "s:6", "s:7"));
    // The lobby that was passed over keeps no trace of the attempt.
    EXPECT_THAT(lobby(small).reserved, ElementsAre("s:1", "s:2"));
}

TEST_F(LevelManagerTest, FindPlayerGoesThroughThePublicLobby) {
    const std::string id = prepare({"s:1"});
    EXPECT_EQ("The player is no longer in a game.", reasonOf([&] { proxy->findPlayer("gone", "s:1", "s:2"); }));
    lobby(id).publicFlag = false;
    EXPECT_EQ("The player is in a private game.", reasonOf([&] { proxy->findPlayer(id, "s:1", "s:2"); }));
    // A private lobby is refused before a place is reserved for s:2.
    EXPECT_THAT(lobby(id).reserved, ElementsAre("s:1"));
    lobby(id).publicFlag = true;
    lobby(id).refusal = "There is no space available in this lobby";
    // The lobby's own reason reaches the caller unchanged.
    EXPECT_EQ("There is no space available in this lobby", reasonOf([&] { proxy->findPlayer(id, "s:1", "s:2"); }));
    lobby(id).refusal.clear();
    EXPECT_EQ("(none)", reasonOf([&] { proxy->findPlayer(id, "s:1", "s:2"); }));
    EXPECT_THAT(lobby(id).reserved, ElementsAre("s:1", "s:2"));
}

TEST_F(LevelManagerTest, RejoinQueriesReachTheLobby) {
    const std::string id = prepare({});
    lobby(id).rejoinable = {"s:1", "s:2", "s:3"};
    EXPECT_TRUE(proxy->isRejoinable("s:1", id));
    EXPECT_FALSE(proxy->isRejoinable("s:4", id));
    EXPECT_FALSE(proxy->isRejoinable("s:1", "gone"));
    proxy->clearRejoinable("s:1", id);
    proxy->clearRejoinables({"s:2", "s:3"}, id);
    // A lobby that no longer exists is passed over without an error.
    proxy->clearRejoinables({"s:2"}, "gone");
    idle();
    EXPECT_TRUE(lobby(id).rejoinable.empty());
}

TEST_F(LevelManagerTest, CheckpointBuildsTheNewLevelBeforeTheOldGoes) {
    const Created c = create("forest");
    FakeLobby& l = lobby(c.lobbyId);
    // This handle keeps the old level around after the lobby has dropped it, so its state can
    // still be checked.
    const eng::Handle<LevelI> old = l.parameters.level;

    // A failed build reaches the caller and the old level runs on, its players with it.
    services->failWith = "level";
    EXPECT_THAT(reasonOf([&] { proxy->checkpoint(c.lobbyId, 2, true, 75, "saved"); }),
                StartsWith("couldn't build level `forest/master'"));
    idle();
    EXPECT_FALSE(old->isDestroyed());
    EXPECT_EQ(old, l.parameters.level);

    services->failWith.clear();
    // Removes the line of the failed build, leaving only the steps of the successful one to
    // compare.
    journal.clear();
    proxy->checkpoint(c.lobbyId, 2, true, 75, "saved");
    idle();
    const eng::Handle<LevelI> replacement = l.parameters.level;
    ASSERT_NE(old, replacement);
    EXPECT_TRUE(old->isDestroyed());
    const LevelInfo info = replacement->getInfo();
    EXPECT_EQ(c.lobbyId, info.lobbyId);
    EXPECT_NE(old->getInfo().instance, info.instance);
    EXPECT_EQ(2, info.checkpoint);
    EXPECT_TRUE(info.timerRunning);
    EXPECT_EQ(75, info.elapsedTime);
    EXPECT_EQ("saved", info.saveState);
    // The new level stands before the old one is destroyed, so a failed build, as tried above,
    // costs the players nothing. The old level goes before the new one is set, because the lobby
    // can only destroy the level it holds.
    EXPECT_THAT(journal.lines(), ElementsAre("build master/forest/2/" + info.instance + " public with data",
                                             "destroyLevel " + old->getInfo().instance, "setLevel " + info.instance));

    // The lobby keeps its id: a later accept reaches it, and with it the new level.
    GameServer::LevelSessionPrx session;
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string level;
    proxy->accept(record("s:2"), bridge, {}, 60, c.lobbyId, factory, token, level);
    idle();
    EXPECT_EQ("join s:2 timeout 60", journal.lines().back());

    // Unknown lobbies are ignored.
    journal.clear();
    proxy->checkpoint("gone", 1, false, 0, "");
    // Not even a "build" line: the lobby is looked up before a level is made.
    EXPECT_TRUE(journal.lines().empty());
}

// The server stops while the tasks of a checkpoint, a create and a prepare wait on the queue:
// the levels built for them go with the queue; the lobby's own level goes with the lobby.
TEST_F(LevelManagerTest, AStopBeforeARequestsTaskRunsTearsItsNewLevelDown) {
    const Created c = create("forest");
    const eng::Handle<LevelI> old = lobby(c.lobbyId).parameters.level;
    IceUtil::Handle<CreateAnswer> created(new CreateAnswer());
    IceUtil::Handle<PrepareAnswer> prepared(new PrepareAnswer());
    journal.clear();
    stopDuring([&] {
        proxy->checkpoint(c.lobbyId, 2, true, 75, "saved");
        // The manager is called directly with answer objects because a call through the proxy
        // would wait for its answer, which cannot come while the worker is held.
        manager->create(created, record("s:2"), bridge, {}, 60, "meadow", false, true, false, "");
        manager->prepare(prepared, {"s:3"}, "meadow", false, true, false, "");
    });

    // Index 0 is the level of the first create; the three after it were built for the checkpoint,
    // the create and the prepare. Building does not wait for the queue, only the hand-over to a
    // lobby does.
    ASSERT_EQ(4u, services->levels.size());
    for (size_t i = 1; i < services->levels.size(); ++i)
        EXPECT_TRUE(services->levels[i]->isDestroyed()) << i;
    EXPECT_EQ("failure The level server is shutting down", created->out);
    EXPECT_EQ("failure The level server is shutting down", prepared->out);
    // The hand-over never ran: the lobby keeps its old level, which its abandon tears down.
    EXPECT_EQ(old, lobby(c.lobbyId).parameters.level);
    EXPECT_FALSE(old->isDestroyed());
    EXPECT_EQ(1u, manager->lobbyCount());
    // Abandoning the lobby is what finally destroys its level; the stopped queues alone left it
    // running.
    manager->shutdown();
    EXPECT_TRUE(old->isDestroyed());
    EXPECT_THAT(journal.lines(), ::testing::Not(::testing::Contains(StartsWith("setLevel"))));
    EXPECT_THAT(journal.lines(), ::testing::Not(::testing::Contains(StartsWith("destroyLevel"))));
}

TEST_F(LevelManagerTest, ALobbyWhoseCreatorCannotJoinGoesAtOnce) {
    // Set before create, because the lobby takes the refusal over when it is made.
    services->joinRefusal = "You are no longer invited to this lobby";
    EXPECT_EQ(services->joinRefusal, reasonOf([&] { create("forest", "s:1", {"s:2"}); }));
    EXPECT_EQ(0u, manager->lobbyCount());
    EXPECT_EQ(0u, manager->tokenCount());
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());
    EXPECT_TRUE(proxy->find("forest", 1, false).empty());
    ASSERT_EQ(1u, services->levels.size());
    EXPECT_TRUE(services->levels[0]->isDestroyed());
    const std::vector<std::string> lines = journal.lines();
    // The space after "destroy" keeps "destroyLevel" lines out of the count. Exactly one is
    // expected: the failed join ends the lobby once.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.rfind("destroy ", 0) == 0; }));
    // The message would mean that the lobby reported its end when the table did not hold it.
    EXPECT_FALSE(capture.contains("lobbyDestroyed: call for missing lobby"));

    // A creator who can join still makes a lobby that stays.
    services->joinRefusal.clear();
    const Created c = create("forest");
    EXPECT_EQ(1u, manager->lobbyCount());
    EXPECT_EQ(1u, proxy->getActiveLevels("zzz").size());
    EXPECT_FALSE(lobby(c.lobbyId).destroyed);
}

TEST_F(LevelManagerTest, DescribeLevelsListsEachLobbyWithItsPlayers) {
    const Created c = create("forest", "s:1");
    // Added to the list directly, without a join, since only the listing matters here. The
    // expected line is the level's key followed by the members in the order they came.
    lobby(c.lobbyId).members.push_back("s:4");
    const std::string key = lobby(c.lobbyId).getLevelInfo().instance;
    EXPECT_EQ("forest/master/0/" + key + " (s:1, s:4)\n", manager->describeLevels());
}

} // namespace
