// The damage definition: its defaults, and how a hit, a feedback, a heal and a block show on
// their target: numbers and texts, the local player's health and what the server is told, deaths,
// the effects the hit carries, and the combat lines.
#include "cgo/ability/DamageCGO.h"

#include "AbilityFixtures.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/ActionResultI.h"
#include "contract/EntityEffectBuilder.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AbstractKeyframeFXController.h"
#include "fx/EntityTargetFXContext.h"
#include "ui/FloatingMessageText.h"
#include "ui/FlyingDamageText.h"

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

namespace damagecgotest {

using namespace GameClient;
using abilitytest::DamageScene;

// Plays hits, heals, blocks and feedback on beings in a small test scene and checks what the
// player sees and what the server is told. A test builds a DamageScene, makes a result and gives
// it to DamageCGO::play together with the source and this default definition. The call returns a
// controller, or null when there is nothing to show. Some effects happen during play itself, such
// as marking a being dead and building the effects a hit carries; the tests look for numbers,
// health and chat lines after the controller is deployed.
DamageCGOPtr defaultDamage() {
    return abilitytest::definition<DamageCGO>("damage.x", "{ script = \"cgo/damage\", parameters = { } }");
}

// Negative damage makes a heal, and an empty target makes a result that belongs to nobody; both
// are used below.
HitResultIPtr hit(const std::string& target, int damage) {
    GameContract::HitResult raw;
    raw.id = target;
    raw.damage = damage;
    return new HitResultI(raw);
}

// An FX that counts its deploys; it ends by itself.
class Probe : public FXController {
public:
    explicit Probe(const LevelScenePtr& scene) : FXController(scene, "probe", WithdrawType::self()) {}
    void deployCallback() override { ++deployed; }
    int deployed = 0;
};

// One object plays both parts: as a Contract it can sit in a result's effect list, and as a
// Builder it can be asked for its FX. Each call is counted and its context kept, so a test can see
// whether and for whom it was built.
template <class Contract, class Builder>
class TestEffect : public Contract, public Builder {
public:
    eng::Handle<FXController> build(const AttachmentType&, const eng::Handle<EntityTargetFXContext>& context) override {
        ++builds;
        contexts.push_back(context);
        // An empty handle means that the effect has nothing to show, which the code that plays the
        // hit has to accept.
        return eng::Handle<FXController>();
    }
    int builds = 0;
    std::vector<eng::Handle<EntityTargetFXContext> > contexts;
};
// The knockback builder type is what sets this effect apart from the burn in the test of fatal
// hits. The parameters themselves do not matter there, so they stay at their defaults.
class TestKnockback : public TestEffect<GameContract::KnockBackEffect, KnockbackTypeEffectBuilder> {
public:
    KnockbackParameters getKnockbackParameters() const override { return KnockbackParameters(); }
};
typedef TestEffect<GameContract::DamageOverTimeEffect, EntityEffectBuilder> TestDamageOverTime;

// The default hit animation brings effects for "start" and "resisted" and the block one for
// "start", while the death animation has none.
TEST(DamageCGO, AnEmptyDefinitionShowsHitsBlocksAndDeathsWithTheDefaultAnimations) {
    const DamageCGOPtr damage = defaultDamage();
    ASSERT_TRUE(damage);
    EXPECT_EQ("hit", damage->damageAnimation->name);
    EXPECT_EQ(1u, damage->damageAnimation->fxs.count("start"));
    EXPECT_EQ(1u, damage->damageAnimation->fxs.count("resisted"));
    EXPECT_EQ("block", damage->blockAnimation->name);
    EXPECT_EQ(1u, damage->blockAnimation->fxs.count("start"));
    EXPECT_EQ("death", damage->deathAnimation->name);
    EXPECT_TRUE(damage->deathAnimation->fxs.empty());

    // A plain value and a table are treated differently. The string "oops" is no animation, so the
    // default takes its place; the table is used as given.
    const DamageCGOPtr plain = abilitytest::definition<DamageCGO>(
        "damage.y", "{ script = \"cgo/damage\", parameters = { damageAnimation = \"oops\", blockAnimation = { name = "
                    "\"Parry\" }, name = \"Slash\" } }");
    EXPECT_EQ("hit", plain->damageAnimation->name) << "a plain value is replaced by the default";
    EXPECT_EQ("parry", plain->blockAnimation->name);
    // A table replaces the default as a whole and is not merged with it: naming only "Parry" also
    // gives up the default "start" effect.
    EXPECT_TRUE(plain->blockAnimation->fxs.empty());
    EXPECT_EQ("Slash", plain->displayName);
}

// The wolf hits the local player's knight for 5, which takes the health from 120 to 115.
TEST(DamageCGO, AResistedHitOnThePlayerShowsRedNumbersAndFiresResisted) {
    DamageScene s;
    HitResultIPtr result = hit("character.knight.01", 5);
    result->resisted = true;
    const eng::Handle<FXController> fx =
        DamageCGO::play(s.scene, s.wolf, nullptr, nullptr, true, false, result, defaultDamage());
    ASSERT_TRUE(fx);
    // The probe has to be attached before the deploy, because the "resisted" keyframe fires during
    // it.
    eng::Handle<Probe> resisted(new Probe(s.scene));
    // The cast to a reference throws if play returned some other kind of controller, so the test
    // stops here instead of using a null pointer.
    dynamic_cast<AbstractKeyframeFXController&>(*fx).addKeyframeChild("resisted", resisted);
    EXPECT_TRUE(fx->deploy());

    // The word comes first and the number second; the checks below rely on that order.
    ASSERT_EQ(2u, s.texts().size());
    EXPECT_EQ("RESISTED", s.texts()[0]->text);
    EXPECT_FLOAT_EQ(1.5f, s.texts()[0]->position.y);
    EXPECT_FLOAT_EQ(1.0f, s.texts()[0]->colour.g) << "white";
    EXPECT_EQ("5", s.texts()[1]->text);
    // Green tells the two colours apart: it is 1 in white and 38 / 255, about 0.15, in the red
    // used here.
    EXPECT_NEAR(38.0f / 255.0f, s.texts()[1]->colour.g, 1e-6f) << "red on the player's own character";
    EXPECT_FLOAT_EQ(115.0f, s.main->getHealth());
    EXPECT_EQ(1, resisted->deployed);
    EXPECT_TRUE(s.facade->published.empty()) << "the server knows of its own hits";
}

// A number shows when the damage is not zero and either the local player takes part or rpg mode is
// on. The cases change one condition at a time.
TEST(DamageCGO, NumbersShowForThePlayersOwnFightsOrInRpgMode) {
    struct Case {
        const char* what;
        bool rpg;
        int damage;
        bool fromKnight;
        size_t texts;
    } cases[] = {
        {"the knight's hit on a wolf", false, 7, true, 1},
        {"a hit between others", false, 7, false, 0},
        {"a hit between others in rpg mode", true, 7, false, 1},
        {"no damage", false, 0, true, 0},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps texts and health from one case out of the next.
        DamageScene s;
        s.scene->rpgMode = c.rpg;
        // Both branches are turned into the base handle, since the conditional needs one common
        // type for the knight and the squire.
        const EntityNodePtr source = c.fromKnight ? EntityNodePtr(s.main) : EntityNodePtr(s.squire);
        const eng::Handle<FXController> fx =
            DamageCGO::play(s.scene, source, nullptr, nullptr, true, false, hit("monster.wolf.1", c.damage), defaultDamage());
        ASSERT_TRUE(fx) << c.what;
        EXPECT_TRUE(fx->deploy()) << c.what;
        ASSERT_EQ(c.texts, s.texts().size()) << c.what;
        // The case may expect no text at all, so the first one is only looked at when there is
        // one.
        if (c.texts) {
            EXPECT_EQ("7", s.texts()[0]->text) << c.what;
            EXPECT_FLOAT_EQ(1.0f, s.texts()[0]->colour.g) << c.what << ": white";
        }
        EXPECT_FLOAT_EQ(50.0f, s.wolf->getHealth()) << c.what << ": only the server changes a monster's health";
    }
}

TEST(DamageCGO, ThePlayersHealthFollowsHealsAndFeedbackAndTheServerIsToldWhenItChanged) {
    DamageScene s;
    const DamageCGOPtr damage = defaultDamage();
    // The knight starts at the maximum, so a heal of 10 changes nothing, and nothing is published.
    s.main->health = 120.0f;
    EXPECT_TRUE(DamageCGO::play(s.scene, s.squire, nullptr, nullptr, true, false, hit("character.knight.01", -10), damage)
                    ->deploy());
    EXPECT_TRUE(s.facade->published.empty()) << "already at its maximum";

    s.main->health = 100.0f;
    EXPECT_TRUE(DamageCGO::play(s.scene, s.squire, nullptr, nullptr, true, false, hit("character.knight.01", -10), damage)
                    ->deploy());
    ASSERT_EQ(1u, s.facade->published.size());
    // 100 + 10 = 110 is below the maximum of 120, so the whole heal counts. What is published is
    // the new health, not the difference, together with the id of the healer.
    EXPECT_EQ(110, s.facade->published[0].first);
    EXPECT_EQ("character.squire.01", s.facade->published[0].second);

    // Feedback is damage that comes back to the one who struck. The knight is passed to play as
    // the source, but the id that gets published is the one stored in the result.
    GameContract::FeedbackResult raw;
    raw.id = "character.knight.01";
    raw.source = "monster.wolf.1";
    raw.damage = 4;
    EXPECT_TRUE(
        DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, new FeedbackResultI(raw), damage)->deploy());
    ASSERT_EQ(2u, s.facade->published.size());
    // 110 - 4 = 106: the feedback works on the health that the heal before it left behind.
    EXPECT_EQ(106, s.facade->published[1].first);
    EXPECT_EQ("monster.wolf.1", s.facade->published[1].second) << "the feedback's own source, an entity id";
}

