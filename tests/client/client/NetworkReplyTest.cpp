// Network replies: what a reply keeps alive while it waits in the main queue, that it runs even
// when the queue goes, and how it prints.
#include "SessionFixture.h"

#include "network/NetworkReply.h"

#include "support/CaptureAppender.h"

#include <sstream>

using namespace sessiontest;

namespace {

// An owner of replies that records its handler and its own end.
class Owner : public virtual EngObject {
public:
    Owner(Log& log, bool& gone) : log(log), gone(gone) {}
    ~Owner() override { gone = true; }
    void pinged(const Ice::AsyncResultPtr& result) {
        result->getProxy()->end_ice_ping(result);
        log.add("pinged");
    }
    Log& log;
    bool& gone;
};

class NetworkReplyTest : public SessionFixture {};

TEST_F(NetworkReplyTest, AQueuedReplyKeepsItsOwnerAndSessionAliveAndRunsWhenTheQueueGoes) {
    login();
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.Session", eng::LEVEL_DEBUG);
    bool ownerGone = false;
    eng::Handle<Owner> owner = new Owner(log, ownerGone);

    // A completion delivered on an Ice thread (this communicator has no dispatcher) is posted to
    // the main queue, which nobody runs yet.
    const GameClient::NetworkReplyPtr reply =
        new GameClient::NetworkReplyImpl<Owner>(session.get(), owner, &Owner::pinged);
    const Ice::AsyncResultPtr result = servers.sessionProxy->begin_ice_ping(reply->getCallback());
    result->waitForCompleted();
    IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(100));

    // Everyone else lets go: the client drops its session as when the connection was lost.
    owner = nullptr;
    session = nullptr;
    client->session = nullptr;
    window->setSession(nullptr);
    EXPECT_FALSE(ownerGone);
    EXPECT_FALSE(capture.contains("~Session"));

    window->getMainQueue()->destroy();
    EXPECT_EQ(1, log.count("pinged"));
    EXPECT_FALSE(ownerGone) << "the reply still holds its owner";
    EXPECT_FALSE(capture.contains("~Session"));
}

TEST_F(NetworkReplyTest, PrintsItsTypeAddressAndItsOwner) {
    login();
    bool ownerGone = false;
    const eng::Handle<Owner> owner = new Owner(log, ownerGone);
    const GameClient::NetworkReplyPtr reply =
        new GameClient::NetworkReplyImpl<Owner>(session.get(), owner, &Owner::pinged);
    std::ostringstream printedOwner;
    owner->print(printedOwner);
    std::ostringstream expected;
    expected << typeid(*reply).name() << ": " << static_cast<const void*>(reply.get()) << " [callback = "
             << printedOwner.str() << "]";
    std::ostringstream printed;
    reply->print(printed);
    EXPECT_EQ(expected.str(), printed.str());
}

} // namespace
