// What a test needs of the machine (a display, a GL driver, a program such as xdotool or unshare)
// may be missing where a developer runs ctest by hand: there the test is skipped with the reason.
// scripts/test installs every package the tests use and sets THQ_TESTS_NEED_MACHINE=1, and there
// a missing piece is a package that scripts/install-deps does not name: the test fails instead,
// so that a fresh machine never turns green by skipping.
#ifndef THQ_TEST_SUPPORT_MACHINELACKS_H
#define THQ_TEST_SUPPORT_MACHINELACKS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool machineRequired() {
    const char* value = std::getenv("THQ_TESTS_NEED_MACHINE");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace testsupport

// Ends the test (a void function: a test body or SetUp) as skipped, or as failed where the whole
// machine is required.
#define THQ_MACHINE_LACKS(reason)                                                                  \
    do {                                                                                           \
        if (::testsupport::machineRequired())                                                      \
            GTEST_FAIL() << (reason) << " (scripts/install-deps must install what this test needs)"; \
        GTEST_SKIP() << (reason);                                                                  \
    } while (0)

// The same for what the machine's kernel refuses (a user or mount namespace, say): no package
// brings it, but where the whole machine is required the test fails all the same, with the reason,
// rather than pass without having run.
#define THQ_MACHINE_REFUSES(reason)                                                                \
    do {                                                                                           \
        if (::testsupport::machineRequired())                                                      \
            GTEST_FAIL() << (reason) << " (the tests need a machine that allows it)";              \
        GTEST_SKIP() << (reason);                                                                  \
    } while (0)

#endif
