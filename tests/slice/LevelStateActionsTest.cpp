// The table of state-update codes and the framing of `LevelObserver::u` batches.
#include "ContractTestStreams.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>

using namespace GameContract;
using contracttest::hex;

namespace {

// Checks the batch format without a network: tests write structures with a StateUpdateBatchWriter,
// take the bytes with finish, and either compare them with expected bytes or read them back
// through a collecting visitor. A batch is a four-byte count followed by that many entries, each a
// code byte and, for codes that have one, a structure. The suite shares one communicator, which
// the streams need for their settings. Some tests edit the finished bytes by offset, so they
// depend on the exact layout of a MOVED entry.
class LevelStateActions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { communicator = contracttest::makeCommunicator(); }
    static void TearDownTestSuite() {
        communicator->destroy();
        // Drops the handle right after destroy, so it is not left for static destruction at
        // process exit.
        communicator = 0;
    }

    // The pointers refer to the caller's sequence, which must stay alive and unchanged while the
    // range is read.
    static std::pair<const Ice::Byte*, const Ice::Byte*> range(const Ice::ByteSeq& bytes) {
        return std::make_pair(bytes.data(), bytes.data() + bytes.size());
    }

    static Ice::CommunicatorPtr communicator;
};
Ice::CommunicatorPtr LevelStateActions::communicator;

// Makes a valid entry by default; type is a parameter so that a test can pass a value outside the
// enumeration. Ids of equal length give entries of equal size, which the malformed-batch test
// relies on. The one-letter ride object puts a known string byte at the very end of the entry.
SAMoved moved(const std::string& id, float x, float z, MovementType type = RUN) {
    SAMoved m;
    m.id = id;
    m.x = packCoordinate(x);
    m.z = packCoordinate(z);
    m.direction = packAngle(-3.1415927f / 2);
    m.speed = packRate(15.0f);
    m.type = type;
    m.rideObjectId = "t";
    return m;
}

// Returns the same values on each call, so a test can encode a fresh copy and compare it with the
// one read back. Neighbouring numbers such as heading 10, speed 20 and yaw 30 differ, so a mix-up
// would change the bytes.
LevelPlayerInfo player() {
    LevelPlayerInfo p;
    p.playerId = "s:76561197960287930";
    p.byteValue = 1;
    p.characterId = "hero1";
    p.playerName = "Ann";
    p.state.sgoId = "character.a";
    p.state.maxHealth = 100;
    p.state.health = 80;
    p.state.dead = false;
    p.state.scale = 1.0f;
    p.state.position = packPosition(3, 0, 4);
    p.state.heading = 10;
    p.state.speed = 20;
    p.state.yaw = 30;
    p.state.rideObjectId = "";
    p.state.skin = "skin.b";
    p.state.abilities.push_back("ability.slash");
    p.state.speedBoost = 0.5f;
    p.intValue = 7;
    p.flagA = true;
    p.flagB = false;
    p.text = "";
    p.names.push_back("relic.a");
    TimedName consumable = {"potion", 1700000000};
    p.timedNames.push_back(consumable);
    return p;
}

// Records what a batch held, in order.
struct ActionCollector {
    std::vector<int> codes;
    std::vector<SAMoved> moves;
    std::vector<SAActionPerformed> actions;
    std::vector<SAAddEntityEffects> entityEffects;
    std::vector<SAAddCharacter> characters;

    template <class T>
    void operator()(StateActionCode code, const T&) {
        codes.push_back(code);
    }
    void operator()(StateActionCode code, const SAMoved& m) {
        codes.push_back(code);
        moves.push_back(m);
    }
    void operator()(StateActionCode code, const SAActionPerformed& a) {
        codes.push_back(code);
        actions.push_back(a);
    }
    void operator()(StateActionCode code, const SAAddEntityEffects& e) {
        codes.push_back(code);
        entityEffects.push_back(e);
    }
    void operator()(StateActionCode code, const SAAddCharacter& c) {
        codes.push_back(code);
        characters.push_back(c);
    }
    // The sign tells the two kinds of entry apart. This works because code 0 has a structure, so a
    // negated code is below zero.
    void operator()(StateActionCode code) { codes.push_back(-code); } // no structure: negated
};

} // namespace

