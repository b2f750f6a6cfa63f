// A client logging in without a router and talking to a stub session over
// loopback: the version check, the session callback with class-carrying
// parameters, and how declared and undeclared exceptions reach the caller.
#include "SessionTestSupport.h"

#include <GameContract/SessionLogin.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace GameContract;
using sessiontest::Loopback;

namespace {

// Each test gets its own stub server and a separate client communicator, so calls really cross a
// TCP connection. The destructor body destroys the client, and with it any callback adapter,
// before the members go; the server goes after that, when its Loopback member is destroyed.
class SessionLoopback : public ::testing::Test {
protected:
    SessionLoopback() : client(sessiontest::makeCommunicator()) {
        manager = new sessiontest::StubSessionManager(60);
        // The manager has to be registered before a test logs in, since a request for an identity
        // the adapter doesn't hold is answered with an error.
        server.add(manager, SessionManagerIdentity);
        endpoint.host = "127.0.0.1";
        // The server listens on a port picked by the system, so the number can only be read once
        // the adapter exists. The member order ensures that: server is constructed before this
        // body runs.
        endpoint.port = server.port();
        endpoint.timeoutMs = 5000;
    }
    ~SessionLoopback() override { client->destroy(); }

    // A session with its callback "s" registered on a client adapter.
    SessionPrx startSession(SessionCallbackPrx& callbackProxy) {
        SessionLogin login = loginSession(client, endpoint, "s:76561197960287930", "");
        // Port 0 again lets the system choose, so tests running side by side don't collide.
        callbacks = client->createObjectAdapterWithEndpoints("Callbacks", "tcp -h 127.0.0.1 -p 0");
        recorder = new sessiontest::RecordingSessionCallback();
        // The identity comes from the login, because behind a router it would need a category as
        // well. uncheckedCast makes no remote call, which matters here as the adapter is not
        // active yet.
        callbackProxy = SessionCallbackPrx::uncheckedCast(callbacks->add(recorder, login.sessionCallbackIdentity()));
        // Activated only after the servant is added, so no callback can arrive and find nothing
        // registered.
        callbacks->activate();
        return login.session;
    }

    Loopback server{"Sessions"};
    Ice::CommunicatorPtr client;
    sessiontest::StubSessionManagerPtr manager;
    SessionEndpoint endpoint;
    // Both this and the recorder stay null until startSession has run; tests that only log in
    // never set them.
    Ice::ObjectAdapterPtr callbacks;
    sessiontest::RecordingSessionCallbackPtr recorder;
};

// Outputs of Session::initialize.
struct Initialized {
    PlayerProfile profile;
    CharacterDescSeq characters;
    Ice::Int coins = 0;
    UnlockedLevels levels;
    CompletedGoals goals;
    StringSeq unlockedRelics, selectedRelics, achievements;
    RejoinableLevel rejoinable;
    IPadVariables variables;
};

// Gathers the many output parameters into one value. If the call throws, the exception passes
// straight through and no result is returned. The stub reads only the version, the callback and
// the name, so the other inputs can be empty.
Initialized initialize(const SessionPrx& session, Ice::Int version, const SessionCallbackPrx& callback) {
    Initialized r;
    session->initialize(version, callback, "Tamsin", false, IPadVariables(), StringSeq(), r.profile, r.characters,
                        r.coins, r.levels, r.goals, r.unlockedRelics, r.selectedRelics, r.rejoinable, r.achievements,
                        r.variables);
    return r;
}

} // namespace

TEST_F(SessionLoopback, LogsInThroughTheSessionManagerWhenThereIsNoRouter) {
    SessionLogin login = loginSession(client, endpoint, "s:76561197960287930", "");
    EXPECT_FALSE(login.router);
    ASSERT_TRUE(login.session);
    // The 60 is the value given to the StubSessionManager constructor, fetched over the wire
    // through getSessionTimeout.
    EXPECT_EQ(60, login.sessionTimeoutSeconds);
    // A keep-alive every 30 seconds reaches the session well before its 60 seconds run out.
    EXPECT_EQ(30, keepAlivePeriodSeconds(login.sessionTimeoutSeconds));
    // Without a router there is no category to route by, so the callback identity is told apart by
    // its name alone.
    EXPECT_EQ("", login.callbackCategory);
    EXPECT_EQ(SessionCallbackName, login.sessionCallbackIdentity().name);
    // Comparing the whole list also proves that create ran exactly once and got the user ID
    // unchanged.
    EXPECT_EQ(std::vector<std::string>{"s:76561197960287930"}, manager->userIds());
    EXPECT_NO_THROW(login.session->ice_ping());
    EXPECT_TRUE(login.session->ice_isA("::Glacier2::Session"));
}

