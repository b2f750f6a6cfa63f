// A logged-in client's session over loopback: listings, joining through fake level managers,
// the callback bridge, purchases and the operations without logic of their own.
#include "SessionFixture.h"

#include "support/TempDir.h"

#include <eng/Logger>

#include <thread>

using namespace sessiontest;

namespace {

// Every test gets its own server on a fresh directory and one client that has logged in as "s:42"
// and initialized. Tests act from two sides: `client.session` goes through Ice as a game client
// would, while `servant` reaches the same session object directly to set up state or look inside
// it.
class SessionTest : public ::testing::Test {
protected:
    // The order matters: login creates the session, initialize hands it the client's callback, and
    // only then is the servant fetched. A derived fixture passes another count to get more fake
    // level managers, which tests address as `server.fakes[i]`.
    explicit SessionTest(int levelManagers = 1)
        : server(dir.file("serverDB"), levelManagers), client(server.endpoint()) {
        client.login("s:42", SessionServerFixture::secret());
        client.initialize();
        servant = server.session();
    }

    // The player record as stored in its file.
    Database::PlayerHandle storedPlayer() {
        // Reads through the connection manager instead of `servant->getPlayer()`. Tests change the
        // session's live record in place, so checking what was saved needs this separate read.
        return server.connectionManager->getConnection()->readPlayer("s:42");
    }
    Database::AccountHandle storedAccount() {
        return server.connectionManager->getConnection()->readAccount("s:42");
    }
    // Ask again after each initialize, since that replaces the bridge. After the session is
    // destroyed the proxy is null.
    GameServer::SessionCallbackBridgePrx bridge() { return servant->getBridgeProxy(); }

