// A single-player login as the player makes it, counted in the frames the player waits.
//
//   BM_LoginPressToMainMenu  each iteration makes the client as the program does (window, menu
//                            hub, resources), runs the intro (at ten times its speed: it loads the
//                            definitions and precompiles the shaders, as the player's wait does)
//                            to the login screen and waits there until the in-process server has
//                            started on its own thread and the screen has shown for half a second.
//                            Then SINGLE PLAYER's action runs as the button runs it, where a frame
//                            handles a click, and frames tick until one has drawn the main menu:
//                            the login is the frames from the press's own to that one, and the
//                            time from the press to the end of that frame. Once the main menu's
//                            opening has run out, the same window ticks idle frames of the main
//                            menu, whose median is the frame the login is measured against. A
//                            second login after a logout, on the same client (nothing drawn for
//                            the first time any more), is measured the same way. Making the
//                            client, the intro, the idle frames, the logouts and the shutdown are
//                            not timed (the iteration's time is the first login's).
//   Counters of the first login of a client, the player's once per program start: frames, the
//   frames from the press to the first that drew the main menu (goal: at most 4); client_ms, its
//   time; idle_frame_ms, the idle frame of the same client in the same window; ratio, the login's
//   time over the idle frame's; server_ms, the in-process server's own time in that login (from
//   the session's create to its initialize answer, out of its log line), for where the time went;
//   programs_linked, the shader programs it linked (what no screen before drew). again_frames,
//   again_client_ms and again_ratio are the second login's.
//
// THQ_BENCH_FRAMES=1 prints each login's time line (every log line and frame end) and its frames
// (milliseconds each) on standard error.
// The in-process server takes its fixed port: run it in a network namespace of its own where other
// runs may hold that port. Needs a display: run it under xvfb-run where there is none.
#include "MenuClient.h"

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Idle frames timed, each on its own, once the main menu stands still.
const int IDLE_FRAMES = 60;
// How long the main menu's opening slides and fades take to run out.
const double SETTLE_MS = 2000.0;

void printFrames(const char* which, const std::vector<double>& frames) {
    if (!std::getenv("THQ_BENCH_FRAMES")) return;
    std::string line;
    for (double ms : frames) {
        char text[32];
        std::snprintf(text, sizeof text, " %.1f", ms);
        line += text;
    }
    std::fprintf(stderr, "%s login, %zu frames (ms):%s\n", which, frames.size(), line.c_str());
}

// The median frame of the main menu left alone, on the client's own window.
double idleFrameMilliseconds(benchclient::MenuClient& menus) {
    const benchclient::Clock::time_point shown = benchclient::Clock::now();
    menus.frameUntil([&] { return benchclient::millisecondsSince(shown) > SETTLE_MS; }, 10.0);
    std::vector<double> frames;
    for (int i = 0; i < IDLE_FRAMES; ++i) {
        const benchclient::Clock::time_point start = benchclient::Clock::now();
        menus.window().tick();
        frames.push_back(benchclient::millisecondsSince(start));
    }
    if (!menus.mainMenuCurrent()) throw std::runtime_error("the main menu did not stay");
    return median(frames);
}

void BM_LoginPressToMainMenu(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    double clientMs = 0.0, serverMs = 0.0, idleMs = 0.0, againClientMs = 0.0;
    std::size_t frames = 0, againFrames = 0, programs = 0;
    try {
        for (auto _ : state) {
            benchclient::MenuClient menus(benchclient::home());
            std::vector<double> frameTimes;
            clientMs = menus.pressSinglePlayer(&frameTimes);
            serverMs = menus.serverMilliseconds();
            frames = frameTimes.size();
            programs = menus.programsLinked;
            printFrames("first", frameTimes);
            state.SetIterationTime(clientMs / 1000.0);
            idleMs = idleFrameMilliseconds(menus);

            menus.logout();
            frameTimes.clear();
            againClientMs = menus.pressSinglePlayer(&frameTimes);
            againFrames = frameTimes.size();
            printFrames("second", frameTimes);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // One iteration per repetition: the counters are that login's (the last one's when run with
    // more iterations).
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["client_ms"] = clientMs;
    state.counters["idle_frame_ms"] = idleMs;
    state.counters["ratio"] = clientMs / idleMs;
    state.counters["server_ms"] = serverMs;
    state.counters["programs_linked"] = static_cast<double>(programs);
    state.counters["again_frames"] = static_cast<double>(againFrames);
    state.counters["again_client_ms"] = againClientMs;
    state.counters["again_ratio"] = againClientMs / idleMs;
}
BENCHMARK(BM_LoginPressToMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchclient::closeHome();
    return 0;
}
