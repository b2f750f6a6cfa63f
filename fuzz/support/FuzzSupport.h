// Shared by the fuzz targets (fuzz/targets/) and their seed maker.
#ifndef THQ_FUZZ_SUPPORT_H
#define THQ_FUZZ_SUPPORT_H

#include <Ice/CommunicatorF.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// One communicator for the whole run, made on first use and destroyed at exit. Not thread-safe:
// the targets call it from LLVMFuzzerInitialize or the fuzzing thread only.
const Ice::CommunicatorPtr& communicator();

// Points the C library's stdout and stderr at /dev/null for code that writes to them (appenders,
// fallback messages). libFuzzer keeps its own copy of the original stderr and the sanitizers
// write to file descriptor 2, so their reports still show.
void silenceStandardStreams();

// Stops the run the way a sanitizer would, after printing why: the oracle of a target found
// behaviour that is wrong without being a memory fault.
[[noreturn]] void fail(const std::string& why);

// Takes values off the front of a fuzz input; an exhausted input gives zeros.
class InputReader {
public:
    InputReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_size ? (--m_size, *m_data++) : 0; }
    uint64_t bits(unsigned bytes);
    // Text up to the next NUL byte (which is consumed) or the end of the input.
    std::string text();
    // The rest of the input.
    std::string rest();
    std::size_t left() const { return m_size; }

private:
    const uint8_t* m_data;
    std::size_t m_size;
};

} // namespace fuzzsupport

#endif
