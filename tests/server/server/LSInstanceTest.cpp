// The level-server instance over a real communicator: its adapters, the servant locator that
// routes each client connection to its own servants, the ties of the level manager, the task
// queue pool and the last write of the database batch.
#include "server/LSInstance.h"
#include "server/LevelManagerTies.h"
#include "server/ServantLocatorI.h"

#include "database/Player.h"

#include "support/TempDir.h"

#include <eng/File>

#include <GameServer/Level.h>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using LevelServer::LSInstance;
using LevelServer::ServantLocatorI;
using LevelServer::ServantLocatorIPtr;

namespace {

// The level manager as far as the ties reach it: it records what arrives and answers at once.
class FakeManager : public virtual EngObject {
public:
    void accept(const GameServer::AMD_LevelManager_acceptPtr&, const std::string&,
                const GameServer::SessionCallbackBridgePrx&, const Ice::StringSeq&, Ice::Int, const std::string&) {}
    void create(const GameServer::AMD_LevelManager_createPtr&, const std::string&,
                const GameServer::SessionCallbackBridgePrx&, const Ice::StringSeq&, Ice::Int, const std::string&,
                bool, bool, bool, const std::string&) {}
    void find(const GameServer::AMD_LevelManager_findPtr&, const std::string&, Ice::Int, bool) {}
    void getActiveLevels(const GameServer::AMD_LevelManager_getActiveLevelsPtr&, const std::string&) {}
    void getJoinableLevels(const GameServer::AMD_LevelManager_getJoinableLevelsPtr&, Ice::Int) {}
    void findGame(const GameServer::AMD_LevelManager_findGamePtr&, const Ice::StringSeq&, const std::string&) {}
    void findPlayer(const GameServer::AMD_LevelManager_findPlayerPtr&, const std::string&, const std::string&,
                    const std::string&) {}
    void prepare(const GameServer::AMD_LevelManager_preparePtr&, const Ice::StringSeq&, const std::string&, bool,
                 bool, bool, const std::string&) {}
    void checkpoint(const std::string&, Ice::Int, bool, Ice::Int, const std::string&) {}
    void isRejoinable(const GameServer::AMD_LevelManager_isRejoinablePtr& cb, const std::string& userId,
                      const std::string& lobbyId) {
        cb->ice_response(userId == "s:1" && lobbyId == "lobby");
    }
    void clearRejoinable(const std::string& userId, const std::string& lobbyId) {
        cleared = userId + "@" + lobbyId;
    }
    void clearRejoinables(const Ice::StringSeq&, const std::string&) {}

    // What a level session does when its token is redeemed: binds the caller's connection
    // with its facade and lobby servants.
    void createLobby(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                     const Ice::Current& current) {
        if (token.size() == 1 && token[0] == 7) {
            locator->add(current.con, "f", facade);
            locator->add(current.con, "l", lobby);
            bound = current.con;
        }
        cb->ice_response(GameContract::LobbyPrx());
    }

    std::string cleared;
    ServantLocatorIPtr locator;
    // The server's side of the connection bound last.
    Ice::ConnectionPtr bound;
    Ice::ObjectPtr facade;
    Ice::ObjectPtr lobby;
};

class NoTask : public LevelServer::GameTask {
public:
    void run(bool) override {}
};

// A servant that answers Ice's built-in requests only; its type id tells the two apart.
class LevelServant : public GameServer::Level {};

class LSInstanceTest : public ::testing::Test {
protected:
    LSInstanceTest() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("VQM.ServerDB", temp.file("db"));
        init.properties->setProperty("LevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        LSInstance::serverProperties(init.properties);
        server = Ice::initialize(init);
        timer = new IceUtil::Timer();
        connectionManager = new Database::ConnectionManager(init.properties);
        instance = new LSInstance("thq-level", server.communicator(), timer, connectionManager);
    }

    ~LSInstanceTest() override {
        for (const Ice::CommunicatorPtr& c : clients)
            c->destroy();
        instance->shutdown();
        timer->destroy();
    }

    // A client of its own, so that each gets its own connection; no retry, so that a closed
    // connection shows.
    Ice::CommunicatorPtr client() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.RetryIntervals", "-1");
        clients.push_back(Ice::initialize(init));
        return clients.back();
    }

    Ice::ObjectPrx external(const Ice::CommunicatorPtr& communicator, const std::string& name) {
        Ice::ObjectPrx direct = instance->getExternalLevelAdapter()->createProxy(Ice::stringToIdentity(name));
        return communicator->stringToProxy(server.communicator()->proxyToString(direct));
    }

    testsupport::TempDir temp;
    Ice::CommunicatorHolder server;
    IceUtil::TimerPtr timer;
    eng::Handle<Database::ConnectionManager> connectionManager;
    eng::Handle<LSInstance> instance;
    std::vector<Ice::CommunicatorPtr> clients;
};

