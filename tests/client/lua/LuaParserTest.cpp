/*
 * Feeds short definition texts to the parser and checks the entry tree, the raw and unescaped
 * values, and the logged error lines. Parse ties these together: its parser works while it is
 * being constructed, so entries, error count and captured lines can be read straight away. Lookups
 * go through LuaValue::find, which accepts dotted names. The tests move from well-formed texts to
 * damaged, cut-off and too deeply nested ones, where parsing has to go on or stop without reading
 * past the buffer.
 */
#include "lua/LuaParser.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace luaparsertest {

using GameClient::LuaParser;
using GameClient::LuaValue;

// The range ends at text.size(), so no terminating null is part of the buffer and the parser has
// to stop by length.
eng::ByteBufferHandle bytes(const std::string& text) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    return eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size()));
}

// A parse with the parser's error lines captured. The parser keeps views into `text`'s buffer,
// which it holds itself.
struct Parse {
    explicit Parse(const std::string& text) : parser(nullptr, "test.definition", bytes(text)) {}
    // Must stay declared before the parser: members are constructed in declaration order, and the
    // parser logs its errors from its own constructor.
    testsupport::CaptureAppender capture;
    LuaParser parser;

    const std::vector<LuaValue>& entries() const { return parser.getEntries(); }
    const LuaValue* find(const std::string& name) const { return LuaValue::find(entries(), name.data(), name.size()); }
    std::string value(const std::string& name) const {
        const LuaValue* entry = find(name);
        return entry && entry->kind == LuaValue::Literal ? entry->stringValue() : std::string("<none>");
    }
    // Takes any entry list and keeps order and duplicates, so a test can check exactly what was
    // stored, not just what a lookup finds.
    std::vector<std::string> names(const std::vector<LuaValue>& list) const {
        std::vector<std::string> out;
        for (const LuaValue& entry : list) out.push_back(entry.name.str());
        return out;
    }
};

typedef std::vector<std::string> Texts;

TEST(LuaParser, BracesAroundTheTopLevelAreOptional) {
    const std::string body = "script = \"cgo/fx/explosion\", parameters = { radius = 2.5 }";
    Parse braced("{ " + body + " }");
    Parse bare(body);
    for (const Parse* parse : {&braced, &bare}) {
        // The extra parentheses keep the commas of the brace list from splitting the macro's
        // arguments.
        EXPECT_EQ((Texts{"script", "parameters"}), parse->names(parse->entries()));
        EXPECT_EQ("cgo/fx/explosion", parse->value("script"));
        EXPECT_EQ("2.5", parse->value("parameters.radius"));
        EXPECT_EQ(0, parse->parser.errorCount());
        EXPECT_EQ(0u, parse->capture.size());
    }
}

// A bracketed number loses a fraction of zeros, so [1.0] becomes 1 and [12.00] becomes 12, while
// 1.5, 1. and -1.0 keep their text. Quotes around a bracketed key are dropped, and a repeated name
// is stored twice.
TEST(LuaParser, NamesOfKeysAndPositionalEntries) {
    struct Case {
        const char* text;
        Texts names;
    } cases[] = {
        {"{ [1.0] = \"a\", [2] = \"b\" }", {"1", "2"}},
        {"{ \"a\", \"b\", \"c\" }", {"1", "2", "3"}},
        {"{ \"a\", \"b\", }", {"1", "2"}},
        // Positional names count every entry before them.
        {"{ a = 1, 5 }", {"a", "2"}},
        {"{ [12.00] = 1, [1.5] = 2, [1.] = 3, [-1.0] = 4, [\"abc\"] = 5, [def] = 6 }",
         {"12", "1.5", "1.", "-1.0", "abc", "def"}},
        {"{ a = 1, a = 2 }", {"a", "a"}},
    };
    for (const Case& c : cases) {
        Parse parse(c.text);
        EXPECT_EQ(c.names, parse.names(parse.entries())) << c.text;
        EXPECT_EQ(0, parse.parser.errorCount()) << c.text;
    }
    // Both entries are in the list, as the last case shows; only the lookup settles on the first.
    Parse duplicates("{ a = 1, a = 2 }");
    EXPECT_EQ("1", duplicates.value("a")) << "the first entry of a name wins";
}

TEST(LuaParser, LiteralsStayRawAndStringValuesDropEscapes) {
    Parse parse("{ q = \"say \\\"hi\\\" \\\\ \\n\", n = -12.5e3, w = true, t = \"ab\\\" }");
    const LuaValue* q = parse.find("q");
    ASSERT_TRUE(q);
    // The raw text keeps its backslashes, so an escaped quote is still two characters here.
    EXPECT_EQ("say \\\"hi\\\" \\\\ \\n", q->text.str());
    // Unescaping drops the backslash and keeps the character after it, so \n becomes the letter n
    // and not a line break.
    EXPECT_EQ("say \"hi\" \\ n", q->stringValue());
    EXPECT_EQ("-12.5e3", parse.find("n")->text.str());
    // -12.5 times 10 to the power 3 is -12500.
    EXPECT_DOUBLE_EQ(-12500.0, GameClient::luaTextToDouble(parse.find("n")->text));
    EXPECT_EQ("true", parse.value("w"));
}

