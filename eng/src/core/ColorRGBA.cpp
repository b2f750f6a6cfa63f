#include <eng/ColorRGBA>

#include <eng/Exception>
#include <eng/Logger>

#include <cstdio>
#include <ostream>

static eng::Logger colorRGBALogger("com.corvane.eng.ColorRGBA", __FILE__);

namespace eng {

namespace {

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// One digit group read on its own: a group that does not start with a hex digit
// counts as 0, and reading stops at the first character that is not one. (Signs,
// blanks and "0x" prefixes, which strtoul would take, are not digits here.)
float hexGroup(const std::string& text, size_t first, size_t count, float scale) {
    unsigned value = 0;
    for (size_t i = first; i < first + count; ++i) {
        int digit = hexDigit(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<float>(value) / scale;
}

} // namespace

ColorRGBA ColorRGBA::parseColor(const std::string& text) {
    if (text.empty() || text[0] != '#') throw Exception(__FILE__, __LINE__, "must start with #.");

    ColorRGBA c(1.0f, 1.0f, 1.0f, 1.0f);
    switch (text.size()) {
    case 2:
        c.r = c.g = c.b = hexGroup(text, 1, 1, 15.0f);
        break;
    case 3:
        c.r = c.g = c.b = hexGroup(text, 1, 1, 15.0f);
        c.a = hexGroup(text, 2, 1, 15.0f);
        break;
    case 4:
    case 5:
        c.r = hexGroup(text, 1, 1, 15.0f);
        c.g = hexGroup(text, 2, 1, 15.0f);
        c.b = hexGroup(text, 3, 1, 15.0f);
        if (text.size() == 5) c.a = hexGroup(text, 4, 1, 15.0f);
        break;
    case 7:
    case 9:
        c.r = hexGroup(text, 1, 2, 255.0f);
        c.g = hexGroup(text, 3, 2, 255.0f);
        c.b = hexGroup(text, 5, 2, 255.0f);
        if (text.size() == 9) c.a = hexGroup(text, 7, 2, 255.0f);
        break;
    default:
        break;
    }
    return c;
}

std::ostream& operator<<(std::ostream& os, const ColorRGBA& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", c.r, c.g, c.b, c.a);
    return os << text;
}

} // namespace eng
