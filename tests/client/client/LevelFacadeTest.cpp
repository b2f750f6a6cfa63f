// The level facade's requests as the level server receives them: packed positions, speeds and
// angles (with the faults of floats that are not finite), stop for a standstill, the shared reply
// released by destroy, and the slash command's failures in the chat.
#include "client/LevelFacade.h"

#include "ui/ChatWindowModel.h"

#include "support/CaptureAppender.h"
#include "SessionFixture.h"

#include <GameContract/Failure.h>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <string>

using namespace GameClient;

namespace LevelFacadeTest {

// The level server's facade over loopback, recording each request's name and arguments.
class FacadeServer {
public:
    FacadeServer() : communicator(Ice::initialize()), servant(new sessiontest::ScriptedServant) {
        adapter = communicator->createObjectAdapterWithEndpoints("facade", "tcp -h 127.0.0.1 -p 0");
        adapter->add(servant, Ice::stringToIdentity("facade"));
        adapter->activate();
        proxy = GameContract::LevelFacadePrx::uncheckedCast(adapter->createProxy(Ice::stringToIdentity("facade")));
    }
    ~FacadeServer() { communicator->destroy(); }

    // The arguments of the last `operation`, once `count` of them have arrived.
    std::unique_ptr<Ice::InputStream> arrived(const std::string& operation, int count = 1) {
        for (int i = 0; i < 15000 && servant->count(operation) < count; ++i)
            IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(2));
        EXPECT_GE(servant->count(operation), count) << operation;
        // The stream reads the bytes in place: they stay with the server.
        received.push_back(servant->input(operation));
        std::unique_ptr<Ice::InputStream> in(new Ice::InputStream(communicator, received.back()));
        in->startEncapsulation();
        return in;
    }
    std::list<std::vector<Ice::Byte> > received;

    Ice::CommunicatorPtr communicator;
    Ice::ObjectAdapterPtr adapter;
    sessiontest::ScriptedServantPtr servant;
    GameContract::LevelFacadePrx proxy;
};

std::vector<int> readVector(Ice::InputStream& in) {
    GameContract::Vector v;
    in.read(v);
    return {static_cast<uint16_t>(v.x), static_cast<uint16_t>(v.y), static_cast<uint16_t>(v.z)};
}

TEST(LevelFacadeTest, MovesPackTheirPositionAngleAndSpeedAndAStandstillSendsStop) {
    FacadeServer server;
    const LevelFacadePtr facade(new LevelFacade(ChatWindowModelPtr(new ChatWindowModel(nullptr)), nullptr, server.proxy));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float angle;
        float speed;
        glm::vec3 position;
        std::vector<int> packed;
        int angleByte;
        int speedByte;
    } cases[] = {
        {0.0f, 15.0f, glm::vec3(0.0f), {32768, 32768, 32768}, 0, 127},
        {-0.1f, 45.0f, glm::vec3(-1024.0f), {0, 0, 0}, 250, 255},
        {7.0f, 30.0f, glm::vec3(1.5f, -2.0f, 1023.0f), {32816, 32704, 65504}, 29, 255},
        // Outside the packed range a coordinate is clamped, never wrapped.
        {nan, 1.0f, glm::vec3(5000.0f, -5000.0f, nan), {65535, 0, 0}, 0, 8},
        {inf, 1.0f, glm::vec3(0.0f), {32768, 32768, 32768}, 0, 8},
        {-inf, 1.0f, glm::vec3(inf, -inf, 0.0f), {65535, 0, 32768}, 0, 8},
    };
    int sent = 0;
    for (const Case& c : cases) {
        facade->move(c.angle, c.speed, c.position, nullptr, "train.1");
        const std::unique_ptr<Ice::InputStream> in = server.arrived("move", ++sent);
        EXPECT_EQ(c.packed, readVector(*in)) << c.angle << " " << c.speed;
        Ice::Byte angle = 0;
        Ice::Byte speed = 0;
        GameContract::MovementType type = GameContract::WALK;
        std::string train;
        in->read(angle);
        in->read(speed);
        in->read(type);
        in->read(train);
        EXPECT_EQ(c.angleByte, angle) << c.angle;
        EXPECT_EQ(c.speedByte, speed) << c.speed;
        EXPECT_EQ(GameContract::RUN, type);
        EXPECT_EQ("train.1", train);
    }

    // A standstill, and a speed that is not finite, send stop at the position instead.
    const float standstills[] = {0.005f, 0.0f, -3.0f, nan, inf};
    int stops = 0;
    for (float speed : standstills) {
        facade->move(1.0f, speed, glm::vec3(0.0f, 1.0f, 0.0f), nullptr, "");
        const std::unique_ptr<Ice::InputStream> in = server.arrived("stop", ++stops);
        EXPECT_EQ(std::vector<int>({32768, 32800, 32768}), readVector(*in)) << speed;
    }
    EXPECT_EQ(sent, server.servant->count("move"));
}

