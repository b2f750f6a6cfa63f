// formatString against snprintf into a std::string, on templates typical of
// the engine's log and exception messages.
#include <eng/Format>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

template <class... A>
std::string snprintfString(const char* format, A... args) {
    // The text is formatted on the stack first, and the returned length then sizes the string
    // without a second scan. A negative return, which signals an encoding error, becomes an empty
    // string.
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
}

// These are 22 and 17 characters long, so even the shortest template joins them into 41, beyond
// the inline storage of common std::string implementations.
const std::string kChild = "node.character.hero_01";
const std::string kParent = "scene.level.intro";

void BM_Format_TwoStrings(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(eng::formatString("%s: %s", kChild, kParent));
}
void BM_Snprintf_TwoStrings(benchmark::State& state) {
    // A C variadic call cannot take a std::string for %s, so the pointers are passed here, while
    // formatString receives the strings themselves.
    for (auto _ : state) benchmark::DoNotOptimize(snprintfString("%s: %s", kChild.c_str(), kParent.c_str()));
}

void BM_Format_Message(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            eng::formatString("Child (%s) was already attached to this node (%s)", kChild, kParent));
}
void BM_Snprintf_Message(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(snprintfString("Child (%s) was already attached to this node (%s)", kChild.c_str(),
                                                kParent.c_str()));
}

void BM_Format_Numbers(benchmark::State& state) {
    // The counter changes the text in each iteration; the first one reads "1 items in queue ( 3.14
    // ms)", with 3.14 padded to five characters.
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(eng::formatString("%d items in %s (%5.2f ms)", ++i, "queue", 3.14159));
}
void BM_Snprintf_Numbers(benchmark::State& state) {
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(snprintfString("%d items in %s (%5.2f ms)", ++i, "queue", 3.14159));
}

void BM_Format_Flags(benchmark::State& state) {
    // Unsigned, as %x requires. The template mixes zero padding, left alignment, a forced sign and
    // a blank in place of a plus: 1 becomes 00000001, 12345.678 becomes +1.235e+04, and 42 gets a
    // leading space.
    unsigned i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(eng::formatString("%08x %-10s|%+.3e % d", ++i, "id", 12345.678, 42));
}
void BM_Snprintf_Flags(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(snprintfString("%08x %-10s|%+.3e % d", ++i, "id", 12345.678, 42));
}

// Benchmarks run in the order of registration, so each formatString result is followed directly by
// the snprintf result for the same template.
BENCHMARK(BM_Format_TwoStrings);
BENCHMARK(BM_Snprintf_TwoStrings);
BENCHMARK(BM_Format_Message);
BENCHMARK(BM_Snprintf_Message);
BENCHMARK(BM_Format_Numbers);
BENCHMARK(BM_Snprintf_Numbers);
BENCHMARK(BM_Format_Flags);
BENCHMARK(BM_Snprintf_Flags);

} // namespace
