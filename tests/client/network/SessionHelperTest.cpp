// The session factory and helper over real Ice loopback: a direct login to a session manager on
// 127.0.0.1 (as the in-process server of local play serves it, without a router), its failures,
// and its teardown.
#include "NetworkFixture.h"

#include "network/SessionFactoryHelper.h"
#include "network/SessionHelper.h"
#include "network/SessionNotifications.h"

#include "../../slice/SessionTestSupport.h"
#include "support/CaptureAppender.h"
#include "support/RouterProcess.h"
#include "support/Waiting.h"

#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sessionhelpertest {

using namespace GameClient;
using networktest::RecordingCallback;
using networktest::RecordingCallbackPtr;

namespace {

typedef std::vector<std::string> Names;

// Makes a new property set on each call. Properties are held by handle, so factories given the
// same set could change each other's settings.
Ice::InitializationData quietInit() {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.Warn.Connections", "0");
    return init;
}

// Answers the timeout question normally and refuses at create, so the failure comes from the login
// itself. Its reason text is what the player is expected to see.
class RefusingManager : public GameContract::SessionManager {
public:
    Ice::Long getSessionTimeout(const Ice::Current&) override { return 60; }
    GameContract::SessionPrx create(const std::string&, const std::string&, const Ice::Current&) override {
        throw Glacier2::CannotCreateSessionException("no seat left");
    }
};

// A stub session that remembers the connection its calls arrive on: the one the session server
// calls the client back on.
class ConnectionRecordingSession : public sessiontest::StubSession {
public:
    // Pings come in on an Ice server thread while the test reads the connection from its own,
    // hence the lock. The method is const, which is why both members are mutable.
    void ice_ping(const Ice::Current& current) const override {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_connection = current.con;
    }
    Ice::ConnectionPtr connection() const {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        return m_connection;
    }

private:
    mutable std::mutex m_connectionMutex;
    mutable Ice::ConnectionPtr m_connection;
};
typedef IceUtil::Handle<ConnectionRecordingSession> ConnectionRecordingSessionPtr;

// The session manager most tests here log in to. It notes the user ids and the last session it
// made, and it can hold a login between its arrival and its answer. Ice threads run create while
// the test thread calls the rest, so the changing state is guarded by one mutex.
class RecordingManager : public GameContract::SessionManager {
public:
    explicit RecordingManager(Ice::Long timeout) : m_timeout(timeout) {}
    Ice::Long getSessionTimeout(const Ice::Current&) override { return m_timeout; }
    GameContract::SessionPrx create(const std::string& userId, const std::string&,
                                    const Ice::Current& current) override {
        {
            // The count goes up before the wait, so waitingLogin turns true once a held login has
            // arrived. When nothing is held the wait returns at once and the login passes straight
            // through.
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_waiting;
            m_changed.notify_all();
            // A minute at most: a test that stopped early never opens it.
            m_changed.wait_for(lock, testsupport::PATIENCE, [this] { return !m_held; });
            --m_waiting;
        }
        ConnectionRecordingSessionPtr session = new ConnectionRecordingSession();
        // The session gets a unique identity in the server's adapter. Tests look it up there to
        // tell whether the session still exists.
        GameContract::SessionPrx proxy = GameContract::SessionPrx::uncheckedCast(current.adapter->addWithUUID(session));
        // Locked anew, after the wait's lock was given up and the session registered: a
        // lastSession that is set means that a login got as far as having a session.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_userIds.push_back(userId);
        m_last = session;
        return proxy;
    }
    std::vector<std::string> userIds() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_userIds;
    }
    ConnectionRecordingSessionPtr lastSession() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    // Holds the answers of the logins until open: a login still under way.
    void hold() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    // Lets go of held logins; harmless when none is held, which is why TearDown can call it after
    // each test.
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // True once a login waits for its answer.
    bool waitingLogin() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting > 0;
    }

private:
    // Never changes after construction, so getSessionTimeout reads it without the lock.
    const Ice::Long m_timeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0;
    std::vector<std::string> m_userIds;
    ConnectionRecordingSessionPtr m_last;
};
typedef IceUtil::Handle<RecordingManager> RecordingManagerPtr;

