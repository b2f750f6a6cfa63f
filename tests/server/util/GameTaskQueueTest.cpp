/*
 * Exercises a queue whose single worker thread runs game tasks: posted ones as soon as it can,
 * timed and repeated ones by a clock. It also tests the closures that turn a method call on a
 * counted object into such a task. Most tests build tasks from lambdas that write to a shared
 * journal, move a hand-driven clock, wait until the queue is idle and compare the journal with the
 * expected order. Where the worker must not run ahead, a task holds it at a gate: the test waits
 * until the gate is entered, fills the queue, and opens the gate before it waits for the queue.
 */
#include <util/GameTaskQueue.h>

#include <support/CaptureAppender.h>
#include <support/Waiting.h>

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>

#include <IceUtil/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gametaskqueuetest {

namespace {

using IceUtil::Time;
using LevelServer::GameTask;
using LevelServer::GameTaskPtr;
using LevelServer::GameTaskQueue;
using LevelServer::GameTaskQueuePtr;

// Not zero, so that a delay and a point in time cannot be mixed up unnoticed: 50 ms after the
// start is 1000.05 s on the clock.
const Time START = Time::seconds(1000);

// What the tasks did, in order, from whichever thread they ran on.
class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    // Hands out a copy made under the lock, so the caller can compare it while the worker goes on
    // adding.
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class FnTask : public GameTask {
public:
    explicit FnTask(std::function<void(bool)> fn) : m_fn(std::move(fn)) {}
    void run(bool cancelled) override { m_fn(cancelled); }

private:
    std::function<void(bool)> m_fn;
};

GameTaskPtr task(std::function<void(bool)> fn) { return GameTaskPtr(new FnTask(std::move(fn))); }

// A task that writes its name (with "!" when cancelled) to a journal.
GameTaskPtr named(Journal& journal, const std::string& name) {
    // The name is copied because the caller's string may be gone when the task runs. The journal
    // is only referred to and must outlive the task.
    return task([&journal, name](bool cancelled) { journal.add(cancelled ? name + "!" : name); });
}

// A task that holds the worker at the gate until the test opens it.
GameTaskPtr held(const testsupport::Gate& gate) {
    // The task keeps its own copy of the passage and no reference to the gate object.
    const std::function<void()> pass = gate.passage();
    return task([pass](bool) { pass(); });
}

// Turns a refusal into text that a test can compare. Other kinds of exception pass through and
// fail the test.
std::string reasonOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const IceUtil::IllegalArgumentException& e) {
        return e.reason();
    }
    return "no exception";
}

// Spins (without sleeping) until destroy has marked the queue destroyed, while the worker may
// still be busy; false when that did not happen in time.
bool waitUntilMarkedDestroyed(GameTaskQueue& queue) {
    GameTaskPtr probe = task([](bool) {});
    // Measured in real time, because the test's own clock stands still while this loop waits.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
        // An hour ahead on a clock that nobody moves here, so the probe never comes due while the
        // queue still accepts it.
        if (reasonOf([&] { queue.schedule(probe, Time::seconds(3600)); }) == "timer destroyed") return true;
        // Without this, the next round would be refused with "task is already schedulded", and the
        // loop would never see the answer it waits for.
        queue.cancel(probe);
        std::this_thread::yield();
    }
    return false;
}

class GameTaskQueueTest : public ::testing::Test {
protected:
    GameTaskQueueTest() : clock(new eng::ManualClock(START)), queue(new GameTaskQueue(clock)) {}
    // Destroying twice is allowed, so a test may have done it already. This runs after the test's
    // locals are gone, and destroy still runs waiting posted tasks as cancelled, so a test must
    // see its tasks finished if they refer to its locals.
    ~GameTaskQueueTest() override { queue->destroy(); }

    // Moves the clock and lets the worker do everything that became due.
    void advance(const Time& d) {
        // The clock moves in one jump. A repeated task with a positive interval that leaves the
        // clock alone therefore runs at most once per call, however large the step, since its next
        // time is counted from the new now. Tests that want several runs call this several times.
        clock->advance(d);
        queue->waitUntilIdle();
    }
    Time elapsed() const { return clock->now() - START; }

