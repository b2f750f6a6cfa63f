// A DefaultFrame's drawing under its children (its outline and inner frame, 18 pieces through
// MenuSkin::drawFrame) against the same 18 textured rectangles and two colour changes made
// directly on the renderer, with every target rectangle and texture coordinate worked out
// beforehand. Both run in turn in each iteration on a renderer that only counts, so that load
// on the machine falls on both alike; the counters give each one's time, their ratio and the heap
// allocations per frame of the skin's drawing (counted by this program's operator new).
#include "panels/MenuInterface.h"
#include "panels/MenuSkin.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include "support/RecordingSkin.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Renderer.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <Ice/Properties.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> menuBenchAllocations(0);

// Counts what it is asked to draw and keeps a running sum, so that nothing is optimised away.
class CountingRenderer : public Gwen::Renderer::Base {
public:
    void SetDrawColor(Gwen::Color color) override {
        ++colours;
        sum += color.a;
    }
    void LoadTexture(Gwen::Texture* texture) override {
        texture->failed = false;
        texture->width = 512;
        texture->height = 512;
    }
    void DrawTexturedRect(Gwen::Texture* texture, Gwen::Rect rect, float u1, float v1, float u2, float v2) override {
        ++rects;
        sum += rect.x + rect.y + rect.w + rect.h + static_cast<long>((u1 + v1 + u2 + v2) * 1024.0f) +
               static_cast<long>(texture->width);
    }
    long colours = 0;
    long rects = 0;
    long sum = 0;
};

struct DirectCall {
    Gwen::Texture* texture;
    Gwen::Rect rect;
    float uv[4];
};

void BM_DefaultFrameAgainstDirectCalls(benchmark::State& state) {
    eng::Handle<eng::ResourceLocator> textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR));
    eng::ResourceLocatorTool::addLocator(0, textures);
    GameClient::UIResources::styles = Ice::createProperties();
    CountingRenderer renderer;
    gwentest::RecordingSkin skin(&renderer);
    TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
    eng::Handle<GameClient::MenuSkin> menuSkin(new GameClient::MenuSkin(&skin));
    Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
    GameClient::DefaultFrame* frame = new GameClient::DefaultFrame(menuSkin.get(), canvas, "Frame");
    frame->SetBounds(0, 0, 300, 200);
    canvas->RenderCanvas();

    // The same pieces as the frame draws them, worked out once.
    std::vector<DirectCall> calls;
    const Gwen::Rect outline = frame->GetRenderBounds(), inner = frame->content->GetBounds();
    for (const std::pair<int, Gwen::Rect>& part :
         {std::make_pair(static_cast<int>(GameClient::FrameMain), outline),
          std::make_pair(static_cast<int>(GameClient::FrameInner), inner)}) {
        GameClient::MenuSkinPiece* p = menuSkin->frames[part.first].pieces;
        const Gwen::Rect& r = part.second;
        const Gwen::Rect targets[9] = {
            Gwen::Rect(r.x, r.y, p[0].width, p[0].height),
            Gwen::Rect(r.x + p[0].width, r.y, r.w - p[0].width - p[2].width, p[1].height),
            Gwen::Rect(r.x + r.w - p[2].width, r.y, p[2].width, p[2].height),
            Gwen::Rect(r.x, r.y + p[0].height, p[3].width, r.h - p[0].height - p[6].height),
            Gwen::Rect(r.x + p[3].width, r.y + p[1].height, r.w - p[3].width - p[5].width, r.h - p[1].height - p[7].height),
            Gwen::Rect(r.x + r.w - p[5].width, r.y + p[2].height, p[5].width, r.h - p[2].height - p[8].height),
            Gwen::Rect(r.x, r.y + r.h - p[6].height, p[6].width, p[6].height),
            Gwen::Rect(r.x + p[6].width, r.y + r.h - p[7].height, r.w - p[6].width - p[8].width, p[7].height),
            Gwen::Rect(r.x + r.w - p[8].width, r.y + r.h - p[8].height, p[8].width, p[8].height)};
        for (int i = 0; i < 9; ++i)
            calls.push_back(DirectCall{&p[i].texture, targets[i], {p[i].uLeft, p[i].vTop, p[i].uRight, p[i].vBottom}});
    }
    const Gwen::Color white(255, 255, 255, 255);
    // Through the renderer's interface, as any caller of the toolkit's renderer makes them: the
    // compiler is not to see which renderer it is and inline it.
    Gwen::Renderer::Base* direct = skin.GetRender();
    benchmark::DoNotOptimize(direct);

    typedef std::chrono::steady_clock Clock;
    std::chrono::duration<double> skinTime(0), directTime(0);
    long skinAllocations = 0;
    for (auto _ : state) {
        const long before = menuBenchAllocations.load();
        Clock::time_point start = Clock::now();
        frame->RenderUnder(&skin);
        skinTime += Clock::now() - start;
        skinAllocations += menuBenchAllocations.load() - before;

        start = Clock::now();
        direct->SetDrawColor(white);
        for (int i = 0; i < 9; ++i)
            direct->DrawTexturedRect(calls[i].texture, calls[i].rect, calls[i].uv[0], calls[i].uv[1], calls[i].uv[2],
                                     calls[i].uv[3]);
        direct->SetDrawColor(white);
        for (int i = 9; i < 18; ++i)
            direct->DrawTexturedRect(calls[i].texture, calls[i].rect, calls[i].uv[0], calls[i].uv[1], calls[i].uv[2],
                                     calls[i].uv[3]);
        directTime += Clock::now() - start;
        benchmark::DoNotOptimize(renderer.sum);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["skin_ns"] = skinTime.count() * 1e9 / n;
    state.counters["direct_ns"] = directTime.count() * 1e9 / n;
    state.counters["ratio"] = skinTime.count() / directTime.count();
    state.counters["allocations_per_frame"] = skinAllocations / n;
    state.counters["pieces_per_frame"] = static_cast<double>(renderer.rects) / n / 2;

    delete canvas;
    menuSkin = nullptr;
    GameClient::UIResources::styles = nullptr;
    eng::ResourceLocatorTool::removeLocator(0, textures);
}

BENCHMARK(BM_DefaultFrameAgainstDirectCalls)->Unit(benchmark::kNanosecond);

} // namespace

void* operator new(std::size_t size) {
    ++menuBenchAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new above takes its memory from malloc, so free is its match; GCC, which
// sees the standard operator new inlined into a static initialiser, warns all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
