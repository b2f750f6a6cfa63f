// Where a ranged ability's projectile goes (aim, spread, obstructions, range, the ground) and how
// its emission shows the server's results along the flight, in the fake scene with scripted picks.
#include "client/cgo/EffectFixtures.h"

#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/HitResultI.h"
#include "fx/AbilityFXContext.h"
#include "fx/FXControllerManager.h"
#include "fx/SpatialFXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/TrajectoryController.h"

#include "support/CaptureAppender.h"

#include <eng/Random>

#include <gtest/gtest.h>

#include <cmath>

namespace rangedtest {

using namespace GameClient;

// Radians in one degree, 2 pi / 360 = 0.01745, so 10 degrees are 0.1745.
const float Degree = 6.2831855f / 360.0f;

class RangedAttackAbilityTest : public ::testing::Test, public effecttest::EffectWorld {
protected:
    void SetUp() override {
        // ability() names both of these definitions in its text, so they are written before a test
        // can load an ability.
        defs.define("fx.test.obstruction", "test/recordedFX", "");
        // With an external withdraw type the projectile does not end by itself; the emission that
        // flies it has to withdraw it.
        defs.define("fx.test.projectile", "cgo/fx/node", "withdrawType = { external = {} }");
    }

    // A definition of its own for each call: the definition cache keeps what it loaded by id.
    eng::Handle<RangedAttackAbilityCGO> ability(const std::string& parameters) {
        const std::string id = "ability.test.bolt" + std::to_string(++defined);
        // A key written twice keeps its first value: the default speed only when none is given.
        const std::string speed =
            parameters.find("projectileSpeed") == std::string::npos ? "projectileSpeed = 10, " : "";
        // The caller's parameters come last, and as the first value of a key wins, a test cannot
        // change the range, the projectile, the keyframes or the fxs through them. The speed can
        // be changed only because it is left out above when the caller gives one.
        defs.define(id, "cgo/ability/rangedAttack",
                    "range = 20, " + speed + "projectile = \"fx.test.projectile\", "
                    "emissionKeyframes = { [1] = { name = \"shoot\" } }, "
                    "fxs = { [1] = { cgo = \"fx.test.obstruction\", name = \"hitObstruction\" } }, " +
                        parameters);
        return defs.load<RangedAttackAbilityCGO>(id);
    }

    // A target made of one point and no entity, so the aim depends on that position alone.
    eng::Handle<AbilityTarget> aimAt(const glm::vec3& point) {
        eng::Handle<AbilityTarget> target(new AbilityTarget);
        target->points.push_back(point);
        return target;
    }

    eng::Handle<AbilityFXContext> context(const eng::Handle<RangedAttackAbilityCGO>& definition,
                                          const eng::Handle<BeingNode>& actor, const glm::vec3& point) {
        return new AbilityFXContext(definition->name, actor, aimAt(point), point, false, 0.0f, AbilityFXContext::First);
    }

    // The controller logs its events under the given name, as in `wolf:deploy', to the record that
    // the tests read through fx() and logged().
    eng::Handle<FXController> damageFX(const std::string& name) {
        return new testsupport::RecordingFXController(kit.scene, name, WithdrawType::self(), fx(), true);
    }

