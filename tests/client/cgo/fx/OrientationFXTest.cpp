// The FX that turn a node: a start angle and a spin, and the turn towards a target point whenever
// the node moves, with the sub-skeleton form that finds its joint and turns nothing.
#include "cgo/fx/OrientTowardsCGO.h"
#include "cgo/fx/OrientationCGO.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <eng/Node>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orientationfxtest {

using namespace GameClient;
using eng::Handle;

// Self is the table's withdraw type for the orientation kind, but a built controller answers
// otherwise: the tests below find Time when there is no spin, and External when there is a spin
// without a stop time.
const fxstage::KindRows rows({
    fxstage::kindRow<OrientationCGO>("cgo/fx/orientation", "OrientationCGO", WithdrawType::Self, fxstage::KindRow::Controller),
    fxstage::kindRow<OrientTowardsCGO>("cgo/fx/orientTowards", "OrientTowardsCGO", WithdrawType::External, fxstage::KindRow::Controller),
});

const float DT = 1.0f / 60.0f;
const float DEGREE = 3.14159265f / 180.0f;

// The angle (radians, signed about +y) that the rotation turns +z by.
float yaw(const glm::quat& q) {
    // Turning +z and reading its x and z gives a signed angle: a quarter turn about +y carries +z
    // onto +x, so atan2(1, 0) is +90 degrees, and the mirrored turn gives -90.
    const glm::vec3 z = q * glm::vec3(0.0f, 0.0f, 1.0f);
    return std::atan2(z.x, z.z);
}

class OrientationFXTest : public ::testing::Test {
protected:
    OrientationFXTest() : node(stage.kit.makeNode("pickup")) {}
    // Each call defines its FX under a new id, so one test can deploy several with different
    // parameters. All of them turn the same node, which keeps whatever rotation the last one left.
    // The check inside is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    FXControllerPtr deploy(const std::string& parameters) {
        const std::string id = "fx.turn." + std::to_string(++made);
        stage.define(id, "cgo/fx/orientation", parameters);
        const FXControllerPtr fx = stage.build(id, node);
        EXPECT_TRUE(stage.deploy(fx));
        return fx;
    }
    float turned() const { return yaw(node->getSpatial()->getRotation()); }

    // Must stay declared before the node: members are initialised in declaration order, and the
    // constructor makes the node from the stage's kit.
    fxstage::FXStage stage;
    Handle<SceneSpatial> node;
    int made = 0;
};

TEST_F(OrientationFXTest, TheStartAngleIsTheNegatedStartRotationOrADrawnOne) {
    const FXControllerPtr fx = deploy("startRotationRandom = false, startRotation = 90");
    EXPECT_NEAR(-90.0f * DEGREE, turned(), 1e-5f);
    EXPECT_EQ(WithdrawType::Time, fx->getWithdrawType()->kind);
    stage.frame(DT);
    EXPECT_FALSE(fx->isDeployed()) << "no spin and no stop time: withdrawn at the next frame";
    EXPECT_NEAR(-90.0f * DEGREE, turned(), 1e-5f) << "nothing is put back";

    // A drawn start angle: 0.25 of a turn.
    node->setOrientation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The scripted value replaces the next random draw, so it has to be set before the deploy. A
    // draw of 0.25 gives 0.25 * 360 = +90 degrees; unlike a configured startRotation, it is not
    // negated.
    stage.script({0.25});
    // Empty parameters leave the random start switched on, which is why the other deploys in these
    // tests turn it off explicitly.
    deploy("");
    EXPECT_NEAR(90.0f * DEGREE, turned(), 1e-5f);
}

TEST_F(OrientationFXTest, ASpinTurnsEveryFrameOrInSamplesAndLastsUntilWithdrawnWithoutAStopTime) {
    const FXControllerPtr fx = deploy("startRotationRandom = false, rate = 90");
    EXPECT_EQ(WithdrawType::External, fx->getWithdrawType()->kind);
    // Read after the deploy, so the next check measures one frame's spin alone: 90 degrees a
    // second over 1/60 s is 1.5 degrees, in the negative direction.
    const float before = turned();
    stage.frame(DT);
    EXPECT_NEAR(before - 90.0f * DT * DEGREE, turned(), 1e-5f);
    stage.run(1.0f, DT);
    EXPECT_TRUE(fx->isDeployed());
    // The first FX has no end of its own. It must go before the node is reset, or its spin would
    // mix with that of the sampled one.
    fx->destroy();

    // Steps of at least half a second: nothing, then the whole half second at once.
    node->setOrientation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const FXControllerPtr sampled = deploy("startRotationRandom = false, rate = 90, samplePeriod = 0.5, stopTime = 2");
    stage.run(0.45f, DT);
    EXPECT_NEAR(0.0f, turned(), 1e-6f);
    // This brings the total to 0.55 s, past the first half second, so one step of 0.5 * 90 = 45
    // degrees is due. The 2 degree tolerance leaves room for a step that comes a frame late, since
    // a frame is worth 1.5 degrees.
    stage.run(0.1f, DT);
    EXPECT_NEAR(-45.0f * DEGREE, turned(), 2.0f * DEGREE);
    // About 2.15 s have now passed since the deploy, beyond the stop time of 2.
    stage.run(1.6f, DT);
    EXPECT_FALSE(sampled->isDeployed()) << "ended by its stop time";
}