    // Declaration order is part of the setup: `server` is constructed with a path from `dir`, and
    // `client` with the server's endpoint. Destruction runs in reverse, so the client goes before
    // the server and the server before its directory.
    testsupport::TempDir dir;
    testsupport::CaptureAppender capture;
    SessionServerFixture server;
    Client client;
    SessionServer::SessionIPtr servant;
};

// Fills just the three fields that listing and sorting are checked against; the rest keep their
// defaults.
GameContract::ActiveLevel level(const std::string& name, const std::string& lobby, int seconds) {
    GameContract::ActiveLevel record;
    record.levelName = name;
    record.lobbyId = lobby;
    record.elapsedSeconds = seconds;
    return record;
}

// Three managers let one listing meet three cases at once: a short answer, a failure and an answer
// longer than the limit.
class ActiveLevelsTest : public SessionTest {
protected:
    ActiveLevelsTest() : SessionTest(3) {}
};

TEST_F(ActiveLevelsTest, ListsEveryLevelManagersLobbiesSortedWithoutTheOwnOne) {
    // The lobby "mine" sits in level.a, which sorts before level.b. If it were not filtered out as
    // the player's own, it would take index 0 and shift each position checked below.
    server.fakes[0]->activeLevels = {level("level.b", "x1", 5), level("level.a", "mine", 1), level("level.b", "x2", 3)};
    // The second manager's failure must not cost the client the lobbies of the other two.
    server.fakes[1]->failure = "down";
    // Sixty lobbies push the total over the limit. Their seconds rise with i, so y2 comes before
    // y10, which an ordering by lobby id would reverse.
    for (int i = 0; i < 60; ++i) server.fakes[2]->activeLevels.push_back(level("level.c", "y" + std::to_string(i), i));
    // Makes "mine" the current lobby before the listing is asked for; that is what excludes it.
    servant->enterLobby("level.a", "mine", IceUtil::Time());

    const GameContract::ActiveLevelSeq levels = client.session->getActiveLevels();
    // Three plus sixty lobbies are collected, the own one is dropped, and the remaining 62 are cut
    // to 50 for the client. Two of level.b come first, so the last index, 49, holds y47.
    ASSERT_EQ(50u, levels.size());
    EXPECT_EQ("x2", levels[0].lobbyId); // same name: ordered by the integer
    EXPECT_EQ("x1", levels[1].lobbyId);
    EXPECT_EQ("y0", levels[2].lobbyId);
    EXPECT_EQ("y47", levels[49].lobbyId);
    // The filter is the furthest unlocked level.
    EXPECT_EQ(std::vector<std::string>{"getActiveLevels meadow"}, server.fakes[0]->getCalls());

    // The listed lobbies are exactly those collected, and the next listing replaces them.
    EXPECT_EQ(2u + 60u, servant->getListedLobbies().size());
    // Each listed lobby is kept with the level manager that reported it, which is where a later
    // join by lobby id has to go.
    EXPECT_EQ(server.fakes[0]->self, servant->getListedLobbies()["x1"]);
    server.fakes[2]->activeLevels.clear();
    // The first manager still reports x1, x2 and the own lobby, so two entries remain and the
    // sixty of level.c are gone.
    client.session->getActiveLevels();
    EXPECT_EQ(2u, servant->getListedLobbies().size());
}

TEST_F(SessionTest, QueriesAnswerFromThePlayerRecord) {
    Database::PlayerHandle player = servant->getPlayer();
    // The unlocks mix kinds on purpose. "relicx" has no dot after "relic", so it must not pass for
    // a relic, and "relic.crown" is hidden in the catalogue and left out as well. The setters work
    // on the session's own record, so the queries below see the change without a new login.
    player->setUnlocks({"character.mage", "relic.fang", "relic.crown", "relicx", "level.castle"});
    player->setGoals({{"level.meadow", {"g1"}}});
    player->setCurrencyCurrent(12);
    EXPECT_EQ((GameContract::StringSeq{"relic.fang"}), client.session->getUnlockedRelics());
    // Level names lose their "level." prefix. "castle" comes from the unlock above, while "meadow"
    // is there without being listed among the unlocks.
    EXPECT_EQ((std::vector<std::string>{"castle", "meadow"}), client.session->getLevels().levels);
    EXPECT_EQ((GameContract::CompletedGoals{{"level.meadow", {"g1"}}}), client.session->getCompletedGoals());
    GameContract::CharacterDescSeq characters;
    Ice::Int coins = 0;
    client.session->getCharacterList(characters, coins);
    EXPECT_EQ(2u, characters.size());
    EXPECT_EQ(12, coins);
    EXPECT_EQ((std::vector<Ice::Int>{10, 25, 50}), servant->getUpgradeCostList());
}

TEST_F(SessionTest, OperationsWithoutLogicAnswer) {
    // These three refuse with an exception. The operations after them succeed and return empty
    // results, so a client can call them without special handling.
    EXPECT_THROW(client.session->purchase(GameContract::IPadVariables(), "relic.fang"), GameContract::FailureException);
    EXPECT_THROW(client.session->purchaseCoins(GameContract::CoinPurchase()), GameContract::FailureException);
    EXPECT_THROW(client.session->addFriend("s:7"), GameContract::FailureException);
    GameContract::IPadVariables variables;
    client.session->remoteInitialize(81, "x", false, variables);
    EXPECT_TRUE(variables.playerData.empty());
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->joinGame(factory, token);
    EXPECT_FALSE(factory);
    EXPECT_TRUE(token.empty());
    EXPECT_TRUE(client.session->getFriends().empty());
    EXPECT_TRUE(client.session->getJoinableLevels().empty());
    EXPECT_TRUE(client.session->getBlockedList().empty());
    // Both start non-empty so that the check on the joined string shows that the reply overwrote
    // each of them.
    std::string levelId = "x", lobbyId = "y";
    client.session->joinPlayer("s:7", levelId, lobbyId);
    EXPECT_EQ("", levelId + lobbyId);
    GameContract::GameInfo first, second;
    EXPECT_FALSE(client.session->synchronize(GameContract::IPadVariables(), first, second));
}

TEST_F(SessionTest, CreatingALobbyHandsOutTheTokenThatTheLobbyFactoryRedeems) {
    // The session's debug lines are checked at the end of the test, so the level has to be lowered
    // before the lobby is created.
    testsupport::ScopedLogLevel debug("com.corvane.server.session", eng::LEVEL_DEBUG);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("level.meadow", true, false, true, factory, token);
    EXPECT_EQ(256u, token.size());
    // The last three digits are the three flags of the call in order: true, false, true is
    // recorded as 101.
    EXPECT_EQ(std::vector<std::string>{"create level.meadow 60 101"}, server.fakes[0]->getCalls());
    const SessionServer::SessionI::LobbyState lobby = servant->getLobbyState();
    EXPECT_EQ("lm0-lobby1", lobby.lobbyId);
    EXPECT_EQ("level.meadow", lobby.levelName);
    EXPECT_EQ(server.fakes[0]->levelSession, servant->getLevelSession());

    // The client presents the token on its own connection and its lobby observer learns the lobby.
    GameContract::LobbyFactoryPrx reached = GameContract::LobbyFactoryPrx::uncheckedCast(
        client.communicator->stringToProxy(server.communicator->proxyToString(factory)));
    // Lets the server call back over the connection the client opened: requests arriving on it are
    // dispatched to the client's adapter. It has to be set before `create`, because the lobby
    // observer is told about the lobby over this same connection.
    reached->ice_getConnection()->setAdapter(client.adapter);
    GameContract::LobbyPrx member;
    reached->create(token, member);
    // The observer's call arrives on another thread, so the test waits for it before reading the
    // recorded lobbies. The size checks are ASSERTs because the lines after them index into the
    // lists.
    ASSERT_TRUE(client.events->received("lobby lm0-lobby1"));
    ASSERT_EQ(1u, client.events->lobbies.size());
    ASSERT_EQ(1u, client.events->lobbies[0].players.size());
    EXPECT_EQ("s:42", client.events->lobbies[0].players[0].userId);
    EXPECT_EQ("Ada", client.events->lobbies[0].players[0].userName);

    try {
        // Joining the current lobby is refused by its id, even though the player just created it
        // and holds a valid token. Reaching the next line without an exception is the failure.
        client.session->joinLobby("lm0-lobby1", factory, token);
        ADD_FAILURE() << "joined the lobby it is in";
    } catch (const GameContract::FailureException& ex) {
        EXPECT_EQ("You are already in this lobby", ex.reason);
    }
    // Log lines name the player and a short prefix of the level session, never the proxy.
    EXPECT_TRUE(capture.contains("s:42: Setting LevelSessionPrx `" +
                                 servant->getLevelSession()->ice_getIdentity().name.substr(0, 8) + "'"));
    // A stringified Ice proxy carries its port as "-p ", so finding that text in a message would
    // mean that a whole proxy was logged.
    for (const std::string& message : capture.messages()) EXPECT_EQ(std::string::npos, message.find("-p ")) << message;
}

TEST_F(SessionTest, JoiningTakesOfferedLobbiesOnceAndListedLobbiesAgain) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    // Turns a join into one comparable string: the refusal's reason, or "joined". The factory and
    // token are captured by reference and overwritten by each successful join.
    auto refusal = [&](const std::string& lobbyId) {
        try {
            client.session->joinLobby(lobbyId, factory, token);
        } catch (const GameContract::FailureException& ex) {
            return ex.reason;
        }
        return std::string("joined");
    };
    EXPECT_EQ("The lobby no longer exists", refusal("nowhere"));
    // With no current lobby the recorded id is empty, so an empty request equals it. The
    // comparison with the current lobby therefore comes before the search among offered and listed
    // lobbies.
    EXPECT_EQ("You are already in this lobby", refusal("")) << "no lobby is the current one";

