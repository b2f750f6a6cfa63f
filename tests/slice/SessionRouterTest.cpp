// Logging in through a real Glacier2 router: the test starts the router on
// 127.0.0.1 with a permissions verifier and a session manager of its own, and
// stops it again.
#include "SessionTestSupport.h"
#include "support/RouterProcess.h"
#include "support/TempDir.h"

#include <GameContract/SessionLogin.h>
#include <GameServer/Session.h>
#include <Glacier2/PermissionsVerifier.h>
#include <Ice/UUID.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace GameContract;
using testsupport::RouterProcess;

namespace sessionroutertest {

namespace {

// Decides who may pass the router before any session is created. The reason it fills in is what
// the refused client finds in its PermissionDeniedException.
class Verifier : public Glacier2::PermissionsVerifier {
public:
    explicit Verifier(const std::string& secret) : m_secret(secret) {}
    bool checkPermissions(const std::string& userId, const std::string& password, std::string& reason,
                          const Ice::Current&) const override {
        // The secret is checked before the user, so "s:7" with a wrong secret hears "wrong secret"
        // and not "not invited".
        if (password != m_secret) {
            reason = "wrong secret";
            return false;
        }
        if (userId == "s:7") {
            reason = "not invited";
            return false;
        }
        return true;
    }

private:
    std::string m_secret;
};

// A router session that is not a game session.
class PlainSession : public Glacier2::Session {
public:
    // Removing the servant under the identity it was called by makes later calls to this session
    // fail as calls to a missing object.
    void destroy(const Ice::Current& current) override { current.adapter->remove(current.id); }
};

// The session manager the router creates sessions through.
class RouterSessions : public GameServer::SessionManager {
public:
    // The user ID selects the outcome: "s:13" is refused, "s:21" gets a session of the wrong type,
    // and every other ID gets a stub game session.
    Glacier2::SessionPrx create(const std::string& userId, const Glacier2::SessionControlPrx&,
                                const Ice::Current& current) override {
        // By now the verifier has accepted the user, so the client sees a different exception type
        // from the one for a failed permission check.
        if (userId == "s:13") throw Glacier2::CannotCreateSessionException("no seat for " + userId);
        if (userId == "s:21") {
            return Glacier2::SessionPrx::uncheckedCast(current.adapter->addWithUUID(new PlainSession()));
        }
        sessiontest::StubSessionPtr session = new sessiontest::StubSession();
        Ice::Identity id;
        // A fresh UUID for each login lets the same user log in twice without a clash of
        // identities in the adapter.
        id.name = Ice::generateUUID();
        Glacier2::SessionPrx proxy = Glacier2::SessionPrx::uncheckedCast(current.adapter->add(session, id));
        // Creation runs on an Ice thread while a test may be looking up a session, so the map is
        // guarded. The adapter does its own locking and needs none here.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second login by the same user replaces the entry; the earlier servant stays in the
        // adapter until it is destroyed.
        m_sessions[userId] = session;
        return proxy;
    }

    sessiontest::StubSessionPtr session(const std::string& userId) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // For an unknown user the index operator inserts and returns a null handle, so callers
        // have to check the result.
        return m_sessions[userId];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, sessiontest::StubSessionPtr> m_sessions;
};
typedef IceUtil::Handle<RouterSessions> RouterSessionsPtr;

// One backend and one router process serve the whole suite, while each test gets its own
// communicator and therefore its own connection. That keeps the router's session for one test
// apart from the next.
class SessionRouter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The backend comes first because the router's configuration has to contain the proxies of
        // its two servants.
        s_backend.reset(new sessiontest::Loopback("Backend"));
        s_secret = Ice::generateUUID();
        Ice::ObjectPrx verifier = s_backend->add(new Verifier(s_secret), "test/verifier");
        s_sessions = new RouterSessions();
        Ice::ObjectPrx sessions = s_backend->add(s_sessions, "test/sessions");

        // The number is needed twice, in the router's configuration and in each client's endpoint,
        // so it can't be left to the router to choose.
        s_port = testsupport::freeLoopbackPort();
        s_config = new testsupport::TempDir();
        std::string config;
        config += "Glacier2.InstanceName=Glacier2\n";
        config += "Glacier2.Client.Endpoints=tcp -h 127.0.0.1 -p " + std::to_string(s_port) + "\n";
        // No port is given, so the system picks one. Only the backend uses this side, and it
        // learns the address from the callback proxy.
        config += "Glacier2.Server.Endpoints=tcp -h 127.0.0.1\n";
        // The text form of the proxy includes host and port, which is how the router, a separate
        // process, finds the verifier here.
        config += "Glacier2.PermissionsVerifier=" + verifier->ice_toString() + "\n";
        config += "Glacier2.SessionManager=" + sessions->ice_toString() + "\n";
        // The login test expects to read this same 60 back as the session timeout.
        config += "Glacier2.SessionTimeout=60\n";
        config += "Ice.PrintAdapterReady=1\n";
        config += "Ice.Warn.Connections=0\n";
        std::string path = s_config->write("router.cfg", config);
        s_router.reset(new RouterProcess(path, std::chrono::seconds(10)));
    }

    static void TearDownTestSuite() {
        // The router stops first, while the backend can still answer it. Its configuration
        // directory follows, and the backend goes last.
        s_router.reset();
        delete s_config;
        s_config = nullptr;
        s_sessions = 0;
        s_backend.reset();
    }

