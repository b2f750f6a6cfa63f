// A resource source over bytes in memory, binary-safe, for the audio fuzz targets: the engine's
// string source stops at the first zero byte.
#ifndef THQ_AUDIO_FUZZ_MEMORYSOURCE_H
#define THQ_AUDIO_FUZZ_MEMORYSOURCE_H

#include <eng/InputStream>
#include <eng/ResourceSource>

#include <algorithm>
#include <cstring>
#include <string>

namespace audiofuzz {

// A forward-only cursor over bytes it borrows. m_at never passes the end of m_bytes, so the
// subtraction in read cannot wrap around.
class MemoryStream : public eng::InputStream {
public:
    explicit MemoryStream(const std::string& bytes) : m_bytes(bytes), m_at(0) {}
    int32_t read(void* destination, int32_t count) override {
        // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
        // size. With 10 bytes and m_at at 8, a count of 5 gives 2, and the next read gives 0.
        const size_t n = std::min(static_cast<size_t>(count < 0 ? 0 : count), m_bytes.size() - m_at);
        if (n) std::memcpy(destination, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<int32_t>(n);
    }
    int32_t size() override { return static_cast<int32_t>(m_bytes.size()); }

private:
    const std::string& m_bytes;
    size_t m_at;
};

// The bytes must outlive the source and its streams.
class MemorySource : public eng::ResourceSource {
public:
    // The name is copied but the bytes are only referenced, so a temporary will do for the first
    // and not for the second.
    MemorySource(const std::string& name, const std::string& bytes) : m_name(name), m_bytes(bytes) {}
    std::string getName() const override { return m_name; }
    std::string getType() const override { return "ogg"; }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    // Each stream starts at the first byte with its own position, so one source can be opened
    // repeatedly.
    eng::Handle<eng::InputStream> openStream() const override { return new MemoryStream(m_bytes); }
    eng::ByteBufferHandle readAll(bool terminate) const override {
        // The terminator counts in the buffer's size: 5 bytes make a buffer of 6 when terminate is
        // set.
        eng::ByteBufferHandle buffer(new eng::ByteBuffer(m_bytes.size() + (terminate ? 1 : 0)));
        if (!m_bytes.empty()) std::memcpy(buffer->data(), m_bytes.data(), m_bytes.size());
        if (terminate) buffer->data()[m_bytes.size()] = 0;
        return buffer;
    }
    int32_t getKind() const override { return KIND_STRING; }
    // Equality and order both go by address, so two sources with the same name and bytes still
    // differ.
    bool equals(const eng::ResourceSource& other) const override { return &other == this; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << m_name; }

private:
    std::string m_name;
    const std::string& m_bytes;
};

} // namespace audiofuzz

#endif
