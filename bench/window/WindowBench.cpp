// The frame of an idle client against the least a frame can be on the same window.
//
//   BM_IdleFrameAgainstBareSwap  the client as the program makes it (window of 1024 x 768 without
//                                vsync, menu hub), logged in to local play and showing the main
//                                menu, as a player who has logged in and not yet chosen anything
//                                sees it. In each iteration it runs 60 frame ticks and 60 frames of
//                                a bare SDL loop on the same window and context (events polled,
//                                colour, depth and stencil cleared, buffers swapped), taking turns
//                                which goes first, so that load on the machine falls on both
//                                alike. Counters: the median time of a frame of each and their
//                                ratio (goal: at most 1.2).
//
// The in-process server takes its fixed port: run it in a network namespace of its own where other
// runs may hold that port. Needs a display: run it under xvfb-run where there is none.
#include "MenuClient.h"

#include "BenchMedian.h"
#include "client/GameWindowWin32.h"

#include <eng/GL>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

const int FRAMES = 60;

void BM_IdleFrameAgainstBareSwap(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<double> ticks;
    std::vector<double> bare;
    try {
        benchclient::MenuClient menus(benchclient::home());
        menus.pressSinglePlayer();
        GameClient::GameWindowWin32* window = dynamic_cast<GameClient::GameWindowWin32*>(&menus.window());
        if (!window) {
            state.SkipWithError("the client's window is not an SDL window");
            return;
        }
        SDL_Window* sdlWindow = window->getSDLWindow();
        // The main menu's opening slides and fades run out first: an idle menu is a still one.
        const benchclient::Clock::time_point shown = benchclient::Clock::now();
        menus.frameUntil([&] { return benchclient::millisecondsSince(shown) > 2000.0; }, 10.0);

        bool tickFirst = true;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                const benchclient::Clock::time_point start = benchclient::Clock::now();
                if ((turn == 0) == tickFirst) {
                    for (int i = 0; i < FRAMES; ++i) window->tick();
                    ticks.push_back(benchclient::millisecondsSince(start) / FRAMES);
                } else {
                    for (int i = 0; i < FRAMES; ++i) {
                        SDL_Event event;
                        while (SDL_PollEvent(&event)) {
                        }
                        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                        SDL_GL_SwapWindow(sdlWindow);
                    }
                    bare.push_back(benchclient::millisecondsSince(start) / FRAMES);
                }
            }
            tickFirst = !tickFirst;
        }
        if (!menus.mainMenuCurrent()) {
            state.SkipWithError("the main menu did not stay");
            return;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double tickMs = median(ticks);
    const double bareMs = median(bare);
    state.counters["tick_ms"] = tickMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = tickMs / bareMs;
}
BENCHMARK(BM_IdleFrameAgainstBareSwap)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchclient::closeHome();
    return 0;
}
