// Hit confirmations: what the local player's client answers the server for hits on its hero, and
// what the server's notices do to other beings; whether another entity's ability reaches the hero.
#include "cgo/TargetingData.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/Aiming.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "contract/HitResultI.h"
#include "fx/WithdrawType.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"

#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hitconfirmtest {

using namespace GameClient;
using eng::Handle;

// Both sides of a strike are watched through the kit: the facade keeps the confirmations sent to
// the server, and the event log keeps what happened to the effects. The hero starts at 50 of 100
// health, so an answer that ends in 50 carries the health it had when it was struck.
class HitConfirmTest : public ::testing::Test {
protected:
    void SetUp() override {
        hero = kit.mainCharacter;
        hero->maxHealth = 100.0f;
        hero->setHealth(50.0f, false);
    }
    Handle<HitResultI> hit(const std::string& id) {
        Handle<HitResultI> result(new HitResultI);
        result->resultId = id;
        return result;
    }
    // The controller writes its name and what is done to it into the kit's event log, for example
    // "fx:deploy" or "r1:destroy", so a test reads the fate of an effect from joined().
    Handle<FXController> effect(const std::string& name) {
        return new testsupport::RecordingFXController(kit.scene, name, WithdrawType::external(), kit.events, true);
    }
    // Flattens the confirmations, in the order they were sent, into one string such as "r1 hit
    // 12;". A missing, extra or reordered answer changes the string, so one comparison checks them
    // all.
    std::string answers() const {
        std::string out;
        for (const auto& c : kit.facade->confirmations)
            out += c.resultId + (c.hit ? " hit " : " miss ") + std::to_string(c.health) + ";";
        return out;
    }

    testsupport::SceneKit kit;
    Handle<MainCharacterNode> hero;
};

