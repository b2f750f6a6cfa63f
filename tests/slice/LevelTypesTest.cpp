// Wire form of the level contract's data classes and structures: golden bytes of a few
// values of each family, round trips of instances that hold other instances, and the
// readers' refusals.
#include "ContractTestStreams.h"

#include <GameContract/Defaults.h>
#include <GameContract/Level.h>
#include <GameContract/Packing.h>

#include <gtest/gtest.h>

#include <functional>

using namespace GameContract;
using contracttest::decode;
using contracttest::encode;
using contracttest::hex;
using contracttest::hexString;

namespace {

// These tests push level contract values through Ice streams and compare the bytes, the values
// read back or the exception raised. The fixture holds one communicator that the whole suite
// shares, and each test passes it to encode() and decode(), which also deal with class instances.
// Values come from small builders that give equal contents on each call, so a test can build the
// expected value afresh instead of keeping the one it sent. Optional members go through
// stripDefaults() before writing and applyDefaults() after reading. The later tests feed in wrong
// classes, enumerators and counts, and expect a refusal.
class LevelTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { communicator = contracttest::makeCommunicator(); }
    static void TearDownTestSuite() {
        // An Ice communicator has to be destroyed explicitly; dropping the last handle does not
        // shut it down. The order matters, since the handle is cleared right after.
        communicator->destroy();
        communicator = 0;
    }
    // Static because gtest builds a new fixture object for each test, while this has to outlive
    // them all.
    static Ice::CommunicatorPtr communicator;
};
Ice::CommunicatorPtr LevelTypes::communicator;

// Goes through packPosition(), so tests compare packed coordinates. A component of 0 packs to
// 0x8000 and is written low byte first as 00 80, six bytes for a whole vector.
Vector vec(float x, float y, float z) { return packPosition(x, y, z); }

// Fills a prop whose contents depend on the id alone, so prop("loot1") built again after a round
// trip must equal the one that was sent, member by member.
PropInfo prop(const std::string& id) {
    PropInfo p;
    p.id = id;
    p.goId = "prop.powerUp.health";
    p.quantity = 3;
    p.position = vec(1, 2, 3);
    p.scale = vec(1, 1, 1);
    p.orientation = 7;
    p.invisible = false;
    p.targetable = true;
    p.sourcePos = vec(-4, 0, 9); // carried although not used
    p.useSourcePos = false;
    return p;
}

// Returns a new instance on each call, always with the same contents. Tests send one and compare
// the result against another, or use it as an object of the wrong class.
KnockBackEffectPtr knockBack() {
    return new KnockBackEffect("fx1", "monster.a", "entityfx.knockback", vec(10, 0, -5), packRate(0.5f),
                               packRate(2.0f), 42, true, true, "label");
}

// Runs `f` and returns the reason of the Ice::MarshalException it throws.
std::string marshalFailure(const std::function<void()>& f) {
    // Only marshal exceptions are turned into text; any other exception passes through and fails
    // the calling test. A call that succeeds yields "no exception", which matches no expected
    // reason.
    try {
        f();
    } catch (const Ice::MarshalException& e) {
        return e.reason;
    }
    return "no exception";
}

} // namespace

