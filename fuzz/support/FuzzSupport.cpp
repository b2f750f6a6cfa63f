/*
 * Gives fuzz targets a lazily made Ice communicator, quiet C streams, a failure exit and a reader
 * that cuts an input into values. The reader's pointer and remaining size move together, so the
 * order of calls decides which bytes each value gets.
 */
#include "FuzzSupport.h"

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fuzzsupport {

namespace {

// A pointer to the handle, so no static destructor releases it before the exit handler runs; null
// means not made yet.
Ice::CommunicatorPtr* instance;

void destroyCommunicator() {
    try {
        (*instance)->destroy();
    } catch (...) {
    }
}

} // namespace

const Ice::CommunicatorPtr& communicator() {
    if (!instance) {
        instance = new Ice::CommunicatorPtr(Ice::initialize(Ice::InitializationData(), ICE_INT_VERSION));
        // Before Ice's own static destructors, which complain about a communicator left running.
        std::atexit(destroyCommunicator);
    }
    return *instance;
}

void silenceStandardStreams() {
    // glibc's stdout and stderr are plain variables that a program may set.
    if (FILE* sink = std::fopen("/dev/null", "w")) {
        stdout = sink;
        stderr = sink;
    }
}

void fail(const std::string& why) {
    static const char prefix[] = "fuzz target: ";
    // Straight to descriptor 2, which silenceStandardStreams leaves alone.
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, why.data(), why.size());
    (void)!::write(2, "\n", 1);
    std::abort();
}

uint64_t InputReader::bits(unsigned bytes) {
    uint64_t v = 0;
    // The first byte is the lowest: 01 02 gives 0x0201. More than 8 bytes would shift past the
    // 64-bit value.
    for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(byte()) << (8 * i);
    return v;
}

std::string InputReader::text() {
    if (m_size == 0) return std::string();
    const void* nul = std::memchr(m_data, 0, m_size);
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - m_data) : m_size;
    std::string s(reinterpret_cast<const char*>(m_data), n);
    // The NUL is consumed but not returned: "ab\0c" gives "ab" and leaves "c".
    const std::size_t used = nul ? n + 1 : n;
    m_data += used;
    m_size -= used;
    return s;
}

std::string InputReader::rest() {
    std::string s(reinterpret_cast<const char*>(m_data), m_size);
    m_data += m_size;
    m_size = 0;
    return s;
}

} // namespace fuzzsupport