TEST_F(SessionLoopback, InitializeAcceptsOnlyTheCurrentProtocolVersion) {
    SessionCallbackPrx callback;
    SessionPrx session = startSession(callback);
    // With version 81 accepted below, this tries 80, 82 and 0: both neighbours and an unset value.
    // The same session is used throughout, so a refusal must leave it usable.
    for (Ice::Int version : {ProtocolVersion - 1, ProtocolVersion + 1, 0}) {
        EXPECT_THROW(initialize(session, version, callback), IncompatibleVersionException) << version;
    }
    // The stub checks the version before it stores anything, so the callback must still be null
    // after three refusals.
    EXPECT_FALSE(manager->lastSession()->callback()) << "a refused start keeps no callback";

    // The literal 81 pins the protocol number: a change to ProtocolVersion makes this call throw
    // until the test is changed on purpose too.
    Initialized r = initialize(session, 81, callback);
    EXPECT_EQ("Tamsin", r.profile.userName);
    EXPECT_EQ("avatar.owl", r.profile.avatar);
    EXPECT_EQ(120, r.coins);
    EXPECT_EQ(sessiontest::sampleCharacters(), r.characters);
    EXPECT_EQ((StringSeq{"level.crypt", "level.marsh"}), r.levels.levels);
    EXPECT_TRUE(r.levels.hardcore);
    // The index operator inserts an empty entry for a missing key, so a lost goal shows up as a
    // failed comparison, not as a crash.
    EXPECT_EQ((StringSeq{"goal.crypt.speed"}), r.goals["crypt"]);
    EXPECT_EQ("", r.rejoinable.level);
    EXPECT_EQ("", r.rejoinable.lobby);
    EXPECT_EQ(3, r.variables.lives);
    EXPECT_TRUE(r.variables.catalogue.empty());
    // Only the identities are compared, since that is the part of the proxy that selects the
    // recorder on the client's adapter.
    EXPECT_EQ(callback->ice_getIdentity(), manager->lastSession()->callback()->ice_getIdentity());
}