// A server on loopback with a recording session manager, and a factory pointed at it. Tests that
// need other settings replace the factory and then call useLocalPlay again, since a new factory
// knows nothing of the server's port.
class DirectLogin : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new RecordingManager(sessionTimeout);
        server.add(manager, "Game/SessionManager");
        callback = new RecordingCallback();
        factory = new SessionFactoryHelper(quietInit(), callback);
        useLocalPlay(server.port());
    }
    // A login held at the server must not keep the server from ending.
    void TearDown() override { manager->open(); }

    // Sets the router identity although the fixture serves no object under it: the login has to
    // find that out and go to the session manager instead.
    void useLocalPlay(int port) {
        Ice::Identity router;
        router.name = "router";
        router.category = "Game.Glacier2";
        factory->setRouterIdentity(router);
        factory->setSecure(false);
        factory->setHost("127.0.0.1");
        factory->setPort(port);
    }

    // Long enough that the tests do not depend on repeated keep-alives: 60 seconds give a period
    // of 30.
    Ice::Long sessionTimeout = 60;
    sessiontest::Loopback server;
    RecordingManagerPtr manager;
    RecordingCallbackPtr callback;
    SessionFactoryHelperPtr factory;
};

} // namespace

TEST(SessionEndpoints, ProxyStringsFollowTheSettings) {
    // The settings are identity name, category, host, port, secure and timeout. Port 0 selects the
    // default, 4064 for ssl and 4063 for tcp, while 5000 is used as given. A timeout of 0 or -1
    // leaves out "-t", and an empty category drops the slash, giving "router" alone. The session
    // manager's identity stays the same throughout.
    const struct {
        ConnectSettings settings;
        std::string router;
        std::string sessionManager;
    } cases[] = {
        {{"router", "ProdGlacier2", "prod.example.net", 0, true, 10000},
         "\"ProdGlacier2/router\":ssl -p 4064 -h prod.example.net -t 10000",
         "\"Game/SessionManager\":ssl -p 4064 -h prod.example.net -t 10000"},
        {{"router", "Game.Glacier2", "localhost", 0, false, 0},
         "\"Game.Glacier2/router\":tcp -p 4063 -h localhost",
         "\"Game/SessionManager\":tcp -p 4063 -h localhost"},
        {{"router", "", "127.0.0.1", 5000, false, -1}, "\"router\":tcp -p 5000 -h 127.0.0.1",
         "\"Game/SessionManager\":tcp -p 5000 -h 127.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.router, routerProxyString(c.settings));
        EXPECT_EQ(c.sessionManager, sessionManagerProxyString(c.settings));
    }
    // A host that could add endpoints or options to the proxy is refused.
    for (const std::string host : {"evil -h 10.0.0.1", "a:tcp -p 1", "x\"y", "", "host@adapter"}) {
        // Everything but the host keeps its default, so the host is what causes the exception.
        ConnectSettings settings;
        settings.host = host;
        EXPECT_THROW(routerProxyString(settings), eng::IllegalArgumentException) << host;
    }
}

TEST(SessionFactory, SecureByDefaultWithAVerifiedPeerAndPlainTcpOnRequest) {
    // Starts from initialization data without properties, so the factory has to create the set
    // itself.
    SessionFactoryHelperPtr factory = new SessionFactoryHelper(Ice::InitializationData(), new RecordingCallback());
    // A handle to the factory's own set, not a copy: the setSecure calls below show through it.
    Ice::PropertiesPtr properties = factory->getInitializationData().properties;
    ASSERT_TRUE(properties);
    EXPECT_EQ("IceSSL:createIceSSL", properties->getProperty("Ice.Plugin.IceSSL"));
    EXPECT_EQ("1", properties->getProperty("IceSSL.VerifyPeer"));
    EXPECT_EQ("1", properties->getProperty("IceSSL.CheckCertName"));
    // The two ACM settings keep Ice from closing a connection for being idle, and the retry
    // setting keeps it from repeating a failed call by itself.
    EXPECT_EQ("0", properties->getProperty("Ice.ACM.Client.Timeout"));
    EXPECT_EQ("0", properties->getProperty("Ice.ACM.Client.Close"));
    EXPECT_EQ("-1", properties->getProperty("Ice.RetryIntervals"));
    EXPECT_TRUE(factory->getSecure());
    EXPECT_EQ("127.0.0.1", factory->getHost());
    EXPECT_EQ(10000, factory->getTimeout());

    factory->setSecure(false);
    // Plain TCP empties the plug-in property, so IceSSL is not loaded at all; switching back must
    // restore it.
    EXPECT_EQ("", properties->getProperty("Ice.Plugin.IceSSL"));
    factory->setSecure(true);
    EXPECT_EQ("IceSSL:createIceSSL", properties->getProperty("Ice.Plugin.IceSSL"));
}

TEST_F(DirectLogin, WithoutARouterTheLoginGoesToTheSessionManagerAndEndsOnce) {
    // No object at the router identity, then an object there that is no router.
    for (bool decoy : {false, true}) {
        SCOPED_TRACE(decoy ? "an object that is no router" : "no object");
        // The server lives through both passes, so the decoy is added in the second one and the
        // first still finds the identity empty.
        if (decoy) server.add(new sessiontest::StubSessionManager(), "Game.Glacier2/router");
        callback = new RecordingCallback();
        factory = new SessionFactoryHelper(quietInit(), callback);
        useLocalPlay(server.port());

        SessionHelperPtr helper = factory->connect("s:5", "secret");
        ASSERT_TRUE(callback->waitFor("connected"));
        EXPECT_EQ(Names({"createdCommunicator", "connected"}), callback->names());
        // Events hold a plain pointer that does not keep the helper alive; comparing it is fine
        // while this test holds the handle.
        EXPECT_EQ(helper.get(), callback->events()[1].helper);
        EXPECT_FALSE(helper->hasEnded());
        // The manager is shared by both passes and its list grows, so the latest entry is the one
        // to check.
        EXPECT_EQ("s:5", manager->userIds().back());

        // A direct connection has no category; servants never get one.
        EXPECT_EQ("", helper->categoryForClient());
        EXPECT_EQ("", helper->addServant(new sessiontest::StubSession(), "s")->ice_getIdentity().category);
        EXPECT_EQ("", helper->addServantWithoutCategory(new sessiontest::StubSession(), "v")->ice_getIdentity().category);
        // Fetched while the session is up, because the helper throws once it has ended. The
        // identity in this proxy is needed after the destroy.
        Glacier2::SessionPrx session = helper->session();
        ASSERT_TRUE(session);
        EXPECT_TRUE(server.adapter()->find(session->ice_getIdentity()));

        // Properties set on the factory later do not reach the helper made before.
        factory->getInitializationData().properties->setProperty("Thornquill.Later", "1");
        EXPECT_EQ("", helper->communicator()->getProperties()->getProperty("Thornquill.Later"));

        helper->destroy();
        helper->destroy();
        ASSERT_TRUE(callback->waitFor("disconnected"));
        // A short pause for what must not come: a second disconnected, of the second destroy.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Names({"createdCommunicator", "connected", "disconnected"}), callback->names());
        // Checked after disconnected has arrived: by then the server's session must be gone, not
        // merely the client's connection.
        EXPECT_FALSE(server.adapter()->find(session->ice_getIdentity())) << "the session was not ended";
        EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
        EXPECT_TRUE(helper->hasEnded());
        // An ended helper throws here and does not hand out a proxy or adapter of the destroyed
        // communicator.
        EXPECT_THROW(helper->session(), Glacier2::SessionNotExistException);
        EXPECT_THROW(helper->objectAdapter(), Glacier2::SessionNotExistException);
    }
}

TEST_F(DirectLogin, CallbacksComeBackOverTheConnectionTheClientOpened) {
    SessionHelperPtr helper = factory->connect("s:5", "secret");
    ASSERT_TRUE(callback->waitFor("connected"));
    sessiontest::RecordingSessionCallbackPtr recorder = new sessiontest::RecordingSessionCallback();
    // The identity "s" without a category is what the server side names below; the two must match
    // for the call to find this servant.
    helper->addServantWithoutCategory(recorder, "s");
    // The server calls back on the connection its session's calls come in on.
    helper->session()->ice_ping();
    // The ping before this made the session note its connection. Without a ping the handle could
    // still be null.
    Ice::ConnectionPtr incoming = manager->lastSession()->connection();
    ASSERT_TRUE(incoming);
    GameContract::IPadVariables pushed;
    pushed.lives = 3;
    // A proxy made from a connection sends its calls back over that connection, so the client
    // needs no listening port. The unchecked cast makes no remote call of its own.
    GameContract::SessionCallbackPrx::uncheckedCast(incoming->createProxy(Ice::stringToIdentity("s")))
        ->synchronize(pushed);
    ASSERT_TRUE(recorder->waiter.waitUntil([&] { return !recorder->synchronized.empty(); }));
    helper->destroy();
    ASSERT_TRUE(callback->waitFor("disconnected"));
}

// Destroys the helper at the one moment that is hard to hit by chance: the login has reached the
// server, and its answer is still out. The held manager fixes that moment, and the queue
// dispatcher keeps the client's calls waiting until this thread runs them.
TEST_F(DirectLogin, DestroyDuringTheLoginGivesNoConnectedThenDisconnected) {
    networktest::QueueDispatcherPtr dispatcher = new networktest::QueueDispatcher();
    Ice::InitializationData init = quietInit();
    init.dispatcher = dispatcher;
    factory = new SessionFactoryHelper(init, callback);
    useLocalPlay(server.port());

    // Held before connect, so that the server cannot answer before destroy is called.
    manager->hold();
    SessionHelperPtr helper = factory->connect("s:5", "secret");
    // The notifications and the connection's establishment run as a main thread would run them,
    // until the login waits for the server's answer: destroy comes then.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (!manager->waitingLogin()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the login never reached the server";
        // The client's progress depends on queued calls, so this loop has to keep running them;
        // merely sleeping would leave the login stuck until the deadline.
        dispatcher->runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    helper->destroy();
    EXPECT_FALSE(helper->hasEnded()) << "its login is still under way";
    // The server now accepts a login that the client has already given up. That late success must
    // lead to disconnected and not to connected.
    manager->open();
    // Goes on running queued calls while it waits, since the notification itself comes through the
    // queue. The condition is tested with the dispatcher's lock held, so it must not call the
    // dispatcher.
    ASSERT_TRUE(dispatcher->runUntil([&] {
        Names names = callback->names();
        return !names.empty() && names.back() == "disconnected";
    }));
    EXPECT_EQ(Names({"createdCommunicator", "disconnected"}), callback->names());
    // The login did reach the server before the connection was torn down.
    EXPECT_TRUE(manager->lastSession());
    EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
    EXPECT_TRUE(helper->hasEnded());
}

// The player sees a message; the game's log, which keeps Warn and above, gets one line with where
// the login went and why it failed, and never the password.
TEST_F(DirectLogin, FailedLoginsSayWhyAndLeaveNoCommunicator) {
    // Each of these servers puts a different object under the same session manager identity, so
    // they need adapters and ports of their own beside the fixture's server.
    sessiontest::Loopback refusing;
    refusing.add(new RefusingManager(), "Game/SessionManager");
    sessiontest::Loopback wrongObject;
    wrongObject.add(new sessiontest::StubSession(), "Game/SessionManager");
    // A port that was free a moment ago, so a connection to it is refused.
    const int closedPort = testsupport::freeLoopbackPort();
    const auto at = [](const std::string& host, int port) { return host + ", port " + std::to_string(port); };
    // What the game's log keeps.
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);

    // What the player reads and what the log keeps differ on purpose: three of the four cases show
    // the same general message, and the logged reason tells them apart. Only the refusal passes
    // the server's own text on to the player.
    const struct {
        const char* what;
        std::string host;
        int port;
        std::string message;
        std::string logged; // the Warn begins with it
        std::string reason; // and holds this after it
    } cases[] = {
        {"nothing listening", "127.0.0.1", closedPort, "Could not connect to server!",
         "Could not connect to the server at " + at("127.0.0.1", closedPort) + ": ", "ConnectionRefusedException"},
        {"a refusal with a reason", "127.0.0.1", refusing.port(), "no seat left",
         "The server at " + at("127.0.0.1", refusing.port()) + " refused the login: ", "no seat left"},
        {"an object that is no session manager", "127.0.0.1", wrongObject.port(), "Could not connect to server!",
         "Could not connect to the server at " + at("127.0.0.1", wrongObject.port()) + ": ",
         "the object there is no session manager"},
        {"a host that is no plain host name", "127.0.0.1 -p 1 -h evil", server.port(), "Could not connect to server!",
         "Could not connect to the server at " + at("127.0.0.1 -p 1 -h evil", server.port()) + ": ",
         "EndpointParseException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        callback = new RecordingCallback();
        factory = new SessionFactoryHelper(quietInit(), callback);
        useLocalPlay(c.port);
        factory->setHost(c.host);
        // Made anew for each case and before connect, so it holds this login's lines and none of
        // an earlier case.
        testsupport::CaptureAppender capture;
        SessionHelperPtr helper = factory->connect("s:5", "pw-5e1f0c");
        ASSERT_TRUE(callback->waitFor("connectFailed"));
        const auto events = callback->events();
        // Fatal, because the checks below index both events.
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ("createdCommunicator", events[0].name);
        EXPECT_EQ(c.message, events[1].message);
        EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
        EXPECT_TRUE(helper->hasEnded());
        EXPECT_THROW(helper->categoryForClient(), Glacier2::SessionNotExistException);

        std::vector<std::string> warned;
        // Picks the warnings that begin with the expected text; other lines may be captured too
        // and are not counted. A message shorter than the prefix does not match.
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.level == eng::LEVEL_WARN && line.message.compare(0, c.logged.size(), c.logged) == 0)
                warned.push_back(line.message);
        ASSERT_EQ(1u, warned.size()) << ::testing::PrintToString(capture.messages());
        // The search starts after the prefix, so the reason has to follow the place and cannot be
        // matched inside it.
        EXPECT_NE(std::string::npos, warned[0].find(c.reason, c.logged.size())) << warned[0];
        EXPECT_EQ(std::string::npos, warned[0].find('\n')) << warned[0];
        EXPECT_EQ(std::string::npos, warned[0].find(".cpp")) << "no source position: " << warned[0];
        // The password is an unusual string so that a hit cannot come from ordinary log text.
        EXPECT_EQ(0u, capture.count("pw-5e1f0c")) << "the password is never logged";
    }
}

