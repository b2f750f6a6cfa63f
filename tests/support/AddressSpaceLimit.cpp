#include "support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THQ_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THQ_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
#endif

#ifdef THQ_SANITIZER_RESERVES_ADDRESS_SPACE
// Read by the sanitizer run time at start-up in every program that links this helper: a single
// allocation above 1 GB is reported as an error rather than served. (AddressSanitizer builds set
// the same limit for every test program, in tests/AsanDefaults.cpp.)
extern "C" const char* __tsan_default_options() { return "max_allocation_size_mb=1024"; }
#endif

namespace testsupport {

bool limitAddressSpace(std::size_t bytes) {
#ifdef THQ_SANITIZER_RESERVES_ADDRESS_SPACE
    (void)bytes;
    return false;
#else
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0) {
        ADD_FAILURE() << "getrlimit: " << std::strerror(errno);
        return false;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) return true;
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
        return false;
    }
    return true;
#endif
}

} // namespace testsupport
