// Network replies: what a reply keeps alive while it waits in the main queue, that it runs even
// when the queue goes, that one the main queue brings runs at once, and how it prints.
#include "SessionFixture.h"

#include "network/NetworkReply.h"

#include "../util/TaskFixtures.h"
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

// The helper's own Ice calls come through a queue of their own, run with the main queue: the main
// queue can go while a reply waits in it, and the session's connection still ends before the
// test's server stops. A connection whose last event the gone main queue refused never closed, and
// the server's stop waited out its close timeout (60 s).
class NetworkReplyTest : public SessionFixture {
protected:
    // Here, while its queue still runs (the fixture's own end runs the main queue only).
    ~NetworkReplyTest() override { endHelper(); }
    Ice::DispatcherPtr makeDispatcher() override { return new GameClient::DispatcherI(connectionQueue); }
    void pumpOnce() override {
        SessionFixture::pumpOnce();
        connectionQueue->run();
    }
    const GameClient::GameTaskQueuePtr connectionQueue = new GameClient::GameTaskQueue();
};

// The client's dispatcher, counting the calls it has put on the main queue.
class CountingMainDispatcher : public GameClient::DispatcherI {
public:
    explicit CountingMainDispatcher(const GameClient::GameTaskQueuePtr& queue) : DispatcherI(queue) {}
    void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr& connection) override {
        DispatcherI::dispatch(call, connection);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    int dispatched() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    bool waitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

class NetworkReplyThroughTheDispatcher : public SessionFixture {
protected:
    Ice::DispatcherPtr makeDispatcher() override {
        dispatcher = new CountingMainDispatcher(window->getMainQueue());
        return dispatcher;
    }
    IceUtil::Handle<CountingMainDispatcher> dispatcher;
};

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
    EXPECT_EQ(1, log.count("pinged"));
    EXPECT_FALSE(ownerGone) << "the reply still holds its owner";
    EXPECT_FALSE(capture.contains("~Session"));
}

// A completion that the client's dispatcher brings is the main thread's already: its handler
// runs in the queue run that runs the completion, before what was queued after it arrived.
TEST_F(NetworkReplyThroughTheDispatcher, ACompletionTheQueueBringsRunsItsHandlerInThatRunInItsOrder) {
    login();
    bool ownerGone = false;
    const eng::Handle<Owner> owner = new Owner(log, ownerGone);
    const int before = dispatcher->dispatched();
    const GameClient::NetworkReplyPtr reply =
        new GameClient::NetworkReplyImpl<Owner>(session.get(), owner, &Owner::pinged);
    helper->session()->begin_ice_ping(reply->getCallback());
    ASSERT_TRUE(dispatcher->waitFor(before + 1)) << "the completion never came through the dispatcher";
    window->getMainQueue()->enqueue(clientutiltest::task([&](bool) { log.add("queued after the completion"); }));

    window->getMainQueue()->run();
    EXPECT_EQ((std::vector<std::string>{"pinged", "queued after the completion"}), log.lines);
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
