// The GUI renderer's text cache: a text the renderer has made before against making the same text
// afresh, as every frame would without the cache.
//
//   BM_CachedTextAgainstBuiltText  a 44-character label in the skin's font ("opensans-semibold" 16,
//                                  the sample DejaVu Sans behind it) on a real GL context (the tests'
//                                  hidden SDL window; run under xvfb-run where there is no display);
//                                  in each iteration `GWENRenderer::renderText` of the cached text
//                                  and the text factory laying out and building the same text, in
//                                  turn, so that load on the machine falls on both alike. Counters:
//                                  the median time of each and their ratio (goal: at most 0.1).
#include "client/GWENRenderer.h"
#include "resource/ResourceLocation.h"

#include <Gwen/Structures.h>

#include <eng/FontProvider>
#include <eng/ResourceLocator>
#include <eng/RenderedText>
#include <eng/ResourceLocatorTool>

#include "support/GLContext.h"

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

const char* const LABEL = "Press and Hold 'E' to Resurrect Sir Tristram.";

// The fonts, shaders and GUI material the client's window sets up before its GUI renderer.
class GuiTextWorld {
public:
    GuiTextWorld()
        : shaders(new eng::DirectoryResourceLocator(THQ_SHADER_DIR)),
          fonts(new eng::DirectoryResourceLocator(THQ_SAMPLE_FONT_DIR)) {
        testsupport::GLContext::shared().makeCurrent();
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("opensans-semibold", 16, false, false), "dejavusans-16");
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        GameClient::buildGwenMaterialType();
    }
    ~GuiTextWorld() {
        GameClient::releaseGwenMaterialType();
        eng::TextFactory::releaseSharedInstance();
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
    }

private:
    eng::Handle<eng::ResourceLocator> shaders;
    eng::Handle<eng::ResourceLocator> fonts;
};

void BM_CachedTextAgainstBuiltText(benchmark::State& state) {
    GuiTextWorld world;
    GameClient::GWENRenderer renderer(720);
    Gwen::Font font;
    font.facename = "opensans-semibold";
    font.size = 16;
    if (!renderer.renderText(&font, LABEL, false)) {
        state.SkipWithError("the sample font did not load");
        return;
    }
    // The style the renderer gives the factory: the font at the draw colour (white).
    eng::FontStyle style("opensans-semibold", 16, false, false);
    style.colour = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    std::vector<double> cachedSeconds, builtSeconds;
    bool cachedFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == cachedFirst) {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::RenderedText> cached = renderer.renderText(&font, LABEL, false);
                cachedSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                benchmark::DoNotOptimize(cached.get());
            } else {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::RenderedText> built;
                eng::TextFactory::sharedInstance->renderText(LABEL, false, style, built, 0, true);
                builtSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!built) state.SkipWithError("no text");
            }
        }
        cachedFirst = !cachedFirst;
    }
    const double cached = median(cachedSeconds);
    const double built = median(builtSeconds);
    state.counters["cached_us"] = cached * 1e6;
    state.counters["built_us"] = built * 1e6;
    state.counters["ratio"] = cached / built;
}
BENCHMARK(BM_CachedTextAgainstBuiltText)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
