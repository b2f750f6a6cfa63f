// The frame of an idle client against the least a frame can be on the same window.
//
//   BM_IdleFrameAgainstBareSwap  the client as the program makes it (window of 1024 x 768 without
//                                vsync, menu hub), logged in to local play and showing the main
//                                menu, as a player who has logged in and not yet chosen anything
//                                sees it. In each iteration it runs, in turns whose order moves
//                                on each time so that load on the machine falls on all alike:
//                                60 frame ticks; 60 frames of a bare SDL loop on the same window
//                                and context (events polled, colour, depth and stencil cleared,
//                                buffers swapped); and 60 frames that only draw the window's canvas
//                                through its canvas renderer and swap, without the rest of the tick
//                                (events, sound, the menus' update and the task queues).
//                                Counters: the median time of a frame of each (tick_ms, bare_ms,
//                                draw_ms) and `ratio`, tick over bare (goal: at most 1.2); beside
//                                them the processor time a frame takes, of the whole process (the
//                                rasteriser's threads with the main thread's) and of the main
//                                thread alone, for the tick and the bare frame (tick_cpu_ms,
//                                bare_cpu_ms, tick_main_cpu_ms, bare_main_cpu_ms) and their ratio
//                                (cpu_ratio): what each frame costs the machine, which a loaded
//                                machine stretches into wall time; and the GL calls and draw calls
//                                of one more tick (gl_calls, draw_calls).
#include "MenuClient.h"

#include "BenchMedian.h"
#include "client/GameWindowWin32.h"

#include <eng/CanvasRenderer>
#include <eng/GL>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int FRAMES = 60;

double cpuMilliseconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Forwards every GL call to the context's own entry points and counts the calls and the draws.
class CountingGL : public eng::GLApi {
public:
#define THQ_BENCH_COUNTING_GL_METHOD(ret, method, entry, params, args) \
    ret method params override {                                       \
        ++calls;                                                        \
        tally(#method);                                                 \
        return eng::glewGLApi().method args;                            \
    }
    ENG_GL_FUNCTIONS(THQ_BENCH_COUNTING_GL_METHOD)
#undef THQ_BENCH_COUNTING_GL_METHOD

    long calls = 0;
    long draws = 0;

private:
    void tally(const char* method) {
        if (std::strncmp(method, "draw", 4) == 0) ++draws;
    }
};

// Wall, process and main-thread time of a kind of frame, per frame.
struct FrameTimes {
    std::vector<double> wall, cpu, mainCpu;
};

void BM_IdleFrameAgainstBareSwap(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    enum { TICK, BARE, DRAW, KINDS };
    FrameTimes times[KINDS];
    CountingGL counted;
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

        int first = TICK;
        for (auto _ : state) {
            for (int turn = 0; turn < KINDS; ++turn) {
                const int kind = (first + turn) % KINDS;
                const benchclient::Clock::time_point start = benchclient::Clock::now();
                const double cpuStart = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
                const double mainStart = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
                for (int i = 0; i < FRAMES; ++i) {
                    if (kind == TICK) {
                        window->tick();
                    } else if (kind == BARE) {
                        SDL_Event event;
                        while (SDL_PollEvent(&event)) {
                        }
                        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                        SDL_GL_SwapWindow(sdlWindow);
                    } else {
                        window->getCanvasRenderer()->render();
                        SDL_GL_SwapWindow(sdlWindow);
                    }
                }
                times[kind].wall.push_back(benchclient::millisecondsSince(start) / FRAMES);
                times[kind].cpu.push_back((cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / FRAMES);
                times[kind].mainCpu.push_back((cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - mainStart) / FRAMES);
            }
            first = (first + 1) % KINDS;
        }
        if (!menus.mainMenuCurrent()) {
            state.SkipWithError("the main menu did not stay");
            return;
        }
        // One more tick, its GL calls counted.
        eng::ScopedGLApi counting(&counted);
        window->tick();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double tickMs = median(times[TICK].wall);
    const double bareMs = median(times[BARE].wall);
    state.counters["tick_ms"] = tickMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["draw_ms"] = median(times[DRAW].wall);
    state.counters["ratio"] = tickMs / bareMs;
    const double tickCpu = median(times[TICK].cpu);
    const double bareCpu = median(times[BARE].cpu);
    state.counters["tick_cpu_ms"] = tickCpu;
    state.counters["bare_cpu_ms"] = bareCpu;
    state.counters["cpu_ratio"] = tickCpu / bareCpu;
    state.counters["tick_main_cpu_ms"] = median(times[TICK].mainCpu);
    state.counters["gl_calls"] = static_cast<double>(counted.calls);
    state.counters["draw_calls"] = static_cast<double>(counted.draws);
    state.counters["bare_main_cpu_ms"] = median(times[BARE].mainCpu);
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