    // Raised before use, so the first id of a test is `ability.test.bolt1'. Each test gets a
    // fixture of its own and starts again from 0.
    int defined = 0;
};

TEST_F(RangedAttackAbilityTest, ReadsItsDefaultsAndKeepsTheSpreadInRadians) {
    eng::Handle<RangedAttackAbilityCGO> bolt = defs.load<RangedAttackAbilityCGO>("ability.sample.bolt");
    ASSERT_TRUE(bolt);
    EXPECT_FLOAT_EQ(10.0f, bolt->projectileGravity);
    EXPECT_FLOAT_EQ(0.1f, bolt->projectileRadius);
    EXPECT_FLOAT_EQ(1.5f, bolt->targetHeightAdjustment);
    EXPECT_TRUE(bolt->projectile);
    // The definition is written in degrees and the field holds radians: 10 becomes 0.1745.
    EXPECT_FLOAT_EQ(10.0f * Degree, ability("randomAngleOffset = 10")->randomAngleOffset);

    testsupport::CaptureAppender capture;
    // Written without ability(), which would add a speed. A missing speed is only warned about,
    // and the definition still loads.
    defs.define("ability.test.still", "cgo/ability/rangedAttack", "range = 5");
    EXPECT_TRUE(defs.load<RangedAttackAbilityCGO>("ability.test.still"));
    EXPECT_TRUE(capture.contains("projectile speed is 0.0f"));
}

TEST_F(RangedAttackAbilityTest, ARandomAngleOffsetSpreadsTheAimWithinItsAngle) {
    eng::Handle<RangedAttackAbilityCGO> definition = ability("randomAngleOffset = 10");
    // The spread draws from the thread-safe generator, not from eng::globalRandom(), so this is
    // the one to seed.
    eng::globalThreadSafeRandom().setSeed(1234);
    eng::Handle<CharacterNode> shooter = kit.addCharacter("character.shooter", glm::vec3(0.0f));
    // Both start beyond the angles expected, which stay near 0.21 at most, so the first sample
    // replaces both.
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 200; ++i) {
        const RangedAttackAbilityCGO::ProjectileTarget target = definition->computeProjectileTarget(
            shooter, eng::Handle<AnimationVariant>(), "shoot", glm::vec3(0.0f), aimAt(glm::vec3(0.0f, 0.0f, 10.0f)));
        // The angle about y away from the z axis. The aim is straight along z, so without a spread
        // it would be 0.
        const float angle = std::atan2(target.end.x, target.end.z);
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
    }
    // The plain parabolic sine and cosine overshoot near 10 degrees: an offset of exactly 10
    // degrees aims atan2(0.2099, 0.9877) = 0.2097 rad (about 12 degrees) off the yaw.
    EXPECT_GE(lowest, -0.2100f) << "seed 1234";
    EXPECT_LE(highest, 0.2100f) << "seed 1234";
    // The outer bounds alone would also hold with no spread at all. These two demand that the 200
    // samples reach past half the angle, 0.087 rad, on either side.
    EXPECT_LT(lowest, -5.0f * Degree) << "seed 1234";
    EXPECT_GT(highest, 5.0f * Degree) << "seed 1234";
}

TEST_F(RangedAttackAbilityTest, TheEndOfTheFlightFollowsObstructionsRangeAndGround) {
    eng::Handle<BeingNode> archer = kit.addMonster("monster.archer", glm::vec3(0.0f));
    // The projectile starts a unit above the actor and half a unit ahead of it. The picks below
    // tell their rays apart by these two numbers.
    const glm::vec3 start(0.0f, 1.0f, 0.5f);
    // At 50 units the point lies well outside the range of 20.
    const glm::vec3 far(0.0f, 0.0f, 50.0f);
    auto end = [&](const eng::Handle<RangedAttackAbilityCGO>& definition) {
        return definition->computeProjectileTarget(archer, eng::Handle<AnimationVariant>(), "shoot", start, aimAt(far));
    };

    // Beyond range with nothing in between: at range from the actor, the start's offset taken off.
    RangedAttackAbilityCGO::ProjectileTarget plain = end(ability(""));
    EXPECT_FALSE(plain.obstructed);
    // The end is 20 from the actor, not 20 from the start, which would give 20.5.
    EXPECT_NEAR(20.0f, plain.end.z, 1e-4f);
    // The flight keeps the start's height of 1 and does not sink to the target's 0.
    EXPECT_NEAR(1.0f, plain.end.y, 1e-4f);
    // With this origin the end is the target point itself, 50 ahead, and the range does not
    // shorten it.
    EXPECT_EQ(far, end(ability("targetingOrigin = \"ORIGIN_TARGET\"")).end);

    // Over a hole: 20 below the target point raised by half the range.
    RangedAttackAbilityCGO::ProjectileTarget hole = end(ability("targetGround = true"));
    // The target's height 0 plus half the range of 20 is 10, and 20 below that is -10. The x and z
    // of the target stay as they are.
    EXPECT_EQ(glm::vec3(0.0f, -10.0f, 50.0f), hole.end);

    // A wall within range ends the flight at the wall.
    kit.picks->obstructionPick = [](const eng::Ray& ray, glm::vec3& hit) {
        // Only the ray of the flight begins at the start. Comparing floats exactly works because
        // 1.0 and 0.5 have exact values and reach the pick unchanged.
        if (ray.origin.y != 1.0f || ray.origin.z != 0.5f) return false; // the start check sees no wall
        hit = glm::vec3(0.0f, 1.0f, 8.0f);
        return true;
    };
    RangedAttackAbilityCGO::ProjectileTarget wall = end(ability(""));
    EXPECT_TRUE(wall.obstructed);
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 8.0f), wall.end);

    // A start behind a wall as seen from a unit above the actor: the flight ends where it starts.
    kit.picks->obstructionPick = [](const eng::Ray&, glm::vec3& hit) {
        // Each ray now reports a wall at z = 0.2, between the actor at 0 and the start at 0.5, so
        // the start check finds it too.
        hit = glm::vec3(0.0f, 1.0f, 0.2f);
        return true;
    };
    RangedAttackAbilityCGO::ProjectileTarget behind = end(ability(""));
    EXPECT_TRUE(behind.obstructed);
    // The end is the start itself and not the point of the wall, so the projectile does not fly
    // backwards.
    EXPECT_EQ(start, behind.end);
}

