// A two-layer particle FX built and deployed from its definition against its two engine particle
// systems made and started by hand.
//
//   BM_ParticleFXAgainstDirect  the sample "fx.sparks.01" (sparks and smoke) loaded in the FX
//                               tests' stage (GL calls recorded, not made); in each iteration
//                               FXCGO::build and deploy on the hero, and by hand: a particle
//                               system manager, its two systems from the same configurations in
//                               their layers' materials, their flow set and restarted, hung under
//                               the hero, in turn, so
//                               that load on the machine falls on both alike. What each made is
//                               taken down again outside the timing. Counters: the median time of
//                               each and their ratio (goal: at most 1.3).
#include "cgo/FXCGO.h"
#include "cgo/ParticleSystemConfigCGO.h"
#include "cgo/fx/ParticleSystemCGO.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Mesh>
#include <eng/ParticleController>
#include <eng/ParticleSystem>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

// The two systems made, dressed in their layers' materials and started as the FX starts them.
eng::Handle<eng::ParticleSystemManager> startDirectly(const std::vector<GameClient::ParticleSystemLayerReaderPtr>& layers,
                                                      const eng::Handle<GameClient::SceneSpatial>& owner) {
    eng::Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("sparks", false));
    for (const GameClient::ParticleSystemLayerReaderPtr& layer : layers) {
        const GameClient::ParticleSystemConfigCGOPtr& config = layer->config;
        eng::Handle<eng::ParticleSystem> system = config->createParticleSystem(manager.get(), owner);
        layer->material->applyToMesh(system->getParticleMesh());
        manager->attachChild(system);
        eng::ParticleController& controller = *system->getController();
        controller.setReleaseRate(config->flow->releaseRate);
        controller.flowEnabled = config->flow->enabled;
        controller.cycle = config->loop ? eng::ParticleController::Loop : eng::ParticleController::Once;
        system->updateGeometricState(0.0f, true);
        system->resetParticles();
    }
    owner->getNode()->attachChild(manager);
    return manager;
}

void BM_ParticleFXAgainstDirect(benchmark::State& state) {
    fxstage::FXStage stage;
    const eng::Handle<GameClient::ParticleSystemCGO> sparks = stage.load<GameClient::ParticleSystemCGO>("fx.sparks.01");
    if (!sparks || sparks->layers.size() != 2) {
        state.SkipWithError("the sample sparks did not load");
        return;
    }
    const eng::Handle<GameClient::FXContext> context = stage.context(stage.hero, stage.hero);

    std::vector<double> fxSeconds, directSeconds;
    bool fxFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == fxFirst) {
                const Clock::time_point start = Clock::now();
                GameClient::FXControllerPtr fx =
                    sparks->build(stage.scene, stage.hero, GameClient::AttachmentType::NONE, context);
                fx->deploy();
                fxSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                fx->destroy();
            } else {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::ParticleSystemManager> manager = startDirectly(sparks->layers, stage.hero);
                directSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                manager->removeFromParent();
            }
        }
        fxFirst = !fxFirst;
        // The scene lets go of what was destroyed, as a frame does.
        stage.frame();
    }
    const double fx = median(fxSeconds);
    const double direct = median(directSeconds);
    state.counters["fx_us"] = fx * 1e6;
    state.counters["direct_us"] = direct * 1e6;
    state.counters["ratio"] = fx / direct;
}
BENCHMARK(BM_ParticleFXAgainstDirect)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