    // Declared before the queue, which is constructed from it; members are initialised in the
    // order of declaration.
    eng::Handle<eng::ManualClock> clock;
    GameTaskQueuePtr queue;
    Journal journal;
};

TEST_F(GameTaskQueueTest, RepeatedTaskCountsItsIntervalFromTheEndOfItsRun) {
    // Written on the worker and read here without a lock, which works because each read comes
    // after a wait for the queue to be idle.
    std::vector<int64_t> starts;
    GameTaskPtr tick = task([&](bool) {
        starts.push_back(elapsed().toMilliSeconds());
        clock->advance(Time::milliSeconds(10)); // the run takes 10 ms
    });
    queue->scheduleRepeated(tick, Time::milliSeconds(50));
    // Idle means that nothing is due, not that nothing is scheduled: this returns with the tick
    // still pending.
    queue->waitUntilIdle();
    EXPECT_TRUE(starts.empty());

    advance(Time::milliSeconds(50)); // 50: runs, ends at 60
    advance(Time::milliSeconds(40)); // 100: not yet due
    EXPECT_EQ((std::vector<int64_t>{50}), starts);
    // The first run ended at 60, so the next is due at 60 + 50 = 110; counted from its start it
    // would have come at 100. This run ends at 120, which makes the third due at 170.
    advance(Time::milliSeconds(10)); // 110
    advance(Time::milliSeconds(50)); // 170
    EXPECT_EQ((std::vector<int64_t>{50, 110, 170}), starts);
}

TEST_F(GameTaskQueueTest, PostedTasksRunInPostingOrderInOnePassBeforeADueTimedTask) {
    testsupport::Gate gate;
    // With the worker held, a, b and c are all waiting when it looks again. Otherwise it could
    // take a before b was posted, and the order would prove nothing about one pass.
    queue->execute(held(gate));
    ASSERT_TRUE(gate.waitEntered());

    queue->schedule(named(journal, "timed"), Time()); // due at once, but posted work goes first
    queue->execute(task([&](bool) {
        journal.add("a");
        queue->execute(named(journal, "posted by a")); // a later pass
    }));
    queue->execute(named(journal, "b"));
    queue->execute(named(journal, "c"));
    gate.open();
    queue->waitUntilIdle();

    // "posted by a" comes after c because the pass had already been taken out when a posted it,
    // and before "timed" because posted work is looked at again before a due timed task.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "posted by a", "timed"}), journal.entries());
}

TEST_F(GameTaskQueueTest, EqualTimesRunInAddressOrderAndLateTasksStillRunOnce) {
    // Filled in only after both tasks exist, since only then is it known which has the lower
    // address. The lambdas refer to the array and read the names when they run.
    std::string names[2];
    GameTaskPtr tasks[2] = {task([&](bool) { journal.add(names[0]); }), task([&](bool) { journal.add(names[1]); })};
    const int low = tasks[0].get() < tasks[1].get() ? 0 : 1;
    names[low] = "lower address";
    names[1 - low] = "higher address";

    queue->schedule(tasks[1 - low], Time::milliSeconds(20)); // scheduled first, runs second
    queue->schedule(tasks[low], Time::milliSeconds(20));
    queue->schedule(named(journal, "earlier"), Time::milliSeconds(10));
    advance(Time::seconds(5)); // all three are late: none is skipped, none runs twice

    EXPECT_EQ((std::vector<std::string>{"earlier", "lower address", "higher address"}), journal.entries());
}

TEST_F(GameTaskQueueTest, IntervalZeroRunsOnceAndIsForgotten) {
    GameTaskPtr once = named(journal, "once");
    queue->scheduleRepeated(once, Time());
    queue->waitUntilIdle();
    // The answer is false because no entry is left after the single run, unlike with a true
    // repeated task.
    EXPECT_FALSE(queue->cancel(once));
    advance(Time::seconds(10));
    EXPECT_EQ((std::vector<std::string>{"once"}), journal.entries());
}

