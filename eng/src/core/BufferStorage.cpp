#include <eng/Buffer>

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace eng {
namespace detail {

namespace {
const size_t HUGE_PAGE = size_t(2) << 20;
}

void* allocateLargeBuffer(size_t bytes) {
    void* storage = nullptr;
    if (posix_memalign(&storage, HUGE_PAGE, bytes) != 0) throw std::bad_alloc();
    // Advice only: a kernel that gives no huge pages (mode "never", or none free) refuses it
    // harmlessly. Its pages are then at least faulted in one call rather than one trap each (the
    // call is refused as harmlessly by kernels before 5.14).
    madvise(storage, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(storage, bytes, MADV_POPULATE_WRITE);
#endif
    return storage;
}

void freeLargeBuffer(void* storage) { std::free(storage); }

} // namespace detail
} // namespace eng
