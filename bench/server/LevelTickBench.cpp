// The level tick under load: a 64 x 64-unit flat level with 4 player characters walking circles
// and 200 monsters pursuing them, on a manual clock stepped 50 ms with a fixed seed.
//
// Each player's client reports its move every 250 ms (applyMove with the facade's 5-unit
// distance, run as a task on the level's queue as the facade posts it), its position taken from
// the circle it walks. Every tick runs the level script's "tick", every fifth an update pass of
// all beings with the listener pass, every second a flush of the topic to the four observers.
// The observers are real proxies over TCP loopback to a servant that takes every request, each on
// a connection of its own, so the topic's sinks are the server's own (ProxyObserverSink: `init`
// at subscription, `u` joined to the connection's batch, an asynchronous batch flush); the level's
// communicator counts every byte it writes on those connections. The players subscribe once the
// monsters are in, as a player joining a running level does, so the snapshot holds them all.
//
// The monsters keep apart with a separation weight given as the benchmark's argument (in
// hundredths): separation is the first claim on a monster's acceleration, so a heavy weight keeps
// a crowd of fifty around one standing player churning, while a light one lets it settle.
//
// One run measures, for the pursuit (characters walking, every monster after one of them) and
// then for the rest (characters standing, once the monsters have closed in):
//   - the mean wall time of one tick, from the clients' move reports being posted (every fifth
//     tick) and the clock's step until the queue has run both, and that as a share of the 50 ms
//     tick; each flush is let complete before the next tick, outside the time, as the 50 ms
//     between ticks let it in the game;
//   - the bytes per second written to each observer's connection, as Ice wrote them (messages,
//     framing, batches), and the bytes of its subscription (the `init` snapshot and the flush
//     after it) once.
#include "server/level/LevelScriptEngine.h"
#include "server/pathfinder/GridSupport.h"
#include "server/scripting/ScriptingTestSupport.h"

#include "database/Player.h"
#include "level/Character.h"
#include "level/CharacterBuilder.h"
#include "level/CharacterFacade.h"
#include "level/Monster.h"
#include "level/MonsterBuilder.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ServerBIHTree.h"
#include "listeners/LevelTopic.h"
#include "listeners/ObserverSink.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/SliceTypes.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Format>
#include <eng/GraphicsTypes>
#include <eng/Node>
#include <eng/Random>

#include <Ice/Ice.h>
#include <Ice/Instrumentation.h>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace LevelServer;

namespace {

const uint64_t SEED = 16;
const int CHARACTERS = 4;
const int MONSTERS = 200;
const IceUtil::Time TICK = IceUtil::Time::milliSeconds(50);
// A client reports its move every fifth tick (250 ms), for 5 units ahead.
const int MOVE_EVERY_TICKS = 5;
const float MOVE_DISTANCE = 5.0f;
const int PURSUIT_TICKS = 20 * 60;  // one minute
const int SETTLE_TICKS = 20 * 30;   // half a minute for the monsters to close in
const int REST_TICKS = 20 * 60;     // one minute
const float CIRCLE_RADIUS = 6.0f;
const float HALF_LEVEL = 32.0f;
// The client's observer is named by a 36-character identity, as the client's own are.
const char* const OBSERVER_IDENTITY = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

const char* const KNIGHT = R"LUA(
local Knight = {}
function Knight.configure(builder)
    builder:setSpeed(6)
    builder:setSize(0.5)
    builder:setHeight(2)
    builder:setTotalHealth(100)
    builder:setAlternateTotalHealth(60)
end
function Knight:initialize(character) self.character = character end
function Knight:deactivate() end
return Knight
)LUA";

// A monster of the usual make: it keeps apart from its neighbours (the weight is filled in) and
// pursues its victim.
const char* const RAT = R"LUA(
local Rat = {}
function Rat.configure(builder)
    builder:setSpeed(4)
    builder:setSize(0.4)
    builder:setHeight(1)
    builder:setTotalHealth(30)
    builder:setVulnerable(true)
    builder:setMaxAcceleration(20)
    builder:setMaxPursuitRange(1)
    builder:setWeightSeparation(%s)
    builder:setWeightPursuit(1)
