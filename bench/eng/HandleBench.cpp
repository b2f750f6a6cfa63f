// Copying an intrusive eng::Handle against copying a std::shared_ptr: one
// reference taken and dropped per iteration, alone and with threads sharing
// the same object (the count's cache line then moves between cores).
#include <eng/Handle>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class Counted : public virtual EngObject {
public:
    int value = 0;
};

struct Plain {
    int value = 0;
};

eng::Handle<Counted> g_handle(new Counted);
std::shared_ptr<Plain> g_shared = std::make_shared<Plain>();

void BM_HandleCopy(benchmark::State& state) {
    for (auto _ : state) {
        eng::Handle<Counted> copy(g_handle);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_SharedPtrCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<Plain> copy(g_shared);
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_HandleCopy);
BENCHMARK(BM_SharedPtrCopy);
BENCHMARK(BM_HandleCopy)->Threads(4);
BENCHMARK(BM_SharedPtrCopy)->Threads(4);

} // namespace
