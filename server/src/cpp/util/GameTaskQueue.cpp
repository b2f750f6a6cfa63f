#include <util/GameTaskQueue.h>

#include <eng/Exception>
#include <eng/Logger>

#include <IceUtil/Exception.h>

#include <cstdint>
#include <exception>
#include <limits>

static eng::Logger gameTaskQueueLogger("com.corvane.server.util.GameTaskQueue", __FILE__);

namespace LevelServer {

namespace {

const IceUtil::Time ZERO;
// The longest single sleep on a real-time clock. A far-off task is reached by sleeping
// again, which keeps the deadline that the condition variable computes from overflowing.
const IceUtil::Time LONGEST_WAIT = IceUtil::Time::seconds(3600);

// t + d, held at the ends of the time range instead of overflowing.
IceUtil::Time addSaturated(const IceUtil::Time& t, const IceUtil::Time& d) {
    const int64_t a = t.toMicroSeconds();
    const int64_t b = d.toMicroSeconds();
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) {
        return IceUtil::Time::microSeconds(std::numeric_limits<int64_t>::max());
    }
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) {
        return IceUtil::Time::microSeconds(std::numeric_limits<int64_t>::min());
    }
    return IceUtil::Time::microSeconds(a + b);
}

} // namespace

// The worker thread. Its counted reference keeps the queue alive until the thread ends,
// whoever else lets go of the queue first.
class GameTaskQueueWorker : public IceUtil::Thread {
public:
    explicit GameTaskQueueWorker(GameTaskQueue* queue) : IceUtil::Thread("timer thread"), m_queue(queue) {}

    void run() override {
        m_queue->run();
        // The last reference may go here, and the queue is then deleted on this thread.
        m_queue = nullptr;
    }

private:
    eng::Handle<GameTaskQueue> m_queue;
};

GameTaskQueue::GameTaskQueue(const eng::Handle<eng::Clock>& clock)
    : m_clock(clock ? clock : eng::monotonicClock()), m_destroyed(false), m_workerWaiting(false) {
    m_clock->addObserver(this);
    IceUtil::ThreadPtr worker = new GameTaskQueueWorker(this);
    try {
        m_worker = worker->start();
    } catch (...) {
        m_clock->removeObserver(this);
        // The worker's reference is about to go with it; the failed construction frees the
        // memory, so that release must not delete the object as well.
        setNoDelete(true);
        throw;
    }
}

GameTaskQueue::~GameTaskQueue() {
    m_clock->removeObserver(this);
}

void GameTaskQueue::execute(const GameTaskPtr& task) {
    Lock lock(m_monitor);
    if (m_destroyed) throw IceUtil::IllegalArgumentException(__FILE__, __LINE__, "timer destroyed");
    m_immediate.push_back(task);
    m_monitor.notifyAll();
}

void GameTaskQueue::schedule(const GameTaskPtr& task, const IceUtil::Time& delay) {
    scheduleEntry(task, delay, false);
}

void GameTaskQueue::scheduleRepeated(const GameTaskPtr& task, const IceUtil::Time& interval) {
    scheduleEntry(task, interval, true);
}

void GameTaskQueue::scheduleEntry(const GameTaskPtr& task, const IceUtil::Time& delay, bool repeated) {
    Lock lock(m_monitor);
    if (m_destroyed) throw IceUtil::IllegalArgumentException(__FILE__, __LINE__, "timer destroyed");

    const IceUtil::Time now = m_clock->now();
    const int64_t nowUs = now.toMicroSeconds();
    const int64_t delayUs = delay.toMicroSeconds();
    // The overflow test of a positive delay, made before adding so that the sum never overflows.
    if (delayUs > 0 && nowUs > std::numeric_limits<int64_t>::max() - delayUs) {
        throw IceUtil::IllegalArgumentException(__FILE__, __LINE__, "invalid delay");
    }
    Entry entry;
    entry.time = addSaturated(now, delay);
    entry.interval = repeated ? delay : ZERO;
    entry.task = task;

    if (!m_index.insert(std::make_pair(static_cast<const GameTask*>(task.get()), entry.time)).second) {
        throw IceUtil::IllegalArgumentException(__FILE__, __LINE__, "task is already schedulded");
    }
    // Wake the worker when it waits with nothing scheduled or for a later time: in both cases
    // the new entry is now the first one.
    const std::set<Entry, EntryOrder>::iterator inserted = m_schedule.insert(entry).first;
    if (inserted == m_schedule.begin()) m_monitor.notifyAll();
}

bool GameTaskQueue::cancel(const GameTaskPtr& task) {
    Lock lock(m_monitor);
    if (m_destroyed) return false;
    std::map<const GameTask*, IceUtil::Time>::iterator p = m_index.find(task.get());
    if (p == m_index.end()) return false;
    // A repeated task that is running has no schedule entry; erasing its index entry keeps the
    // worker from putting it back.
    Entry key;
    key.time = p->second;
    key.task = task;
    m_schedule.erase(key);
    m_index.erase(p);
    return true;
}

