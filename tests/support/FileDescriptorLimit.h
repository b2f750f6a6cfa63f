// Test helper: opens that fail as when a process has used up its file descriptors. For the life of
// the object (or until lift) the process may open no further descriptor: its RLIMIT_NOFILE is
// lowered to the lowest free descriptor number, so every open, socket, pipe or dup fails with
// EMFILE while the descriptors already open (connections made before, the log) work on. The limit
// is the whole process's, every thread's: a test holds one only around what it means to fail.
#ifndef THQ_TEST_SUPPORT_FILEDESCRIPTORLIMIT_H
#define THQ_TEST_SUPPORT_FILEDESCRIPTORLIMIT_H

#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class NoFreeFileDescriptors {
public:
    NoFreeFileDescriptors() {
        if (::getrlimit(RLIMIT_NOFILE, &m_old) != 0) throw std::runtime_error("getrlimit(RLIMIT_NOFILE) failed");
        // The system hands out the lowest free number: every one below it is taken.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0) throw std::runtime_error("no descriptor to find the lowest free one with");
        ::close(lowestFree);
        struct rlimit none = m_old;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0) throw std::runtime_error("setrlimit(RLIMIT_NOFILE) failed");
    }
    ~NoFreeFileDescriptors() { lift(); }
    NoFreeFileDescriptors(const NoFreeFileDescriptors&) = delete;
    NoFreeFileDescriptors& operator=(const NoFreeFileDescriptors&) = delete;

    // Descriptors may be opened again from now on.
    void lift() {
        if (m_lifted) return;
        m_lifted = true;
        ::setrlimit(RLIMIT_NOFILE, &m_old);
    }

private:
    struct rlimit m_old;
    bool m_lifted = false;
};

} // namespace testsupport

#endif
