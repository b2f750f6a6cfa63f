// The in-process server's start and stop, what a client reaches on its adapters, the local
// login, and the local player's record.
#include "HostFixture.h"
#include "LocalClient.h"

#include "database/Connection.h"
#include "database/FolderLock.h"
#include "database/Player.h"
#include "server/SSInstance.h"
#include "support/CaptureAppender.h"
#include "support/FileSizeLimit.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include <Ice/MetricsAdminI.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace collocatedservertest {

using hosttest::Host;
using localclient::LocalClient;

namespace {

class CollocatedServerTest : public ::testing::Test {
protected:
    testsupport::CaptureAppender capture;
};

TEST_F(CollocatedServerTest, StopWithoutAServerOnlyLogs) {
    LevelServer::stopCollocatedServer();
    EXPECT_EQ(std::vector<std::string>{"Stopping collocated server"}, capture.messages());
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_EQ(0, LevelServer::collocatedServerPort());
}

TEST_F(CollocatedServerTest, StartsOnLoopbackWithTheSessionManagerOnlyAndStopsTwice) {
    Host host;
    const int port = host.start();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(capture.contains("Starting collocated server"));

    // The settings went into the caller's own property set.
    const Ice::PropertiesPtr& properties = host.init.properties;
    EXPECT_EQ(host.databaseFolder(), properties->getProperty("VQM.ServerDB"));
    EXPECT_TRUE(eng::directoryExists(host.databaseFolder()));
    EXPECT_EQ("tcp -h 127.0.0.1 -p 0", properties->getProperty("LevelAdapter.Endpoints"));
    EXPECT_EQ("tcp -h 127.0.0.1", properties->getProperty("ExternalLevelAdapter.Endpoints"));
    EXPECT_EQ("0", properties->getProperty("Ice.IPv6"));
    EXPECT_EQ("0", properties->getProperty("Ice.ACM.Server.Timeout")) << "idle lobby connections stay open";
    for (const char* pool : {"LevelAdapter.ThreadPool", "ExternalLevelAdapter.ThreadPool", "Ice.ThreadPool.Server"}) {
        EXPECT_EQ("5", properties->getProperty(std::string(pool) + ".Size")) << pool;
        EXPECT_EQ("20", properties->getProperty(std::string(pool) + ".SizeMax")) << pool;
    }

    {
        LocalClient client(port);
        client.login(hosttest::USER, hosttest::secret());
        EXPECT_FALSE(client.usedRouter);
        EXPECT_EQ(60, client.manager->getSessionTimeout());
        const localclient::InitialState state = client.initialize();
        EXPECT_FALSE(state.characters.empty());

        // The level adapter serves neither a router nor any server-internal object.
        const std::string endpoint = ":tcp -h 127.0.0.1 -p " + std::to_string(port);
        for (const char* identity : {"Game.Glacier2/router", "Game/LevelManagerDirect"}) {
            EXPECT_THROW(client.communicator->stringToProxy(std::string("\"") + identity + "\"" + endpoint)->ice_ping(),
                         Ice::ObjectNotExistException)
                << identity;
        }
        // Only the local player with this run's secret logs in.
        EXPECT_THROW(client.login("s:43", hosttest::secret()), Glacier2::CannotCreateSessionException);
        EXPECT_THROW(client.login(hosttest::USER, ""),
                     Glacier2::CannotCreateSessionException);
    }
    // The secret went to neither the log nor the settings.
    for (const std::string& message : capture.messages())
        EXPECT_EQ(std::string::npos, message.find(hosttest::secret())) << message;
    for (const auto& property : properties->getPropertiesForPrefix(""))
        EXPECT_EQ(std::string::npos, property.second.find(hosttest::secret())) << property.first;

    capture.clear();
    host.stop();
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    EXPECT_TRUE(capture.contains("Stopping collocated server"));
    capture.clear();
    host.stop();
    EXPECT_EQ(std::vector<std::string>{"Stopping collocated server"}, capture.messages());

    LocalClient late(port);
    EXPECT_THROW(late.login(hosttest::USER, hosttest::secret()), Ice::ConnectFailedException);
}

TEST_F(CollocatedServerTest, ARestartOverTheSameFolderFindsThePlayer) {
    Host host;
    std::string playerRecord;
    {
        LocalClient client(host.start());
        client.login(hosttest::USER, hosttest::secret());
        client.initialize();
        playerRecord = LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData;
    }
    EXPECT_TRUE(capture.contains("Creating new account for `s:42'"));
    host.stop();
    capture.clear();

    LocalClient client(host.start());
    client.login(hosttest::USER, hosttest::secret());
    client.initialize();
    EXPECT_FALSE(capture.contains("Creating new account"));
    Json::Value before, after;
    ASSERT_TRUE(Json::Reader().parse(playerRecord, before));
    ASSERT_TRUE(Json::Reader().parse(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData, after));
    EXPECT_EQ(before["id"], after["id"]);
    EXPECT_FALSE(after["id"].asString().empty());
}

// Local play without the content archive: the server starts with an empty catalogue and still
// answers the player's initialise.
TEST_F(CollocatedServerTest, WithoutContentTheServerStillAnswersInitialize) {
    Host host;
    host.archive = host.dir().file("missing/00000000");
    LocalClient client(host.start());
    client.login(hosttest::USER, hosttest::secret());
    EXPECT_NO_THROW(client.initialize());
}

// The lobbies count down on the clock the server is given: a player who comes in later is told
// what is left on it, and the level opens when it has run out.
TEST_F(CollocatedServerTest, ALobbysCountdownRunsOnTheGivenClock) {
    testsupport::ScopedLogLevel lobbyLog("com.corvane.server.lobby", eng::LEVEL_DEBUG);
    const std::string boSecret = SessionServer::LocalLogin::newSecret();
    const eng::Handle<eng::ManualClock> clock(new eng::ManualClock(IceUtil::Time::seconds(1000)));
    Host host;
    host.levelClock = clock;
    const int port = host.start(0, {{hosttest::USER, hosttest::secret()}, {"s:7", boSecret}});
    LocalClient ada(port);
    ada.login(hosttest::USER, hosttest::secret());
    ada.initialize("Ada");
    const GameContract::LobbyInfo first = ada.openPublicLobby("field");
    ASSERT_FALSE(first.id.empty());
    EXPECT_TRUE(first.hasTimer);
    EXPECT_EQ(60, first.timer);

    clock->advance(IceUtil::Time::seconds(25));
    LocalClient bo(port);
    bo.login("s:7", boSecret);
    bo.initialize("Bo");
    // As a player does: the game is found in the list, then joined.
    ASSERT_EQ(1u, bo.session->getActiveLevels().size());
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    try {
        bo.session->joinLobby(first.id, factory, token);
    } catch (const GameContract::FailureException& e) {
        FAIL() << e.reason;
    }
    bo.redeem(factory, token);
    ASSERT_TRUE(bo.events->waitForPrefix("lobby "));
    {
        std::lock_guard<std::mutex> lock(bo.events->mutex);
        EXPECT_EQ(35, bo.events->lobbies.at(0).timer);
    }
    EXPECT_FALSE(capture.contains(first.id + ": level unlocked"));

    clock->advance(IceUtil::Time::seconds(35));
    EXPECT_TRUE(localclient::eventually([&] { return capture.contains(first.id + ": level unlocked"); }))
        << "the countdown never ended";
}

// With a metrics view that names them, the level server's maps are offered through the
// communicator's metrics administration; without one, none is.
TEST_F(CollocatedServerTest, TheLevelMetricsMapsFollowTheMetricsSettings) {
    const auto mapsOfView = [] {
        const IceInternal::MetricsAdminIPtr admin = IceInternal::MetricsAdminIPtr::dynamicCast(
            LevelServer::collocatedServerCommunicator()->findAdminFacet("Metrics"));
        std::vector<std::string> maps;
        if (!admin) return maps;
        Ice::Long timestamp = 0;
        for (const auto& map : admin->getMetricsView("V", timestamp, Ice::emptyCurrent)) maps.push_back(map.first);
        return maps;
    };
    {
        Host host;
        host.properties = {{"Ice.Admin.Enabled", "1"}, {"IceMX.Metrics.V.Map.Level.GroupBy", "level"},
                           {"IceMX.Metrics.V.Map.LevelSession.GroupBy", "level"}};
        host.start();
        const std::vector<std::string> maps = mapsOfView();
        EXPECT_NE(maps.end(), std::find(maps.begin(), maps.end(), "Level"));
        EXPECT_NE(maps.end(), std::find(maps.begin(), maps.end(), "LevelSession"));
    }
    Host host;
    host.start();
    EXPECT_TRUE(mapsOfView().empty());
}

TEST_F(CollocatedServerTest, AFailedStartIsUndoneByTheStop) {
    Host host;
    // Something else holds the port.
    Ice::CommunicatorPtr other = Ice::initialize();
    const Ice::ObjectAdapterPtr squatter = other->createObjectAdapterWithEndpoints("Squatter", "tcp -h 127.0.0.1 -p 0");
    const int taken = Ice::IPEndpointInfoPtr::dynamicCast(squatter->getEndpoints()[0]->getInfo())->port;
    EXPECT_THROW(host.start(taken), Ice::SocketException);
    EXPECT_TRUE(LevelServer::isCollocatedServerRunning()) << "what was made stays until the stop";
    host.stop();
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    other->destroy();

    LocalClient client(host.start());
    EXPECT_NO_THROW(client.login(hosttest::USER, hosttest::secret()));
}

// One server at a time over a player's records. While another holds them (a second copy of the
// game over the same per-user folder), a start is refused before anything is made; the running
// server holds them until its stop, and the next start takes them again.
TEST_F(CollocatedServerTest, RecordsHeldByAnotherServerRefuseTheStartUntilReleased) {
    Host host;
    std::unique_ptr<Database::FolderLock> other(new Database::FolderLock(LevelServer::serverDatabaseFolder()));
    try {
        host.start();
        ADD_FAILURE() << "started over records another server holds";
    } catch (const Database::FolderInUseException& e) {
        EXPECT_EQ("the player database " + host.databaseFolder() + " is in use by another process", e.message());
    }
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
    host.stop();

    other.reset();
    LocalClient client(host.start());
    EXPECT_NO_THROW(client.login(hosttest::USER, hosttest::secret()));
    EXPECT_THROW(Database::FolderLock{host.databaseFolder()}, Database::FolderInUseException);
    host.stop();
    EXPECT_TRUE(Database::FolderLock(host.databaseFolder()).isHeld());
}

// A player leaves a lobby: the level hands its copy of the record back to the session, which
// writes it at once, and the database batch writes the level's copy up to 5 s later. A purchase
// in the menus meanwhile changes the session's copy, the newest. With the disk full, that copy is
// the one kept and retried, never the level's older one written after it: once the disk takes
// files again, the purchase is on disk.
TEST_F(CollocatedServerTest, AfterALevelTheSessionsNewerRecordIsTheOneSaved) {
    testsupport::ScopedLogLevel batchLog("com.corvane.server.database.DatabaseBatch", eng::LEVEL_DEBUG);
    Host host;
    LocalClient ada(host.start());
    ada.login(hosttest::USER, hosttest::secret());
    ada.initialize("Ada");
    const eng::Handle<Database::Player> stored =
        new Database::Player(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    ada.session->createLobby("field", false, false, false, factory, token);
    ada.redeem(factory, token);
    ASSERT_TRUE(ada.events->waitForPrefix("lobby "));
    const eng::Handle<Database::Connection> connection =
        LevelServer::collocatedSessionServer()->getConnectionManager()->getConnection();
    {
        testsupport::NoFileGrowth full;
        ada.lobby->destroy();
        // The session has taken the level's copy back once the client is told to synchronise.
        ASSERT_TRUE(ada.events->waitForPrefix("synchronize"));
        capture.clear();
        ada.session->processPurchase(new GameContract::ConsumablePurchaseResult(0, "consumable.speed", 3600), false);
        ASSERT_TRUE(localclient::eventually(
            [&] { return capture.contains("write: id=`" + stored->getId() + "'"); }, 60000))
            << "the batch never wrote the level's copy";
    }
    ASSERT_TRUE(localclient::eventually([&] { return connection->unsavedCount() == 0; }, 60000));
    const eng::Handle<Database::Player> saved =
        new Database::Player(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData);
    EXPECT_EQ(1u, saved->getConsumables().count("consumable.speed")) << saved->toJSON();
}

// A player logs out while in a lobby and logs in again at once (or reconnects online). The level's
// copy of the record, with what the level changed (a skin chosen in the lobby), is no longer handed
// to a session: it waits in the database batch, which writes it up to 5 s later. The login reads
// that copy, not the older record on disk, so that the session's next save (a purchase) keeps the
// level's change as well: once the batch has run, both are on disk.
TEST_F(CollocatedServerTest, ALoginRightAfterLeavingALevelReadsTheLevelsCopyStillWaitingToBeWritten) {
    testsupport::ScopedLogLevel batchLog("com.corvane.server.database.DatabaseBatch", eng::LEVEL_DEBUG);
    Host host;
    const int port = host.start();
    std::string recordId;
    std::string hero;
    {
        LocalClient ada(port);
        ada.login(hosttest::USER, hosttest::secret());
        const localclient::InitialState state = ada.initialize("Ada");
        ASSERT_FALSE(state.characters.empty());
        hero = state.characters.front().sgoId;
        recordId = Database::Player(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData).getId();
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        ada.session->createLobby("field", false, false, false, factory, token);
        ada.redeem(factory, token);
        ASSERT_TRUE(ada.events->waitForPrefix("lobby "));
        std::string skinned, skin;
        ada.lobby->setSkin(hero, "frost", skinned, skin);
        ASSERT_EQ("frost", skin);
        capture.clear();
        ada.session->destroy();
    }
    LocalClient ada(port);
    ada.login(hosttest::USER, hosttest::secret());
    ada.initialize("Ada");
    ada.session->processPurchase(new GameContract::ConsumablePurchaseResult(0, "consumable.speed", 3600), false);
    ASSERT_TRUE(localclient::eventually([&] { return capture.contains("write: id=`" + recordId + "'"); }, 60000))
        << "the batch never wrote the level's copy";

    const Database::Player saved(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData);
    EXPECT_EQ(1u, saved.getConsumables().count("consumable.speed")) << saved.toJSON();
    const std::vector<Database::PlayerCharacter> characters = saved.getCharacters();
    const auto skinned = std::find_if(characters.begin(), characters.end(),
                                      [&](const Database::PlayerCharacter& c) { return c.sgoId == hero; });
    ASSERT_NE(characters.end(), skinned) << saved.toJSON();
    EXPECT_EQ("frost", skinned->skin) << "the level's change is lost";
}

TEST_F(CollocatedServerTest, AMissingPropertySetIsRefused) {
    Ice::InitializationData init;
    LevelServer::CollocatedServerOptions options;
    EXPECT_THROW(LevelServer::startCollocatedServer(init, Ice::getProcessLogger(), THQ_CONTENT_ARCHIVE, options),
                 IceUtil::NullHandleException);
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
}

class LocalPlayerRecordTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData{"LOCALAPPDATA", dir.path()};
};

TEST_F(LocalPlayerRecordTest, WithoutAFileEveryMemberKeepsItsDefault) {
    const GameContract::IPadVariables loaded = LevelServer::loadLocalPlayerRecord("s:42");
    EXPECT_EQ(0, loaded.lives);
    EXPECT_EQ(0, loaded.coins);
    EXPECT_EQ("", loaded.restoreLevel);
    EXPECT_EQ("", loaded.playerData);
    EXPECT_TRUE(loaded.consumables.empty() && loaded.purchasedRelics.empty() && loaded.purchasedCharacters.empty() &&
                loaded.catalogue.empty());
    EXPECT_FALSE(loaded.tutorialCoinsPending || loaded.tutorialCompleted);
    EXPECT_TRUE(eng::directoryExists(dir.file("Brindlemoor/Thornquill/serverDB")));
    EXPECT_THROW(LevelServer::loadLocalPlayerRecord("s:../42"), eng::IllegalArgumentException);
}

TEST_F(LocalPlayerRecordTest, AStoredRecordHasNoAwardedCurrency) {
    GameContract::IPadVariables variables;
    variables.lives = 2;
    variables.playerData = R"({"id": "p1", "userId": "s:42", "userName": "Ada", "currencyAwarded": 500,
                               "currency": 70})";
    LevelServer::storeLocalPlayerRecord(variables);
    EXPECT_TRUE(eng::fileExists(dir.file("Brindlemoor/Thornquill/serverDB/ps42")));

    const GameContract::IPadVariables loaded = LevelServer::loadLocalPlayerRecord("s:42");
    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(loaded.playerData, record));
    EXPECT_EQ(0, record["currencyAwarded"].asInt());
    EXPECT_EQ(70, record["currency"].asInt());
    EXPECT_EQ("Ada", record["userName"].asString());
    EXPECT_EQ(0, loaded.lives) << "only the record travels";
}

