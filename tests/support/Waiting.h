// Bounds for what a test waits on. A test waits for the thing itself (a file, a log line, a call's
// answer, a process's end), never for a fixed time, and gives up after PATIENCE: long enough for a
// slow, busy 2-core machine, short enough that a fault fails the test with its own message well
// before ctest's timeout ends the program without one.
//
//     ASSERT_TRUE(testsupport::eventually([&] { return journal.size() == 2; }));
//     testsupport::endChild(pid, SIGTERM, std::chrono::seconds(10));
//     { testsupport::Watchdog watch("the login threads"); first.join(); second.join(); }
#ifndef THQ_TEST_SUPPORT_WAITING_H
#define THQ_TEST_SUPPORT_WAITING_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace testsupport {

constexpr std::chrono::seconds PATIENCE(60);

// Polls `done` every `poll` until it holds; false once `within` has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = PATIENCE,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5));

// Reaps the child `pid` once it has ended within `within`; false (the child left as it is) when it
// has not. Its status as waitpid gives it goes to `status`.
bool waitForChild(pid_t pid, std::chrono::milliseconds within, int* status = nullptr);

// Ends the child `pid`: `signal` first, SIGKILL when it has not ended within `within`; reaped in
// every case. Its status as waitpid gives it, or -1 when there was no such child.
int endChild(pid_t pid, int signal, std::chrono::milliseconds within);

// Bounds a step that the test cannot give a deadline of its own, such as joining a thread that
// waits inside the code under test: should the step not be over when the watchdog goes out of
// scope within `within`, the program says what hung and aborts. A hung thread can be neither
// joined nor left behind while the objects it uses go away; ctest would end the program later,
// without saying why.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::milliseconds within = PATIENCE);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    std::thread m_thread;
};

// Holds a worker thread inside a task until opened, for PATIENCE at most (a failure then). The task
// calls the passage; the test waits until the worker is in it, and opens it. Going out of scope
// opens it: a test that stopped early lets the worker go.
//
//     testsupport::Gate gate;
//     const std::function<void()> pass = gate.passage();
//     queue->execute(task([pass](bool) { pass(); }));
//     ASSERT_TRUE(gate.waitEntered());
//     ... what is handed over meanwhile waits behind it ...
//     gate.open();
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // What the worker's task calls; it shares the gate's state, so it outlives the gate safely.
    std::function<void()> passage() const;
    // False when the worker did not reach the gate within PATIENCE.
    bool waitEntered();
    void open();
    // The thread that passed the gate last; a default id before any has.
    std::thread::id worker() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace testsupport

#endif