TEST_F(LevelStateActions, TableGivesEachCodeItsOwnStructure) {
    static_assert(std::is_same<StateActionStruct<MOVED>::type, SAMoved>::value, "code to structure");
    static_assert(std::is_same<StateActionStruct<SET_RELICS>::type, void>::value, "no structure");
    static_assert(StateActionCodeOf<SAMonsterDied>::value == 53, "structure to code");
    static_assert(StateActionCodeOf<SASetResurrectable>::value == 52, "structure to code");

    std::set<std::string> types;
    // Goes one below the first code and two past the last, 53, to check that unknown codes are
    // reported as having no structure and not visited.
    for (int code = -1; code <= 55; ++code) {
        const bool hasStruct = visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            EXPECT_EQ(code, StateActionCodeOf<T>::value);
            types.insert(typeid(T).name());
        });
        const bool expected = code >= 0 && code <= 53 && code != SET_RELICS && code != MESSAGE && code != END_LEVEL;
        EXPECT_EQ(expected, hasStruct) << "code " << code;
        EXPECT_EQ(expected, stateActionHasStruct(code)) << "code " << code;
    }
    // Codes 0 to 53 are 54 values, and three have no structure, which leaves 51. A smaller set
    // would mean that two codes share a type.
    EXPECT_EQ(51u, types.size());
}

// count, code 17, id "m1", x 1.5, z -2, direction 191, speed 127, RUN, ride object "t"
TEST_F(LevelStateActions, MovedEntryWritesGoldenBytes) {
    StateUpdateBatchWriter writer(communicator);
    writer.add(moved("m1", 1.5f, -2.0f));
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    // After the count, 11 is code 17 and 02 6d 31 is the length and text of "m1". Coordinates take
    // two bytes, low byte first: 30 80 is 32816, which is 32768 + 1.5 * 32, and c0 7f is 32704,
    // which is 32768 - 2 * 32. The string at the end is again a length and its text.
    EXPECT_EQ("01 00 00 00 11 02 6d 31 30 80 c0 7f bf 7f 01 01 74", hex(bytes));
}

TEST_F(LevelStateActions, BatchReadsBackInOrderWithSharedInstances) {
    KnockBackEffectPtr effect = new KnockBackEffect("fx1", "monster.a", "entityfx.knockback",
                                                    packPosition(1, 0, 1), 10, 20, 5, false, false, "");
    HitResultPtr hit = new HitResult;
    hit->id = "monster.a";
    hit->damage = 12;
    // The effect goes out first inside this hit result, so the later entry that holds the same
    // handle can refer back to it across entries.
    hit->effects = EntityEffectSeq(1, effect);

    SAActionPerformed action;
    action.actorId = "hero1";
    action.position = packPosition(0, 0, 0);
    action.abilityIndex = 2;
    action.targetPosition = packPosition(5, 0, 5);
    action.variation = "";
    action.destroyActor = false;
    action.targetId = "monster.a";
    action.effects.push_back(hit);

    SAAddEntityEffects added;
    added.entityId = "monster.a";
    added.effects.push_back(effect); // the same instance again: a back reference

    SAResurrectCharacter resurrect;
    resurrect.id = "hero1";
    resurrect.healthPercent = 100;
    resurrect.position = packPosition(0, 0, 0); // no effect: a null reference

    SAAddCharacter character;
    character.info = player();
    SAMonsterDied died;
    died.id = "monster.a";

    StateUpdateBatchWriter writer(communicator);
    writer.add(character);
    writer.add(moved("hero1", 1, 1));
    writer.add(action);
    writer.add(added);
    writer.add(resurrect);
    writer.add(moved("hero1", 2, 2)); // the same being again; the later one comes later
    writer.add(died);
    EXPECT_EQ(7, writer.count());
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    // finish also resets the writer, which makes it ready for another batch.
    EXPECT_TRUE(writer.empty());

    ActionCollector c;
    readStateUpdateBatch(communicator, range(bytes), c);
    const std::vector<int> codes = {ADD_CHARACTER, MOVED, ACTION_PERFORMED, ADD_ENTITY_EFFECTS,
                                    RESURRECT_CHARACTER, MOVED, MONSTER_DIED};
    EXPECT_EQ(codes, c.codes);

    ASSERT_EQ(1u, c.characters.size());
    // Comparing encodings covers the whole nested structure at once, including members added to it
    // later.
    EXPECT_EQ(hex(contracttest::encode(communicator, player())), hex(contracttest::encode(communicator, c.characters[0].info)))
        << "every member of the player and its character";
    ASSERT_EQ(2u, c.moves.size());
    EXPECT_EQ(1.0f, unpackCoordinate(c.moves[0].x));
    EXPECT_EQ(2.0f, unpackCoordinate(c.moves[1].x));
    EXPECT_EQ("t", c.moves[1].rideObjectId);

    ASSERT_EQ(1u, c.actions.size());
    EXPECT_EQ("monster.a", c.actions[0].targetId);
    ASSERT_EQ(1u, c.actions[0].effects.size());
    HitResultPtr readHit = HitResultPtr::dynamicCast(c.actions[0].effects[0]);
    ASSERT_TRUE(readHit);
    EXPECT_EQ(12, readHit->damage);
    // effects is optional, so its presence is checked before it is dereferenced.
    ASSERT_TRUE(readHit->effects);
    ASSERT_EQ(1u, readHit->effects->size());
    ASSERT_EQ(1u, c.entityEffects.size());
    ASSERT_EQ(1u, c.entityEffects[0].effects.size());
    EXPECT_TRUE(KnockBackEffectPtr::dynamicCast(c.entityEffects[0].effects[0]));
    // Compares addresses, not values: two equal copies would fail. The back reference must lead
    // the reader to the object it already built for the earlier entry.
    EXPECT_EQ((*readHit->effects)[0].get(), c.entityEffects[0].effects[0].get()) << "one instance, referenced twice";
}

