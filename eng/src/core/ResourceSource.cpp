/*
 * Gives files and in-memory strings one common interface for reading, comparing, hashing and
 * printing. A source can be read piecewise through openStream or in one go through readAll; file
 * sources open the file afresh for each, while string sources read straight from the stored text.
 * Both file routes share the same helpers for opening and measuring, so directories and oversized
 * files are refused alike. Failures to open or read surface as exceptions that carry the error
 * number, whereas a relative source that is missing or refused is just an empty handle.
 */
#include <eng/ResourceSource>

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>

static eng::Logger resourceSourceLogger("com.corvane.eng.ResourceSource", __FILE__);

namespace eng {

namespace {

std::string errorText(int error) { return std::strerror(error); }

[[noreturn]] void throwCannotOpen(const char* sourceFile, int line, const std::string& path, int error) {
    throw IOException(sourceFile, line, formatString("cannot open `%s' error: %s", path, errorText(error)), error);
}

// fopen in "rb", refusing directories: on this platform fopen accepts them and
// their "size" is meaningless.
FILE* openForReading(const std::string& path, int line) {
    FILE* file = std::fopen(path.c_str(), "rb");
    // errno is passed by value here, before the message formatting can overwrite it.
    if (!file) throwCannotOpen(__FILE__, line, path, errno);
    struct stat st;
    // If fstat itself fails the file is still returned; only a confirmed directory is refused.
    if (::fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        throwCannotOpen(__FILE__, line, path, EISDIR);
    }
    return file;
}

// Size of an open file, leaving the position where it was. Sizes are 32-bit;
// larger files are refused rather than truncated.
int32_t fileSize(FILE* file, const std::string& path) {
    long position = std::ftell(file);
    long size = -1;
    int error = 0;
    // The chain stops at the first call that fails, so errno belongs to that call.
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0 || (size = std::ftell(file)) < 0) error = errno;
    // Runs after errno has been saved, because this fseek may change it, and also after a failure,
    // so that a stream can go on from where it was.
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    if (error) throw ReadException(__FILE__, __LINE__, formatString("cannot find the size of `%s'", path), error);
    // The limit leaves room for a terminating byte: 2147483646 + 1 is still INT32_MAX.
    if (size > INT32_MAX - 1)
        throw ReadException(__FILE__, __LINE__, formatString("`%s' is too large (%d bytes)", path, size));
    return static_cast<int32_t>(size);
}

// Closes the file however readAll is left, including when fileSize or the short-read check throws.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// Owns its FILE from construction to destruction. Copying is deleted because two copies would
// close the same file twice.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(const std::string& path) : m_path(path), m_file(openForReading(path, __LINE__)) {}
    ~FileInputStream() override { std::fclose(m_file); }

    int32_t read(void* destination, int32_t count) override {
        if (count <= 0) return 0;
        size_t n = std::fread(destination, 1, static_cast<size_t>(count), m_file);
        // A short count alone does not tell the end of the file from a failure, so ferror decides.
        // At the end the caller simply gets fewer bytes, and finally 0.
        if (std::ferror(m_file)) {
            int error = errno;
            throw ReadException(__FILE__, __LINE__, formatString("error reading `%s'", errorText(error)), error);
        }
        return static_cast<int32_t>(n);
    }

    int32_t size() override { return fileSize(m_file, m_path); }

    void print(std::ostream& os) const override { os << m_path; }

private:
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    std::string m_path;
    FILE* m_file;
};

class StringInputStream : public InputStream {
public:
    explicit StringInputStream(const StringResourceSource* source) : m_source(source), m_position(0) {}

    // -1 once everything has been read (not 0, unlike a file stream).
    int32_t read(void* destination, int32_t count) override {
        uint32_t length = m_source->getLength();
        // Tested before count, so a finished stream answers -1 even to a request for 0 bytes, and
        // an empty text is finished from the start.
        if (m_position == length) return -1;
        if (count <= 0) return 0;
        // The copy is capped at what is left: with length 10 and position 8, a request for 5 bytes
        // copies 2.
        uint32_t n = length - m_position;
        if (static_cast<uint32_t>(count) < n) n = static_cast<uint32_t>(count);
        std::memcpy(destination, m_source->getText() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }

    int32_t size() override { return static_cast<int32_t>(m_source->getLength()); }

    void print(std::ostream&) const override {}

private:
    Handle<const StringResourceSource> m_source; // keeps the source alive
    uint32_t m_position;
};

} // namespace

bool ResourceSource::equals(const EngObject* other) const {
    const ResourceSource* source = dynamic_cast<const ResourceSource*>(other);
    // The cast gives null for a null pointer or an object that is no resource source, and both
    // count as unequal.
    return source && equals(*source);
}

bool ResourceSource::lessThan(const EngObject* other) const {
    const ResourceSource* source = dynamic_cast<const ResourceSource*>(other);
    return source ? lessThan(*source) : EngObject::lessThan(other);
}

std::string FileResourceSource::getType() const { return extension(baseName(m_path)); }

