#include "client/cgo/EffectFixtures.h"

#include "cgo/ability/DamageCGO.h"
#include "cgo/entityfx/BuffCGO.h"
#include "cgo/entityfx/SpeedEffectCGO.h"
#include "contract/LevelObserverImpl.h"
#include "fx/CompositeFXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

namespace entityeffectstest {

using namespace GameClient;
using effecttest::effectUpdate;
using effecttest::hit;
using effecttest::packed;

// Joins the test framework with the effect world, whose level, definitions and FX log the tests
// use directly as members.
class EntityEffectTest : public ::testing::Test, public effecttest::EffectWorld {
protected:
    // Runs before each test. The recorded FX differ only in name, so the log tells which entry of
    // an effect was played. The two buffs name different damages, so the character's current
    // damage shows which buff is in force.
    void SetUp() override {
        defs.define("fx.test.pulse", "test/recordedFX", "");
        defs.define("fx.test.other", "test/recordedFX", "");
        defs.define("fx.test.area", "test/recordedFX", "");
        defs.define("fx.test.shown", "test/recordedFX", "");
        defs.define("damage.test.other", "cgo/damage", "name = \"Other\"");
        defs.define("entityfx.test.bareBuff", "cgo/entityfx/buff", "damageCgo = \"damage.knight.slash\"");
        defs.define("entityfx.test.otherBuff", "cgo/entityfx/buff", "damageCgo = \"damage.test.other\"");
    }

