// The one-line texts of the action results and entity effects, byte for byte, and the playback of
// an ability's results at once.
#include "cgo/ability/AbilityResults.h"

#include "AbilityFixtures.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"

#include "support/CaptureAppender.h"

#include <IceUtil/Exception.h>

#include <gtest/gtest.h>

namespace abilityresultstest {

using namespace GameClient;

// Coordinates travel as 16-bit values with their zero at 32768 and 32 steps to the unit: 32800
// reads as (32800 - 32768) / 32 = 1.00, and 32736 as -1.00. The arguments are ints because 32768
// and above don't fit a signed short. The cast wraps them to negative values, and the expected
// texts hold only if the reader takes the 16 bits as unsigned again.
GameContract::Vector packed(int x, int y, int z) {
    GameContract::Vector v;
    v.x = static_cast<Ice::Short>(x);
    v.y = static_cast<Ice::Short>(y);
    v.z = static_cast<Ice::Short>(z);
    return v;
}

// Each call makes a new effect, so the tests can't disturb one another's copy. The position is the
// packed origin. The duration and the died flag stay unset, which is why the text shows both as 0.
GameContract::EntityEffectPtr knockback() {
    GameContract::KnockBackEffectPtr e = new GameContract::KnockBackEffect;
    e->source = "monster.wolf.1";
    e->cgo = "effect.knockback";
    e->position = packed(32768, 32768, 32768);
    e->travelTime = 255;
    e->damage = 7;
    return e;
}

// Goes with knockback() field by field, so change the two together. The travel time byte 255
// stands for the full 30 seconds: 255 / 255 * 30 = 30.00, while a divisor of 256 would print
// 29.88.
const char* const KnockbackText = "KnockBackEffect: source=monster.wolf.1 cgo=effect.knockback position=0.00 0.00 0.00 "
                                  "travelTime=30.00 duration=0 damage=7 died=0";

TEST(AbilityResults, EffectTextsDecodeTheirPackedValues) {
    EXPECT_EQ(KnockbackText, formatEntityEffect(knockback()));

    GameContract::IncapacitateEffectPtr stun = new GameContract::IncapacitateEffect;
    stun->source = "s";
    stun->cgo = "effect.stun";
    stun->position = packed(32800, 32768, 32736);
    // A full byte is a full turn: 255 / 255 * 2 pi = 6.28. Dividing by 256 would give 6.26.
    stun->orientation = 255;
    EXPECT_EQ("IncapacitateEffect: source=s cgo=effect.stun position=1.00 0.00 -1.00 orientation=6.28 duration=0",
              formatEntityEffect(stun));

    GameContract::PullInEffectPtr pull = new GameContract::PullInEffect;
    pull->source = "s";
    pull->cgo = "c";
    pull->position = packed(32768, 32832, 32768);
    EXPECT_EQ("PullInEffect: source=s cgo=c position=0.00 2.00 0.00", formatEntityEffect(pull));

    // An effect kind without a text of its own falls back to the plain "EntityEffect" line with
    // source and definition. A null effect has no such fallback and throws.
    GameContract::ResistedEffectPtr other = new GameContract::ResistedEffect;
    other->source = "s";
    other->cgo = "c";
    EXPECT_EQ("EntityEffect: source=s cgo=c", formatEntityEffect(other));
    EXPECT_THROW(formatEntityEffect(GameContract::EntityEffectPtr()), IceUtil::NullHandleException);
}

TEST(AbilityResults, ResultTextsByteForByte) {
    // Sets the flags and numbers to values other than their defaults where the text could hide a
    // mix-up; needHitConfirm is cleared because an untouched result prints it as 1.
    GameContract::HitResult raw;
    raw.id = "monster.wolf.1";
    raw.strikeNum = static_cast<Ice::Byte>(1);
    raw.damage = 12;
    raw.died = true;
    raw.needHitConfirm = false;
    raw.resultId = "r1";
    GameContract::DamageOverTimeEffectPtr burn = new GameContract::DamageOverTimeEffect;
    burn->source = "character.knight.01";
    burn->cgo = "effect.burn";
    // The same 255 that prints as 30.00 for a travel time prints as 30 here, since durations are
    // written without decimals.
    burn->duration = 255;
    raw.effects = GameContract::EntityEffectSeq{knockback(), burn};
    GameContract::PropInfo coin;
    coin.id = "prop.coin.1";
    coin.goId = "prop.coin";
    coin.quantity = 3;
    raw.lootList = GameContract::PropInfoSeq{coin};
    const ActionResultIPtr full = makeActionResult(new GameContract::HitResult(raw));
    // The loot list is written inside the closing bracket of the effects, after the last effect
    // and without a comma. The bare result below shows that the whole lootList part disappears
    // when there is no loot.
    EXPECT_EQ(std::string("HitResult: id: monster.wolf.1 damage: 12 died: 1 needHitConfirm: 0 result id: r1 resisted: 0 "
                          "splash: 0 strike num: 1 effects: 2[") +
                  KnockbackText +
                  ", DamageOverTimeEffect: source=character.knight.01 cgo=effect.burn duration=30 lootList: [ id: "
                  "prop.coin.1 goId: prop.coin quantity: 3]]",
              formatActionResult(full));

    GameContract::HitResult bare;
    bare.id = "x";
    const ActionResultIPtr empty = makeActionResult(new GameContract::HitResult(bare));
    const std::string emptyText = "HitResult: id: x damage: 0 died: 0 needHitConfirm: 1 result id:  resisted: 0 splash: 0 "
                                  "strike num: 0 effects: 0[]";
    EXPECT_EQ(emptyText, formatActionResult(empty));

    GameContract::MoveResult move;
    move.id = "x";
    // A move result has an empty text but still gets its separator, so the joined line ends in a
    // comma. Dropping empty entries before joining would change the log line.
    EXPECT_EQ(emptyText + ",", formatActionResults({empty, makeActionResult(new GameContract::MoveResult(move))}));
    EXPECT_EQ("", formatActionResults({}));

    GameContract::FeedbackResult feedback;
    feedback.id = "a";
    feedback.source = "b";
    feedback.damage = -3;
    GameContract::BlockResult block;
    block.id = "c";
    GameContract::DelayedResult delayed;
    delayed.id = "d";
    delayed.effects.push_back(burn);
    GameContract::CreatePropResult prop;
    // Three different ids are in play here: the result's "e", the prop's "prop.coin.1" and its
    // goId "prop.coin". The expected text prints the goId after "id:".
    prop.id = "e";
    prop.prop = coin;
    const struct {
        GameContract::ActionResultPtr result;
        const char* text;
    } cases[] = {
        {new GameContract::FeedbackResult(feedback), "FeedbackResult: id: a source: b damage: -3"},
        {new GameContract::BlockResult(block), "BlockResult: id: c"},
        {new GameContract::DelayedResult(delayed),
         "DelayedResult: id: d effects: 1[DamageOverTimeEffect: source=character.knight.01 cgo=effect.burn duration=30]"},
        {new GameContract::CreatePropResult(prop), "CreatePropResult: id: prop.coin"},
        {new GameContract::ActionResult(), ""},
    };
    // The base ActionResult at the end of the table is still wrapped and gives an empty text
    // instead of failing.
    for (const auto& c : cases) EXPECT_EQ(c.text, formatActionResult(makeActionResult(c.result))) << c.text;
}

TEST(AbilityResults, TheLogLineAndThePlaybackOfEveryResult) {
    abilitytest::DamageScene s;
    // The definition has a name but no damage on purpose: both the false return and the logged
    // messages below depend on that.
    const AttackAbilityCGOPtr ability = abilitytest::definition<AttackAbilityCGO>(
        "ability.x", "{ script = \"cgo/ability/attack\", parameters = { name = \"Slash\" } }");
    GameContract::BlockResult block;
    block.id = "monster.wolf.1";
    const ActionResultIList results = {makeActionResult(new GameContract::BlockResult(block))};
    // The text before the bracketed id is left out of the comparison, so the check searches within
    // the line instead of comparing all of it.
    const std::string line = describeAbilityResults("actionPerformed", s.main, ability, results);
    EXPECT_NE(std::string::npos, line.find(" [character.knight.01]: actionPerformed: ability=Slash effects=1 [BlockResult: "
                                           "id: monster.wolf.1]"))
        << line;

    // Must exist before the two playback calls, because it collects what they log. Both run under
    // the same capture, so the checks show that a message was written but not by which call.
    testsupport::CaptureAppender capture;
    EXPECT_FALSE(playAbilityDamage(s.scene, s.main, nullptr, ability, true, false, results[0]))
        << "no splash damage definition";
    // Missing damage doesn't stop the playback: the result is still built, and the block itself
    // then reports that it has no DamageCGO.
    playDamageForResults(s.scene, s.main, nullptr, ability, results);
    EXPECT_TRUE(capture.contains("ability: `ability.x' has no configured damage"));
    // The message names the damage context the block was shown in.
    EXPECT_TRUE(capture.contains("BlockResultI::build - no DamageCGO: source=`"));
}

} // namespace abilityresultstest
