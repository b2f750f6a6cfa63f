// Run-time defaults of the AddressSanitizer builds (THQ_ASAN) of the test programs, linked into
// every one of them. ASAN_OPTIONS from the environment still applies on top of these.
//
// max_allocation_size_mb=1024: a single allocation above 1 GB is reported as an error rather than
// served, which the tests of size limits rely on in place of an address-space limit (see
// support/AddressSpaceLimit.cpp).
//
// intercept_tls_get_addr=0: the sanitizer's record of dynamic thread-local blocks guesses where a
// block starts from the block's address, which misfires with this C library: a block allocated
// by plain malloc at 16 bytes past a page boundary is taken for one with a header in front, and
// the leak checker then scans a range read out of the heap and crashes ("Tracer caught signal
// 11") after the tests passed. Whether it happens depends only on where the heap puts the block
// of a GL driver library's thread-locals. Without the interception such a block is still
// scanned, as a heap block reachable from the thread's static TLS.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_allocation_size_mb=1024:intercept_tls_get_addr=0";
}
#endif

// The leak checker's suppressions of the same programs. libdbus: SDL opens the session bus for
// the screen saver and input methods and the library keeps its connection's buffers for the
// process, allocated in its own code; nothing of the project's holds them.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