// The flag only holds back the mark on the being. The death itself is played either way.
TEST(DamageCGO, ADeathThatNeedsConfirmationMarksNothingButStillPlaysTheDeath) {
    for (bool confirm : {true, false}) {
        DamageScene s;
        HitResultIPtr result = hit("monster.wolf.1", 60);
        result->died = true;
        result->needHitConfirm = confirm;
        const eng::Handle<FXController> fx =
            DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, result, defaultDamage());
        ASSERT_TRUE(fx);
        // Checked before the deploy, which shows that play does the marking.
        EXPECT_EQ(confirm ? 0 : 1, s.wolf->markedDead) << confirm;
        fx->deploy();
        EXPECT_EQ(1, s.wolf->deathControllers) << confirm;

        // The being is gone for later results; they show nothing.
        EXPECT_FALSE(DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, hit("monster.wolf.1", 3),
                                     defaultDamage()));
    }
}

TEST(DamageCGO, KnockbackEffectsOfAFatalHitNeedTheBeingsConsent) {
    for (bool allow : {false, true}) {
        DamageScene s;
        // The consent is part of the being's own definition, so the wolf gets one before the hit
        // is played.
        eng::Handle<MonsterCGO> wolfDefinition(new MonsterCGO);
        wolfDefinition->allowKnockbackStyleDeath = allow;
        s.wolf->entityCGO = wolfDefinition;
        // The result's effect list holds the references that keep both effects alive, so these
        // plain pointers can be read as long as result exists.
        TestKnockback* knockback = new TestKnockback;
        TestDamageOverTime* burn = new TestDamageOverTime;
        HitResultIPtr result = hit("monster.wolf.1", 60);
        result->died = true;
        result->effects.push_back(knockback);
        result->effects.push_back(burn);
        // The controller is never deployed: the carried effects are built while play runs.
        ASSERT_TRUE(DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, result, defaultDamage()));
        // Only the knockback depends on the consent; the burn is built in both rounds, even though
        // the hit is fatal.
        EXPECT_EQ(allow ? 1 : 0, knockback->builds) << allow;
        EXPECT_EQ(1, burn->builds) << allow;
        ASSERT_EQ(1u, burn->contexts.size());
        // The effect has several base classes, whose addresses inside the object can differ.
        // Casting to Ice::Object makes both sides point to the same part before they are compared.
        EXPECT_EQ(static_cast<Ice::Object*>(burn), burn->contexts[0]->getNetworkObject().get()) << "a copy of the context names the effect";
    }
}