TEST_F(LevelStateActions, CodesWithoutStructureCarryNoPayload) {
    StateUpdateBatchWriter writer(communicator);
    writer.add(moved("m1", 1, 1));
    Ice::ByteSeq one;
    writer.finish(one);

    // count 3: MESSAGE, END_LEVEL, then the MOVED entry; then stray bytes after the last entry.
    Ice::ByteSeq bytes = {3, 0, 0, 0, MESSAGE, END_LEVEL};
    // Skips the four count bytes of the one-entry batch, since the new header already counts this
    // entry. If the reader took a payload for either code before it, the MOVED entry would be read
    // from the wrong position.
    bytes.insert(bytes.end(), one.begin() + 4, one.end());
    bytes.push_back(0xee);
    bytes.push_back(0xee);

    ActionCollector c;
    // The reader stops after the counted entries, so the two trailing bytes are ignored and cause
    // no error.
    readStateUpdateBatch(communicator, range(bytes), c);
    const std::vector<int> codes = {-MESSAGE, -END_LEVEL, MOVED};
    EXPECT_EQ(codes, c.codes);
    ASSERT_EQ(1u, c.moves.size());
    EXPECT_EQ("m1", c.moves[0].id);

    Ice::ByteSeq empty = {0, 0, 0, 0};
    ActionCollector none;
    readStateUpdateBatch(communicator, range(empty), none);
    EXPECT_TRUE(none.codes.empty());
}

TEST_F(LevelStateActions, MalformedBatchesAreRefused) {
    StateUpdateBatchWriter writer(communicator);
    writer.add(moved("m1", 1, 1));
    writer.add(moved("m2", 2, 2));
    Ice::ByteSeq good;
    writer.finish(good);
    // An entry takes 13 bytes: code 1, id 3, x and z 2 each, direction, speed and type 1 each,
    // ride object 2. The batch is 30 bytes, so the second entry starts at 4 + 26 / 2 = 17.
    const size_t secondEntry = 4 + (good.size() - 4) / 2; // both entries have the same size
    ASSERT_EQ(MOVED, good[secondEntry]);
    // Code 1, id 3, coordinates 4, direction 1 and speed 1 make 10, which gives offset 27. The
    // assertions here and above stop the test if the layout changes, before the wrong byte is
    // altered.
    const size_t movementType = secondEntry + 10; // code, "m2", x, z, direction, speed
    ASSERT_EQ(RUN, good[movementType]);

    struct Case {
        const char* what;
        Ice::ByteSeq bytes;
        const char* reason; // of the MarshalException, or null for reading past the end
    };
    Ice::ByteSeq badCode = good;
    // One past the last code, 53.
    badCode[secondEntry] = 54;
    Ice::ByteSeq badMovement = good;
    badMovement[movementType] = 7;
    // Loses the single letter of the ride object while its length byte still promises one, so the
    // read runs past the end.
    Ice::ByteSeq cut(good.begin(), good.end() - 1);
    Ice::ByteSeq tooMany = good;
    // The count is stored low byte first: 0xe8 + 0x03 * 256 = 1000, far more entries than 26 bytes
    // can hold.
    tooMany[0] = 0xe8; // 1000 entries
    tooMany[1] = 0x03;
    const Case cases[] = {
        {"code 54", badCode, "enumerator out of range"},
        {"movement type 7", badMovement, "enumerator out of range"},
        {"last entry cut short", cut, nullptr},
        {"no count", Ice::ByteSeq{1, 0}, nullptr},
        {"negative count", Ice::ByteSeq{0xff, 0xff, 0xff, 0xff}, "state update count -1 does not fit the batch"},
        {"count beyond the bytes", tooMany, "state update count 1000 does not fit the batch"},
    };
    for (const Case& c : cases) {
        ActionCollector collected;
        try {
            readStateUpdateBatch(communicator, range(c.bytes), collected);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Ice::UnmarshalOutOfBoundsException&) {
            EXPECT_EQ(nullptr, c.reason) << c.what;
        } catch (const Ice::MarshalException& e) {
            ASSERT_NE(nullptr, c.reason) << c.what << ": " << e.reason;
            EXPECT_EQ(c.reason, e.reason) << c.what;
        }
    }
}