TEST_F(SessionLoopback, SessionCallbackCarriesCatalogueAndEndOfLevelIntact) {
    SessionCallbackPrx callback;
    SessionPrx session = startSession(callback);
    initialize(session, ProtocolVersion, callback);
    // The server calls its clients oneway, as the session server does.
    SessionCallbackPrx toClient = SessionCallbackPrx::uncheckedCast(manager->lastSession()->callback()->ice_oneway());

    // Neighbouring numbers differ (900, 7, 3, 2), so fields that swapped places on the way would
    // be noticed.
    CharacterPurchaseInfoPtr bundle = new CharacterPurchaseInfo();
    bundle->id = "store.heroes.pair";
    bundle->listed = true;
    bundle->price = 900;
    bundle->extra = 7;
    bundle->sortOrder = 3;
    bundle->featured = 2;
    bundle->title = "Two Heroes";
    bundle->description = "A knight and a mage";
    bundle->detail = "";
    bundle->iconName = "icon.pair";
    bundle->characters = {"character.knight.01", "character.mage.01"};
    // A second class derived from the same base. Sharing one sequence with the bundle, it shows
    // that each element keeps its own type.
    RelicPurchaseInfoPtr relic = new RelicPurchaseInfo();
    relic->id = "store.relic.amber";
    relic->listed = false;
    relic->price = 150;
    relic->extra = 0;
    relic->sortOrder = 0;
    relic->featured = 0;
    relic->relic = "relic.amber";
    IPadVariables variables;
    variables.lives = 4;
    variables.coins = 250;
    variables.restoreLevel = "level.crypt";
    variables.playerData = "{\"userId\":\"s:76561197960287930\"}";
    ConsumableTime boost;
    boost.consumable = "consumable.xp";
    boost.expiry = 1893456000;
    variables.consumables = {boost};
    variables.purchasedRelics = {"relic.amber"};
    // The sequence holds handles to the base class; the derived parts survive only if Ice sends
    // and rebuilds the real type of each element.
    variables.catalogue = {bundle, relic};
    variables.tutorialCoinsPending = true;
    variables.tutorialCompleted = false;
    toClient->synchronize(variables);

    LevelStatsPtr stats = new LevelStats();
    stats->players = {"s:76561197960287930"};
    stats->statNames = {"kills", "deaths"};
    // One row per player and one column per name in statNames: the single player has 12 kills and
    // 1 death.
    stats->statValues = {{12, 1}};
    stats->value1 = 9;
    stats->value2 = 0;
    stats->value3 = 0;
    stats->value4 = 0;
    RewardInfoPtr reward = new RewardInfo();
    reward->playerId = "s:76561197960287930";
    reward->source = "goal.crypt.speed";
    reward->xp = 100;
    reward->coins = 40;
    reward->lives = 0;
    GoalInfoPtr goal = new GoalInfo();
    goal->id = "goal.crypt.speed";
    goal->completed = true;
    goal->failed = false;
    goal->flag3 = false;
    goal->flag4 = false;
    goal->progress = 3;
    goal->total = 3;
    LevelGoals goals;
    // Goals are grouped by player ID, the same ID used in the statistics and the reward.
    goals["s:76561197960287930"] = {goal};
    toClient->endLevel("marsh", stats, RewardInfoSeq{reward}, goals);
    toClient->moveToLobby("lobby-7");

    // Oneway calls return before the client has handled them, so the test has to wait for all
    // three. A false result means the time ran out.
    ASSERT_TRUE(recorder->waiter.waitUntil([&] { return recorder->calls.size() >= 3; }));
    // waitUntil gives up the lock when it returns. It is taken again and kept to the end of the
    // test, because Ice threads write to the recorder's vectors.
    std::unique_lock<std::mutex> held = recorder->waiter.lock();
    // The comparison covers the order of arrival as well as the names.
    EXPECT_EQ((std::vector<std::string>{"synchronize", "endLevel", "moveToLobby lobby-7"}), recorder->calls);

    const IPadVariables& got = recorder->synchronized.at(0);
    EXPECT_EQ(4, got.lives);
    EXPECT_EQ(variables.playerData, got.playerData);
    // A fatal check on the size comes first, as indexing an empty vector in the next step would be
    // undefined.
    ASSERT_EQ(1u, got.consumables.size());
    EXPECT_EQ(1893456000, got.consumables[0].expiry);
    EXPECT_TRUE(got.tutorialCoinsPending);
    ASSERT_EQ(2u, got.catalogue.size());
    // dynamicCast gives a null handle if the element arrived as the plain base class, which the
    // assertion below turns into a clear failure.
    CharacterPurchaseInfoPtr gotBundle = CharacterPurchaseInfoPtr::dynamicCast(got.catalogue[0]);
    ASSERT_TRUE(gotBundle) << "the derived slice was lost";
    EXPECT_EQ("store.heroes.pair", gotBundle->id);
    EXPECT_EQ(900, gotBundle->price);
    EXPECT_EQ(7, gotBundle->extra);
    EXPECT_EQ(2, gotBundle->featured);
    EXPECT_EQ("Two Heroes", gotBundle->title);
    EXPECT_EQ(bundle->characters, gotBundle->characters);
    RelicPurchaseInfoPtr gotRelic = RelicPurchaseInfoPtr::dynamicCast(got.catalogue[1]);
    ASSERT_TRUE(gotRelic);
    EXPECT_FALSE(gotRelic->listed);
    EXPECT_EQ("relic.amber", gotRelic->relic);

    const sessiontest::RecordingSessionCallback::EndLevel& ended = recorder->endedLevels.at(0);
    EXPECT_EQ("marsh", ended.nextLevel);
    ASSERT_TRUE(ended.stats);
    EXPECT_EQ(stats->statNames, ended.stats->statNames);
    EXPECT_EQ(stats->statValues, ended.stats->statValues);
    EXPECT_EQ(9, ended.stats->value1);
    ASSERT_EQ(1u, ended.rewards.size());
    EXPECT_EQ(40, ended.rewards[0]->coins);
    EXPECT_EQ("goal.crypt.speed", ended.rewards[0]->source);
    // Checked first because at() throws for a missing key, which would hide the actual reason for
    // the failure.
    ASSERT_EQ(1u, ended.goals.count("s:76561197960287930"));
    const GoalInfoSeq& gotGoals = ended.goals.at("s:76561197960287930");
    ASSERT_EQ(1u, gotGoals.size());
    EXPECT_EQ("goal.crypt.speed", gotGoals[0]->id);
    EXPECT_TRUE(gotGoals[0]->completed);
    EXPECT_EQ(3, gotGoals[0]->progress);
}