TEST_F(GameTaskQueueTest, NegativeIntervalIsDueAgainAtOnceYetPostedTasksComeFirst) {
    int runs = 0;
    // Declared apart from its value because the lambda refers to the handle and reads it when it
    // runs; a copy captured at this point would be null.
    GameTaskPtr again;
    again = task([&](bool) {
        ++runs;
        journal.add("again " + std::to_string(runs));
        // By the time this run ends the task is due again, yet the journal must show "posted"
        // ahead of "again 2".
        if (runs == 1) queue->execute(named(journal, "posted"));
        if (runs == 3) {
            // Ends the chain in the third run. A task that is always due again would keep the
            // queue from ever becoming idle, and the wait below would not return.
            EXPECT_TRUE(queue->cancel(again));
        }
    });
    queue->scheduleRepeated(again, Time::milliSeconds(-1));
    queue->waitUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"again 1", "posted", "again 2", "again 3"}), journal.entries());
    again = nullptr;
}

TEST_F(GameTaskQueueTest, MisuseIsRefusedAndChangesNothing) {
    GameTaskPtr t = named(journal, "t");
    queue->schedule(t, Time::seconds(1));
    EXPECT_EQ("task is already schedulded", reasonOf([&] { queue->schedule(t, Time::seconds(2)); }));
    EXPECT_EQ("task is already schedulded", reasonOf([&] { queue->scheduleRepeated(t, Time::seconds(2)); }));

    GameTaskPtr other = named(journal, "other");
    // The largest 64-bit count of microseconds, added to a clock that already stands at 1000 s,
    // does not fit into 64 bits, so there is no due time to store.
    EXPECT_EQ("invalid delay",
              reasonOf([&] { queue->schedule(other, Time::microSeconds(std::numeric_limits<int64_t>::max())); }));
    EXPECT_FALSE(queue->cancel(other)); // the refused call left no entry

    advance(Time::seconds(1)); // the first schedule stands: one run at 1 s
    // Reaches 2 s, when the refused second schedule would have run had it left anything behind.
    advance(Time::seconds(1));
    EXPECT_EQ((std::vector<std::string>{"t"}), journal.entries());
}

TEST_F(GameTaskQueueTest, ATaskMayRescheduleItselfFromItsRunOnlyWhenItIsAOneShot) {
    std::vector<std::string> reasons;
    GameTaskPtr repeated;
    repeated = task([&](bool) {
        // The entry of a repeated task stays in place during its run, so scheduling it again
        // counts as a duplicate. The entry of a one-shot is gone before its run starts, which is
        // why the same call succeeds further down.
        reasons.push_back(reasonOf([&] { queue->schedule(repeated, Time::seconds(1)); }));
        queue->cancel(repeated);
    });
    GameTaskPtr oneShot;
    int oneShotRuns = 0;
    oneShot = task([&](bool) {
        // Only the first run schedules again: it happens at 2 s and asks for one second more, so
        // the second run falls on the third advance and the count ends at 2.
        if (++oneShotRuns == 1) reasons.push_back(reasonOf([&] { queue->schedule(oneShot, Time::seconds(1)); }));
    });
    queue->scheduleRepeated(repeated, Time::seconds(1));
    queue->schedule(oneShot, Time::seconds(2));
    advance(Time::seconds(1));
    advance(Time::seconds(1));
    advance(Time::seconds(1));
    EXPECT_EQ((std::vector<std::string>{"task is already schedulded", "no exception"}), reasons);
    EXPECT_EQ(2, oneShotRuns);
    repeated = nullptr;
    oneShot = nullptr;
}

