/*
 * Builds zip archives in memory with libzip for tests, patches and writes them, and reads them
 * back for checking. The builder just collects entries; bytes() hands them to libzip in the order
 * added, and write() passes the result on to a file. setRecordedSize works on those finished bytes
 * without libzip, so it can make headers that libzip would not write. Problems are reported
 * through ADD_FAILURE, which fails the test but lets the code run on, so callers still get a value
 * back, perhaps an empty or partial one.
 */
#include "support/ZipSupport.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

// 2000-01-01 00:00:00 UTC: a time every zip date can hold.
const std::time_t FIXED_TIME = 946684800;

// The text belongs to the error object, so it is copied out here, before the caller reaches
// zip_error_fini.
std::string zipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// The lowest byte comes first: 50 4b 03 04 reads as 0x04034b50. Each byte is widened before its
// shift, so a top byte of 0x80 or more does not land in the sign bit of an int. The caller must
// make sure that at + 3 is inside the vector.
uint32_t readLE32(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t readLE16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Stores the low byte first, the reverse of readLE32: 0x1234 becomes 34 12 00 00.
void writeLE32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// Just files the entry. libzip sees the name and data in bytes(), so a name it refuses fails the
// test there and not here.
ZipBuilder& ZipBuilder::add(const std::string& name, const std::string& data) {
    m_entries.push_back(Entry{name, data, false, false});
    return *this;
}

ZipBuilder& ZipBuilder::addDeflated(const std::string& name, const std::string& data) {
    m_entries.push_back(Entry{name, data, true, false});
    return *this;
}

ZipBuilder& ZipBuilder::addFolder(const std::string& name) {
    // The empty check keeps size() - 1 from wrapping around. "sgo/sub" is filed as "sgo/sub/", and
    // an empty name as "/", so a folder's name has at least one character to cut off in bytes().
    const bool slashed = !name.empty() && name[name.size() - 1] == '/';
    m_entries.push_back(Entry{slashed ? name : name + "/", std::string(), false, true});
    return *this;
}

// An empty vector means failure, since even an archive without entries has 22 bytes.
std::vector<unsigned char> ZipBuilder::bytes() const {
    // libzip removes an archive that ends up empty instead of writing one.
    if (m_entries.empty()) {
        // Past the four signature bytes the record holds entry counts, directory size and offset,
        // and comment length, which are zero for an empty archive.
        std::vector<unsigned char> end(22, 0);
        end[0] = 'P';
        end[1] = 'K';
        end[2] = 5;
        end[3] = 6;
        return end;
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        ADD_FAILURE() << "zip_source_buffer_create: " << zipErrorText(&error);
        zip_error_fini(&error);
        return std::vector<unsigned char>();
    }
    zip_source_keep(target); // read back after zip_close
    // On success the archive takes over one reference to target and gives it up in zip_close. The
    // reference kept above is what lets the buffer be read afterwards.
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        ADD_FAILURE() << "zip_open_from_source: " << zipErrorText(&error);
        // A failed open takes no reference, so both are released here: the one from creation and
        // the kept one.
        zip_source_free(target);
        zip_source_free(target);
        zip_error_fini(&error);
        return std::vector<unsigned char>();
    }
    zip_error_fini(&error);

    for (const Entry& entry : m_entries) {
        zip_int64_t index;
        if (entry.folder) {
            // zip_dir_add appends the slash itself.
            index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The entry's data lives in this builder, which outlives zip_close.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
            // zip_file_add owns the source only when it succeeds; after a failure it still has to
            // be freed here.
            if (index < 0 && source) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(archive, index, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        }
        if (index < 0) {
            ADD_FAILURE() << "cannot add `" << entry.name << "': " << zip_strerror(archive);
            continue;
        }
        // Without this libzip would record the current time, and two runs would give different
        // bytes.
        zip_file_set_mtime(archive, index, FIXED_TIME, 0);
    }
    if (zip_close(archive) != 0) {
        ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it is discarded, which drops its
        // reference to target; the kept one is freed next.
        zip_discard(archive);
        zip_source_free(target);
        return std::vector<unsigned char>();
    }

    std::vector<unsigned char> result;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        result.resize(st.size);
        const zip_int64_t n = zip_source_read(target, result.data(), result.size());
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) ADD_FAILURE() << "cannot read the archive back";
        zip_source_close(target);
    } else {
        ADD_FAILURE() << "cannot read the archive back";
    }
    zip_source_free(target);
    return result;
}

std::string ZipBuilder::write(const std::string& path) const {
    writeBytes(path, bytes());
    return path;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ADD_FAILURE() << "cannot create " << path;
        return;
    }
    // An empty vector may have a null data(), so fwrite is skipped; opening with "wb" has already
    // left an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        ADD_FAILURE() << "cannot write " << path;
    std::fclose(file);
}

// Tries every byte offset for a header signature instead of following the directory's offsets, and
// goes on after a match, so entries that share the name are changed too. The size is overwritten
// in place and no offset in the archive moves.
void setRecordedSize(std::vector<unsigned char>& archive, const std::string& name, uint32_t size) {
    // Local header: signature PK\3\4, uncompressed size at 22, name length at
    // 26, name at 30. Central directory header: PK\1\2, uncompressed size at
    // 24, name length at 28, name at 46.
    bool local = false;
    bool central = false;
    for (size_t at = 0; at + 4 <= archive.size(); ++at) {
        const uint32_t signature = readLE32(archive, at);
        size_t sizeAt, nameLengthAt, nameAt;
        if (signature == 0x04034b50u) {
            sizeAt = at + 22, nameLengthAt = at + 26, nameAt = at + 30;
        } else if (signature == 0x02014b50u) {
            sizeAt = at + 24, nameLengthAt = at + 28, nameAt = at + 46;
        } else {
            continue;
        }
        // This comes before the name length is read: that field lies below nameAt, so a header cut
        // off at the end of the data is skipped rather than read past.
        if (nameAt > archive.size()) continue;
        const size_t nameLength = readLE16(archive, nameLengthAt);
        if (nameLength != name.size() || nameAt + nameLength > archive.size()) continue;
        if (std::memcmp(&archive[nameAt], name.data(), nameLength) != 0) continue;
        writeLE32(archive, sizeAt, size);
        (signature == 0x04034b50u ? local : central) = true;
    }
    // One header alone is not enough: the local and the central one must both have been found.
    if (!local || !central) ADD_FAILURE() << "no entry `" << name << "' to change";
}

std::vector<ZipEntryContent> readZip(const std::string& path) {
    std::vector<ZipEntryContent> entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        ADD_FAILURE() << "cannot open " << path << " (libzip error " << code << ")";
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, 0, &st) != 0) {
            ADD_FAILURE() << "cannot stat entry " << i << " of " << path;
            continue;
        }
        ZipEntryContent entry;
        entry.name = st.name;
        entry.method = st.comp_method;
        entry.mtime = st.mtime;
        // The buffer takes the recorded size, and a read that returns another count fails the
        // test. For a folder or empty entry the size is 0, and &data[0] is then the string's
        // terminator, still a valid address.
        entry.data.resize(st.size);
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        if (!file || zip_fread(file, &entry.data[0], st.size) != static_cast<zip_int64_t>(st.size))
            ADD_FAILURE() << "cannot read `" << entry.name << "' of " << path;
        if (file) zip_fclose(file);
        // An entry whose data could not be read is kept as well, so its name, method and time can
        // still be compared.
        entries.push_back(entry);
    }
    zip_discard(archive);
    return entries;
}

} // namespace testsupport
