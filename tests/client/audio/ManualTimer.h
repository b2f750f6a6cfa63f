// A stream timer that a test steps by hand: tasks run on the test's own thread when it advances
// the time, in time order, so refill sequences are exact.
#ifndef THQ_TESTS_CLIENT_AUDIO_MANUALTIMER_H
#define THQ_TESTS_CLIENT_AUDIO_MANUALTIMER_H

#include "audio/al/StreamTimer.h"

#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace audiotest {

class ManualTimer : public GameClient::OpenAL::StreamTimer {
public:
    ManualTimer() : now(0), destroyed(false), runs(0) {}

    void schedule(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& delay) override {
        if (!destroyed) tasks.push_back(Entry{task, now + delay.toMicroSeconds(), 0});
    }
    void scheduleRepeated(const IceUtil::TimerTaskPtr& task, const IceUtil::Time& interval) override {
        if (!destroyed) tasks.push_back(Entry{task, now + interval.toMicroSeconds(), interval.toMicroSeconds()});
    }
    bool cancel(const IceUtil::TimerTaskPtr& task) override {
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (tasks[i].task.get() == task.get()) {
                tasks.erase(tasks.begin() + i);
                return true;
            }
        }
        return false;
    }
    void destroy() override {
        destroyed = true;
        tasks.clear();
    }

    // Runs every task due up to now + `milliseconds`, earliest first; repeated tasks again at their
    // intervals.
    void advance(int64_t milliseconds) {
        const int64_t until = now + milliseconds * 1000;
        for (;;) {
            size_t next = tasks.size();
            for (size_t i = 0; i < tasks.size(); ++i)
                if (tasks[i].due <= until && (next == tasks.size() || tasks[i].due < tasks[next].due)) next = i;
            if (next == tasks.size()) break;
            Entry entry = tasks[next];
            now = std::max(now, entry.due);
            if (entry.interval > 0)
                tasks[next].due += entry.interval;
            else
                tasks.erase(tasks.begin() + next);
            ++runs;
            entry.task->runTimerTask();
        }
        now = until;
    }

    size_t scheduledCount() const { return tasks.size(); }
    size_t repeatedCount() const {
        size_t n = 0;
        for (size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i].interval > 0) ++n;
        return n;
    }
    int runCount() const { return runs; }

private:
    struct Entry {
        IceUtil::TimerTaskPtr task;
        int64_t due;
        int64_t interval;
    };
    int64_t now;
    bool destroyed;
    int runs;
    std::vector<Entry> tasks;
};

} // namespace audiotest

#endif