// Online, the record's mirror is written only while no other copy of the game plays over the
// same folder: that copy's saves would be overwritten by it.
TEST_F(LocalPlayerRecordTest, ARecordIsNotStoredOverRecordsAnotherCopyHolds) {
    GameContract::IPadVariables variables;
    variables.playerData = R"({"id": "p1", "userId": "s:42", "userName": "Ada", "currency": 70})";
    const std::string record = dir.file("Brindlemoor/Thornquill/serverDB/ps42");
    {
        Database::FolderLock other(LevelServer::serverDatabaseFolder());
        EXPECT_THROW(LevelServer::storeLocalPlayerRecord(variables), Database::FolderInUseException);
        EXPECT_FALSE(eng::fileExists(record));
    }
    LevelServer::storeLocalPlayerRecord(variables);
    EXPECT_TRUE(eng::fileExists(record));
    EXPECT_TRUE(Database::FolderLock(LevelServer::serverDatabaseFolder()).isHeld()) << "the write let go of the lock";
}

// The file it replaces may be the only copy of what local play saved: one the system will not read
// (here EIO, as from a failing disk: a link to the process's own memory, whose address 0 is never
// mapped) is left as it is, and the store fails.
TEST_F(LocalPlayerRecordTest, NothingIsStoredOverARecordFileThatCannotBeRead) {
    const std::string folder = LevelServer::serverDatabaseFolder();
    const std::string record = folder + "/ps42";
    std::filesystem::create_symlink("/proc/self/mem", record);
    GameContract::IPadVariables variables;
    variables.playerData = R"({"id": "p1", "userId": "s:42", "userName": "Ada", "currency": 70})";
    EXPECT_THROW(LevelServer::storeLocalPlayerRecord(variables), eng::IOException);
    EXPECT_TRUE(std::filesystem::is_symlink(record));
    EXPECT_EQ("/proc/self/mem", std::filesystem::read_symlink(record));
    EXPECT_EQ(2u, eng::listDirectory(folder).size()) << "the record and the folder's lock, nothing set aside";
}

