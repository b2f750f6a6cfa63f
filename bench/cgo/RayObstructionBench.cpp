// One obstruction test of a beam against the picks it stands for.
//
//   BM_RayObstructionAgainstPicks  the FX tests' stage with 200 monsters and 4 heroes in the level
//                                  scene (two rows ahead of the beam, a few in its way); in each
//                                  iteration the beam's RayObstruction::test over the whole scene,
//                                  and by hand 204 plain engine picks (Mesh::findPick) of cylinders
//                                  of the same shape already standing on each being, in turns, so
//                                  that load on the machine falls on both alike. Counters: the
//                                  median time of each and their ratio (goal: at most 1.5).
#include "cgo/fx/RayCGO.h"
#include "scene/node/LevelScene.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/BoundingBox>
#include <eng/Cylinder>
#include <eng/EngMath>
#include <eng/PickResults>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

// Stand-ins for the beings' cylinders: the same mesh the beam's test picks, placed once.
std::vector<eng::Handle<eng::Cylinder> > standingCylinders(GameClient::LevelScene& scene) {
    std::vector<eng::Handle<eng::Cylinder> > cylinders;
    const eng::Handle<eng::Node>* roots[] = {&scene.getMonsterNodeRoot(), &scene.getCharacterNodeRoot()};
    for (const eng::Handle<eng::Node>* root : roots) {
        for (const eng::Handle<eng::Spatial>& being : (*root)->getChildren()) {
            eng::Handle<eng::Cylinder> cylinder(new eng::Cylinder("collision volume", 4, 10, 0.5f, 2.5f, false, true));
            cylinder->setRotation(glm::quat(0.70710677f, 0.70710677f, 0.0f, 0.0f));
            cylinder->setTranslation(being->getWorldTranslation() + glm::vec3(0.0f, 1.25f, 0.0f));
            cylinder->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
            cylinder->updateModelBound();
            cylinder->updateGeometricState(0.0f, true);
            cylinders.push_back(cylinder);
        }
    }
    return cylinders;
}

void BM_RayObstructionAgainstPicks(benchmark::State& state) {
    fxstage::FXStage stage;
    // The stage brings two heroes and a monster; two more heroes and 199 more monsters, in rows
    // ahead of the beam (along +x).
    stage.kit.addCharacter("character.knight.02", glm::vec3(-8.0f, 0.0f, 3.0f));
    stage.kit.addCharacter("character.squire.02", glm::vec3(12.0f, 0.0f, 0.2f));
    for (int i = 0; i < 199; ++i) {
        const float x = 6.0f + static_cast<float>(i % 40);
        // Five rows; the middle one stands across the beam.
        const float z = -8.0f + 4.0f * static_cast<float>(i / 40);
        stage.kit.addMonster("monster.wolf." + std::to_string(100 + i), glm::vec3(x, 0.0f, z));
    }
    stage.frame();
    GameClient::LevelScene& scene = *stage.scene;
    const size_t beings = scene.getMonsterNodeRoot()->getChildren().size() + scene.getCharacterNodeRoot()->getChildren().size();
    if (beings != 204) {
        state.SkipWithError("the scene does not hold 204 beings");
        return;
    }
    const eng::Ray ray(glm::vec3(0.0f, 1.25f, 0.05f), glm::vec3(1.0f, 0.0f, 0.0f));
    GameClient::RayObstruction obstruction;
    const std::vector<eng::Handle<eng::Cylinder> > cylinders = standingCylinders(scene);

    std::vector<double> testSeconds, pickSeconds;
    bool testFirst = true;
    float length = 0.0f;
    size_t hits = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == testFirst) {
                const Clock::time_point start = Clock::now();
                length = obstruction.test(scene, ray, 50.0f);
                testSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            } else {
                eng::PickResults results;
                const Clock::time_point start = Clock::now();
                for (const eng::Handle<eng::Cylinder>& cylinder : cylinders) {
                    cylinder->findPick(ray, results);
                    hits += results.getCount();
                    results.clear();
                }
                pickSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        testFirst = !testFirst;
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(hits);
    }
    const double test = median(testSeconds);
    const double picks = median(pickSeconds);
    state.counters["test_us"] = test * 1e6;
    state.counters["picks_us"] = picks * 1e6;
    state.counters["ratio"] = test / picks;
}
BENCHMARK(BM_RayObstructionAgainstPicks)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