Handle<ResourceSource> FileResourceSource::getRelativeSource(const std::string& name) const {
    if (!isSafeRelativePath(name)) {
        ENG_LOG_WARN(resourceSourceLogger, "refusing relative resource `%s' of `%s': it would leave the directory", name, m_path);
        return Handle<ResourceSource>();
    }
    // A path without any "/" lies in the current directory: its neighbours too.
    std::string path = m_path.find('/') == std::string::npos ? name : simplifiedDirName(m_path) + "/" + name;
    if (!fileExists(path)) return Handle<ResourceSource>();
    return Handle<ResourceSource>(new FileResourceSource(path));
}

Handle<InputStream> FileResourceSource::openStream() const { return Handle<InputStream>(new FileInputStream(m_path)); }

ByteBufferHandle FileResourceSource::readAll(bool terminate) const {
    FileCloser closer{openForReading(m_path, __LINE__)};
    int32_t size = fileSize(closer.file, m_path);
    size_t total = static_cast<size_t>(size) + (terminate ? 1 : 0);
    ByteBufferHandle buffer(new ByteBuffer(total));
    // fread fills only the first `size` bytes, so this one survives: a 3-byte file gives a 4-byte
    // buffer with the zero at index 3.
    if (terminate) (*buffer)[static_cast<size_t>(size)] = 0;
    size_t n = std::fread(buffer->data(), 1, static_cast<size_t>(size), closer.file);
    if (n < static_cast<size_t>(size)) {
        // A short read without an error means the file shrank under us.
        int error = std::ferror(closer.file) ? errno : -1;
        // -1 stands for a premature end of file, where there is no errno to translate; it is also
        // passed on as the exception's error number.
        std::string text = error == -1 ? std::string("unexpected end of file") : errorText(error);
        throw ReadException(
            __FILE__, __LINE__,
            formatString("error reading %d bytes from stream (only read %d error `%s'", size, n, text), error);
    }
    return buffer;
}

bool FileResourceSource::equals(const ResourceSource& other) const {
    // Only the path text is compared; the files' contents play no part.
    return other.getKind() == KIND_FILE && other.getName() == m_path;
}

bool FileResourceSource::lessThan(const ResourceSource& other) const {
    int32_t kind = other.getKind();
    // Different kinds are ordered by kind number. The string version uses the same rule, so the
    // two classes agree on which comes first.
    if (kind != KIND_FILE) return kind > KIND_FILE;
    return m_path.compare(other.getName()) < 0;
}

int32_t FileResourceSource::hashCode() const { return static_cast<int32_t>(std::hash<std::string>()(m_path)); }

void FileResourceSource::print(std::ostream& os) const { os << "FileResourceSource: file: `" << m_path << "'"; }

// Keeps the pointer, not a copy, so the text must stay valid and unchanged as long as the source
// or one of its streams is in use.
StringResourceSource::StringResourceSource(const char* text) : m_text(text), m_length(0) {
    // Must come before strlen, which may not be given a null pointer.
    if (!text) throw IllegalArgumentException(__FILE__, __LINE__, "StringResourceSource: null text");
    m_length = static_cast<uint32_t>(std::strlen(text));
}

Handle<InputStream> StringResourceSource::openStream() const {
    return Handle<InputStream>(new StringInputStream(this));
}

ByteBufferHandle StringResourceSource::readAll(bool terminate) const {
    // With terminate the text's own terminating zero is the last byte copied.
    size_t total = static_cast<size_t>(m_length) + (terminate ? 1 : 0);
    return ByteBufferHandle(new ByteBuffer(reinterpret_cast<const unsigned char*>(m_text),
                                           reinterpret_cast<const unsigned char*>(m_text) + total));
}

bool StringResourceSource::equals(const ResourceSource& other) const {
    if (other.getKind() != KIND_STRING) return false;
    const StringResourceSource* o = dynamic_cast<const StringResourceSource*>(&other);
    // Equal lengths are checked first, so memcmp cannot run past the end of the shorter text.
    return o && o->m_length == m_length && std::memcmp(o->m_text, m_text, m_length) == 0;
}

bool StringResourceSource::lessThan(const ResourceSource& other) const {
    int32_t kind = other.getKind();
    if (kind != KIND_STRING) return kind > KIND_STRING;
    const StringResourceSource* o = dynamic_cast<const StringResourceSource*>(&other);
    if (!o) return EngObject::lessThan(&other);
    // Length outranks content: "b" sorts before "aa". It also guarantees that both texts hold
    // m_length bytes for the memcmp that follows.
    if (m_length != o->m_length) return m_length < o->m_length;
    return std::memcmp(m_text, o->m_text, m_length) < 0; // memcmp compares as unsigned char
}

int32_t StringResourceSource::hashCode() const {
    // Hashes the same bytes that equals compares, so equal string sources get equal hash codes.
    return static_cast<int32_t>(std::hash<std::string>()(std::string(m_text, m_length)));
}

void StringResourceSource::print(std::ostream& os) const { os << "StringResourceSource: data: `...'"; }

} // namespace eng
