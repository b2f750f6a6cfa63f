// A glacier2router child process (the router Debian's zeroc-glacier2 installs), started with a
// configuration file and ready once it has printed that its client endpoint listens. The
// destructor stops it (SIGTERM, then SIGKILL after 5 seconds).
#ifndef THQ_TEST_SUPPORT_ROUTERPROCESS_H
#define THQ_TEST_SUPPORT_ROUTERPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>

namespace testsupport {

// The router program's path, as the build found it.
const char* glacier2RouterProgram();

// A TCP port on 127.0.0.1 that was free a moment ago; 0 when none could be found.
int freeLoopbackPort();

class RouterProcess {
public:
    // The configuration should set "Ice.PrintAdapterReady=1": readiness is read from the output.
    RouterProcess(const std::string& configFile, std::chrono::milliseconds readyWithin);
    ~RouterProcess();
    RouterProcess(const RouterProcess&) = delete;
    RouterProcess& operator=(const RouterProcess&) = delete;

    bool ready() const { return m_ready; }
    // What the router printed on its standard output until it was ready.
    const std::string& output() const { return m_text; }

private:
    bool awaitLine(const std::string& line, std::chrono::milliseconds within);
    bool awaitExit(std::chrono::milliseconds within);

    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ready = false;
    std::string m_text;
};

} // namespace testsupport

#endif
