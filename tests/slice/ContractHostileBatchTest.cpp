// State-update batches crafted against the reader: class references that name an instance of a
// later entry, and sequence counts that overflow Ice's size check. Each must be refused or read
// cleanly (under AddressSanitizer too) and never allocate the gigabytes a wrapped count asks for.
#include "ContractTestStreams.h"
#include "support/AddressSpaceLimit.h"

#include <GameContract/StateUpdateBatch.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GameContract;
using contracttest::hex;

namespace {

class HostileBatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::limitAddressSpace();
        communicator = contracttest::makeCommunicator();
    }
    static void TearDownTestSuite() {
        communicator->destroy();
        communicator = 0;
    }

    static std::pair<const Ice::Byte*, const Ice::Byte*> range(const Ice::ByteSeq& bytes) {
        return std::make_pair(bytes.data(), bytes.data() + bytes.size());
    }

    // count, then the entries' bytes
    static Ice::ByteSeq batch(Ice::Int count, const std::vector<Ice::ByteSeq>& entries) {
        Ice::ByteSeq bytes = {static_cast<Ice::Byte>(count), 0, 0, 0};
        for (const Ice::ByteSeq& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
        return bytes;
    }

    // The one entry of a writer's batch: ADD_ENTITY_EFFECTS for "hero1" with one effect inline.
    static Ice::ByteSeq effectEntry() {
        SAAddEntityEffects added;
        added.entityId = "hero1";
        added.effects.push_back(new DurationEffect("fx2", "hero1", "entityfx.glow", 30));
        StateUpdateBatchWriter writer(communicator);
        writer.add(added);
        Ice::ByteSeq bytes;
        writer.finish(bytes);
        return Ice::ByteSeq(bytes.begin() + 4, bytes.end());
    }

    static Ice::CommunicatorPtr communicator;
};
Ice::CommunicatorPtr HostileBatch::communicator;

struct Collect {
    void operator()(StateActionCode code, const SAAddEntityEffects& a) {
        codes.push_back(code);
        entityEffects.push_back(a);
    }
    template <class T>
    void operator()(StateActionCode code, const T&) {
        codes.push_back(code);
    }
    std::vector<int> codes;
    std::vector<SAAddEntityEffects> entityEffects;
};

// Every code in order, the moves' ids and the added effects; codes without a structure too.
struct CollectAll {
    void operator()(StateActionCode code, const SAAddEntityEffects& a) {
        codes.push_back(code);
        entityEffects.push_back(a);
    }
    void operator()(StateActionCode code, const SAMonsterMoved& m) {
        codes.push_back(code);
        moved.push_back(m.id);
    }
    template <class T>
    void operator()(StateActionCode code, const T&) {
        codes.push_back(code);
    }
    void operator()(StateActionCode code) { codes.push_back(code); }
    std::vector<int> codes;
    std::vector<SAAddEntityEffects> entityEffects;
    std::vector<std::string> moved;
};

// ADD_ENTITY_EFFECTS for "" whose one effect is instance 1 (reference index 2), not carried here.
const Ice::ByteSeq kForwardReference = {ADD_ENTITY_EFFECTS, 0x00, 0x01, 0x02};