TEST_F(LSInstanceTest, HoldsItsServicesAndAdapters) {
    EXPECT_EQ("thq-level", instance->getName());
    EXPECT_EQ(server.communicator(), instance->getCommunicator());
    EXPECT_EQ("LevelAdapter", instance->getLevelAdapter()->getName());
    EXPECT_EQ("ExternalLevelAdapter", instance->getExternalLevelAdapter()->getName());
    // The nameless adapter has no endpoint that a client could connect to.
    EXPECT_TRUE(instance->getPrivateAdapter()->getEndpoints().empty());
    EXPECT_EQ("5", server.communicator()->getProperties()->getProperty("Ice.ThreadPool.Server.Size"));
    EXPECT_EQ("20", server.communicator()->getProperties()->getProperty("Ice.ThreadPool.Server.SizeMax"));
    EXPECT_TRUE(instance->getAssetLoader());
    EXPECT_TRUE(instance->getStaticSceneManager());
    EXPECT_TRUE(instance->getPathFinderFactory());
    EXPECT_TRUE(instance->getDatabaseBatch());
    EXPECT_TRUE(instance->isLocalContent());
    EXPECT_EQ(LSInstance::PLATFORM_STEAM, instance->getPlatformKind());
    EXPECT_EQ(nullptr, instance->getLevelManager());
    EXPECT_FALSE(instance->getLevelManagerProxy());
}

TEST_F(LSInstanceTest, WithoutACommunicatorFails) {
    EXPECT_THROW(LSInstance("x", Ice::CommunicatorPtr(), timer, connectionManager), IceUtil::NullHandleException);
}

TEST_F(LSInstanceTest, ThePoolGivesItsOneQueueUntilShutdown) {
    const eng::Handle<LevelServer::GameTaskQueue> first = instance->nextQueue();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, instance->nextQueue());

    instance->shutdown();
    EXPECT_FALSE(instance->nextQueue());
    // The destroyed queue takes no more work.
    EXPECT_THROW(first->schedule(new NoTask(), IceUtil::Time::seconds(1)), IceUtil::IllegalArgumentException);
}

TEST_F(LSInstanceTest, ShutdownWritesTheDirtyRecordsOnly) {
    eng::Handle<Database::Player> dirty = new Database::Player("{\"id\": \"player-1\"}");
    dirty->setUserId("s:1");
    eng::Handle<Database::Player> clean = new Database::Player("{\"id\": \"player-2\"}");
    clean->setUserId("s:2");
    clean->setDirty(false);
    instance->getDatabaseBatch()->add(dirty);
    instance->getDatabaseBatch()->add(clean);
    dirty->setCurrencyCurrent(5);

    instance->shutdown();
    EXPECT_TRUE(eng::fileExists(temp.file("db/ps1")));
    EXPECT_FALSE(eng::fileExists(temp.file("db/ps2")));
}

TEST_F(LSInstanceTest, ConnectionsReachTheirOwnServantsOnly) {
    eng::Handle<FakeManager> manager = new FakeManager();
    manager->locator = new ServantLocatorI();
    manager->facade = new LevelServant();
    manager->lobby = LevelServer::makeLevelManagerTie(manager);
    instance->getExternalLevelAdapter()->addServantLocator(manager->locator, "");
    instance->getExternalLevelAdapter()->add(LevelServer::makeLobbyFactoryTie(manager),
                                             Ice::stringToIdentity("factory"));
    instance->getExternalLevelAdapter()->activate();

    const Ice::CommunicatorPtr bound = client();
    GameContract::LobbyFactoryPrx factory = GameContract::LobbyFactoryPrx::uncheckedCast(external(bound, "factory"));
    GameContract::LobbyPrx member;
    factory->create(Ice::ByteSeq(1, 7), member);

    EXPECT_EQ(GameServer::Level::ice_staticId(), external(bound, "f")->ice_id());
    EXPECT_EQ(GameServer::Level::ice_staticId(), external(bound, "facade-2")->ice_id());
    EXPECT_EQ(GameServer::LevelManager::ice_staticId(), external(bound, "lobby")->ice_id());
    EXPECT_THROW(external(bound, "x")->ice_ping(), Ice::ObjectNotExistException);
    EXPECT_THROW(external(bound, "Game/x")->ice_ping(), Ice::ObjectNotExistException);

    // Another connection has bound nothing: its first request closes it.
    const Ice::CommunicatorPtr stranger = client();
    EXPECT_THROW(external(stranger, "f")->ice_ping(), Ice::ConnectionLostException);
    // The bound connection is still served.
    external(bound, "l")->ice_ping();

    // A connection bound with an empty lobby: its "l" names nothing.
    const Ice::CommunicatorPtr half = client();
    manager->lobby = nullptr;
    GameContract::LobbyFactoryPrx::uncheckedCast(external(half, "factory"))->create(Ice::ByteSeq(1, 7), member);
    external(half, "f")->ice_ping();
    EXPECT_THROW(external(half, "l")->ice_ping(), Ice::ObjectNotExistException);

    // Deactivating the locator forgets every connection.
    manager->locator->deactivate("");
    EXPECT_THROW(external(bound, "f")->ice_ping(), Ice::ConnectionLostException);
}

