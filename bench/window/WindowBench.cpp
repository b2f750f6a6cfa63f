// The client window's idle frame against the least a frame can be on the same window.
//
//   BM_IdleFrameAgainstBareSwap  a WINDOWED 1024 x 768 window with vsync off shows its empty
//                                scene. In each iteration it runs 60 frame ticks, then 60 frames
//                                of a bare SDL loop on the same window and context (clear of
//                                colour, depth and stencil, buffer swap, events polled), so that
//                                load on the machine falls on both alike. Counters: the median
//                                time of a frame of each and their ratio (goal: at most 1.2).
//
// Needs a display: run it under xvfb-run where there is none.
#include "client/GameWindowWin32.h"
#include "util/Configuration.h"

#include <eng/GL>

#include <Ice/Initialize.h>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int FRAMES = 60;

typedef std::chrono::steady_clock Clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A per-user folder of its own, with the window's settings, for as long as the benchmark runs.
class UserFolder {
public:
    UserFolder() {
        char pattern[] = "/tmp/thq-window-bench-XXXXXX";
        m_path = mkdtemp(pattern);
        const std::string folder = m_path + "/Brindlemoor/Thornquill";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/tqv.properties")
            << "screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\nvsync=0\n";
        setenv("LOCALAPPDATA", m_path.c_str(), 1);
    }
    ~UserFolder() {
        unsetenv("LOCALAPPDATA");
        std::filesystem::remove_all(m_path);
    }

private:
    std::string m_path;
};

void BM_IdleFrameAgainstBareSwap(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    UserFolder folder;
    GameClient::GameWindowServices services;
    services.configuration = new GameClient::Configuration(Ice::createProperties());
    eng::Handle<GameClient::GameWindowWin32> window = new GameClient::GameWindowWin32(nullptr, services);
    window->open();
    SDL_Window* sdlWindow = window->getSDLWindow();
    for (int i = 0; i < FRAMES; ++i) window->tick();

    std::vector<double> ticks;
    std::vector<double> bare;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < FRAMES; ++i) window->tick();
        ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / FRAMES);

        start = Clock::now();
        for (int i = 0; i < FRAMES; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            SDL_GL_SwapWindow(sdlWindow);
        }
        bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / FRAMES);
    }
    const double tickMs = median(ticks);
    const double bareMs = median(bare);
    state.counters["tick_ms"] = tickMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = tickMs / bareMs;
    window->close();
}
BENCHMARK(BM_IdleFrameAgainstBareSwap)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
