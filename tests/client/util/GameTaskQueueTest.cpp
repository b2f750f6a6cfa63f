// The main thread's task queue: what one run does, the timer rules, destroy, and posting from
// other threads while the owner runs. Time comes from a manual clock.
#include "util/GameTask.h"

#include "support/CaptureAppender.h"
#include "support/Waiting.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include "TaskFixtures.h"

#include <thread>
#include <vector>

namespace gametaskqueuetest {

using GameClient::GameTask;
using GameClient::GameTaskPtr;
using GameClient::GameTaskQueue;
using GameClient::GameTaskQueuePtr;
using IceUtil::Time;

using clientutiltest::task;

// Entries in the order the tasks ran. There is no lock here, so it suits tests whose tasks all run
// on one thread.
typedef std::vector<std::string> Journal;

// Writes its name to the journal, with "!" when cancelled.
GameTaskPtr named(Journal& journal, const std::string& name) {
    // The name is copied because the task runs after this call has returned; the journal is held
    // by reference and must outlive the task.
    return task([&journal, name](bool cancelled) { journal.push_back(cancelled ? name + "!" : name); });
}

// Turns a refusal into a comparable string. Only IllegalArgumentException is caught, so a
// different exception leaves the helper and fails the calling test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const eng::IllegalArgumentException& e) {
        return e.message();
    }
    return "no exception";
}

class GameTaskQueueTest : public ::testing::Test {
protected:
    // The queue's initialiser reads the clock, so the clock has to stay declared before the queue:
    // members are initialised in declaration order.
    GameTaskQueueTest() : clock(new eng::ManualClock(Time::seconds(1000))), queue(new GameTaskQueue(clock)) {}

    // Moves the clock, then lets the owner run the queue once.
    void runAfter(const Time& d) {
        clock->advance(d);
        queue->run();
    }

    eng::Handle<eng::ManualClock> clock;
    GameTaskQueuePtr queue;
    // Declared last and so destroyed first. A task whose destructor writes here must be gone
    // before the fixture is torn down.
    Journal journal;
};

// A run takes the tasks enqueued before it, then the timers already due when it began. Work that
// arrives or comes due meanwhile waits for the next run, which again puts enqueued tasks before
// timers.
TEST_F(GameTaskQueueTest, OneRunDoesEnqueuedTasksThenDueOnesAndLeavesWorkAddedMeanwhile) {
    queue->schedule(named(journal, "due"), Time()); // due at once, still after the enqueued ones
    queue->schedule(named(journal, "due during the run"), Time::milliSeconds(5));
    queue->enqueue(task([&](bool) {
        journal.push_back("a");
        queue->enqueue(named(journal, "enqueued by a"));
        clock->advance(Time::milliSeconds(10)); // the second timer comes due while the run goes on
    }));
    queue->enqueue(named(journal, "b"));

    queue->run();
    EXPECT_EQ((Journal{"a", "b", "due"}), journal);
    queue->run();
    EXPECT_EQ((Journal{"a", "b", "due", "enqueued by a", "due during the run"}), journal);
    // Nothing is left by now, so the count stays at five; a one-shot timer kept after its run
    // would show up here.
    queue->run();
    EXPECT_EQ(5u, journal.size());
}

TEST_F(GameTaskQueueTest, EqualDueTimesRunInAddressOrderWhateverTheOrderOfScheduling) {
    // Filled in only after both tasks exist, since their addresses decide which name each one
    // gets. The closures read the strings by reference when they run.
    std::string names[2];
    GameTaskPtr tasks[2] = {task([&](bool) { journal.push_back(names[0]); }),
                            task([&](bool) { journal.push_back(names[1]); })};
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // comparison does not promise.
    const int low = std::less<GameTask*>()(tasks[0].get(), tasks[1].get()) ? 0 : 1;
    names[low] = "lower address";
    names[1 - low] = "higher address";

    // The higher address goes in first, so running in order of scheduling would give the opposite
    // result and fail the test.
    queue->schedule(tasks[1 - low], Time::milliSeconds(20));
    queue->schedule(tasks[low], Time::milliSeconds(20));
    queue->schedule(named(journal, "earlier"), Time::milliSeconds(10));
    // At 19 ms only the 10 ms timer is due; the pair is still 1 ms away.
    runAfter(Time::milliSeconds(19));
    EXPECT_EQ((Journal{"earlier"}), journal);
    runAfter(Time::seconds(5)); // late: each still runs once
    runAfter(Time::seconds(5));
    EXPECT_EQ((Journal{"earlier", "lower address", "higher address"}), journal);
}

