// A frame of the GUI toolkit (think, layout and drawing through the recording renderer and skin)
// of an unchanged tree of 1,000 docked controls, against the same frame right after the whole
// tree was invalidated. Both frames run in turn in each iteration, so that load on the machine
// falls on both alike; the counters give each frame's time and their ratio.
#include "support/RecordingRenderer.h"
#include "support/RecordingSkin.h"

#include <Gwen/Controls/Button.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// 10 columns docked left, each with 33 rows docked top, each row a label docked left and a button
// filling the rest: 10 + 330 + 660 = 1,000 docked controls, all of them on the 1280 × 720 canvas.
void buildTree(Gwen::Controls::Canvas* canvas) {
    for (int column = 0; column < 10; ++column) {
        Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas);
        panel->SetWidth(128);
        panel->SetDock(Gwen::Pos::Left);
        for (int row = 0; row < 33; ++row) {
            Gwen::Controls::Base* line = new Gwen::Controls::Base(panel);
            line->SetHeight(21);
            line->SetDock(Gwen::Pos::Top);
            Gwen::Controls::Label* label = new Gwen::Controls::Label(line);
            label->SetText("Option " + std::to_string(row));
            label->SetWidth(60);
            label->SetDock(Gwen::Pos::Left);
            Gwen::Controls::Button* button = new Gwen::Controls::Button(line);
            button->SetText("Change");
            button->SetDock(Gwen::Pos::Fill);
        }
    }
}

void BM_UnchangedAgainstInvalidatedFrame(benchmark::State& state) {
    gwentest::RecordingRenderer renderer;
    gwentest::RecordingSkin skin(&renderer);
    Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
    buildTree(canvas);
    canvas->RenderCanvas(); // the first layout

    typedef std::chrono::steady_clock Clock;
    std::chrono::duration<double> unchanged(0), invalidated(0);
    for (auto _ : state) {
        renderer.clear();
        skin.clear();
        Clock::time_point start = Clock::now();
        canvas->RenderCanvas();
        unchanged += Clock::now() - start;

        renderer.clear();
        skin.clear();
        start = Clock::now();
        canvas->InvalidateChildren(true);
        canvas->RenderCanvas();
        invalidated += Clock::now() - start;
        benchmark::DoNotOptimize(renderer.primitives.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["unchanged_us"] = unchanged.count() * 1e6 / n;
    state.counters["invalidated_us"] = invalidated.count() * 1e6 / n;
    state.counters["ratio"] = unchanged.count() / invalidated.count();
    state.counters["primitives"] = static_cast<double>(renderer.primitives.size());
    delete canvas;
}

BENCHMARK(BM_UnchangedAgainstInvalidatedFrame)->Unit(benchmark::kMicrosecond);

// Where the unchanged frame's time goes: `DoThink` alone (deferred deletions, animations, one
// layout walk with the tab order, the input state's think) against the whole frame, which walks
// the layout once more and draws. The frame less twice the think is about the drawing.
void BM_UnchangedFrameThinkShare(benchmark::State& state) {
    gwentest::RecordingRenderer renderer;
    gwentest::RecordingSkin skin(&renderer);
    Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
    buildTree(canvas);
    canvas->RenderCanvas();

    typedef std::chrono::steady_clock Clock;
    std::chrono::duration<double> think(0), frame(0);
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        canvas->DoThink();
        think += Clock::now() - start;

        renderer.clear();
        skin.clear();
        start = Clock::now();
        canvas->RenderCanvas();
        frame += Clock::now() - start;
        benchmark::DoNotOptimize(renderer.primitives.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["think_us"] = think.count() * 1e6 / n;
    state.counters["frame_us"] = frame.count() * 1e6 / n;
    state.counters["drawing_share"] = (frame.count() - 2 * think.count()) / frame.count();
    delete canvas;
}

BENCHMARK(BM_UnchangedFrameThinkShare)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
