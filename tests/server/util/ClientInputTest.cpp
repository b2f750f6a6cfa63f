// The checks every client text passes before a record keeps it or a log quotes it.
#include "util/ClientInput.h"

#include <gtest/gtest.h>

#include <string>

namespace clientinputtest {

using namespace LevelServer;

namespace {

TEST(ClientInputTest, StorableNamesAreShortWellFormedAndPathFree) {
    const struct {
        std::string name;
        bool storable;
    } cases[] = {
        {"goal.a", true},
        {"Ritter \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true}, // two, three and four bytes
        {std::string(MAX_NAME_BYTES, 'a'), true},
        {std::string(MAX_NAME_BYTES + 1, 'a'), false},
        {"", false},
        {"a..b", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"bad\x96h", false},                 // a stray continuation byte
        {"\xc3", false},                     // a sequence cut short
        {"\xc0\xaf", false},                 // an overlong '/'
        {"\xed\xa0\x80", false},             // a surrogate
        {"\xf4\x90\x80\x80", false},         // beyond U+10FFFF
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.storable, isStorableName(c.name)) << c.name;
}

TEST(ClientInputTest, QuotesAndCutsKeepToTheirBytes) {
    EXPECT_EQ("short", quoted("short"));
    const std::string huge(1000 * 1024, 'x');
    EXPECT_EQ(std::string(QUOTED_BYTES, 'x') + "... (1024000 bytes)", quoted(huge));
    // A cut never splits a character: "\xc3\xa9" is one.
    EXPECT_EQ("ab", cutUtf8("ab\xc3\xa9", 3));
    EXPECT_EQ("ab\xc3\xa9", cutUtf8("ab\xc3\xa9", 4));
    EXPECT_EQ("ab", cutUtf8("ab", 10));
}

} // namespace

} // namespace clientinputtest
