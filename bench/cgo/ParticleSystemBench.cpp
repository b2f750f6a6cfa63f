// Making a particle system from its definition against building the same engine objects directly.
//
//   BM_CreateParticleSystemAgainstDirect  the sample spark ("particle.spark") loaded as the client
//                                         loads it, GL calls recorded instead of made; in each
//                                         iteration its definition's createParticleSystem and the
//                                         same eng::ParticleSystem, controller and sphere emitter
//                                         built by hand over the definition's ramp and animation,
//                                         in turn, so that load on the machine falls on both alike.
//                                         Counters: the median time of each and their ratio (goal:
//                                         at most 1.2). The ramp and the animation are the
//                                         definition's, never rebuilt per system.
#include "cgo/ParticleSystemConfigCGO.h"
#include "scene/node/SceneSpatial.h"

#include <eng/BoundingBox>
#include <eng/EngMath>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleSystem>

#include "client/cgo/ModelFixtures.h"

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

// What createParticleSystem makes for the spark, written out by hand.
eng::Handle<eng::ParticleSystem> buildDirectly(const GameClient::ParticleSystemConfigCGO& c,
                                               eng::ParticleSystemManager* manager) {
    eng::Handle<eng::ParticleController> controller(new eng::ParticleController());
    controller->cycle = eng::ParticleController::Loop;
    controller->flowEnabled = true;
    controller->setReleaseRate(c.flow->releaseRate);
    controller->releaseVariance = c.flow->releaseVariance;
    eng::Handle<eng::ParticleEmitter> emitter(new eng::SphereEmitter(0.5f, false, false, true));
    eng::Handle<eng::ParticleSystem> system(new eng::ParticleSystem(
        manager, "Particle System", c.numParticles, c.throttle, emitter, c.renderMode, c.blendMode, c.projectionMode,
        c.sortHint, c.ramp, c.animation, c.worldCoords, c.updateLocalAxis, c.randomStartAxis, c.minStartSpeed,
        c.maxStartSpeed, c.minStartSize, c.maxStartSize, c.minStartSpin, c.maxStartSpin, c.minLifetime, c.maxLifetime,
        c.minAngle, c.maxAngle, c.gravityForce, c.gravityEnabled, 0.0f, c.floorBounce, c.floorEnabled,
        c.textureBlending, c.isLit, c.animationFrames, c.animationCycles, c.randomTextureIndex, c.texWidth,
        c.texHeight, c.originOffset, controller));
    system->setRotation(eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(0.0f, 0.0f, 0.0f)));
    system->setScale(c.scale);
    system->setModelBound(eng::Handle<eng::BoundingBox>(new eng::BoundingBox(c.boundCenter, c.boundExtent)));
    return system;
}

void BM_CreateParticleSystemAgainstDirect(benchmark::State& state) {
    modeltest::DefinitionWorld world;
    eng::Handle<GameClient::ParticleSystemConfigCGO> spark =
        world.load<GameClient::ParticleSystemConfigCGO>("particle.spark");
    if (!spark || !spark->emitter) {
        state.SkipWithError("the sample spark did not load");
        return;
    }
    eng::Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("sparks", false));
    const eng::Handle<GameClient::SceneSpatial> owner;
    std::vector<double> definitionSeconds, directSeconds;
    bool definitionFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == definitionFirst) {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::ParticleSystem> system = spark->createParticleSystem(manager.get(), owner);
                definitionSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (system->ramp.get() != spark->ramp.get()) state.SkipWithError("the ramp was not shared");
            } else {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::ParticleSystem> system = buildDirectly(*spark, manager.get());
                directSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        definitionFirst = !definitionFirst;
    }
    const double definition = median(definitionSeconds);
    const double direct = median(directSeconds);
    state.counters["createParticleSystem_us"] = definition * 1e6;
    state.counters["direct_us"] = direct * 1e6;
    state.counters["ratio"] = definition / direct;
}
BENCHMARK(BM_CreateParticleSystemAgainstDirect)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
