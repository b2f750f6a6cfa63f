// The client session over the connection layer: inactivity, the lobby's join chain and its
// keep-alive, levels entered and left, and how each way of ending shows itself.
#include "SessionFixture.h"

#include "support/CaptureAppender.h"

using namespace sessiontest;

namespace {

// Drives a logged-in session through a lobby and a level by calls and by tick(), whose argument is
// the time that has passed, so timeouts are tested without waiting for them. Joining yields a
// factory proxy and a ticket, the factory creates the lobby, and a launch of that lobby allows one
// level to be entered. Endings are read from the log as "sessionLost", a flag and the message.
// While a level exists, an ending waits until a tick has removed the level, which is why those
// tests tick before they pump.
const Ice::ByteSeq TICKET = {7, 1, 9};

// The join answer: the lobby factory and the ticket for it.
Script joinAnswer(Servers& servers) {
    return answer([&servers](Ice::OutputStream& out) {
        // The proxy comes first and the ticket second; the client reads them in this order and
        // passes the ticket on to the factory's create.
        out.write(servers.factoryProxy);
        out.write(TICKET);
    });
}

class SessionTest : public SessionFixture {
protected:
    // joinLevel through to the lobby.
    void joinLobby() {
        servers.session->script("joinLevel", joinAnswer(servers));
        session->joinLevel("level.t1.p1.q1", true, false, "");
        ASSERT_TRUE(pumpUntil([this] { return bool(session->getLobby()); })) << "no lobby";
    }
    // A launched level of this client's lobby.
    void enterLevel() {
        joinLobby();
        // Must come before enterLevel(): without a launch by this client the session ignores the
        // call and no level is made.
        session->getLobby()->launch();
        // The unchecked cast contacts no server, so a proxy to an address where nothing needs to
        // listen is enough.
        session->enterLevel(GameContract::LevelFacadePrx::uncheckedCast(
            servers.communicator->stringToProxy("facade:tcp -h 127.0.0.1 -p 1")));
        ASSERT_TRUE(session->getLevel());
    }
};

TEST_F(SessionTest, TheSessionCallbackIsSInTheClientsCategory) {
    login();
    EXPECT_EQ("s", session->getCallbackProxy()->ice_getIdentity().name);
    EXPECT_EQ(helper->categoryForClient(), session->getCallbackProxy()->ice_getIdentity().category);
}

TEST_F(SessionTest, IdleTimeEqualToTheLimitKeepsTheSessionAndBeyondItEndsItOnce) {
    // With a limit of 2, two ticks of 1 reach exactly 2 and the session stays. After the reset a
    // tick of 2 reaches the limit again, the next 0.5 passes it at 2.5, and the last tick at 3
    // must not end the session a second time.
    login("idleTimeout=2\n");
    session->tick(1.0f);
    session->tick(1.0f);
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));

    session->resetIdleTime();
    session->tick(2.0f);
    pumpFor(50);
    EXPECT_EQ(0, events->count("disconnected")) << "input resets the idle time";

    session->tick(0.5f);
    session->tick(0.5f);
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    pumpFor(100);
    EXPECT_EQ(1, log.count("sessionLost 1|You were inactive for too long.\nPlease reconnect to continue playing."));
    EXPECT_EQ(1, events->count("disconnected"));
}

