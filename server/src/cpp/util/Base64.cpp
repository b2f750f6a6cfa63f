/*
 * Encodes bytes as Base64 text, three bytes to four characters, with line breaks between full
 * lines; the vector and string overloads forward to the pointer version.
 */
#include <util/Base64.h>

namespace LevelServer {

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 76 characters a line are 19 groups of three bytes.
const std::size_t GROUPS_PER_LINE = 19;

} // namespace

std::string encodeBase64(const unsigned char* bytes, std::size_t count) {
    std::string text;
    if (count == 0) return text;
    const std::size_t groups = (count + 2) / 3;
    // This is the exact final length: 58 bytes make 20 groups, so 80 characters and one break of 2
    // give 82. The early return for zero bytes keeps `groups - 1` from wrapping around.
    text.reserve(groups * 4 + (groups - 1) / GROUPS_PER_LINE * 2);
    for (std::size_t group = 0; group < groups; ++group) {
        if (group != 0 && group % GROUPS_PER_LINE == 0) text += "\r\n";
        const std::size_t i = group * 3;
        const std::size_t left = count - i;
        const unsigned b0 = bytes[i];
        // Missing bytes count as zero bits: a lone 0x4D gives "TQ==".
        const unsigned b1 = left > 1 ? bytes[i + 1] : 0u;
        const unsigned b2 = left > 2 ? bytes[i + 2] : 0u;
        const unsigned bits = (b0 << 16) | (b1 << 8) | b2;
        text += ALPHABET[(bits >> 18) & 63];
        text += ALPHABET[(bits >> 12) & 63];
        text += left > 1 ? ALPHABET[(bits >> 6) & 63] : '=';
        text += left > 2 ? ALPHABET[bits & 63] : '=';
    }
    return text;
}

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
    return encodeBase64(bytes.data(), bytes.size());
}

std::string encodeBase64(const std::string& bytes) {
    return encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

} // namespace LevelServer