TEST(LuaParser, DottedLookupsEnterTablesOrMatchDottedKeys) {
    // Both the child b of table a and the key "a.b" could answer this lookup; the child in the
    // table, which stands first, gives 1.
    Parse nested("{ a = { b = 1 }, [\"a.b\"] = 2 }");
    EXPECT_EQ("1", nested.value("a.b"));
    Parse dotted("{ [\"x.y\"] = 3, [\"fx.beingHit.01\"] = 4 }");
    EXPECT_EQ("3", dotted.value("x.y"));
    EXPECT_EQ("4", dotted.value("fx.beingHit.01"));
    Parse literal("{ a = 1 }");
    EXPECT_FALSE(literal.find("a.b")) << "a literal has no children";
}

TEST(LuaParser, SyntaxErrorsAreLoggedInOrderAndParsingGoesOn) {
    // A comma after a positional entry may end a table, as the names test shows, but after a named
    // entry it logs "expected literal".
    struct Case {
        const char* text;
        Texts messages;  // the first messages, in order
    } cases[] = {
        {"fx2 = 1", {"expected '='", "expected '{'"}},
        {"{ a = 1 % , b = 2 }", {"error in tokenization"}},
        {"{ [a = 1 }", {"expected ']'"}},
        {"{ {1,2} }", {"expected literal"}},
        {"{ a = 1, }", {"expected literal"}},
        {"{ [{ }] = 1 }", {"lhs may only be literal"}},
    };
    for (const Case& c : cases) {
        Parse parse(c.text);
        const Texts messages = parse.capture.messages();
        // Has to be an ASSERT: the next line forms begin() plus the expected size, which would run
        // past the end of a shorter list.
        ASSERT_GE(messages.size(), c.messages.size()) << c.text;
        EXPECT_EQ(c.messages, Texts(messages.begin(), messages.begin() + c.messages.size())) << c.text;
        // Ties the two records together: every logged line is counted once, and nothing else is
        // logged.
        EXPECT_EQ(static_cast<int>(messages.size()), parse.parser.errorCount()) << c.text;
        for (const testsupport::CapturedLine& line : parse.capture.lines()) EXPECT_EQ(eng::LEVEL_ERROR, line.level);
    }
    Parse tokens("{ a = 1 % , b = 2 }");
    EXPECT_EQ("2", tokens.value("b")) << "the stray character is skipped";
    // "+" is no number character: 1e+5 is the literal 1e, the stray "+", then 5, which stands
    // where "=" should; the "}" then stands where a value should, and the text ends.
    Parse split("{ 1e+5 }");
    EXPECT_EQ((Texts{"error in tokenization", "expected '='", "expected '{'", "expected literal"}),
              split.capture.messages());
}

TEST(LuaParser, TheTenthPositionalIsReportedOnceAndNotKept) {
    Parse parse("{ a, b, c, d, e, f, g, h, i, j }");
    // Unquoted words are literals as well, so a to i become entries 1 to 9 and j is the tenth.
    EXPECT_EQ(1u, parse.capture.count("too many pairs"));
    EXPECT_EQ(9u, parse.entries().size());
    EXPECT_EQ("i", parse.value("9"));
    // Searches by value, so j would be noticed under whatever name it had been stored.
    for (const LuaValue& entry : parse.entries()) EXPECT_NE("j", entry.text.str());
}

// Texts that end inside an entry, or hold no literal at all, log what was expected and stop
// without reading past the text. The buffers are sized exactly, so ASan sees any overread.
TEST(LuaParser, TextsThatEndEarlyStopInsideTheText) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{ a = ", "expected '{'"},
        {"{ a ", "expected '='"},
        {"{ [", "expected literal"},
        {"{ [a", "expected ']'"},
        {"{ a = { b = 1", "expected '}'"},
        {"= 1", "expected literal"},
        {"{ \"unterminated", "expected '='"},
    };
    for (const Case& c : cases) {
        Parse parse(c.text);
        // Only asks that the message is among the lines, since one early end can log several.
        EXPECT_TRUE(parse.capture.contains(c.message)) << c.text;
    }
    for (const char* empty : {"", "{}", "  { }  "}) {
        Parse parse(empty);
        EXPECT_TRUE(parse.entries().empty()) << empty;
        EXPECT_EQ(0u, parse.capture.size()) << empty;
    }
    // An empty table is still an entry, of kind Table without children, which sets it apart from a
    // missing key.
    Parse nested("{ t = {} }");
    ASSERT_TRUE(nested.find("t"));
    EXPECT_EQ(LuaValue::Table, nested.find("t")->kind);
    EXPECT_TRUE(nested.find("t")->children.empty());
    EXPECT_EQ(0u, nested.capture.size());
}

TEST(LuaParser, NestingDeeperThanTheLimitSkipsThatTable) {
    std::string deep;
    for (int i = 0; i < LuaParser::MAX_DEPTH + 5; ++i) deep += "{ a = ";
    deep += "1";
    // Closes as many braces as were opened, so that skipping the deep table ends at its own brace
    // and `after` is again an entry of the top level.
    for (int i = 0; i < LuaParser::MAX_DEPTH + 5; ++i) deep += " }";
    Parse parse("{ deep = " + deep + ", after = 2 }");
    // One report for the whole skipped part, although five or more levels lie beyond the limit.
    EXPECT_EQ(1u, parse.capture.count("nesting too deep"));
    EXPECT_EQ("2", parse.value("after")) << "the text after the skipped table is read";
}

} // namespace luaparsertest