TEST_F(RangedAttackAbilityTest, ResultsShowWhenTheProjectileGetsThereOrAtOnceWhenItCannot) {
    testsupport::CaptureAppender capture;
    eng::Handle<BeingNode> archer = kit.addMonster("monster.archer", glm::vec3(0.0f));
    // Ten units away at the default speed of 10, so the flight takes about 1 in the time that
    // kit.step counts.
    eng::Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(0.0f, 0.0f, 10.0f));
    eng::Handle<RangedAttackAbilityCGO> definition = ability("");
    eng::Handle<ProjectileEmissionController> emission = eng::dynamicHandleCast<ProjectileEmissionController>(
        definition->createEmissionController(eng::Handle<AnimationVariant>(), "shoot",
                                             context(definition, archer, glm::vec3(0.0f, 0.0f, 10.0f))));
    ASSERT_TRUE(emission);
    EXPECT_EQ(WithdrawType::External, emission->getProjectile()->getWithdrawType()->kind);

    eng::Handle<HitResultI> onWolf(new HitResultI);
    onWolf->id = "monster.wolf";
    onWolf->needHitConfirm = false;
    // Added before the emission is deployed, so the damage effect is held back until the
    // projectile reaches the wolf.
    emission->addActionResult(onWolf, damageFX("wolf"));
    eng::Handle<HitResultI> unknown(new HitResultI);
    unknown->id = "monster.nobody";
    emission->addActionResult(unknown, damageFX("nobody"));
    // A result whose id matches no entity in the scene is reported when it is added.
    EXPECT_TRUE(capture.contains("addDamageController: no target `monster.nobody'"));

    emission->deploy();
    // No id is set, so there is no entity to wait for.
    eng::Handle<HitResultI> noEntity(new HitResultI);
    emission->addActionResult(noEntity, damageFX("none"));
    EXPECT_EQ("none:deploy", fx()->joined()) << "a result without entity shows as the flight begins";

    kit.step(0.5f);
    EXPECT_EQ(0u, logged("wolf:deploy")) << "halfway";
    // 0.5 + 0.6 = 1.1 is past the arrival at about 1, and the effect has been deployed exactly
    // once.
    kit.step(0.6f);
    EXPECT_EQ(1u, logged("wolf:deploy"));
    kit.step(1.0f, 3);
    EXPECT_FALSE(emission->isDeployed()) << "the flight is over";
    EXPECT_EQ(0u, logged("nobody"));

    eng::Handle<HitResultI> late(new HitResultI);
    late->id = "monster.wolf";
    // The emission still takes results after its flight. With nothing left to wait for, it deploys
    // the effect inside this call, without a further step.
    emission->addActionResult(late, damageFX("late"));
    EXPECT_EQ(1u, logged("late:deploy")) << "after the landing a result shows at once";
}

TEST_F(RangedAttackAbilityTest, AProjectileWithoutSpeedLandsAtOnceAndAnObstructedOnePlaysItsFX) {
    eng::Handle<BeingNode> archer = kit.addMonster("monster.archer", glm::vec3(0.0f));
    // Each ray hits behind the actor, at z = -0.5, which marks the flight as obstructed from the
    // outset.
    kit.picks->obstructionPick = [](const eng::Ray&, glm::vec3& hit) {
        hit = glm::vec3(0.0f, 0.0f, -0.5f);
        return true;
    };
    // The text contains the key, so ability() leaves out its default of 10 and the zero takes
    // effect.
    eng::Handle<RangedAttackAbilityCGO> definition = ability("projectileSpeed = 0");
    eng::Handle<ProjectileEmissionController> emission = eng::dynamicHandleCast<ProjectileEmissionController>(
        definition->createEmissionController(eng::Handle<AnimationVariant>(), "shoot",
                                             context(definition, archer, glm::vec3(0.0f, 0.0f, 10.0f))));
    ASSERT_TRUE(emission);
    EXPECT_TRUE(emission->isObstructed());
    emission->deploy();
    // The trajectory is finished right after deploy, before any step has passed.
    EXPECT_TRUE(emission->getTrajectory()->isFinished()) << "no speed, no flight time";
    kit.step(0.05f, 2);
    // The effect listed as `hitObstruction' in the ability's fxs plays once, logged under the id
    // of its definition.
    EXPECT_EQ(1u, logged("fx.test.obstruction:deploy"));
    EXPECT_FALSE(emission->isDeployed());
}

} // namespace rangedtest
