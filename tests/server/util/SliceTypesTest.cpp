/*
 * Builds game contract objects from Lua expressions and checks what ends up in their members and
 * in their Ice encoding. Each test hands an expression to the fixture, takes the resulting object
 * back as a typed handle and compares its members; where it matters whether an optional member is
 * sent at all, the encoded bytes are compared too. The tables fix how Lua numbers shrink into
 * bytes and 16-bit coordinates, including NaN, infinities and values out of range. The last tests
 * cover the error texts for wrong arguments and how little the objects show to scripts.
 */
#include "../lua/LuaTestSupport.h"

#include "lua/LuaAdapter.h"
#include "util/SliceTypes.h"

#include <support/CaptureAppender.h>

#include <GameContract/LevelTypes.h>

#include <Ice/Ice.h>

#include <gmock/gmock.h>

#include <cstdint>

namespace slicetypestest {

using namespace LevelServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class SliceTypesTest : public luatest::LuaTest {
protected:
    // Both calls come before any script, because the expressions reach the constructors as globals
    // of this state.
    SliceTypesTest() {
        linkContractBindings();
        registerAll(state);
    }

    // The object that the Lua expression builds.
    template <class T>
    IceInternal::Handle<T> build(const std::string& expression) {
        run("return " + expression, 1);
        // The handle takes its own reference, so the object outlives the pop below and any later
        // Lua garbage collection.
        IceInternal::Handle<T> object = state.get<IceInternal::Handle<T> >(-1);
        lua_pop(L, 1);
        // An ASSERT cannot be used in a function that returns a value, so a null handle is
        // reported here and still returned. Tests that go on to use the object repeatedly check it
        // again with ASSERT_TRUE.
        EXPECT_TRUE(object) << expression;
        return object;
    }

    // Gives the bytes Ice would send for the object. Unset optional members leave no trace in
    // them, so comparing two encodings also compares which members are set. writePendingValues has
    // to follow the last write, since Ice may hold back class instances until then.
    static Ice::ByteSeq encode(const Ice::ObjectPtr& value) {
        Ice::OutputStream out;
        out.write(value);
        out.writePendingValues();
        Ice::ByteSeq bytes;
        out.finished(bytes);
        return bytes;
    }

    // Lua errors are logged by the binding; keep them off the console.
    testsupport::CaptureAppender quiet;
};

// Ice::Short is signed, so a packed 32768 would read as -32768; the cast lets the expectations use
// the range 0 to 65535.
std::uint16_t bits(Ice::Short value) { return static_cast<std::uint16_t>(value); }

// The expected bytes fit 255 * angle / 2pi with the fraction cut off: pi gives 127.5 and so 127,
// and -pi/2 becomes 3pi/2, 191.25 and so 191. A full turn stays at 255 instead of falling to 0,
// and so do two turns. Just below zero wraps to just below a full turn, hence 254. NaN and both
// infinities give 0.
TEST_F(SliceTypesTest, AnglesPackIntoOneByteAfterWholeTurns) {
    const struct {
        const char* radians;
        int byte;
    } cases[] = {
        {"0", 0},         {"math.pi", 127},     {"-math.pi/2", 191}, {"2*math.pi", 255},
        {"4*math.pi", 255}, {"-0.0001", 254},   {"0/0", 0},          {"math.huge", 0},
        {"-math.huge", 0}, {"1e300", -1}, // -1: any byte, as long as nothing breaks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radians);
        const GameContract::LevelEffectPtr effect =
            build<GameContract::LevelEffect>(std::string("LevelEffect('e', 'fx', {}, ") + c.radians + ")");
        ASSERT_TRUE(effect);
        // For the row without a fixed byte, getting this far is the whole test: the conversion of
        // 1e300 came to an end.
        if (c.byte >= 0) {
            EXPECT_EQ(c.byte, effect->orientation);
        }
    }
    // The entity effects' angle arguments convert alike.
    EXPECT_EQ(127, build<GameContract::PositionEffect>("PositionEffect('e', 's', 'fx', {}, math.pi)")->orientation);
    EXPECT_EQ(191, build<GameContract::IncapacitateEffect>("IncapacitateEffect('e', 's', 'fx', 1, {}, -math.pi/2)")
                       ->orientation);
}

TEST_F(SliceTypesTest, SecondsPackIntoOneByteClampedToThirty) {
    const struct {
        const char* seconds;
        int byte;
    } cases[] = {
        {"45", 255}, {"30", 255}, {"1", 8},  {"0.1", 0}, {"0", 0},
        {"-5", 0},   {"0/0", 0},  {"math.huge", 255},    {"-math.huge", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const GameContract::DamageOverTimeEffectPtr effect = build<GameContract::DamageOverTimeEffect>(
            std::string("DamageOverTimeEffect('e', 's', 'fx', ") + c.seconds + ")");
        ASSERT_TRUE(effect);
        EXPECT_EQ(c.byte, effect->duration);
    }
}

TEST_F(SliceTypesTest, PositionsPackAndClampToThePackableRange) {
    // Coordinates are shifted by 1024 and counted in steps of 1/32: 0 gives 1024 * 32 = 32768, and
    // 1.03 gives 32800.96, cut to 32800. What lies outside is clamped to 0 or 65535. NaN packs as
    // 0, which stands for -1024, whereas a missing field packs as coordinate 0, which is 32768.
    GameContract::LevelEffectPtr effect = build<GameContract::LevelEffect>("LevelEffect('e', 'fx', {x=0, y=-1024, z=1.03}, 0)");
    EXPECT_EQ(32768, bits(effect->position.x));
    EXPECT_EQ(0, bits(effect->position.y));
    EXPECT_EQ(32800, bits(effect->position.z));
    effect = build<GameContract::LevelEffect>("LevelEffect('e', 'fx', {x=1e9, y=-1e9, z=0/0}, 0)");
    EXPECT_EQ(65535, bits(effect->position.x));
    EXPECT_EQ(0, bits(effect->position.y));
    EXPECT_EQ(0, bits(effect->position.z));
    // A missing field counts as 0.
    effect = build<GameContract::LevelEffect>("LevelEffect('e', 'fx', {y=1}, 0)");
    EXPECT_EQ(32768, bits(effect->position.x));
    EXPECT_EQ(32800, bits(effect->position.y));
}

TEST_F(SliceTypesTest, IntegersKeepTheLowBitsOfTheirMember) {
    // progress keeps 16 bits, so 70000 becomes 70000 - 65536 = 4464. Fractions are cut off, 12.9
    // to 12, and NaN and infinity give 0.
    const struct {
        const char* value;
        int progress;
    } cases[] = {{"70000", 4464}, {"-1", -1}, {"12.9", 12}, {"0/0", 0}, {"1e20", 0}, {"-math.huge", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const GameContract::GoalInfoPtr goal = build<GameContract::GoalInfo>(
            std::string("GoalInfo('goal.a', true, false, true, false, ") + c.value + ", 3)");
        ASSERT_TRUE(goal);
        EXPECT_EQ(c.progress, goal->progress);
        EXPECT_EQ(3, goal->total);
    }
    // 2^32 + 5 keeps just the 5, and the negative amount comes through with its sign.
    const GameContract::RewardInfoPtr reward =
        build<GameContract::RewardInfo>("RewardInfo('p', 'n', 's', 'r', 2^32 + 5, -7, 0/0)");
    EXPECT_EQ(5, reward->xp);
    EXPECT_EQ(-7, reward->coins);
    EXPECT_EQ(0, reward->lives);
}

TEST_F(SliceTypesTest, MembersArriveInDeclarationOrder) {
    const GameContract::GoalInfoPtr goal = build<GameContract::GoalInfo>("GoalInfo('goal.a', true, false, true, false, 2, 3)");
    EXPECT_EQ("goal.a", goal->id);
    EXPECT_TRUE(goal->completed);
    EXPECT_FALSE(goal->failed);
    EXPECT_TRUE(goal->flag3);
    EXPECT_FALSE(goal->flag4);
    EXPECT_EQ(2, goal->progress);

    // Seven different values, so two swapped members cannot go unnoticed.
    const GameContract::RewardInfoPtr reward = build<GameContract::RewardInfo>("RewardInfo('p', 'n', 's', 'r', 1, 2, 3)");
    EXPECT_EQ("p", reward->playerId);
    EXPECT_EQ("n", reward->note);
    EXPECT_EQ("s", reward->source);
    EXPECT_EQ("r", reward->reward);
    EXPECT_EQ(1, reward->xp);
    EXPECT_EQ(2, reward->coins);
    EXPECT_EQ(3, reward->lives);

    // The empty list in the middle of the nested one must keep its place, or the later values
    // would belong to the wrong player or statistic.
    const GameContract::LevelStatsPtr stats =
        build<GameContract::LevelStats>("LevelStats({'a', 'b'}, {}, {'kills'}, {{1, 2}, {}, {3}}, 4, 5, 6, 7)");
    EXPECT_EQ((Ice::StringSeq{"a", "b"}), stats->players);
    EXPECT_TRUE(stats->extraNames.empty());
    EXPECT_EQ((Ice::StringSeq{"kills"}), stats->statNames);
    EXPECT_EQ((GameContract::IntSeqSeq{{1, 2}, {}, {3}}), stats->statValues);
    EXPECT_EQ(4, stats->value1);
    EXPECT_EQ(7, stats->value4);

    // The two times go through the seconds packing, 1 to 8 and 30 to 255, while the damage of 55
    // arrives as it is. Giving each number its own result shows up a mix-up between them.
    const GameContract::KnockBackEffectPtr knock = build<GameContract::KnockBackEffect>(
        "KnockBackEffect('k', 'src', 'fx', {x=1}, 1, 30, 55, true, false, 'label')");
    EXPECT_EQ("k", knock->id);
    EXPECT_EQ("src", knock->source);
    EXPECT_EQ("fx", knock->cgo);
    EXPECT_EQ(32800, bits(knock->position.x));
    EXPECT_EQ(8, knock->travelTime);
    EXPECT_EQ(255, knock->duration);
    EXPECT_EQ(55, knock->damage);
    EXPECT_TRUE(knock->died);
    EXPECT_FALSE(knock->extraFlag);
    EXPECT_EQ("label", knock->label);

    const GameContract::DelayedDamageEffectPtr delayed =
        build<GameContract::DelayedDamageEffect>("DelayedDamageEffect('d', 's', 'fx', 1, {z=1}, 30)");
    EXPECT_EQ(8, delayed->delay);
    EXPECT_EQ(32800, bits(delayed->position.z));
    EXPECT_EQ(255, delayed->secondTime);

    const GameContract::IncapacitateEffectPtr stun =
        build<GameContract::IncapacitateEffect>("IncapacitateEffect('i', 's', 'fx', 1, {x=1}, math.pi)");
    EXPECT_EQ(8, stun->duration);
    EXPECT_EQ(32800, bits(stun->position.x));
    EXPECT_EQ(127, stun->orientation);

    EXPECT_EQ(8, build<GameContract::SpringBoardEffect>("SpringBoardEffect('e', 's', 'fx', {}, 1)")->travelTime);
    EXPECT_EQ(255, build<GameContract::PullInEffect>("PullInEffect('e', 's', 'fx', {}, 45)")->travelTime);
    EXPECT_EQ(8, build<GameContract::DurationEffect>("DurationEffect('e', 's', 'fx', 1)")->duration);
    EXPECT_EQ(32800, bits(build<GameContract::PushBackEffect>("PushBackEffect('e', 's', 'fx', {x=1})")->position.x));
    EXPECT_EQ("r", build<GameContract::ResistedEffect>("ResistedEffect('r', 's', 'fx')")->id);

    const GameContract::FeedbackResultPtr feedback =
        build<GameContract::FeedbackResult>("FeedbackResult('f', 2, 'src', 'dmg', 40)");
    EXPECT_EQ("f", feedback->id);
    EXPECT_EQ(IceUtil::Optional<Ice::Byte>(2), feedback->strikeNum);
    EXPECT_EQ("src", feedback->source);
    EXPECT_EQ("dmg", feedback->cgo);
    EXPECT_EQ(40, feedback->damage);

    // A strike number of 0 leaves the optional member unset. The travel time is a plain float
    // here; packed like the effects' times, 0.25 seconds would have become 2.
    const GameContract::MoveResultPtr move = build<GameContract::MoveResult>("MoveResult('m', 0, {x=1}, 'walk', 0.25, true)");
    EXPECT_FALSE(move->strikeNum);
    EXPECT_EQ(32800, bits(move->position.x));
    EXPECT_EQ("walk", move->text);
    EXPECT_FLOAT_EQ(0.25f, move->travelTime);
    EXPECT_TRUE(move->backup);

    // The prop's orientation is taken as a ready byte, not as an angle: 9 stays 9, where 9 radians
    // would have packed to 110.
    const GameContract::CreatePropResultPtr created = build<GameContract::CreatePropResult>(
        "CreatePropResult('c', 1, {id='p1', goId='prop.coin', quantity=3, position={x=1}, scale={}, orientation=9,"
        " invisible=false, targetable=true, sourcePos={}, useSourcePos=false})");
    EXPECT_EQ(IceUtil::Optional<Ice::Byte>(1), created->strikeNum);
    EXPECT_EQ("p1", created->prop.id);
    EXPECT_EQ("prop.coin", created->prop.goId);
    EXPECT_EQ(3, created->prop.quantity);
    EXPECT_EQ(9, created->prop.orientation);
    EXPECT_TRUE(created->prop.targetable);

    // Only the low byte of the strike number is kept: 258 - 256 = 2.
    const GameContract::BlockResultPtr block = build<GameContract::BlockResult>("BlockResult('b', 258)");
    EXPECT_EQ(IceUtil::Optional<Ice::Byte>(2), block->strikeNum);
}

TEST_F(SliceTypesTest, HitResultCarriesOnlyTheOptionalMembersThatDifferFromTheirDefault) {
    const GameContract::HitResultPtr plain =
        build<GameContract::HitResult>("HitResult('h', 0, 7, false, true, '', false, false, {}, {}, false)");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->strikeNum);
    EXPECT_FALSE(plain->died);
    // This asks whether the member is set, not what it holds. The script passed true, which is the
    // default, so nothing is stored.
    EXPECT_FALSE(plain->needHitConfirm);
    EXPECT_FALSE(plain->resultId);
    EXPECT_FALSE(plain->splash);
    EXPECT_FALSE(plain->resisted);
    EXPECT_FALSE(plain->effects);
    EXPECT_FALSE(plain->lootList);
    EXPECT_FALSE(plain->interruptAbility);
    // Only id and damage are filled in, so equal bytes show that the script's object sends no
    // optional member either.
    GameContract::HitResultPtr expected = new GameContract::HitResult();
    expected->id = "h";
    expected->damage = 7;
    EXPECT_EQ(encode(expected), encode(plain));

    // Differs from the first call in the fifth argument alone. For needHitConfirm the default is
    // true, so here it is false that has to be sent.
    const GameContract::HitResultPtr confirm =
        build<GameContract::HitResult>("HitResult('h', 0, 7, false, false, '', false, false, {}, {}, false)");
    expected->needHitConfirm = false;
    const Ice::ByteSeq confirmBytes = encode(confirm);
    EXPECT_EQ(encode(expected), confirmBytes);
    // Guards the comparisons themselves: encode must be able to tell a set member from an unset
    // one.
    EXPECT_NE(encode(plain), confirmBytes);

    const GameContract::HitResultPtr full = build<GameContract::HitResult>(
        "HitResult('h', 3, 7, true, false, 'r1', true, true, {EntityEffect('e', 's', 'fx')},"
        " {{id='p', goId='prop.coin'}}, true)");
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->effects && full->lootList);
    // The expected object borrows both lists from the built one, so the byte comparison says
    // nothing about how they were filled; the checks after it look into them.
    expected = new GameContract::HitResult("h", Ice::Byte(3), 7, true, false, std::string("r1"), true, true,
                                           *full->effects, *full->lootList, true);
    EXPECT_EQ(encode(expected), encode(full));
    ASSERT_EQ(1u, full->effects->size());
    EXPECT_EQ("e", (*full->effects)[0]->id);
    ASSERT_EQ(1u, full->lootList->size());
    EXPECT_EQ("prop.coin", (*full->lootList)[0].goId);
}

TEST_F(SliceTypesTest, DelayedResultAlwaysCarriesStrikeZeroAndItsEffects) {
    const GameContract::DelayedResultPtr empty = build<GameContract::DelayedResult>("DelayedResult('d', {})");
    ASSERT_TRUE(empty);
    // Unlike HitResult and MoveResult, which leave out a strike number of 0, this type has it set.
    EXPECT_EQ(IceUtil::Optional<Ice::Byte>(0), empty->strikeNum);
    EXPECT_TRUE(empty->effects.empty());
    const Ice::ByteSeq bytes = encode(empty);
    EXPECT_EQ(encode(new GameContract::DelayedResult("d", Ice::Byte(0), GameContract::EntityEffectSeq())), bytes);
    // Differs from the empty result in the missing strike number alone, so unequal bytes prove
    // that the 0 is really sent.
    GameContract::DelayedResultPtr withoutStrike = new GameContract::DelayedResult();
    withoutStrike->id = "d";
    EXPECT_NE(encode(withoutStrike), bytes);

    const GameContract::DelayedResultPtr two = build<GameContract::DelayedResult>(
        "DelayedResult('d', {DurationEffect('a', 's', 'fx', 1), PushBackEffect('b', 's', 'fx', {})})");
    ASSERT_EQ(2u, two->effects.size());
    // dynamicCast gives a null handle for another type, so these lines show that the list keeps
    // both the order and the concrete types.
    EXPECT_TRUE(GameContract::DurationEffectPtr::dynamicCast(two->effects[0]));
    EXPECT_TRUE(GameContract::PushBackEffectPtr::dynamicCast(two->effects[1]));
}

TEST_F(SliceTypesTest, EffectUpdateHoldsItsResultsAndSendsRemoveOnlyWhenTrue) {
    GameContract::EffectUpdatePtr update =
        build<GameContract::EffectUpdate>("EffectUpdate('u', {BlockResult('b', 0), DelayedResult('d', {})}, false)");
    ASSERT_EQ(2u, update->results.size());
    EXPECT_TRUE(GameContract::BlockResultPtr::dynamicCast(update->results[0]));
    EXPECT_TRUE(GameContract::DelayedResultPtr::dynamicCast(update->results[1]));
    // False leaves the member unset, so this checks its absence rather than its value.
    EXPECT_FALSE(update->remove);
    update = build<GameContract::EffectUpdate>("EffectUpdate('u', {}, true)");
    EXPECT_EQ(IceUtil::Optional<bool>(true), update->remove);
}

// A list element has to pass two checks: 5 is no C++ object at all, while a LevelEffect is one but
// does not belong to the EntityEffect family. An argument that is no table fails before its
// elements are looked at.
TEST_F(SliceTypesTest, ObjectListsRefuseValuesThatAreNotObjectsOfTheirFamily) {
    EXPECT_THAT(failure("DelayedResult('d', {5})"), HasSubstr("expected 'Not a C++ object'"));
    EXPECT_THAT(failure("DelayedResult('d', {LevelEffect('e', 'fx', {}, 0)})"),
                HasSubstr("found 'userdata', expected 'EntityEffect'"));
    EXPECT_THAT(failure("EffectUpdate('u', {EntityEffect('e', 's', 'fx')}, false)"),
                HasSubstr("found 'userdata', expected 'ActionResult'"));
    EXPECT_THAT(failure("DelayedResult('d', 'not a list')"), HasSubstr("found 'string', expected 'table'"));
}

TEST_F(SliceTypesTest, WrongOrMissingArgumentsFailBeforeAnythingIsBuilt) {
    std::string message = failure("HitResult('h')");
    EXPECT_THAT(message, HasSubstr("Lua->C++ uncaught std::exception: HitResult.new"));
    EXPECT_THAT(message, HasSubstr("found 'no value', expected 'number'"));
    // An explicit nil is reported as 'nil' and an argument left out as 'no value', and neither
    // passes for false or 0.
    EXPECT_THAT(failure("GoalInfo('g', nil, false, false, false, 1, 1)"), HasSubstr("found 'nil', expected 'boolean'"));
    EXPECT_THAT(failure("LevelEffect('e', 'fx', 5, 0)"), HasSubstr("found 'number', expected 'table'"));
    // Lua itself would turn '1' into a number, but the binding insists on the exact type.
    EXPECT_THAT(failure("LevelEffect('e', 'fx', {}, '1')"), HasSubstr("found 'string', expected 'number'"));
    // A dot call of new loses the id: the cgo arrives as argument 1 and the position as 2.
    message = failure("LevelEffect.new('e', 'fx', {}, 0)");
    EXPECT_THAT(message, HasSubstr("LevelEffect.new"));
    EXPECT_THAT(message, HasSubstr("found 'table', expected 'string'"));
}

TEST_F(SliceTypesTest, ObjectsExposeNothingButCanBePrinted) {
    EXPECT_THAT(failure("local e = LevelEffect('e', 'fx', {}, 0) return e.id"),
                HasSubstr("undefined Lua/C++ method: LevelEffect::id()"));
    EXPECT_THAT(failure("HitResult('h', 0, 1, false, true, '', false, false, {}, {}, false):getDamage()"),
                HasSubstr("undefined Lua/C++ method: HitResult::getDamage()"));
    // Leaves three results on the stack, read below from the oldest at -3 to the newest at -1.
    // ActionResult is known by name in type errors, yet scripts have no global for it.
    run("return ActionResult, tostring(LevelEffect:new('e', 'fx', {}, 0)), tostring(PositionEffect('e', 's', 'fx', {}, 0))",
        3);
    EXPECT_TRUE(lua_isnil(L, -3));
    EXPECT_THAT(std::string(lua_tostring(L, -2)), StartsWith("LevelEffect ("));
    EXPECT_THAT(std::string(lua_tostring(L, -1)), StartsWith("PositionEffect ("));
    lua_pop(L, 3);
}

} // namespace

} // namespace slicetypestest