    void SetUp() override {
        // A fatal failure here skips the test body and leaves client null.
        ASSERT_TRUE(s_router->ready()) << testsupport::glacier2RouterProgram() << " did not start; output:\n" << s_router->output();
        client = sessiontest::makeCommunicator();
        endpoint.host = "127.0.0.1";
        endpoint.port = s_port;
        endpoint.timeoutMs = 5000;
    }

    void TearDown() override {
        // TearDown runs even when SetUp failed, hence the null check.
        if (client) client->destroy();
    }

    static std::unique_ptr<sessiontest::Loopback> s_backend;
    static RouterSessionsPtr s_sessions;
    static std::string s_secret;
    static int s_port;
    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static testsupport::TempDir* s_config;
    static std::unique_ptr<RouterProcess> s_router;

    Ice::CommunicatorPtr client;
    SessionEndpoint endpoint;
};

std::unique_ptr<sessiontest::Loopback> SessionRouter::s_backend;
RouterSessionsPtr SessionRouter::s_sessions;
std::string SessionRouter::s_secret;
int SessionRouter::s_port = 0;
testsupport::TempDir* SessionRouter::s_config = nullptr;
std::unique_ptr<RouterProcess> SessionRouter::s_router;

} // namespace

TEST_F(SessionRouter, ClientLogsInThroughTheRouterAndReceivesCallbacks) {
    SessionLogin login = loginSession(client, endpoint, "s:42", s_secret);
    ASSERT_TRUE(login.router);
    ASSERT_TRUE(login.session);
    EXPECT_EQ(60, login.sessionTimeoutSeconds);
    // The opposite of the login without a router, where the category is empty.
    EXPECT_FALSE(login.callbackCategory.empty());

    // Callbacks travel back through the router, under its category for this client.
    Ice::ObjectAdapterPtr callbacks = client->createObjectAdapterWithRouter("Callbacks", login.router);
    sessiontest::RecordingSessionCallbackPtr recorder = new sessiontest::RecordingSessionCallback();
    SessionCallbackPrx callback =
        SessionCallbackPrx::uncheckedCast(callbacks->add(recorder, login.sessionCallbackIdentity()));
    // An adapter made with a router gives out proxies that lead to the router, so the backend
    // never connects to the client directly.
    callbacks->activate();

    PlayerProfile profile;
    CharacterDescSeq characters;
    Ice::Int coins = 0;
    UnlockedLevels levels;
    CompletedGoals goals;
    StringSeq unlocked, selected, achievements;
    RejoinableLevel rejoinable;
    IPadVariables variables;
    login.session->initialize(ProtocolVersion, callback, "Wren", false, IPadVariables(), StringSeq(), profile,
                              characters, coins, levels, goals, unlocked, selected, rejoinable, achievements,
                              variables);
    EXPECT_EQ("Wren", profile.userName);
    EXPECT_EQ(120, coins);

    // The backend lives in the test process, so the servant that the router reached over the
    // network can be used here as a plain object.
    sessiontest::StubSessionPtr session = s_sessions->session("s:42");
    ASSERT_TRUE(session);
    IPadVariables pushed;
    pushed.lives = 2;
    pushed.coins = 5;
    pushed.tutorialCoinsPending = false;
    pushed.tutorialCompleted = false;
    SessionCallbackPrx::uncheckedCast(session->callback()->ice_oneway())->synchronize(pushed);
    // The push is oneway and passes through another process, so its arrival has to be awaited.
    ASSERT_TRUE(recorder->waiter.waitUntil([&] { return !recorder->synchronized.empty(); }));
    std::unique_lock<std::mutex> held = recorder->waiter.lock();
    EXPECT_EQ(2, recorder->synchronized[0].lives);
}

TEST_F(SessionRouter, RefusedLoginPassesTheReasonThrough) {
    const struct {
        std::string userId;
        bool rightSecret;
        bool permissionDenied; // else the session manager refused
        std::string reason;
    } cases[] = {
        {"s:7", true, true, "not invited"},
        {"s:42", false, true, "wrong secret"},
        {"s:13", true, false, "no seat for s:13"},
    };
    for (const auto& c : cases) {
        // One login per connection: a fresh client each time.
        Ice::CommunicatorPtr fresh = sessiontest::makeCommunicator();
        // Adding a character guarantees a mismatch, whatever the random secret is.
        std::string secret = c.rightSecret ? s_secret : s_secret + "x";
        try {
            loginSession(fresh, endpoint, c.userId, secret);
            // This failure is not fatal, so the client is still destroyed and the remaining cases
            // still run.
            ADD_FAILURE() << c.userId << " was let in";
        } catch (const Glacier2::PermissionDeniedException& ex) {
            // Which handler runs shows who refused; each one checks that against the table before
            // comparing the reason.
            EXPECT_TRUE(c.permissionDenied) << c.userId;
            EXPECT_EQ(c.reason, ex.reason);
        } catch (const Glacier2::CannotCreateSessionException& ex) {
            EXPECT_FALSE(c.permissionDenied) << c.userId;
            EXPECT_EQ(c.reason, ex.reason);
        }
        fresh->destroy();
    }
}

TEST_F(SessionRouter, SessionThatIsNoGameSessionIsClosedAgain) {
    // The verifier accepts "s:21" and the router opens a PlainSession for it. The login then has
    // to find out that this is not a game session and close it.
    EXPECT_THROW(loginSession(client, endpoint, "s:21", s_secret), Glacier2::CannotCreateSessionException);
    // The router holds one session per client connection; the refused one must
    // not keep the next login on the same connection out.
    SessionLogin login = loginSession(client, endpoint, "s:42", s_secret);
    EXPECT_TRUE(login.session);
}

} // namespace sessionroutertest
