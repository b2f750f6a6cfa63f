// Lobbies and level sessions as the product runs them: a level server with its adapters on
// 127.0.0.1, its level manager making real lobbies (levels put together in code over a content
// archive made here), a recording session bridge on an adapter of its own, and clients on
// communicators of their own whose bidirectional adapters serve "v" (a recording lobby
// observer), "o" and "l". Level facades are recording stand-ins.
#ifndef TESTS_SERVER_LEVEL_LOBBYFIXTURE_H
#define TESTS_SERVER_LEVEL_LOBBYFIXTURE_H

#include "LevelTestSupport.h"

#include "../pathfinder/GridSupport.h"
#include "../scripting/ScriptingTestSupport.h"

#include "database/Connection.h"
#include "database/DatabaseBatch.h"
#include "database/Player.h"
#include "level/LevelBuilder.h"
#include "level/LevelFacadeI.h"
#include "level/LevelManagerI.h"
#include "level/LevelMetrics.h"
#include "level/LevelServices.h"
#include "level/LobbyI.h"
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
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <GameContract/Failure.h>
#include <GameContract/Lobby.h>
#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Ice.h>

#include <eng/Clock>
#include <eng/IOWriter>
#include <eng/Node>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lobbytest {

using namespace LevelServer;
using levelsupport::Journal;

// Every game object is a table whose callbacks do nothing; every character is available, and a
// starting one when its definition says "starting"; the upgrade costs are the numbers of
// "config.upgrades".
const char* const ENGINE = R"LUA(
function Vector(x, y, z) return { x = x, y = y, z = z } end
local Engine = {}
function Engine.enter() end
function Engine.activate() end
function Engine.deactivate() end
function Engine.activateBatch() end
function Engine.deactivateBatch() end
function Engine.loadSGO(kind, id)
    return setmetatable({}, { __index = { initialize = function() end, unlock = function() end,
                                          restoreFromCheckpoint = function() end,
                                          tick = function() end, updateScene = function() end } })
end
function Engine.getCharacterMetadata(id, text)
    return text == "starting", true
end
function Engine.getUpgradeCosts(id, text)
    local costs = {}
    for cost in string.gmatch(text, "%d+") do costs[#costs + 1] = tonumber(cost) end
    return costs
end
return Engine
)LUA";

// Turns generated bytes into the string form the archive builder is given. Building from the range
// keeps zero bytes, which binary content such as a PNG contains.
inline std::string asText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A player document: characters "c.knight" (main) and "c.mage" (alternative), both at level 1
// of health and 0 of attack, relics and unlocks, coins; `extra` is spliced into the object.
inline std::string playerRecord(const std::string& userId, int coins = 100, const std::string& extra = "") {
    // For userId "7" this gives id "p7", name "name 7" and both currency fields at 100. The
    // arguments are pasted in without escaping, so userId must not contain quotes or backslashes.
    // `extra` lands right after the characters array and has to begin with its own comma, as in `,
    // "key": 1`.
    return R"({"id": "p)" + userId + R"(", "userId": ")" + userId + R"(", "userName": "name )" + userId +
           R"(", "lastCharacterId": "c.knight", "lastAlternativeCharacterId": "c.mage",
               "currencyCurrent": )" +
           std::to_string(coins) + R"(, "currencyAwarded": )" + std::to_string(coins) + R"(,
               "unlocks": ["relic.fang", "relic.crown", "c.knight", "c.mage"], "relics": [],
               "characters": [{"sgoId": "c.knight", "skin": "plain", "healthUpgrade": 1, "attackUpgrade": 0},
                              {"sgoId": "c.mage", "skin": "", "healthUpgrade": 1, "attackUpgrade": 0},
                              {"sgoId": "c.rogue", "skin": "", "healthUpgrade": 0, "attackUpgrade": 0}])" +
           extra + "}";
}


