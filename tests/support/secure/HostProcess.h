// The online server host program (thq_online_host) run by a test: its standard output and errors
// go to one log file, "online host ready on port <port>" in it says the router takes logins there,
// SIGTERM ends it in order. Its router takes a free port, so that it never meets a game's or
// another test's.
//
//     testsupport::HostProcess host(THQ_ONLINE_HOST, folder, folder + ".log");
//     ASSERT_TRUE(host.awaitReady(std::chrono::seconds(30))) << host.output();
//     ... the clients log in at host.port()
//     EXPECT_EQ(0, host.stop()) << host.output();
#ifndef THQ_TEST_SUPPORT_SECURE_HOSTPROCESS_H
#define THQ_TEST_SUPPORT_SECURE_HOSTPROCESS_H

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Waiting.h"

extern char** environ;

namespace testsupport {

class HostProcess {
public:
    // Starts the program with the host's folder and port 0 (a free port) as its arguments.
    HostProcess(const char* program, const std::string& folder, const std::string& log) : m_log(log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(folder.c_str()), const_cast<char*>("0"), nullptr};
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HostProcess() { stop(); }

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // False when the host ended, or did not say it was ready in time.
    bool awaitReady(std::chrono::seconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end && m_pid > 0) {
            const std::string said = output();
            const std::string::size_type ready = said.find(READY);
            if (ready != std::string::npos && said.find('\n', ready) != std::string::npos) {
                m_port = std::atoi(said.c_str() + ready + READY.size());
                return m_port > 0;
            }
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The router's port, once ready.
    int port() const { return m_port; }
    // Ends the host in order; its exit status. A host that has not ended within a minute is
    // killed (-1 then).
    int stop() {
        if (m_pid > 0) {
            m_status = endChild(m_pid, SIGTERM, PATIENCE);
            m_pid = -1;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    // What the host wrote so far.
    std::string output() const {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    const std::string READY = "online host ready on port ";
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_status = 0;
};

} // namespace testsupport

#endif
