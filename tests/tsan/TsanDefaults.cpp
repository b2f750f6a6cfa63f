// Linked into every program of the ThreadSanitizer build (THQ_TSAN): the project's suppressions
// (tests/tsan.supp) hold however the program is started, by ctest, by hand or by the build itself
// (the tools that make the content). TSAN_OPTIONS from the environment still applies on top.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"), used, no_sanitize_thread)) const char* __tsan_default_options() {
    return "suppressions='" THQ_TSAN_SUPPRESSIONS "'";
}
#endif