// One line per player, for example "7 c.knight/c.mage skin=plain h=1 a=0 state=0 relics=0". The
// state is the enum's number and relics are only counted. Journal lookups compare whole lines, so
// a change of this format breaks every test that spells one out.
inline std::string describe(const GameContract::PlayerInfo& p) {
    return p.userId + " " + p.characterId + "/" + p.alternateCharacterId + " skin=" + p.skin +
           " h=" + std::to_string(p.healthUpgrade) + " a=" + std::to_string(p.attackUpgrade) +
           " state=" + std::to_string(static_cast<int>(p.state)) + " relics=" + std::to_string(p.relics.size());
}

// The client's lobby observer "v".
class RecordingObserver : public GameContract::LobbyObserver {
public:
    // Lists the players in the order received, as in "initialize L forest [7] [8]"; a lobby
    // without players ends after the level name.
    void initialize(const GameContract::LobbyInfo& info, const Ice::Current&) override {
        std::string line = "initialize " + info.id + " " + info.level;
        for (const GameContract::PlayerInfo& p : info.players)
            line += " [" + p.userId + "]";
        journal.add(line);
    }
    void initTimer(Ice::Int seconds, const Ice::Current&) override {
        journal.add("initTimer " + std::to_string(seconds));
    }
    void add(const GameContract::PlayerInfo& p, const Ice::Current&) override { journal.add("add " + describe(p)); }
    void infoChanged(const GameContract::PlayerInfo& p, const Ice::Current&) override {
        journal.add("infoChanged " + describe(p));
    }
    void remove(const std::string& id, const Ice::Current&) override { journal.add("remove " + id); }
    // A null facade proxy is recorded as "null" instead of being dereferenced, so tests can tell a
    // launch without a facade from one with it.
    void launched(const GameContract::LevelFacadePrx& facade, const Ice::Current&) override {
        journal.add("launched " + (facade ? Ice::identityToString(facade->ice_getIdentity()) : std::string("null")));
    }
    void message(const std::string& sender, const std::string& text, const Ice::Current&) override {
        journal.add("message " + sender + " " + text);
    }
    // Only the size of the voice data is kept, which keeps the line readable and comparable.
    void voip(const std::string& sender, const Ice::ByteSeq& data, const Ice::Current&) override {
        journal.add("voip " + sender + " " + std::to_string(data.size()));
    }
    void destroyed(const Ice::Current&) override { journal.add("destroyed"); }

    // Filled by the threads that dispatch the callbacks and read by the test's thread; the journal
    // does its own locking. Callbacks arrive over the network, so a test should use waitFor()
    // rather than has() right after an action.
    Journal journal;
};

// The session bridge of every player: what the level server told the session service.
class RecordingBridge : public GameServer::SessionCallbackBridge {
public:
    // Keeps a reference, so the journal must outlive the servant.
    explicit RecordingBridge(Journal& journal) : m_journal(journal) {}