    // An offer pairs a lobby id with its level manager. Joining takes it out of the offers, which
    // is why the same id is refused further down.
    servant->rememberLobby("offered", server.fakes[0]->self);
    EXPECT_EQ("joined", refusal("offered"));
    EXPECT_EQ("offered", servant->getLobbyState().lobbyId);
    // The test does not pass this level name anywhere; it comes back with the level manager's
    // answer to the join.
    EXPECT_EQ("level.offered", servant->getLobbyState().levelName);
    EXPECT_TRUE(servant->getOfferedLobbies().empty());

    // In a lobby: the level session's copy of the record goes along, and the old level session
    // ends when the new one comes.
    const IceUtil::Handle<FakeLevelSession> first = server.fakes[0]->levelSessionServant;
    // The record is copied through JSON so that the new name exists only in what the level session
    // returns. Finding "Changed" in the session's record afterwards proves that it was fetched
    // from there.
    Database::PlayerHandle changed = new Database::Player(servant->getPlayer()->toJSON());
    changed->setUserName("Changed");
    first->encoding = changed->toJSON();
    server.fakes[0]->activeLevels = {level("level.castle", "listed", 1)};
    client.session->getActiveLevels();
    EXPECT_EQ("joined", refusal("listed"));
    EXPECT_EQ("Changed", servant->getPlayer()->getUserName());
    // The old level session is ended asynchronously, so the check polls. The lock is needed
    // because the fake's `destroyed` list is written by an Ice thread. One entry, false, means a
    // single destroy call with that argument.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(first->mutex);
        return first->destroyed == std::vector<bool>{false};
    }));
    EXPECT_EQ("The lobby no longer exists", refusal("offered")) << "an offer is good for one join";

    // A listed lobby stays listed; the level manager's refusal reaches the client unchanged.
    servant->leaveLobby("listed", false);
    server.fakes[0]->levelSessionServant->encoding.clear(); // getPlayerEncoding fails: join as stored
    EXPECT_EQ("joined", refusal("listed"));
    // Without leaving first, the next join would be refused as the current lobby and would not
    // reach the level manager, whose own refusal is wanted here.
    servant->leaveLobby("listed", false);
    server.fakes[0]->failure = "The lobby is full";
    EXPECT_EQ("The lobby is full", refusal("listed"));
    // The recorded calls show who refused. "nowhere", the empty id and the second "offered" left
    // no trace, so the session turned them down itself. The last "accept listed" did reach the
    // manager, which then failed it.
    EXPECT_EQ((std::vector<std::string>{"accept offered 60", "getActiveLevels meadow", "accept listed 60",
                                        "accept listed 60", "accept listed 60"}),
              server.fakes[0]->getCalls());
}

TEST_F(SessionTest, JoinLevelAsksForANonProductionLevel) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->joinLevel("level.castle", true, false, "ignored", factory, token);
    // The flags true and false arrive as the last two digits, 10, behind a leading 0 that
    // joinLevel supplies itself. Compare createLobby, where the caller sets all three digits. The
    // fourth argument, "ignored", has no effect on the recorded request.
    EXPECT_EQ(std::vector<std::string>{"create level.castle 60 010"}, server.fakes[0]->getCalls());
    EXPECT_EQ("level.castle", servant->getLobbyState().levelName);
}

TEST_F(SessionTest, APingThatFailsDropsTheLevelSession) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("level.meadow", false, false, false, factory, token);
    ASSERT_TRUE(servant->getLevelSession());
    // Pinging the client's session also pings the level session. While that one answers, it is
    // kept.
    client.session->ice_ping();
    EXPECT_TRUE(servant->getLevelSession());

    // Taking the fake's servant off its adapter makes the next ping of the level session fail,
    // while the session's proxy itself stays as it was. The drop follows asynchronously, hence the
    // polling.
    server.fakeAdapter->remove(servant->getLevelSession()->ice_getIdentity());
    client.session->ice_ping();
    EXPECT_TRUE(eventually([&] { return !servant->getLevelSession(); }));
}