// Each class writes an instance marker (01), then its slices, most derived first. A slice
// starts with its flags: 03 compact type id, 01 type-id string, 04 optional members follow
// (closed by ff), 20 last slice. In the compact format only the first slice names its type.
TEST_F(LevelTypes, ClassesWriteGoldenBytes) {
    // The first slice has no members of its own to write while strikeNum is unset, so its flags 03
    // and id 7f are followed at once by the last slice, 20, holding the id "x" as 01 78.
    BlockResultPtr block = new BlockResult;
    block->id = "x";
    EXPECT_EQ("01 03 7f 20 01 78", hex(encode(communicator, block))) << "empty slice under compact id 127";
    // Setting the optional turns the last slice's flags from 20 into 24. The member follows the
    // required ones as a tag byte and its value: 08 is tag 1 shifted left by three bits, with
    // format 0 for a single byte.
    block->strikeNum = Ice::Byte(2);
    EXPECT_EQ("01 03 7f 24 01 78 08 02 ff", hex(encode(communicator, block))) << "strikeNum under tag 1";

    ResistedEffectPtr resisted = new ResistedEffect("e", "s", "c");
    EXPECT_EQ("01 03 91 20 01 65 01 73 01 63", hex(encode(communicator, resisted))) << "compact id 145";

    // With a single slice, flags 01 (type-id string) and 20 (last slice) combine into 21.
    ActionResultPtr plain = new ActionResult;
    plain->id = "a";
    EXPECT_EQ("01 21 " + hexString("::GameContract::ActionResult") + " 01 61", hex(encode(communicator, plain)))
        << "no compact id: the type-id string";

    // Flags 23 are 03 and 20 together, and 84 is compact id 132. The four booleans take a byte
    // each, then 3 and 10 take two bytes each, low byte first.
    GoalInfoPtr goal = new GoalInfo("goal.a", true, false, false, true, 3, 10);
    EXPECT_EQ("01 23 84 " + hexString("goal.a") + " 01 00 00 01 03 00 0a 00", hex(encode(communicator, goal)));

    // A quarter turn backwards is sent as a position within a full positive turn, so it lands near
    // three quarters of the byte's range instead of below zero.
    LevelEffectPtr effect = new LevelEffect("l", "fx", vec(0, 0, 0), packAngle(-3.1415927f / 2));
    EXPECT_EQ("01 23 83 01 6c 02 66 78 00 80 00 80 00 80 bf", hex(encode(communicator, effect)))
        << "orientation -pi/2 travels as 191";

    // Flags 27 combine compact id, optionals and last slice. After "u" comes 00 for the empty
    // results, then 08 01 for remove under tag 1 and ff to close the optionals.
    EffectUpdatePtr update = new EffectUpdate;
    update->id = "u";
    update->remove = true;
    EXPECT_EQ("01 27 92 01 75 00 08 01 ff", hex(encode(communicator, update)));
    update->remove = false;
    // stripDefaults() unsets remove because false is its default. With no optional left the 04
    // flag goes as well, so 27 becomes 23 and no ff is written.
    stripDefaults(*update);
    EXPECT_EQ("01 23 92 01 75 00", hex(encode(communicator, update))) << "remove false carries no tag 1";
}

TEST_F(LevelTypes, HitResultSendsOnlyMembersThatDifferFromTheirDefaults) {
    HitResultPtr hit = new HitResult;
    // Every optional gets a value here, yet only died and needHitConfirm differ from their
    // defaults. The golden bytes below would grow if stripDefaults() missed one of the others.
    hit->id = "t";
    hit->damage = 5;
    hit->strikeNum = Ice::Byte(0);
    hit->died = true;
    hit->needHitConfirm = false;
    hit->resultId = std::string();
    hit->splash = false;
    hit->resisted = false;
    hit->effects = EntityEffectSeq();
    hit->lootList = PropInfoSeq();
    hit->interruptAbility = false;
    stripDefaults(*hit);

    // damage, tag 2 (needHitConfirm false), tag 11 (died true), end of optionals; then "t".
    EXPECT_EQ("01 07 7d 05 00 00 00 10 00 58 01 ff 20 01 74", hex(encode(communicator, hit)));

    // Read through the base class pointer, as a holder of action results would; the compact id in
    // the first slice is what brings back a HitResult.
    ActionResultPtr read;
    decode(communicator, encode(communicator, hit), read);
    HitResultPtr back = HitResultPtr::dynamicCast(read);
    ASSERT_TRUE(back);
    // Tests that the optional is unset, not that the string is empty: the reader leaves absent
    // members alone, and applyDefaults() has to run before they are dereferenced.
    EXPECT_FALSE(back->resultId);
    applyDefaults(*back);
    EXPECT_EQ(Ice::Byte(0), *back->strikeNum);
    EXPECT_TRUE(*back->died);
    EXPECT_FALSE(*back->needHitConfirm);
    EXPECT_EQ("", *back->resultId);
    EXPECT_FALSE(*back->splash);
    EXPECT_TRUE(back->effects->empty());
    EXPECT_FALSE(*back->interruptAbility);
}

