// The in-process server as a client of local play meets it, over real Ice loopback: the server
// started as the client starts it, on the sample content the build packs.
//
//   BM_MoveAgainstPing   one client connection to the level facade of a player in the field: in
//                        each iteration, a batch of 200 twoway `move` requests and a batch of 200
//                        bare `ice_ping` requests to the same facade, taking turns which goes first,
//                        so that load on the machine falls on both alike. A move is answered once
//                        the facade has posted it to the level's queue, before it runs there: the
//                        move batch therefore ends with a request that the level thread answers
//                        after the moves (getAssetDependencies, which the facade posts to the same
//                        queue), and the ping batch with one more ping, so that each batch counts
//                        the time until its work is done. The moves walk: each goes to a spot up
//                        to a unit from the one before, with a heading of its own, drawn afresh for
//                        every batch from a seeded generator, so the level moves the character
//                        (its reach, its path and the obstruction test) as a walking client's moves
//                        make it. Counters: the mean time of a request of each batch and their
//                        ratio (goal: a move costs at most twice a ping).
//                        The player's session is kept alive as the game's client keeps it (a ping
//                        every half of the session timeout), so that the facade outlives any
//                        number of repetitions.
//   BM_CreateToFirstBatch  a fresh client: from the session manager's `create` through
//                        initialize, createLobby, redeeming the token, launch, subscribe,
//                        activate and enterLevel, to the first `u` batch decoded (manual time;
//                        the session is destroyed afterwards, outside the time).
#include "client/server/HostFixture.h"
#include "client/server/LocalClient.h"

#include <GameContract/Packing.h>
#include <GameContract/SessionLogin.h>
#include <GameContract/StateUpdateBatch.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Pings a session at the period the game's client uses, until it goes: the server ends a session,
// and with it the player's level session and facade, that shows no sign of life within its timeout.
class KeepAlive {
public:
    KeepAlive(const GameContract::SessionPrx& session, int periodSeconds)
        : m_session(session), m_period(periodSeconds), m_thread([this] { run(); }) {}
    ~KeepAlive() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, m_period, [this] { return m_done; })) {
            lock.unlock();
            try {
                m_session->ice_ping();
            } catch (const Ice::Exception&) {
                // The benchmark's next request to the facade reports a session that is gone.
            }
            lock.lock();
        }
    }

    const GameContract::SessionPrx m_session;
    const std::chrono::seconds m_period;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: starts once the rest is made
};

// A player's client; enter() takes it from the login into the field, its facade subscribed and
// its character in, and keeps its session alive from then on.
struct Player {
    explicit Player(int port) : client(port) {}

    void enter() {
        client.login(hosttest::USER, hosttest::secret());
        client.initialize();
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        client.session->createLobby("field", false, false, false, factory, token);
        client.redeem(factory, token);
        client.lobby->launch();
        if (!client.events->waitForPrefix("launched")) throw std::runtime_error("the lobby never launched");
        facade = client.facade();
        facade->subscribe();
        facade->activate();
        facade->enterLevel();
        if (!client.manager) throw std::runtime_error("the login went through a router, which the local server has not");
        const int period = GameContract::keepAlivePeriodSeconds(client.manager->getSessionTimeout());
        if (period > 0) keepAlive.reset(new KeepAlive(client.session, period));
    }

    // Waits for the first `u` batch and decodes it; false when none came.
    bool firstBatchDecoded() {
        if (!client.events->waitForPrefix("u")) return false;
        Ice::ByteSeq batch;
        {
            std::lock_guard<std::mutex> lock(client.events->mutex);
            batch = client.events->batches.front();
        }
        int entries = 0;
        GameContract::readStateUpdateBatch(client.communicator, std::make_pair(batch.data(), batch.data() + batch.size()),
                                           [&](GameContract::StateActionCode, auto&&...) { ++entries; });
        return entries > 0;
    }

    localclient::LocalClient client;
    GameContract::LevelFacadePrx facade;
    std::unique_ptr<KeepAlive> keepAlive; // before the client's communicator goes
};

// The server of the whole run, and the player whose facade the round trips go to; made on first
// use, stopped by main.
std::unique_ptr<hosttest::Host> server;
std::unique_ptr<Player> resident;

int serverPort() {
    if (!server) {
        server.reset(new hosttest::Host());
        server->start();
    }
    return LevelServer::collocatedServerPort();
}

void BM_MoveAgainstPing(benchmark::State& state) {
    if (!resident) {
        resident.reset(new Player(serverPort()));
        resident->enter();
    }
    const GameContract::LevelFacadePrx& facade = resident->facade;
    const int batch = 200;
    const float twoPi = 6.2831853f;
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Move {
        GameContract::Vector at;
        Ice::Byte heading;
    };
    std::vector<Move> moves(batch);
    // The character's spawn in the field is near the origin; the walk stays within 8 units of it.
    float x = 2.0f, z = 2.0f;
    double moveSeconds = 0.0, pingSeconds = 0.0;
    long requests = 0;
    bool movesFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (Move& move : moves) {
            const float angle = unit(random) * twoPi;
            const float step = unit(random);
            x = std::max(-8.0f, std::min(8.0f, x + std::sin(angle) * step));
            z = std::max(-8.0f, std::min(8.0f, z + std::cos(angle) * step));
            move.at = GameContract::packPosition(x, 0.0f, z);
            move.heading = GameContract::packAngle(angle);
        }
        state.ResumeTiming();
        const Ice::Byte speed = GameContract::packRate(6.0f);
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == movesFirst) {
                for (const Move& move : moves) facade->move(move.at, move.heading, speed, GameContract::WALK, "");
                facade->getAssetDependencies(GameContract::AssetIdSeq());
                moveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            } else {
                for (int i = 0; i <= batch; ++i) facade->ice_ping();
                pingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        movesFirst = !movesFirst;
        requests += batch + 1;
    }
    state.counters["move_us"] = moveSeconds / requests * 1e6;
    state.counters["ping_us"] = pingSeconds / requests * 1e6;
    state.counters["ratio"] = pingSeconds > 0.0 ? moveSeconds / pingSeconds : 0.0;
}
BENCHMARK(BM_MoveAgainstPing)->Unit(benchmark::kMillisecond);

void BM_CreateToFirstBatch(benchmark::State& state) {
    const int port = serverPort();
    for (auto _ : state) {
        Player player(port);
        const auto start = std::chrono::steady_clock::now();
        player.enter();
        if (!player.firstBatchDecoded()) {
            state.SkipWithError("no u batch");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        player.client.session->destroy();
    }
}
BENCHMARK(BM_CreateToFirstBatch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resident.reset();
    server.reset();
    return 0;
}
