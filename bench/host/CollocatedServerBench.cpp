// The in-process server as a client of local play meets it, over real Ice loopback: the server
// started as the client starts it, on the sample content the build packs.
//
//   BM_MoveAgainstPing   one client connection to the level facade of a player in the field: in
//                        each iteration, a batch of twoway `move` requests and a batch of bare
//                        `ice_ping` requests to the same facade, in turn, so that load on the
//                        machine falls on both alike. Counters: the mean round trip of each and
//                        their ratio (goal: a move costs at most twice a ping).
//   BM_CreateToFirstBatch  a fresh client: from the session manager's `create` through
//                        initialize, createLobby, redeeming the token, launch, subscribe,
//                        activate and enterLevel, to the first `u` batch decoded (manual time;
//                        the session is destroyed afterwards, outside the time).
#include "client/server/HostFixture.h"
#include "client/server/LocalClient.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A player's client; enter() takes it from the login into the field, its facade subscribed and
// its character in.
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
    const GameContract::Vector at = GameContract::packPosition(2.0f, 0.0f, 2.0f);
    const Ice::Byte heading = GameContract::packAngle(0.0f);
    const Ice::Byte speed = GameContract::packRate(6.0f);
    const int batch = 200;
    double moveSeconds = 0.0, pingSeconds = 0.0;
    long requests = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) facade->move(at, heading, speed, GameContract::WALK, "");
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) facade->ice_ping();
        const auto t2 = std::chrono::steady_clock::now();
        moveSeconds += std::chrono::duration<double>(t1 - t0).count();
        pingSeconds += std::chrono::duration<double>(t2 - t1).count();
        requests += batch;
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