TEST_F(LevelTypes, HitResultWithoutOptionalsReadsAsDefaults) {
    HitResultPtr hit = new HitResult;
    hit->id = "t";
    // damage is a required member, so it travels even when no optional is set. -1 also shows that
    // the sign survives.
    hit->damage = -1;
    ActionResultPtr read;
    decode(communicator, encode(communicator, hit), read);
    HitResultPtr back = HitResultPtr::dynamicCast(read);
    ASSERT_TRUE(back);
    applyDefaults(*back);
    EXPECT_EQ(-1, back->damage);
    EXPECT_FALSE(*back->died);
    // The one boolean checked here whose default is true; a plain zero fill in place of
    // applyDefaults() would get it wrong.
    EXPECT_TRUE(*back->needHitConfirm);
    EXPECT_FALSE(*back->splash);
    EXPECT_FALSE(*back->resisted);
    EXPECT_TRUE(back->lootList->empty());
    EXPECT_EQ(Ice::Byte(0), *back->strikeNum);
}

TEST_F(LevelTypes, InstancesHeldByOtherInstancesRoundTrip) {
    HitResultPtr hit = new HitResult;
    hit->id = "target";
    hit->strikeNum = Ice::Byte(3);
    hit->damage = 17;
    hit->resultId = std::string("r1");
    hit->splash = true;
    hit->interruptAbility = true;
    // The sequence constructor takes a count and a value, so this is one element. The effect is a
    // class instance inside an optional sequence of an instance that is itself held by the update.
    hit->effects = EntityEffectSeq(1, knockBack());
    hit->lootList = PropInfoSeq(1, prop("loot1"));

    EffectUpdatePtr update = new EffectUpdate;
    update->id = "fx9";
    update->remove = true;
    // results holds pointers to the base class. The five different subclasses pushed here are
    // checked by index further down, so the order of these pushes matters.
    update->results.push_back(hit);
    MoveResultPtr move = new MoveResult;
    move->id = "m";
    move->position = vec(5, 0, 5);
    move->text = "text";
    move->travelTime = 1.25f;
    move->backup = true;
    update->results.push_back(move);
    FeedbackResultPtr feedback = new FeedbackResult;
    feedback->id = "f";
    feedback->source = "monster.b";
    feedback->cgo = "damage.fire";
    feedback->damage = 8;
    update->results.push_back(feedback);
    CreatePropResultPtr create = new CreatePropResult;
    create->id = "c";
    create->prop = prop("made");
    update->results.push_back(create);
    DelayedResultPtr delayed = new DelayedResult;
    delayed->id = "d";
    update->results.push_back(delayed);

    EffectUpdatePtr back;
    decode(communicator, encode(communicator, update), back);
    ASSERT_TRUE(back);
    EXPECT_EQ("fx9", back->id);
    EXPECT_TRUE(*back->remove);
    // Fatal on failure, because the lines below index results directly.
    ASSERT_EQ(5u, back->results.size());

    HitResultPtr h = HitResultPtr::dynamicCast(back->results[0]);
    ASSERT_TRUE(h);
    EXPECT_EQ(Ice::Byte(3), *h->strikeNum);
    EXPECT_EQ(17, h->damage);
    EXPECT_EQ("r1", *h->resultId);
    EXPECT_TRUE(*h->splash);
    EXPECT_TRUE(*h->interruptAbility);
    // died was never set and applyDefaults() is not called in this test, so this checks that the
    // optional is still absent.
    EXPECT_FALSE(h->died);
    ASSERT_EQ(1u, h->effects->size());
    KnockBackEffectPtr k = KnockBackEffectPtr::dynamicCast((*h->effects)[0]);
    ASSERT_TRUE(k);
    // A second, equal effect serves as the expected value. Packed members such as travelTime and
    // duration are compared in packed form, so rounding in packRate() does not matter.
    const KnockBackEffectPtr sent = knockBack();
    EXPECT_EQ(sent->id, k->id);
    EXPECT_EQ(sent->source, k->source);
    EXPECT_EQ(sent->cgo, k->cgo);
    EXPECT_EQ(sent->position, k->position);
    EXPECT_EQ(sent->travelTime, k->travelTime);
    EXPECT_EQ(sent->duration, k->duration);
    EXPECT_EQ(42, k->damage);
    EXPECT_TRUE(k->died);
    EXPECT_TRUE(k->extraFlag);
    EXPECT_EQ("label", k->label);
    ASSERT_EQ(1u, h->lootList->size());
    EXPECT_EQ(prop("loot1"), (*h->lootList)[0]);

    MoveResultPtr m = MoveResultPtr::dynamicCast(back->results[1]);
    ASSERT_TRUE(m);
    EXPECT_EQ(1.25f, m->travelTime);
    EXPECT_TRUE(m->backup);
    FeedbackResultPtr f = FeedbackResultPtr::dynamicCast(back->results[2]);
    ASSERT_TRUE(f);
    EXPECT_EQ("damage.fire", f->cgo);
    CreatePropResultPtr c = CreatePropResultPtr::dynamicCast(back->results[3]);
    ASSERT_TRUE(c);
    EXPECT_EQ(prop("made"), c->prop);
    DelayedResultPtr d = DelayedResultPtr::dynamicCast(back->results[4]);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->effects.empty());

    // The same effect held through a single pointer member instead of a sequence; it must also
    // come back as its own subclass.
    EntityEffectInfoPtr info = new EntityEffectInfo("hero1", knockBack());
    EntityEffectInfoPtr infoBack;
    decode(communicator, encode(communicator, info), infoBack);
    ASSERT_TRUE(infoBack);
    EXPECT_EQ("hero1", infoBack->entityId);
    KnockBackEffectPtr k2 = KnockBackEffectPtr::dynamicCast(infoBack->effect);
    ASSERT_TRUE(k2);
    EXPECT_EQ("label", k2->label);
}

