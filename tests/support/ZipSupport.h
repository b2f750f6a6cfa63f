// Zip archives made in code for tests, so that no archive is committed:
//
//     testsupport::ZipBuilder zip;
//     zip.add("scripts/ai/brain.lua", "return 1")
//        .addDeflated("sgo/character.a", text)
//        .addFolder("sgo/sub/");
//     zip.write(dir.file("00000000"));
//
// Names are stored exactly as given ("../x", "/abs" and "C:x" included), in the
// order added, with one fixed time, so the same calls give the same bytes.
#ifndef THQ_TEST_SUPPORT_ZIPSUPPORT_H
#define THQ_TEST_SUPPORT_ZIPSUPPORT_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

class ZipBuilder {
public:
    // A stored (uncompressed) entry.
    ZipBuilder& add(const std::string& name, const std::string& data);
    // A deflated entry.
    ZipBuilder& addDeflated(const std::string& name, const std::string& data);
    // A folder entry; a "/" is appended to the name when it has none.
    ZipBuilder& addFolder(const std::string& name);

    // The archive's bytes (an empty archive is its 22-byte end record).
    std::vector<unsigned char> bytes() const;
    // Writes bytes() to the file, replacing it; returns the path.
    std::string write(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::string data;
        bool deflate;
        bool folder;
    };
    std::vector<Entry> m_entries;
};

// Changes the uncompressed size that the archive records for the entry `name`,
// in its local header and in the central directory, leaving its data alone:
// an archive that lies about an entry. Fails the test when there is no such
// entry.
void setRecordedSize(std::vector<unsigned char>& archive, const std::string& name, uint32_t size);

// Writes bytes to a file, replacing it; fails the test when it cannot.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// What an archive holds, read with libzip, in central-directory order.
struct ZipEntryContent {
    std::string name;
    std::string data;
    int method; // ZIP_CM_STORE (0) or ZIP_CM_DEFLATE (8)
    std::time_t mtime;
};
// Fails the test (and returns what it read) when the archive cannot be read.
std::vector<ZipEntryContent> readZip(const std::string& path);

} // namespace testsupport

#endif