TEST_F(GameTaskQueueTest, Cancel) {
    struct Case {
        const char* what;
        // Each function brings the task into the state its row describes and then cancels it, so
        // the whole sequence stays in one place.
        std::function<bool(GameTaskQueue&, const GameTaskPtr&)> cancel; // returns cancel's answer
        bool expected;
        int runs; // of the task, once everything due has run
    };
    const Case cases[] = {
        {"a task never scheduled", [](GameTaskQueue& q, const GameTaskPtr& t) { return q.cancel(t); },
         false, 0},
        {"a pending one-shot",
         [](GameTaskQueue& q, const GameTaskPtr& t) {
             q.schedule(t, Time::seconds(1));
             return q.cancel(t);
         },
         true, 0},
        {"a one-shot cancelled twice",
         [](GameTaskQueue& q, const GameTaskPtr& t) {
             q.schedule(t, Time::seconds(1));
             q.cancel(t);
             return q.cancel(t);
         },
         false, 0},
        {"a pending repeated task",
         [](GameTaskQueue& q, const GameTaskPtr& t) {
             q.scheduleRepeated(t, Time::seconds(1));
             return q.cancel(t);
         },
         true, 0},
        {"a one-shot that already ran",
         [](GameTaskQueue& q, const GameTaskPtr& t) {
             // A zero delay is due without moving the clock, so waiting for the queue is enough to
             // have it run.
             q.schedule(t, Time());
             q.waitUntilIdle();
             return q.cancel(t);
         },
         false, 1},
        {"a task posted with execute",
         [](GameTaskQueue& q, const GameTaskPtr& t) {
             testsupport::Gate gate;
             // Keeps t among the posted tasks while it is cancelled. The answer is false and t
             // still runs: cancel reaches timed entries only.
             q.execute(held(gate));
             q.execute(t);
             bool answer = q.cancel(t);
             gate.open();
             q.waitUntilIdle();
             return answer;
         },
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        GameTaskPtr t = task([&runs](bool) { ++runs; });
        EXPECT_EQ(c.expected, c.cancel(*queue, t));
        // Well past the one-second delays used above, so a task that was not really cancelled
        // would run now and be counted.
        advance(Time::seconds(3));
        EXPECT_EQ(c.runs, runs);
    }
}

TEST_F(GameTaskQueueTest, CancelFromInsideTheRunStopsARepeatedTaskButNotAOneShot) {
    std::vector<bool> answers;
    GameTaskPtr repeated;
    // Answers true because the entry is still there during the run, and taking it away stops the
    // repetition. The one-shot's entry is already gone, so its cancel answers false.
    repeated = task([&](bool) { answers.push_back(queue->cancel(repeated)); });
    GameTaskPtr oneShot;
    oneShot = task([&](bool) { answers.push_back(queue->cancel(oneShot)); });
    queue->scheduleRepeated(repeated, Time::seconds(1));
    queue->schedule(oneShot, Time::seconds(2));
    // Four steps of a second would give the repeated task four runs if its cancel had no effect.
    for (int i = 0; i < 4; ++i) advance(Time::seconds(1));
    EXPECT_EQ((std::vector<bool>{true, false}), answers); // each ran once
    repeated = nullptr;
    oneShot = nullptr;
}

TEST_F(GameTaskQueueTest, ARepeatedTaskCancelledAndScheduledAnewInItsRunKeepsOnlyItsNewEntry) {
    int runs = 0;
    GameTaskPtr t;
    t = task([&](bool) {
        if (++runs == 1) {
            EXPECT_TRUE(queue->cancel(t));
            // Asked for at 10 ms, so the new entry is due at 40 ms. The end of this run must not
            // put back the old interval of 10 ms, which would make the task due at 20 ms.
            queue->scheduleRepeated(t, Time::milliSeconds(30));
        }
    });
    queue->scheduleRepeated(t, Time::milliSeconds(10));
    advance(Time::milliSeconds(10));
    advance(Time::milliSeconds(10)); // the old interval is gone
    EXPECT_EQ(1, runs);
    // The clock now stands at 40 ms. The second run leaves the task due at 70 ms, so the cancel
    // below still finds an entry.
    advance(Time::milliSeconds(20));
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(queue->cancel(t));
    advance(Time::seconds(1)); // no stale entry survives the cancel
    EXPECT_EQ(2, runs);
    t = nullptr;
}

// Calls its queue from its destructor, as a closure does that holds the last reference to an
// object which cancels its own timers when it goes.
class CallsQueueWhenDeleted : public GameTask {
public:
    CallsQueueWhenDeleted(GameTaskQueue& queue, Journal& journal) : m_queue(queue), m_journal(journal) {}
    ~CallsQueueWhenDeleted() override {
        // A queue that let go of a task while holding a plain mutex that execute also takes would
        // hang here. Destructors must not throw, so the refusal is caught and noted as text.
        m_journal.add(reasonOf([this] { m_queue.execute(task([](bool) {})); }));
    }
    void run(bool cancelled) override { m_journal.add(cancelled ? "ran!" : "ran"); }

private:
    // A plain reference, because a counted handle would form a ring: the queue holds the task, and
    // the task would hold the queue.
    GameTaskQueue& m_queue;
    Journal& m_journal;
};

TEST_F(GameTaskQueueTest, ATaskReleasedByTheQueueMayCallItFromItsDestructor) {
    queue->schedule(new CallsQueueWhenDeleted(*queue, journal), Time()); // the queue holds the only reference
    queue->waitUntilIdle();
    queue->schedule(new CallsQueueWhenDeleted(*queue, journal), Time::seconds(5));
    queue->destroy(); // drops it unrun
    // The first task runs and can still post from its destructor. The second never runs, so all it
    // leaves is the refusal its destructor met.
    EXPECT_EQ((std::vector<std::string>{"ran", "no exception", "timer destroyed"}), journal.entries());
}

TEST_F(GameTaskQueueTest, DestroyFromAnotherThreadRunsWaitingPostedTasksCancelledAndDropsTimedOnes) {
    testsupport::Gate gate;
    queue->execute(held(gate));
    ASSERT_TRUE(gate.waitEntered());
    std::thread::id ranOn[2];
    queue->execute(task([&](bool cancelled) {
        ranOn[0] = std::this_thread::get_id();
        journal.add(cancelled ? "a!" : "a");
        // A call from a cancelled run finds the queue destroyed.
        journal.add(reasonOf([&] { queue->execute(named(journal, "late")); }));
        // On a destroyed queue cancel answers false instead of throwing, unlike execute and
        // schedule.
        journal.add(queue->cancel(named(journal, "x")) ? "cancelled" : "not cancelled");
    }));
    queue->execute(task([&](bool cancelled) {
        ranOn[1] = std::this_thread::get_id();
        journal.add(cancelled ? "b!" : "b");
    }));
    // Due at once, so only the held worker and the posted tasks ahead of it keep it from running
    // before destroy drops it.
    queue->schedule(named(journal, "timed"), Time());
    queue->scheduleRepeated(named(journal, "repeated"), Time::milliSeconds(5));

    std::vector<std::string> whenDestroyReturned;
    // destroy waits for the worker, which is held at the gate. Called on the test's own thread, it
    // would never get as far as opening the gate.
    std::thread destroyer([&] {
        queue->destroy();
        whenDestroyReturned = journal.entries();
    });
    // The gate must not open before the mark is set, or the posted tasks could run normally. On
    // failure the thread is still joined, since destroying a joinable std::thread ends the
    // program.
    if (!waitUntilMarkedDestroyed(*queue)) {
        gate.open();
        destroyer.join();
        FAIL() << "destroy never marked the queue destroyed";
    }
    queue->destroy(); // the second call returns at once, while the worker is still held
    EXPECT_EQ("timer destroyed", reasonOf([&] { queue->execute(named(journal, "z")); }));
    EXPECT_EQ("timer destroyed", reasonOf([&] { queue->scheduleRepeated(named(journal, "z"), Time()); }));
    gate.open();
    destroyer.join();

    const std::vector<std::string> expected{"a!", "timer destroyed", "not cancelled", "b!"};
    // The copy was taken on the destroying thread right after destroy returned, so it shows that
    // destroy waited for the cancelled runs.
    EXPECT_EQ(expected, whenDestroyReturned);
    EXPECT_EQ(gate.worker(), ranOn[0]);
    EXPECT_EQ(gate.worker(), ranOn[1]);
    // Far beyond both timed entries: had destroy kept either, it would now write to the journal.
    clock->advance(Time::seconds(10));
    EXPECT_EQ(expected, journal.entries());
}

// Tells when the queue is deleted, which happens once its worker has ended and let go of it. The
// promise is shared: a test that gave up waiting leaves it to the worker.
class ObservedQueue : public GameTaskQueue {
public:
    ObservedQueue(const eng::Handle<eng::Clock>& clock, const std::shared_ptr<std::promise<void> >& deleted)
        : GameTaskQueue(clock), m_deleted(deleted) {}
    // Runs before the base class's destructor, so the promise is fulfilled just before the queue
    // itself is taken apart.
    ~ObservedQueue() override { m_deleted->set_value(); }

private:
    std::shared_ptr<std::promise<void> > m_deleted;
};

TEST_F(GameTaskQueueTest, DestroyFromATaskDetachesTheWorkerWhichKeepsTheQueueUntilItEnds) {
    const auto deleted = std::make_shared<std::promise<void> >();
    std::future<void> gone = deleted->get_future();
    // A plain pointer for the task to use: it adds no reference, so it cannot be what keeps the
    // queue alive once the handle is dropped.
    ObservedQueue* raw = new ObservedQueue(clock, deleted);
    GameTaskQueuePtr own(raw);

    testsupport::Gate gate;
    own->execute(held(gate));
    ASSERT_TRUE(gate.waitEntered());
    own->execute(task([&journal = journal, raw](bool cancelled) {
        // A thread cannot join itself, so here destroy has to return without waiting for the
        // worker.
        raw->destroy(); // returns at once on the worker
        journal.add(cancelled ? "destroyer!" : "destroyer");
        journal.add(reasonOf([&] { raw->execute(named(journal, "late")); }));
    }));
    // Taken out in the same pass as the destroyer: finishes its normal run.
    own->execute(named(journal, "same pass"));
    own->schedule(named(journal, "timed"), Time());
    own = nullptr; // only the worker holds the queue now
    gate.open();
    // Becomes ready only if the worker gives up its reference when it ends, as nobody else holds
    // one.
    ASSERT_EQ(std::future_status::ready, gone.wait_for(testsupport::PATIENCE)) << "the worker kept the queue";

    EXPECT_EQ((std::vector<std::string>{"destroyer", "timer destroyed", "same pass"}), journal.entries());
}

TEST_F(GameTaskQueueTest, ATaskThatThrowsIsLoggedAndTheWorkerGoesOn) {
    // The number of captured lines is checked exactly below, so lines under the error level must
    // not be among them.
    testsupport::ScopedLogLevel level("com.corvane.server.util.GameTaskQueue", eng::LEVEL_ERROR);
    testsupport::CaptureAppender capture;
    queue->execute(task([](bool) { throw eng::IllegalArgumentException(__FILE__, __LINE__, "engine trouble"); }));
    queue->execute(task([](bool) { throw std::runtime_error("standard trouble"); }));
    // Not derived from std::exception, so there is no text to log, and the line reads just
    // "unknown exception".
    queue->execute(task([](bool) { throw 42; }));
    queue->execute(named(journal, "next"));
    int repeats = 0;
    queue->scheduleRepeated(task([&](bool) {
                                ++repeats;
                                throw std::runtime_error("every time");
                            }),
                            Time::seconds(1));
    queue->waitUntilIdle();
    advance(Time::seconds(1));
    advance(Time::seconds(1));

    EXPECT_EQ((std::vector<std::string>{"next"}), journal.entries());
    EXPECT_EQ(2, repeats); // a repeated task that throws is still repeated
    std::vector<testsupport::CapturedLine> lines = capture.lines();
    // Three from the posted tasks that throw and two from the repeated one, which ran at 1 s and
    // at 2 s.
    ASSERT_EQ(5u, lines.size());
    for (const testsupport::CapturedLine& line : lines) EXPECT_EQ(eng::LEVEL_ERROR, line.level);
    EXPECT_EQ(0u, lines[0].message.find("uncaught exception:\n"));
    // Looked up in parts, not compared as a whole, because the engine's text holds more than the
    // message given to it.
    EXPECT_NE(std::string::npos, lines[0].message.find("IllegalArgumentException"));
    EXPECT_NE(std::string::npos, lines[0].message.find("engine trouble"));
    EXPECT_EQ("uncaught exception:\nstandard trouble", lines[1].message);
    EXPECT_EQ("unknown exception", lines[2].message);
    EXPECT_EQ("uncaught exception:\nevery time", lines[3].message);
}

TEST(GameTaskQueueRealClockTest, ATimedTaskRunsOnTheMonotonicClock) {
    GameTaskQueuePtr queue(new GameTaskQueue());
    EXPECT_FALSE(queue->clock()->now() == Time());
    // Shared with the task, so that a run which comes after the test gave up waiting still finds a
    // live promise.
    const auto ran = std::make_shared<std::promise<bool> >();
    std::future<bool> result = ran->get_future();
    queue->schedule(task([ran](bool cancelled) { ran->set_value(cancelled); }), Time::milliSeconds(1));
    ASSERT_EQ(std::future_status::ready, result.wait_for(testsupport::PATIENCE)) << "the timed task never ran";
    EXPECT_FALSE(result.get());
    queue->destroy();
}

// Eight threads post, schedule and cancel at once while another moves the clock; run under
// ThreadSanitizer. Every posted task runs once; every timed task runs once unless a cancel
// of it answered true.
TEST_F(GameTaskQueueTest, ManyThreadsPostScheduleAndCancel) {
    const int THREADS = 8;
    const int PER_THREAD = 150;
    struct Slot {
        // Atomic, so that a second run, even on another thread, would be counted and not lost.
        std::atomic<int> runs{0};
        bool cancelled = false; // written by its own thread only
    };
    // Sized once and never grown: the atomic makes a slot impossible to copy or move, and the
    // tasks refer to slots by index.
    std::vector<Slot> posted(THREADS * PER_THREAD);
    std::vector<Slot> timed(THREADS * PER_THREAD);
    // Deliberately unguarded: it is right only if all tasks run on one thread, and ThreadSanitizer
    // would report it otherwise.
    int workerOnly = 0; // touched by tasks alone: needs no lock

    std::atomic<bool> stop{false};
    std::thread mover([&] {
        while (!stop.load()) {
            clock->advance(Time::microSeconds(100));
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // Gives each task a slot of its own: thread 2 at step 5 uses 2 * 150 + 5 = 305.
                const int n = t * PER_THREAD + i;
                queue->execute(task([&, n](bool) {
                    ++workerOnly;
                    ++posted[n].runs;
                }));
                GameTaskPtr timedTask = task([&, n](bool) {
                    ++workerOnly;
                    ++timed[n].runs;
                });
                // Spreads the delays over 0 to 4999 microseconds: n = 305 gives 11285 % 5000 =
                // 1285. With the clock moving in steps of 100, tasks can come due while others are
                // still being scheduled.
                queue->schedule(timedTask, Time::microSeconds((n * 37) % 5000));
                // The cancel races with the worker. True must mean the task never runs, false that
                // it has run or is running, and the check below holds the queue to that.
                if (i % 3 == 0) timed[n].cancelled = queue->cancel(timedTask);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    stop = true;
    mover.join();
    // All delays are under 5 ms, so one second makes every remaining timed task due, and the wait
    // sees them finished.
    advance(Time::seconds(1));

    int expected = 0;
    for (size_t n = 0; n < posted.size(); ++n) {
        ASSERT_EQ(1, posted[n].runs.load()) << n;
        ASSERT_EQ(timed[n].cancelled ? 0 : 1, timed[n].runs.load()) << n;
        expected += 1 + (timed[n].cancelled ? 0 : 1);
    }
    // Waits for the worker to end, so the plain counter can then be read from this thread.
    queue->destroy();
    EXPECT_EQ(expected, workerOnly);
}

} // namespace

namespace {

class Base : public virtual EngObject {
public:
    void inherited(bool cancelled, int n) { log.push_back("inherited " + std::to_string(n)); }
    std::vector<std::string> log;
};

class Target : public Base {
public:
    void none(bool cancelled) { log.push_back(cancelled ? "none cancelled" : "none"); }
    // A reference parameter gets the closure's own copy, which therefore keeps changes.
    void appendTo(bool cancelled, int n, std::string& text) {
        // The change stays in the closure's copy from run to run: with "x" and 1, the first run
        // logs "x1" and the second "x11".
        text += std::to_string(n);
        log.push_back(text);
    }
    // Mixes values, a const reference and a vector to show that six arguments arrive in order: 1,
    // "b", 2.0, true, 'e' and two elements are logged as "1b2Te2".
    void six(bool cancelled, int a, const std::string& b, double c, bool d, char e, std::vector<int> f) {
        log.push_back(std::to_string(a) + b + std::to_string(static_cast<int>(c)) + (d ? "T" : "F") + e +
                      std::to_string(f.size()));
    }
};

// Counted by IceUtil::Shared and not as an EngObject, so closures have to work with Ice's handles
// too.
class Servant : public IceUtil::Shared {
public:
    void act(bool cancelled, const std::string& what) { done = what; }
    std::string done;
};

TEST(GameTaskClosureTest, ClosuresCountTheirTargetAndPassCancelledFirstThenTheirCopies) {
    eng::Handle<Target> target(new Target);
    GameTaskPtr none = LevelServer::makeGameTask(target, &Target::none);
    std::string text = "x";
    // Made from a plain pointer, yet the closure still takes a reference of its own, as the count
    // below shows.
    GameTaskPtr append = LevelServer::makeGameTask(target.get(), &Target::appendTo, 1, text);
    GameTaskPtr six =
        LevelServer::makeGameTask(target, &Target::six, 1, std::string("b"), 2.0, true, 'e', std::vector<int>{1, 2});
    GameTaskPtr inherited = LevelServer::makeGameTask(target, &Base::inherited, 9);
    // One reference from the local handle and one from each of the four closures.
    EXPECT_EQ(5, target->getRefCount());

    none->run(false);
    none->run(true);
    append->run(false);
    append->run(false);
    six->run(false);
    inherited->run(false);
    EXPECT_EQ((std::vector<std::string>{"none", "none cancelled", "x1", "x11", "1b2Te2", "inherited 9"}), target->log);
    EXPECT_EQ("x", text); // the caller's string was copied

    // Assigning null deletes the closures, and each gives its reference back, leaving the local
    // handle's alone.
    none = append = six = inherited = nullptr;
    EXPECT_EQ(1, target->getRefCount());

    // The named forms are the same closures.
    GameTaskPtr named(new LevelServer::GameTaskImplWithParam2<Target, Target, int, std::string, int, std::string&>(
        target.get(), &Target::appendTo, 2, std::string("y")));
    named->run(false);
    EXPECT_EQ("y2", target->log.back());

    IceUtil::Handle<Servant> servant(new Servant);
    GameTaskPtr act = LevelServer::makeGameTask(servant, &Servant::act, std::string("acted"));
    // The local handle and the closure.
    EXPECT_EQ(2, servant->__getRef());
    act->run(false);
    EXPECT_EQ("acted", servant->done);
}

class Recorder : public virtual EngObject {
public:
    explicit Recorder(Journal& journal) : m_journal(journal) {}
    // Puts the moment of deletion into the same journal as the call, so their order can be
    // compared.
    ~Recorder() override { m_journal.add("deleted"); }
    void record(bool cancelled, const std::string& what) { m_journal.add(what); }

private:
    Journal& m_journal;
};

TEST(GameTaskClosureTest, AClosureKeepsItsTargetAliveUntilItHasRun) {
    Journal journal;
    GameTaskQueuePtr queue(new GameTaskQueue(new eng::ManualClock(START)));
    // The temporary handle is gone at the end of this statement, so the closure alone holds the
    // recorder. Had it kept a bare pointer, "deleted" would come before "ran".
    queue->execute(LevelServer::makeGameTask(eng::Handle<Recorder>(new Recorder(journal)), &Recorder::record,
                                             std::string("ran")));
    queue->waitUntilIdle();
    // Once the worker has ended, nothing can still write to the journal, which was declared before
    // the queue and so outlives it.
    queue->destroy();
    EXPECT_EQ((std::vector<std::string>{"ran", "deleted"}), journal.entries());
}

} // namespace

} // namespace gametaskqueuetest
