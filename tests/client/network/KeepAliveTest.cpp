// The session's keep-alive: its period, its first call, its stop, and one that finds the session
// ended at the server ending it at the client.
#include "NetworkFixture.h"

#include "network/SessionConnectionImpl.h"
#include "network/SessionFactoryHelper.h"

#include "../../slice/SessionTestSupport.h"
#include "support/CaptureAppender.h"
#include "support/Waiting.h"

#include <GameContract/SessionLogin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace keepalivetest {

using namespace GameClient;

namespace {

// Counts the keep-alives started; while `gate` is closed, starting one blocks as a keep-alive
// stuck on the network would (for a minute at most: a test that stopped early never opens it).
class CountingRefresh : public RefreshImpl {
public:
    void beginRefresh(const Ice::CallbackPtr&) override {
        ++begun;
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait_for(lock, testsupport::PATIENCE, [&] { return open; });
    }
    void endRefresh(const Ice::AsyncResultPtr&) override {}

    void setOpen(bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = value;
        }
        opened.notify_all();
    }

    std::atomic<int> begun{0};
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(KeepAlive, PeriodIsHalfTheSessionTimeoutAtMostThirtySeconds) {
    const struct {
        Ice::Long timeout;
        int period;
    } cases[] = {{40, 20}, {60, 30}, {120, 30}, {4, 2}, {1, 1}};
    for (const auto& c : cases) {
        SessionRefreshThreadPtr thread =
            new SessionRefreshThread(nullptr, new CountingRefresh(), GameContract::keepAlivePeriodSeconds(c.timeout));
        EXPECT_EQ(IceUtil::Time::seconds(c.period), thread->period()) << c.timeout;
    }
    // No timeout, no keep-alive: such a session needs none.
    for (int timeout : {0, -5}) {
        SessionManagerSessionConnection connection(nullptr, nullptr, nullptr, nullptr, timeout);
        EXPECT_FALSE(connection.refreshThread()) << timeout;
    }
}

TEST(KeepAlive, TheFirstGoesOutAtOnceAndDoneNeverWaitsForOneOnTheNetwork) {
    eng::Handle<CountingRefresh> refresh = new CountingRefresh();
    refresh->setOpen(false);
    SessionRefreshThreadPtr thread = new SessionRefreshThread(nullptr, refresh, 20);
    IceUtil::ThreadControl control = thread->start();
    // At once, not after the first period of 20 s (half of it leaves room for a loaded machine);
    // and it is stuck there.
    ASSERT_TRUE(eventually([&] { return refresh->begun == 1; }, std::chrono::seconds(10)));

    // A done that waited for the keep-alive in flight would wait until it is let through below.
    auto done = std::async(std::launch::async, [&] { thread->done(); });
    EXPECT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(30)))
        << "done waited for a keep-alive in flight";
    refresh->setOpen(true);
    {
        // Let through, the keep-alive ends and the thread with it; a done or a thread that did not
        // end would hold the test (and the future's end) for good.
        testsupport::Watchdog watch("the keep-alive thread, once let through");
        done.wait();
        control.join();
    }
    EXPECT_EQ(1, refresh->begun) << "a keep-alive went out after done";
}

TEST(KeepAlive, AKeepAliveThatFindsTheSessionEndedEndsItWithDisconnected) {
    sessiontest::Loopback server;
    // Timeout 2 s: a keep-alive every second.
    server.add(new sessiontest::StubSessionManager(2), "Game/SessionManager");
    networktest::RecordingCallbackPtr callback = new networktest::RecordingCallback();
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.Warn.Connections", "0");
    SessionFactoryHelperPtr factory = new SessionFactoryHelper(init, callback);
    factory->setSecure(false);
    factory->setHost("127.0.0.1");
    factory->setPort(server.port());
    SessionHelperPtr helper = factory->connect("s:8", "secret");
    ASSERT_TRUE(callback->waitFor("connected"));

    // The server forgets the session (it ended it, as for a newer login of the same player): the
    // next ping is refused. No keep-alive failed, and the destroy that follows finds nothing to end.
    testsupport::ScopedLogLevel debug("com.corvane.client.network", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    server.adapter()->remove(helper->session()->ice_getIdentity());
    ASSERT_TRUE(callback->waitFor("disconnected"));
    EXPECT_EQ(std::vector<std::string>({"createdCommunicator", "connected", "disconnected"}), callback->names());
    EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
    const std::vector<std::string> lines = capture.messages();
    EXPECT_TRUE(capture.contains("session keep-alive: the session had already ended at the server"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "the session had already ended at the server"))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(capture.contains("failed")) << ::testing::PrintToString(lines);
}

} // namespace keepalivetest