TEST_F(SessionTest, TheBridgeFollowsTheLevelServersEvents) {
    GameServer::SessionCallbackBridgePrx bridge = this->bridge();
    ASSERT_TRUE(bridge);
    EXPECT_FALSE(bridge->getGroup());

    // One event has two effects: the lobby is recorded as an offer, so that the client may join
    // it, and the client is told to move there.
    bridge->moveToLobby("moved", server.fakes[0]->self);
    EXPECT_EQ(1u, servant->getOfferedLobbies().count("moved"));
    EXPECT_TRUE(client.events->received("moveToLobby moved"));

    bridge->enterLobby("first", "level.meadow", server.fakes[0]->self, 0);
    // The second entry replaces the first without a leave in between. Its non-zero last argument
    // shows up as `levelStarted`, while `inLevel` stays false until enterLevel is reported.
    bridge->enterLobby("second", "level.castle", server.fakes[0]->self, 1700000000);
    SessionServer::SessionI::LobbyState lobby = servant->getLobbyState();
    EXPECT_EQ("second", lobby.lobbyId);
    EXPECT_TRUE(lobby.levelStarted);
    EXPECT_FALSE(lobby.inLevel);
    bridge->enterLevel();
    EXPECT_TRUE(servant->getLobbyState().inLevel);

    std::string levelName, lobbyId;
    GameServer::LevelManagerPrx manager;
    GameServer::GroupPrx group;
    bridge->getCurrentLevel(levelName, lobbyId, manager, group);
    EXPECT_EQ("level.castle", levelName);
    EXPECT_EQ("second", lobbyId);
    // Compared by identity, since a proxy that has travelled through a call may differ from the
    // original in other parts, such as its endpoints or mode.
    EXPECT_EQ(server.fakes[0]->self->ice_getIdentity(), manager->ice_getIdentity());

    // Leaving the level stores the level server's record and synchronises the client.
    Database::PlayerHandle record = new Database::Player(servant->getPlayer()->toJSON());
    record->setCompletedLevels({"level.meadow"});
    // "second" is the recorded lobby, so this call both saves the record and clears the lobby
    // state. LeavingAnEarlierLobbyKeepsTheCurrentOne covers an id that does not match.
    bridge->leaveLevel("second", record->toJSON(), true);
    EXPECT_EQ(Database::StringList{"level.meadow"}, storedPlayer()->getCompletedLevels());
    EXPECT_TRUE(servant->getLobbyState().lobbyId.empty());
    // The out parameters still hold "level.castle" and "second" from the earlier call, so reading
    // them as empty shows that the bridge really answered with nothing.
    bridge->getCurrentLevel(levelName, lobbyId, manager, group);
    EXPECT_EQ("", levelName + lobbyId);
    ASSERT_TRUE(client.events->received("synchronize"));
    EXPECT_EQ(Database::StringList{"level.meadow"},
              Database::Player(client.events->synchronized.back().playerData).getCompletedLevels());
    EXPECT_EQ(0, client.events->synchronized.back().lives) << "lives travel only to a device";

    bridge->endLevel("level.castle", new GameContract::LevelStats(), {}, {});
    EXPECT_TRUE(client.events->received("endLevel level.castle"));

    // Lives never drop below 0; coins may.
    bridge->adjustLives(-5);
    // The account starts with 3 lives, so taking 5 would give -2 and is held at 0.
    EXPECT_EQ(0, storedAccount()->document()["lives"].asInt());
    bridge->addCoins(-7);
    // An amount added through the bridge counts twice: in the balance and in the rewarded coins.
    // The client can reset the rewarded part to 0, as the last check shows.
    EXPECT_EQ(-7, storedAccount()->document()["coins"].asInt());
    EXPECT_EQ(-7, storedAccount()->document()["rewardedCoins"].asInt());
    client.session->clearRewardedCoins();
    EXPECT_EQ(0, storedAccount()->document()["rewardedCoins"].asInt());
}

// The level server may report leaving a lobby that is no longer the recorded one (a later lobby
// was entered meanwhile): the record and the client are brought up to date all the same, while
// the lobby the player is in stays.
TEST_F(SessionTest, LeavingAnEarlierLobbyKeepsTheCurrentOne) {
    GameServer::SessionCallbackBridgePrx bridge = this->bridge();
    bridge->enterLobby("current", "level.castle", server.fakes[0]->self, 0);
    Database::PlayerHandle record = new Database::Player(servant->getPlayer()->toJSON());
    record->setCompletedLevels({"level.meadow"});
    // The id does not match "current", so the lobby state must survive while the record is still
    // saved and the client still synchronized.
    bridge->leaveLevel("earlier", record->toJSON(), true);

    EXPECT_EQ(Database::StringList{"level.meadow"}, storedPlayer()->getCompletedLevels());
    EXPECT_EQ("current", servant->getLobbyState().lobbyId);
    std::string levelName, lobbyId;
    GameServer::LevelManagerPrx manager;
    GameServer::GroupPrx group;
    bridge->getCurrentLevel(levelName, lobbyId, manager, group);
    EXPECT_EQ("level.castle/current", levelName + "/" + lobbyId);
    EXPECT_TRUE(client.events->received("synchronize"));
}

// A level manager that answers with the level session the player already has keeps it alive;
// one with another identity, or none, ends the held one.
TEST_F(SessionTest, OnlyAnotherLevelSessionEndsTheHeldOne) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("level.meadow", false, false, false, factory, token);
    // Holding the servant by its own handle lets the test read its destroy calls even after the
    // session has let go of the proxy.
    const IceUtil::Handle<FakeLevelSession> held = server.fakes[0]->levelSessionServant;
    const GameServer::LevelSessionPrx proxy = servant->getLevelSession();
    // Copies the list while the lock is held, so the polling below works on a consistent snapshot.
    auto destroyed = [&] {
        std::lock_guard<std::mutex> lock(held->mutex);
        return held->destroyed;
    };
    // A oneway proxy differs from the held one as a proxy but names the same identity. Comparing
    // whole proxies instead of identities would end a level session that is still in use.
    servant->setLevelSession(GameServer::LevelSessionPrx::uncheckedCast(proxy->ice_oneway()));
    servant->setLevelSession(proxy);
    servant->setLevelSession(GameServer::LevelSessionPrx());
    // Only the last change ends it, once.
    ASSERT_TRUE(eventually([&] { return !destroyed().empty(); }));
    // A wait that is expected to run out: it gives a wrongly sent second destroy the time to
    // arrive before the count is checked.
    EXPECT_FALSE(eventually([&] { return destroyed().size() > 1; }, 200));
    EXPECT_EQ(std::vector<bool>{false}, destroyed());
    EXPECT_FALSE(servant->getLevelSession());
}

