// Image sources in memory for the texture tests: a stream over bytes (which
// can hand them out a few at a time, or fail), a resource source named like a
// file, and a locator of such sources to register for type 0.
#ifndef THQ_TESTS_ENG_RENDER_TEXTUREFIXTURES_H
#define THQ_TESTS_ENG_RENDER_TEXTUREFIXTURES_H

#include <eng/Buffer>
#include <eng/Exception>
#include <eng/InputStream>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace texturetest {

typedef std::vector<unsigned char> Bytes;

class BytesStream : public eng::InputStream {
public:
    // At most `chunk` bytes per read (0: as many as asked); a read at or past
    // `failAt` throws eng::ReadException.
    explicit BytesStream(Bytes bytes, size_t chunk = 0, size_t failAt = SIZE_MAX)
        : m_bytes(std::move(bytes)), m_position(0), m_chunk(chunk), m_failAt(failAt) {}

    int32_t read(void* destination, int32_t count) override {
        if (m_position >= m_failAt) throw eng::ReadException(__FILE__, __LINE__, "read failed");
        size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - m_position);
        if (m_chunk) n = std::min(n, m_chunk);
        if (n) std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    int32_t size() override { return static_cast<int32_t>(m_bytes.size()); }

private:
    Bytes m_bytes;
    size_t m_position;
    size_t m_chunk;
    size_t m_failAt;
};

inline eng::Handle<eng::InputStream> stream(const Bytes& bytes) { return new BytesStream(bytes); }

// A named resource in memory; its type is the text after the name's last dot.
class BytesSource : public eng::ResourceSource {
public:
    BytesSource(const std::string& name, const Bytes& bytes) : m_name(name), m_bytes(bytes) {}

    std::string getName() const override { return m_name; }
    std::string getType() const override {
        const size_t dot = m_name.rfind('.');
        return dot == std::string::npos ? std::string() : m_name.substr(dot + 1);
    }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    eng::Handle<eng::InputStream> openStream() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_opened;
        return new BytesStream(m_bytes);
    }
    eng::ByteBufferHandle readAll(bool) const override {
        return new eng::Buffer<unsigned char>(m_bytes.data(), m_bytes.data() + m_bytes.size());
    }
    int32_t getKind() const override { return KIND_CACHED; }
    bool equals(const eng::ResourceSource& other) const override {
        return other.getKind() == KIND_CACHED && other.getName() == m_name;
    }
    bool lessThan(const eng::ResourceSource& other) const override {
        if (other.getKind() != KIND_CACHED) return KIND_CACHED < other.getKind();
        return m_name < other.getName();
    }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << "memory:" << m_name; }

    // How many streams were opened: one per decoding.
    int opened() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_opened;
    }

private:
    std::string m_name;
    Bytes m_bytes;
    mutable std::mutex m_mutex;
    mutable int m_opened = 0;
};

// Sources by name; registered for resource type 0 while the scope lives.
class MemoryLocator : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        auto found = sources.find(name);
        return found == sources.end() ? eng::Handle<eng::ResourceSource>() : found->second;
    }
    eng::Handle<BytesSource> add(const std::string& name, const Bytes& bytes) {
        eng::Handle<BytesSource> source(new BytesSource(name, bytes));
        sources[name] = source;
        return source;
    }
    std::map<std::string, eng::Handle<eng::ResourceSource> > sources;
};

class ScopedTextureLocator {
public:
    ScopedTextureLocator() : locator(new MemoryLocator) { eng::ResourceLocatorTool::addLocator(0, locator); }
    ~ScopedTextureLocator() { eng::ResourceLocatorTool::removeLocator(0, locator); }
    ScopedTextureLocator(const ScopedTextureLocator&) = delete;
    ScopedTextureLocator& operator=(const ScopedTextureLocator&) = delete;

    eng::Handle<MemoryLocator> locator;
};

} // namespace texturetest

#endif
