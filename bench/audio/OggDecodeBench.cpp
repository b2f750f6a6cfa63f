// The client's Ogg Vorbis reader against the codec's own file reader on the same file.
//
//   BM_OggReadAgainstVorbisfile  in each iteration, decodes the sample sound
//                                "music/bench.noise.10s.ogg" (10 s of stereo noise at 44.1 kHz,
//                                written by the sound tool) whole, once through
//                                OggInputStream::read and once through vorbisfile's ov_read, each
//                                into one 64 KiB block reused for every call, 16-bit signed
//                                little-endian samples both; the two take turns going first, so
//                                that load on the machine falls on both alike. Counters: the
//                                median time of each and their ratio (goal: at most 1.15).
#include "audio/al/OggInputStream.h"

#include <eng/ResourceSource>

#include <vorbis/vorbisfile.h>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

const std::string FILE_PATH = std::string(THQ_SAMPLE_CONTENT_DIR) + "/music/bench.noise.10s.ogg";
const int BLOCK = 65536;

long decodeWithReader(std::vector<unsigned char>& block) {
    GameClient::OpenAL::OggInputStream decoder(new eng::FileResourceSource(FILE_PATH));
    long total = 0;
    for (int n; (n = decoder.read(BLOCK, block.data())) != -1;) total += n;
    return total;
}

long decodeWithVorbisfile(std::vector<unsigned char>& block) {
    OggVorbis_File file;
    if (ov_fopen(FILE_PATH.c_str(), &file) != 0) throw std::runtime_error("vorbisfile cannot open " + FILE_PATH);
    long total = 0;
    int section = 0;
    for (long n; (n = ov_read(&file, reinterpret_cast<char*>(block.data()), BLOCK, 0, 2, 1, &section)) != 0;) {
        if (n < 0) continue; // a hole in the data; none in this file
        total += n;
    }
    ov_clear(&file);
    return total;
}

void BM_OggReadAgainstVorbisfile(benchmark::State& state) {
    std::vector<unsigned char> block(BLOCK);
    std::vector<double> readerSeconds, vorbisfileSeconds;
    long readerBytes = 0, vorbisfileBytes = 0;
    bool readerFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == readerFirst) {
                readerBytes = decodeWithReader(block);
                readerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            } else {
                vorbisfileBytes = decodeWithVorbisfile(block);
                vorbisfileSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        readerFirst = !readerFirst;
    }
    if (readerBytes != vorbisfileBytes) state.SkipWithError("the two decoders gave different byte counts");
    const double reader = median(readerSeconds);
    const double vorbisfile = median(vorbisfileSeconds);
    state.counters["reader_ms"] = reader * 1e3;
    state.counters["vorbisfile_ms"] = vorbisfile * 1e3;
    state.counters["bytes"] = double(readerBytes);
    state.counters["ratio"] = reader / vorbisfile;
}
BENCHMARK(BM_OggReadAgainstVorbisfile)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
