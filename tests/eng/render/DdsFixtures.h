// DDS files built in code, for the image tests and the DDS fuzz target's
// seeds: the magic, a 124-byte header with the fields the reader looks at,
// and the levels' bytes.
#ifndef THQ_TESTS_ENG_RENDER_DDSFIXTURES_H
#define THQ_TESTS_ENG_RENDER_DDSFIXTURES_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace ddsfixture {

inline uint32_t blockBytes(const char* fourCC) { return std::strncmp(fourCC, "DXT1", 4) == 0 ? 8 : 16; }

// Bytes of one level of S3TC blocks.
inline uint32_t levelSize(const char* fourCC, uint32_t width, uint32_t height) {
    return ((height + 3) / 4) * ((width + 3) / 4) * blockBytes(fourCC);
}

inline void putLE32(std::vector<unsigned char>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

struct DdsHeader {
    const char* fourCC = "DXT1";
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipMapCount = 0;
    uint32_t linearSize = 0;
    // Levels whose bytes follow the header; -1: as many as the header names.
    int levelsWritten = -1;
};

// The file; level L's bytes are L * 16 + (byte index % 16), so that levels
// and positions can be told apart.
inline std::vector<unsigned char> ddsFile(const DdsHeader& h) {
    std::vector<unsigned char> bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    putLE32(bytes, 4, 124);
    putLE32(bytes, 12, h.height);
    putLE32(bytes, 16, h.width);
    putLE32(bytes, 20, h.linearSize);
    putLE32(bytes, 28, h.mipMapCount);
    putLE32(bytes, 76, 32);
    std::memcpy(bytes.data() + 84, h.fourCC, 4);
    const uint32_t levels = h.levelsWritten >= 0 ? static_cast<uint32_t>(h.levelsWritten)
                                                 : (h.mipMapCount == 0 ? 1 : h.mipMapCount);
    uint32_t w = h.width;
    uint32_t ht = h.height;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = levelSize(h.fourCC, w, ht);
        for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(level * 16 + i % 16));
        w = w > 1 ? w / 2 : 1;
        ht = ht > 1 ? ht / 2 : 1;
    }
    return bytes;
}

} // namespace ddsfixture

#endif
