// Making a character's model from its definition against copying the bare rendering type.
//
//   BM_CreateModelAgainstCreateInstance  the sample knight ("character.knight.01", its skinned
//                                        figure from the build's sample content) loaded as the
//                                        client loads it, GL calls recorded instead of made; in
//                                        each iteration its definition's createModel (an instance
//                                        with every mesh's scene hints, a new material from the
//                                        material definition and its textures written) and its
//                                        rendering type's createInstance, in turn, so that load on
//                                        the machine falls on both alike. Counters: the median time
//                                        of each and their ratio (goal: at most 1.5).
#include "cgo/CharacterCGO.h"
#include "resource/RenderingType.h"

#include <eng/Logger>

#include "client/cgo/ModelFixtures.h"

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

void BM_CreateModelAgainstCreateInstance(benchmark::State& state) {
    modeltest::DefinitionWorld world;
    eng::Handle<GameClient::CharacterCGO> knight = world.load<GameClient::CharacterCGO>("character.knight.01");
    if (!knight || !knight->getRenderingType()) {
        state.SkipWithError("the sample knight did not load");
        return;
    }
    const eng::Handle<GameClient::RenderingType> type = knight->getRenderingType();
    std::vector<double> modelSeconds, instanceSeconds;
    bool modelFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == modelFirst) {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::Spatial> model = knight->createModel();
                modelSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!model) state.SkipWithError("no model");
            } else {
                const Clock::time_point start = Clock::now();
                eng::Handle<eng::Spatial> instance = type->createInstance();
                instanceSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!instance) state.SkipWithError("no instance");
            }
        }
        modelFirst = !modelFirst;
    }
    const double model = median(modelSeconds);
    const double instance = median(instanceSeconds);
    state.counters["createModel_us"] = model * 1e6;
    state.counters["createInstance_us"] = instance * 1e6;
    state.counters["ratio"] = model / instance;
}
BENCHMARK(BM_CreateModelAgainstCreateInstance)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
