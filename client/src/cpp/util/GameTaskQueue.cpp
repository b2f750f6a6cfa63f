#include "util/GameTask.h"

#include <eng/Exception>
#include <eng/Logger>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

static eng::Logger gameTaskQueueLogger("com.corvane.client.util.GameTaskQueue", __FILE__);

namespace GameClient {

namespace {

const IceUtil::Time ZERO;
// The largest buffer kept for the next run: enough for any steady frame, without holding on to
// the memory of a rare flood.
const std::size_t MAX_SPARE = 4096;

// t + d, held at the ends of the time range instead of overflowing: a negative delay far below
// now, or re-arming a long interval late in the range, must not wrap around.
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

// The pass this thread is in: the queue it runs (or destroys), the flag it runs its tasks with,
// and whether the task running is one that runOrEnqueue ran in place.
struct Pass {
    const GameTaskQueue* queue;
    bool cancelled;
    bool inPlace;
};
thread_local Pass currentPass = {nullptr, false, false};

// Marks this thread as working a pass of a queue off, for as long as it lives; a pass of another
// queue inside it is marked in turn and the outer one restored after it.
class PassMark {
public:
    PassMark(const GameTaskQueue* queue, bool cancelled, bool inPlace) : outer(currentPass) {
        currentPass.queue = queue;
        currentPass.cancelled = cancelled;
        currentPass.inPlace = inPlace;
    }
    ~PassMark() { currentPass = outer; }

private:
    PassMark(const PassMark&) = delete;
    PassMark& operator=(const PassMark&) = delete;
    const Pass outer;
};

} // namespace

GameTaskQueue::GameTaskQueue(const eng::Handle<eng::Clock>& clock)
    : m_clock(clock ? clock : eng::monotonicClock()), m_destroyed(false) {}

GameTaskQueue::~GameTaskQueue() {
    ENG_LOG_DEBUG(gameTaskQueueLogger, "~GameTaskQueue");
}

void GameTaskQueue::enqueue(const GameTaskPtr& task) {
    Lock lock(m_mutex);
    if (m_destroyed) {
        ENG_LOG_ERROR(gameTaskQueueLogger, "enqueue: called after destroy");
        return;
    }
    m_immediate.push_back(task);
}

void GameTaskQueue::runOrEnqueue(const GameTaskPtr& task) {
    if (currentPass.queue != this || currentPass.inPlace) {
        enqueue(task);
        return;
    }
    const PassMark mark(this, currentPass.cancelled, true);
    runGameTask(gameTaskQueueLogger, task, currentPass.cancelled);
}

void GameTaskQueue::schedule(const GameTaskPtr& task, const IceUtil::Time& delay) {
    scheduleEntry(task, delay, false, "schedule");
}

void GameTaskQueue::scheduleRepeated(const GameTaskPtr& task, const IceUtil::Time& interval) {
    scheduleEntry(task, interval, true, "scheduleRepeated");
}

void GameTaskQueue::scheduleEntry(const GameTaskPtr& task, const IceUtil::Time& delay, bool repeated,
                                  const char* caller) {
    Lock lock(m_mutex);
    if (m_destroyed) {
        ENG_LOG_ERROR(gameTaskQueueLogger, "%s: called after destroy", caller);
        return;
    }
    const IceUtil::Time now = m_clock->now();
    // Tested before adding, so that the sum itself never overflows.
    if (delay > ZERO && now.toMicroSeconds() > std::numeric_limits<int64_t>::max() - delay.toMicroSeconds()) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "invalid delay");
    }
    ScheduleEntry entry;
    entry.due = addSaturated(now, delay);
    entry.interval = repeated ? delay : ZERO;
    entry.task = task;
    if (!m_scheduled.insert(std::make_pair(static_cast<const GameTask*>(task.get()), entry.due)).second) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "task is already scheduled");
    }
    m_schedule.insert(entry);
}