    // The group, invitation and friend calls from here on are accepted and leave no trace; only
    // the lobby and level steps further down are recorded.
    GameServer::GroupPrx getGroup(const Ice::Current&) override { return nullptr; }
    void groupInvite(const GameContract::PlayerIdentity&, const Ice::StringSeq&, const GameServer::GroupPrx&,
                     const Ice::Current&) override {}
    void removeGroupInvite(const std::string&, const Ice::Current&) override {}
    void groupInit(const GameContract::GroupInfo&, const Ice::Current&) override {}
    void groupMessage(const std::string&, const std::string&, const Ice::Current&) override {}
    void groupAdd(const GameContract::GroupMember&, const Ice::Current&) override {}
    void groupRemove(const std::string&, const Ice::Current&) override {}
    void groupDestroyed(const std::string&, const Ice::Current&) override {}
    void groupEnterLobby(const std::string&, const GameServer::LevelManagerPrx&, const Ice::Current&) override {}
    void groupSelectLevel(const std::string&, const Ice::Current&) override {}
    void groupSetPublic(bool, const Ice::Current&) override {}
    void groupSetHardcore(bool, const Ice::Current&) override {}
    void groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void lobbyInvite(const GameContract::PlayerIdentity&, const std::string&, const std::string&,
                     const GameServer::LevelManagerPrx&, const Ice::Current&) override {}
    void removeLobbyInvite(const std::string&, const Ice::Current&) override {}
    void moveToLobby(const std::string&, const GameServer::LevelManagerPrx&, const Ice::Current&) override {}
    // The manager proxy is reduced to present or null, since its address differs from run to run.
    // The start time is written exactly as received.
    void enterLobby(const std::string& lobbyId, const std::string& level, const GameServer::LevelManagerPrx& manager,
                    Ice::Long startTime, const Ice::Current&) override {
        m_journal.add("enterLobby " + lobbyId + " " + level + (manager ? " manager" : " null") +
                      " start=" + std::to_string(startTime));
    }
    void enterLevel(const Ice::Current&) override { m_journal.add("enterLevel"); }
    void startLevel(const Ice::Current&) override { m_journal.add("startLevel"); }
    // Only the fact of the ending is recorded; statistics, rewards and goals are dropped.
    void endLevel(const std::string&, const GameContract::LevelStatsPtr&, const GameContract::RewardInfoSeq&,
                  const GameContract::LevelGoals&, const Ice::Current&) override {
        m_journal.add("endLevel");
    }
    // The user id comes out of the player document that is handed back, so a matching line also
    // shows that the document could be read. " ended" is appended only when the flag is set.
    void leaveLevel(const std::string& lobbyId, const std::string& record, bool ended, const Ice::Current&) override {
        const Database::Player player(record);
        m_journal.add("leaveLevel " + lobbyId + " " + player.getUserId() + (ended ? " ended" : ""));
    }
    void getCurrentLevel_async(const GameServer::AMD_SessionCallbackBridge_getCurrentLevelPtr& cb,
                               const Ice::Current&) override {
        // An asynchronously dispatched request must be answered through its callback; without this
        // the caller would keep waiting. The answer is empty names and null proxies.
        cb->ice_response("", "", nullptr, nullptr);
    }
    void friendRequest(const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void friendRequestResponse(bool, const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void friendRemoved(const std::string&, const Ice::Current&) override {}
    void friendChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override {}
    void setBlockedBy(const std::string&, bool, const Ice::Current&) override {}
    void adjustLives(Ice::Int, const Ice::Current&) override {}
    void addCoins(Ice::Int, const Ice::Current&) override {}

private:
    Journal& m_journal;
};

// Any servant: the client's "o" and "l", and the facades' "f".
class Blank : public GameServer::Level {};

// A player's level facade: records what its session asked of it.
class RecordingFacade : public SessionFacade {
public:
    // The user id is copied while the journal is only referenced, so one journal collects the
    // lines of all players' facades and each line names its player.
    explicit RecordingFacade(Journal& journal, const std::string& userId) : m_journal(journal), m_userId(userId) {}

    // The servant ignores the facade: requests that clients send to it do not reach the journal,
    // only what the session calls on this object does.
    Ice::ObjectPtr createServant() override { return new Blank(); }
    void destroyFacade() override { m_journal.add("destroyFacade " + m_userId); }
    void ping() override { m_journal.add("facade ping " + m_userId); }
    void reviveCharacter(const std::string& id) override { m_journal.add("facade revive " + m_userId + " " + id); }
    // Answers from the public flag below, which a test sets to true to play a player whose
    // subscription is gone.
    bool isSubscriptionLost() const override { return lost; }
    GameContract::LevelCallbackPrx getLevelCallback() const override { return nullptr; }

    bool lost = false;

private:
    Journal& m_journal;
    std::string m_userId;
};

// Creates a recording facade for each request and notes whose it is. Session, level and bridge are
// not used, so these facades never act on the level.
class RecordingFacades : public SessionFacadeFactory {
public:
    explicit RecordingFacades(Journal& journal) : m_journal(journal) {}

    eng::Handle<SessionFacade> makeFacade(const eng::Handle<LSInstance>&, const eng::Handle<LevelSessionImpl>& session,
                                          const eng::Handle<LevelI>&, const eng::Handle<Database::Player>& player,
                                          const Ice::ConnectionPtr& connection,
                                          const eng::Handle<SessionBridge>&) override {
        // The suffix appears only when no connection was passed, so the plain line "makeFacade 7"
        // also asserts that there was one.
        m_journal.add("makeFacade " + player->getUserId() + (connection ? "" : " without connection"));
        return new RecordingFacade(m_journal, player->getUserId());
    }

private:
    Journal& m_journal;
};

// Levels put together in code over the manager's scripting manager and queue; the server's
// lobbies.
class Services : public LevelServices {
public:
    // The factory decides which kind of facade the members get; the levels are built the same way
    // for both kinds.
    explicit Services(const eng::Handle<SessionFacadeFactory>& facades) : LevelServices(facades) {}

    // Builds a level without reading its description: an empty node as collision geometry, an open
    // 16 by 16 grid and a builder with just a name. The level data passed in is ignored, so the
    // content of the archive's forest file has no influence here.
    BuiltLevel buildLevel(const LevelBuildContext& context, const LevelInfo& info, const GameServer::LevelPrx& proxy,
                          bool publicFlag, bool hardcore, const eng::Handle<LevelData>&) override {
        // The scene uses the queue and the Lua state from the context, the same scripting manager
        // that the level gets below, so both work with one script state.
        const eng::Handle<Scene> scene(new Scene(context.instance, context.taskQueue,
                                                 context.scriptingManager->getLuaState().getState(), info.level,
                                                 buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())),
                                                 {}));
        // Scene and topic come first because the level's constructor takes both.
        const eng::Handle<LevelTopic> topic(new LevelTopic(LevelI::instanceKey(info), scene));
        BuiltLevel built;
        // The level is constructed from a reference to this builder; both are returned together in
        // the result.
        built.builder = new LevelBuilder("level." + info.level, "");
        built.level = new LevelI(*built.builder, context.instance, scene, proxy, info, publicFlag, hardcore, topic,
                                 context.scriptingManager, Ice::ObjectPrx(), gridtest::openGrid(16, 16), nullptr,
                                 {});
        // The lock guards only the list of levels, not the building. It is taken last, so a level
        // whose construction throws is not listed.
        std::lock_guard<std::mutex> lock(mutex);
        levels.push_back(built.level);
        return built;
    }

