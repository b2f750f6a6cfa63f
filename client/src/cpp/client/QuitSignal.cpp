#include "client/QuitSignal.h"

#include <atomic>
#include <csignal>

namespace GameClient {

namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> s_quit(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag is set from a signal handler");

extern "C" void onQuitSignal(int) {
    s_quit.store(true, std::memory_order_relaxed);
}

} // namespace

void installQuitSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the flag is looked at once per frame, never waited on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalled() {
    return s_quit.load(std::memory_order_relaxed);
}

void requestQuit() {
    s_quit.store(true, std::memory_order_relaxed);
}

void clearQuitSignal() {
    s_quit.store(false, std::memory_order_relaxed);
}

} // namespace GameClient