TEST_F(SessionTest, JoiningALevelPingsTheFactoryAttachesTheAdapterCreatesTheLobbyAndKeepsItAlive) {
    login();
    // The lobby's server calls the client back over the factory's connection before it answers.
    ScriptedServantPtr observer = new ScriptedServant;
    helper->addServantWithoutCategory(observer, "v");
    servers.factory->script("create", [this](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                             const Ice::Current& current) {
        try {
            // Calls back over the connection the client opened. This works only if the client has
            // already attached its adapter to that connection before it calls create.
            current.con->createProxy(Ice::stringToIdentity("v"))->ice_ping();
        } catch (const Ice::Exception&) {
        }
        // Answered even when the ping has failed, so the join still completes and the fault shows
        // as a count of 0 for the observer.
        answer([this](Ice::OutputStream& out) { out.write(servers.lobbyProxy); })(cb, {}, current);
    });

    joinLobby();
    // The order matters as well as the calls: the ping opens the connection, which the adapter
    // needs before create is sent.
    EXPECT_EQ((std::vector<std::string>{"ice_ping", "create"}), servers.factory->all());
    const std::vector<Ice::Byte> createInput = servers.factory->input("create");
    Ice::InputStream in(servers.communicator, createInput);
    // Undoes the request's encoding: the parameters lie in an encapsulation, and the ticket is
    // read as the first of them.
    in.startEncapsulation();
    Ice::ByteSeq ticket;
    in.read(ticket);
    EXPECT_EQ(TICKET, ticket);
    EXPECT_EQ(1, observer->count("ice_ping")) << "the adapter serves the factory's connection";

    EXPECT_TRUE(session->isInLobby());
    EXPECT_EQ("lobby", session->getKeepAliveProxy()->ice_getIdentity().name);
    EXPECT_FALSE(session->getKeepAliveProxy()->ice_getRouter());
    // Ice proxy timeouts are in milliseconds, so a keep-alive call gets ten seconds.
    EXPECT_EQ(10000, *session->getKeepAliveProxy()->ice_getTimeout());
    EXPECT_TRUE(client->menu->lobbyRevealed);
    EXPECT_TRUE(log.has("hideTabContent"));

    // The first ping 30 s after the lobby was made: not when the timer reaches 0, but below it.
    session->tick(20.0f);
    // 20 and 10 bring the 30 s timer to exactly 0, which sends nothing yet; the 0.5 that follows
    // takes it below and sends the first ping.
    session->tick(10.0f);
    pumpFor(100);
    EXPECT_EQ(0, servers.lobby->count("ice_ping"));
    session->tick(0.5f);
    ASSERT_TRUE(pumpUntil([this] { return servers.lobby->count("ice_ping") == 1; }));
    // The timer has started again: 29.5 s after the first ping there is still no second one, and
    // one more second brings it.
    session->tick(29.5f);
    pumpFor(100);
    EXPECT_EQ(1, servers.lobby->count("ice_ping"));
    session->tick(1.0f);
    EXPECT_TRUE(pumpUntil([this] { return servers.lobby->count("ice_ping") == 2; }));
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(SessionTest, WithoutALobbyNothingIsPinged) {
    login();
    // Adds up to 80 s, more than two keep-alive periods, while each single tick stays short of
    // one.
    for (int i = 0; i < 4; ++i) session->tick(20.0f);
    pumpFor(100);
    EXPECT_EQ(0, servers.lobby->count("ice_ping"));
    EXPECT_EQ(0, servers.factory->count("ice_ping"));
}

TEST_F(SessionTest, AFailedJoinIsShownAndTheSessionGoesOn) {
    login();
    servers.session->script("joinLevel", refuse(failure("level is full")));
    session->joinLevel("level.t1.p1.q1", true, false, "");
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("menuMessage"); }));
    EXPECT_TRUE(log.has("menuMessage Error|Failed to join level|level is full|main"));
    EXPECT_FALSE(session->getLobby());
    // A refused join brings no factory proxy, so the chain stops before its first step.
    EXPECT_EQ(0, servers.factory->count("ice_ping"));

    servers.session->script("getLevels", answer([](Ice::OutputStream& out) { out.write(GameContract::UnlockedLevels()); }));
    session->getLevels();
    EXPECT_TRUE(pumpUntil([this] { return log.hasPrefix("setLevels"); }));
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(SessionTest, AServerFailureOfARequestWithoutItsOwnHandlingEndsTheSessionWithOneNetworkError) {
    login();
    testsupport::CaptureAppender capture;
    // The same kind of failure that joinLevel survives is fatal here, because getLevels has no
    // handling of its own. The player sees the general network text, not "database down".
    servers.session->script("getLevels", refuse(failure("database down")));
    session->getLevels();
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    pumpFor(100);
    EXPECT_EQ(1, log.count("sessionLost 1|You experienced a networking error."));
    EXPECT_FALSE(log.hasPrefix("setLevels"));
    EXPECT_EQ(1u, capture.count("network error"));
}

TEST_F(SessionTest, TheServersLoggedOutNoticeKeepsItsMessageOverALaterNetworkError) {
    login();
    testsupport::CaptureAppender capture;
    // The order is the point: the first reason is kept, so the connection error that follows does
    // not replace the message.
    session->loggedOut();
    session->networkError(Ice::ConnectionLostException(__FILE__, __LINE__));
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    EXPECT_TRUE(log.has("sessionLost 1|Your account just logged into\nour game from another device."));
    // The loss is logged once, by the client with the message it shows; the notice adds no Error.
    for (const testsupport::CapturedLine& line : capture.lines())
        EXPECT_NE(eng::LEVEL_ERROR, line.level) << line.message;
}

TEST_F(SessionTest, ANetworkErrorWhileLoggingOutIsNeitherLoggedNorShown) {
    login();
    testsupport::CaptureAppender capture;
    session->logout();
    // Arrives once the logout has begun, so it counts as part of it: the flag is 0, the message is
    // empty and no network error is logged.
    session->networkError(Ice::ConnectionLostException(__FILE__, __LINE__));
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    EXPECT_TRUE(log.has("sessionLost 0|"));
    EXPECT_TRUE(log.has("clearPresence"));
    EXPECT_TRUE(log.has("stopCollocatedServer"));
    EXPECT_TRUE(session->getNetworkStats()->isLoading());
    EXPECT_EQ(0u, capture.count("network error"));
}