// The session of a connection ends while its client may still be sending (a step, a strike it
// made before it heard of the end): the connection is released, not closed under the client. Its
// requests find no servant; bound again it is served again; left idle it closes gracefully, and
// the locator forgets it.
TEST_F(LSInstanceTest, AConnectionWhoseSessionEndedIsReleasedAndClosesWhenIdle) {
    eng::Handle<FakeManager> manager = new FakeManager();
    manager->locator = new ServantLocatorI(1);
    manager->facade = new LevelServant();
    manager->lobby = LevelServer::makeLevelManagerTie(manager);
    instance->getExternalLevelAdapter()->addServantLocator(manager->locator, "");
    instance->getExternalLevelAdapter()->add(LevelServer::makeLobbyFactoryTie(manager),
                                             Ice::stringToIdentity("factory"));
    instance->getExternalLevelAdapter()->activate();

    const Ice::CommunicatorPtr player = client();
    GameContract::LobbyFactoryPrx factory = GameContract::LobbyFactoryPrx::uncheckedCast(external(player, "factory"));
    GameContract::LobbyPrx member;
    factory->create(Ice::ByteSeq(1, 7), member);
    const Ice::ConnectionPtr connection = external(player, "f")->ice_getConnection();
    const Ice::ConnectionPtr serverSide = manager->bound;
    ASSERT_TRUE(serverSide);

    manager->locator->remove(serverSide);
    EXPECT_TRUE(manager->locator->knows(serverSide));
    EXPECT_THROW(external(player, "f")->ice_ping(), Ice::ObjectNotExistException);
    external(player, "f")->ice_oneway()->ice_ping();
    EXPECT_THROW(external(player, "l")->ice_ping(), Ice::ObjectNotExistException);
    EXPECT_EQ(connection, external(player, "f")->ice_getConnection()) << "the connection stays open";

    // A new session on the same connection: served, and no longer closed when idle.
    factory->create(Ice::ByteSeq(1, 7), member);
    external(player, "f")->ice_ping();
    // A pause for what must not come: the close of an idle released connection, which comes after
    // a second here.
    IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(2500));
    EXPECT_EQ(connection, external(player, "f")->ice_getConnection()) << "a bound connection closed";
    external(player, "f")->ice_ping();

    // Released again and left idle: closed gracefully, and forgotten.
    manager->locator->remove(serverSide);
    for (int i = 0; i < 600 && manager->locator->knows(serverSide); ++i)
        IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(100));
    EXPECT_FALSE(manager->locator->knows(serverSide)) << "the idle released connection stays";
    EXPECT_THROW(connection->throwException(), Ice::CloseConnectionException);
}

TEST(ServantLocator, EmptyNamesAndRemovedConnectionsResolveToNothing) {
    ServantLocatorIPtr locator = new ServantLocatorI();
    Ice::Current current;
    Ice::LocalObjectPtr cookie;
    // No connection: nothing to close, nothing found.
    EXPECT_FALSE(locator->locate(current, cookie));
    Ice::ObjectPtr facade = new LevelServant();
    locator->add(current.con, "f", facade);
    current.id.name = "f";
    EXPECT_EQ(facade, locator->locate(current, cookie));
    current.id.name = "";
    EXPECT_FALSE(locator->locate(current, cookie));
    locator->remove(current.con);
    current.id.name = "f";
    EXPECT_FALSE(locator->locate(current, cookie));
}

TEST_F(LSInstanceTest, TheLevelManagerIsServedInProcessOnTheNamelessAdapter) {
    eng::Handle<FakeManager> manager = new FakeManager();
    const Ice::Identity id = Ice::stringToIdentity(GameServer::LevelManagerIdentity);
    instance->getPrivateAdapter()->add(LevelServer::makeLevelManagerTie(manager), id);
    instance->getPrivateAdapter()->activate();
    const GameServer::LevelManagerPrx proxy =
        GameServer::LevelManagerPrx::uncheckedCast(instance->getPrivateAdapter()->createProxy(id));
    instance->setLevelManager(nullptr, proxy);
    const GameServer::LevelManagerPrx stored = instance->getLevelManagerProxy();
    EXPECT_TRUE(stored->ice_isCollocationOptimized());
    EXPECT_TRUE(stored->ice_getEndpoints().empty());

    stored->clearRejoinable("s:2", "lobby");
    EXPECT_EQ("s:2@lobby", manager->cleared);
    EXPECT_TRUE(stored->isRejoinable("s:1", "lobby"));
    EXPECT_FALSE(stored->isRejoinable("s:3", "lobby"));
}

} // namespace
