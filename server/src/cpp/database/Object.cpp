#include "database/Object.h"

#include <atomic>

namespace Database {

uint64_t nextRevision() {
    // Starts at 1: 0 stands for a record without revisions.
    static std::atomic<uint64_t> last(0);
    return ++last;
}

} // namespace Database