// Online, every synchronisation stores the server's copy. Over a damaged local record on a full
// disk each store keeps the damaged file aside, then fails to write: the file stays in place, and
// the next store meets it again. It keeps its one copy, and once the disk has room the server's
// copy takes its place.
TEST_F(LocalPlayerRecordTest, StoresThatFailOverADamagedRecordKeepItsOneCopy) {
    const std::string folder = LevelServer::serverDatabaseFolder();
    dir.write("Brindlemoor/Thornquill/serverDB/ps42", "not a record");
    GameContract::IPadVariables variables;
    variables.playerData = R"({"id": "p1", "userId": "s:42", "userName": "Ada", "currency": 70})";
    const auto copies = [&] {
        const std::string prefix = "ps42.damaged";
        std::vector<std::string> names;
        for (const std::string& path : eng::listDirectory(folder))
            if (eng::baseName(path).compare(0, prefix.size(), prefix) == 0) names.push_back(eng::baseName(path));
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        testsupport::NoFileGrowth full;
        for (int store = 1; store <= 3; ++store)
            EXPECT_THROW(LevelServer::storeLocalPlayerRecord(variables), eng::IOException) << "store " << store;
    }
    EXPECT_EQ(std::vector<std::string>{"ps42.damaged"}, copies());
    EXPECT_EQ("not a record", dir.read("Brindlemoor/Thornquill/serverDB/ps42"));

    LevelServer::storeLocalPlayerRecord(variables);
    EXPECT_EQ("p1", Database::Player(LevelServer::loadLocalPlayerRecord("s:42").playerData).getId());
    EXPECT_EQ(std::vector<std::string>{"ps42.damaged"}, copies());
    EXPECT_EQ("not a record", dir.read("Brindlemoor/Thornquill/serverDB/ps42.damaged"));
}

TEST_F(LocalPlayerRecordTest, ARecordThatNamesNoPlayerIsNotTakenForStored) {
    const std::string folder = dir.file("Brindlemoor/Thornquill/serverDB");
    GameContract::IPadVariables variables;
    variables.playerData = "not json";
    EXPECT_THROW(LevelServer::storeLocalPlayerRecord(variables), eng::ReadException);
    for (const char* text : {R"({"id": "p1", "userId": "../s:42"})", "{}"}) {
        variables.playerData = text;
        EXPECT_THROW(LevelServer::storeLocalPlayerRecord(variables), eng::IOException) << text;
    }
    for (const std::string& name : eng::listDirectory(folder))
        EXPECT_EQ(eng::baseName(Database::FolderLock::lockPath(folder)), eng::baseName(name)) << "only the folder's lock";
}

} // namespace

} // namespace collocatedservertest