// Stands in for the Ice reply of getCurrentLevel and keeps the outcome as "level/lobby",
// "exception", or "none" while nothing has answered. It has no lock, so a test may read `answer`
// only once the asking call has returned or its thread has been joined.
class CurrentLevelAnswer : public GameServer::AMD_SessionCallbackBridge_getCurrentLevel {
public:
    void ice_response(const std::string& level, const std::string& lobby, const GameServer::LevelManagerPrx&,
                      const GameServer::GroupPrx&) override {
        answer = level + "/" + lobby;
    }
    void ice_exception(const std::exception&) override { answer = "exception"; }
    void ice_exception() override { answer = "exception"; }
    std::string answer = "none";
};

TEST_F(SessionTest, GetCurrentLevelWaitsOnceForALobbyBeingEntered) {
    // This bridge is built by hand so that the test can choose its waiting time, here 20
    // milliseconds. It has no client callback, and its methods are called directly, which is why
    // an empty `Ice::Current` is enough.
    const IceUtil::Handle<SessionServer::SessionCallbackBridgeI> bridge =
        new SessionServer::SessionCallbackBridgeI(servant, GameContract::SessionCallbackPrx(),
                                                  IceUtil::Time::milliSeconds(20));
    IceUtil::Handle<CurrentLevelAnswer> answer = new CurrentLevelAnswer();
    bridge->enterLobby("old", "level.meadow", server.fakes[0]->self, 0, Ice::Current());

    // Nothing arrives: the bounded wait ends with what is recorded; the next question is answered at once.
    bridge->setPending();
    // The call blocks for the waiting time and then answers before it returns, so `answer` can be
    // read on the next line without synchronization.
    bridge->getCurrentLevel_async(answer, Ice::Current());
    EXPECT_EQ("level.meadow/old", answer->answer);

    // The lobby arrives while the level server waits.
    const IceUtil::Handle<SessionServer::SessionCallbackBridgeI> patient =
        new SessionServer::SessionCallbackBridgeI(servant, GameContract::SessionCallbackPrx(),
                                                  IceUtil::Time::seconds(30));
    patient->setPending();
    answer = new CurrentLevelAnswer();
    // Either thread may run first, and the result is the same. If the question comes first,
    // entering the lobby wakes it; if the lobby comes first, it is already recorded when the
    // question is asked. The 30 second limit is long enough that the wait should not run out in
    // between.
    std::thread asker([&] { patient->getCurrentLevel_async(answer, Ice::Current()); });
    patient->enterLobby("new", "level.castle", server.fakes[0]->self, 0, Ice::Current());
    // Joining also makes the write to `answer` on the other thread visible here.
    asker.join();
    EXPECT_EQ("level.castle/new", answer->answer);
}

TEST_F(SessionTest, ASecondInitializeTakesTheFirstBridgeAway) {
    const GameServer::SessionCallbackBridgePrx first = bridge();
    EXPECT_NO_THROW(first->ice_ping());
    client.initialize();
    // The old bridge is removed from the adapter and the new one gets another identity, so a level
    // server still holding the first proxy can no longer reach this session through it.
    EXPECT_FALSE(server.bridgeAdapter->find(first->ice_getIdentity()));
    EXPECT_NO_THROW(bridge()->ice_ping());
    EXPECT_NE(first->ice_getIdentity(), bridge()->ice_getIdentity());
    // The callbacks still reach the client.
    bridge()->moveToLobby("again", server.fakes[0]->self);
    EXPECT_TRUE(client.events->received("moveToLobby again"));

    // After destroy the bridge is gone too.
    const GameServer::SessionCallbackBridgePrx second = bridge();
    client.session->destroy();
    EXPECT_FALSE(bridge());
    EXPECT_FALSE(server.bridgeAdapter->find(second->ice_getIdentity()));
}

TEST_F(SessionTest, InitializeWithoutACallbackEndsTheSession) {
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq characters;
    Ice::Int coins;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    GameContract::StringSeq unlocked, relics, achievements;
    GameContract::RejoinableLevel rejoin;
    GameContract::IPadVariables variables;
    // A session cannot work without a way to call the client, so the missing callback destroys it.
    // The same exception meets the next call, and the server's list of sessions is empty.
    EXPECT_THROW(client.session->initialize(81, GameContract::SessionCallbackPrx(), "Ada", false, variables, {},
                                            profile, characters, coins, levels, goals, unlocked, relics, rejoin,
                                            achievements, variables),
                 Ice::ObjectNotExistException);
    EXPECT_THROW(client.session->getLevels(), Ice::ObjectNotExistException);
    EXPECT_TRUE(server.instance->getSessions().empty());
}

