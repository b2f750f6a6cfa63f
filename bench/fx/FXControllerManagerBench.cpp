// The FX controller manager's frame against the least a frame can do.
//
//   BM_ManagerUpdateAgainstVector  a level with 10,000 deployed controllers, 1,000 of them timed
//                                  (a time to live that never runs out in the run); in each
//                                  iteration, 100 frames of FXControllerManager::updateTime and
//                                  100 frames of calling those 1,000 controllers' updateTime from
//                                  a vector, in turn (the order alternates), so that load on the
//                                  machine falls on both alike. Counters: the median time of a
//                                  frame of each and their ratio (goal: at most 1.5).
//   BM_UntimedControllersCostNothing  the same 100 frames of a manager whose 1,000 timed
//                                  controllers are its only ones, against the manager above with
//                                  9,000 untimed ones besides; the ratio of the second to the
//                                  first shows what untimed controllers cost a frame (goal: 1).
#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "client/LevelInstance.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"

#include <eng/Camera>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

const int CONTROLLERS = 10000;
const int TIMED = 1000;
const int FRAMES = 100;
const float FRAME_TIME = 1.0f / 60.0f;

class BenchLevel : public GameClient::Level {
public:
    void enter(const eng::Handle<GameClient::SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override {}
    const GameClient::LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }
    GameClient::LoadingTrackerPtr tracker;
};

// A level holding `total` deployed controllers, the first `timed` of them on the timed list.
struct FXLevel {
    FXLevel(int total, int timed) : level(new BenchLevel) {
        // A level scene needs a camera; without a renderer the level has none of its own.
        level->scene = new GameClient::LevelScene(level.get(), eng::Handle<eng::Camera>(new eng::Camera(1280, 720)));
        for (int i = 0; i < total; ++i) {
            eng::Handle<GameClient::FXController> controller(
                new GameClient::FXController(level->scene, "fx", GameClient::WithdrawType::external()));
            controller->deploy();
            if (i < timed) {
                // Never runs out within the run.
                controller->setTimeToLive(1.0e9f);
                timedControllers.push_back(controller.get());
            }
        }
    }
    ~FXLevel() {
        level->getFXControllerManager()->destroyAll();
        level->scene = nullptr;
    }
    GameClient::FXControllerManager& manager() { return *level->getFXControllerManager(); }

    eng::Handle<BenchLevel> level;
    std::vector<GameClient::FXController*> timedControllers;
};

// Seconds per frame of `frames` frames of `frame`.
template <class Frame>
double timeFrames(Frame frame) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < FRAMES; ++i) frame();
    return std::chrono::duration<double>(Clock::now() - start).count() / FRAMES;
}

void BM_ManagerUpdateAgainstVector(benchmark::State& state) {
    FXLevel fx(CONTROLLERS, TIMED);
    if (fx.manager().getTimedCount() != static_cast<size_t>(TIMED)) state.SkipWithError("the timed list is wrong");
    std::vector<double> managerSeconds, vectorSeconds;
    bool managerFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == managerFirst) {
                managerSeconds.push_back(timeFrames([&] { fx.manager().updateTime(FRAME_TIME); }));
            } else {
                vectorSeconds.push_back(timeFrames([&] {
                    for (GameClient::FXController* controller : fx.timedControllers)
                        benchmark::DoNotOptimize(controller->updateTime(FRAME_TIME));
                }));
            }
        }
        managerFirst = !managerFirst;
    }
    const double manager = median(managerSeconds);
    const double vector = median(vectorSeconds);
    state.counters["manager_us"] = manager * 1e6;
    state.counters["vector_us"] = vector * 1e6;
    state.counters["ratio"] = manager / vector;
}
BENCHMARK(BM_ManagerUpdateAgainstVector)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_UntimedControllersCostNothing(benchmark::State& state) {
    FXLevel timedOnly(TIMED, TIMED);
    FXLevel mixed(CONTROLLERS, TIMED);
    std::vector<double> timedOnlySeconds, mixedSeconds;
    bool mixedFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == mixedFirst) {
                mixedSeconds.push_back(timeFrames([&] { mixed.manager().updateTime(FRAME_TIME); }));
            } else {
                timedOnlySeconds.push_back(timeFrames([&] { timedOnly.manager().updateTime(FRAME_TIME); }));
            }
        }
        mixedFirst = !mixedFirst;
    }
    const double alone = median(timedOnlySeconds);
    const double withUntimed = median(mixedSeconds);
    state.counters["timed_only_us"] = alone * 1e6;
    state.counters["with_untimed_us"] = withUntimed * 1e6;
    state.counters["ratio"] = withUntimed / alone;
}
BENCHMARK(BM_UntimedControllersCostNothing)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
