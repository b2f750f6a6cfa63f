// The text handed to the XML parser: cut at the first zero byte, then zeros enough that a step
// over a UTF-8 sequence that a lead byte at the very end claims lands on a zero, not on what
// followed the text in memory.
#include <eng/XmlText>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xmltexttest {

TEST(XmlParserText, TextUpToTheFirstZeroThenZerosBeyondTheLongestStep) {
    const struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"<a/>", "<a/>"},
        {std::string("<a/>\0<b/>", 9), "<a/>"},
        {std::string("\0<b/>", 5), ""},
        {"<a b='\xF3", "<a b='\xF3"},
        {std::string("<a b='\xF3\0ab' c='d'/>", 19), "<a b='\xF3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string parserText = eng::xmlParserText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.text, std::string(parserText.c_str()));
        // A four-byte lead as the last byte steps three bytes past the terminator: all zeros.
        ASSERT_GE(parserText.size(), c.text.size() + 3);
        for (std::size_t i = c.text.size(); i < parserText.size() + 1; ++i) EXPECT_EQ('\0', parserText.c_str()[i]) << i;
        EXPECT_EQ(parserText, eng::xmlParserText(c.bytes.c_str()));
    }
    // A size shorter than the text cuts it there; no bytes at all make an empty text.
    EXPECT_STREQ("<a", eng::xmlParserText("<a/>", 2).c_str());
    EXPECT_STREQ("", eng::xmlParserText(nullptr, 10).c_str());
    EXPECT_STREQ("", eng::xmlParserText(nullptr).c_str());
}

} // namespace xmltexttest