// Each of the four states is enough by itself to turn the strike into a miss. The server is still
// answered, with the hero's unchanged health of 50, and the effect is destroyed instead of
// deployed.
TEST_F(HitConfirmTest, AStrikeOnAShieldedHeroAnswersMissAndDestroysItsEffect) {
    struct Case {
        const char* name;
        // The state is set by a function that runs inside the loop. Setting it while the table is
        // built would leave all four on at once, and no case would prove anything about its own
        // state.
        std::function<void()> shield;
    };
    const std::vector<Case> cases = {
        {"teleporting", [this] { hero->teleporting = true; }},
        {"airlock", [this] { hero->airlockPending = true; }},
        {"protected", [this] { hero->respawnProtection = 1.0f; }},
        {"failed", [this] { kit.level->levelFailed = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.shield();
        // The attacking entity and the ability are null handles here; a strike has to manage
        // without either.
        const Handle<MainCharacterHitConfirm> confirm(
            new MainCharacterHitConfirm(hit(c.name), effect(c.name), Handle<EntityNode>(), hero, Handle<AttackAbilityCGO>()));
        confirm->strike();
        EXPECT_EQ(std::string(c.name) + " miss 50;", answers());
        EXPECT_EQ(std::string(c.name) + ":destroy", kit.events->joined());
        // Answers, events and all four states go back to their start, so that the next case is
        // refused for its own reason and its strings hold nothing from this one.
        kit.facade->confirmations.clear();
        kit.events->clear();
        hero->teleporting = hero->airlockPending = false;
        hero->respawnProtection = 0.0f;
        kit.level->levelFailed = false;
    }
}

// The health is sent as a whole number cut off at the point: 12.9 goes out as 12, where rounding
// would give 13. The hero itself keeps 12.9.
TEST_F(HitConfirmTest, AStrikeThatLandsDeploysTheEffectAndSendsTheHealthTruncated) {
    hero->setHealth(12.9f, false);
    const Handle<MainCharacterHitConfirm> confirm(
        new MainCharacterHitConfirm(hit("r1"), effect("fx"), Handle<EntityNode>(), hero, Handle<AttackAbilityCGO>()));
    confirm->strike();
    EXPECT_EQ("r1 hit 12;", answers());
    EXPECT_EQ("fx:deploy", kit.events->joined());
    // The server's notice for the hero changes nothing more.
    confirm->apply(false, 3);
    EXPECT_FLOAT_EQ(12.9f, hero->getHealth());
}

// The reset hangs on two things: the result's trailingFlag and a living hero. The counter goes to
// 1 with the first strike and must still be 1 after the same result strikes a dead hero.
TEST_F(HitConfirmTest, AnInterruptingHitResetsThePlayersAbilityStateOnlyWhileTheHeroLives) {
    const Handle<PlayerControl> control(new PlayerControl);
    kit.level->playerControl = control;
    Handle<HitResultI> interrupting = hit("r1");
    interrupting->trailingFlag = true;
    // The temporary handle owns the confirm until the end of the whole statement, so the object
    // outlives its strike() call. The effect is a null handle, which a landing strike must accept.
    Handle<MainCharacterHitConfirm>(
        new MainCharacterHitConfirm(interrupting, Handle<FXController>(), Handle<EntityNode>(), hero,
                                    Handle<AttackAbilityCGO>()))
        ->strike();
    EXPECT_EQ(1, control->abilityStateResets);
    hero->alive = false;
    Handle<MainCharacterHitConfirm>(
        new MainCharacterHitConfirm(interrupting, Handle<FXController>(), Handle<EntityNode>(), hero,
                                    Handle<AttackAbilityCGO>()))
        ->strike();
    EXPECT_EQ(1, control->abilityStateResets);
}

// The hero stands on the centre of the damage, at distance 0. Radius 1 hits because 0 is less than
// 1; radius 0 misses because 0 is not less than 0; and without an effect even radius 1 misses. All
// three cases are answered with the health of 50.
TEST_F(HitConfirmTest, ADelayedDamageHitsOnlyStrictlyInsideItsRadiusAndWithAnEffect) {
    struct Case {
        float radius;
        bool withEffect;
        bool hits;
    };
    for (const Case& c : {Case{1.0f, true, true}, Case{0.0f, true, false}, Case{1.0f, false, false}}) {
        SCOPED_TRACE(c.radius);
        const Handle<DelayedHitConfirm> confirm(new DelayedHitConfirm(
            "d", hero, hit("d"), c.withEffect ? effect("fx") : Handle<FXController>(), glm::vec3(0.0f), c.radius));
        confirm->strike();
        EXPECT_EQ(std::string("d ") + (c.hits ? "hit" : "miss") + " 50;", answers());
        kit.facade->confirmations.clear();
        kit.events->clear();
    }
}

// For a being other than the local hero the server's notice is final: apply() takes over the
// health it is given and settles the effect, and nothing is sent back.
TEST_F(HitConfirmTest, TheServersNoticeOnAnotherCharacterSetsHealthAndShowsOrDropsTheDamage) {
    const Handle<CharacterNode> other = kit.addCharacter("other", glm::vec3(2.0f, 0.0f, 0.0f));
    other->maxHealth = 100.0f;
    const Handle<CharacterHitConfirm> missed(
        new CharacterHitConfirm(hit("m"), effect("missed"), Handle<EntityNode>(), other, Handle<AttackAbilityCGO>()));
    missed->apply(false, 70);
    // The health of the notice counts even when the hit is reported as missed; the flag decides
    // the fate of the effect.
    EXPECT_FLOAT_EQ(70.0f, other->getHealth());
    const Handle<CharacterHitConfirm> landed(
        new CharacterHitConfirm(hit("l"), effect("landed"), Handle<EntityNode>(), other, Handle<AttackAbilityCGO>()));
    landed->apply(true, 40);
    EXPECT_FLOAT_EQ(40.0f, other->getHealth());
    // A delayed damage that missed leaves its effect alone.
    const Handle<DelayedHitConfirm> delayed(
        new DelayedHitConfirm("d", other, hit("d"), effect("delayed"), glm::vec3(0.0f), 1.0f));
    delayed->apply(false, 30);
    // There is no entry for "delayed", neither a deploy nor a destroy, although its notice was a
    // miss like the first one.
    EXPECT_EQ("missed:destroy landed:deploy", kit.events->joined());
    EXPECT_TRUE(kit.facade->confirmations.empty());
}

// The hero at the origin (radius 0.5), an attacker 3 to the north of it (radius 0.5).
class HitByAbilityTest : public ::testing::Test {
protected:
    // The kit is declared before the attacker and is therefore built first, which this initialiser
    // relies on when it asks the kit for the monster.
    HitByAbilityTest() : attacker(kit.addMonster("monster.wolf", glm::vec3(0.0f, 0.0f, -3.0f))) {}
    // Casts from the attacker's own position. The default direction, +z, leads from the attacker
    // at z = -3 straight to the hero at the origin.
    bool hits(const Handle<AttackAbilityCGO>& ability, const glm::vec3& direction = glm::vec3(0.0f, 0.0f, 1.0f)) {
        return isMainCharacterHitByAbility(kit.level.get(), Handle<EntityNode>(attacker), ability,
                                           attacker->getWorldPosition(), direction, kit.scene.get());
    }
    // Without an area the ability keeps the targeting it was created with, which the cases below
    // treat as a wedge.
    static Handle<AttackAbilityCGO> ability(float range, TargetArea* area = nullptr, bool obstructionCheck = false) {
        Handle<AttackAbilityCGO> made(new AttackAbilityCGO);
        made->range = range;
        made->obstructionCheck = obstructionCheck;
        if (area) made->targetingData.targetArea = area;
        return made;
    }
    // The angle is the full opening of the cone, half of it to each side of the aim. Seen from the
    // attacker the hero lies 90 degrees off an aim to the east, so 90 (45 a side) misses and 190
    // (95 a side) hits.
    static TargetArea* angle(float degrees) {
        AngleTargetArea* area = new AngleTargetArea;
        area->angle = degrees;
        return area;
    }
    static TargetArea* circle(float radius) {
        AreaTargetArea* area = new AreaTargetArea;
        area->radius = radius;
        return area;
    }

    testsupport::SceneKit kit;
    Handle<MonsterNode> attacker;
};

TEST_F(HitByAbilityTest, TheHeroIsHitOnlyInsideTheAbilitysAreaCastFromTheAttacker) {
    // The distance to cover is 3. A wedge of range 2 reaches 0.5 + 0.25 + 2 + 0.5 = 3.25 and hits;
    // range 1 reaches 2.25 and falls short. The direct ability is aimed away on purpose: it needs
    // neither range nor direction.
    const struct {
        const char* what;
        Handle<AttackAbilityCGO> ability;
        glm::vec3 direction;
        bool hit;
    } cases[] = {
        // Reach: the attacker's radius + 0.25 + the range (at least 1), plus the hero's radius.
        {"a wedge that reaches", ability(2.0f), glm::vec3(0.0f, 0.0f, 1.0f), true},
        {"a wedge aimed away", ability(2.0f), glm::vec3(0.0f, 0.0f, -1.0f), false},
        {"a wedge too short", ability(1.0f), glm::vec3(0.0f, 0.0f, 1.0f), false},
        {"a wedge with an unnormalised direction", ability(2.0f), glm::vec3(0.0f, 5.0f, 7.0f), true},
        {"a cone of 90 degrees aimed east", ability(3.0f, angle(90.0f)), glm::vec3(1.0f, 0.0f, 0.0f), false},
        {"a cone of 190 degrees aimed east", ability(3.0f, angle(190.0f)), glm::vec3(1.0f, 0.0f, 0.0f), true},
        {"a circle of 3 around the attacker", ability(0.0f, circle(3.0f)), glm::vec3(1.0f, 0.0f, 0.0f), true},
        {"a circle of 1 around the attacker", ability(0.0f, circle(1.0f)), glm::vec3(0.0f, 0.0f, 1.0f), false},
        {"a direct ability on a living hero", ability(0.0f, new DirectTargetArea), glm::vec3(0.0f, 0.0f, -1.0f), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hit, hits(c.ability, c.direction)) << c.what;
}

// The first check shows that the ability does reach the hero, so each refusal after it comes from
// the one state just set. A state is taken back before the next is tried, except the hero's death,
// which comes last.
TEST_F(HitByAbilityTest, NothingReachesAProtectedKnockedBackOrDeadHeroNorAFailedLevel) {
    const Handle<AttackAbilityCGO> reaching = ability(2.0f);
    ASSERT_TRUE(hits(reaching));
    kit.mainCharacter->respawnProtection = 0.5f;
    EXPECT_FALSE(hits(reaching)) << "protected";
    kit.mainCharacter->respawnProtection = 0.0f;
    // Nothing deploys this controller; that the hero has one is enough to refuse the hit.
    kit.mainCharacter->knockbackController =
        new testsupport::RecordingFXController(kit.scene, "knockback", WithdrawType::external(), kit.events);
    EXPECT_FALSE(hits(reaching)) << "knocked back";
    kit.mainCharacter->knockbackController = nullptr;
    kit.level->levelFailed = true;
    EXPECT_FALSE(hits(reaching)) << "the level failed";
    kit.level->levelFailed = false;
    kit.mainCharacter->alive = false;
    // A direct ability has no reach or aim that could fail, which leaves the hero's death as the
    // reason for the refusal.
    EXPECT_FALSE(hits(ability(0.0f, new DirectTargetArea))) << "a direct ability on a dead hero";
    EXPECT_FALSE(hits(Handle<AttackAbilityCGO>())) << "no definition";
}

TEST_F(HitByAbilityTest, AnObstructionBetweenAttackerAndHeroCancelsTheHitWhenTheAbilityChecks) {
    // The pick below captures this variable by reference, so a later assignment moves the wall
    // without installing a new pick.
    float wallAt = -1.5f;
    // Reports a hit for any ray, at the ray's own height and at the wall's z. The code under test
    // must therefore compare distances itself: the wall at -1.5 is 1.5 from the attacker and
    // blocks a hero 3 away, while the wall at 2 is 5 away and does not.
    kit.picks->obstructionPick = [&wallAt](const eng::Ray& ray, glm::vec3& hit) {
        hit = glm::vec3(0.0f, ray.origin.y, wallAt);
        return true;
    };
    EXPECT_TRUE(hits(ability(2.0f))) << "an ability that does not check";
    // An ability that does not check casts no ray at all, rather than casting one and ignoring the
    // result.
    EXPECT_TRUE(kit.picks->obstructionRays.empty());
    EXPECT_FALSE(hits(ability(2.0f, nullptr, true)));
    ASSERT_EQ(1u, kit.picks->obstructionRays.size());
    EXPECT_FLOAT_EQ(1.0f, kit.picks->obstructionRays[0].direction.z) << "from the attacker toward the hero";
    wallAt = 2.0f;
    EXPECT_TRUE(hits(ability(2.0f, nullptr, true))) << "the wall stands behind the hero";
}

} // namespace hitconfirmtest
