/*
 * Checks the parser that turns forum-style tags into plain text plus a list of style spans. A
 * table of inputs covers tag matching, escapes and malformed markup, and separate tests cover the
 * property each span carries and the tokenizer underneath. Span positions count characters of the
 * plain text, after the tags are removed.
 */
#include <eng/MarkupParser>

#include <gtest/gtest.h>

#include <ostream>

namespace markupparsertest {

using eng::StyleSpan;

struct Span {
    int start, length;
    StyleSpan::Kind kind;
};

// One table row: the markup, the text left after parsing, and the spans in the order of their
// opening tags.
struct Case {
    const char* source;
    const char* plain;
    std::vector<Span> spans;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failing row then prints its markup.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.source; }

class MarkupParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupParserCases, GivesPlainTextAndSpans) {
    const Case& c = GetParam();
    eng::ForumLikeMarkupParser parser;
    // Both outputs start with leftovers, which shows that parse discards earlier contents.
    std::vector<StyleSpan> spans(3);
    std::string plain = "stale";
    parser.parse(c.source, spans, plain);
    EXPECT_EQ(c.plain, plain);
    // Fatal on mismatch, because the loop indexes both lists together.
    ASSERT_EQ(c.spans.size(), spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(c.spans[i].start, static_cast<int>(spans[i].start)) << i;
        EXPECT_EQ(c.spans[i].length, spans[i].length) << i;
        EXPECT_EQ(c.spans[i].kind, spans[i].kind) << i;
    }
}

// An unclosed tag runs to the end of the text. In "[b]a[b]b[/b]c" the close ends the inner span
// (start 1, length 1), while the outer one covers all 3 characters. In "[x]y[b]z[/b]" the unknown
// tag stays as text, so the bold starts at 4.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkupParserCases,
    ::testing::Values(Case{"", "", {}}, Case{"[b]Hi[/b] there", "Hi there", {{0, 2, StyleSpan::Bold}}},
                      Case{"[B]x[/B]", "x", {{0, 1, StyleSpan::Bold}}},
                      Case{"[c=#ff0000]red[/c]", "red", {{0, 3, StyleSpan::Color}}},
                      Case{"[c=red]x", "x", {}}, Case{"[size=24]A", "A", {{0, 1, StyleSpan::Size}}},
                      Case{"[f=Arial]A[/f]", "A", {{0, 1, StyleSpan::Font}}},
                      Case{"[i]a[/I]b", "ab", {{0, 1, StyleSpan::Italic}}},
                      Case{"a\\[b\\]", "a[b]", {}}, Case{"a\\nb", "a\\nb", {}}, Case{"end\\", "end\\", {}},
                      Case{"[x]y[b]z[/b]", "[x]yz", {{4, 1, StyleSpan::Bold}}},
                      Case{"[b]a[/b]b[/b]", "ab", {{0, 2, StyleSpan::Bold}}},
                      Case{"[b]a[b]b[/b]c", "abc", {{0, 3, StyleSpan::Bold}, {1, 1, StyleSpan::Bold}}},
                      Case{"[/b]x", "x", {}}, Case{"[b alone", "", {}},
                      // Text between a tag and its "]" stays; the tag still acts.
                      Case{"[b[x]y", "[xy", {{2, 1, StyleSpan::Bold}}}));

TEST(MarkupParser, SpanStylesCarryTheirProperty) {
    eng::ForumLikeMarkupParser parser;
    std::vector<StyleSpan> spans;
    std::string plain;
    parser.parse("[c=#ff0000]a[size=24]b[f=Arial]c[b][i]d", spans, plain);
    ASSERT_EQ(5u, spans.size());
    EXPECT_EQ(eng::ColorRGBA(1, 0, 0, 1), spans[0].style.colour);
    EXPECT_EQ(24, spans[1].style.size);
    EXPECT_EQ("Arial", spans[2].style.name);
    // A span's style holds defaults apart from its own property. The size stays 16 here although a
    // size tag of 24 is still open.
    EXPECT_EQ(16, spans[2].style.size);
    EXPECT_TRUE(spans[3].style.bold);
    EXPECT_TRUE(spans[4].style.italic);
    EXPECT_EQ("", spans[3].style.name);
    // A size beyond 32 bits saturates.
    std::vector<StyleSpan> huge;
    parser.parse("[size=99999999999]x[size=-99999999999]y", huge, plain);
    EXPECT_EQ(2147483647, huge[0].style.size);
    // Written as a subtraction because the literal 2147483648 does not fit in an int.
    EXPECT_EQ(-2147483647 - 1, huge[1].style.size);

    // Applying a span copies its one property only.
    eng::FontStyle style("base", 16, false, false, eng::ColorRGBA(0, 1, 0, 1));
    spans[0].apply(style);
    spans[1].apply(style);
    EXPECT_EQ("base", style.name);
    EXPECT_EQ(24, style.size);
    EXPECT_EQ(eng::ColorRGBA(1, 0, 0, 1), style.colour);
    EXPECT_FALSE(style.bold);
}

TEST(MarkupParser, SplitsAtDelimiters) {
    std::vector<std::string> tokens;
    eng::ForumLikeMarkupParser::split("", tokens);
    // Even empty input yields one token, the empty string.
    EXPECT_EQ(std::vector<std::string>{""}, tokens);
    eng::ForumLikeMarkupParser::split("a[b]", tokens);
    EXPECT_EQ((std::vector<std::string>{"a", "[", "b", "]"}), tokens);
    eng::ForumLikeMarkupParser::split("[\\x", tokens);
    // Delimiters are tokens themselves. An empty token marks the gap before a leading delimiter
    // and between two adjacent ones, but none follows a final delimiter, as "a[b]" shows.
    EXPECT_EQ((std::vector<std::string>{"", "[", "", "\\", "x"}), tokens);
}

} // namespace markupparsertest
