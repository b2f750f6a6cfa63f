// The level observer's `u` on one busy tick's batch, against the contract's batch reader alone.
//
//   BM_ObserverAgainstReader  a 60-entry batch as the level server writes it for one tick of a busy
//                             fight: 40 moves of characters and monsters, 16 health changes, two
//                             performed actions of three hit results each (with a knockback
//                             effect) and two entity effects added. `u` decodes it into state
//                             change records and hands each to an implementation that keeps every
//                             record; the baseline is readStateUpdateBatch decoding the same bytes
//                             for a visitor that does nothing. Both run on a communicator with the
//                             client's effect factory installed.
//                             Counters: the median time of a batch of each and their ratio
//                             (goal: at most 1.3).
#include "contract/LevelObserverI.h"
#include "contract/ObjectFactoryI.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/ObjectAdapter.h>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace GameContract;
typedef std::chrono::steady_clock Clock;

// Keeps every record, as the level's handlers may.
class KeepingImpl : public GameClient::LevelObserverImpl {
public:
    KeepingImpl() : GameClient::LevelObserverImpl("s:1", nullptr, nullptr, nullptr) { kept.reserve(64); }
#define KEEP_RECORD(code, T) \
    void update(const eng::Handle<GameClient::StateChange<GameContract::T> >& change) override { kept.emplace_back(change); }
    GAMECONTRACT_STATE_ACTIONS(KEEP_RECORD)
#undef KEEP_RECORD
    std::vector<GameClient::AbstractStateChangePtr> kept;
};

struct NoVisitor {
    template <class T>
    void operator()(StateActionCode, const T&) const {}
};

Ice::ByteSeq busyTick(const Ice::CommunicatorPtr& communicator) {
    StateUpdateBatchWriter writer(communicator);
    for (int i = 0; i < 40; ++i) {
        if (i % 2) {
            SAMoved m;
            m.id = "character." + std::to_string(i);
            m.x = packCoordinate(10.0f + i);
            m.z = packCoordinate(-4.0f + i);
            m.direction = static_cast<Ice::Byte>(i * 6);
            m.speed = 60;
            m.type = RUN;
            writer.add(m);
        } else {
            SAMonsterMoved m;
            m.id = "monster.wolf." + std::to_string(i);
            m.x = packCoordinate(3.0f * i);
            m.z = packCoordinate(7.0f);
            m.direction = static_cast<Ice::Byte>(i * 5);
            m.speed = 40;
            m.maxDistance = 20;
            m.type = WALK;
            writer.add(m);
        }
    }
    for (int i = 0; i < 16; ++i) {
        SASetCurrentHealth h;
        h.id = "monster.wolf." + std::to_string(i * 2);
        h.health = 100 - i * 5;
        h.sourceId = "character.1";
        writer.add(h);
    }
    for (int a = 0; a < 2; ++a) {
        SAActionPerformed action;
        action.actorId = "character." + std::to_string(a * 2 + 1);
        action.position = packPosition(1.0f, 0.0f, 2.0f);
        action.abilityIndex = static_cast<Ice::Byte>(a);
        action.targetPosition = packPosition(5.0f, 0.0f, 5.0f);
        action.targetId = "monster.wolf.0";
        for (int h = 0; h < 3; ++h) {
            HitResultPtr hit = new HitResult;
            hit->id = "monster.wolf." + std::to_string(h * 2);
            hit->damage = 12 + h;
            hit->resultId = "hit." + std::to_string(a * 3 + h);
            KnockBackEffectPtr knock = new KnockBackEffect;
            knock->id = "knock." + std::to_string(a * 3 + h);
            knock->cgo = "\"entityfx.knockback\"";
            knock->position = packPosition(6.0f, 0.0f, 6.0f);
            knock->travelTime = 10;
            hit->effects = EntityEffectSeq(1, knock);
            action.effects.push_back(hit);
        }
        writer.add(action);
    }
    for (int e = 0; e < 2; ++e) {
        SAAddEntityEffects added;
        added.entityId = "character.1";
        added.effects.push_back(new DurationEffect("buff." + std::to_string(e), "character.1", "\"entityfx.buff\"", 60));
        writer.add(added);
    }
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    return bytes;
}

void BM_ObserverAgainstReader(benchmark::State& state) {
    Ice::CommunicatorPtr communicator = Ice::initialize(Ice::InitializationData());
    GameClient::ObjectFactoryIPtr factory(new GameClient::ObjectFactoryI);
    factory->install(communicator);
    Ice::Current current;
    current.adapter = communicator->createObjectAdapter("");
    const Ice::ByteSeq bytes = busyTick(communicator);
    const std::pair<const Ice::Byte*, const Ice::Byte*> range(bytes.data(), bytes.data() + bytes.size());

    KeepingImpl* impl = new KeepingImpl;
    GameClient::LevelObserverIPtr observer(
        new GameClient::LevelObserverI(nullptr, nullptr, "s:1", std::unique_ptr<GameClient::LevelObserverImpl>(impl)));
    const int batches = 200;
    std::vector<double> observerSeconds, readerSeconds;
    bool observerFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == observerFirst) {
                for (int i = 0; i < batches; ++i) {
                    observer->u(range, current);
                    impl->kept.clear();
                }
                observerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            } else {
                for (int i = 0; i < batches; ++i) readStateUpdateBatch(communicator, range, NoVisitor());
                readerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            }
        }
        observerFirst = !observerFirst;
    }
    const double u = median(observerSeconds);
    const double reader = median(readerSeconds);
    state.counters["observer_us"] = u * 1e6;
    state.counters["reader_us"] = reader * 1e6;
    state.counters["ratio"] = u / reader;
    state.counters["batch_bytes"] = static_cast<double>(bytes.size());
    observer = nullptr;
    communicator->destroy();
}
BENCHMARK(BM_ObserverAgainstReader)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
