// Test helper: writes that fail as on a full disk while reads go on. For the life of the object
// the process may not grow any regular file (RLIMIT_FSIZE 0), so every write of a record's bytes
// fails with EFBIG, and the files already there read as before; SIGXFSZ, which would end the
// process, is ignored meanwhile. The limit is the whole process's, every thread's: a test holds
// one only around the writes it means to fail. Pipes and terminals are not limited.
#ifndef THQ_TEST_SUPPORT_FILESIZELIMIT_H
#define THQ_TEST_SUPPORT_FILESIZELIMIT_H

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace testsupport {

class NoFileGrowth {
public:
    NoFileGrowth() {
        if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0) throw std::runtime_error("getrlimit(RLIMIT_FSIZE) failed");
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = m_old;
        none.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
    }
    ~NoFileGrowth() { lift(); }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

    // Files may grow again from now on (the disk has room again).
    void lift() {
        if (m_lifted) return;
        m_lifted = true;
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_lifted = false;
};

} // namespace testsupport

#endif
