// What a client hears of failures inside a guarded servant, over real Ice loopback: the contract's
// refusals and Ice's "not there" pass as they are, anything else arrives as the operation's own
// refusal (or Ice's unknown exception) holding a plain sentence, with the details in the log.
#include "util/ClientFailure.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <GameContract/Lobby.h>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace clientfailuretest {

using namespace LevelServer;

namespace {

// The guard and setRelics's own call of answerFailure both log here, so one look at the captured
// lines serves either route.
eng::Logger guardLogger("com.corvane.server.test.ClientFailure", "tests/server/util/ClientFailureTest");

// A lobby whose operations throw what the test hands it; setRelics answers through answerFailure.
class ThrowingLobby : public GameContract::Lobby {
public:
    // Must be set before a call reaches an operation that uses it: an empty std::function throws
    // std::bad_function_call, which would pass for one more unexpected failure. The test replaces
    // it only between its blocking calls, when no dispatch is reading it.
    std::function<void()> fail;

    // The callback is never answered, so fail has to throw: the exception leaves before any
    // answer, and the client hears only what the guard, or Ice itself, makes of it.
    void invite_async(const GameContract::AMD_Lobby_invitePtr&, const std::string&, const Ice::Current&) override {
        fail();
    }
    void selectCharacter(const std::string&, const Ice::Current&) override { fail(); }
    void selectAlternateCharacter(const std::string&, const Ice::Current&) override {}
    void swapCharacters(const Ice::Current&) override {}
    void message(const std::string&, const Ice::Current&) override {}
    void voip(const std::string&, const std::pair<const Ice::Byte*, const Ice::Byte*>&, const Ice::Current&) override {}
    void setReady(const Ice::Current&) override {}
    void launch(const Ice::Current&) override {}
    void destroy(const Ice::Current&) override {}
    void setRelics_async(const GameContract::AMD_Lobby_setRelicsPtr& cb, const Ice::StringSeq&,
                         const Ice::Current&) override {
        // Unlike the other operations, this one lets no standard exception out: the guard sees a
        // normal return, and the answer comes from answerFailure through the callback. A thrown
        // value such as 42 would still escape this handler.
        try {
            fail();
            cb->ice_response(Ice::StringSeq());
        } catch (const std::exception& e) {
            answerFailure(cb, e, unexpectedFailure(), guardLogger, "setRelics");
        }
    }
    void setSkin_async(const GameContract::AMD_Lobby_setSkinPtr&, const std::string&, const std::string&,
                       const Ice::Current&) override {
        fail();
    }
    void upgradeStat_async(const GameContract::AMD_Lobby_upgradeStatPtr&, const std::string&, const std::string&,
                           Ice::Int, Ice::Int, const Ice::Current&) override {}
    void setLevel(Ice::Int, const Ice::Current&) override {}
};

// Given to the guard to turn an operation's name into the refusal which that operation declares.
// For another name it returns without throwing, and the client then gets Ice's unknown exception,
// as the selectCharacter cases below expect.
void refuse(const std::string& operation) {
    if (operation == "invite") throw GameContract::InvitationFailedException(UNEXPECTED_FAILURE);
    if (operation == "setSkin") throw GameContract::FailureException(UNEXPECTED_FAILURE);
}

class ClientFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // Escaping exceptions are the subject here, so Ice's own warnings about them would only
        // clutter the test's output.
        init.properties->setProperty("Ice.Warn.Dispatch", "0");
        server = Ice::initialize(init);
        client = Ice::initialize();
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // port is known only from the proxies the adapter makes.
        adapter = server->createObjectAdapterWithEndpoints("Lobbies", "tcp -h 127.0.0.1 -p 0");
        servant = new ThrowingLobby();
        // Both proxies lead to the same servant, once through the guard and once directly, so
        // setting servant->fail changes what either of them meets.
        guarded = lobbyOn(new GuardedServant(servant, guardLogger, refuse));
        bare = lobbyOn(servant);
        adapter->activate();
    }
    void TearDown() override {
        // Ice wants each communicator destroyed explicitly; letting go of the last handle is not
        // enough.
        client->destroy();
        server->destroy();
    }

    // The proxy is passed on as a string to make it one of the client's communicator. Used as the
    // server's own, it could be served within the process, without going over TCP. The cast is
    // unchecked because a checked one makes a remote call, and SetUp comes here before the adapter
    // is activated.
    GameContract::LobbyPrx lobbyOn(const Ice::ObjectPtr& object) {
        const Ice::ObjectPrx proxy = adapter->addWithUUID(object);
        return GameContract::LobbyPrx::uncheckedCast(client->stringToProxy(proxy->ice_toString()));
    }

    // The text of what the client caught from `call`, with its kind first.
    static std::string caught(const std::function<void()>& call) {
        // Ice::Exception is the base of the Ice types caught before it, so it has to stand last,
        // or each of those would be reported as "other". UnknownException also takes in its
        // derived kinds for local and user exceptions.
        try {
            call();
        } catch (const Ice::UnknownException& e) {
            return "unknown: " + e.unknown;
        } catch (const GameContract::InvitationFailedException& e) {
            return "InvitationFailed: " + e.reason;
        } catch (const GameContract::FailureException& e) {
            return "Failure: " + e.reason;
        } catch (const Ice::ObjectNotExistException&) {
            return "ObjectNotExist";
        } catch (const Ice::Exception& e) {
            return std::string("other: ") + e.ice_id();
        }
        // Reached only when the call returned normally, so a failure that got lost on the way
        // shows up as a mismatch with the expected text.
        return "answered";
    }

    testsupport::CaptureAppender capture;
    Ice::CommunicatorPtr server;
    Ice::CommunicatorPtr client;
    Ice::ObjectAdapterPtr adapter;
    IceUtil::Handle<ThrowingLobby> servant;
    GameContract::LobbyPrx guarded;
    GameContract::LobbyPrx bare;
};

