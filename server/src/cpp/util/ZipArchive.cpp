#include "util/ZipArchive.h"

#include <eng/Exception>
#include <eng/Format>

#include <zip.h>

#include <ostream>

namespace LevelServer {

namespace {

std::string libzipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

// One entry opened for reading. It holds the archive, so the archive stays
// open while the stream lives, and takes the archive's mutex around every
// libzip call, since all entries of an archive read through one file position.
class ZipArchive::EntryStream : public eng::InputStream {
public:
    EntryStream(const ZipArchive* archive, zip_file_t* file, const std::string& path, uint64_t size)
        : m_archive(archive), m_file(file), m_path(path), m_size(size), m_position(0), m_failed(false) {}

    ~EntryStream() override {
        std::lock_guard<std::mutex> lock(m_archive->m_mutex);
        zip_fclose(m_file);
    }

    int32_t read(void* destination, int32_t count) override {
        std::lock_guard<std::mutex> lock(m_archive->m_mutex);
        // A failure stays: a reader that tries again must not take the
        // silence after it for the end of the entry.
        if (m_failed) return -1;
        if (count <= 0) return 0;
        const zip_int64_t n = zip_fread(m_file, destination, static_cast<zip_uint64_t>(count));
        // An entry that ends before or runs past the size its directory
        // records is damaged; its bytes are not the entry.
        if (n < 0 || m_position + static_cast<uint64_t>(n) > m_size || (n == 0 && m_position < m_size)) {
            m_failed = true;
            return -1;
        }
        m_position += static_cast<uint64_t>(n);
        return static_cast<int32_t>(n);
    }

    // Entries above MAX_ENTRY_SIZE never get a stream, so the size fits.
    int32_t size() override { return static_cast<int32_t>(m_size); }

    void print(std::ostream& os) const override { os << m_path; }

private:
    eng::Handle<const ZipArchive> m_archive;
    zip_file_t* m_file;
    std::string m_path;
    uint64_t m_size;
    uint64_t m_position;
    bool m_failed;
};

ZipArchive::ZipArchive() : m_zip(nullptr) {}

ZipArchive::~ZipArchive() {
    // Read-only: nothing to write back.
    if (m_zip) zip_discard(m_zip);
}

eng::Handle<ZipArchive> ZipArchive::openFile(const std::string& path) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z)
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("cannot open zip file `%s': %s", path, libzipErrorText(code)));
    eng::Handle<ZipArchive> archive(new ZipArchive());
    archive->m_zip = z;
    return archive;
}

eng::Handle<ZipArchive> ZipArchive::openMemory(const unsigned char* bytes, size_t count) {
    eng::Handle<ZipArchive> archive(new ZipArchive());
    archive->m_memory.assign(bytes, bytes + count);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive->m_memory.data(), archive->m_memory.size(), 0, &error);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!z) {
        if (source) zip_source_free(source);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw eng::IOException(__FILE__, __LINE__, eng::formatString("cannot open zip archive in memory: %s", reason));
    }
    zip_error_fini(&error);
    archive->m_zip = z;
    return archive;
}

int64_t ZipArchive::entryCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    return n < 0 ? 0 : n;
}

int64_t ZipArchive::locate(const std::string& name) const {
    // libzip takes a C string: a name with a NUL in it would match a shorter one.
    if (name.find('\0') != std::string::npos) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    return zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE);
}

bool ZipArchive::stat(int64_t index, EntryInfo& info) const {
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) return false;
    }
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !st.name) return false;
    info.name = st.name;
    info.size = st.size;
    info.directory = !info.name.empty() && info.name[info.name.size() - 1] == '/';
    return true;
}

eng::ByteBufferHandle ZipArchive::readEntry(int64_t index, const std::string& path, bool terminate) const {
    EntryInfo info;
    if (!stat(index, info)) throw eng::IOException(__FILE__, __LINE__, eng::formatString("stat failed: `%s'", path), 0);
    if (info.size > MAX_ENTRY_SIZE)
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("entry too large: `%s' (%s bytes)", path, info.size), 0);

    const size_t size = static_cast<size_t>(info.size);
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(size + (terminate ? 1 : 0)));
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (file) {
            size_t got = 0;
            bool failed = false;
            while (got < size) {
                const zip_int64_t n = zip_fread(file, buffer->data() + got, size - got);
                if (n <= 0) {
                    failed = n < 0;
                    break;
                }
                got += static_cast<size_t>(n);
            }
            // One more read must find the end: libzip checks the entry's
            // checksum there, and an entry longer than its size shows here.
            unsigned char extra;
            complete = !failed && got == size && zip_fread(file, &extra, 1) == 0;
            zip_fclose(file);
        }
    }
    if (!complete) throw eng::ReadException(__FILE__, __LINE__, eng::formatString("read failed: `%s'", path), 0);
    if (terminate) (*buffer)[size] = 0;
    return buffer;
}

eng::Handle<eng::InputStream> ZipArchive::openEntry(int64_t index, const std::string& path) const {
    EntryInfo info;
    if (!stat(index, info) || info.size > MAX_ENTRY_SIZE) throw eng::IOException(__FILE__, __LINE__, std::string(), -1);
    zip_file_t* file;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    }
    if (!file) throw eng::IOException(__FILE__, __LINE__, std::string(), -1);
    try {
        return eng::Handle<eng::InputStream>(new EntryStream(this, file, path, info.size));
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        zip_fclose(file);
        throw;
    }
}

} // namespace LevelServer