TEST_F(LevelTypes, LevelStatsRowsNeedNotMatchTheColumns) {
    // 86 is compact id 134. Each empty sequence is one zero size byte and each int four zero
    // bytes, so 4 + 16 = 20 zeros follow.
    LevelStatsPtr empty = new LevelStats(Ice::StringSeq(), Ice::StringSeq(), Ice::StringSeq(), IntSeqSeq(), 0, 0, 0, 0);
    std::string golden = "01 23 86";
    for (int i = 0; i < 4 + 16; ++i) // four empty sequences, four ints
        golden += " 00";
    EXPECT_EQ(golden, hex(encode(communicator, empty)));

    LevelStatsPtr stats = new LevelStats(Ice::StringSeq(), Ice::StringSeq(), Ice::StringSeq(), IntSeqSeq(), 0, 0, 0, 0);
    stats->players.push_back("s:1");
    stats->players.push_back("s:2");
    stats->statNames.push_back("Kills");
    stats->statNames.push_back("Deaths");
    // A count and a value again: this row is {4, 4} and the next is {9}. With two stat names the
    // second row is one short, and it must come back at that length without padding.
    stats->statValues.push_back(Ice::IntSeq(2, 4));
    stats->statValues.push_back(Ice::IntSeq(1, 9));
    stats->value4 = -7;
    LevelStatsPtr back;
    decode(communicator, encode(communicator, stats), back);
    ASSERT_TRUE(back);
    EXPECT_EQ(stats->players, back->players);
    EXPECT_EQ(stats->statValues, back->statValues);
    EXPECT_EQ(-7, back->value4);
}

TEST_F(LevelTypes, ElementOfTheWrongClassIsRefused) {
    // The bytes are a well-formed sequence of one goal, so it is the class of the element that
    // gets refused and not its encoding.
    GoalInfoSeq goals(1, new GoalInfo("goal.a", false, false, false, false, 0, 1));
    EntityEffectSeq effects;
    try {
        decode(communicator, encode(communicator, goals), effects);
        FAIL() << "a goal read as an entity effect";
    } catch (const Ice::UnexpectedObjectException& e) {
        // The wire carries only compact id 132 for the goal, yet the exception gives full type ids
        // for both the expected and the received class.
        EXPECT_EQ("::GameContract::EntityEffect", e.expectedType);
        EXPECT_EQ("::GameContract::GoalInfo", e.type);
    }

    // An effect where an action result is expected.
    EntityEffectSeq fake(1, knockBack());
    ActionResultSeq results;
    EXPECT_THROW(decode(communicator, encode(communicator, fake), results), Ice::UnexpectedObjectException);
}

