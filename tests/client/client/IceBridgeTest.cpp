/*
 * Tests how Ice is tied to the game's log and thread. The logger tests write through LoggerI and
 * look for captured lines by level, logger name and exact text. The dispatcher tests send real
 * calls over loopback from one communicator to another, whose dispatcher places them on a
 * GameTaskQueue, and then decide when that queue runs or is destroyed. Two atomic counters tell
 * the stages apart: one rises when a call has been handed over, the other when the servant runs
 * it. Waits poll up to a deadline.
 */
#include "client/IceBridge.h"

#include <eng/Logger>

#include <Ice/Ice.h>

#include "support/CaptureAppender.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace icebridgetest {

using GameClient::DispatcherI;
using GameClient::GameTaskQueue;
using GameClient::GameTaskQueuePtr;
using GameClient::LoggerI;

bool hasLine(const testsupport::CaptureAppender& capture, int level, const std::string& logger,
             const std::string& message) {
    for (const testsupport::CapturedLine& line : capture.lines()) {
        if (line.level == level && line.logger == logger && line.message == message) return true;
    }
    return false;
}

TEST(IceLogger, IceTracesArriveAsCategoryColonMessageAtTrace) {
    testsupport::ScopedLogLevel open("com.zeroc.ice", eng::LEVEL_TRACE);
    testsupport::CaptureAppender capture;

    // The logger and the trace property must be in place before initialize, which reads both when
    // it builds the communicator.
    Ice::InitializationData data;
    data.logger = new LoggerI();
    data.properties = Ice::createProperties();
    data.properties->setProperty("Ice.Trace.Network", "2");
    Ice::CommunicatorHolder ice(Ice::initialize(data, ICE_INT_VERSION));
    // Port 0 lets the system pick a free port, so parallel runs do not collide; opening and
    // closing the endpoint is what gives Ice network events to trace.
    Ice::ObjectAdapterPtr adapter = ice->createObjectAdapterWithEndpoints("Traced", "tcp -h 127.0.0.1 -p 0");
    adapter->activate();
    adapter->destroy();

    bool traced = false;
    for (const testsupport::CapturedLine& line : capture.lines()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a line with "Network: " further in does not count.
        if (line.level == eng::LEVEL_TRACE && line.logger == "com.zeroc.ice" && line.message.rfind("Network: ", 0) == 0)
            traced = true;
    }
    EXPECT_TRUE(traced) << "no \"Network: ...\" line at Trace";

    // Each of the four outputs at its own level, the message unchanged.
    Ice::LoggerPtr logger = new LoggerI();
    logger->trace("Protocol", "sent 14 bytes");
    // The %s must come out as it went in, which shows that the message is not taken as a format
    // string.
    logger->print("printed %s");
    logger->warning("warned");
    logger->error("failed");
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_TRACE, "com.zeroc.ice", "Protocol: sent 14 bytes"));
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_INFO, "com.zeroc.ice", "printed %s"));
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_WARN, "com.zeroc.ice", "warned"));
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_ERROR, "com.zeroc.ice", "failed"));
}

TEST(IceLogger, ThresholdOfTheIceLoggerFiltersAndAClonedLoggerWritesUnderItsPrefix) {
    testsupport::ScopedLogLevel warn("com.zeroc.ice", eng::LEVEL_WARN);
    testsupport::ScopedLogLevel prefix("Prefixed", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;

    Ice::LoggerPtr logger = new LoggerI();
    logger->print("dropped print");
    logger->trace("Network", "dropped trace");
    logger->warning("kept warning");
    logger->error("kept error");
    EXPECT_EQ(0u, capture.count("dropped"));
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_WARN, "com.zeroc.ice", "kept warning"));
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_ERROR, "com.zeroc.ice", "kept error"));

    Ice::LoggerPtr clone = logger->cloneWithPrefix("Prefixed");
    EXPECT_EQ("Prefixed", clone->getPrefix());
    // A print arrives at Info, which the Warn threshold on com.zeroc.ice would drop; it passes
    // because the clone logs under its prefix, whose own level is open.
    clone->print("from the clone");
    EXPECT_TRUE(hasLine(capture, eng::LEVEL_INFO, "Prefixed", "from the clone"));
}

// Answers every request, ice_ping included, with the request's own (empty) parameters, and
// remembers the threads it ran on.
class EchoServant : public Ice::Blobject {
public:
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current&) override {
        out = in;
        // The thread id is a plain field, written before the atomic count rises, so whoever sees
        // the new count also sees the id that belongs to it.
        lastThread = std::this_thread::get_id();
        ++calls;
        return true;
    }
    std::atomic<int> calls{0};
    std::thread::id lastThread;
};
typedef IceUtil::Handle<EchoServant> EchoServantPtr;

class CountingDispatcher : public DispatcherI {
public:
    explicit CountingDispatcher(const GameTaskQueuePtr& queue) : DispatcherI(queue) {}
    void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr& connection) override {
        // Counting comes after the hand-over, so a call whose dispatch throws is not counted.
        DispatcherI::dispatch(call, connection);
        ++dispatched;
    }
    std::atomic<int> dispatched{0};
};
typedef IceUtil::Handle<CountingDispatcher> CountingDispatcherPtr;

