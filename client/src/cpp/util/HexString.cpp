/*
 * Turns hexadecimal text into bytes by walking it two characters at a time and joining the two
 * digit values into one byte.
 */
#include "util/HexString.h"

namespace GameClient {

namespace {

unsigned char nibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return 0;
}

} // namespace

std::vector<unsigned char> hexToBytes(const std::string& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    // Comparing i + 1 avoids size() - 1, which would wrap round for empty text.
    for (std::string::size_type i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return bytes;
}

} // namespace GameClient
