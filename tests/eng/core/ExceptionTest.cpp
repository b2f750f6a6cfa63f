#include <eng/Exception>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string printed(const eng::Exception& e) {
    std::ostringstream os;
    e.print(os);
    return os.str();
}

std::vector<std::string> traceLines(const std::string& trace) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < trace.size()) {
        const std::size_t end = trace.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(trace.substr(start) + "<no newline>");
            break;
        }
        lines.push_back(trace.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every frame line reads " : N : symbol : ", numbered from the innermost
// (highest) down to 0 for the outermost.
void expectFrameLines(const std::string& trace) {
    const std::vector<std::string> lines = traceLines(trace);
    ASSERT_FALSE(lines.empty());
    ASSERT_LE(lines.size(), 20u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string head = " : " + std::to_string(lines.size() - 1 - i) + " : ";
        EXPECT_EQ(0u, lines[i].find(head)) << lines[i];
        EXPECT_GT(lines[i].size(), head.size() + 3) << "no symbol: " << lines[i];
        EXPECT_EQ(lines[i].size() - 3, lines[i].rfind(" : ")) << lines[i];
    }
}

// The first frame of a trace that belongs to the program. The sanitizers intercept backtrace(),
// and the interceptor's own frame, in the sanitizer's run-time library, is recorded before the
// caller's; the plain library leaves its own frame out. AddressSanitizer's frame names its
// library; ThreadSanitizer's carries the intercepted function's name.
std::size_t firstOwnFrame(const std::vector<std::string>& lines) {
    std::size_t first = 0;
#if defined(__SANITIZE_ADDRESS__)
    while (first + 1 < lines.size() && lines[first].find("libasan") != std::string::npos) ++first;
#elif defined(__SANITIZE_THREAD__)
    while (first + 1 < lines.size() && (lines[first].find(" : backtrace : ") != std::string::npos ||
                                        lines[first].find("libtsan") != std::string::npos))
        ++first;
#endif
    return first;
}

eng::Exception buildElsewhere() { return eng::Exception("Elsewhere.cpp", 3, "first"); }

std::string traceAtDepth(int depth) {
    if (depth > 0) {
        std::string t = traceAtDepth(depth - 1);
        t += ""; // keeps the call from becoming a tail call
        return t;
    }
    std::string trace;
    eng::captureStackTrace(trace);
    return trace;
}

TEST(Exception, PrintLayout) {
    const struct {
        const char* file;
        int line;
        const char* message;
        const char* start; // what the text before the trace must be
    } cases[] = {
        {"Loader.cpp", 12, "cannot open `a'", "Loader.cpp:12: eng::Exception: cannot open `a'"},
        {nullptr, 12, "no file", "eng::Exception: no file"},
        {"Loader.cpp", 0, "line 0", "eng::Exception: line 0"},
        {"Loader.cpp", -4, "negative line", "eng::Exception: negative line"},
        {"Loader.cpp", 7, "", "Loader.cpp:7: eng::Exception"},
    };
    for (const auto& c : cases) {
        const eng::Exception e(c.file, c.line, c.message);
        const std::string text = printed(e);
        ASSERT_EQ(0u, text.find(c.start)) << text;
        // The trace follows directly: its first frame line starts with " : ".
        EXPECT_EQ(c.start + e.stackTrace(), text);
        EXPECT_EQ(0u, e.stackTrace().find(" : ")) << e.stackTrace();
    }
    EXPECT_EQ(0u, printed(eng::Exception("X.cpp", 1)).find("X.cpp:1: eng::Exception : "));
}

TEST(Exception, SubclassTypeNamesAndErrorTexts) {
    const eng::IllegalArgumentException illegal("A.cpp", 1, "bad");
    const eng::NullHandleException null("H", 43);
    EXPECT_EQ(0u, printed(illegal).find("A.cpp:1: IllegalArgumentException: bad : "));
    EXPECT_EQ(0u, printed(null).find("H:43: NullHandleException : "));

    // The error text comes after the stack trace, and only for a real number.
    const eng::IOException ioNone("F.cpp", 2, "cannot open `x'", -1);
    const eng::IOException io("F.cpp", 2, "cannot open `x'", 2);
    const eng::ReadException readNone("R.cpp", 5, "short read", -1);
    const eng::ReadException read("R.cpp", 5, "short read", 5);
    EXPECT_EQ("F.cpp:2: IOException: cannot open `x'" + ioNone.stackTrace(), printed(ioNone));
    EXPECT_EQ("F.cpp:2: IOException: cannot open `x'" + io.stackTrace() + ": " + std::strerror(2), printed(io));
    EXPECT_EQ("R.cpp:5: ReadException: short read" + readNone.stackTrace(), printed(readNone));
    EXPECT_EQ("R.cpp:5: ReadException: short read" + read.stackTrace() + ": " + std::strerror(5), printed(read));
    EXPECT_EQ(2, io.errorNumber());

    // Thrown and caught as the base, the subclass still prints itself.
    try {
        throw eng::IOException("F.cpp", 9, "m", 2);
    } catch (const eng::Exception& e) {
        EXPECT_EQ("IOException", e.typeName());
        const std::string what = e.what();
        EXPECT_EQ(what.size() - std::strlen(std::strerror(2)), what.rfind(std::strerror(2))) << what;
    }
}

TEST(Exception, WhatIsBuiltOnceAndCopiesKeepTextAndTrace) {
    const eng::Exception e("W.cpp", 4, "message");
    const char* first = e.what();
    EXPECT_EQ(printed(e), first);
    EXPECT_EQ(first, e.what()) << "the cached text is returned again";

    const eng::Exception copy(e);
    EXPECT_STREQ(first, copy.what());
    EXPECT_EQ(e.stackTrace(), copy.stackTrace());

    // A copy made elsewhere shows the trace of the place that built the first.
    const eng::Exception original = buildElsewhere();
    const eng::Exception later(original);
    EXPECT_EQ(original.stackTrace(), later.stackTrace());
    EXPECT_NE(e.stackTrace(), later.stackTrace());

    eng::Exception assigned("Other.cpp", 1, "other");
    assigned = e;
    EXPECT_EQ(e.stackTrace(), assigned.stackTrace());
    EXPECT_STREQ(first, assigned.what());
}

TEST(Exception, StackTraceLines) {
    const eng::Exception e("T.cpp", 1, "m");
    expectFrameLines(e.stackTrace());
    // The innermost frame is the capture itself.
    const std::vector<std::string> own = traceLines(e.stackTrace());
    EXPECT_NE(std::string::npos, own[firstOwnFrame(own)].find("captureStackTrace")) << e.stackTrace();

    // A deep stack is cut to its 20 innermost frames, numbered 19 down to 0.
    const std::string deep = traceAtDepth(40);
    expectFrameLines(deep);
    const std::vector<std::string> lines = traceLines(deep);
    ASSERT_EQ(20u, lines.size()) << deep;
    EXPECT_EQ(0u, lines.front().find(" : 19 : ")) << lines.front();
    EXPECT_EQ(0u, lines.back().find(" : 0 : ")) << lines.back();

    // captureStackTrace appends.
    std::string text = "before\n";
    eng::captureStackTrace(text);
    EXPECT_EQ(0u, text.find("before\n : "));
}

// Symbol look-up is not safe for concurrent use; captures on many threads
// at once must still give whole, well-formed traces.
TEST(Exception, ConcurrentCapturesGiveWholeTraces) {
    std::vector<std::string> traces(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < traces.size(); ++t)
        threads.emplace_back([&traces, t] {
            for (int i = 0; i < 50; ++i) traces[t] = eng::Exception("C.cpp", i + 1, "x").stackTrace();
        });
    for (auto& th : threads) th.join();
    for (const std::string& trace : traces) expectFrameLines(trace);
}

} // namespace
