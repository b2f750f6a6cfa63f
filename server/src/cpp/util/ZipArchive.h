// A zip archive opened read-only through libzip, shared by counted handles.
//
// The archive closes when the last handle goes: the asset cache, its locators,
// and every source and stream read from it each hold one, so a stream may
// outlive the cache that opened it. libzip's archive state (one source and one
// file position) is not thread-safe, so every libzip call on an archive and on
// the entries opened from it runs under the archive's own mutex: levels are
// built on Ice threads while the task queue's worker reads scripts.
//
// Entries are read whole (readEntry) or through a stream that inflates on
// demand (openEntry). Archives are outside bytes: counts and sizes are checked
// before anything is allocated, and an entry above MAX_ENTRY_SIZE is refused.
#ifndef LEVELSERVER_UTIL_ZIPARCHIVE_H
#define LEVELSERVER_UTIL_ZIPARCHIVE_H

#include <eng/Buffer>
#include <eng/Handle>
#include <eng/InputStream>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zip;

namespace LevelServer {

class ZipArchive : public virtual EngObject {
public:
    // No server asset or script comes near this; a larger entry is refused
    // before its buffer would be allocated.
    static const uint64_t MAX_ENTRY_SIZE = 256u * 1024u * 1024u;

    // The archive file at `path`. eng::IOException naming the path and
    // libzip's reason when it is missing or not a zip archive.
    static eng::Handle<ZipArchive> openFile(const std::string& path);
    // An archive in memory; the bytes are copied. eng::IOException when they
    // are not a zip archive.
    static eng::Handle<ZipArchive> openMemory(const unsigned char* bytes, size_t count);

    ~ZipArchive() override;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // What the central directory says of one entry.
    struct EntryInfo {
        std::string name; // as stored, not simplified
        uint64_t size;    // uncompressed
        bool directory;   // the name ends in "/"
    };

    // The number of entries in the central directory.
    int64_t entryCount() const;
    // The index of the entry whose whole name matches `name` regardless of
    // letter case, or -1.
    int64_t locate(const std::string& name) const;
    // False when the index is out of range or the entry cannot be described.
    bool stat(int64_t index, EntryInfo& info) const;

    // The whole entry; with `terminate`, one more byte holding 0 that the
    // buffer's limit counts. `path` only names the entry in messages.
    // eng::IOException "stat failed: `PATH'" or "entry too large: `PATH'" (code
    // 0) before anything is allocated; eng::ReadException "read failed: `PATH'"
    // (code 0) when the entry cannot be opened, does not inflate, fails its
    // checksum or is shorter or longer than the directory says.
    eng::ByteBufferHandle readEntry(int64_t index, const std::string& path, bool terminate) const;

    // A stream over the entry, inflating as it is read. eng::IOException without
    // a message (code -1) when the entry cannot be opened for reading (a bad
    // index, an encrypted entry, an unsupported method) or is above
    // MAX_ENTRY_SIZE. The stream's read returns the bytes delivered, 0 at the
    // end, and -1 from the first failure on (a corrupt stream, a checksum
    // mismatch, an entry shorter or longer than its recorded size); it throws
    // nothing.
    eng::Handle<eng::InputStream> openEntry(int64_t index, const std::string& path) const;

private:
    class EntryStream;

    ZipArchive();

    // Guards every libzip call on m_zip and on the files opened from it.
    mutable std::mutex m_mutex;
    zip* m_zip;
    // The bytes of an archive opened from memory; libzip reads them in place.
    std::vector<unsigned char> m_memory;
};

} // namespace LevelServer

#endif