TEST_F(DirectLogin, ACommunicatorThatCannotBeMadeFailsAtOnce) {
    Ice::InitializationData init = quietInit();
    // Names a plug-in library that does not exist, which makes creating the communicator fail
    // before any connection is tried.
    init.properties->setProperty("Ice.Plugin.Missing", "NoSuchLibrary:createNothing");
    factory = new SessionFactoryHelper(init, callback);
    useLocalPlay(server.port());
    SessionHelperPtr helper = factory->connect("s:5", "secret");
    // A tenth of a second instead of the usual 30: no network is involved, so the failure has to
    // be reported at once.
    ASSERT_TRUE(callback->waitFor("connectFailed", std::chrono::milliseconds(100)));
    // There was no communicator to announce, so createdCommunicator is missing here, unlike in the
    // failures after one was made.
    EXPECT_EQ(Names({"connectFailed"}), callback->names());
    EXPECT_EQ("Could not connect to server!", callback->events()[0].message);
    EXPECT_TRUE(helper->isDestroyed());
    EXPECT_TRUE(helper->hasEnded());
    // The handle is null and not a destroyed communicator, so networktest::isDestroyed, which
    // calls through the handle, cannot be used in this test.
    EXPECT_FALSE(helper->communicator());
}

TEST_F(DirectLogin, AClientWhoseSessionVanishedWhileSettingUpGetsDisconnected) {
    // Set before connect, because connected may arrive on another thread soon after. The event is
    // recorded before this throws, so "connected" still shows in the list, and the helper must
    // answer the exception with disconnected.
    callback->onConnected = [](const SessionHelperPtr&) { throw Glacier2::SessionNotExistException(); };
    SessionHelperPtr helper = factory->connect("s:5", "secret");
    ASSERT_TRUE(callback->waitFor("disconnected"));
    EXPECT_EQ(Names({"createdCommunicator", "connected", "disconnected"}), callback->names());
}

