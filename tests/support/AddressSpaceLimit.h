// Test helper: proof that a decoder refuses a crafted size before it allocates. The process's
// address space is held to a limit (1 GB by default), so an allocation of the gigabytes a wrapped
// size asks for fails with std::bad_alloc instead of passing unnoticed on a large machine.
//
// AddressSanitizer and ThreadSanitizer reserve terabytes of shadow memory and cannot run under
// such a limit; there the sanitizer's own allocator refuses any single allocation above the same
// size and reports it (this helper sets max_allocation_size_mb for the test program).
#ifndef THQ_TEST_SUPPORT_ADDRESSSPACELIMIT_H
#define THQ_TEST_SUPPORT_ADDRESSSPACELIMIT_H

#include <cstddef>

namespace testsupport {

const std::size_t kHostileInputAddressSpace = std::size_t(1) << 30;

// Lowers the process's address-space limit to `bytes` (never raises it). Returns false, leaving
// the limit alone, under a sanitizer that cannot run with one; fails the test when the limit
// cannot be set.
bool limitAddressSpace(std::size_t bytes = kHostileInputAddressSpace);

} // namespace testsupport

#endif
