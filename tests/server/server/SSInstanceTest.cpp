// The session-server instance over a real communicator, a database folder and the catalogue
// archive.
#include "server/SSInstance.h"

#include "CatalogueFixture.h"

#include "lua/LuaState.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

using SessionServer::SessionI;
using SessionServer::SessionIPtr;
using SessionServer::SSInstance;

namespace {

// Builds a session-server instance over a communicator, a database folder and a content archive,
// then checks what its constructor loaded and what its getters hand back. The fixture prepares
// every collaborator first, and make() passes them on with the two adapters chosen by each test,
// so a test can swap in a null or a reachable one. Nothing is activated and no request is sent:
// the proxies are compared as values. The engine-failure case stands outside the fixture because
// it needs an archive of its own.
class SSInstanceTest : public ::testing::Test {
protected:
    // The properties are complete before Ice::initialize, and the connection manager reads the
    // same object, so the database lands in the archive's temporary folder. Port 0 lets the system
    // pick a free port.
    SSInstanceTest() : timer(new IceUtil::Timer()) {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("VQM.ServerDB", archive.dir().file("serverDB"));
        holder = Ice::initialize(init);
        adapter = holder->createObjectAdapterWithEndpoints("LevelAdapter", "tcp -h 127.0.0.1 -p 0");
        // An adapter with an empty name has no endpoints, so no client can connect to it; the
        // instance demands this of the bridges' adapter.
        bridgeAdapter = holder->createObjectAdapter("");
        connectionManager = new Database::ConnectionManager(init.properties);
        // uncheckedCast contacts nobody, so no level manager has to be running behind this proxy.
        levelManager = GameServer::LevelManagerPrx::uncheckedCast(holder->stringToProxy("Game/LevelManagerDirect"));
    }
    // The timer runs a thread of its own, which ends only when destroy is called; dropping the
    // handle would not stop it.
    ~SSInstanceTest() override { timer->destroy(); }

    eng::Handle<SSInstance> make(const Ice::ObjectAdapterPtr& sessions, const Ice::ObjectAdapterPtr& bridges) {
        return new SSInstance("thq", sessions, bridges, timer, connectionManager,
                              Ice::stringToIdentity("Game/SessionManager"), levelManager,
                              std::vector<GameServer::LevelManagerPrx>(1, levelManager));
    }