// The login goes on while the client has still to handle createdCommunicator: the client's main
// thread hands it over a frame later at the soonest, and nothing needs it done first.
TEST_F(DirectLogin, TheLoginDoesNotWaitForTheClientToHandleItsNewCommunicator) {
    // Keeps createdCommunicator back and runs every other call at once, on the thread that hands
    // it over.
    class HoldingDispatcher : public Ice::Dispatcher {
    public:
        void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr&) override {
            // The call's type tells the notification apart. It is kept under the lock, whereas
            // other calls run without it, as they may lead to further dispatches.
            if (dynamic_cast<CreatedCommunicator*>(call.get())) {
                std::lock_guard<std::mutex> lock(mutex);
                held.push_back(call);
                return;
            }
            call->run();
        }
        std::mutex mutex;
        std::vector<Ice::DispatcherCallPtr> held;
    };
    IceUtil::Handle<HoldingDispatcher> dispatcher = new HoldingDispatcher();
    Ice::InitializationData init = quietInit();
    init.dispatcher = dispatcher;
    factory = new SessionFactoryHelper(init, callback);
    useLocalPlay(server.port());

    SessionHelperPtr helper = factory->connect("s:5", "secret");
    ASSERT_TRUE(callback->waitFor("connected"));
    // The login is complete and the first notification is still held, so "connected" stands alone.
    EXPECT_EQ(Names({"connected"}), callback->names());
    std::vector<Ice::DispatcherCallPtr> held;
    {
        // The held calls are taken out under the lock and run after it is released.
        std::lock_guard<std::mutex> lock(dispatcher->mutex);
        held.swap(dispatcher->held);
    }
    ASSERT_EQ(1u, held.size());
    // Delivered late, after connected; the helper must still take its destroy normally afterwards.
    held[0]->run();
    helper->destroy();
    ASSERT_TRUE(callback->waitFor("disconnected"));
}

} // namespace sessionhelpertest