end
function Rat:initialize(monster) self.monster = monster end
return Rat
)LUA";

const char* const LEVEL_SCRIPT = R"LUA(
return { tick = function(self, ms) end, updateScene = function(self, batch) end }
)LUA";

const char* const RECORD = R"JSON({
  "id": "p%d", "type": "player", "userId": "s:%d", "userName": "Player %d",
  "lastCharacterId": "character.knight", "lastAlternativeCharacterId": "character.knight",
  "characters": [
    {"sgoId": "character.knight", "skin": "red", "healthUpgrade": 0, "attackUpgrade": 0, "dead": false},
    {"sgoId": "character.knight", "skin": "blue", "healthUpgrade": 0, "attackUpgrade": 0, "dead": false}
  ]
})JSON";

// Counts the bytes the level's communicator writes on its connections (the observers' alone: it
// makes no others).
class WrittenBytes : public Ice::Instrumentation::ConnectionObserver {
public:
    void attach() override {}
    void detach() override {}
    void failed(const std::string&) override {}
    void sentBytes(Ice::Int bytes) override { written += static_cast<std::size_t>(bytes); }
    void receivedBytes(Ice::Int) override {}

    std::atomic<std::size_t> written{0};
};
typedef IceUtil::Handle<WrittenBytes> WrittenBytesPtr;

class CountingObserver : public Ice::Instrumentation::CommunicatorObserver {
public:
    CountingObserver() : bytes(new WrittenBytes()) {}

    Ice::Instrumentation::ObserverPtr getConnectionEstablishmentObserver(const Ice::EndpointPtr&,
                                                                       const std::string&) override {
        return nullptr;
    }
    Ice::Instrumentation::ObserverPtr getEndpointLookupObserver(const Ice::EndpointPtr&) override { return nullptr; }
    Ice::Instrumentation::ConnectionObserverPtr getConnectionObserver(
        const Ice::ConnectionInfoPtr&, const Ice::EndpointPtr&, Ice::Instrumentation::ConnectionState,
        const Ice::Instrumentation::ConnectionObserverPtr&) override {
        return bytes;
    }
    Ice::Instrumentation::ThreadObserverPtr getThreadObserver(const std::string&, const std::string&,
                                                              Ice::Instrumentation::ThreadState,
                                                              const Ice::Instrumentation::ThreadObserverPtr&) override {
        return nullptr;
    }
    Ice::Instrumentation::InvocationObserverPtr getInvocationObserver(const Ice::ObjectPrx&, const std::string&,
                                                                      const Ice::Context&) override {
        return nullptr;
    }
    Ice::Instrumentation::DispatchObserverPtr getDispatchObserver(const Ice::Current&, Ice::Int) override {
        return nullptr;
    }
    void setObserverUpdater(const Ice::Instrumentation::ObserverUpdaterPtr&) override {}

    const WrittenBytesPtr bytes;
};
typedef IceUtil::Handle<CountingObserver> CountingObserverPtr;

// The players' clients: a servant that takes every request (`init`, each `u`) and answers a
// twoway one with an empty result.
class AnyObserver : public Ice::Blobject {
public:
    bool ice_invoke(const std::vector<Ice::Byte>&, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        static const Ice::Byte emptyEncapsulation[] = {6, 0, 0, 0, 1, 1};
        if (current.operation == "init") ++inits;
        out.assign(emptyEncapsulation, emptyEncapsulation + sizeof emptyEncapsulation);
        return true;
    }

    std::atomic<int> inits{0};
};
typedef IceUtil::Handle<AnyObserver> AnyObserverPtr;

class NoFacade : public CharacterFacade {
public:
    eng::Handle<SessionBridge> getSessionBridge() const override {
        return new SessionBridge(GameServer::SessionCallbackBridgePrx());
    }
};

