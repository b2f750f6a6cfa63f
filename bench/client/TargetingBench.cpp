// The targeting of one ability use among 200 monsters against the ray picks it cannot do without.
//
//   BM_UseTargetsAgainstBareRayPicks  the sample field (tests/client/scene/SampleField.h) with the
//                                     local knight at (4, 0, 1) facing +z and 200 wolves spread
//                                     over a wedge ahead of it (none on the knight's own line, so
//                                     every wolf is gathered). Each iteration times, in turn:
//                                     one use's targeting (the ability object's probe: the line and
//                                     the wedge gathered, the candidates the obstruction grid hides
//                                     removed, CLOSEST choosing with its visibility rays), and 200
//                                     bare ray picks into the field's grids (the obstruction grid,
//                                     from the knight's chest toward each wolf). Counters: the
//                                     medians and "ratio" (use / picks; goal at most 1.3).
//
// The field is built on the scene tests' FX stage with real GL (Mesa's llvmpipe under Xvfb
// here); nothing is drawn while timing. Run it under `xvfb-run -a` where there is no display.
// SampleField builds its settings from Ice properties.
#include <Ice/Initialize.h>

#include "client/scene/SampleField.h"

#include "cgo/Animation.h"
#include "cgo/TargetingData.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/AbilityObject.h"

#include "support/GLContext.h"

#include "BenchMedian.h"

#include <eng/GL>
#include <eng/EngMath>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
using samplefield::SampleField;

const int WOLVES = 200;

void BM_UseTargetsAgainstBareRayPicks(benchmark::State& state) {
    testsupport::GLContext& context = testsupport::GLContext::shared();
    if (!context.ok()) {
        state.SkipWithError(("no GL context: " + context.error()).c_str());
        return;
    }
    context.makeCurrent();
    eng::ScopedGLApi api(&eng::glewGLApi());
    fxstage::FXStage::Options options;
    options.realGL = true;
    options.width = options.height = 256;
    fxstage::FXStage stage(options);
    SampleField field(stage, std::vector<std::string>(), 256, 256);
    if (!field.loadDefinitions()) {
        state.SkipWithError("the sample definitions did not load");
        return;
    }
    const glm::vec3 knightAt(4.0f, 0.0f, 1.0f);
    field.addHero("s:1", "c:1.1", "character.knight.01", knightAt, true);
    GameClient::LevelScene& scene = *field.scene;
    const eng::Handle<GameClient::MainCharacterNode> knight = scene.getMainCharacter();
    if (!knight) {
        state.SkipWithError("the knight was not built");
        return;
    }
    // Rows ahead of the knight, left and right of its line.
    std::vector<glm::vec3> wolves;
    for (int n = 0; n < WOLVES; ++n) {
        const float side = (n % 2 ? 1.0f : -1.0f) * (1.6f + 0.15f * static_cast<float>((n / 2) % 10));
        const float ahead = 1.5f + 0.25f * static_cast<float>(n / 20);
        const glm::vec3 at = knightAt + glm::vec3(side, 0.0f, ahead);
        if (!field.addWolf("monster.wolf." + std::to_string(n + 1), at)) {
            state.SkipWithError("a wolf was not built");
            return;
        }
        wolves.push_back(at);
    }
    field.frame();

    // A wide wedge that reaches every wolf; one target, the closest.
    eng::Handle<GameClient::AttackAbilityCGO> sweep(new GameClient::AttackAbilityCGO);
    sweep->name = "sweep";
    sweep->range = 5.0f;
    sweep->performAnimation = new GameClient::Animation("ability.primary");
    sweep->warmupAnimation = new GameClient::Animation("");
    sweep->cooldownAnimation = new GameClient::Animation("");
    sweep->lockOnAnimation = new GameClient::Animation("");
    sweep->targetingData.maxTargets = 1;
    sweep->targetingData.selectionType = GameClient::TargetingData::CLOSEST;
    eng::Handle<GameClient::WedgeTargetArea> wedge(new GameClient::WedgeTargetArea);
    wedge->startWidth = 4.0f;
    wedge->endWidth = 12.0f;
    sweep->targetingData.targetArea = wedge;
    eng::Handle<GameClient::AbilityObject> slot(new GameClient::AbilityObject(sweep));
    slot->level = stage.kit.level.get();
    slot->mainCharacter = knight.get();
    slot->levelScene = &scene;
    const glm::vec3 ahead(0.0f, 0.0f, 1.0f);
    if (!slot->perform(sweep, ahead, knightAt + ahead, false, false)) {
        state.SkipWithError("the use found no target");
        return;
    }

    const glm::vec3 chest = knight->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f);
    std::vector<double> use, picks;
    int hits = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const bool found = slot->perform(sweep, ahead, knightAt + ahead, false, false);
        use.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(found);

        start = Clock::now();
        for (const glm::vec3& wolf : wolves) {
            glm::vec3 toward = wolf + glm::vec3(0.0f, 1.0f, 0.0f) - chest;
            toward /= glm::length(toward);
            glm::vec3 hit;
            hits += scene.pickObstructions(eng::Ray(chest, toward), hit, false, false) ? 1 : 0;
        }
        picks.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    benchmark::DoNotOptimize(hits);
    const double useSeconds = median(use);
    const double pickSeconds = median(picks);
    state.counters["use_us"] = useSeconds * 1e6;
    state.counters["picks200_us"] = pickSeconds * 1e6;
    state.counters["ratio"] = useSeconds / pickSeconds;
}
BENCHMARK(BM_UseTargetsAgainstBareRayPicks)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace
