/*
 * Polls, signals and blocks with a time limit, measured on the steady clock where a deadline is
 * computed, so that changes to the wall time do not matter. endChild builds on waitForChild and
 * falls back to SIGKILL. Watchdog and Gate each pair a mutex and a condition variable with flags
 * set under the lock, so a notification sent before the other side waits is not lost.
 */
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

namespace testsupport {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within,
                std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // The condition is asked before the clock, so it runs at least once even when `within` is
    // zero, and once more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

bool waitForChild(pid_t pid, std::chrono::milliseconds within, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        int got = 0;
        const pid_t ended = waitpid(pid, &got, WNOHANG);
        // An error other than EINTR, such as ECHILD, also counts as ended: there is no child to
        // wait for, and the status becomes -1.
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            if (status) *status = ended == pid ? got : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int endChild(pid_t pid, int signal, std::chrono::milliseconds within) {
    // kill takes zero and negative pids as groups of processes, so they must not reach it.
    if (pid <= 0) return -1;
    int status = -1;
    kill(pid, signal);
    if (waitForChild(pid, within, &status)) return status;
    // SIGKILL cannot be caught: the wait that follows ends.
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

Watchdog::Watchdog(std::string what, std::chrono::milliseconds within) {
    m_thread = std::thread([this, what, within] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, within, [this] { return m_over; })) return;
        std::fprintf(stderr, "%s did not end within %.1f s: the test cannot go on\n", what.c_str(),
                     std::chrono::duration<double>(within).count());
        // abort need not flush stdio, so buffered test output could be lost without this.
        std::fflush(stdout);
        std::fflush(stderr);
        std::abort();
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_over = true;
    }
    m_changed.notify_all();
    // The thread uses this object's members, so it must end before they are destroyed.
    m_thread.join();
}

struct Gate::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    std::thread::id worker;
};

Gate::Gate() : m_state(std::make_shared<State>()) {}

Gate::~Gate() { open(); }

std::function<void()> Gate::passage() const {
    const std::shared_ptr<State> state = m_state;
    return [state] {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->worker = std::this_thread::get_id();
        state->entered = true;
        state->changed.notify_all();
        // Waiting releases the mutex, which open() needs to set the flag. The flag is not reset,
        // so later passes go straight through.
        if (!state->changed.wait_for(lock, PATIENCE, [&state] { return state->open; }))
            ADD_FAILURE() << "the gate stayed shut";
    };
}

bool Gate::waitEntered() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, PATIENCE, [this] { return m_state->entered; });
}

void Gate::open() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->open = true;
    m_state->changed.notify_all();
}

std::thread::id Gate::worker() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->worker;
}

} // namespace testsupport
