// The main thread's task queue under posting from other threads, against the plainest queue
// that does the same: a std::deque of std::function under a std::mutex, drained by swapping it
// out as the game task queue drains its own list.
//
//   BM_TaskQueueAgainstDeque  in each iteration, three threads post 10,000 closures between them
//                             while the owner runs its queue until all have run; first through
//                             a GameClient::GameTaskQueue, then through the deque, so that load
//                             on the machine falls on both alike. The same closure type goes
//                             into both. Timed from the posters' release (their threads are
//                             made beforehand) until the owner has run the last closure.
//                             Counters: the median time of a round of each and their ratio
//                             (goal: the game task queue takes at most twice the deque's time).
#include "util/GameTask.h"

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

const int TASKS = 10000;
const int POSTERS = 3;

typedef std::chrono::steady_clock Clock;

// The work of one closure: the owner adds up what the closures carry.
struct Work {
    long* sum;
    int value;
    void operator()() const { *sum += value; }
};

// A game task around the very closure the deque holds in its std::function.
template <class F>
class ClosureTask : public GameClient::GameTask {
public:
    explicit ClosureTask(const F& f) : m_f(f) {}
    void run(bool) override { m_f(); }

private:
    F m_f;
};

class DequeQueue {
public:
    void enqueue(std::function<void()> f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(f));
    }
    void run() {
        std::deque<std::function<void()> > ready;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ready.swap(m_tasks);
        }
        for (const std::function<void()>& f : ready) f();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()> > m_tasks;
};

// Starts the posters, each held until release; post(work) hands one closure to the queue.
class Posters {
public:
    explicit Posters(std::function<void(const Work&)> post, long* sum) : m_go(false) {
        for (int p = 0; p < POSTERS; ++p) {
            const int begin = TASKS * p / POSTERS;
            const int end = TASKS * (p + 1) / POSTERS;
            m_threads.emplace_back([this, post, sum, begin, end] {
                while (!m_go.load(std::memory_order_acquire)) std::this_thread::yield();
                for (int i = begin; i < end; ++i) post(Work{sum, i});
            });
        }
    }
    void release() { m_go.store(true, std::memory_order_release); }
    ~Posters() {
        for (std::thread& t : m_threads) t.join();
    }

private:
    std::atomic<bool> m_go;
    std::vector<std::thread> m_threads;
};

const long EXPECTED_SUM = static_cast<long>(TASKS) * (TASKS - 1) / 2;

// Runs one round as the owner and returns its time in seconds.
template <class Queue>
double runRound(Queue& queue, const std::function<void(const Work&)>& post, long& sum) {
    sum = 0;
    Posters posters(post, &sum);
    // The closures carry 0 .. TASKS-1 and run on this thread only, so the sum says when all
    // have run without a shared counter of their own.
    const Clock::time_point start = Clock::now();
    posters.release();
    while (sum != EXPECTED_SUM) queue.run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TaskQueueAgainstDeque(benchmark::State& state) {
    std::vector<double> gameSeconds, dequeSeconds;
    long sum = 0;
    bool gameFirst = true;
    for (auto _ : state) {
        // Each goes first in every other iteration, so that neither always meets a machine
        // just woken (or just tired) by the other.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == gameFirst) {
                GameClient::GameTaskQueuePtr game(new GameClient::GameTaskQueue);
                gameSeconds.push_back(
                    runRound(*game, [&game](const Work& w) { game->enqueue(new ClosureTask<Work>(w)); }, sum));
                game->destroy();
            } else {
                DequeQueue deque;
                dequeSeconds.push_back(runRound(deque, [&deque](const Work& w) { deque.enqueue(w); }, sum));
            }
        }
        gameFirst = !gameFirst;
    }
    // Medians of the rounds: on a shared machine a round now and then loses its threads to
    // other work for a while, which a sum would charge to whichever queue it hit.
    const double game = median(gameSeconds);
    const double deque = median(dequeSeconds);
    state.counters["game_queue_ms"] = game * 1e3;
    state.counters["deque_ms"] = deque * 1e3;
    state.counters["ratio"] = game / deque;
}
BENCHMARK(BM_TaskQueueAgainstDeque)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
