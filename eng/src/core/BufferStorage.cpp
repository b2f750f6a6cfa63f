#include <eng/Buffer>

#include <sys/mman.h>

#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>

// The sanitizers must see every large block freed, or a use after free of one would go unnoticed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENG_RETAIN_LARGE_BUFFERS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ENG_RETAIN_LARGE_BUFFERS 0
#endif
#endif
#ifndef ENG_RETAIN_LARGE_BUFFERS
#define ENG_RETAIN_LARGE_BUFFERS 1
#endif

namespace eng {
namespace detail {

namespace {

const size_t HUGE_PAGE = size_t(2) << 20;

// Memory the process gives back is not cheap to take again. The kernel zeroes it, and on a virtual
// machine whose balloon reports free memory to the host (free page reporting hands every free 2 MiB
// block back within seconds), the host must fault each 4 KiB of it in anew: a 56 MB payload then
// costs more to touch than to inflate. Freed large blocks are therefore kept, up to this many bytes,
// for the next large buffer (the next asset read, the arrays copied out of its payload): enough for
// a mesh of a million vertices, whose payload and copied arrays take 56 MB each.
const size_t RETAINED_BYTES = size_t(128) << 20;

struct Block {
    void* storage;
    size_t bytes;
};

struct Storage {
    std::mutex mutex;
    std::unordered_map<void*, size_t> given; // block sizes of the storage handed out
    std::list<Block> retained;               // oldest first
    size_t retainedBytes = 0;
};

Storage& storage() {
    static Storage* s = new Storage; // outlives every static that might still free a buffer
    return *s;
}

size_t roundUp(size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

void* freshBlock(size_t bytes) {
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, bytes) != 0) throw std::bad_alloc();
    // Advice only: a kernel that gives no huge pages (mode "never", or none free) refuses it
    // harmlessly. Its pages are then at least faulted in one call rather than one trap each (the
    // call is refused as harmlessly by kernels before 5.14).
    madvise(block, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
    return block;
}

} // namespace

void* allocateLargeBuffer(size_t bytes) {
    // Whole huge pages: the tail of a block would otherwise be 4 KiB pages, and blocks of one
    // rounded size serve each other.
    const size_t wanted = roundUp(bytes);
    Storage& s = storage();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The smallest retained block that fits without holding more than half as much again idle.
        auto best = s.retained.end();
        for (auto it = s.retained.begin(); it != s.retained.end(); ++it) {
            if (it->bytes >= wanted && it->bytes <= wanted + wanted / 2 && (best == s.retained.end() || it->bytes < best->bytes))
                best = it;
        }
        if (best != s.retained.end()) {
            const Block block = *best;
            s.given.emplace(block.storage, block.bytes); // may throw, and then the block stays retained
            s.retained.erase(best);
            s.retainedBytes -= block.bytes;
            return block.storage;
        }
    }
    void* block = freshBlock(wanted);
    try {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.given.emplace(block, wanted);
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

// Called from destructors: allocates nothing it cannot do without, and never throws.
void freeLargeBuffer(void* block) {
    Storage& s = storage();
    void* freeNow = block;
    std::list<Block> released; // nodes moved out of the retained list, not allocated
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.given.find(block);
        const size_t bytes = it == s.given.end() ? 0 : it->second;
        if (it != s.given.end()) s.given.erase(it);
        if (ENG_RETAIN_LARGE_BUFFERS && bytes > 0 && bytes <= RETAINED_BYTES) {
            try {
                s.retained.push_back(Block{block, bytes});
                s.retainedBytes += bytes;
                freeNow = nullptr;
            } catch (...) {
                // No room to note it: given back at once.
            }
            while (s.retainedBytes > RETAINED_BYTES) {
                s.retainedBytes -= s.retained.front().bytes;
                released.splice(released.end(), s.retained, s.retained.begin());
            }
        }
    }
    // The memory goes back to the system outside the lock.
    std::free(freeNow);
    for (const Block& b : released) std::free(b.storage);
}

} // namespace detail
} // namespace eng