TEST(LevelFacadeTest, DestroyReleasesTheSharedReplyAndLaterRequestsStillGo) {
    FacadeServer server;
    const LevelFacadePtr facade(new LevelFacade(ChatWindowModelPtr(new ChatWindowModel(nullptr)), nullptr, server.proxy));
    facade->destroy();
    server.arrived("destroy");
    // Requests with and without the shared reply after destroy: a send error is swallowed.
    facade->stop(glm::vec3(1.0f, 2.0f, 3.0f));
    facade->pickup("coin");
    facade->dash(45.0f, glm::vec3(0.0f), glm::vec3(1.0f), "");
    const std::unique_ptr<Ice::InputStream> pickup = server.arrived("pickup");
    std::string id;
    pickup->read(id);
    EXPECT_EQ("coin", id);
    const std::unique_ptr<Ice::InputStream> dash = server.arrived("dash");
    EXPECT_EQ(std::vector<int>({32768, 32768, 32768}), readVector(*dash));
    EXPECT_EQ(std::vector<int>({32800, 32800, 32800}), readVector(*dash));
    Ice::Byte speed = 0;
    dash->read(speed);
    EXPECT_EQ(255, speed);
    // One facade whose proxy is gone: nothing is thrown.
    server.communicator->destroy();
    EXPECT_NO_THROW(facade->interact("door"));
    EXPECT_NO_THROW(facade->activate());
}

TEST(LevelFacadeTest, ARejectedSlashCommandShowsItsReasonInTheChat) {
    FacadeServer server;
    server.servant->script("slash", [](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                                       const Ice::Current& current) {
        Ice::InputStream args(current.adapter->getCommunicator(), in);
        args.startEncapsulation();
        std::string line;
        args.read(line);
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        if (line == "/bad") {
            out.writeException(GameContract::CommandFailedException("no such command"));
        } else {
            out.writeException(GameContract::FailureException("not a command failure"));
        }
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        cb->ice_response(false, bytes);
    });
    const ChatWindowModelPtr chat(new ChatWindowModel(nullptr));
    const LevelFacadePtr facade(new LevelFacade(chat, nullptr, server.proxy));
    // The reply handler, called with the completed request as the network reply calls it.
    for (const char* line : {"/bad", "/other"}) {
        const Ice::AsyncResultPtr result = server.proxy->begin_slash(line);
        result->waitForCompleted();
        facade->slashReply(result);
    }
    ASSERT_EQ(2u, chat->getMessages().size());
    EXPECT_EQ(1, chat->getMessages()[0]->type);
    EXPECT_EQ("no such command", chat->getMessages()[0]->text);
    EXPECT_EQ("Error executing slash command", chat->getMessages()[1]->text);
}

// A facade of a logged-in session, its level server a scripted servant beside the session's.
class SessionFacadeTest : public sessiontest::SessionFixture {
protected:
    void SetUp() override {
        login();
        levelServer = new sessiontest::ScriptedServant;
        proxy = GameContract::LevelFacadePrx::uncheckedCast(
            servers.adapter->add(levelServer, Ice::stringToIdentity("facade")));
    }
    sessiontest::ScriptedServantPtr levelServer;
    GameContract::LevelFacadePrx proxy;
};

// A facade let go without destroy or release (which only the level's teardown calls) goes all the
// same with its last handle, its shared reply with it, and the reply's hold on the session ends.
// The shared reply still makes a failed request the session's network error.
TEST_F(SessionFacadeTest, AFacadeLetGoWithoutItsTeardownGoesAndLetsTheSessionGo) {
    const int32_t sessionHolders = session->getRefCount();
    LevelFacadePtr facade(new LevelFacade(session->getChatModel(), session.get(), proxy));
    EXPECT_EQ(sessionHolders + 1, session->getRefCount()) << "the shared reply counts the session";
    // A request that carries the shared reply; Ice keeps the reply until the request is done.
    facade->stop(glm::vec3(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(pumpUntil([&] { return levelServer->count("stop") == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return facade->getRefCount() == 1; }))
        << "the facade is held " << facade->getRefCount() - 1 << " more times";
    facade = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return session->getRefCount() == sessionHolders; }))
        << "the session is held " << session->getRefCount() - sessionHolders << " more times";

    // A level server that is not there: the request's failure ends the session.
    testsupport::CaptureAppender capture;
    facade = new LevelFacade(session->getChatModel(), session.get(),
                             GameContract::LevelFacadePrx::uncheckedCast(
                                 servers.communicator->stringToProxy("facade:tcp -h 127.0.0.1 -p 1")));
    facade->stop(glm::vec3(0.0f));
    EXPECT_TRUE(pumpUntil([&] { return capture.contains("network error"); }));
}

TEST(LevelFacadeTest, TracesPrintPointsTargetsAndFlags) {
    testsupport::ScopedLogLevel open("com.corvane.client.LevelFacade", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    FacadeServer server;
    const LevelFacadePtr facade(new LevelFacade(ChatWindowModelPtr(new ChatWindowModel(nullptr)), nullptr, server.proxy));
    facade->performAbility(3, "swing", std::vector<glm::vec3>(), glm::vec3(1.0f, 2.5f, -3.0f),
                           GameContract::HitInfoSeq(), true);
    GameContract::HitInfoSeq targets(2);
    targets[0].id = "wolf";
    targets[1].id = "bear";
    facade->performAbility(0, "", {glm::vec3(1.0f), glm::vec3(0.0f, 0.5f, 0.0f)}, glm::vec3(0.0f), targets, false);
    EXPECT_EQ(1u, capture.count("performAbility: index=3 variation=swing pickPosition=[] actorPos=1.00 2.50 -3.00 "
                                "targets=() synchronizePositionPostPerform=true"));
    EXPECT_EQ(1u, capture.count("pickPosition=[1.00 1.00 1.00, 0.00 0.50 0.00] actorPos=0.00 0.00 0.00 "
                                "targets=('wolf','bear') synchronizePositionPostPerform=false"));
    const std::unique_ptr<Ice::InputStream> perform = server.arrived("perform", 2);
    Ice::Byte index = 9;
    perform->read(index);
    EXPECT_EQ(0, index);
}

} // namespace LevelFacadeTest
