// An input stream over the fuzz input's bytes, for targets whose decoder reads a stream. It hands
// out what it holds and then nothing, as a file at its end does.
#ifndef THQ_FUZZ_BYTESSTREAM_H
#define THQ_FUZZ_BYTESSTREAM_H

#include <eng/InputStream>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzsupport {

class BytesStream : public eng::InputStream {
public:
    BytesStream(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_position(0) {}
    int32_t read(void* destination, int32_t count) override {
        const size_t n = std::min(static_cast<size_t>(count), m_size - m_position);
        if (n) std::memcpy(destination, m_data + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    int32_t size() override { return static_cast<int32_t>(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position;
};

} // namespace fuzzsupport

#endif
