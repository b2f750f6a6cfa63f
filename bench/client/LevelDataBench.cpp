// The client's level description reader against TinyXML parsing the same bytes.
//
//   BM_LevelDataAgainstTinyXml  a generated description of 2,000 elements (tiles of models with
//                               rotations, props with index ranges, navigable models with a static
//                               FX); in each iteration LevelData reads it whole (parse, walk,
//                               builders, generated definition texts, then their teardown) and
//                               TinyXML parses the same bytes into a document, in turn, so that
//                               load on the machine falls on both alike. Counters: the median time
//                               of each and their ratio (goal: at most 3).
#include "client/LevelData.h"

#include "client/client/LevelFixtures.h"

#include <eng/ResourceSource>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <tinyxml.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock LevelBenchClock;

void BM_LevelDataAgainstTinyXml(benchmark::State& state) {
    const std::string text = levelfixture::generated(2000);
    const eng::Handle<eng::ResourceSource> source(new eng::StringResourceSource(text.c_str()));
    std::vector<double> readSeconds, parseSeconds;
    bool readFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == readFirst) {
                const LevelBenchClock::time_point start = LevelBenchClock::now();
                {
                    GameClient::LevelData data(false, nullptr, source, "HIGH");
                    benchmark::DoNotOptimize(data.getGridBuilder()->getTiles().size());
                }
                readSeconds.push_back(std::chrono::duration<double>(LevelBenchClock::now() - start).count());
            } else {
                const LevelBenchClock::time_point start = LevelBenchClock::now();
                {
                    TiXmlDocument document;
                    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
                    if (document.Error()) state.SkipWithError("TinyXML did not parse the description");
                }
                parseSeconds.push_back(std::chrono::duration<double>(LevelBenchClock::now() - start).count());
            }
        }
        readFirst = !readFirst;
    }
    const double read = median(readSeconds);
    const double parse = median(parseSeconds);
    state.counters["leveldata_us"] = read * 1e6;
    state.counters["tinyxml_us"] = parse * 1e6;
    state.counters["ratio"] = read / parse;
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LevelDataAgainstTinyXml)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
