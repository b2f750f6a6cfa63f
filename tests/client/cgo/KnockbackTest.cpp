// The knockback on a being whose animation controller plays clips the asset writer made, through
// the engine's animation manager, on the fake scene's manual clock.
#include "client/cgo/EffectFixtures.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "cgo/entityfx/KnockbackCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/FXControllerManager.h"
#include "fx/KnockBackFXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/AnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"

#include <eng/AnimationEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace knockbacktest {

using namespace GameClient;
using testsupport::ClipSpec;

// Kept as a float, since the angles it is compared with are floats.
const float Pi = 3.14159274f;
// The clock moves in steps of this size, so a phase change can be seen up to a frame late. The
// times checked below stay at least two frames away from each change; 2.1, for instance, checks an
// end at 2.0.
const float Frame = 0.05f;

// A knockback-type effect with a description of the test's choosing (the packed bytes of the
// contract cannot say 1 s exactly).
class DescribedKnockback : public GameContract::EntityEffect, public KnockbackTypeEffectBuilder {
public:
    explicit DescribedKnockback(const KnockbackDescription& description) : description(description) {}
    // The effect makes no FX of its own. It only carries the description, which the knockback
    // definition reads from the context.
    eng::Handle<FXController> build(const AttachmentType&, const eng::Handle<EntityTargetFXContext>&) override {
        return eng::Handle<FXController>();
    }
    KnockbackDescription getKnockback() const override { return description; }
    KnockbackParameters getKnockbackParameters() const override { return KnockbackParameters(); }
    KnockbackDescription description;
};

// The height in position[1] is left alone, because the landing height is found by picks on the
// navigation grid. airTime is the flight and downTime the time from landing to standing again.
KnockbackDescription described(float x, float z, float airTime, float downTime, bool dragged = false) {
    KnockbackDescription d;
    d.position[0] = x;
    d.position[2] = z;
    d.travelTime = airTime;
    // In place is derived from an air time of exactly zero: described(4, 0, 0, 2) names a
    // destination 4 away, but the being stays where it is.
    d.inPlace = airTime == 0.0f;
    d.duration = downTime;
    d.dragged = dragged;
    // The two kinds match the beginnings of the clip names "pullin.loop" and "knockback.loop".
    d.kind = dragged ? "pullin" : "knockback";
    return d;
}

class KnockbackTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so reader and kit exist before
    // the assets of type are made. The two clips for falling and getting up last 0.5 each, which
    // the expected phase times rest on.
    KnockbackTest()
        : type(testsupport::animatedType(
              "figure", {ClipSpec{"knockback.down", 0.5f, "Once", {}}, ClipSpec{"knockback.getup", 0.5f, "Once", {}},
                         ClipSpec{"knockback.onground", 1.0f, "Loop", {}}, ClipSpec{"knockback.loop", 1.0f, "Loop", {}},
                         ClipSpec{"pullin.loop", 1.0f, "Loop", {}}, ClipSpec{"death", 1.0f, "Clamp", {}}})),
          definition(new KnockBackCGO) {
        AnimationControllerBuilder::SpecificationMap specifications;
        for (const char* name : {"knockback.down", "knockback.getup", "knockback.onground", "knockback.loop",
                                 "pullin.loop", "death"}) {
            AnimationSpecificationPtr specification(new AnimationSpecification);
            specification->animationName = name;
            // Each animation gets its variants from the clip of the same name under "figure/", so
            // the names in this list have to match the clips above.
            specification->buildVariants(std::string("figure/") + name, type);
            specifications[name] = specification;
        }
        const eng::Handle<eng::Spatial> model(type->createNodeInstance(true));
        eng::Handle<AnimationControllerBuilder> builder(new AnimationControllerBuilder(
            kit.scene->getAnimationEventManager(), model, type, specifications));
        being = new BeingNode(kit.scene, model, "figure", "figure", eng::Handle<EntityCGO>(), builder);
        kit.scene->addMonster(being);
        // Brings the world transforms up to date once, since a knockback starts from the drawn
        // position and not just from the local one.
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    }

    // Follows the way of a real effect: the description travels as the network object of a
    // context, and the definition builds a controller from it. The being is the target and the
    // other entity is null. The result is null when build returns nothing or another type, so
    // tests assert it first.
    eng::Handle<KnockBackFXController> knock(const KnockbackDescription& description) {
        eng::Handle<SimpleEntityTargetFXContext> context(
            new SimpleEntityTargetFXContext(being, eng::Handle<EntityNode>()));
        context->setNetworkObject(Ice::ObjectPtr(new DescribedKnockback(description)));
        eng::Handle<KnockBackFXController> controller = eng::dynamicHandleCast<KnockBackFXController>(
            definition->build(kit.scene, "", AttachmentType::NONE, context));
        // build leaves the controller undeployed, so without this the clock would not move the
        // being at all.
        if (controller) controller->deploy();
        return controller;
    }

    // Frames until the clock reaches `time`.
    void until(float time) {
        while (kit.now() + Frame * 0.5f < time) kit.step(Frame);
    }
    glm::vec3 position() const { return being->getSpatial()->getTranslation(); }

    // The first member, so it is set up before everything that reads assets and destroyed after
    // it.
    testsupport::AssetReaderScope reader;
    testsupport::SceneKit kit;
    eng::Handle<AnimatedRenderingType> type;
    eng::Handle<KnockBackCGO> definition;
    eng::Handle<BeingNode> being;
};