class BenchLevel : public LevelI {
public:
    LevelScriptedObject* getScriptedObject() override { return script.get(); }
    void flushTopic() override { topic->flushObservers(); }
    bool isAnyPlayerWithin(float distance, const glm::vec3& position) const override {
        for (const eng::Handle<Character>& character : characters) {
            const glm::vec3 p = character->getPosition();
            const float dx = p.x - position.x;
            const float dz = p.z - position.z;
            if (dx * dx + dz * dz < distance * distance)
                return true;
        }
        return false;
    }
    std::string getLevelName() const override { return "bench"; }
    eng::Handle<ScriptingManager> getScriptingManager() const override { return manager; }
    eng::Handle<GameTaskQueue> getTaskQueue() const override { return queue; }

    eng::Handle<LevelScriptedObject> script;
    eng::Handle<LevelTopic> topic;
    eng::Handle<ScriptingManager> manager;
    eng::Handle<GameTaskQueue> queue;
    std::vector<eng::Handle<Character> > characters;
};

// What the players' facades run on the level's queue for their clients' reports.
class Clients : public virtual EngObject {
public:
    void move(bool cancelled, eng::Handle<Character> character, glm::vec3 at, float heading) {
        if (!cancelled)
            character->applyMove(at, MOVE_DISTANCE, GameContract::WALK, "", heading, 6.0f);
    }
    void stop(bool cancelled, eng::Handle<Character> character, glm::vec3 at) {
        if (!cancelled)
            character->placeAt(at);
    }
};

// A player walking a circle around `centre`, reporting like its client.
struct Walker {
    eng::Handle<Character> character;
    glm::vec3 centre;
    float angle;

    glm::vec3 at() const {
        return centre + glm::vec3(std::sin(angle), 0.0f, std::cos(angle)) * CIRCLE_RADIUS;
    }
    // The direction of travel, counter-clockwise seen from above.
    float heading() const { return std::atan2(std::cos(angle), -std::sin(angle)); }
};

Ice::CommunicatorPtr levelCommunicator(const CountingObserverPtr& counter) {
    Ice::InitializationData data;
    data.properties = Ice::createProperties();
    data.observer = counter;
    return Ice::initialize(data);
}

class LevelUnderLoad {
public:
    explicit LevelUnderLoad(double separationWeight) {
        linkContractBindings();
        sharedRandom().setSeed(SEED);
        archive.open(testsupport::ZipBuilder()
                         .add("scripts/serverengine.lua", levelsupport::ENGINE)
                         .add("scripts/character/knight.lua", KNIGHT)
                         .add("scripts/monster/rat.lua", eng::formatString(RAT, separationWeight))
                         .add("scripts/level/bench.lua", LEVEL_SCRIPT));
        manager = new ScriptingManager(new scriptingtest::MapGOLoader(), clock);
        scene = new Scene(instance, queue, manager->getLuaState().getState(), "bench",
                          buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), Scene::NodeMap());
        topic = new LevelTopic("master/bench/0/1", scene);
        level->topic = topic;
        level->manager = manager;
        level->queue = queue;
        level->script = levelScript();
        levelView = topic->createLevelView(*level);
        scene->setLevel(level);

        const glm::vec3 centres[CHARACTERS] = {glm::vec3(-12.0f, 0.0f, -12.0f), glm::vec3(12.0f, 0.0f, -12.0f),
                                               glm::vec3(-12.0f, 0.0f, 12.0f), glm::vec3(12.0f, 0.0f, 12.0f)};
        for (int i = 0; i < CHARACTERS; ++i) {
            Walker walker;
            walker.centre = centres[i];
            walker.angle = 1.5707964f * i;
            walker.character = enter(i, walker.at());
            walkers.push_back(walker);
            level->characters.push_back(walker.character);
        }
        for (int i = 0; i < MONSTERS; ++i) {
            const glm::vec3 at((eng::randomUnitFloat(sharedRandom()) * 2.0f - 1.0f) * (HALF_LEVEL - 2.0f), 0.0f,
                               (eng::randomUnitFloat(sharedRandom()) * 2.0f - 1.0f) * (HALF_LEVEL - 2.0f));
            eng::Handle<MonsterBuilder> builder(new MonsterBuilder(instance, level, grid, queue, "m" + std::to_string(i),
                                                                   "", "monster.rat", at, 0.0f, "", 0.0f, "", "", ""));
            if (!manager->buildScriptable(builder))
                throw std::runtime_error("the monster script did not load");
            eng::Handle<Monster> monster = builder->build();
            monster->initialize();
            monster->spawn(*topic, "", 0.0f);
            monster->enableSteering();
            monster->startPursue(walkers[i % CHARACTERS].character);
            monsters.push_back(monster);
        }

