// The session's keep-alive of its lobby against Ice's own threads: the ping's answer is handled on
// the main queue, where the session releases the lobby's proxy, wherever Ice completes it. The
// helper's communicator here delivers on Ice's threads once the lobby exists (the client's
// dispatcher would move them onto the main queue itself), so that the main thread's frames (the
// tick that pings, the lobby left) run while the answers arrive. Also run in the ThreadSanitizer
// build of scripts/test (label client_session).
#include "SessionFixture.h"

#include "support/Waiting.h"

#include <Ice/Dispatcher.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace sessiontest;

namespace {

const Ice::ByteSeq KEEP_ALIVE_TICKET = {4, 2};

// One Ice call, run by the main queue.
class QueuedCall : public GameClient::GameTask {
public:
    explicit QueuedCall(const Ice::DispatcherCallPtr& call) : call(call) {}
    void run(bool) override { call->run(); }

private:
    const Ice::DispatcherCallPtr call;
};

// Moves Ice's calls onto the main queue, as the client's dispatcher does, until it is told to let
// Ice's threads run them; counts those as they begin and once they have run.
class SwitchableDispatcher : public Ice::Dispatcher {
public:
    explicit SwitchableDispatcher(const GameClient::GameTaskQueuePtr& queue) : queue(queue) {}

    void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr&) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!onIceThreads) {
                queue->enqueue(new QueuedCall(call));
                return;
            }
        }
        // Counted without synchronizing: a test that waits for the count stays unordered with what the
        // call does, so ThreadSanitizer still sees any race between the two.
        begun.fetch_add(1, std::memory_order_relaxed);
        call->run();
        std::lock_guard<std::mutex> lock(mutex);
        ++ranOnIceThreads;
        changed.notify_all();
    }

    void runOnIceThreads(bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        onIceThreads = value;
    }
    int countRun() {
        std::lock_guard<std::mutex> lock(mutex);
        return ranOnIceThreads;
    }
    int countBegun() const { return begun.load(std::memory_order_relaxed); }
    // Until `count` calls have begun on Ice's threads (what they do is not made visible here).
    bool waitForBegun(int count) {
        return testsupport::eventually([&] { return begun.load(std::memory_order_relaxed) >= count; });
    }
    // Until `count` calls have run on Ice's threads (and what they did is visible here).
    bool waitForRun(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return ranOnIceThreads >= count; });
    }

private:
    const GameClient::GameTaskQueuePtr queue;
    std::mutex mutex;
    std::condition_variable changed;
    bool onIceThreads = false;
    int ranOnIceThreads = 0;
    std::atomic<int> begun{0};
};
typedef IceUtil::Handle<SwitchableDispatcher> SwitchableDispatcherPtr;

class SessionKeepAliveTest : public SessionFixture {
protected:
    // The helper reports its end through the dispatcher too: onto the main queue again first.
    ~SessionKeepAliveTest() override {
        if (dispatcher) dispatcher->runOnIceThreads(false);
    }

    Ice::DispatcherPtr makeDispatcher() override {
        dispatcher = new SwitchableDispatcher(window->getMainQueue());
        return dispatcher;
    }

    // Through the join chain on the main queue to the lobby; then Ice's threads deliver.
    void joinLobby() {
        dispatcher->runOnIceThreads(false);
        servers.session->script("joinLevel", answer([this](Ice::OutputStream& out) {
                                    out.write(servers.factoryProxy);
                                    out.write(KEEP_ALIVE_TICKET);
                                }));
        session->joinLevel("level.t1.p1.q1", true, false, "");
        ASSERT_TRUE(pumpUntil([this] { return bool(session->getLobby()); })) << "no lobby";
        dispatcher->runOnIceThreads(true);
    }

    // One frame's tick that pings (the period has run out), and the ping's answer delivered on
    // an Ice thread.
    void pingAndAnswer(int& answers) {
        const int pings = servers.lobby->count("ice_ping");
        session->tick(31.0f);
        ASSERT_TRUE(pumpUntil([&] { return servers.lobby->count("ice_ping") == pings + 1; }));
        ASSERT_TRUE(dispatcher->waitForRun(++answers)) << "the answer never came";
    }

    SwitchableDispatcherPtr dispatcher;
};

TEST_F(SessionKeepAliveTest, ThePingsAnswerIsHandledOnTheMainQueueWhateverThreadIceCompletesItOn) {
    login();
    ASSERT_NO_FATAL_FAILURE(joinLobby());
    int answers = dispatcher->countRun();
    ASSERT_NO_FATAL_FAILURE(pingAndAnswer(answers));
    pumpFor(20);
    EXPECT_EQ(GameClient::Session::None, session->getDisconnectReason());

    // The lobby's server refuses the next ping: the failure ends the session, but only when the
    // main queue runs the answer.
    servers.lobby->script("ice_ping", refuse(failure("no such lobby")));
    ASSERT_NO_FATAL_FAILURE(pingAndAnswer(answers));
    EXPECT_EQ(GameClient::Session::None, session->getDisconnectReason()) << "handled on Ice's thread";
    // The session's end that follows reaches the helper's callbacks through the main queue.
    dispatcher->runOnIceThreads(false);
    EXPECT_TRUE(pumpUntil([&] { return session->getDisconnectReason() == GameClient::Session::NetworkFailure; }));
}

TEST_F(SessionKeepAliveTest, APingOfALobbyLeftWhileItWasInFlightIsForgotten) {
    login();
    // The lobby's server answers every ping with a failure.
    servers.lobby->script("ice_ping", refuse(failure("no such lobby")));
    int answers = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(joinLobby());
        answers = dispatcher->countRun();
        const int begun = dispatcher->countBegun();
        // The frame pings; the refusal comes in on Ice's thread while the main thread goes on
        // without looking (no lock, no queue run), and then leaves the lobby (its destroy
        // answered). The answer waits on the main queue for the lobby's proxy to be read there.
        session->tick(31.0f);
        ASSERT_TRUE(dispatcher->waitForBegun(begun + 1)) << "the refusal never came";
        session->leaveLobby();
        EXPECT_FALSE(session->getKeepAliveProxy());
        ASSERT_TRUE(dispatcher->waitForRun(answers + 1)) << "the answer never came";
        pumpFor(20);
        ASSERT_EQ(GameClient::Session::None, session->getDisconnectReason());
    }
    EXPECT_EQ(0, events->count("disconnected"));
}

} // namespace