TEST_F(KnockbackTest, ThePhasesFollowTheClipsTheAirTimeAndTheGroundTime) {
    // Clips of 0.5 s for going down and getting up; each case's phase at the middle of each stage.
    const struct Case {
        const char* what;
        float airTime;
        float downTime;
        std::vector<std::pair<float, int> > phases; // time, phase (-1: the knockback is over)
    } cases[] = {
        {"in place, downTime 2", 0.0f, 2.0f, {{0.25f, DOWN}, {1.0f, ONGROUND}, {1.75f, UP}, {2.1f, -1}}},
        {"in place, downTime 0.6: both clips scaled to 0.3, no time on the ground",
         0.0f,
         0.6f,
         {{0.15f, DOWN}, {0.45f, UP}, {0.7f, -1}}},
        {"airTime 1, downTime 2: falls at 0.5, lands at 1.0, up at 3.0",
         1.0f,
         2.0f,
         {{0.25f, INAIR}, {0.75f, DOWN}, {1.75f, ONGROUND}, {2.75f, UP}, {3.1f, -1}}},
        {"airTime 1 without ground time ends on landing", 1.0f, 0.0f, {{0.5f, INAIR}, {1.1f, -1}}},
    };
    // In the third case the fall begins at 0.5, one clip length before landing at 1.0. The being
    // must stand at 1 + 2 = 3.0, so getting up starts at 3.0 - 0.5 = 2.5. That makes 1.75 ONGROUND
    // and 2.75 UP.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back at the origin, world transform included: the knockback starts from where the being is drawn.
        being->setPosition(glm::vec3(0.0f));
        being->getSpatial()->updateGeometricState(0.0f, true);
        // The clock runs on from case to case, so expected times are counted from here and not
        // from zero.
        const float start = kit.now();
        // Every case names a destination 4 away, also those in place, which shows that an air time
        // of zero leaves it unused.
        eng::Handle<KnockBackFXController> controller = knock(described(4.0f, 0.0f, c.airTime, c.downTime));
        ASSERT_TRUE(controller);
        // The clock only goes forward, so the times of a case have to be in rising order.
        for (const auto& expected : c.phases) {
            until(start + expected.first);
            if (expected.second < 0) {
                EXPECT_FALSE(controller->isDeployed()) << "at " << expected.first;
            } else {
                // A fatal check, so that the phase of a knockback that is already over is not
                // compared.
                ASSERT_TRUE(controller->isDeployed()) << "at " << expected.first;
                EXPECT_EQ(expected.second, controller->getPhase()) << "at " << expected.first;
            }
        }
        if (c.airTime == 0.0f) { EXPECT_FLOAT_EQ(0.0f, position().x) << "in place the being never moves"; }
        kit.step(Frame, 2);
    }
}

