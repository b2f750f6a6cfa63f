/*
 * Checks and trims text one byte at a time, keeping no state between calls. A name passes its
 * cheap length and character tests first, and only then is decoded in full as UTF-8. Cutting looks
 * only at the kind of byte at the cut and does not validate the text.
 */
#include "util/ClientInput.h"

namespace LevelServer {

std::string quoted(const std::string& text) { return eng::quoted(text, QUOTED_BYTES); }

bool isStorableName(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_BYTES || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass here and are judged by isValidUtf8. Without the unsigned cast, a
        // signed char such as 0xc3 would be negative and count as a control character.
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return isValidUtf8(name);
}

bool isValidUtf8(const std::string& text) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned int codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false; // a continuation byte, an overlong lead (0xc0, 0xc1) or beyond 0xf4
        }
        // Must come before the loop: a lead 0xe2 as the last byte leaves 1 < 3, so text[i + k]
        // never reads past the end.
        if (size - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes e0 80 af decode to 0x2f, below the 0x800 that three bytes require, and are
        // refused as overlong.
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

std::string cutUtf8(const std::string& text, size_t bytes) {
    if (text.size() <= bytes)
        return text;
    // text[end] exists because the text is longer than `bytes`. Cutting 61 c3 a9 to 2 bytes finds
    // a9 at index 2, steps back to 1 and keeps only 61.
    size_t end = bytes;
    // Back over continuation bytes (10xxxxxx) to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace LevelServer
