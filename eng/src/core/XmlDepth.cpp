#include <eng/XmlDepth>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace eng {

namespace {

// Skips to just after the first occurrence of `terminator`, or to the end.
const char* xmlSkipPast(const char* p, const char* end, const char* terminator) {
    const std::size_t length = std::strlen(terminator);
    for (; p < end; ++p) {
        if (static_cast<std::size_t>(end - p) >= length && std::memcmp(p, terminator, length) == 0) return p + length;
    }
    return end;
}

bool xmlHasPrefix(const char* p, const char* end, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return static_cast<std::size_t>(end - p) >= length && std::memcmp(p, prefix, length) == 0;
}

} // namespace

int xmlElementDepth(const char* p, const char* end, int limit) {
    int depth = 0;
    int deepest = 0;
    while (p < end && deepest <= limit) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (xmlHasPrefix(p, end, "<!--")) {
            p = xmlSkipPast(p + 4, end, "-->");
        } else if (xmlHasPrefix(p, end, "<![CDATA[")) {
            p = xmlSkipPast(p + 9, end, "]]>");
        } else if (xmlHasPrefix(p, end, "</")) {
            if (depth > 0) --depth;
            p = xmlSkipPast(p + 2, end, ">");
        } else if (p + 1 < end && (std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '_' ||
                                   static_cast<unsigned char>(p[1]) >= 0x80)) {
            // An element's start tag: attribute values may hold '>' and "/>".
            char quote = 0;
            char previous = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    break;
                }
                previous = *p;
            }
            if (p < end) ++p;
            if (previous != '/' && ++depth > deepest) deepest = depth;
        } else {
            // Declarations, document types and anything else the parser does not take for an
            // element end at the next '>'.
            p = xmlSkipPast(p + 1, end, ">");
        }
    }
    return deepest;
}

} // namespace eng