TEST_F(GameTaskQueueTest, DelaysAndIntervalsOfZeroOrLess) {
    struct Case {
        const char* what;
        bool repeated;
        // Passed as the interval when the case is a repeated one.
        Time delay;
        int runsInThreeRuns;
    };
    // The clock stands at 1000 s, which is 1,000,000,000 microseconds, so adding even the most
    // negative delay stays within 64 bits and simply gives a time far in the past.
    const Case cases[] = {
        {"schedule, zero delay", false, Time(), 1},
        {"schedule, negative delay", false, Time::seconds(-5), 1},
        {"schedule, most negative delay", false, Time::microSeconds(std::numeric_limits<int64_t>::min()), 1},
        {"scheduleRepeated, zero interval: a one-shot", true, Time(), 1},
        // Due again at once after each run, yet never twice in one run.
        {"scheduleRepeated, negative interval", true, Time::seconds(-1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        GameTaskPtr t = task([&runs](bool) { ++runs; });
        if (c.repeated) {
            queue->scheduleRepeated(t, c.delay);
        } else {
            queue->schedule(t, c.delay);
        }
        // The clock does not move between these runs, so a second or third execution can only come
        // from an entry that is due again at once.
        for (int i = 0; i < 3; ++i) queue->run();
        EXPECT_EQ(c.runsInThreeRuns, runs);
        // The task with the negative interval is still scheduled here, and its closure refers to
        // the counter that ends with this iteration. For a one-shot that has already run, the
        // cancel finds nothing and its answer is ignored.
        queue->cancel(t);
    }
}

TEST_F(GameTaskQueueTest, ASecondScheduleIsRefusedAndTheFirstEntryStands) {
    GameTaskPtr once = named(journal, "once");
    GameTaskPtr repeating = named(journal, "repeating");
    queue->schedule(once, Time::seconds(1));
    queue->scheduleRepeated(repeating, Time::seconds(2));
    // Both kinds of entry are tried against both calls. The refused times, 1 ms and zero, are
    // earlier than the real ones, so a replaced entry would already run at the 500 ms check below.
    for (const GameTaskPtr& t : {once, repeating}) {
        EXPECT_EQ("task is already scheduled", messageOf([&] { queue->schedule(t, Time::milliSeconds(1)); }));
        EXPECT_EQ("task is already scheduled", messageOf([&] { queue->scheduleRepeated(t, Time()); }));
    }
    GameTaskPtr far = named(journal, "far");
    // Now plus the largest 64-bit count of microseconds does not fit in 64 bits, so this delay has
    // no valid due time and must be refused.
    EXPECT_EQ("invalid delay",
              messageOf([&] { queue->schedule(far, Time::microSeconds(std::numeric_limits<int64_t>::max())); }));
    EXPECT_FALSE(queue->cancel(far)); // the refused call left nothing behind

    runAfter(Time::milliSeconds(500));
    EXPECT_TRUE(journal.empty());
    // The clock reaches 1 s here, when the one-shot is due, and 2 s with the next call, when the
    // repeating task has its first run.
    runAfter(Time::milliSeconds(500));
    runAfter(Time::seconds(1));
    EXPECT_EQ((Journal{"once", "repeating"}), journal);

    // After a cancel the task can be scheduled again.
    EXPECT_TRUE(queue->cancel(repeating));
    // A one-shot is no longer scheduled once it has run, so there is nothing to cancel.
    EXPECT_FALSE(queue->cancel(once));
    queue->schedule(repeating, Time());
    queue->run();
    EXPECT_EQ((Journal{"once", "repeating", "repeating"}), journal);
}

TEST_F(GameTaskQueueTest, ARepeatingTaskThatThrowsIsLoggedAndRunsAPeriodAfterItsRunEnded) {
    testsupport::CaptureAppender capture;
    std::vector<int64_t> starts;
    const Time start = clock->now();
    GameTaskPtr tick = task([&](bool) {
        // Milliseconds since the test began, noted before the clock moves, so the list holds the
        // starts of the runs and not their ends.
        starts.push_back((clock->now() - start).toMilliSeconds());
        clock->advance(Time::milliSeconds(10)); // the run takes 10 ms
        // Thrown after the clock has moved, so the next period must be counted from the end of the
        // run even when that run fails.
        throw std::runtime_error("tick failed");
    });
    queue->scheduleRepeated(tick, Time::milliSeconds(50));

    runAfter(Time::milliSeconds(50)); // runs at 50, ends at 60
    runAfter(Time::milliSeconds(40)); // 100: not due, its period counts from 60
    runAfter(Time::milliSeconds(10)); // 110
    // The run that began at 110 ended at 120, which made the next one due at 170. Starting at 320
    // it ends at 330, so the following run is due at 380 and the extra call below finds nothing.
    runAfter(Time::milliSeconds(200)); // 320: late, runs once and not again to catch up
    queue->run();
    EXPECT_EQ((std::vector<int64_t>{50, 110, 320}), starts);
    EXPECT_EQ(3u, capture.count("uncaught exception:\ntick failed"));
}

TEST_F(GameTaskQueueTest, FailuresOfTasksAreLoggedAndTheRunGoesOn) {
    testsupport::CaptureAppender capture;
    queue->enqueue(task([](bool) { throw eng::IOException(__FILE__, __LINE__, "cannot read"); }));
    // An int belongs to no exception class, so only a catch-all can stop it, and the log can name
    // no message for it.
    queue->enqueue(task([](bool) { throw 42; }));
    queue->enqueue(GameTaskPtr()); // the empty handle's failure, caught like a task's
    queue->enqueue(named(journal, "after"));
    queue->run();

    EXPECT_EQ((Journal{"after"}), journal);
    // The two are the IOException and the empty handle; the thrown int is logged under the other
    // wording.
    EXPECT_EQ(2u, capture.count("uncaught exception:\n"));
    EXPECT_TRUE(capture.contains("cannot read"));
    EXPECT_TRUE(capture.contains("NullHandleException"));
    EXPECT_EQ(1u, capture.count("unknown exception"));
}

TEST_F(GameTaskQueueTest, CancelFromInsideItsRunStopsARepeatingTaskForGood) {
    std::vector<bool> answers;
    // Declared before it is assigned because the closure has to name its own handle. It captures
    // the variable by reference and reads it only when the task runs, by which time the handle is
    // set.
    GameTaskPtr repeating;
    repeating = task([&](bool) { answers.push_back(queue->cancel(repeating)); });
    GameTaskPtr oneShot;
    oneShot = task([&](bool) { answers.push_back(queue->cancel(oneShot)); });
    queue->scheduleRepeated(repeating, Time::seconds(1));
    queue->schedule(oneShot, Time::seconds(1));
    // The runs fall at 1, 2, 3 and 4 s, so a repeating task that survived its own cancel would add
    // further answers.
    for (int i = 0; i < 4; ++i) runAfter(Time::seconds(1));
    // Each ran once; only the repeating task was still scheduled while it ran.
    EXPECT_EQ(2u, answers.size());
    // Both tasks are due at the same moment and then run in address order, so which answer comes
    // first varies; the test counts the answers instead of comparing a sequence.
    EXPECT_EQ(1, std::count(answers.begin(), answers.end(), true));
    repeating = nullptr;
    oneShot = nullptr;
}

// A one-shot has left the schedule by the time it runs and may schedule itself again; a repeating
// task still holds its entry while it runs and is refused.
TEST_F(GameTaskQueueTest, ATaskSchedulingItselfFromItsRun) {
    std::vector<std::string> messages;
    int oneShotRuns = 0;
    GameTaskPtr oneShot;
    oneShot = task([&](bool) {
        // Only the first run schedules again. It runs at 1 s and then at 2 s, which gives the two
        // runs expected below.
        if (++oneShotRuns == 1) messages.push_back(messageOf([&] { queue->schedule(oneShot, Time::seconds(1)); }));
    });
    GameTaskPtr repeating;
    repeating = task([&](bool) { messages.push_back(messageOf([&] { queue->schedule(repeating, Time()); })); });
    queue->schedule(oneShot, Time::seconds(1));
    queue->scheduleRepeated(repeating, Time::seconds(10));
    runAfter(Time::seconds(1));
    runAfter(Time::seconds(1));
    // This brings the clock to 10 s, the repeating task's first due time.
    runAfter(Time::seconds(8));
    EXPECT_EQ((std::vector<std::string>{"no exception", "task is already scheduled"}), messages);
    EXPECT_EQ(2, oneShotRuns);
    oneShot = nullptr;
    repeating = nullptr;
}

// The first run, at 10 ms, replaces the entry with a 30 ms interval, so the next run is due at 40
// ms. Once that run is over, the queue must not put the old 10 ms entry back.
TEST_F(GameTaskQueueTest, ARepeatingTaskCancelledAndScheduledAnewInItsRunKeepsOnlyItsNewEntry) {
    int runs = 0;
    GameTaskPtr t;
    t = task([&](bool) {
        if (++runs == 1) {
            EXPECT_TRUE(queue->cancel(t));
            queue->scheduleRepeated(t, Time::milliSeconds(30));
        }
    });
    queue->scheduleRepeated(t, Time::milliSeconds(10));
    runAfter(Time::milliSeconds(10));
    runAfter(Time::milliSeconds(10)); // the old period is gone
    EXPECT_EQ(1, runs);
    // The clock moves from 20 to 40 ms, exactly when the new entry is due.
    runAfter(Time::milliSeconds(20));
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(queue->cancel(t));
    runAfter(Time::seconds(1)); // and no stale entry outlives the cancel
    EXPECT_EQ(2, runs);
    t = nullptr;
}

// Destroy runs the enqueued tasks first and then the timers by due time, here 1 s before 2 s
// although they were scheduled the other way round. A repeating task also gets just one cancelled
// run.
TEST_F(GameTaskQueueTest, DestroyRunsEachPendingTaskOnceCancelledAndRefusesLaterWork) {
    testsupport::CaptureAppender capture;
    GameTaskPtr late = named(journal, "late");
    queue->schedule(named(journal, "second timer"), Time::seconds(2));
    queue->scheduleRepeated(named(journal, "first timer"), Time::seconds(1));
    queue->enqueue(task([&](bool cancelled) {
        journal.push_back(cancelled ? "a!" : "a");
        // The queue's lock is held, but on this thread: the calls are refused, not deadlocked.
        queue->enqueue(late);
        queue->schedule(late, Time());
        journal.push_back(queue->cancel(late) ? "cancelled" : "not cancelled");
    }));
    queue->enqueue(named(journal, "b"));

    queue->destroy();
    // The task called late appears nowhere, because each attempt to hand it over is refused, both
    // during destroy and after it.
    const Journal expected{"a!", "not cancelled", "b!", "first timer!", "second timer!"};
    EXPECT_EQ(expected, journal);

    queue->destroy();
    queue->enqueue(late);
    queue->scheduleRepeated(late, Time());
    EXPECT_FALSE(queue->cancel(late));
    runAfter(Time::seconds(5)); // owners do not run a destroyed queue; if one does, nothing runs
    EXPECT_EQ(expected, journal);
    // One refusal comes from the task that ran inside destroy, the other from the call after it.
    // The single schedule refusal is from inside, the single scheduleRepeated one from after.
    EXPECT_EQ(2u, capture.count("enqueue: called after destroy"));
    EXPECT_EQ(1u, capture.count("schedule: called after destroy"));
    EXPECT_EQ(1u, capture.count("scheduleRepeated: called after destroy"));
}

// Inside the queue's own pass the continuation runs at once, before its caller goes on. Elsewhere,
// even within another queue's run on the same thread, the call only enqueues.
TEST_F(GameTaskQueueTest, RunOrEnqueueRunsAContinuationInPlaceOnlyInsideTheQueuesOwnPass) {
    testsupport::CaptureAppender capture;
    queue->runOrEnqueue(named(journal, "from outside a run"));
    GameTaskQueuePtr other(new GameTaskQueue(clock));
    other->enqueue(task([&](bool) { queue->runOrEnqueue(named(journal, "from another queue's run")); }));
    other->run();
    EXPECT_TRUE(journal.empty());

    queue->enqueue(task([&](bool) {
        journal.push_back("a");
        // Runs before this call returns, so its entry lands between "a" and "a goes on".
        queue->runOrEnqueue(task([&](bool cancelled) {
            journal.push_back(cancelled ? "continuation of a!" : "continuation of a");
            // Handed over by a task that itself runs in place: the next run's.
            queue->runOrEnqueue(named(journal, "handed over in place"));
            // The failure is caught and logged around the continuation itself. If it reached the
            // calling task, "a goes on" would be missing from the journal.
            throw std::runtime_error("the continuation failed");
        }));
        journal.push_back("a goes on");
    }));
    queue->enqueue(named(journal, "b"));
    queue->run();
    EXPECT_EQ((Journal{"from outside a run", "from another queue's run", "a", "continuation of a", "a goes on", "b"}),
              journal);
    EXPECT_TRUE(capture.contains("uncaught exception:\nthe continuation failed"));
    journal.clear();
    queue->run();
    EXPECT_EQ((Journal{"handed over in place"}), journal);

    // While destroy runs the pending tasks cancelled, a continuation runs cancelled with them
    // instead of being refused.
    journal.clear();
    // The closure ignores the flag when it hands over the continuation; the exclamation mark on
    // the second entry shows that the queue passed the cancelled state on.
    queue->enqueue(task([&](bool cancelled) {
        journal.push_back(cancelled ? "c!" : "c");
        queue->runOrEnqueue(named(journal, "continuation of c"));
    }));
    queue->destroy();
    EXPECT_EQ((Journal{"c!", "continuation of c!"}), journal);
    EXPECT_FALSE(capture.contains("enqueue: called after destroy"));
}

// Tells the journal when the queue lets go of it.
class Released : public GameTask {
public:
    explicit Released(Journal& journal) : m_journal(journal) {}
    // Writes through the stored reference, so the journal must still exist when the last handle to
    // this task is dropped.
    ~Released() override { m_journal.push_back("released"); }
    void run(bool cancelled) override { m_journal.push_back(cancelled ? "ran!" : "ran"); }

private:
    Journal& m_journal;
};

TEST_F(GameTaskQueueTest, DeletingTheQueueWithoutDestroyReleasesPendingTasksUnrun) {
    // Set before the queue is deleted, so that a debug message from its destructor reaches the
    // capture.
    testsupport::ScopedLogLevel debug("com.corvane.client.util.GameTaskQueue", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    queue->enqueue(new Released(journal));
    queue->scheduleRepeated(new Released(journal), Time::seconds(1));
    // The fixture's handle is the only one to the queue, so clearing it deletes the queue here,
    // while the journal is still alive.
    queue = nullptr;
    // Only releases are recorded: with no call to destroy, the tasks do not even get a cancelled
    // run.
    EXPECT_EQ((Journal{"released", "released"}), journal);
    EXPECT_TRUE(capture.contains("~GameTaskQueue"));
}

TEST(GameTaskQueueThreads, ThreeThreadsEnqueueWhileTheOwnerRuns) {
    const int perThread = 1000;
    GameTaskQueuePtr queue(new GameTaskQueue);
    // Written by the owner only: the tasks run on its thread.
    std::vector<int> ran[3];
    std::atomic<int> total(0);
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        // The index is captured by value because the loop changes it while the new thread may
        // still be starting; the task below copies its number for the same reason.
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                queue->enqueue(task([&, t, i](bool cancelled) {
                    if (!cancelled) ran[t].push_back(i);
                    ++total;
                }));
            }
        });
    }
    const std::thread::id owner = std::this_thread::get_id();
    bool onOwner = true;
    queue->enqueue(task([&](bool) { onOwner = std::this_thread::get_id() == owner; }));
    // A lost task would keep the count short: the owner gives up after a minute.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (total.load() < 3 * perThread && std::chrono::steady_clock::now() < deadline) queue->run();
    // Joined before the last run, so that run sees everything the posters handed over and no
    // thread uses the queue once it is destroyed.
    for (std::thread& p : posters) p.join();
    queue->run();
    // Tasks left over at this point run cancelled. They raise the total but are not recorded, so
    // the size check per thread still reveals them.
    queue->destroy();

    EXPECT_TRUE(onOwner);
    EXPECT_EQ(3 * perThread, total.load());
    for (int t = 0; t < 3; ++t) {
        // Stops the test before the loop below could read past the end of a short list.
        ASSERT_EQ(static_cast<size_t>(perThread), ran[t].size()) << "thread " << t;
        // Each poster's tasks must run in the order it handed them over; the order between
        // different posters is left open.
        for (int i = 0; i < perThread; ++i) ASSERT_EQ(i, ran[t][i]) << "thread " << t;
    }
}