TEST_F(LevelStateActions, EntryThatCannotBeWrittenLeavesTheBatchAsItWas) {
    StateUpdateBatchWriter expected(communicator);
    expected.add(moved("m1", 1, 1));
    expected.add(moved("m3", 3, 3));
    Ice::ByteSeq expectedBytes;
    expected.finish(expectedBytes);

    StateUpdateBatchWriter writer(communicator);
    writer.add(moved("m1", 1, 1));
    // The movement type follows the code, id, coordinates, direction and speed in the layout, so
    // ten bytes of the entry may already be written when it is refused. They must be taken back
    // and the count left at 1, or the m3 entry would land after a fragment.
    EXPECT_THROW(writer.add(moved("m2", 2, 2, static_cast<MovementType>(7))), Ice::MarshalException);
    EXPECT_EQ(1, writer.count());
    writer.add(moved("m3", 3, 3));
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    EXPECT_EQ(hex(expectedBytes), hex(bytes));
}

// Instances are numbered per batch: a batch after `finish` must not refer back to an
// instance written in an earlier one.
TEST_F(LevelStateActions, EachBatchStandsOnItsOwn) {
    EntityEffectPtr effect = new DurationEffect("fx2", "hero1", "entityfx.glow", 30);
    SAAddEntityEffects added;
    added.entityId = "hero1";
    added.effects.push_back(effect);

    StateUpdateBatchWriter writer(communicator);
    writer.add(added);
    Ice::ByteSeq first;
    writer.finish(first);
    writer.add(added);
    Ice::ByteSeq second;
    writer.finish(second);
    // Equal bytes show that the second batch writes the effect in full again. A writer that kept
    // its numbering would put a reference there instead.
    EXPECT_EQ(hex(first), hex(second));

    ActionCollector c;
    readStateUpdateBatch(communicator, range(second), c);
    ASSERT_EQ(1u, c.entityEffects.size());
    DurationEffectPtr read = DurationEffectPtr::dynamicCast(c.entityEffects[0].effects[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(30, read->duration);
}

// Encoding 1.0 would put class instances at the end of the batch; batches are 1.1 always.
TEST_F(LevelStateActions, BatchesAreEncoding11WhateverTheCommunicatorDefault) {
    Ice::CommunicatorPtr old = contracttest::makeCommunicator({{"Ice.Default.EncodingVersion", "1.0"}});
    SAAddEntityEffects added;
    added.entityId = "hero1";
    added.effects.push_back(new DurationEffect("fx2", "hero1", "entityfx.glow", 30));

    StateUpdateBatchWriter modern(communicator);
    modern.add(added);
    Ice::ByteSeq expected;
    modern.finish(expected);

    // Writer and reader are both given the communicator whose default is 1.0, so neither may take
    // the encoding from it. The bytes must equal those made with the suite's communicator, and the
    // effect must still decode as its derived type.
    StateUpdateBatchWriter writer(old);
    writer.add(added);
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    EXPECT_EQ(hex(expected), hex(bytes));

    ActionCollector c;
    readStateUpdateBatch(old, range(bytes), c);
    ASSERT_EQ(1u, c.entityEffects.size());
    EXPECT_TRUE(DurationEffectPtr::dynamicCast(c.entityEffects[0].effects[0]));
    old->destroy();
}