// A server communicator whose calls go through the dispatcher onto `queue`, an echo servant on
// it, and a plain caller communicator.
struct DispatchedServer {
    explicit DispatchedServer(const GameTaskQueuePtr& queue) : dispatcher(new CountingDispatcher(queue)) {
        Ice::InitializationData data;
        data.properties = Ice::createProperties();
        data.dispatcher = dispatcher;
        server = Ice::initialize(data, ICE_INT_VERSION);
        Ice::ObjectAdapterPtr adapter = server->createObjectAdapterWithEndpoints("Server", "tcp -h 127.0.0.1 -p 0");
        servant = new EchoServant();
        Ice::ObjectPrxPtr direct = adapter->add(servant, Ice::stringToIdentity("echo"));
        adapter->activate();
        caller = Ice::initialize();
        // Going through the string form makes the proxy belong to the caller communicator; the
        // direct one belongs to the server's, where Ice could short-cut the call without a
        // connection.
        proxy = caller->stringToProxy(server->proxyToString(direct));
    }
    ~DispatchedServer() {
        // Ice requires each communicator to be destroyed before its last handle is released.
        caller->destroy();
        server->destroy();
    }

    // Runs the queue on this thread until the call has completed.
    void pumpUntil(const Ice::AsyncResultPtr& result, const GameTaskQueuePtr& queue) {
        // Running out of time is not reported here, so callers check the servant's count
        // afterwards.
        const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
        while (!result->isCompleted() && std::chrono::steady_clock::now() < deadline) {
            queue->run();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CountingDispatcherPtr dispatcher;
    Ice::CommunicatorPtr server;
    Ice::CommunicatorPtr caller;
    EchoServantPtr servant;
    Ice::ObjectPrxPtr proxy;
};

TEST(IceDispatcher, CallsRunOnTheThreadThatRunsTheQueueOnlyWhenItRuns) {
    GameTaskQueuePtr queue = new GameTaskQueue();
    DispatchedServer ice(queue);
    // A first call sets the connection up, so that the next dispatch is the request itself.
    ice.pumpUntil(ice.proxy->begin_ice_ping(), queue);
    ASSERT_EQ(1, ice.servant->calls);

    // The call gives up after a while, so that the thread ends even when nothing runs it.
    const Ice::ObjectPrx bounded = ice.proxy->ice_invocationTimeout(
        static_cast<int>(std::chrono::milliseconds(testsupport::PATIENCE).count()));
    const int before = ice.dispatcher->dispatched;
    // The synchronous ping blocks until its reply, and the reply needs this test's thread to run
    // the queue, so it must be made from another thread. The timeout is caught because an
    // exception leaving a thread function ends the process.
    std::thread caller([&] {
        try {
            bounded->ice_ping();
        } catch (const Ice::InvocationTimeoutException&) {
        }
    });
    // Nothing runs the call while the queue is not run: the dispatcher counts the request once it
    // has handed it over, so it waits on the queue by then, or it ran already.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (ice.dispatcher->dispatched == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(ice.dispatcher->dispatched, before);
    EXPECT_EQ(1, ice.servant->calls);

    // This loop shares the deadline of the wait above, so both together last at most one PATIENCE.
    while (ice.servant->calls == 1 && std::chrono::steady_clock::now() < deadline) {
        queue->run();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    caller.join();
    EXPECT_EQ(2, ice.servant->calls);
    EXPECT_EQ(std::this_thread::get_id(), ice.servant->lastThread);
    queue->destroy();
}

TEST(IceDispatcher, CallStillQueuedWhenTheQueueIsDestroyedRunsOnce) {
    GameTaskQueuePtr queue = new GameTaskQueue();
    DispatchedServer ice(queue);
    // A first call sets the connection up, so that the next dispatch is the request itself.
    ice.pumpUntil(ice.proxy->begin_ice_ping(), queue);
    ASSERT_EQ(1, ice.servant->calls);

    const int before = ice.dispatcher->dispatched;
    // The asynchronous form leaves this thread free to destroy the queue while the call is
    // pending.
    Ice::AsyncResultPtr pending = ice.proxy->begin_ice_ping();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (ice.dispatcher->dispatched == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(ice.dispatcher->dispatched, before);
    EXPECT_EQ(1, ice.servant->calls);

    // No run() follows the second call: destroy itself runs what is queued before it returns, so
    // the count goes from 1 to 2 at once.
    queue->destroy();
    EXPECT_EQ(2, ice.servant->calls);
    // Ending the call waits for its reply and rethrows any failure, so the caller too sees a
    // normal completion.
    EXPECT_NO_THROW(ice.proxy->end_ice_ping(pending));
    queue->destroy();
    EXPECT_EQ(2, ice.servant->calls) << "a second destroy runs nothing again";
}

TEST(IceDispatcher, EmptyQueueHandleThrows) {
    // The braces keep this from being parsed as a function declaration. An empty queue handle is
    // accepted here and fails only at dispatch; the engine's exception type, not Ice's, ties the
    // failure to the queue rather than to the null call or connection.
    DispatcherI dispatcher{GameTaskQueuePtr()};
    EXPECT_THROW(dispatcher.dispatch(Ice::DispatcherCallPtr(), Ice::ConnectionPtr()), eng::NullHandleException);
}

} // namespace icebridgetest