bool GameTaskQueue::cancel(const GameTaskPtr& task) {
    Lock lock(m_mutex);
    if (m_destroyed) return false;
    std::map<const GameTask*, IceUtil::Time>::iterator p = m_scheduled.find(task.get());
    if (p == m_scheduled.end()) return false;
    // A repeating task in the middle of its run has no entry in the schedule; dropping it from
    // m_scheduled is what keeps the run from re-arming it.
    ScheduleEntry key;
    key.due = p->second;
    key.task = task;
    m_schedule.erase(key);
    m_scheduled.erase(p);
    return true;
}

void GameTaskQueue::run() {
    // Declared before the lock is taken, so the tasks they hold are released after it is gone.
    std::vector<GameTaskPtr> immediate;
    std::vector<ScheduleEntry> due;
    {
        Lock lock(m_mutex);
        // The tasks left in m_immediate had their cancelled run in destroy: they never run again.
        if (m_destroyed) return;
        immediate.swap(m_immediate);
        m_immediate.swap(m_spare);
        // The clock is read only when there is a schedule to compare with.
        const IceUtil::Time now = m_schedule.empty() ? ZERO : m_clock->now();
        while (!m_schedule.empty() && m_schedule.begin()->due <= now) {
            const Schedule::iterator first = m_schedule.begin();
            due.push_back(*first);
            // A one-shot task is out of the schedule before it runs, so it may schedule itself
            // again; a repeating one stays in m_scheduled until it is re-armed.
            if (first->interval == ZERO) m_scheduled.erase(first->task.get());
            m_schedule.erase(first);
        }
    }

    bool repeating = false;
    {
        const PassMark mark(this, false, false);
        for (std::vector<GameTaskPtr>::const_iterator it = immediate.begin(); it != immediate.end(); ++it) {
            runGameTask(gameTaskQueueLogger, *it, false);
        }
        // Released here, without the lock: a task's destructor may call the queue.
        immediate.clear();
        for (std::vector<ScheduleEntry>::const_iterator it = due.begin(); it != due.end(); ++it) {
            runGameTask(gameTaskQueueLogger, it->task, false);
            repeating = repeating || it->interval != ZERO;
        }
    }
    if (repeating) rearm(due);
    // Only the owner's run touches m_spare, so it needs no lock to be put back.
    if (immediate.capacity() <= MAX_SPARE && immediate.capacity() > m_spare.capacity()) m_spare.swap(immediate);
}

void GameTaskQueue::rearm(const std::vector<ScheduleEntry>& ran) {
    Lock lock(m_mutex);
    if (m_destroyed) return;
    for (std::vector<ScheduleEntry>::const_iterator it = ran.begin(); it != ran.end(); ++it) {
        if (it->interval == ZERO) continue;
        // Cancelled during its run: it stays out.
        std::map<const GameTask*, IceUtil::Time>::iterator p = m_scheduled.find(it->task.get());
        if (p == m_scheduled.end()) continue;
        // Cancelled and scheduled anew during its run: the new entry stands. Re-arming it as
        // well would leave two entries for one task, one of which cancel could never reach.
        ScheduleEntry current;
        current.due = p->second;
        current.task = it->task;
        if (m_schedule.find(current) != m_schedule.end()) continue;

        ScheduleEntry next = *it;
        next.due = addSaturated(m_clock->now(), it->interval);
        p->second = next.due;
        m_schedule.insert(next);
    }
}

void GameTaskQueue::destroy() {
    Lock lock(m_mutex);
    if (m_destroyed) return;
    m_destroyed = true;
    const PassMark mark(this, true, false);
    for (std::vector<GameTaskPtr>::const_iterator it = m_immediate.begin(); it != m_immediate.end(); ++it) {
        runGameTask(gameTaskQueueLogger, *it, true);
    }
    // Once destroyed the queue changes no more (other threads wait on the lock, calls from the
    // cancelled tasks are refused), so the schedule can be walked as it stands.
    Schedule scheduled;
    scheduled.swap(m_schedule);
    m_scheduled.clear();
    for (Schedule::const_iterator it = scheduled.begin(); it != scheduled.end(); ++it) {
        runGameTask(gameTaskQueueLogger, it->task, true);
    }
}

} // namespace GameClient