// Five results are played and three lines appear. The squire's hit on a wolf does not involve the
// local player, and the block without a source has nobody to name.
TEST(DamageCGO, CombatLinesNameThePlayersFights) {
    DamageScene s;
    s.scene->combatLog = true;
    const DamageCGOPtr damage = defaultDamage();
    DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, hit("monster.wolf.1", 7), damage)->deploy();
    // Without a source the line changes its wording and leaves the striker out.
    DamageCGO::play(s.scene, nullptr, nullptr, nullptr, true, false, hit("character.knight.01", 2), damage)->deploy();
    DamageCGO::play(s.scene, s.squire, nullptr, nullptr, true, false, hit("monster.wolf.2", 9), damage)->deploy();
    GameContract::BlockResult block;
    block.id = "character.knight.01";
    DamageCGO::play(s.scene, s.wolf, nullptr, nullptr, true, false, new BlockResultI(block), damage)->deploy();
    // Kept in a handle so that it can be tested before the deploy; a missing source must not stop
    // the block from playing.
    const eng::Handle<FXController> unnamed =
        DamageCGO::play(s.scene, nullptr, nullptr, nullptr, true, false, new BlockResultI(block), damage);
    ASSERT_TRUE(unnamed) << "a block without a source still plays";
    EXPECT_TRUE(unnamed->deploy());

    ASSERT_EQ(3u, s.chat().size());
    EXPECT_EQ("Knight hit Wolf for 7 damage!", s.chat()[0]->text);
    EXPECT_EQ(MessageType::Red, s.chat()[0]->type);
    EXPECT_EQ("Knight got hit for 2 damage!", s.chat()[1]->text);
    EXPECT_EQ("Knight blocked attack from Wolf!", s.chat()[2]->text);
}

