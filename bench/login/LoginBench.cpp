// A single-player login as the player makes it, against the in-process server's own time for that
// same login.
//
//   BM_LoginPressToMainMenu  each iteration makes the client as the program does (window, menu
//                            hub, resources), runs the intro (at ten times its speed: it loads the
//                            definitions and precompiles the shaders, as the player's wait does)
//                            to the login screen and waits there until the in-process server has
//                            started on its own thread and the screen has shown for half a second.
//                            Then SINGLE PLAYER's action runs as the button runs it, and frames
//                            tick until one has drawn the main menu: the client's time is from the
//                            press to the end of that frame. The server's time is its own, from
//                            the session's create to the initialize answer of that login, taken
//                            from its log line. A second login after a logout, on the same client
//                            (nothing drawn for the first time any more), is measured the same way.
//                            Making the client, the intro, the logouts and the shutdown are not
//                            timed (the iteration's time is the first login's).
//   Counters: client_ms, server_ms and ratio of the first login of a client, the player's once per
//   program start (goal: the client within 3 times the server's time); frames, the frames it
//   took; programs_linked, the shader programs it linked (what no screen before drew);
//   again_client_ms, again_server_ms and again_ratio of the second. The two times of a login are
//   of that one login, measured together: neither runs first.
//
// THQ_BENCH_FRAMES=1 prints each login's frames (milliseconds each) on standard error.
// The in-process server takes its fixed port: run it in a network namespace of its own where other
// runs may hold that port. Needs a display: run it under xvfb-run where there is none.
#include "MenuClient.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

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

void BM_LoginPressToMainMenu(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    double clientMs = 0.0, serverMs = 0.0, againClientMs = 0.0, againServerMs = 0.0;
    std::size_t frames = 0, programs = 0;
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

            menus.logout();
            frameTimes.clear();
            againClientMs = menus.pressSinglePlayer(&frameTimes);
            againServerMs = menus.serverMilliseconds();
            printFrames("second", frameTimes);
            if (serverMs <= 0.0 || againServerMs <= 0.0) {
                state.SkipWithError("the server's time of a login was not in its log");
                return;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // One iteration per repetition: the counters are that login's (the last one's when run with
    // more iterations).
    state.counters["client_ms"] = clientMs;
    state.counters["server_ms"] = serverMs;
    state.counters["ratio"] = clientMs / serverMs;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["programs_linked"] = static_cast<double>(programs);
    state.counters["again_client_ms"] = againClientMs;
    state.counters["again_server_ms"] = againServerMs;
    state.counters["again_ratio"] = againClientMs / againServerMs;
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
