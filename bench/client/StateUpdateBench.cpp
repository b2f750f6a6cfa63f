// The contract's batch reader and the level observer's `u`, each against a hand-written unpacker
// of the same bytes into plain structures (BatchUnpacker.h): what Ice's stream machinery, the
// reader and the observer add to decoding the bytes themselves.
//
//   BM_BatchReaderAgainstUnpacker  a batch of 60 monster moves as the level server writes them
//                             while its monsters pursue (short ids as its id generator makes them,
//                             no ride object): readStateUpdateBatch against the unpacker, each
//                             handing every decoded move to a visitor that sums its fields.
//                             Counters: the median processor time of a batch of each and their
//                             ratio (goal: at most 3).
//   BM_ObserverAgainstUnpacker  a 60-entry batch as the level server writes it for one tick of a busy
//                             fight: 40 moves of characters and monsters, 16 health changes, two
//                             performed actions of three hit results each (with a knockback
//                             effect) and two entity effects added. `u` decodes it into state
//                             change records and hands each to an implementation that keeps every
//                             record; the baseline is the unpacker decoding the same bytes, and
//                             readStateUpdateBatch decoding them for a visitor that counts is timed
//                             beside both. Both run on a communicator with the client's effect
//                             factory installed.
//                             Counters: the median processor time of a batch of each; `ratio`
//                             is `u` over the unpacker, `reader_ratio` the reader over the
//                             unpacker and `over_reader` `u` over the reader (goal: at most 1.3).
//
// Before timing, each benchmark checks that the unpacker and the reader decode the batch to the
// same values, so that the baseline does all the work the reader does. Every decoder here runs on
// the benchmark's thread alone, so each is timed by that thread's processor time: a machine whose
// other work takes the core away mid-turn then stretches neither side, where wall time put a
// turn's preemption into one side only.
#include "contract/LevelObserverI.h"
#include "contract/ObjectFactoryI.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/ObjectAdapter.h>

#include "BatchUnpacker.h"
#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