// Builders that wait for a hit must be let go even when the hit cannot be shown, or the things
// they build would never appear.
TEST(DamageCGO, AHitWithoutTargetShowsNothingButReleasesItsWaitingBuilders) {
    DamageScene s;
    testsupport::CaptureAppender capture;
    // The checks below read warnings, so the client's loggers have to let them through.
    testsupport::ScopedLogLevel warnings("com.corvane.client", eng::LEVEL_WARN);
    eng::Handle<abilitytest::WaitingBuilder> loot(new abilitytest::WaitingBuilder("prop.coin.1"));
    eng::Handle<abilitytest::WaitingBuilder> elsewhere(new abilitytest::WaitingBuilder("prop.coin.2"));
    // Only the first builder is registered in the scene. The second is known to the result alone,
    // which stands for one that was dealt with earlier.
    s.scene->pendingEntityBuilders["prop.coin.1"] = loot;
    HitResultIPtr result = hit("", 5);
    result->addWaitingBuilder(loot);
    result->addWaitingBuilder(elsewhere);
    EXPECT_FALSE(DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, result, defaultDamage()));
    EXPECT_EQ(1, loot->finished);
    EXPECT_EQ(0, elsewhere->finished) << "no longer waiting in the scene";
    // A builder that was let go also leaves the scene's list, so it cannot be finished a second
    // time.
    EXPECT_TRUE(s.scene->pendingEntityBuilders.empty());
    EXPECT_TRUE(capture.contains("buildDamageEffect: result without target"));

    // Emptied so that the messages below come from the calls that follow.
    capture.clear();
    // A name that nobody in the scene has is reported differently from an empty one: the target is
    // named in the log, and then no context can be made for it.
    EXPECT_FALSE(DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, hit("monster.none", 5), defaultDamage()));
    EXPECT_TRUE(capture.contains("ActionResult: unknown target `monster.none'"));
    EXPECT_TRUE(capture.contains("buildActionResult: no context"));
    // The wolf exists here, so it is the null definition alone that makes play return nothing. It
    // is logged and does not throw.
    EXPECT_FALSE(DamageCGO::play(s.scene, s.main, nullptr, nullptr, true, false, hit("monster.wolf.1", 5), nullptr));
    EXPECT_TRUE(capture.contains("HitResultI::build - no DamageCGO"));
}

} // namespace damagecgotest
