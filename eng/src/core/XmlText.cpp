#include <eng/XmlText>

#include <cstring>

namespace eng {

namespace {

// A UTF-8 lead byte claims at most four bytes, so a step starting on the last byte of the text
// ends at most three bytes past its terminator; these zeros and the string's own terminator cover
// those three and one more.
const std::size_t kXmlTextPadding = 4;

} // namespace

std::string xmlParserText(const char* text, std::size_t size) {
    std::string result;
    if (text && size) {
        const void* zero = std::memchr(text, 0, size);
        const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
        result.reserve(length + kXmlTextPadding);
        result.assign(text, length);
    }
    result.append(kXmlTextPadding, '\0');
    return result;
}

std::string xmlParserText(const char* text) { return xmlParserText(text, text ? std::strlen(text) : 0); }

} // namespace eng