TEST_F(HostileBatch, ReferenceToAnInstanceOfALaterEntry) {
    // The reference is resolved once the later entry carries the instance: the first entry is
    // still alive then, and both entries hold the one instance.
    Collect c;
    readStateUpdateBatch(communicator, range(batch(2, {kForwardReference, effectEntry()})), c);
    const std::vector<int> codes = {ADD_ENTITY_EFFECTS, ADD_ENTITY_EFFECTS};
    ASSERT_EQ(codes, c.codes);
    ASSERT_EQ(1u, c.entityEffects[0].effects.size());
    DurationEffectPtr forward = DurationEffectPtr::dynamicCast(c.entityEffects[0].effects[0]);
    ASSERT_TRUE(forward);
    EXPECT_EQ(30, forward->duration);
    EXPECT_EQ(forward.get(), c.entityEffects[1].effects[0].get());

    // The reported fault: the later entry carries a level effect, which is no entity effect.
    const Ice::ByteSeq reported = {0x02, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x01, 0x02, 0x1c, 0x01, 0x01,
                                   0x23, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Collect none;
    EXPECT_THROW(readStateUpdateBatch(communicator, range(reported), none), Ice::UnexpectedObjectException);
    EXPECT_TRUE(none.codes.empty()) << "nothing of a refused batch is visited";

    // An instance that never arrives leaves the reference null.
    Collect dangling;
    readStateUpdateBatch(communicator, range(batch(1, {kForwardReference})), dangling);
    ASSERT_EQ(1u, dangling.entityEffects.size());
    ASSERT_EQ(1u, dangling.entityEffects[0].effects.size());
    EXPECT_FALSE(dangling.entityEffects[0].effects[0]);
}

// A long batch, whose entries take far more room than a busy tick's: the first entry names the
// instance that the last one carries, with hundreds of moves and entries without a structure
// between them. The reference is still resolved into the first entry; cut short at its very end,
// the same batch is refused before anything of it is visited.
TEST_F(HostileBatch, LongBatchResolvesAForwardReferenceOrIsRefusedWhole) {
    // Codes without a structure travel alone, which the writer never sends: they go in between
    // the writer's runs of moves.
    const int moves = 600, run = 50;
    std::vector<int> expected = {ADD_ENTITY_EFFECTS};
    Ice::ByteSeq entries = kForwardReference;
    for (int first = 0; first < moves; first += run) {
        StateUpdateBatchWriter writer(communicator);
        for (int i = first; i < first + run; ++i) {
            SAMonsterMoved m;
            m.id = "monster.wolf." + std::to_string(i);
            m.rideObjectId = i % 3 ? "" : "raft.with.a.name.longer.than.a.short.string." + std::to_string(i);
            writer.add(m);
            expected.push_back(MONSTER_MOVED);
        }
        Ice::ByteSeq written;
        writer.finish(written);
        entries.insert(entries.end(), written.begin() + 4, written.end());
        entries.push_back(SET_RELICS);
        expected.push_back(SET_RELICS);
    }
    const Ice::ByteSeq last = effectEntry();
    entries.insert(entries.end(), last.begin(), last.end());
    expected.push_back(ADD_ENTITY_EFFECTS);
    const Ice::Int count = static_cast<Ice::Int>(expected.size());
    Ice::ByteSeq bytes(reinterpret_cast<const Ice::Byte*>(&count), reinterpret_cast<const Ice::Byte*>(&count) + 4);
    bytes.insert(bytes.end(), entries.begin(), entries.end());

    CollectAll read;
    readStateUpdateBatch(communicator, range(bytes), read);
    ASSERT_EQ(expected, read.codes);
    ASSERT_EQ(static_cast<size_t>(moves), read.moved.size());
    EXPECT_EQ("monster.wolf.599", read.moved.back());
    ASSERT_EQ(2u, read.entityEffects.size());
    ASSERT_EQ(1u, read.entityEffects[0].effects.size());
    DurationEffectPtr forward = DurationEffectPtr::dynamicCast(read.entityEffects[0].effects[0]);
    ASSERT_TRUE(forward) << "the first entry's reference was not filled in";
    EXPECT_EQ(30, forward->duration);
    EXPECT_EQ(forward.get(), read.entityEffects[1].effects[0].get());

    CollectAll refused;
    const Ice::ByteSeq cut(bytes.begin(), bytes.end() - 1);
    EXPECT_THROW(readStateUpdateBatch(communicator, range(cut), refused), Ice::UnmarshalOutOfBoundsException);
    EXPECT_TRUE(refused.codes.empty()) << "nothing of a refused batch is visited";
}

TEST_F(HostileBatch, ReferenceBackToAnInstanceAlreadyRead) {
    Collect c;
    readStateUpdateBatch(communicator, range(batch(2, {effectEntry(), kForwardReference})), c);
    ASSERT_EQ(2u, c.entityEffects.size());
    ASSERT_TRUE(DurationEffectPtr::dynamicCast(c.entityEffects[0].effects[0]));
    EXPECT_EQ(c.entityEffects[0].effects[0].get(), c.entityEffects[1].effects[0].get());
}

// Counts whose byte size wraps Ice 3.7.8's 32-bit sum back into range; the corrected check
// (slice/ice/ReadAndCheckSeqSize.cpp) refuses them before the reader allocates.
TEST_F(HostileBatch, SequenceCountsThatOverflowTheSizeCheck) {
    struct Case {
        const char* what;
        Ice::ByteSeq bytes;
    };
    const Case cases[] = {
        // ADD_POLYGON_AURA, ids "" "", 0x2aaaaaab points of 6 bytes: 2 after wrapping, 4 GB read.
        {"polygon aura points", {0x01, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0xff, 0xab, 0xaa, 0xaa, 0x2a, 0x00, 0x00}},
        // ADD_LEVEL_EFFECTS with 0x7fffffff effects of at least one byte: within the stream's
        // int arithmetic only when added to the batch's own position.
        {"level effects", {0x01, 0x00, 0x00, 0x00, 0x1c, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x01}},
    };
    for (const Case& c : cases) {
        Collect collected;
        EXPECT_THROW(readStateUpdateBatch(communicator, range(c.bytes), collected), Ice::UnmarshalOutOfBoundsException)
            << c.what << ": " << hex(c.bytes);
    }
}

// An entity effect of unknown compact id 112 that announces optional members in a slice of 4 bytes:
// Ice 3.7.8 skips it and failed with std::length_error.
TEST_F(HostileBatch, SkippedSliceTooShortForItsOptionalMembersIsMalformed) {
    const Ice::ByteSeq bytes = {0x01, 0x00, 0x00, 0x00, ADD_ENTITY_EFFECTS, 0x00, 0x01, 0x01, 0x37, 0x70, 0x04, 0x00, 0x00, 0x00};
    Collect collected;
    EXPECT_THROW(readStateUpdateBatch(communicator, range(bytes), collected), Ice::MarshalException);
}

} // namespace