TEST_F(OrientationFXTest, NothingSpinsBeforeTheStartTimeAndAZeroFrameStillCounts) {
    const FXControllerPtr fx = deploy("startRotationRandom = false, startRotation = 10, rate = 90, startTime = 2");
    EXPECT_NEAR(-10.0f * DEGREE, turned(), 1e-5f) << "the start rotation at deploy all the same";
    stage.run(1.9f, DT);
    EXPECT_NEAR(-10.0f * DEGREE, turned(), 1e-5f);
    // The total is now 2.1 s, so about 0.1 s of spin, some 9 degrees, lies behind the start time.
    // The check asks for only half a degree beyond -10, so it does not depend on the exact frame
    // at which the spin begins.
    stage.run(0.2f, DT);
    EXPECT_LT(turned(), -10.5f * DEGREE);
    fx->destroy();
}

// Calls orientTowards directly, with no stage or node. The definition keeps its defaults, and the
// orientation member receives the result.
class OrientTowardsFXTest : public ::testing::Test {
protected:
    OrientTowardsCGO definition;
    glm::quat orientation;
};

TEST_F(OrientTowardsFXTest, TurnsAboutItsAxisUnlessAlreadyFacingOrAtTheOrigin) {
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    // Away from the origin on purpose: a position at the origin turns nothing, as its own row
    // below shows, and would hide the other cases.
    const glm::vec3 at(1.0f, 0.0f, 1.0f);
    // Degrees are signed about +y and count only where a turn is expected. The row at 8 degrees
    // shows that a small deviation is accepted as already facing, and the last row has no
    // direction to turn to.
    const struct {
        const char* what;
        glm::vec3 position;
        glm::vec3 target;
        bool turned;
        float degrees;
    } cases[] = {
        {"ahead", at, at + glm::vec3(0, 0, 5), false, 0.0f},
        {"8 degrees off", at, at + glm::vec3(std::sin(8 * DEGREE), 0, std::cos(8 * DEGREE)), false, 0.0f},
        {"behind", at, at - glm::vec3(0, 0, 5), true, 180.0f},
        {"to the right", at, at + glm::vec3(5, 0, 0), true, 90.0f},
        {"to the left", at, at - glm::vec3(5, 0, 0), true, -90.0f},
        {"at the origin", glm::vec3(0.0f), glm::vec3(5, 0, 0), false, 0.0f},
        {"on the target", at, at, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.turned, orientTowards(definition, c.position, c.target, none, orientation));
        if (!c.turned) continue;
        // The w of a rotation is the cosine of half its angle: 0 for 180 degrees, about 0.707 for
        // 90. It is the same for left and right, so the sign is checked separately through the
        // yaw.
        EXPECT_NEAR(std::cos(c.degrees * DEGREE * 0.5f), orientation.w, 1e-5f);
        // A half turn may come out as +180 or -180 degrees, which are the same rotation, so its
        // yaw has no sign to compare.
        if (c.degrees != 180.0f) {
            EXPECT_NEAR(c.degrees * DEGREE, yaw(orientation), 1e-4f);
        }
    }
}

TEST(OrientTowardsFX, TheNodeTurnsToTheTargetWheneverItMoves) {
    fxstage::FXStage stage;
    stage.define("fx.watch", "cgo/fx/orientTowards", "orientToAttachmentType = { kind = \"World\", parent = \"Target\" }");
    Handle<SceneSpatial> turret = stage.kit.makeNode("turret");
    stage.scene->getSceneNodeRoot()->attachChild(turret->getSpatial());
    turret->setPosition(glm::vec3(4.0f, 0.0f, -5.0f));
    // A frame runs before the build so that the turret's new place in the scene has been taken up
    // when the FX first looks at it.
    stage.frame(DT);
    // Watching the monster at (4, 0, 0): straight ahead, nothing to do.
    const FXControllerPtr fx =
        stage.build("fx.watch", turret, AttachmentType::NONE, stage.context(stage.hero, stage.monster));
    ASSERT_TRUE(stage.deploy(fx));
    // Compared exactly, without a tolerance, because no rotation should have been written at all.
    EXPECT_EQ(glm::quat(1, 0, 0, 0), turret->getSpatial()->getRotation());
    // Moved behind the monster: turned round.
    turret->setPosition(glm::vec3(4.0f, 0.0f, 5.0f));
    stage.frame(DT);
    // A half turn about +y is the quaternion (0, 0, 1, 0) or its negative, both meaning the same
    // rotation, hence the absolute value.
    EXPECT_NEAR(1.0f, std::fabs(turret->getSpatial()->getRotation().y), 1e-4f);
    // Withdrawn: it stays as it is when it moves on.
    fx->withdraw(false);
    // From here the monster lies towards -x, a quarter turn from +z. An FX that was still active
    // would leave a y of about 0.707 instead of 1.
    turret->setPosition(glm::vec3(9.0f, 0.0f, 0.0f));
    stage.frame(DT);
    EXPECT_NEAR(1.0f, std::fabs(turret->getSpatial()->getRotation().y), 1e-4f);
}

TEST(OrientTowardsFX, ASubSkeletonRootThatIsNoJointBeyondTheFirstWithdrawsAtTheFirstUpdate) {
    fxstage::FXStage stage;
    stage.define("fx.head", "cgo/fx/orientTowards", "subSkeletonRoot = \"head\"");
    const FXControllerPtr fx = stage.build("fx.head", stage.monster);
    // The deploy itself succeeds even though the joint cannot be used; the FX ends only in the
    // frame that follows.
    ASSERT_TRUE(stage.deploy(fx));
    stage.frame(DT);
    EXPECT_FALSE(fx->isDeployed());
}

} // namespace orientationfxtest
