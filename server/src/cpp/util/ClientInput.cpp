#include "util/ClientInput.h"

namespace LevelServer {

std::string quoted(const std::string& text) {
    if (text.size() <= QUOTED_BYTES)
        return text;
    return text.substr(0, QUOTED_BYTES) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool isStorableName(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_BYTES || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::string cutUtf8(const std::string& text, size_t bytes) {
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // Back over continuation bytes (10xxxxxx) to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace LevelServer