namespace {

using namespace GameContract;

// The calling thread's processor time, as a clock.
struct Clock {
    typedef std::chrono::nanoseconds duration;
    typedef duration::rep rep;
    typedef duration::period period;
    typedef std::chrono::time_point<Clock> time_point;
    static const bool is_steady = true;
    static time_point now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<rep>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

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

// Counts the entries the reader hands over.
struct Counter {
    template <class T>
    void operator()(StateActionCode, const T&) {
        ++entries;
    }
    long entries = 0;
};

// Sums the fields of each monster move, from the reader or the unpacker, so that neither decode
// can be left out.
struct MoveSum {
    template <class Move>
    void add(const Move& m) {
        sum += m.x + m.z + m.direction + m.speed + m.maxDistance + static_cast<long>(m.type) +
               static_cast<long>(m.id.size() + m.rideObjectId.size());
    }
    void operator()(StateActionCode, const SAMonsterMoved& m) { add(m); }
    template <class T>
    void operator()(StateActionCode, const T&) {}
    void operator()(const unpacker::MonsterMove& m) { add(m); }
    long sum = 0;
};

typedef std::pair<const Ice::Byte*, const Ice::Byte*> Bytes;

// 60 monster moves of a pursuit tick: short ids, as the level's id generator makes them, and no
// ride object.
Ice::ByteSeq monsterMoves(const Ice::CommunicatorPtr& communicator) {
    StateUpdateBatchWriter writer(communicator);
    for (int i = 0; i < 60; ++i) {
        SAMonsterMoved m;
        m.id = std::to_string(40 + i * 7);
        m.x = packCoordinate(0.5f * i - 12.0f);
        m.z = packCoordinate(20.0f - 0.25f * i);
        m.direction = static_cast<Ice::Byte>(i * 4);
        m.speed = packRate(4.0f + (i % 3));
        m.maxDistance = packRate(6.0f);
        m.type = i % 5 ? WALK : RUN;
        writer.add(m);
    }
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    return bytes;
}

// The values of one decoded entry, whichever decoder made it, as text: the two decoders agree
// when their texts do.
std::string text(const Vector& v) { return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z); }
std::string text(const unpacker::Vector& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}
template <class Move>
std::string monsterMoveText(const Move& m) {
    return "monster moved " + m.id + " " + std::to_string(m.x) + " " + std::to_string(m.z) + " " +
           std::to_string(m.direction) + " " + std::to_string(m.speed) + " " + std::to_string(m.maxDistance) + " " +
           std::to_string(static_cast<int>(m.type)) + " '" + m.rideObjectId + "'";
}
template <class Move>
std::string moveText(const Move& m) {
    return "moved " + m.id + " " + std::to_string(m.x) + " " + std::to_string(m.z) + " " +
           std::to_string(m.direction) + " " + std::to_string(m.speed) + " " +
           std::to_string(static_cast<int>(m.type)) + " '" + m.rideObjectId + "'";
}
template <class Health>
std::string healthText(const Health& h) {
    return "health " + h.id + " " + std::to_string(h.health) + " " + h.sourceId;
}
std::string effectText(int compactId, const std::string& id, const std::string& source, const std::string& cgo,
                       const std::string& rest) {
    return "effect " + std::to_string(compactId) + " " + id + " " + source + " " + cgo + " " + rest;
}
std::string text(const EntityEffectPtr& e) {
    if (KnockBackEffectPtr k = KnockBackEffectPtr::dynamicCast(e))
        return effectText(140, k->id, k->source, k->cgo,
                          text(k->position) + " " + std::to_string(k->travelTime) + " " + std::to_string(k->duration) +
                              " " + std::to_string(k->damage) + " " + std::to_string(k->died) + " " +
                              std::to_string(k->extraFlag) + " " + k->label);
    if (DurationEffectPtr d = DurationEffectPtr::dynamicCast(e))
        return effectText(144, d->id, d->source, d->cgo, std::to_string(d->duration));
    return "another effect";
}
std::string text(const unpacker::Effect& e) {
    if (e.compactId == 140)
        return effectText(140, e.id, e.source, e.cgo,
                          text(e.position) + " " + std::to_string(e.travelTime) + " " + std::to_string(e.duration) +
                              " " + std::to_string(e.damage) + " " + std::to_string(e.died) + " " +
                              std::to_string(e.extraFlag) + " " + e.label);
    return effectText(e.compactId, e.id, e.source, e.cgo, std::to_string(e.duration));
}
template <class Effects>
std::string effectsText(const Effects& effects) {
    std::string t = "[";
    for (const auto& e : effects) t += text(e) + ";";
    return t + "]";
}
std::string hitText(const std::string& id, int strikeNum, int damage, bool needHitConfirm, const std::string& resultId,
                    bool splash, bool resisted, bool interruptAbility, bool died, const std::string& effects) {
    return "hit " + id + " " + std::to_string(strikeNum) + " " + std::to_string(damage) + " " +
           std::to_string(needHitConfirm) + " " + resultId + " " + std::to_string(splash) + std::to_string(resisted) +
           std::to_string(interruptAbility) + std::to_string(died) + " " + effects;
}
std::string text(const ActionResultPtr& r) {
    HitResultPtr h = HitResultPtr::dynamicCast(r);
    if (!h || h->lootList) return "another result";
    return hitText(h->id, h->strikeNum ? *h->strikeNum : 0, h->damage, h->needHitConfirm ? *h->needHitConfirm : true,
                   h->resultId ? *h->resultId : "", h->splash && *h->splash, h->resisted && *h->resisted,
                   h->interruptAbility && *h->interruptAbility, h->died && *h->died,
                   h->effects ? effectsText(*h->effects) : "[]");
}
std::string text(const unpacker::Hit& h) {
    return hitText(h.id, h.strikeNum, h.damage, h.needHitConfirm, h.resultId, h.splash, h.resisted,
                   h.interruptAbility, h.died, effectsText(h.effects));
}
template <class Action>
std::string actionText(const Action& a) {
    std::string t = "action " + a.actorId + " " + text(a.position) + " " + std::to_string(a.abilityIndex) + " " +
                    text(a.targetPosition) + " " + a.variation + " " + std::to_string(a.destroyActor) + " " +
                    a.targetId + " [";
    for (const auto& r : a.effects) t += text(r) + ";";
    return t + "]";
}

// Every entry's text, from the reader.
struct ReaderTexts {
    void operator()(StateActionCode, const SAMonsterMoved& m) { texts.push_back(monsterMoveText(m)); }
    void operator()(StateActionCode, const SAMoved& m) { texts.push_back(moveText(m)); }
    void operator()(StateActionCode, const SASetCurrentHealth& h) { texts.push_back(healthText(h)); }
    void operator()(StateActionCode, const SAActionPerformed& a) { texts.push_back(actionText(a)); }
    void operator()(StateActionCode, const SAAddEntityEffects& e) {
        texts.push_back("added " + e.entityId + " " + effectsText(e.effects));
    }
    template <class T>
    void operator()(StateActionCode code, const T&) {
        texts.push_back("code " + std::to_string(code));
    }
    std::vector<std::string> texts;
};

// Every entry's text, from the unpacker.
struct UnpackerTexts {
    void operator()(const unpacker::MonsterMove& m) { texts.push_back(monsterMoveText(m)); }
    void operator()(const unpacker::Move& m) { texts.push_back(moveText(m)); }
    void operator()(const unpacker::CurrentHealth& h) { texts.push_back(healthText(h)); }
    void operator()(const unpacker::ActionPerformed& a) { texts.push_back(actionText(a)); }
    void operator()(const unpacker::AddedEffects& e) { texts.push_back("added " + e.entityId + " " + effectsText(e.effects)); }
    std::vector<std::string> texts;
};

// Empty when the two decoders agree on the batch; otherwise the first difference.
std::string disagreement(const Ice::CommunicatorPtr& communicator, const Ice::ByteSeq& bytes, bool monsterMovesOnly) {
    const Bytes range(bytes.data(), bytes.data() + bytes.size());
    ReaderTexts read;
    readStateUpdateBatch(communicator, range, read);
    UnpackerTexts unpacked;
    if (monsterMovesOnly)
        unpacker::unpackMonsterMoves(range.first, range.second, unpacked);
    else
        unpacker::unpackBatch(range.first, range.second, unpacked);
    if (read.texts.size() != unpacked.texts.size())
        return std::to_string(read.texts.size()) + " entries read, " + std::to_string(unpacked.texts.size()) +
               " unpacked";
    for (std::size_t i = 0; i < read.texts.size(); ++i)
        if (read.texts[i] != unpacked.texts[i]) return "entry " + std::to_string(i) + ": " + read.texts[i] + " | " + unpacked.texts[i];
    return std::string();
}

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

void BM_BatchReaderAgainstUnpacker(benchmark::State& state) {
    Ice::CommunicatorPtr communicator = Ice::initialize(Ice::InitializationData());
    const Ice::ByteSeq bytes = monsterMoves(communicator);
    const Bytes range(bytes.data(), bytes.data() + bytes.size());
    const std::string differs = disagreement(communicator, bytes, true);
    if (!differs.empty()) {
        state.SkipWithError(("the unpacker and the reader disagree: " + differs).c_str());
        communicator->destroy();
        return;
    }
    const int batches = 200;
    std::vector<double> readerSeconds, unpackerSeconds;
    bool readerFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            MoveSum sum;
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == readerFirst) {
                for (int i = 0; i < batches; ++i) readStateUpdateBatch(communicator, range, sum);
                readerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            } else {
                for (int i = 0; i < batches; ++i) unpacker::unpackMonsterMoves(range.first, range.second, sum);
                unpackerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            }
            benchmark::DoNotOptimize(sum.sum);
        }
        readerFirst = !readerFirst;
    }
    const double reader = median(readerSeconds);
    const double unpacked = median(unpackerSeconds);
    state.counters["reader_us"] = reader * 1e6;
    state.counters["unpacker_us"] = unpacked * 1e6;
    state.counters["ratio"] = reader / unpacked;
    state.counters["batch_bytes"] = static_cast<double>(bytes.size());
    communicator->destroy();
}
BENCHMARK(BM_BatchReaderAgainstUnpacker)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ObserverAgainstUnpacker(benchmark::State& state) {
    Ice::CommunicatorPtr communicator = Ice::initialize(Ice::InitializationData());
    GameClient::ObjectFactoryIPtr factory(new GameClient::ObjectFactoryI);
    factory->install(communicator);
    Ice::Current current;
    current.adapter = communicator->createObjectAdapter("");
    const Ice::ByteSeq bytes = busyTick(communicator);
    const Bytes range(bytes.data(), bytes.data() + bytes.size());
    const std::string differs = disagreement(communicator, bytes, false);
    if (!differs.empty()) {
        state.SkipWithError(("the unpacker and the reader disagree: " + differs).c_str());
        communicator->destroy();
        return;
    }

    KeepingImpl* impl = new KeepingImpl;
    GameClient::LevelObserverIPtr observer(
        new GameClient::LevelObserverI(nullptr, nullptr, "s:1", std::unique_ptr<GameClient::LevelObserverImpl>(impl)));
    const int batches = 200;
    std::vector<double> observerSeconds, readerSeconds, unpackerSeconds;
    int first = 0; // which of the three goes first, in turn
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (first + turn) % 3;
            Counter counted;
            long unpacked = 0;
            const Clock::time_point start = Clock::now();
            if (which == 0) {
                for (int i = 0; i < batches; ++i) {
                    observer->u(range, current);
                    impl->kept.clear();
                }
                observerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            } else if (which == 1) {
                for (int i = 0; i < batches; ++i) readStateUpdateBatch(communicator, range, counted);
                readerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            } else {
                for (int i = 0; i < batches; ++i)
                    unpacker::unpackBatch(range.first, range.second, [&](const auto&) { ++unpacked; });
                unpackerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batches);
            }
            benchmark::DoNotOptimize(counted.entries);
            benchmark::DoNotOptimize(unpacked);
        }
        first = (first + 1) % 3;
    }
    const double u = median(observerSeconds);
    const double reader = median(readerSeconds);
    const double unpacked = median(unpackerSeconds);
    state.counters["observer_us"] = u * 1e6;
    state.counters["reader_us"] = reader * 1e6;
    state.counters["unpacker_us"] = unpacked * 1e6;
    state.counters["ratio"] = u / unpacked;
    state.counters["reader_ratio"] = reader / unpacked;
    state.counters["over_reader"] = u / reader;
    state.counters["batch_bytes"] = static_cast<double>(bytes.size());
    observer = nullptr;
    communicator->destroy();
}
BENCHMARK(BM_ObserverAgainstUnpacker)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