TEST_F(SessionTest, PurchasesGrantOnlyWhatTheCatalogueSells) {
    GameContract::RelicPurchaseResultPtr relic = new GameContract::RelicPurchaseResult();
    relic->relic = "relic.fang";
    client.session->processPurchase(relic, false);
    // Buying the same relic again succeeds quietly but must not add a second entry to the unlocks
    // or to the account's purchases.
    client.session->processPurchase(relic, false);
    const Database::StringList unlocks = storedPlayer()->getUnlocks();
    EXPECT_EQ(1, std::count(unlocks.begin(), unlocks.end(), "relic.fang"));
    EXPECT_EQ(Database::StringList{"relic.fang"}, storedAccount()->getPurchasedRelics());

    // A snapshot of the database files. Comparing it after the refused purchases catches a write
    // to any of them, not just to the fields a test would think of.
    const auto before = folderContents(dir.file("serverDB"));
    std::vector<GameContract::PurchaseResultPtr> refused;
    GameContract::RelicPurchaseResultPtr unknown = new GameContract::RelicPurchaseResult();
    unknown->relic = "relic.crown"; // hidden: not for sale
    refused.push_back(unknown);
    for (Ice::Int count : {0, -3}) {
        GameContract::LivesPurchaseResultPtr lives = new GameContract::LivesPurchaseResult();
        lives->lives = count;
        refused.push_back(lives);
    }
    GameContract::CharacterPurchaseResultPtr ghost = new GameContract::CharacterPurchaseResult();
    ghost->characters = {"character.ghost"};
    refused.push_back(ghost);
    GameContract::CharacterPurchaseResultPtr owned = new GameContract::CharacterPurchaseResult();
    owned->characters = {"character.knight", "character.mage"}; // both owned
    refused.push_back(owned);
    // A restore that claims an owned relic together with another unlock must change nothing in the
    // stored data.
    GameContract::RestorePurchaseResultPtr restore = new GameContract::RestorePurchaseResult();
    restore->unlocks = {"relic.fang", "character.anything"};
    refused.push_back(restore);
    GameContract::ConsumablePurchaseResultPtr forever = new GameContract::ConsumablePurchaseResult();
    forever->consumable = "potion";
    forever->duration = -1;
    refused.push_back(forever);
    // Refusals do not throw, so the loop runs through all of them. Each passes true as the second
    // argument, and the unchanged files show that a refused purchase does not store
    // `tutorialCompleted` either.
    for (const auto& result : refused) client.session->processPurchase(result, true);
    EXPECT_EQ(before, folderContents(dir.file("serverDB")));

    GameContract::LivesPurchaseResultPtr lives = new GameContract::LivesPurchaseResult();
    lives->lives = 2;
    client.session->processPurchase(lives, true);
    // An accepted purchase adds to the starting 3 lives, giving 5, and this time the second
    // argument is stored as well.
    EXPECT_EQ(5, storedAccount()->document()["lives"].asInt());
    EXPECT_TRUE(storedAccount()->document()["tutorialCompleted"].asBool());
}

TEST_F(SessionTest, AConsumableBoughtAgainLastsLonger) {
    GameContract::ConsumablePurchaseResultPtr potion = new GameContract::ConsumablePurchaseResult();
    potion->consumable = "potion";
    potion->duration = 3600;
    client.session->processPurchase(potion, false);
    const IceUtil::Time first = storedPlayer()->getConsumables()["potion"];
    client.session->processPurchase(potion, false);
    const IceUtil::Time second = storedPlayer()->getConsumables()["potion"];
    // The second purchase extends the recorded end instead of counting from now. Counting from now
    // would put the two ends a moment apart; here they differ by exactly the bought 3600 seconds.
    EXPECT_EQ(IceUtil::Time::seconds(3600), second - first);
    EXPECT_EQ(second, storedAccount()->getPurchasedConsumables()["potion"]);
}

// The player's first hero becomes a fallen "character.mage.01".
static void fellFirstHero(const Database::PlayerHandle& player) {
    // The changes are made on a local copy, so the list must be set back for them to count. The
    // ASSERT leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop their own test too.
    std::vector<Database::PlayerCharacter> heroes = player->getCharacters();
    ASSERT_FALSE(heroes.empty());
    heroes[0].sgoId = "character.mage.01";
    heroes[0].dead = true;
    player->setCharacters(heroes);
}

// The player of this machine: the server's own lives pay for the revival of a fallen hero, and
// only a fallen one.
TEST_F(SessionTest, ALocalRevivalSpendsOneOfTheServersLives) {
    ASSERT_NO_FATAL_FAILURE(fellFirstHero(servant->getPlayer()));

    // The request names variant .02 while the fallen hero is .01; both lead to the same id through
    // `revivalId`. The revival costs one of 3 lives, and the repeat on a living hero returns false
    // and costs none.
    EXPECT_TRUE(client.session->reviveCharacter("character.mage.02")) << "any variant revives the hero";
    EXPECT_FALSE(storedPlayer()->getCharacters()[0].dead);
    EXPECT_EQ(2, storedAccount()->document()["lives"].asInt());
    EXPECT_FALSE(client.session->reviveCharacter("character.mage.01")) << "alive already";
    EXPECT_EQ(2, storedAccount()->document()["lives"].asInt());
    {
        // An id of 1000 KiB: the session's line quotes 64 bytes of it and its size.
        testsupport::ScopedLogLevel debug("com.corvane.server.session", eng::LEVEL_DEBUG);
        // The size is 1000 * 1024 = 1024000 bytes, so the expected text "(1024" matches the
        // beginning of that number. The limit of 400 on each message shows that the id is not
        // written out in full elsewhere.
        const std::string huge(1000 * 1024, 'h');
        EXPECT_FALSE(client.session->reviveCharacter(huge));
        EXPECT_TRUE(capture.contains("Attempt to revive a live character: " + huge.substr(0, 64) + "... (1024"));
        for (const std::string& line : capture.messages())
            EXPECT_LT(line.size(), 400u);
    }

    // Uses up the remaining 2 lives. The hero is alive by now, yet the answer is an exception and
    // not false, so the lives are checked before the hero's state.
    servant->adjustLives(-2);
    try {
        client.session->reviveCharacter("character.mage.01");
        ADD_FAILURE();
    } catch (const GameContract::FailureException& ex) {
        EXPECT_EQ("No lives left.", ex.reason);
    }
}