TEST_F(ClientFailureTest, FailuresOfTheServersOwnReachTheClientAsAPlainSentence) {
    const std::string plain = UNEXPECTED_FAILURE;
    // Each row pairs what the servant throws with the operation that meets it, because the same
    // failure is told differently by operation: eng::Exception ends as "InvitationFailed: "
    // through invite, but as "unknown: " through setRelics.
    const struct {
        const char* name;
        std::function<void()> fail;
        std::function<void(const GameContract::LobbyPrx&)> call;
        std::string expected;
    } cases[] = {
        {"engine exception, operation without a refusal", [] { throw eng::IOException(__FILE__, __LINE__, "disk"); },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "unknown: " + plain},
        {"Ice's null handle", [] { throw IceUtil::NullHandleException(__FILE__, __LINE__); },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "unknown: " + plain},
        {"a standard exception", [] { throw std::out_of_range("index 7"); },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "unknown: " + plain},
        {"Ice's local exception", [] { throw Ice::ConnectionRefusedException(__FILE__, __LINE__, 111); },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "unknown: " + plain},
        {"something that is no exception", [] { throw 42; },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "unknown: " + plain},
        {"asynchronous operation declaring FailureException", [] { eng::throwNullHandleException(__LINE__); },
         [](const GameContract::LobbyPrx& l) {
             std::string id, skin;
             l->setSkin("c", "s", id, skin);
         },
         "Failure: " + plain},
        {"asynchronous operation declaring InvitationFailedException",
         [] { throw eng::Exception(__FILE__, __LINE__, "oops"); },
         [](const GameContract::LobbyPrx& l) { l->invite("s:2"); }, "InvitationFailed: " + plain},
        {"an answer through answerFailure", [] { throw eng::Exception(__FILE__, __LINE__, "oops"); },
         [](const GameContract::LobbyPrx& l) {
             Ice::StringSeq stored;
             l->setRelics({"relic.a"}, stored);
         },
         "unknown: " + plain},
        {"the contract's refusal passes", [] { throw GameContract::FailureException("No such skin"); },
         [](const GameContract::LobbyPrx& l) {
             std::string id, skin;
             l->setSkin("c", "s", id, skin);
         },
         "Failure: No such skin"},
        {"Ice's object not there passes", [] { throw Ice::ObjectNotExistException(__FILE__, __LINE__); },
         [](const GameContract::LobbyPrx& l) { l->selectCharacter("c"); }, "ObjectNotExist"},
    };
    for (const auto& c : cases) {
        // Without this, a line logged for an earlier row would satisfy the check of a later one.
        capture.clear();
        servant->fail = c.fail;
        EXPECT_EQ(c.expected, caught([&] { c.call(guarded); })) << c.name;
        // Only the failures of the server's own are logged, with what the client did not get.
        const bool unexpected = c.expected.find(plain) != std::string::npos;
        // The check does not wait after the client's answer, so the failure has to be logged
        // before the answer goes out. The last two rows, "No such skin" and the missing object, do
        // not hold the plain sentence and must log nothing.
        EXPECT_EQ(unexpected, capture.contains("failed unexpectedly")) << c.name;
    }
    // What the log keeps: the engine's exception with its source file.
    servant->fail = [] { throw eng::IOException(__FILE__, __LINE__, "disk"); };
    capture.clear();
    // The text is dropped, since the table has already checked it; the call is made for its log
    // lines alone.
    caught([&] { guarded->selectCharacter("c"); });
    EXPECT_TRUE(capture.contains("selectCharacter failed unexpectedly"));
    // The file name comes from the __FILE__ given to the exception in the lambda above, so finding
    // it shows that the log has the place of the throw.
    EXPECT_TRUE(capture.contains("ClientFailureTest.cpp"));
}

TEST_F(ClientFailureTest, WithoutTheGuardIceWouldTellTheClientTheSourceAndTheStack) {
    // The fault the guard is for: Ice's own answer to an escaped exception.
    servant->fail = [] { throw eng::IOException(__FILE__, __LINE__, "disk"); };
    // The bare proxy reaches the same servant with the same failure, so the difference between the
    // two answers below is the guard's doing.
    const std::string text = caught([&] { bare->selectCharacter("c"); });
    EXPECT_NE(std::string::npos, text.find("ClientFailureTest.cpp")) << text;
    EXPECT_EQ("unknown: " + std::string(UNEXPECTED_FAILURE), caught([&] { guarded->selectCharacter("c"); }));
}

} // namespace

} // namespace clientfailuretest
