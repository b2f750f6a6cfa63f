// The baseline of the batch benchmarks: a hand-written unpacker of the bytes of a `u` batch
// (the Ice 1.1 encoding the level server writes) into plain structures, with no Ice stream, no
// class factories and no counted handles. It reads every field the contract's reader reads and
// checks every count and size against the bytes left, as the reader does, so the ratio of the two
// is what Ice's stream machinery and the reader add to the decoding itself.
//
// It knows the entries the benchmarks' batches hold (MOVED, MONSTER_MOVED, SET_CURRENT_HEALTH,
// ACTION_PERFORMED with hit results, ADD_ENTITY_EFFECTS) and the class instances inside them
// (hit results, knock-back and duration effects) in the compact format, each instance written
// inline where it is referenced; anything else throws std::runtime_error, so a benchmark whose
// batch it cannot read fails instead of comparing against less work.
//
// Wire forms (Ice encoding 1.1):
//   size        one byte 0..254, or 255 then an int
//   string      size, then the bytes
//   enumerator  a size
//   instance    size 1 (0 is null, above 1 a reference to an earlier instance), then its slices,
//               the most derived first: a flags byte (bits 0-1 the type id's kind, 3 = compact id
//               as a size; 0x04 optional members follow; 0x08 indirection table; 0x10 slice
//               size; 0x20 last slice), the members, then the optional members as
//               (tag << 3 | format) bytes ending with 0xff
#ifndef THQ_BENCH_CLIENT_BATCHUNPACKER_H
#define THQ_BENCH_CLIENT_BATCHUNPACKER_H

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace unpacker {

struct Vector {
    std::int16_t x = 0, y = 0, z = 0;
};

struct MonsterMove {
    std::string id;
    std::int16_t x = 0, z = 0;
    std::uint8_t direction = 0, speed = 0, maxDistance = 0;
    std::int32_t type = 0;
    std::string rideObjectId;
};

struct Move {
    std::string id;
    std::int16_t x = 0, z = 0;
    std::uint8_t direction = 0, speed = 0;
    std::int32_t type = 0;
    std::string rideObjectId;
};

struct CurrentHealth {
    std::string id;
    std::int32_t health = 0;
    std::string sourceId;
};

// An entity effect: the base members, and those of the two kinds the batches carry.
struct Effect {
    std::int32_t compactId = 0; // 140 knock-back, 144 duration
    std::string id, source, cgo;
    Vector position;
    std::uint8_t travelTime = 0, duration = 0;
    std::int32_t damage = 0;
    bool died = false, extraFlag = false;
    std::string label;
};

struct Hit {
    std::string id;
    std::uint8_t strikeNum = 0;
    std::int32_t damage = 0;
    bool needHitConfirm = true, splash = false, resisted = false, interruptAbility = false, died = false;
    std::string resultId;
    std::vector<Effect> effects;
};

struct ActionPerformed {
    std::string actorId;
    Vector position;
    std::uint8_t abilityIndex = 0;
    Vector targetPosition;
    std::string variation;
    bool destroyActor = false;
    std::string targetId;
    std::vector<Hit> effects;
};

struct AddedEffects {
    std::string entityId;
    std::vector<Effect> effects;
};

// The codes of the entries above (StateActionCode).
enum Code : std::uint8_t {
    kSetCurrentHealth = 14,
    kMoved = 17,
    kMonsterMoved = 19,
    kActionPerformed = 25,
    kAddEntityEffects = 29,
};

class Cursor {
public:
    Cursor(const std::uint8_t* at, const std::uint8_t* end) : m_at(at), m_end(end) {}

    std::size_t left() const { return static_cast<std::size_t>(m_end - m_at); }

    std::uint8_t byte() {
        need(1);
        return *m_at++;
    }
    bool boolean() { return byte() != 0; }
    std::int16_t int16() {
        need(2);
        std::int16_t v;
        std::memcpy(&v, m_at, 2); // little-endian, as the machine
        m_at += 2;
        return v;
    }
    std::int32_t int32() {
        need(4);
        std::int32_t v;
        std::memcpy(&v, m_at, 4);
        m_at += 4;
        return v;
    }
    std::int32_t size() {
        const std::uint8_t b = byte();
        if (b != 255) return b;
        const std::int32_t v = int32();
        if (v < 0) fail("negative size");
        return v;
    }
    void string(std::string& s) {
        const std::int32_t n = size();
        need(static_cast<std::size_t>(n));
        s.assign(reinterpret_cast<const char*>(m_at), static_cast<std::size_t>(n));
        m_at += n;
    }
    std::int32_t enumerator(std::int32_t max) {
        const std::int32_t v = size();
        if (v > max) fail("enumerator out of range");
        return v;
    }
    void vector(Vector& v) {
        v.x = int16();
        v.y = int16();
        v.z = int16();
    }
    // A count of elements of at least `minBytes` each, checked against the bytes left.
    std::int32_t count(std::size_t minBytes) {
        const std::int32_t n = size();
        if (static_cast<std::size_t>(n) * minBytes > left()) fail("count beyond the bytes");
        return n;
    }
    void skip(std::size_t n) {
        need(n);
        m_at += n;
    }

    [[noreturn]] static void fail(const char* what) { throw std::runtime_error(std::string("unpacker: ") + what); }

private:
    void need(std::size_t n) const {
        if (left() < n) fail("read past the end");
    }

    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
};

const std::uint8_t kHasCompactId = 3, kHasOptionals = 0x04, kHasIndirections = 0x08, kHasSliceSize = 0x10,
                   kLastSlice = 0x20, kOptionalsEnd = 0xff;
const std::int32_t kMaxMovementType = 6;

// A slice's flags byte, refusing the forms the compact writer never uses.
inline std::uint8_t sliceFlags(Cursor& in) {
    const std::uint8_t flags = in.byte();
    if (flags & (kHasIndirections | kHasSliceSize)) Cursor::fail("sliced format");
    return flags;
}

// An instance marker: only instances written inline where they are referenced.
inline void instanceMarker(Cursor& in) {
    if (in.size() != 1) Cursor::fail("null or shared instance");
}

// The optional members of a slice: (tag, format) headers until the end marker.
template <class Member>
void optionals(Cursor& in, std::uint8_t flags, Member&& member) {
    if (!(flags & kHasOptionals)) return;
    for (;;) {
        const std::uint8_t header = in.byte();
        if (header == kOptionalsEnd) return;
        const int tag = header >> 3, format = header & 7;
        if (tag == 30) Cursor::fail("long tag");
        member(tag, format);
    }
}

inline void effect(Cursor& in, Effect& e) {
    instanceMarker(in);
    std::uint8_t flags = sliceFlags(in);
    if ((flags & 3) != kHasCompactId) Cursor::fail("effect without a compact id");
    e.compactId = in.size();
    if (e.compactId == 140) { // KnockBackEffect
        in.vector(e.position);
        e.travelTime = in.byte();
        e.duration = in.byte();
        e.damage = in.int32();
        e.died = in.boolean();
        e.extraFlag = in.boolean();
        in.string(e.label);
    } else if (e.compactId == 144) { // DurationEffect
        e.duration = in.byte();
    } else {
        Cursor::fail("an effect of another kind");
    }
    optionals(in, flags, [](int, int) { Cursor::fail("optional effect member"); });
    if (flags & kLastSlice) Cursor::fail("effect without its base slice");
    flags = sliceFlags(in); // EntityEffect
    in.string(e.id);
    in.string(e.source);
    in.string(e.cgo);
    optionals(in, flags, [](int, int) { Cursor::fail("optional effect member"); });
    if (!(flags & kLastSlice)) Cursor::fail("effect with more slices");
}

inline void effects(Cursor& in, std::vector<Effect>& out) {
    out.resize(static_cast<std::size_t>(in.count(1)));
    for (Effect& e : out) effect(in, e);
}

inline void hit(Cursor& in, Hit& h) {
    instanceMarker(in);
    std::uint8_t flags = sliceFlags(in);
    if ((flags & 3) != kHasCompactId || in.size() != 125) Cursor::fail("a result other than a hit");
    h.damage = in.int32();
    optionals(in, flags, [&](int tag, int format) {
        switch (tag) {
        case 2: h.needHitConfirm = in.boolean(); break;
        case 3: in.string(h.resultId); break;
        case 4: h.splash = in.boolean(); break;
        case 5: h.resisted = in.boolean(); break;
        case 6:
            if (format != 6) Cursor::fail("effects not framed by their size");
            in.int32();
            effects(in, h.effects);
            break;
        case 8: h.interruptAbility = in.boolean(); break;
        case 11: h.died = in.boolean(); break;
        default: Cursor::fail("an optional hit member the unpacker does not read");
        }
    });
    if (flags & kLastSlice) Cursor::fail("hit without its base slice");
    flags = sliceFlags(in); // ActionResult
    in.string(h.id);
    optionals(in, flags, [&](int tag, int) {
        if (tag != 1) Cursor::fail("an optional result member the unpacker does not read");
        h.strikeNum = in.byte();
    });
    if (!(flags & kLastSlice)) Cursor::fail("hit with more slices");
}

inline void monsterMove(Cursor& in, MonsterMove& m) {
    in.string(m.id);
    m.x = in.int16();
    m.z = in.int16();
    m.direction = in.byte();
    m.speed = in.byte();
    m.maxDistance = in.byte();
    m.type = in.enumerator(kMaxMovementType);
    in.string(m.rideObjectId);
}

inline void move(Cursor& in, Move& m) {
    in.string(m.id);
    m.x = in.int16();
    m.z = in.int16();
    m.direction = in.byte();
    m.speed = in.byte();
    m.type = in.enumerator(kMaxMovementType);
    in.string(m.rideObjectId);
}

inline void currentHealth(Cursor& in, CurrentHealth& h) {
    in.string(h.id);
    h.health = in.int32();
    in.string(h.sourceId);
}

inline void actionPerformed(Cursor& in, ActionPerformed& a) {
    in.string(a.actorId);
    in.vector(a.position);
    a.abilityIndex = in.byte();
    in.vector(a.targetPosition);
    in.string(a.variation);
    a.destroyActor = in.boolean();
    in.string(a.targetId);
    a.effects.resize(static_cast<std::size_t>(in.count(1)));
    for (Hit& h : a.effects) hit(in, h);
}

inline void addedEffects(Cursor& in, AddedEffects& e) {
    in.string(e.entityId);
    effects(in, e.effects);
}

// The batch's count, checked as the reader checks it: every entry takes at least its code byte.
inline std::int32_t batchCount(Cursor& in) {
    const std::int32_t count = in.int32();
    if (count < 0 || static_cast<std::size_t>(count) > in.left()) Cursor::fail("count does not fit the batch");
    return count;
}

// A batch of monster moves only, decoded whole, then each handed to visit(move) in order.
template <class Visit>
void unpackMonsterMoves(const std::uint8_t* begin, const std::uint8_t* end, Visit&& visit) {
    Cursor in(begin, end);
    std::vector<MonsterMove> moves(static_cast<std::size_t>(batchCount(in)));
    for (MonsterMove& m : moves) {
        if (in.enumerator(53) != kMonsterMoved) Cursor::fail("an entry other than a monster move");
        monsterMove(in, m);
    }
    for (const MonsterMove& m : moves) visit(m);
}

// A batch of the five kinds above, decoded whole into one list per kind, each reserved for the
// whole batch so that no entry moves (and the order of the entries), then each handed to
// visit(entry) in batch order.
struct Batch {
    std::vector<std::uint8_t> order;
    std::vector<MonsterMove> monsterMoves;
    std::vector<Move> moves;
    std::vector<CurrentHealth> health;
    std::vector<ActionPerformed> actions;
    std::vector<AddedEffects> addedEffects;
};

template <class Visit>
void unpackBatch(const std::uint8_t* begin, const std::uint8_t* end, Visit&& visit) {
    Cursor in(begin, end);
    Batch batch;
    const std::size_t count = static_cast<std::size_t>(batchCount(in));
    batch.order.reserve(count);
    batch.monsterMoves.reserve(count);
    batch.moves.reserve(count);
    batch.health.reserve(count);
    batch.actions.reserve(count);
    batch.addedEffects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t code = static_cast<std::uint8_t>(in.enumerator(53));
        batch.order.push_back(code);
        switch (code) {
        case kMonsterMoved: batch.monsterMoves.emplace_back(); monsterMove(in, batch.monsterMoves.back()); break;
        case kMoved: batch.moves.emplace_back(); move(in, batch.moves.back()); break;
        case kSetCurrentHealth: batch.health.emplace_back(); currentHealth(in, batch.health.back()); break;
        case kActionPerformed: batch.actions.emplace_back(); actionPerformed(in, batch.actions.back()); break;
        case kAddEntityEffects: batch.addedEffects.emplace_back(); addedEffects(in, batch.addedEffects.back()); break;
        default: Cursor::fail("an entry the unpacker does not read");
        }
    }
    std::size_t next[32] = {};
    for (std::uint8_t code : batch.order) {
        switch (code) {
        case kMonsterMoved: visit(batch.monsterMoves[next[0]++]); break;
        case kMoved: visit(batch.moves[next[1]++]); break;
        case kSetCurrentHealth: visit(batch.health[next[2]++]); break;
        case kActionPerformed: visit(batch.actions[next[3]++]); break;
        case kAddEntityEffects: visit(batch.addedEffects[next[4]++]); break;
        }
    }
}

} // namespace unpacker

#endif