// Local play's login tells the client the lives that its revivals spend; a session through the
// router, on a server that keeps no device's count, tells none.
TEST_F(SessionTest, ALocalLoginTellsTheClientTheLivesThatRevivalsSpend) {
    EXPECT_EQ(3, client.currentVariables.lives);
    ASSERT_NO_FATAL_FAILURE(fellFirstHero(servant->getPlayer()));
    ASSERT_TRUE(client.session->reviveCharacter("character.mage.01"));
    // Initializing again on the same session sends fresh variables, which now show 3 - 1 = 2
    // lives.
    client.initialize();
    EXPECT_EQ(2, client.currentVariables.lives);

    // Without local play the client is told 0, although the account keeps its 2 lives. The 0 must
    // therefore not be read as the stored count.
    servant->setLocalPlay(false);
    client.initialize();
    EXPECT_EQ(0, client.currentVariables.lives);
    EXPECT_EQ(2, storedAccount()->document()["lives"].asInt());
}

TEST_F(SessionTest, ARevivalThroughTheRouterNeedsADevicesServer) {
    servant->setLocalPlay(false);
    try {
        client.session->reviveCharacter("character.mage");
        ADD_FAILURE();
    } catch (const GameContract::FailureException& ex) {
        EXPECT_EQ("Not connected to IOS Server.", ex.reason);
    }
    // Without a device the game's state is the server's: the client's copy changes nothing.
    GameContract::IPadVariables variables;
    // A value far from the stored 3, so that taking it over from the client would be noticed.
    variables.lives = 99;
    client.session->updatePlayer(variables);
    EXPECT_EQ(3, storedAccount()->document()["lives"].asInt());
    const GameContract::IPadVariables sync = client.session->getSyncVariables();
    EXPECT_EQ(0, sync.lives);
    EXPECT_EQ("s:42", Database::Player(sync.playerData).getUserId());
}

TEST_F(SessionTest, ResetGameKeepsOnlyWhatWasBought) {
    GameContract::RelicPurchaseResultPtr relic = new GameContract::RelicPurchaseResult();
    relic->relic = "relic.fang";
    client.session->processPurchase(relic, false);
    Database::PlayerHandle player = servant->getPlayer();
    // Only "relic.fang" was bought here. "relic.crown" and "level.castle" are unlocked without a
    // purchase and must vanish, while the two characters stay. The kept entries also keep their
    // order.
    player->setUnlocks({"character.mage", "relic.fang", "relic.crown", "level.castle", "character.knight"});
    player->setCompletedLevels({"level.meadow"});
    player->setGoals({{"level.meadow", {"g1"}}});
    std::vector<Database::PlayerCharacter> characters = player->getCharacters();
    characters[1].dead = true;
    player->setCharacters(characters);
    // Takes the 3 starting lives down to 0, so the 3 found after the reset must have been put back
    // by it.
    servant->adjustLives(-3);

    const GameContract::IPadVariables variables = client.session->resetGame();
    const Database::PlayerHandle stored = storedPlayer();
    EXPECT_EQ((Database::StringList{"character.mage", "relic.fang", "character.knight"}), stored->getUnlocks());
    EXPECT_TRUE(stored->getCompletedLevels().empty());
    EXPECT_TRUE(stored->getGoals().empty());
    for (const Database::PlayerCharacter& character : stored->getCharacters()) EXPECT_FALSE(character.dead);
    EXPECT_EQ(3, storedAccount()->document()["lives"].asInt());
    EXPECT_TRUE(servant->getLobbyState().resetPending);
    // The reply carries the record as it is after the reset, so the client can replace its own
    // copy without asking again.
    EXPECT_EQ(stored->getUnlocks(), Database::Player(variables.playerData).getUnlocks());
    // Entering a level ends the pending reset.
    bridge()->enterLevel();
    EXPECT_FALSE(servant->getLobbyState().resetPending);
}

TEST_F(SessionTest, TheForwarderRelaysRepliesAndUserExceptionsUnchanged) {
    // The forwarder is registered as an object of its own in front of the fake level manager.
    // Turning collocation optimization off sends the calls through a real connection, so requests
    // and replies are marshalled as they would be between processes.
    const GameServer::LevelManagerPrx forwarder = GameServer::LevelManagerPrx::uncheckedCast(
        server.adapter->addWithUUID(new SessionServer::CallbackForwarder(server.fakes[0]->self))
            ->ice_collocationOptimized(false));
    server.fakes[0]->rejoinable = true;
    EXPECT_TRUE(forwarder->isRejoinable("s:42", "lobby"));
    server.fakes[0]->failure = "The lobby is full";
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string levelName;
    try {
        forwarder->accept("{}", bridge(), {}, 60, "lobby", factory, token, levelName);
        ADD_FAILURE();
    } catch (const GameContract::FailureException& ex) {
        EXPECT_EQ("The lobby is full", ex.reason);
    }
    // Both calls reached the fake with their arguments intact, including the one that ended in an
    // exception.
    EXPECT_EQ((std::vector<std::string>{"isRejoinable lobby", "accept lobby 60"}), server.fakes[0]->getCalls());
}