    // Adds a second character, one that the player does not control, 5 units from the origin. The
    // id is fixed, so a test calls this once and keeps the handle.
    eng::Handle<CharacterNode> other() { return kit.addCharacter("character.other", glm::vec3(5.0f, 0.0f, 0.0f)); }
};

// --- buffs, speed effects, agents ---

TEST_F(EntityEffectTest, ABuffWithoutFXStillOverridesTheCharactersDamageAndNothingOnAMonster) {
    // Checks that missing FX are reported but do not cost the buff its real work, the damage
    // override, and that the override belongs to characters only.
    testsupport::CaptureAppender capture;
    eng::Handle<CharacterNode> knight = other();
    eng::Handle<FXController> buff = build("entityfx.test.bareBuff", "buff.1", knight);
    ASSERT_TRUE(buff);
    // The message is a warning here: the controller was built all the same and can be deployed.
    EXPECT_TRUE(capture.contains("BuffCGO is misconfigured -- no cgo"));
    EXPECT_TRUE(buff->deploy());
    ASSERT_TRUE(knight->getDamageCgo());
    EXPECT_EQ("damage.knight.slash", knight->getDamageCgo()->name);

    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    // Uses the other damage on purpose: if the wolf's buff reached the knight, the name checked
    // below would change to damage.test.other.
    eng::Handle<FXController> onWolf = build("entityfx.test.otherBuff", "buff.2", wolf);
    ASSERT_TRUE(onWolf);
    onWolf->deploy();
    onWolf->withdraw(true);
    EXPECT_EQ("damage.knight.slash", knight->getDamageCgo()->name) << "a monster's buff touches no character";

    buff->withdraw(true);
    // Ending the buff clears the override to null, so the character is back to having none.
    EXPECT_FALSE(knight->getDamageCgo());
}

// Two buffs compete for the single override of a character. The later deploy replaces the earlier
// one, and a buff that ends may clear the override only if it is still its own.
TEST_F(EntityEffectTest, OfTwoBuffsTheOneDeployedLastWinsAndKeepsItsOverrideWhenTheFirstEnds) {
    eng::Handle<CharacterNode> knight = other();
    eng::Handle<FXController> first = build("entityfx.test.bareBuff", "buff.1", knight);
    eng::Handle<FXController> second = build("entityfx.test.otherBuff", "buff.2", knight);
    ASSERT_TRUE(first && second);
    first->deploy();
    second->deploy();
    EXPECT_EQ("damage.test.other", knight->getDamageCgo()->name);
    // Ends the buff that has already been replaced. If it cleared the override without looking,
    // the second buff would lose its damage while still deployed.
    first->withdraw(true);
    ASSERT_TRUE(knight->getDamageCgo());
    EXPECT_EQ("damage.test.other", knight->getDamageCgo()->name);
    second->withdraw(true);
    EXPECT_FALSE(knight->getDamageCgo());
}

// Slows multiply: a speed of 8 becomes 8 * 0.5 * 0.5 = 2. Ending one leaves 8 * 0.5 = 4, and
// ending both restores 8, so each effect takes back its own factor and does not reset the speed.
TEST_F(EntityEffectTest, TwoHalfSpeedSlowsGiveAQuarterAndEachTakesOnlyItsOwnFactorAway) {
    eng::Handle<FXController> first = build("entityfx.slow", "slow.1", kit.mainCharacter);
    eng::Handle<FXController> second = build("entityfx.slow", "slow.2", kit.mainCharacter);
    ASSERT_TRUE(first && second);
    first->deploy();
    second->deploy();
    EXPECT_FLOAT_EQ(2.0f, kit.mainCharacter->getMovementSpeed(8.0f));
    first->withdraw(true);
    EXPECT_FLOAT_EQ(4.0f, kit.mainCharacter->getMovementSpeed(8.0f));
    second->withdraw(true);
    EXPECT_FLOAT_EQ(8.0f, kit.mainCharacter->getMovementSpeed(8.0f));

    testsupport::CaptureAppender capture;
    EXPECT_FALSE(build("entityfx.slow", "slow.3", other())) << "only the player's own movement is the client's";
    // The refusal for another character is an expected case, so it must not be logged as an error.
    EXPECT_EQ(0u, capture.count("SpeedEffectCGO"));
    EXPECT_FALSE(build("entityfx.slow", "", kit.mainCharacter)) << "a speed effect never ends by itself";
}

// Tells a value that is absent from one that does not convert. A missing key or a table leaves the
// default of 0.25, while the text "fast" is taken as a number and gives 0.
TEST_F(EntityEffectTest, SpeedPercentIsAQuarterWhenMissingOrNoPlainValue) {
    const struct {
        const char* parameters;
        float expected;
    } cases[] = {
        {"", 0.25f}, {"speedPercent = { 1 }", 0.25f}, {"speedPercent = \"fast\"", 0.0f}, {"speedPercent = 0.5", 0.5f}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "entityfx.test.speed" + std::to_string(n++);
        defs.define(id, "cgo/entityfx/speedEffect", c.parameters);
        eng::Handle<SpeedEffectCGO> speed = defs.load<SpeedEffectCGO>(id);
        ASSERT_TRUE(speed) << c.parameters;
        EXPECT_FLOAT_EQ(c.expected, speed->speedPercent) << c.parameters;
    }
}

// Covers a removal that overtakes the effect it belongs to. The blocked id makes the next build
// fail, and that failure uses the block up; otherwise the id could never be used again.
TEST_F(EntityEffectTest, ARemovalBeforeTheBuildRefusesItOnceAndTheIdServesAgainAfterwards) {
    testsupport::CaptureAppender capture;
    eng::Handle<CharacterNode> knight = other();
    kit.scene->blockEffectAgentId("buff.1");
    EXPECT_FALSE(build("entityfx.test.bareBuff", "buff.1", knight));
    EXPECT_TRUE(capture.contains("BuffCGO - duplicate agent"));
    // The refused build must not leave a half-registered agent behind under the id.
    EXPECT_FALSE(agent("buff.1"));
    eng::Handle<FXController> again = build("entityfx.test.bareBuff", "buff.1", knight);
    ASSERT_TRUE(again);
    EXPECT_TRUE(agent("buff.1"));
}

// --- damage over time and delayed damage ---

TEST_F(EntityEffectTest, DamageOverTimeWithoutDamageOrPulseHasNoUpdaterYetARemoveEndsIt) {
    // Defines neither damage nor pulse FX, so updates would have nothing to play and no updater is
    // attached.
    defs.define("entityfx.test.quietDot", "cgo/entityfx/damageOverTime",
                "subFXs = { [1] = { cgo = \"fx.test.shown\", name = \"start\" } }");
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    eng::Handle<FXController> dot = build("entityfx.test.quietDot", "dot.1", wolf);
    ASSERT_TRUE(dot);
    dot->deploy();
    EXPECT_EQ("fx.test.shown:deploy", fx()->joined());
    ASSERT_TRUE(agent("dot.1"));
    EXPECT_TRUE(agent("dot.1")->getUpdaters().empty());
    // The last argument marks the removal. It has to work without an updater, or such an effect
    // would stay in the level for good.
    update("dot.1", GameContract::ActionResultSeq(), true);
    // The agent and its controller are checked after a step of the level has followed the removal.
    kit.step(0.05f);
    EXPECT_FALSE(agent("dot.1"));
    EXPECT_FALSE(dot->isDeployed());
}

TEST_F(EntityEffectTest, EveryUpdatePlaysThePulseEntriesOnceAndNoOthers) {
    // Only the entry named "pulse" is meant to play; the one named "start" is there to show that
    // entries with other names are left out.
    defs.define("entityfx.test.pulseDot", "cgo/entityfx/damageOverTime",
                "pulseFXs = { [1] = { cgo = \"fx.test.pulse\", name = \"pulse\" },"
                "             [2] = { cgo = \"fx.test.other\", name = \"start\" } }");
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    eng::Handle<FXController> dot = build("entityfx.test.pulseDot", "dot.2", wolf);
    ASSERT_TRUE(dot);
    dot->deploy();
    EXPECT_EQ("", fx()->joined()) << "the pulse controller is never deployed";
    // The update carries no results and still counts as a pulse.
    update("dot.2", GameContract::ActionResultSeq(), false);
    EXPECT_EQ("fx.test.pulse:deploy", fx()->joined());
    // Without "damage" the results are not played, but every update is still a pulse.
    update("dot.2", GameContract::ActionResultSeq{hit("monster.wolf", 3, false)}, false);
    // Two updates, two log entries: one deploy per update and nothing else.
    EXPECT_EQ(2u, fx()->events.size());
    EXPECT_EQ(std::string::npos, fx()->joined().find("fx.test.other"));
}

// The first update decides about the area FX for the rest of the effect's life. Two effects show
// both outcomes: results first, then an empty update first.
TEST_F(EntityEffectTest, DelayedDamagePlaysItsAreaFXOnlyOnAFirstUpdateThatBringsResults) {
    defs.define("entityfx.test.delayed", "cgo/entityfx/delayedDamage",
                "damage = \"damage.knight.slash\", aoeFXs = { [1] = { cgo = \"fx.test.area\", name = \"any\" } }");
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    eng::Handle<CharacterNode> caster = other();
    // Makes the server's description of the effect. The id in it has to match the one the effect
    // is built with, so it is passed in.
    auto makeEffect = [](const std::string& id) {
        return Ice::ObjectPtr(new DelayedDamageEffectI(id, "character.other", "", 0, packed(3, 0, 0), 0));
    };
    GameContract::ActionResultSeq results{hit("monster.wolf", 4, false)};

    eng::Handle<FXController> landing = build("entityfx.test.delayed", "dd.1", wolf, makeEffect("dd.1"), caster);
    ASSERT_TRUE(landing);
    landing->deploy();
    update("dd.1", results, false);
    // A repeat of the same update must not play the area FX a second time.
    update("dd.1", results, false);
    EXPECT_EQ(1u, logged("fx.test.area:deploy")) << "once";

    // Empties the log so that the count for the second effect does not include the first one's
    // deploy.
    fx()->clear();
    eng::Handle<FXController> empty = build("entityfx.test.delayed", "dd.2", wolf, makeEffect("dd.2"), caster);
    empty->deploy();
    update("dd.2", GameContract::ActionResultSeq(), false);
    update("dd.2", results, false);
    EXPECT_EQ(0u, logged("fx.test.area")) << "an update without results drops the area FX for good";
}

// One update hits two characters. The client decides only the hit on its own player and sends that
// confirmation at once; the other hit waits for a decision from elsewhere.
TEST_F(EntityEffectTest, ADelayedHitOnThePlayersOwnCharacterIsDecidedAtOnceAndOnAnotherWaits) {
    defs.define("entityfx.test.delayedHit", "cgo/entityfx/delayedDamage", "damage = \"damage.knight.slash\"");
    // The second result names character.other, so that character is put into the level before the
    // update arrives.
    eng::Handle<CharacterNode> knight = other();
    // Radius byte 255: 30 units around the origin, where the player's character stands.
    Ice::ObjectPtr effect(new DelayedDamageEffectI("dd.3", "", "", 0, packed(0, 0, 0), static_cast<Ice::Byte>(255)));
    eng::Handle<FXController> delayed = build("entityfx.test.delayedHit", "dd.3", kit.mainCharacter, effect);
    ASSERT_TRUE(delayed);
    delayed->deploy();
    update("dd.3",
           GameContract::ActionResultSeq{hit("character.main", 5, true, "r.main"), hit("character.other", 5, true, "r.other")},
           false);
    // Exactly one confirmation: the hit on the other character must not be sent from here.
    ASSERT_EQ(1u, kit.facade->confirmations.size());
    EXPECT_EQ("r.main", kit.facade->confirmations[0].resultId);
    EXPECT_EQ(1u, kit.scene->hitConfirms.count("r.other")) << "another player's client decides that one";
    EXPECT_EQ(1u, kit.scene->hitConfirms.count("r.main")) << "kept until the server's notice comes back";
}

// An update that the server sends reaches the effect's updater through the level observer in the
// form the observer made of it: a damage over time's hit that drops loot drops it when the hit
// plays, and the announced prop leaves nothing pending.
TEST_F(EntityEffectTest, AHitOfAnUpdateDropsItsLootThroughTheLevelObserver) {
    defs.define("entityfx.test.lootDot", "cgo/entityfx/damageOverTime", "damage = \"damage.knight.slash\"");
    // A prop goes under its tile: the level's window is focused at the start, as the level does.
    kit.grid->setFocus(glm::vec3(0.0f));
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    eng::Handle<FXController> dot = build("entityfx.test.lootDot", "dot.4", wolf);
    ASSERT_TRUE(dot);
    dot->deploy();

    // The loot hangs on the hit and not on the update, so it can only appear if the hit itself is
    // played.
    GameContract::HitResultPtr struck = hit("monster.wolf", 4, false);
    GameContract::PropInfo loot;
    loot.id = "prop.loot";
    loot.goId = "prop.coin";
    loot.position = packed(3.0f, 0.0f, 1.0f);
    struck->lootList = GameContract::PropInfoSeq{loot};
    // The observer works on the level's own scene and definitions, so the change executed below
    // takes the route of a real server message instead of the update helper used in the other
    // tests.
    LevelObserverImpl observer("s:1", kit.scene.get(), nullptr, defs.manager.get());
    const eng::Handle<StateChange<GameContract::SAUpdateEffects> > updated(new StateChange<GameContract::SAUpdateEffects>);
    updated->action.updates = {effectUpdate("dot.4", GameContract::ActionResultSeq{struck}, false)};
    updated->execute(observer);
    // The prop is looked for after a step of the level, which gives the played hit time to drop
    // it.
    kit.step(0.05f);
    EXPECT_TRUE(kit.scene->findProp("prop.loot"));
    EXPECT_TRUE(kit.scene->propIds.empty());
}

// Built without the server's description, a delayed damage has nothing to wait for. The build must
// fail before the agent is registered.
TEST_F(EntityEffectTest, ADelayedDamageWithoutItsEffectRegistersNoAgent) {
    testsupport::CaptureAppender capture;
    defs.define("entityfx.test.delayedBare", "cgo/entityfx/delayedDamage", "");
    EXPECT_FALSE(build("entityfx.test.delayedBare", "dd.4", kit.mainCharacter));
    EXPECT_TRUE(capture.contains("DelayedDamageCGO: no delayed damage effect: id=`dd.4'"));
    EXPECT_FALSE(agent("dd.4")) << "nothing could ever remove it";
}

// --- incapacitation ---

TEST_F(EntityEffectTest, AnIncapacitationLastsUntilRemovedWithAnIdOrItsDurationWithout) {
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    const struct {
        const char* id;
        // The duration travels as one byte; the full value 255 stands for 30 seconds, as the timed
        // case checks.
        int durationByte;
        const char* expected; // "agent", "timed" or the warning
    } cases[] = {
        {"stun.1", 0, "agent"},
        {"", 0, "IncapacitateCGO: misconfigured (id is empty, duration == 0)"},
        {"", 255, "timed"},
        {"stun.2", 10, "IncapacitateCGO: misconfigured (id is not empty, duration > 0)"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a warning from an earlier row cannot satisfy a later
        // one.
        testsupport::CaptureAppender capture;
        Ice::ObjectPtr effect(new IncapacitateEffectI(c.id, "", "", static_cast<Ice::Byte>(c.durationByte),
                                                      packed(0, 0, 0), 0));
        eng::Handle<FXController> built = build("entityfx.stun", c.id, wolf, effect);
        const std::string expected = c.expected;
        if (expected == "agent") {
            // With an id the result is an agent, which can be found and removed under that id.
            EXPECT_TRUE(eng::dynamicHandleCast<EffectAgent>(built)) << c.id;
        } else if (expected == "timed") {
            eng::Handle<CompositeFXController> composite = eng::dynamicHandleCast<CompositeFXController>(built);
            ASSERT_TRUE(composite);
            // Without an id the controller has to end by itself, so its withdraw type must be time
            // and carry the decoded duration.
            EXPECT_EQ(WithdrawType::Time, composite->getWithdrawType()->kind);
            EXPECT_FLOAT_EQ(30.0f, composite->getWithdrawType()->time);
        } else {
            EXPECT_FALSE(built) << expected;
            EXPECT_TRUE(capture.contains(expected));
        }
        // All cases use the same wolf, so a built effect is destroyed before the next one; refused
        // builds are null and have nothing to release.
        if (built) built->destroy();
    }
}

// The counts on the being follow the effect's life, from the first deploy to destroy, and not its
// single deploys and withdraws. Counting each deploy would leave the wolf immobilized after the
// stun has gone.
TEST_F(EntityEffectTest, AStunnedIncapacitationCountsOnceFromItsFirstDeployToItsDestruction) {
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(3.0f, 0.0f, 0.0f));
    Ice::ObjectPtr effect(new IncapacitateEffectI("stun.3", "", "", 0, packed(0, 0, 0), 0));
    eng::Handle<FXController> stun = build("entityfx.stun", "stun.3", wolf, effect);
    ASSERT_TRUE(stun);
    stun->deploy();
    EXPECT_EQ(1, wolf->immobilizeCount);
    EXPECT_EQ(1, wolf->incapacitationCount);
    ASSERT_EQ(1u, wolf->incapacitations.size());

    // The being restarts the incapacitation it entered before one that left.
    eng::Handle<FXController> entered = wolf->incapacitations.back();
    entered->withdraw(false);
    // The second deploy must neither raise the counts to 2 nor add a second list entry.
    entered->deploy();
    EXPECT_EQ(1, wolf->immobilizeCount);
    EXPECT_EQ(1, wolf->incapacitationCount);
    EXPECT_EQ(1u, wolf->incapacitations.size());

    // Destroying gives back both counts and the list entry, without a withdraw before it.
    stun->destroy();
    EXPECT_EQ(0, wolf->immobilizeCount);
    EXPECT_EQ(0, wolf->incapacitationCount);
    EXPECT_TRUE(wolf->incapacitations.empty());

    Ice::ObjectPtr unused(new IncapacitateEffectI("stun.4", "", "", 0, packed(0, 0, 0), 0));
    eng::Handle<FXController> never = build("entityfx.stun", "stun.4", wolf, unused);
    ASSERT_TRUE(never);
    // Destroying an effect that never started must not take anything off, or the counts would fall
    // to -1 and hide the next real stun.
    never->destroy();
    EXPECT_EQ(0, wolf->immobilizeCount) << "never deployed, never counted";
    EXPECT_EQ(0, wolf->incapacitationCount);
}

} // namespace entityeffectstest