// Targets of the member-call closures.
class Target : public virtual EngObject {
public:
    explicit Target(Journal& journal) : m_journal(journal) {}
    ~Target() override { m_journal.push_back("target gone"); }

    void plain(bool cancelled) { m_journal.push_back(cancelled ? "plain!" : "plain"); }
    // Returns a value so that the closure is also tried with a member whose result has to be
    // discarded.
    bool withBool(bool) {
        m_journal.push_back("withBool");
        return false;
    }
    // Changes its argument, so a later call through the same closure shows whether the stored
    // string or a fresh copy was passed.
    void oneParam(bool, std::string& text) {
        text += "+";
        m_journal.push_back(text);
    }
    void twoParams(bool cancelled, int n, const eng::Handle<Target>& other) {
        m_journal.push_back(std::to_string(n) + (other.get() == this ? " self" : " other") + (cancelled ? "!" : ""));
    }

private:
    Journal& m_journal;
};

TEST(GameTaskClosures, CallTheBoundMemberWithTheFlagAndTheStoredArgumentsAndKeepTheTargetAlive) {
    using namespace GameClient;
    // Outside the block below because the target's destructor still writes to it when the closures
    // go.
    Journal journal;
    {
        eng::Handle<Target> target(new Target(journal));
        GameTaskPtr plain(new GameTaskImpl<Target, Target>(target.get(), &Target::plain));
        GameTaskPtr withBool(new GameTaskImpl<Target, Target, bool>(target, &Target::withBool));
        // The first string type is what the closure stores, the second is how the member receives
        // it. The literal is converted to a stored std::string, which a non-const reference can
        // then bind to.
        GameTaskPtr one(
            new GameTaskImplWithParam1<Target, Target, std::string, std::string&>(target, &Target::oneParam, "x"));
        GameTaskPtr two(new GameTaskImplWithParam2<Target, Target, int, eng::Handle<Target>, int,
                                                   const eng::Handle<Target>&>(target, &Target::twoParams, 7, target));
        target = nullptr; // the tasks hold it now

        for (const GameTaskPtr& t : {plain, withBool, one, two}) t->run(false);
        // The first call turned "x" into "x+", so this one appends to that and records "x++".
        one->run(false); // the reference parameter reached the closure's own copy
        plain->run(true);
        two->run(true);
        EXPECT_EQ((Journal{"plain", "withBool", "x+", "7 self", "x++", "plain!", "7 self!"}), journal);
    }
    // The block's end drops the closures and with them the last handles to the target. Had one
    // been leaked, the last entry would still be "7 self!".
    EXPECT_EQ("target gone", journal.back());
}

} // namespace gametaskqueuetest