TEST(RevivalIdTest, EveryVariantNamesTheFirst) {
    // The results follow one rule: if the last three characters begin with ".0" they are replaced
    // by ".01", otherwise ".01" is appended. So ".0x" counts as a variant, but ".12" does not and
    // becomes ".12.01". An id of fewer than three characters throws.
    const struct {
        const char* id;
        const char* expected;
    } cases[] = {
        {"character.mage.01", "character.mage.01"},
        {"character.mage.02", "character.mage.01"},
        {"character.mage.0x", "character.mage.01"},
        {"character.mage", "character.mage.01"},
        {"character.mage.12", "character.mage.12.01"},
        {"abc", "abc.01"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, SessionServer::SessionI::revivalId(c.id)) << c.id;
    EXPECT_THROW(SessionServer::SessionI::revivalId("ab"), std::out_of_range);
}

TEST_F(SessionTest, InitializeMergesTheClientsPlayerDocument) {
    Database::PlayerHandle mine = servant->getPlayer();
    std::vector<Database::PlayerCharacter> characters = mine->getCharacters();
    // Each side is ahead in one upgrade: health 3 against 1, attack 1 against 4. The merge takes
    // the higher value per field, giving 3 and 4, so neither record simply wins.
    characters[0].healthUpgrade = 3;
    characters[0].attackUpgrade = 1;
    mine->setCharacters(characters);
    mine->setHardcore(true);
    // Relics are replaced by the client's list and not united with it: "relic.old" is gone after
    // the merge.
    mine->setRelics({"relic.old"});
    // Kills take the higher count per monster: wolf 5 over 2, bat 4 over 1, and rat 1 is added
    // because the server has none. Adding the counts up would count the same kills again whenever
    // the client logs in.
    mine->setMonsterKills({{"wolf", 5}, {"bat", 1}});
    mine->setCurrencyTotal(100);

    Database::PlayerHandle theirs = Database::Player::create();
    Database::PlayerCharacter mage;
    mage.sgoId = "character.mage";
    mage.healthUpgrade = 1;
    mage.attackUpgrade = 4;
    Database::PlayerCharacter rogue;
    rogue.sgoId = "character.rogue";
    rogue.healthUpgrade = 2;
    theirs->setCharacters({mage, rogue});
    theirs->setUnlocks({"relic.fang"});
    theirs->setRelics({"relic.fang"});
    theirs->setMonsterKills({{"wolf", 2}, {"bat", 4}, {"rat", 1}});
    theirs->setCurrencyTotal(50);
    // The current amount is taken from the client's document, unlike the total, where the server's
    // 100 beats the client's 50.
    theirs->setCurrencyCurrent(7);
    theirs->setGoals({{"level.meadow", {"g2"}}});
    GameContract::IPadVariables variables;
    variables.playerData = theirs->toJSON();
    client.initialize(GameContract::ProtocolVersion, variables);

    const Database::PlayerHandle stored = storedPlayer();
    const std::vector<Database::PlayerCharacter> merged = stored->getCharacters();
    // The catalogue offers no rogue: the document's rogue is left out.
    ASSERT_EQ(2u, merged.size());
    EXPECT_EQ(3, merged[0].healthUpgrade);
    EXPECT_EQ(4, merged[0].attackUpgrade);
    EXPECT_TRUE(stored->isHardcore());
    EXPECT_EQ(Database::StringList{"relic.fang"}, stored->getRelics());
    EXPECT_EQ((Database::IntMap{{"bat", 4}, {"rat", 1}, {"wolf", 5}}), stored->getMonsterKills());
    EXPECT_EQ(100, stored->getCurrencyTotal());
    EXPECT_EQ(7, client.coins);
    EXPECT_EQ((GameContract::CompletedGoals{{"level.meadow", {"g2"}}}), client.goals);
}

TEST_F(SessionTest, AClientDocumentThatIsNoPlayerRecordIsIgnored) {
    testsupport::ScopedLogLevel warn("com.corvane.server.session", eng::LEVEL_WARN);
    const auto before = folderContents(dir.file("serverDB"));
    // Three ways to fail: text that is not JSON, JSON that is not an object, and an object whose
    // fields have the wrong types. The last one parses, so it has to be caught when the fields are
    // read.
    for (const char* document : {"not json", "[1, 2]", "{\"characters\": {\"a\": 1}, \"currencyTotal\": \"lots\"}"}) {
        GameContract::IPadVariables variables;
        variables.playerData = document;
        EXPECT_NO_THROW(client.initialize(GameContract::ProtocolVersion, variables)) << document;
        EXPECT_EQ(2u, client.characters.size()) << document;
    }
    // Initialize goes on with the stored record, and a rejected document must not leave even a
    // partly merged one in the files.
    EXPECT_EQ(before, folderContents(dir.file("serverDB")));
    EXPECT_TRUE(capture.contains("ignoring the client's player document"));
}

TEST_F(SessionTest, InitializeOffersARejoinableLobby) {
    // The level, lobby and manager recorded with the player are what initialize uses to ask
    // whether the lobby can still be rejoined.
    servant->getPlayer()->setCurrentLevel("level.meadow", "back", server.fakes[0]->self);
    server.fakes[0]->rejoinable = true;
    client.initialize();
    EXPECT_EQ("level.meadow", client.rejoin.level);
    EXPECT_EQ("back", client.rejoin.lobby);
    // The rejoinable lobby is also kept as an offer, so the client can enter it with an ordinary
    // joinLobby by its id.
    EXPECT_EQ(1u, servant->getOfferedLobbies().count("back"));

    client.session->clearRejoinableLevel();
    // The level manager is told asynchronously, and its call list already holds earlier entries,
    // so the test polls for this one among them.
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> calls = server.fakes[0]->getCalls();
        return std::find(calls.begin(), calls.end(), "clearRejoinable back") != calls.end();
    }));

    server.fakes[0]->rejoinable = false;
    client.initialize();
    EXPECT_EQ("", client.rejoin.level + client.rejoin.lobby);
}

} // namespace