    // Members are built in this order and destroyed in reverse: the archive exists before the
    // constructor asks for its folder, and outlives the communicator.
    cataloguetest::ContentArchive archive;
    testsupport::CaptureAppender capture;
    IceUtil::TimerPtr timer;
    Ice::CommunicatorHolder holder;
    Ice::ObjectAdapterPtr adapter;
    Ice::ObjectAdapterPtr bridgeAdapter;
    eng::Handle<Database::ConnectionManager> connectionManager;
    GameServer::LevelManagerPrx levelManager;
};

// No load call stands between make and getMetadata, so whatever is found here was read by the
// constructor.
TEST_F(SSInstanceTest, FillsTheCatalogueWhileBuilt) {
    const eng::Handle<SSInstance> instance = make(adapter, bridgeAdapter);
    const SessionServer::GameMetadataHandle metadata = instance->getMetadata();
    ASSERT_TRUE(metadata);

    EXPECT_EQ((std::vector<std::string>{"meadow"}), metadata->getLevels(false, {}));
    // Unlocks carry the full asset id while the answer drops the prefix: "level.castle" adds
    // "castle" to the default "meadow".
    EXPECT_EQ((std::vector<std::string>{"castle", "meadow"}), metadata->getLevels(false, {"level.castle"}));
    EXPECT_EQ((std::vector<std::string>{"castle", "meadow"}), metadata->getLevels(true, {}));
    EXPECT_EQ((std::vector<std::string>{"character.mage", "character.knight"}), metadata->getStartingCharacters());
    EXPECT_EQ((std::vector<std::string>{"relic.fang"}), metadata->getRelics());
    EXPECT_FALSE(metadata->hasRelic("relic.TEST.x"));
    EXPECT_EQ((std::vector<int32_t>{10, 25, 50}), metadata->getUpgradeCosts());
    EXPECT_EQ((std::map<std::string, int32_t>{{"coins.small", 100}}), metadata->getCoinPacks());
    // The test relic is left out without a word in the log; a failed load would have named it.
    EXPECT_FALSE(capture.contains("relic.TEST.x"));
}

TEST_F(SSInstanceTest, HoldsWhatTheSessionServiceNeeds) {
    const eng::Handle<SSInstance> instance = make(adapter, bridgeAdapter);
    EXPECT_EQ("thq", instance->getName());
    EXPECT_EQ(holder.communicator(), instance->getCommunicator());
    EXPECT_EQ(timer.get(), instance->getTimer().get());
    EXPECT_EQ(adapter, instance->getAdapter());
    EXPECT_EQ(bridgeAdapter, instance->getBridgeAdapter());
    EXPECT_EQ(connectionManager, instance->getConnectionManager());
    EXPECT_EQ(LevelServer::SteamServer, instance->getServerKind());
    EXPECT_EQ(IceUtil::Time::seconds(60), instance->getSessionTimeout());
    EXPECT_EQ(levelManager, instance->getLevelManager());
    EXPECT_EQ(std::vector<GameServer::LevelManagerPrx>(1, levelManager), instance->getLevelManagers());
    // The session manager is reached on the sessions' adapter, at its endpoints.
    const GameServer::SessionManagerPrx sessionManager = instance->getSessionManager();
    ASSERT_TRUE(sessionManager);
    EXPECT_EQ("Game/SessionManager", Ice::identityToString(sessionManager->ice_getIdentity()));
    // Only the number of endpoints is compared; a proxy made without the adapter's endpoints would
    // give 0 here.
    EXPECT_EQ(adapter->getEndpoints().size(), sessionManager->ice_getEndpoints().size());
}

TEST_F(SSInstanceTest, RefusesMissingOrReachableAdapters) {
    EXPECT_THROW(make(nullptr, bridgeAdapter), IceUtil::NullHandleException);
    EXPECT_THROW(make(adapter, nullptr), IceUtil::NullHandleException);
    // The callback bridges must not be served where a client can connect.
    EXPECT_THROW(make(adapter, adapter), eng::IllegalArgumentException);
}

// The connection, proxies and observer are null, which is enough because these sessions are put
// into the set and never called. Each call gives a distinct session, even with equal arguments.
SessionIPtr makeSession(const eng::Handle<SSInstance>& instance) {
    return new SessionI(instance, Ice::IPConnectionInfoPtr(), Glacier2::IdentitySetPrx(), Database::Player::create(),
                        Ice::ObjectPrx(), SessionServer::Metrics::SessionObserverPtr(), {}, {}, {}, {}, {},
                        Database::Account::create());
}

TEST_F(SSInstanceTest, SessionsAreCopiedForIteration) {
    const eng::Handle<SSInstance> instance = make(adapter, bridgeAdapter);
    const SessionIPtr first = makeSession(instance);
    const SessionIPtr second = makeSession(instance);
    instance->addSession(first);
    // Adding the same session twice leaves one entry, so one removal is enough to take it out.
    instance->addSession(first);
    const std::set<SessionIPtr> copy = instance->getSessions();
    EXPECT_EQ(1u, copy.size());

    instance->addSession(second);
    instance->removeSession(first);
    // The copy was taken before the second session came and the first one left, so it still holds
    // the first alone.
    EXPECT_EQ(std::set<SessionIPtr>{first}, copy);
    EXPECT_EQ(std::set<SessionIPtr>{second}, instance->getSessions());

    instance->clearSessions();
    EXPECT_TRUE(instance->getSessions().empty());
}

TEST(SSInstanceEngineTest, AnEngineFailureLeavesTheConstructor) {
    // The extra script must be added before the archive is made from the zip, since the
    // constructor under test loads from that archive.
    testsupport::ZipBuilder zip = cataloguetest::catalogue();
    zip.add("sgo/character.broken", "fail=true");
    cataloguetest::ContentArchive archive(zip);
    testsupport::CaptureAppender capture;
    Ice::CommunicatorHolder holder(Ice::initialize());
    const Ice::ObjectAdapterPtr bridges = holder->createObjectAdapter("");
    // One adapter serves both roles here: having no endpoints, it is not refused as a reachable
    // one would be, and the failure that comes out is the engine's.
    EXPECT_THROW(new SSInstance("thq", bridges, bridges, IceUtil::TimerPtr(), nullptr, Ice::Identity(), nullptr,
                                std::vector<GameServer::LevelManagerPrx>()),
                 LevelServer::LuaException);
    // The log names the script at fault, which the type of the exception alone does not tell.
    EXPECT_TRUE(capture.contains("bad character character.broken"));
}

} // namespace