TEST_F(LevelTypes, EnumeratorsOutOfRangeAreRefusedBothWays) {
    const std::string outOfRange = "enumerator out of range";

    // 27 is the last valid asset type, so 28 is the first value refused. The casts make values no
    // enumerator has; the writer must reject them before they reach the wire.
    AssetId id = {"a", static_cast<AssetType>(28)};
    EXPECT_EQ(outOfRange, marshalFailure([&] { encode(communicator, id); }));
    EXPECT_EQ(outOfRange, marshalFailure([&] { encode(communicator, static_cast<PlatformType>(3)); }));
    EXPECT_EQ(outOfRange, marshalFailure([&] { encode(communicator, static_cast<MovementType>(7)); }));
    EXPECT_EQ(outOfRange, marshalFailure([&] { encode(communicator, static_cast<StateActionCode>(54)); }));

    AssetId readId;
    // The bytes are a one-character name, its size first, then the type. Comparing the reason
    // matters because running out of bytes also raises a kind of MarshalException.
    EXPECT_EQ(outOfRange, marshalFailure([&] { decode(communicator, Ice::ByteSeq{1, 'a', 28}, readId); }));
    PlatformType platform;
    EXPECT_EQ(outOfRange, marshalFailure([&] { decode(communicator, Ice::ByteSeq{3}, platform); }));
    MovementType movement;
    EXPECT_EQ(outOfRange, marshalFailure([&] { decode(communicator, Ice::ByteSeq{7}, movement); }));

    // The largest values are fine.
    decode(communicator, Ice::ByteSeq{1, 'a', 27}, readId);
    EXPECT_EQ(DEPENDENCY, readId.type);
    decode(communicator, Ice::ByteSeq{6}, movement);
    EXPECT_EQ(BACKUP, movement);
}

// A sequence whose count cannot fit the remaining bytes at the element's smallest wire
// size is refused before anything is allocated.
TEST_F(LevelTypes, SequenceCountsAreCheckedAgainstTheRemainingBytes) {
    // Each row wraps a decode into its own sequence type, so one loop can cover them all. minSize
    // is the element's size on the wire with empty strings and sequences.
    struct Case {
        const char* what;
        std::function<void(const Ice::ByteSeq&)> read;
        int minSize;
    };
    const Case cases[] = {
        {"PropInfoSeq", [&](const Ice::ByteSeq& b) { PropInfoSeq s; decode(communicator, b, s); }, 26},
        {"MonsterInfoSeq", [&](const Ice::ByteSeq& b) { MonsterInfoSeq s; decode(communicator, b, s); }, 29},
        {"SceneObjectInfoSeq", [&](const Ice::ByteSeq& b) { SceneObjectInfoSeq s; decode(communicator, b, s); }, 27},
        {"LevelPlayerInfoSeq", [&](const Ice::ByteSeq& b) { LevelPlayerInfoSeq s; decode(communicator, b, s); }, 43},
        {"TimedNameSeq", [&](const Ice::ByteSeq& b) { TimedNameSeq s; decode(communicator, b, s); }, 9},
        {"VectorSeq", [&](const Ice::ByteSeq& b) { VectorSeq s; decode(communicator, b, s); }, 6},
        {"HitInfoSeq", [&](const Ice::ByteSeq& b) { HitInfoSeq s; decode(communicator, b, s); }, 3},
        {"AssetDescSeq", [&](const Ice::ByteSeq& b) { AssetDescSeq s; decode(communicator, b, s); }, 7},
    };
    for (const Case& c : cases) {
        // Three elements announced, room for two and a bit.
        Ice::ByteSeq bytes(1, 3);
        // For VectorSeq this gives 1 + 2 * 6 + 1 = 14 bytes: the count and 13 bytes after it,
        // while three vectors need 18.
        bytes.resize(1 + 2 * c.minSize + 1, 0);
        EXPECT_THROW(c.read(bytes), Ice::UnmarshalOutOfBoundsException) << c.what;
        // A million elements, announced in the five-byte size form.
        Ice::ByteSeq large{255, 0x40, 0x42, 0x0f, 0x00, 0, 0, 0};
        EXPECT_THROW(c.read(large), Ice::UnmarshalOutOfBoundsException) << c.what;
    }
}
