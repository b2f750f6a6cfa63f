// Network replies: what a reply keeps alive while it waits in the main queue, that it runs even
// when the queue goes, and how it prints.
#include "SessionFixture.h"

#include "network/NetworkReply.h"

#include "support/CaptureAppender.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Ice marks a call complete before it runs the call's callback on its own thread. This callback
// runs the reply's own and then says so: from then on the reply waits in the main queue.
class Delivery : public IceUtil::Shared {
public:
    explicit Delivery(const Ice::CallbackPtr& reply) : reply(reply) {}
    void completed(const Ice::AsyncResultPtr& result) {
        reply->completed(result);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
    bool waitForDelivery() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return done; });
    }

private:
    const Ice::CallbackPtr reply;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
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
    const IceUtil::Handle<Delivery> delivery = new Delivery(reply->getCallback());
    servers.sessionProxy->begin_ice_ping(Ice::newCallback(delivery, &Delivery::completed));
    ASSERT_TRUE(delivery->waitForDelivery());

    // Everyone else lets go: the client drops its session as when the connection was lost.
    owner = nullptr;
    session = nullptr;
    client->session = nullptr;
    window->setSession(nullptr);
    EXPECT_FALSE(ownerGone);
    EXPECT_FALSE(capture.contains("~Session"));

    window->getMainQueue()->destroy();
    events = nullptr; // no notification can run any more: nothing to wait for at the end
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
    expected << typeid(*reply).name() << ": " << static_cast<const void*>(static_cast<const EngObject*>(reply.get())) << " [callback = "
             << printedOwner.str() << "]";
    std::ostringstream printed;
    reply->print(printed);
    EXPECT_EQ(expected.str(), printed.str());
}

} // namespace
