/*
 * Spawns the router with its standard output and error joined to one pipe, then reads that pipe
 * until the text reporting its client endpoint turns up. The constructor does the whole start, so
 * a caller checks ready() afterwards. The destructor goes by m_pid and m_output: each stays -1
 * when the start did not get that far, and then there is nothing to stop or close.
 */
#include "support/RouterProcess.h"
#include "support/Waiting.h"

#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

const char* glacier2RouterProgram() { return THQ_GLACIER2ROUTER; }

int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // The port in address is still zero, which lets the system pick a free one; getsockname then
    // writes the choice back into address.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

RouterProcess::RouterProcess(const std::string& configFile, std::chrono::milliseconds readyWithin) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Errors go to the same pipe, so that a failed start shows why.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const char* program = glacier2RouterProgram();
    std::string configArg = "--Ice.Config=" + configFile;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(configArg.c_str()), nullptr};
    // After a failure the pid may hold anything, so it goes back to -1, which keeps the destructor
    // from signalling a process that is not its child.
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading: while it is open, read would not report the
    // end of the pipe after the router exits.
    close(out[1]);
    m_output = out[0];
    if (m_pid > 0) m_ready = awaitLine("Glacier2.Client ready", readyWithin);
}

RouterProcess::~RouterProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        if (!awaitExit(std::chrono::seconds(5))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_output >= 0) close(m_output);
}

bool RouterProcess::awaitLine(const std::string& line, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // The search covers all the text so far, so a line split across two reads is still found.
        if (m_text.find(line) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // This also keeps a negative timeout from poll, which would wait without limit.
        if (left.count() <= 0) return false;
        pollfd p{m_output, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buffer[512];
        ssize_t got = read(m_output, buffer, sizeof(buffer));
        if (got <= 0) return false; // the router exited
        m_text.append(buffer, static_cast<size_t>(got));
    }
}

// Waits on a process descriptor, so the wait ends the moment the router does; without one (an old
// kernel), by polling.
bool RouterProcess::awaitExit(std::chrono::milliseconds within) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (pidfd < 0) return waitForChild(m_pid, within);
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, static_cast<int>(within.count()));
    } while (n < 0 && errno == EINTR);
    close(pidfd);
    // On a timeout the child is not reaped, so its pid stays valid for the destructor's SIGKILL.
    if (n <= 0) return false;
    return waitpid(m_pid, nullptr, 0) == m_pid;
}

} // namespace testsupport