        // The players' clients, each on a connection of its own; their subscriptions (the
        // snapshot, the flush after it) are counted once everything has gone out.
        clientSide->getProperties()->setProperty("Clients.Endpoints", "tcp -h 127.0.0.1 -p 0");
        Ice::ObjectAdapterPtr adapter = clientSide->createObjectAdapter("Clients");
        const AnyObserverPtr observers = new AnyObserver();
        const Ice::ObjectPrx servant = adapter->add(observers, Ice::stringToIdentity(OBSERVER_IDENTITY));
        adapter->activate();
        const std::string where = clientSide->proxyToString(servant);
        const std::size_t before = written();
        for (int i = 0; i < CHARACTERS; ++i) {
            const GameContract::LevelObserverPrx proxy = GameContract::LevelObserverPrx::uncheckedCast(
                communicator->stringToProxy(where)->ice_connectionId("client" + std::to_string(i)));
            eng::Handle<ProxyObserverSink> sink(new ProxyObserverSink(proxy));
            topic->subscribe(sink)->setEntityId(walkers[i].character->getId());
            sinks.push_back(sink);
        }
        // The snapshot is a twoway request of its own, not in the flushed batch: all are written
        // once the clients have them.
        while (observers->inits.load() < CHARACTERS)
            std::this_thread::yield();
        settleFlushes();
        subscriptionBytes = written() - before;
        scene->start();
    }

    ~LevelUnderLoad() {
        for (const eng::Handle<Monster>& monster : monsters)
            monster->destroy(false);
        for (const Walker& walker : walkers)
            walker.character->removeFromLevel(false, false);
        level->characters.clear();
        walkers.clear();
        levelView = nullptr;
        topic->close();
        scene->stop();
        queue->destroy();
        scene->shutdown();
        level->script = nullptr;
        level->manager = nullptr;
        manager->close();
        sinks.clear();
        communicator->destroy();
        clientSide->destroy();
    }

    // One tick: every fifth, the walking clients' move reports (or the standing ones' stops) are
    // posted to the level's queue as their facades post them; then the clock steps 50 ms and the
    // queue runs all that fell due. Answers the wall time of both. The flush the tick began is let
    // complete afterwards, outside the time.
    double tick(bool walking) {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        report(walking);
        clock->advance(TICK);
        queue->waitUntilIdle();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++ticks;
        settleFlushes();
        return seconds;
    }

    // The bytes written to the observers' connections so far, per observer.
    std::size_t bytesPerObserver() const { return written() / CHARACTERS; }
    std::size_t subscriptionBytesPerObserver() const { return subscriptionBytes / CHARACTERS; }