TEST_F(SessionLoopback, DeclaredExceptionsKeepTheirTypeAndUndeclaredOnesDoNot) {
    SessionCallbackPrx callback;
    SessionPrx session = startSession(callback);
    try {
        // The stub refuses every friend chat and puts the friend ID it was given into the
        // exception, so both fields can be checked after the trip.
        session->friendChat("s:5", "hello");
        FAIL() << "friendChat was not refused";
    } catch (const FriendChatException& ex) {
        EXPECT_EQ("s:5", ex.playerId);
        EXPECT_EQ("is offline", ex.message);
    }
    try {
        LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        session->joinLobby("gone", factory, token);
        FAIL() << "joinLobby was not refused";
    } catch (const FailureException& ex) {
        EXPECT_EQ("The lobby no longer exists", ex.reason);
    }
    // The stub sells only "relic.amber" and answers any other item with this declared exception.
    EXPECT_THROW(session->purchase(IPadVariables(), "store.unknown"), UnknownPurchaseException);
    // purchaseCoins declares only FailureException.
    CoinPurchase pack;
    pack.productId = "coins.small";
    pack.value1 = 0;
    pack.value2 = 0;
    // The stub raises InsufficientFundsException. As the operation doesn't declare it, Ice
    // replaces it with UnknownUserException and the caller loses the original type.
    EXPECT_THROW(session->purchaseCoins(pack), Ice::UnknownUserException);

    // The declared result is the base class handle, so the cast below also shows that return
    // values keep their derived type.
    PurchaseResultPtr result = session->purchase(IPadVariables(), "relic.amber");
    RelicPurchaseResultPtr relic = RelicPurchaseResultPtr::dynamicCast(result);
    ASSERT_TRUE(relic);
    EXPECT_EQ("relic.amber", relic->relic);
    EXPECT_EQ(-5, relic->coins);
}

TEST_F(SessionLoopback, LoginFailsWhenTheManagerRefusesOrIsNoSessionManager) {
    // The stub manager refuses "s:0" with an empty reason. A try block is used instead of
    // EXPECT_THROW so that the reason can be read.
    try {
        loginSession(client, endpoint, "s:0", "");
        FAIL() << "login was not refused";
    } catch (const Glacier2::CannotCreateSessionException& ex) {
        EXPECT_EQ("", ex.reason);
    }

    Loopback other("NotSessions");
    // A servant of another type sits under the identity the login asks for. The object exists, so
    // the login has to notice that it is no session manager.
    other.add(new sessiontest::StubLobbyFactory(), SessionManagerIdentity);
    SessionEndpoint wrong = endpoint;
    wrong.port = other.port();
    EXPECT_THROW(loginSession(client, wrong, "s:1", ""), Glacier2::CannotCreateSessionException);
}

TEST_F(SessionLoopback, LoginFailsWhenNothingListens) {
    // A port that was free a moment ago; nothing listens on it now.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroing the structure leaves the port at 0, which asks the system for a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    socklen_t length = sizeof(address);
    // bind doesn't report the port it chose, so it has to be read back while the socket is still
    // open.
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
    close(fd);
    SessionEndpoint closed = endpoint;
    // The port is stored in network byte order and must be converted before it goes into the
    // endpoint.
    closed.port = ntohs(address.sin_port);
    // The loopback interface refuses a port without a listener at once, so this must not surface
    // as a timeout.
    EXPECT_THROW(loginSession(client, closed, "s:1", ""), Ice::ConnectionRefusedException);
}
