// The worker executor on its real thread: batches, failures, and destroy with work in hand.
#include "util/GameTaskExecutor.h"

#include "support/CaptureAppender.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include "TaskFixtures.h"

#include <thread>
#include <vector>

namespace gametaskexecutortest {

using GameClient::GameTask;
using GameClient::GameTaskExecutor;
using GameClient::GameTaskExecutorPtr;
using GameClient::GameTaskPtr;

using clientutiltest::task;

// What the tasks did, from whichever thread they ran on, with the thread they ran on.
class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    // False when the journal did not reach `n` entries in time.
    bool waitForSize(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, testsupport::PATIENCE, [&] { return m_entries.size() >= n; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
    std::vector<std::thread::id> m_threads;
};

GameTaskPtr named(Journal& journal, const std::string& name) {
    return task([&journal, name](bool cancelled) { journal.add(cancelled ? name + "!" : name); });
}

// A task that holds the worker at the gate until the test opens it.
GameTaskPtr held(const testsupport::Gate& gate) {
    const std::function<void()> pass = gate.passage();
    return task([pass](bool) { pass(); });
}

TEST(GameTaskExecutor, TasksHandedOverDuringABatchFormTheNextOneAndFailuresDoNotStopIt) {
    testsupport::CaptureAppender capture;
    Journal journal;
    testsupport::Gate gate;
    GameTaskExecutorPtr executor(new GameTaskExecutor);
    // Handed over before the start: one batch.
    executor->execute(held(gate));
    executor->execute(task([](bool) { throw std::runtime_error("load failed"); }));
    executor->execute(named(journal, "a"));
    executor->start();
    ASSERT_TRUE(gate.waitEntered());

    executor->execute(named(journal, "b"));
    executor->impl()->execute(task([&](bool) {
        journal.add("c");
        executor->execute(named(journal, "posted by c")); // a task may use its own executor
    }));
    executor->execute(GameTaskPtr());
    gate.open();
    ASSERT_TRUE(journal.waitForSize(4));
    executor->destroy();

    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "posted by c"}), journal.entries());
    for (const std::thread::id& id : journal.threads()) EXPECT_NE(std::this_thread::get_id(), id);
    EXPECT_EQ(1u, capture.count("uncaught exception:\nload failed"));
    EXPECT_TRUE(capture.contains("NullHandleException"));
}

TEST(GameTaskExecutor, DestroyRunsPendingTasksCancelledAndReturnsOnceTheThreadHasEnded) {
    Journal journal;
    testsupport::Gate gate;
    GameTaskExecutorPtr executor(new GameTaskExecutor);
    executor->start();
    executor->execute(held(gate));
    ASSERT_TRUE(gate.waitEntered());
    executor->execute(named(journal, "x"));
    executor->execute(task([](bool) { throw std::runtime_error("cancelled run failed"); }));
    executor->execute(task([&](bool cancelled) {
        journal.add(cancelled ? "y!" : "y");
        executor->execute(named(journal, "posted by y")); // neither deadlocks nor ever runs
    }));

    std::future<void> destroyed = std::async(std::launch::async, [&] { executor->destroy(); });
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ((std::vector<std::string>{"x!", "y!"}), journal.entries());
    // The worker is still inside the gate's task, so destroy cannot have joined it.
    EXPECT_EQ(std::future_status::timeout, destroyed.wait_for(std::chrono::milliseconds(20)));
    EXPECT_TRUE(executor->impl()->isAlive());
    gate.open();
    {
        // A destroy that never returned would hold the future's end too.
        testsupport::Watchdog watch("destroy, once the gate opened");
        destroyed.get();
    }
    EXPECT_FALSE(executor->impl()->isAlive());

    executor->execute(named(journal, "later"));
    executor->destroy(); // again: nothing runs a second time
    EXPECT_EQ((std::vector<std::string>{"x!", "y!"}), journal.entries());
}

TEST(GameTaskExecutor, DestroyOfAnIdleWorkerWakesItAndEveryTaskRunsExactlyOnce) {
    // A task handed over just before destroy may reach the worker or be cancelled by destroy,
    // whichever takes the monitor first; either way it gets one run. Repeated to meet both.
    for (int round = 0; round < 50; ++round) {
        Journal journal;
        GameTaskExecutorPtr executor(new GameTaskExecutor);
        executor->start();
        executor->execute(named(journal, "first"));
        ASSERT_TRUE(journal.waitForSize(1)); // the worker is idle or about to wait
        executor->execute(named(journal, "last"));
        executor->destroy();
        ASSERT_FALSE(executor->impl()->isAlive());
        const std::vector<std::string> entries = journal.entries();
        ASSERT_EQ(2u, entries.size()) << "round " << round;
        ASSERT_TRUE(entries[1] == "last" || entries[1] == "last!") << entries[1];
    }
}

TEST(GameTaskExecutor, DestroyBeforeStartRunsTheTasksCancelled) {
    Journal journal;
    GameTaskExecutorPtr executor(new GameTaskExecutor);
    executor->execute(named(journal, "never started"));
    executor->destroy();
    EXPECT_EQ((std::vector<std::string>{"never started!"}), journal.entries());
}

} // namespace gametaskexecutortest
