// A client frame of the sample level against a frame of an empty level scene, both at 1280 x 720
// with SSAO, bloom and FXAA, on a real GL context (Mesa's llvmpipe under Xvfb here).
//
//   BM_SampleLevelFrameAgainstEmptyLevel  three level scenes on the scene tests' FX stage, drawn
//                                         in turn each iteration, so that load on the machine falls
//                                         on all alike: the empty level scene (no grid, nothing in
//                                         it), the sample field (tests/client/scene/SampleField.h)
//                                         with the local knight, the squire, a wolf walking and the
//                                         coin, and the same field with 100 wolves walking. A frame
//                                         is the scene's updateTime, updateGeometricState and
//                                         render (through the post effects), then glFinish.
//                                         Counters: the median frame of each and the ratios to the
//                                         empty one ("ratio": goal at most 3; "ratio100": no goal);
//                                         the median processor time of the main thread in each
//                                         ("*_cpu_ms": the client's own work, without the
//                                         rasteriser's threads that glFinish waits for).
//
// The post effects draw their passes into 1280 x 720 targets of their own; their last pass
// presents on the shared GL context's hidden window. Needs a display: run it under `xvfb-run -a`
// where none exists.
#include "client/scene/SampleField.h"

#include "support/GLContext.h"

#include "BenchMedian.h"

#include <eng/GL>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
using samplefield::SampleField;

const int WIDTH = 1280;
const int HEIGHT = 720;
const float FRAME = 1.0f / 60.0f;

// Monsters the server walks back and forth along x between two points, one unit apart, turning
// every second, as their path updates would.
struct Walkers {
    struct Walker {
        eng::Handle<GameClient::MonsterNode> node;
        glm::vec3 from;
        glm::vec3 to;
    };
    void add(const eng::Handle<GameClient::MonsterNode>& node, const glm::vec3& at) {
        walkers.push_back(Walker{node, at, at + glm::vec3(1.0f, 0.0f, 0.0f)});
        node->moveFromTo(at, at + glm::vec3(1.0f, 0.0f, 0.0f), 1.0f, 1, true, true);
    }
    void update(float dt) {
        left -= dt;
        if (left > 0.0f) return;
        left += 1.0f;
        for (Walker& walker : walkers) {
            std::swap(walker.from, walker.to);
            walker.node->moveFromTo(walker.from, walker.to, 1.0f, 1, true, true);
        }
    }
    std::vector<Walker> walkers;
    float left = 1.0f;
};

double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One level scene to draw, with the monsters that walk in it.
struct LevelFrames {
    std::unique_ptr<SampleField> field;
    Walkers walkers;
    std::vector<double> seconds;
    // The main thread's own processor time of each frame: the client's work without the
    // rasteriser's threads.
    std::vector<double> cpuSeconds;

    double frame() {
        const Clock::time_point start = Clock::now();
        const double cpuStart = threadSeconds();
        field->activate();
        walkers.update(FRAME);
        const bool drawn = field->frame(FRAME);
        eng::gl().finish();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        lastCpu = threadSeconds() - cpuStart;
        return drawn ? took : -1.0;
    }
    double lastCpu = 0.0;
};

// The field with the knight (local), the squire, the coin and `wolves` wolves walking: the first
// where the level places its wolf, the others on a grid over the field.
bool populate(LevelFrames& level, int wolves) {
    SampleField& field = *level.field;
    if (!field.loadDefinitions()) return false;
    field.addHero("s:1", "c:1.1", "character.knight.01", glm::vec3(2.0f, 0.0f, 2.0f), true);
    field.addHero("s:2", "c:2.1", "character.squire.01", glm::vec3(3.0f, 0.0f, 2.5f), false);
    if (!field.addCoin("prop.coin.1", glm::vec3(2.0f, 0.0f, 6.0f))) return false;
    for (int n = 0; n < wolves; ++n) {
        const glm::vec3 at = n == 0 ? glm::vec3(5.5f, 0.0f, 6.0f)
                                    : glm::vec3(0.5f + 0.7f * static_cast<float>(n % 10), 0.0f,
                                                0.5f + 0.7f * static_cast<float>(n / 10));
        const eng::Handle<GameClient::MonsterNode> wolf = field.addWolf("monster.wolf." + std::to_string(n + 1), at);
        if (!wolf) return false;
        level.walkers.add(wolf, at);
    }
    return true;
}

void BM_SampleLevelFrameAgainstEmptyLevel(benchmark::State& state) {
    testsupport::GLContext& context = testsupport::GLContext::shared();
    if (!context.ok()) {
        state.SkipWithError(("no GL context: " + context.error()).c_str());
        return;
    }
    context.makeCurrent();
    eng::ScopedGLApi api(&eng::glewGLApi());
    fxstage::FXStage::Options options;
    options.realGL = true;
    options.width = WIDTH;
    options.height = HEIGHT;
    fxstage::FXStage stage(options);
    const std::vector<std::string> effects{"SSAO", "bloom", "FXAA"};

    LevelFrames levels[3];
    levels[0].field.reset(new SampleField(stage, effects, WIDTH, HEIGHT, nullptr, false));
    levels[1].field.reset(new SampleField(stage, effects, WIDTH, HEIGHT));
    levels[2].field.reset(new SampleField(stage, effects, WIDTH, HEIGHT));
    for (LevelFrames* level : {&levels[0], &levels[1], &levels[2]}) {
        if (!level->field->scene->getPostEffectRenderer() ||
            level->field->scene->getPostEffectRenderer()->effects.size() != effects.size()) {
            state.SkipWithError("the post effects were not made");
            return;
        }
    }
    if (!populate(levels[1], 1) || !populate(levels[2], 100)) {
        state.SkipWithError("the sample level's characters were not built");
        return;
    }
    // Shaders compiled, buffers uploaded, the idle animations and the walks under way.
    for (int i = 0; i < 10; ++i)
        for (LevelFrames& level : levels) level.frame();

    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            LevelFrames& level = levels[(first + turn) % 3];
            const double took = level.frame();
            if (took < 0.0) {
                state.SkipWithError("a frame was not drawn");
                return;
            }
            level.seconds.push_back(took);
            level.cpuSeconds.push_back(level.lastCpu);
        }
        first = (first + 1) % 3;
    }
    const double empty = median(levels[0].seconds);
    const double sample = median(levels[1].seconds);
    const double hundred = median(levels[2].seconds);
    state.counters["empty_ms"] = empty * 1e3;
    state.counters["level_ms"] = sample * 1e3;
    state.counters["wolves100_ms"] = hundred * 1e3;
    state.counters["ratio"] = sample / empty;
    state.counters["ratio100"] = hundred / empty;
    const double emptyCpu = median(levels[0].cpuSeconds);
    state.counters["empty_cpu_ms"] = emptyCpu * 1e3;
    state.counters["level_cpu_ms"] = median(levels[1].cpuSeconds) * 1e3;
    state.counters["wolves100_cpu_ms"] = median(levels[2].cpuSeconds) * 1e3;
    for (LevelFrames& level : levels) level.field.reset();
}
BENCHMARK(BM_SampleLevelFrameAgainstEmptyLevel)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
