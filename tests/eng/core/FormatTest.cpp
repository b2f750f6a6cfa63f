/*
 * Checks eng::formatString and eng::formatStream, which lay out typed arguments by a printf-like
 * template. The main table pairs a call with its expected text, written out by hand or taken from
 * snprintf through c(). The later tests cover what a single line of text cannot show: bounded
 * fields, addresses, the caller's stream state after success and after an exception, and use from
 * several threads at once. Named and Thrower are argument types made for these tests, one printing
 * through a handle or pointer and one failing while it is printed.
 */
#include <eng/Exception>
#include <eng/Format>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>
#include <atomic>

namespace {

// Printed through a handle or a raw pointer, this has to reach the override, so "<%s>" gives
// "<Named>".
class Named : public virtual EngObject {
public:
    void print(std::ostream& os) const override { os << "Named"; }
};

// Makes an argument fail in the middle of a template, after the conversions before it have already
// been written.
struct Thrower {};
std::ostream& operator<<(std::ostream&, const Thrower&) { throw std::runtime_error("printer failed"); }

// The call is stored, not its result, so it runs inside the loop that names the failing row.
// std::function lets rows with different argument types and captures share one table.
struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
};

// Cases whose expected text is printf's own are checked against snprintf too,
// so the table cannot drift from the behaviour it imitates.
std::string c(const char* format, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
// A separate overload for double, because a variadic call does not convert to what the template
// asks for: an int passed for "%f" is undefined behaviour.
std::string c(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(FormatTest, ConversionsMatchTheirPrintfMeaning) {
    // With "%s" a set handle prints its object and an empty one "(null)"; with "%c" they become
    // the characters 1 and 0.
    eng::Handle<Named> named(new Named);
    eng::Handle<Named> empty;
    // Captured by copy, this stays an array of seven chars inside the lambda, so the formatter is
    // given an array and not a pointer.
    const char text[] = "abcdef";
    const char unterminated[3] = {'x', 'y', 'z'}; // no NUL: "%.2s" must not read past it

    // Precision on an integer counts digits only: "%5.3d" with -7 makes "-007" and then pads it to
    // " -007", and "%#.3x" with 10 gives "0x00a". When the arguments run out, output stops at the
    // first conversion left without one, so "a %s b %s c" with "x" loses its " c". Arguments left
    // over are appended: "a %d b" with 1 and 2 ends in "b2".
    const Case cases[] = {
        {"literal only", [] { return eng::formatString("plain"); }, "plain"},
        {"doubled percent", [] { return eng::formatString("100%%"); }, "100%"},
        {"percent around a conversion", [] { return eng::formatString("%%%d%%", 5); }, "%5%"},
        {"width and precision", [] { return eng::formatString("%5.2f", 3.14159); }, c("%5.2f", 3.14159)},
        {"left adjusted", [] { return eng::formatString("%-4d|", 7); }, c("%-4d|", 7)},
        {"zero padded", [] { return eng::formatString("%04d", 7); }, c("%04d", 7)},
        {"zero padded negative", [] { return eng::formatString("%05d", -42); }, c("%05d", -42)},
        {"integer precision", [] { return eng::formatString("%.3d", 7); }, c("%.3d", 7)},
        {"integer width and precision", [] { return eng::formatString("%5.3d", 7); }, c("%5.3d", 7)},
        {"left, width and precision", [] { return eng::formatString("%-6.3d|", 7); }, c("%-6.3d|", 7)},
        {"precision counts digits, not the sign", [] { return eng::formatString("%.3d", -7); }, c("%.3d", -7)},
        {"width, precision and sign", [] { return eng::formatString("%5.3d", -7); }, c("%5.3d", -7)},
        {"plus sign and precision", [] { return eng::formatString("%+.3d", 5); }, c("%+.3d", 5)},
        {"blank sign and precision", [] { return eng::formatString("% .3d", 5); }, c("% .3d", 5)},
        {"precision after 0x", [] { return eng::formatString("%#.3x", 10); }, c("%#.3x", 10)},
        {"blank sign", [] { return eng::formatString("% d", 5); }, c("% d", 5)},
        {"blank sign, negative", [] { return eng::formatString("% d", -5); }, c("% d", -5)},
        {"blank sign, zero padded", [] { return eng::formatString("% 05d", 5); }, c("% 05d", 5)},
        {"blank sign keeps exponent sign", [] { return eng::formatString("% e", 1e5); }, c("% e", 1e5)},
        {"plus sign", [] { return eng::formatString("%+d", 5); }, c("%+d", 5)},
        {"plus wins over blank", [] { return eng::formatString("%+ d", 5); }, c("%+ d", 5)},
        {"blank flag leaves a text's plus", [] { return eng::formatString("% s|% 5s", "+a", std::string("+b")); }, "+a|   +b"},
        {"hex", [] { return eng::formatString("%x", 255); }, "ff"},
        {"upper hex", [] { return eng::formatString("%X", 255); }, "FF"},
        {"alternate hex", [] { return eng::formatString("%#x", 255); }, c("%#x", 255)},
        {"octal", [] { return eng::formatString("%o", 8); }, "10"},
        {"hex of a byte", [] { return eng::formatString("%02x", static_cast<uint8_t>(10)); }, "0a"},
        {"decimal of a byte", [] { return eng::formatString("%d", static_cast<uint8_t>(200)); }, "200"},
        {"char stays a char", [] { return eng::formatString("%c%s", 'a', 'b'); }, "ab"},
        {"integer as char", [] { return eng::formatString("%c", 65); }, "A"},
        {"scientific", [] { return eng::formatString("%.2e", 12345.678); }, c("%.2e", 12345.678)},
        {"upper scientific", [] { return eng::formatString("%E", 0.5); }, c("%E", 0.5)},
        {"general", [] { return eng::formatString("%g", 0.0001); }, c("%g", 0.0001)},
        {"fixed default precision", [] { return eng::formatString("%f", 1.0 / 3); }, c("%f", 1.0 / 3)},
        {"length modifiers skipped", [] { return eng::formatString("%lld %zu %hd", 1LL, size_t(2), short(3)); }, "1 2 3"},
        {"variable width", [] { return eng::formatString("%*d", 5, 42); }, "   42"},
        {"negative variable width", [] { return eng::formatString("%*d|", -5, 42); }, "42   |"},
        {"variable precision", [] { return eng::formatString("%.*f", 1, 2.25); }, c("%.1f", 2.25)},
        {"variable width and precision", [] { return eng::formatString("%*.*f|%d", 7, 2, 3.14159, 9); }, "   3.14|9"},
        {"non-integer variable width is 0", [] { return eng::formatString("%*d", "x", 42); }, "42"},
        {"string truncated", [] { return eng::formatString("%.3s", "abcdef"); }, "abc"},
        {"std::string truncated and padded", [] { return eng::formatString("%5.2s|", std::string("abcdef")); }, "   ab|"},
        {"char array", [text] { return eng::formatString("<%s>", text); }, "<abcdef>"},
        {"unterminated buffer truncated", [&unterminated] { return eng::formatString("%.2s", unterminated); }, "xy"},
        {"padded string", [] { return eng::formatString("%-8s|%8s", "ab", "cd"); }, "ab      |      cd"},
        {"null C string", [] { return eng::formatString("%s", static_cast<const char*>(nullptr)); }, "(null)"},
        {"bool as word", [] { return eng::formatString("%s %s", true, false); }, "true false"},
        {"bool as number", [] { return eng::formatString("%d", true); }, "1"},
        {"vector", [] { return eng::formatString("%s", glm::vec3(1.0f, 2.5f, -3.0f)); }, "1.00 2.50 -3.00"},
        {"vector padded whole", [] { return eng::formatString("[%18s]", glm::vec3(1, 2, 3)); }, "[    1.00 2.00 3.00]"},
        {"empty handle", [empty] { return eng::formatString("%s", empty); }, "(null)"},
        {"handle prints object", [named] { return eng::formatString("<%s>", named); }, "<Named>"},
        {"handle padded whole", [named] { return eng::formatString("[%-7s]", named); }, "[Named  ]"},
        {"handle as char", [named, empty] { return eng::formatString("%c%c", named, empty); }, std::string("\1\0", 2)},
        {"raw object pointer", [named] { return eng::formatString("%s", named.get()); }, "Named"},
        {"null object pointer", [] { return eng::formatString("%s", static_cast<Named*>(nullptr)); }, "(null)"},
        {"missing argument", [] { return eng::formatString("a %s b %s c", "x"); }, "a x b "},
        {"no argument at all", [] { return eng::formatString("a %d b"); }, "a "},
        {"surplus argument", [] { return eng::formatString("a %d b", 1, 2); }, "a 1 b2"},
        {"trailing lone percent", [] { return eng::formatString("50%", 1); }, "501"},
        {"unknown conversion", [] { return eng::formatString("%y|", 12); }, "12|"},
        {"null template", [] { return eng::formatString(nullptr); }, ""},
        {"nested formatting", [] { return eng::formatString("%s/%s", eng::formatString("%03d", 1), glm::vec3(0.f)); },
         "001/0.00 0.00 0.00"},
    };
    // Both sides are std::string, so the row that expects a NUL character is compared over its
    // full length.
    for (const Case& tc : cases) EXPECT_EQ(tc.expected, tc.run()) << tc.what;
}

// The standard library lays out padded numbers in stack buffers as large as
// the field: a width or precision taken from an argument must not be able to
// overflow the stack. Fields are bounded; a text's truncation length is not.
TEST(FormatTest, HugeFieldsAreBoundedInsteadOfOverflowingTheStack) {
    const std::size_t bound = 4096;
    // The width is cut to 4096: 4095 blanks and the digit, then the "|" that adds one.
    EXPECT_EQ(bound + 1, eng::formatString("%*d|", 100000000, 1).size());
    // A negative width means left adjustment by its absolute value. This is the lowest int that
    // can still be negated without overflow.
    EXPECT_EQ(bound + 1, eng::formatString("%*d|", -2147483647, 1).size());
    EXPECT_EQ(bound + 1, eng::formatString("%99999999d|", 1).size());
    EXPECT_EQ(bound + 1, eng::formatString("%.*d|", 100000000, 1).size());
    // For a floating-point number the bound applies to the digits after the point, not to the
    // whole field, so "1." comes on top of the 4096 zeros.
    EXPECT_EQ(std::string("1.") + std::string(bound, '0') + "|", eng::formatString("%.*f|", 100000000, 1.0));
    EXPECT_EQ(bound + 1, eng::formatString("%*s|", 100000000, "ab").size());
    const std::string text(10000, 'a');
    // 9000 lies above the bound and still counts in full, because for a text the precision only
    // cuts.
    EXPECT_EQ(text.substr(0, 9000), eng::formatString("%.*s", 9000, text));
}

TEST(FormatTest, PointersPrintAsAddresses) {
    int x = 0;
    const char* s = "text";
    const uint8_t bytes[4] = {0xff, 0xfe, 0xfd, 0xfc}; // not text: must never be read as a C string
    // The handle and the raw pointer must print the same address, that of the object and not of
    // the handle.
    eng::Handle<Named> named(new Named);
    std::ostringstream expected;
    // Without the cast to const void* the stream would write the characters of s instead of its
    // address.
    expected << static_cast<const void*>(s) << ' ' << static_cast<const void*>(named.get()) << ' '
             << static_cast<const void*>(named.get()) << ' ' << static_cast<const void*>(&x) << ' '
             << static_cast<const void*>(bytes);
    EXPECT_EQ(expected.str(), eng::formatString("%p %p %p %p %p", s, named, named.get(), &x, &bytes[0]));
}

TEST(FormatTest, ExceptionPrintsLikeWhat) {
    const eng::IOException e("Loader.cpp", 12, "cannot open `a'", 2);
    EXPECT_EQ(std::string(e.what()), eng::formatString("%s", e));
    // The static type is now the base class, yet the text must still be that of the IOException.
    const eng::Exception& base = e;
    EXPECT_EQ(std::string(e.what()), eng::formatString("%s", base));
}

TEST(FormatTest, CallersStreamStateIsRestored) {
    std::ostringstream os;
    os << std::hex << std::showbase << std::setprecision(3) << std::setfill('*') << std::left;
    // A pending width applies to the next output, so if it were left in place the first field
    // would be padded to nine characters.
    os.width(9);
    const auto flags = os.flags();

    // The caller's settings must not leak in: 2.5 is filled with zeros after its sign, not with
    // '*', and 255 comes out as "FF" without the 0X that showbase would add.
    eng::formatStream(os, "%+08.2f %-5s %X|", 2.5, "ab", 255);

    EXPECT_EQ("+0002.50 ab    FF|", os.str());
    EXPECT_EQ(flags, os.flags());
    // Precision, fill and width are not part of flags(), so each needs its own check.
    EXPECT_EQ(3, os.precision());
    EXPECT_EQ('*', os.fill());
    EXPECT_EQ(9, os.width());
}

TEST(FormatTest, StreamStateIsRestoredWhenAnArgumentThrows) {
    std::ostringstream os;
    // Octal differs from the hex that "%x" needs, so a stream left unrestored by the exception
    // would show in the flags.
    os << std::oct;
    const auto flags = os.flags();
    EXPECT_THROW(eng::formatStream(os, "%x %s", 1, Thrower()), std::runtime_error);
    EXPECT_EQ(flags, os.flags());
    // The per-thread stream pool is usable again afterwards.
    EXPECT_THROW(eng::formatString("%s", Thrower()), std::runtime_error);
    // The inner call finishes before the outer one starts. Text or an error state left behind by
    // the failed call would spoil the "7".
    EXPECT_EQ("7", eng::formatString("%s", eng::formatString("%d", 7)));
}

TEST(FormatTest, FormattingIsIndependentPerThread) {
    // Each thread has its own stream pool; results must not bleed across threads.
    std::vector<std::thread> threads;
    // The threads only count, and the total is checked once after the joins, so a fault cannot
    // flood the log with up to 8000 messages.
    std::atomic<int> mismatches(0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i) {
                // With t = 1 and i = 10 this gives "1:00010:a".
                const std::string got = eng::formatString("%d:%05d:%s", t, i, eng::formatString("%x", i));
                char want[64];
                std::snprintf(want, sizeof want, "%d:%05d:%x", t, i, i);
                if (got != want) ++mismatches;
            }
        });
    // The threads hold a reference to mismatches, so they must end before it is read and goes out
    // of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
}

} // namespace