TEST_F(SessionTest, LogoutInALevelWaitsForTheLevelsEndAndDoesNotShowTheMenus) {
    login();
    enterLevel();
    EXPECT_TRUE(log.has("setLoadingAdapter panel"));
    EXPECT_TRUE(log.has("level enter facade"));
    EXPECT_EQ(session->getLevel(), session->getObjectFactory()->getLevel());

    // Only asks the level to end. The session keeps it, and puts the rest of the logout aside,
    // until the next tick.
    session->logout();
    EXPECT_TRUE(log.has("level destroy"));
    EXPECT_FALSE(log.has("clearPresence")) << "the logout waits for the level";

    // This tick clears the level from the session and the object factory, drops the keep-alive
    // proxy and restores the resources. The logout itself is still to come.
    session->tick(0.02f);
    EXPECT_FALSE(session->getLevel());
    EXPECT_FALSE(session->getObjectFactory()->getLevel());
    EXPECT_FALSE(session->getKeepAliveProxy());
    EXPECT_TRUE(log.has("restoreResourceSnapshot"));
    EXPECT_TRUE(log.has("returnToMenus"));
    EXPECT_FALSE(session->isLeavingLevel());
    EXPECT_FALSE(log.has("clearPresence")) << "the logout runs again on the next frame";

    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    EXPECT_TRUE(log.has("clearPresence"));
    EXPECT_TRUE(log.has("sessionLost 0|"));
}

TEST_F(SessionTest, OnlyTheLastOfTwoEndsWaitingForALevelRuns) {
    login();
    enterLevel();
    session->logout();
    // There is room for one waiting end, so this one takes the logout's place. The flag stays 0
    // because the logout had already begun.
    session->disconnected();
    session->tick(0.02f);
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    EXPECT_TRUE(log.has("sessionLost 0|"));
    EXPECT_FALSE(log.has("stopCollocatedServer")) << "the logout's task was replaced";
}

TEST_F(SessionTest, OnlyALaunchOfThisClientOrACheckpointReloadMakesALevel) {
    login();
    const GameContract::LevelFacadePrx facade =
        GameContract::LevelFacadePrx::uncheckedCast(servers.communicator->stringToProxy("facade:tcp -h 127.0.0.1 -p 1"));
    {
        testsupport::CaptureAppender capture;
        session->enterLevel(facade);
        EXPECT_TRUE(capture.contains("enterLevel called with no lobby"));
    }
    joinLobby();
    // A lobby alone is not enough: the call is ignored until launch() has been called on it.
    session->enterLevel(facade);
    EXPECT_FALSE(session->getLevel()) << "a launch notice without this client's launch";

    session->getLobby()->launch();
    session->enterLevel(facade);
    ASSERT_TRUE(session->getLevel());
    // One launch allows one level, so this repeated notice must leave the count of entered levels
    // at 1.
    session->enterLevel(facade);
    EXPECT_EQ(1, log.count("level enter facade")) << "the launch is consumed";

    // A checkpoint reload: the level goes without the menus, the next one comes without a launch.
    session->setReloading(true);
    session->getLevel()->destroy();
    session->tick(0.02f);
    EXPECT_FALSE(log.has("returnToMenus"));
    EXPECT_FALSE(log.has("restoreResourceSnapshot"));
    session->enterLevel(facade);
    EXPECT_TRUE(session->getLevel());
    EXPECT_EQ(2, log.count("level enter facade"));
}

TEST_F(SessionTest, TheLobbyTimerCountsDownToZeroAndStaysThere) {
    login();
    session->setLobbyTimer(1.0f);
    session->tick(0.75f);
    EXPECT_FLOAT_EQ(0.25f, session->getLobbyTimer());
    // 0.25 less 0.5 would be -0.25; the timer stops at 0 instead, and the tick after it changes
    // nothing.
    session->tick(0.5f);
    EXPECT_EQ(0.0f, session->getLobbyTimer());
    session->tick(0.5f);
    EXPECT_EQ(0.0f, session->getLobbyTimer());
}

TEST_F(SessionTest, TheLobbysLevelIsPublishedOnlyOnline) {
    login();
    // Offline the level is still stored and can be read back; only the presence is left out.
    session->setLobbyLevel("t1.p1.q1");
    EXPECT_EQ("t1.p1.q1", session->getLobbyLevel());
    EXPECT_FALSE(log.hasPrefix("setLobbyPresence"));
    client->online = true;
    session->setLobbyLevel("t1.p1.q2");
    EXPECT_TRUE(log.has("setLobbyPresence Title of t1.p1.q2"));
}

TEST_F(SessionTest, RevealingShowsTheLobbyOnceItExists) {
    login();
    servers.session->script("joinLobby", joinAnswer(servers));
    // Joined with false, the lobby exists but stays hidden until revealLobby() is called.
    session->joinLobby("lobby-1", false);
    ASSERT_TRUE(pumpUntil([this] { return bool(session->getLobby()); }));
    EXPECT_FALSE(client->menu->lobbyRevealed);
    EXPECT_FALSE(log.has("showLobby"));
    session->revealLobby();
    // The second call has no effect, so the lobby is shown once.
    session->revealLobby();
    EXPECT_EQ(1, log.count("showLobby"));
    EXPECT_TRUE(log.has("currentPanel main"));
}

} // namespace