TEST_F(KnockbackTest, TheFlightRisesByGravityTimesTheTimeLeftAndLandsOnTheHighestGround) {
    definition->gravity = 5.0f;
    eng::Handle<KnockBackFXController> flat = knock(described(4.0f, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(flat);
    EXPECT_FLOAT_EQ(0.0f, flat->getTarget().y) << "no navigation grid: the start's height";
    until(0.5f);
    // The height is gravity times the time passed times the time left: 5 * 0.5 * 0.5 = 1.25. The
    // way along x is even, so half the time gives half of 4.
    EXPECT_NEAR(1.25f, position().y, 1e-3f);
    EXPECT_NEAR(2.0f, position().x, 1e-3f);
    // Just past the landing at 1.0. The knockback ends there, because its ground time is zero.
    until(1.1f);
    EXPECT_NEAR(4.0f, position().x, 1e-4f);
    EXPECT_FALSE(flat->isDeployed());

    // Four picks around the destination; the highest hit wins.
    float heights[] = {0.5f, 1.5f, 1.0f, 0.25f};
    int pick = 0;
    // The hit keeps the ray's x and z and changes only the height. The counter wraps at four, so a
    // further landing would see the same heights again.
    kit.picks->navGridPick = [&](const eng::Ray& ray, glm::vec3& hit) {
        hit = glm::vec3(ray.origin.x, heights[pick++ % 4], ray.origin.z);
        return true;
    };
    eng::Handle<KnockBackFXController> step = knock(described(0.0f, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(step);
    // The highest value is the second pick, so neither taking the first hit nor the last one would
    // pass.
    EXPECT_FLOAT_EQ(1.5f, step->getTarget().y);
    // The list also holds the four rays of the first knockback, which found no grid, so 4 + 4 = 8.
    EXPECT_EQ(8u, kit.picks->navGridRays.size()) << "four picks for each landing";
}

TEST_F(KnockbackTest, APullInTurnsTheBeingAroundAndPlaysTheDragAnimation) {
    eng::Handle<KnockBackFXController> thrown = knock(described(4.0f, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(thrown && thrown->getAnimation());
    const float thrownFacing = being->getOrientationController()->getTargetAngle();
    EXPECT_EQ("knockback.loop", thrown->getAnimation()->getAnimationName());
    // The first knockback is ended before the second starts. Its facing was read above, since the
    // pull-in sets a new target angle on the same controller.
    thrown->withdraw(true);

    // Back to the origin, so both knockbacks run in the same direction and only the dragged flag
    // can turn the being.
    being->setPosition(glm::vec3(0.0f));
    eng::Handle<KnockBackFXController> pulled = knock(described(4.0f, 0.0f, 1.0f, 0.0f, true));
    ASSERT_TRUE(pulled && pulled->getAnimation());
    // Half a turn may come out as plus or minus Pi. wrapAngle brings the difference into a single
    // turn and fabs accepts either sign.
    EXPECT_NEAR(Pi, std::fabs(OrientationController::wrapAngle(being->getOrientationController()->getTargetAngle() - thrownFacing)), 1e-5f);
    EXPECT_EQ("pullin.loop", pulled->getAnimation()->getAnimationName());
}

TEST_F(KnockbackTest, AWithdrawInFlightLandsTheBeingAtOnce) {
    eng::Handle<KnockBackFXController> controller = knock(described(4.0f, 2.0f, 1.0f, 2.0f));
    ASSERT_TRUE(controller);
    until(0.3f);
    // At 0.3 of a flight of 1 the being is about 1.2 along x, so reaching 4 below can only come
    // from the withdraw.
    EXPECT_LT(position().x, 4.0f);
    controller->withdraw(true);
    EXPECT_FLOAT_EQ(4.0f, position().x);
    EXPECT_FLOAT_EQ(2.0f, position().z);
    // The being must let go of the controller, or it would still count as being knocked back.
    EXPECT_FALSE(being->knockbackController);
}

TEST_F(KnockbackTest, ABeingThatDiesOnTheGroundStaysDownAndItsDeathStartsAtItsEnd) {
    eng::Handle<AnimationFXController> death(new AnimationFXController(
        being, "death", being->getAnimationController()->findAnimation("death", false), AttachmentType::NONE,
        FXCGO::emptyContext(), 0.0f));
    // The death waits on the being while the knockback runs, and the knockback settles how it will
    // start.
    being->pendingDeathAnimation = death;
    eng::Handle<KnockBackFXController> controller = knock(described(0.0f, 0.0f, 0.0f, 2.0f));
    ASSERT_TRUE(controller);
    // In place with a ground time of 2 the being goes down until 0.5, lies until 1.5 and would get
    // up until 2.0. It dies at 1.0, in the middle of lying.
    until(1.0f);
    ASSERT_EQ(ONGROUND, controller->getPhase());
    being->alive = false;
    // 1.6 lies after the moment of getting up and before the regular end at 2.0, so a knockback
    // that is over by now must have stopped early.
    until(1.6f);
    EXPECT_FALSE(controller->isDeployed()) << "the ground phase ended without getting up";
    EXPECT_EQ(ONGROUND, controller->getPhase());
    // The being already lies on the ground, so its death begins with the last pose and does not
    // make it fall again.
    EXPECT_TRUE(death->startAtEnd);
}

} // namespace knockbacktest