private:
    void report(bool walking) {
        if (ticks % MOVE_EVERY_TICKS != 0)
            return;
        for (Walker& walker : walkers) {
            if (walking) {
                // The client's own position on its circle, 250 ms further on.
                walker.angle += 6.0f * 0.25f / CIRCLE_RADIUS;
                queue->execute(makeGameTask(clients, &Clients::move, walker.character, walker.at(),
                                            walker.heading()));
            } else if (!stopped) {
                queue->execute(makeGameTask(clients, &Clients::stop, walker.character, walker.at()));
            }
        }
        if (!walking)
            stopped = true;
    }

    std::size_t written() const { return counter->bytes->written.load(); }

    // Until every observer's last flush has gone out (the level thread polls them at its next
    // flush; here nothing else runs meanwhile).
    void settleFlushes() {
        for (;;) {
            bool done = true;
            for (const eng::Handle<ProxyObserverSink>& sink : sinks)
                done = done && sink->isFlushCompleted();
            if (done)
                return;
            std::this_thread::yield();
        }
    }

    eng::Handle<Character> enter(int index, const glm::vec3& at) {
        char text[1024];
        std::snprintf(text, sizeof text, RECORD, index, index, index);
        const eng::Handle<Database::Player> record(new Database::Player(text));
        const std::vector<Database::PlayerCharacter> entries = record->getCharacters();
        eng::Handle<CharacterBuilder> builder(new CharacterBuilder(instance, level, grid, record,
                                                                   static_cast<uint8_t>(index), entries.at(0),
                                                                   entries.at(1), at, 0.0f, facade,
                                                                   GameContract::LevelCallbackPrx()));
        if (!manager->buildScriptable(builder))
            throw std::runtime_error("the character script did not load");
        eng::Handle<Character> character = builder->build();
        character->initialize();
        character->joinLevel(*topic);
        return character;
    }

    eng::Handle<LevelScriptedObject> levelScript() {
        LuaState& state = manager->getLuaState();
        LuaStackGuard guard(state.getState(), 0);
        if (!ScriptingManager::loadScript("level.bench", state))
            throw std::runtime_error("the level script did not load");
        state.protectedCall(0, 1);
        return new LevelScriptedObject(new LuaValueProxy(manager));
    }

    scriptingtest::ScriptArchive archive;
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(1000))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<PathFinder> grid{gridtest::openGrid(256, 256, -HALF_LEVEL, -HALF_LEVEL)};
    eng::Handle<ScriptingManager> manager;
    eng::Handle<Scene> scene;
    eng::Handle<LevelTopic> topic;
    eng::Handle<BenchLevel> level{new BenchLevel()};
    eng::Handle<LevelView> levelView;
    eng::Handle<NoFacade> facade{new NoFacade()};
    eng::Handle<Clients> clients{new Clients()};
    CountingObserverPtr counter{new CountingObserver()};
    Ice::CommunicatorPtr communicator{levelCommunicator(counter)};
    Ice::CommunicatorPtr clientSide{Ice::initialize()};
    std::vector<Walker> walkers;
    std::vector<eng::Handle<Monster> > monsters;
    std::vector<eng::Handle<ProxyObserverSink> > sinks;
    std::size_t subscriptionBytes = 0;
    int ticks = 0;
    bool stopped = false;

};

// The figures of one phase: the mean tick and the bytes each observer received per second.
struct Phase {
    double seconds = 0.0;
    int ticks = 0;
    std::size_t bytes = 0;

    double meanTick() const { return ticks ? seconds / ticks : 0.0; }
    double bytesPerSecond() const { return ticks ? bytes / (ticks * TICK.toSecondsDouble()) : 0.0; }
};

Phase run(LevelUnderLoad& level, int ticks, bool walking) {
    Phase phase;
    const std::size_t before = level.bytesPerObserver();
    for (int i = 0; i < ticks; ++i) {
        phase.seconds += level.tick(walking);
        ++phase.ticks;
    }
    phase.bytes = level.bytesPerObserver() - before;
    return phase;
}

void BM_LevelTick(benchmark::State& state) {
    const double separationWeight = state.range(0) / 100.0;
    for (auto _ : state) {
        LevelUnderLoad level(separationWeight);
        const Phase pursuit = run(level, PURSUIT_TICKS, true);
        run(level, SETTLE_TICKS, false);
        const Phase rest = run(level, REST_TICKS, false);
        state.SetIterationTime(pursuit.seconds + rest.seconds);

        state.counters["pursuit_tick_ms"] = pursuit.meanTick() * 1e3;
        state.counters["pursuit_tick_pct"] = pursuit.meanTick() / TICK.toSecondsDouble() * 100.0;
        state.counters["pursuit_Bps_per_observer"] = pursuit.bytesPerSecond();
        state.counters["rest_tick_ms"] = rest.meanTick() * 1e3;
        state.counters["rest_tick_pct"] = rest.meanTick() / TICK.toSecondsDouble() * 100.0;
        state.counters["rest_Bps_per_observer"] = rest.bytesPerSecond();
        state.counters["subscription_bytes_per_observer"] = static_cast<double>(level.subscriptionBytesPerObserver());
    }
}

BENCHMARK(BM_LevelTick)
    ->ArgName("separation_pct")
    ->Arg(100)
    ->Arg(30)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