void GameTaskQueue::destroy() {
    // The dropped entries may hold the last references to their tasks, whose destructors
    // may call the queue: they are released after the monitor.
    std::set<Entry, EntryOrder> dropped;
    {
        Lock lock(m_monitor);
        if (m_destroyed) return;
        m_destroyed = true;
        m_monitor.notifyAll();
        m_index.clear();
        m_schedule.swap(dropped);
    }
    if (m_worker == IceUtil::ThreadControl()) {
        m_worker.detach();
    } else {
        m_worker.join();
    }
}

void GameTaskQueue::waitUntilIdle() {
    Lock lock(m_monitor);
    while (!m_destroyed) {
        if (m_workerWaiting && m_immediate.empty() &&
            (m_schedule.empty() || m_schedule.begin()->time > m_clock->now())) {
            return;
        }
        m_monitor.wait();
    }
}

void GameTaskQueue::clockMoved() {
    Lock lock(m_monitor);
    m_monitor.notifyAll();
}

void GameTaskQueue::waitLocked(const IceUtil::Time& timeout) {
    m_workerWaiting = true;
    // Anyone in waitUntilIdle looks again now that the worker waits.
    m_monitor.notifyAll();
    if (timeout <= ZERO || !m_clock->followsRealTime()) {
        m_monitor.wait();
    } else {
        IceUtil::Time wait = timeout < LONGEST_WAIT ? timeout : LONGEST_WAIT;
        for (;;) {
            try {
                m_monitor.timedWait(wait);
                break;
            } catch (const IceUtil::InvalidTimeoutException&) {
                wait = IceUtil::Time::microSeconds(wait.toMicroSeconds() / 2);
                if (wait <= ZERO) break;
            }
        }
    }
    m_workerWaiting = false;
}

void GameTaskQueue::runTask(const GameTaskPtr& task, bool cancelled) {
    try {
        task->run(cancelled);
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(gameTaskQueueLogger, "uncaught exception:\n%s", e);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(gameTaskQueueLogger, "uncaught exception:\n%s", e.what());
    } catch (...) {
        ENG_LOG_ERROR(gameTaskQueueLogger, "unknown exception");
    }
}

void GameTaskQueue::reschedule(const Entry& ran) {
    Lock lock(m_monitor);
    if (m_destroyed) return;
    // The task comes back unless it was cancelled during its run, and its next time counts
    // from now, the end of that run. A task cancelled and scheduled anew during its run
    // already has its new entry, which stands.
    std::map<const GameTask*, IceUtil::Time>::iterator p = m_index.find(ran.task.get());
    if (p == m_index.end()) return;
    Entry next;
    next.time = p->second;
    next.task = ran.task;
    if (m_schedule.find(next) != m_schedule.end()) return;
    next.time = addSaturated(m_clock->now(), ran.interval);
    next.interval = ran.interval;
    p->second = next.time;
    m_schedule.insert(next);
}

void GameTaskQueue::run() {
    for (;;) {
        // Declared before the lock: tasks that have run are let go of after the monitor, since
        // their last reference may go with them and their destructors may call the queue.
        Entry current;
        std::vector<GameTaskPtr> tasks;
        {
            Lock lock(m_monitor);
            if (!m_destroyed && m_immediate.empty() && m_schedule.empty()) waitLocked(ZERO);
            if (m_destroyed) break;

            while (m_immediate.empty() && !m_schedule.empty() && !m_destroyed) {
                const IceUtil::Time now = m_clock->now();
                std::set<Entry, EntryOrder>::iterator first = m_schedule.begin();
                if (first->time <= now) {
                    current = *first;
                    m_schedule.erase(first);
                    if (current.interval == ZERO) m_index.erase(current.task.get());
                    break;
                }
                waitLocked(first->time - now);
            }
            // Posted tasks that a destroy overtook while the worker waited get their cancelled
            // run below, like every other task still waiting at destruction.
            if (m_destroyed) break;
            m_immediate.swap(tasks);
        }

        for (std::vector<GameTaskPtr>::const_iterator it = tasks.begin(); it != tasks.end(); ++it) {
            runTask(*it, false);
        }
        tasks.clear();
        if (current.task) {
            runTask(current.task, false);
            if (current.interval != ZERO) reschedule(current);
        }
    }

    // Destroyed. Nothing can be added any more (execute and schedule refuse), so the leftovers
    // are taken out once and run without the monitor: a task that calls its queue from its
    // cancelled run then finds it destroyed, instead of locking a monitor its thread holds.
    std::vector<GameTaskPtr> leftover;
    std::vector<Entry> leftoverScheduled;
    {
        Lock lock(m_monitor);
        m_immediate.swap(leftover);
        leftoverScheduled.assign(m_schedule.begin(), m_schedule.end());
        m_schedule.clear();
        m_index.clear();
    }
    for (std::vector<GameTaskPtr>::const_iterator it = leftover.begin(); it != leftover.end(); ++it) {
        runTask(*it, true);
    }
    leftover.clear();
    for (std::vector<Entry>::const_iterator it = leftoverScheduled.begin(); it != leftoverScheduled.end(); ++it) {
        runTask(it->task, true);
    }
}

} // namespace LevelServer