    std::mutex mutex;
    // Every level built is kept here, so the fixture's destructor can destroy them all, including
    // those whose lobby is already gone.
    std::vector<eng::Handle<LevelI> > levels;
};

// One player's client: its communicator, its connection's lobby and what its observer heard.
struct Client {
    // Each client has its own communicator, so its calls cross a real connection even though
    // everything runs in one process. The fixture's destructor destroys it.
    Ice::CommunicatorPtr communicator;
    // Bound to the connection that redeemed the token. It cannot reconnect: once that connection
    // closes, calls through it fail.
    GameContract::LobbyPrx lobby;
    // Shared by copies of the struct: the observer registered as servant in connect() is the same
    // one the stored client exposes.
    IceUtil::Handle<RecordingObserver> observer{new RecordingObserver()};
    // The player's level session, as the session service holds it.
    GameServer::LevelSessionPrx session;
    std::string userId;
};

// Starts the whole server in the constructor and stops it in the destructor. A test calls create()
// for the first player and accept() for others, and can then look at both sides: the server's
// objects through lobby() and member(), and the outside through the clients' observers and the two
// journals.
class LobbyFixture : public ::testing::Test {
protected:
    // With `metrics`, the server offers its metrics administration, a view "V" groups the level
    // sessions by level, and the level manager feeds it. With `realFacades` the members get the
    // server's level facades instead of recording ones. With `manualClock` the server's task
    // queue reads `clock`, which only the test moves.
    explicit LobbyFixture(bool metrics = false, bool realFacades = false, bool manualClock = false) {
        // Without this flag the clock handle stays null and is passed on as such, so advance() may
        // be used only in fixtures that ask for a manual clock.
        if (manualClock)
            clock = new eng::ManualClock(IceUtil::Time::seconds(1000));
        if (realFacades)
            services = new Services(new LevelFacadeFactory());
        else
            services = new Services(new RecordingFacades(facadeJournal));
        testsupport::ZipBuilder zip;
        // The engine reads every run of digits as one cost, so the upgrades text gives five
        // levels: 10, 25, 50, 100 and 200. The squire counts as a starting character because its
        // text is exactly "starting". The forest gets an 8 by 8 image from eight rows of eight
        // dots, and heights that are all 0.
        zip.add("scripts/serverengine.lua", ENGINE)
            .add("sgo/config.upgrades", "costs: 10 25 50 100 200")
            .add("sgo/character.squire", "starting")
            .add("server_level/forest", "<level/>")
            .add("pathfinding_preprocess/forest.ppp",
                 asText(testsupport::rgbaPng(std::vector<std::string>(8, "........"))))
            .add("pathfinding_preprocess/forest.afe",
                 asText(eng::writeAssetContainer(assetc::assetFromJsonText(
                     R"({"type": "ElevationData", "heights": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],
                         "originX": 0, "maxZ": 4})"))));
        // The archive is opened before any server object is made, so the content is in place when
        // the level manager starts.
        archive.open(zip);

        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // The database lives in the fixture's own temporary directory, so no state carries over
        // from one test to the next.
        init.properties->setProperty("VQM.ServerDB", temp.file("db"));
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // Clients learn the port from the proxies they are given.
        init.properties->setProperty("LevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("Ice.Warn.Connections", "0");
        // Turns off Ice's closing of idle connections on the client side, so a slow or paused test
        // does not lose one in the middle.
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        init.properties->setProperty("Ice.ACM.Client.Close", "0");
        // These must be set before the communicator is created, because Ice sets up its
        // administration and metrics while initializing.
        if (metrics) {
            init.properties->setProperty("Ice.Admin.Enabled", "1");
            init.properties->setProperty("IceMX.Metrics.V.Map.LevelSession.GroupBy", "level");
        }
        server = Ice::initialize(init);
        connections = new Database::ConnectionManager(init.properties);
        instance = new LSInstance("level", server, nullptr, connections, clock);
        // Installed before the manager, which takes the observer in its constructor; without
        // metrics the manager gets a null handle.
        if (metrics)
            metricsObserver = Metrics::LevelManagerObserver::install(server, "level");
        manager = new LevelManagerI(instance, services, metricsObserver);
        // The manager is put to serve before the adapters are activated, so no request can come in
        // ahead of it.
        manager->serve();
        instance->getPrivateAdapter()->activate();
        instance->getExternalLevelAdapter()->activate();
        instance->getLevelAdapter()->activate();
        proxy = instance->getLevelManagerProxy();

        Ice::InitializationData bridgeInit;
        // A communicator of its own makes the server's calls to the bridge travel over TCP, as
        // they would to a separate session service; within one communicator Ice could call the
        // servant directly.
        bridgeInit.properties = Ice::createProperties();
        bridgeInit.properties->setProperty("Ice.Warn.Connections", "0");
        bridgeCommunicator = Ice::initialize(bridgeInit);
        const Ice::ObjectAdapterPtr adapter =
            bridgeCommunicator->createObjectAdapterWithEndpoints("Bridge", "tcp -h 127.0.0.1 -p 0");
        // The unchecked cast asks nothing of the servant, which matters because the adapter is
        // activated only afterwards.
        bridge = GameServer::SessionCallbackBridgePrx::uncheckedCast(
            adapter->add(new RecordingBridge(bridgeJournal), Ice::stringToIdentity("bridge")));
        adapter->activate();
    }

    ~LobbyFixture() override {
        // Lets pending work finish first, so the levels are not destroyed while earlier tasks
        // still wait in the queue.
        idle();
        // Levels are destroyed on the queue, where their other work runs, and before the instance
        // shuts its queues down; afterwards this work could no longer run.
        onQueue([&] {
            for (const eng::Handle<LevelI>& level : services->levels)
                level->destroy();
        });
        // As the server stops: the queues first, so that no lobby task runs while the manager
        // abandons its lobbies.
        instance->shutdown();
        manager->shutdown();
        // Clients and bridge go only after the manager has shut down, so its last notifications
        // still have a receiver. The server's communicator goes last, as the instance and the
        // manager were built on it.
        for (const Client& c : clients)
            c.communicator->destroy();
        bridgeCommunicator->destroy();
        server->destroy();
        // Drops the last handles the fixture holds on the levels while the instance and the
        // database connections still exist.
        services->levels.clear();
    }

    // Waits for the work and passes on what it throws. When the instance has no queue to give, the
    // work is skipped silently; this lets the destructor run after a test that shut the instance
    // down itself.
    void onQueue(const std::function<void()>& work) {
        const eng::Handle<GameTaskQueue> queue = instance->nextQueue();
        if (queue)
            levelsupport::runOnQueue(*queue, work);
    }

    // Waits for the server's queue only. Messages already sent to a client or to the bridge may
    // still be on their way, so their journals need waitFor().
    void idle() {
        const eng::Handle<GameTaskQueue> queue = instance->nextQueue();
        if (queue)
            queue->waitUntilIdle();
    }

    // Redeems the token on a new client connection whose adapter serves "v", "o" and "l".
    Client& connect(const std::string& userId, const GameServer::LevelSessionPrx& session,
                    const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& token) {
        Client c;
        c.userId = userId;
        c.session = session;
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.Warn.Connections", "0");
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        init.properties->setProperty("Ice.ACM.Client.Close", "0");
        c.communicator = Ice::initialize(init);
        // The proxy is turned into text and read back by the client's communicator. Used directly,
        // it would stay tied to the server's communicator and its connections.
        const GameContract::LobbyFactoryPrx remote =
            GameContract::LobbyFactoryPrx::uncheckedCast(c.communicator->stringToProxy(factory->ice_toString()));
        // An adapter without a name needs no endpoints: it listens nowhere and serves only
        // requests that come back over the client's own connection.
        const Ice::ObjectAdapterPtr adapter = c.communicator->createObjectAdapter("");
        adapter->add(c.observer, Ice::stringToIdentity("v"));
        adapter->add(new Blank(), Ice::stringToIdentity("o"));
        adapter->add(new Blank(), Ice::stringToIdentity("l"));
        adapter->activate();
        // Opens the connection now, so the adapter can be attached before the token is redeemed.
        // The other way round, the lobby's first callbacks could arrive with no servant to take
        // them.
        const Ice::ConnectionPtr connection = remote->ice_getConnection();
        connection->setAdapter(adapter);
        GameContract::LobbyPrx lobbyProxy;
        remote->create(token, lobbyProxy);
        // Fixes the lobby proxy to this connection, so its calls use the one on which the token
        // was redeemed and the callbacks arrive.
        c.lobby = GameContract::LobbyPrx::uncheckedCast(lobbyProxy->ice_fixed(connection));
        idle();
        clients.push_back(c);
        // Returns the stored element, not the local one. The reference stays valid when further
        // players connect, because adding at the end of a deque does not move its elements.
        return clients.back();
    }

    // The first player makes a lobby of "forest" and connects.
    Client& create(const std::string& userId, const std::string& record, int refreshTimeout = 60,
                   const Ice::StringSeq& invited = {}) {
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        GameServer::LevelManagerPrx owner;
        // Fills the fixture's lobbyId along with the factory and token. accept(), lobby() and
        // member() all use that id, so create() must run before them, and a second create()
        // redirects them to the new lobby.
        const GameServer::LevelSessionPrx session = proxy->create(record, bridge, invited, refreshTimeout, "forest",
                                                                  false, true, false, "note", factory, token,
                                                                  lobbyId, owner);
        idle();
        return connect(userId, session, factory, token);
    }

    // A further player is accepted into the lobby and connects.
    Client& accept(const std::string& userId, const std::string& record, int refreshTimeout = 60) {
        // Needs a lobby made by create(). The level name that the server returns is not used;
        // factory and token belong to this player and are redeemed at once.
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        std::string level;
        const GameServer::LevelSessionPrx session =
            proxy->accept(record, bridge, {}, refreshTimeout, lobbyId, factory, token, level);
        idle();
        return connect(userId, session, factory, token);
    }

    // Throws instead of returning null, so a test fails with the lobby's id in the message. The
    // reference does not keep the lobby alive: do not hold it across steps that may end the lobby.
    LobbyImpl& lobby() {
        LobbyImpl* found = dynamic_cast<LobbyImpl*>(manager->findLobby(lobbyId).get());
        if (!found)
            throw std::runtime_error("no lobby " + lobbyId);
        return *found;
    }

    // Looks through the current members on each call and returns an owning handle, which stays
    // usable after the player leaves. An unknown user id throws.
    eng::Handle<LevelSessionImpl> member(const std::string& userId) {
        for (const eng::Handle<LevelSessionImpl>& m : lobby().getMembers())
            if (m->getUserId() == userId)
                return m;
        throw std::runtime_error("no member " + userId);
    }

    // Reads the clock of the server's queue, so the result matches the times the server works
    // with, whether the clock is manual or not. It needs a running queue.
    IceUtil::Time now() { return instance->nextQueue()->clock()->now(); }

    // Moves the manual clock on and waits for what fell due.
    void advance(const IceUtil::Time& by) {
        // Steps the clock first and then waits, so timers that became due have run when this
        // returns. One large step may make several timers due at once; use smaller ones to see
        // them separately.
        clock->advance(by);
        idle();
    }

    eng::Handle<eng::ManualClock> clock;
    testsupport::AssetReaderScope reader;
    // Lets the lobby's debug messages through, so that tests can look for them in the capture
    // below.
    testsupport::ScopedLogLevel logLevel{"com.corvane.server.lobby.LobbyI", eng::LEVEL_DEBUG};
    testsupport::CaptureAppender capture;
    // Declared ahead of the database connections, so it is destroyed after them and the directory
    // is not removed while they exist.
    testsupport::TempDir temp;
    scriptingtest::ScriptArchive archive;
    // Both journals come before the services and the bridge's communicator. Members are destroyed
    // in reverse order, so the journals outlive the recorders that refer to them.
    Journal facadeJournal;
    Journal bridgeJournal;
    eng::Handle<Services> services;
    Ice::CommunicatorPtr server;
    eng::Handle<Database::ConnectionManager> connections;
    eng::Handle<LSInstance> instance;
    eng::Handle<Metrics::LevelManagerObserver> metricsObserver;
    eng::Handle<LevelManagerI> manager;
    GameServer::LevelManagerPrx proxy;
    Ice::CommunicatorPtr bridgeCommunicator;
    GameServer::SessionCallbackBridgePrx bridge;
    std::string lobbyId;
    // A deque rather than a vector: tests hold the Client references returned by create() and
    // accept() while more players join.
    std::deque<Client> clients;
};

} // namespace lobbytest

#endif
