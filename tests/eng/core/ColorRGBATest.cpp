/*
 * Checks how text such as #f00 becomes a colour with components from 0 to 1, how text that does
 * not begin with # is refused, and how a colour prints. Text that begins with # but has no known
 * length is not an error: it gives opaque white, which is also the default colour.
 */
#include <eng/ColorRGBA>
#include <eng/Exception>

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ColorRGBA, ParseColorTable) {
    // One digit is divided by 15 and a pair by 255: #F0a8 has blue 10 / 15, #ff0080 has blue 128 /
    // 255. With one or two digits the first is the grey for r, g and b and the second, if present,
    // is alpha.
    struct Case {
        const char* text;
        float r, g, b, a;
    } cases[] = {
        {"#8", 8 / 15.0f, 8 / 15.0f, 8 / 15.0f, 1},
        {"#8f", 8 / 15.0f, 8 / 15.0f, 8 / 15.0f, 1},
        {"#80", 8 / 15.0f, 8 / 15.0f, 8 / 15.0f, 0},
        {"#f00", 1, 0, 0, 1},
        {"#F0a8", 1, 0, 10 / 15.0f, 8 / 15.0f},
        {"#ff0080", 1, 0, 128 / 255.0f, 1},
        {"#ff000080", 1, 0, 0, 128 / 255.0f},
        {"#12345", 1, 1, 1, 1},     // five digits: no such form
        {"#", 1, 1, 1, 1},
        {"#123456789", 1, 1, 1, 1},
        {"#zz00ff", 0, 0, 1, 1},    // a group that does not start with a digit is 0
        {"#fz00ff", 15 / 255.0f, 0, 1, 1}, // reading stops at the first non-digit
        {"#-f00ff", 0, 0, 1, 1},    // no signs
        {"# f00ff", 0, 0, 1, 1},    // no blanks
        {"#0x0000", 0, 0, 0, 1},    // no 0x prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        eng::ColorRGBA color = eng::ColorRGBA::parseColor(c.text);
        EXPECT_FLOAT_EQ(c.r, color.r);
        EXPECT_FLOAT_EQ(c.g, color.g);
        EXPECT_FLOAT_EQ(c.b, color.b);
        EXPECT_FLOAT_EQ(c.a, color.a);
    }
}

TEST(ColorRGBA, ParseColorRequiresHash) {
    for (const char* text : {"ff0000", "", " #fff"}) {
        SCOPED_TRACE(text);
        try {
            eng::ColorRGBA::parseColor(text);
            FAIL() << "no exception";
        } catch (const eng::Exception& e) {
            EXPECT_EQ("must start with #.", e.message());
        }
    }
}

TEST(ColorRGBA, DefaultAndPrint) {
    EXPECT_EQ(eng::ColorRGBA(1, 1, 1, 1), eng::ColorRGBA());
    std::ostringstream os;
    os << eng::ColorRGBA(1, 0.5f, 0, 0.25f);
    EXPECT_EQ("1.00 0.50 0.00 0.25", os.str());
}

} // namespace
