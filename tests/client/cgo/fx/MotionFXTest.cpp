// The FX that move a node that is already there, or change where FX aim at a being: the trajectory
// (an arc to the end attachment, a degenerate one landing at once), the translation (drawn offset,
// velocity and acceleration, started late, stopped, turned with the node, reset at the withdraw)
// and the target-location override (set while deployed, the being's own restored).
#include "cgo/fx/TargetLocationOverrideCGO.h"
#include "cgo/fx/TrajectoryACGO.h"
#include "cgo/fx/TranslationCGO.h"
#include "scene/node/BeingNode.h"

#include "client/cgo/fx/support/FXStage.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace motionfxtest {

using namespace GameClient;

// Checks FX that write to something already in the scene: a node's translation, or the point where
// FX aim at a being. The tests place the node, define and build the FX, deploy it, then advance
// the stage in frames of this length and compare positions with values worked out by hand. Random
// ranges are pinned by equal bounds or by scripted draws, so the paths are exact up to frame
// sampling. The FX differ in how they end: at arrival, at a stop time, one frame after a single
// offset, or by a withdraw from outside.
const float DT = 1.0f / 60.0f;

TEST(TrajectoryFX, FliesItsNodeOnAnArcToTheEndAndEndsThere) {
    fxstage::FXStage stage;
    // From the hero at the origin to the monster, moved 10 units along x.
    stage.monster->setPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    // A frame runs after the move so that the scene has taken in the monster's new place before
    // the World attachment is resolved.
    stage.frame(DT);
    // The external withdraw type is asked for on purpose: the controller must override it with
    // Self, because the flight itself decides when it is over.
    stage.define("fx.arc", "cgo/fx/trajectoryA",
                 "endAttachmentType = { kind = \"World\", parent = \"Target\" }, withdrawType = { external = {} }");
    const eng::Handle<TrajectoryACGO> definition = stage.load<TrajectoryACGO>("fx.arc");
    ASSERT_TRUE(definition);
    EXPECT_FLOAT_EQ(5.0f, definition->speed);
    // With a flight of 2 s the height is gravity * t * (2 - t). At 1 s that is 10 * 1 * 1 = 10,
    // and at 2 s it is 0 again.
    EXPECT_FLOAT_EQ(10.0f, definition->gravity);
    const FXControllerPtr fx =
        stage.build(definition, stage.hero, AttachmentType::DEFAULT, stage.context(stage.hero, stage.monster));
    ASSERT_TRUE(fx);
    EXPECT_EQ(WithdrawType::Self, fx->getWithdrawType()->kind) << "its own end, whatever the definition says";
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_FLOAT_EQ(2.0f, fx->getTimeToLive()) << "10 units at 5 per second";

    // y = 20 t - 10 t^2: the top, 10, after one second.
    stage.run(1.0f, DT);
    // The node covers 5 / 60, about 0.083 units, in a frame, so the tolerance of 0.1 allows for
    // being one frame off. Near the top the height hardly changes, so that check can be tighter.
    EXPECT_NEAR(5.0f, stage.hero->getSpatial()->getTranslation().x, 0.1f);
    EXPECT_NEAR(10.0f, stage.hero->getSpatial()->getTranslation().y, 0.05f);
    // Two spare frames make sure that the 2 s are over in spite of rounding. The end is then
    // checked far more tightly than the flight, since the node must be put on the end point and
    // not left at its last sampled place.
    stage.run(1.0f + 2.0f * DT, DT);
    EXPECT_FALSE(fx->isDeployed());
    const glm::vec3 end = stage.hero->getSpatial()->getTranslation();
    EXPECT_NEAR(10.0f, end.x, 1e-4f);
    EXPECT_NEAR(0.0f, end.y, 1e-4f);
}

TEST(TrajectoryFX, ADegenerateFlightLandsAtTheEndAndEndsTheNextFrame) {
    struct Case {
        const char* parameters;
        glm::vec3 end;
    } cases[] = {
        // Start and end are both the node itself.
        {"", glm::vec3(0.0f, 0.0f, -4.0f)},
        {"speed = 0, endAttachmentType = { kind = \"World\", parent = \"Target\" }", glm::vec3(4.0f, 0.0f, 0.0f)},
        {"speed = -2, endAttachmentType = { kind = \"World\", parent = \"Target\" }", glm::vec3(4.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // A new stage for each case puts the prop back at its starting place and lets the same id
        // be defined again.
        fxstage::FXStage stage;
        stage.define("fx.arc", "cgo/fx/trajectoryA", c.parameters);
        const FXControllerPtr fx =
            stage.build("fx.arc", stage.prop, AttachmentType::DEFAULT, stage.context(stage.prop, stage.monster));
        ASSERT_TRUE(stage.deploy(fx));
        stage.frame(DT);
        EXPECT_FALSE(fx->isDeployed());
        const glm::vec3 at = stage.prop->getSpatial()->getTranslation();
        // An infinite or undefined flight time would spread into the position, so the coordinates
        // are checked to be finite before they are compared.
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
        EXPECT_NEAR(c.end.x, at.x, 1e-5f);
        EXPECT_NEAR(c.end.z, at.z, 1e-5f);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TranslationFX, RisesFromItsStartTimeToItsStopTimeAndIsPutBackWhenAskedTo) {
    struct Case {
        // Moving up at 1 unit per second from 0.5 s to 2 s gives a height of 1.5, which stays or
        // returns to 0 depending on the reset.
        bool reset;
        float after; // the height after the withdraw
    } cases[] = {{false, 1.5f}, {true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset);
        fxstage::FXStage stage;
        stage.define("fx.rise", "cgo/fx/translation",
                     std::string("minVelocity = { 0, 1, 0 }, maxVelocity = { 0, 1, 0 }, startTime = 0.5, stopTime = 2,"
                                 " resetWhenDone = ") + (c.reset ? "true" : "false"));
        const FXControllerPtr fx = stage.build("fx.rise", stage.prop);
        ASSERT_TRUE(stage.deploy(fx));
        // The script names no withdraw type here. Giving a stop time is what makes it Time.
        EXPECT_EQ(WithdrawType::Time, fx->getWithdrawType()->kind);
        // Stops one frame short of the start time, when the FX is deployed but must not have moved
        // the node yet.
        stage.run(0.5f - DT, DT);
        EXPECT_FLOAT_EQ(0.0f, stage.prop->getSpatial()->getTranslation().y) << "still before its start time";
        // The clock is now about 1.483 s, so the node has risen for about 0.983 s. The tolerance
        // of 0.03 covers that missing frame.
        stage.run(1.0f, DT);
        EXPECT_NEAR(1.0f, stage.prop->getSpatial()->getTranslation().y, 0.03f);
        EXPECT_TRUE(fx->isDeployed());
        stage.run(0.5f + 2.0f * DT, DT);
        EXPECT_FALSE(fx->isDeployed()) << "ended at its stop time";
        const glm::vec3 at = stage.prop->getSpatial()->getTranslation();
        EXPECT_NEAR(c.after, at.y, 0.03f);
        // The prop began at z = -4. The reset must bring back that place and not the origin, and
        // the movement must leave the other axes alone.
        EXPECT_FLOAT_EQ(-4.0f, at.z);
    }
}

TEST(TranslationFX, DrawsItsMotionPerUseFollowsTheNodesTurnAndEndsByItsKind) {
    fxstage::FXStage stage;
    // Offsets only: moved once, withdrawn in the next frame, and left there.
    stage.define("fx.nudge", "cgo/fx/translation", "minOffset = { 1, 0, 0 }, maxOffset = { 3, 0, 0 }");
    // The values are consumed while building, so they are set first. The third one gives the x
    // offset: 1 + 0.25 * (3 - 1) = 1.5.
    stage.script({0.0, 0.0, 0.25, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    const FXControllerPtr nudge = stage.build("fx.nudge", stage.prop);
    EXPECT_EQ(9, stage.scriptedDraws()) << "offset, velocity and acceleration, z y x each";
    ASSERT_TRUE(stage.deploy(nudge));
    EXPECT_FLOAT_EQ(1.5f, stage.prop->getSpatial()->getTranslation().x) << "x is the third draw";
    // The frame ends the FX without adding the offset again, since x must still be 1.5 and not 3.
    stage.frame(DT);
    EXPECT_FALSE(nudge->isDeployed());
    EXPECT_FLOAT_EQ(1.5f, stage.prop->getSpatial()->getTranslation().x);

    // A velocity without a stop time moves until withdrawn from outside, along the node's turn.
    stage.prop->setPosition(glm::vec3(0.0f));
    stage.prop->setOrientation(glm::angleAxis(1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f)));
    // With no stop time given, the kind becomes External and the FX keeps running. Equal bounds
    // make the velocity the same whatever is drawn.
    stage.define("fx.drift", "cgo/fx/translation", "minVelocity = { 1, 0, 0 }, maxVelocity = { 1, 0, 0 }");
    const FXControllerPtr drift = stage.build("fx.drift", stage.prop);
    ASSERT_TRUE(stage.deploy(drift));
    EXPECT_EQ(WithdrawType::External, drift->getWithdrawType()->kind);
    stage.run(1.0f, DT);
    EXPECT_TRUE(drift->isDeployed());
    const glm::vec3 moved = stage.prop->getSpatial()->getTranslation();
    EXPECT_NEAR(0.0f, moved.x, 1e-3f);
    EXPECT_NEAR(-1.0f, moved.z, 0.02f) << "+x turned a quarter about y is -z";
    drift->withdraw(false);

    // A malformed vector is none.
    stage.define("fx.bad", "cgo/fx/translation", "minOffset = { 1, 2 }, maxOffset = { 1, 2 }");
    const eng::Handle<TranslationCGO> bad = stage.load<TranslationCGO>("fx.bad");
    ASSERT_TRUE(bad);
    EXPECT_EQ(glm::vec3(0.0f), bad->minOffset);
    EXPECT_TRUE(stage.log.contains("vec3 encoded incorrectly"));
}

// ---------------------------------------------------------------------------------------------

TEST(TargetLocationOverrideFX, SetsTheBeingsTargetLocationWhileDeployedAndRestoresItsOwn) {
    fxstage::FXStage stage;
    stage.define("fx.aim", "cgo/fx/targetLocationOverride",
                 "targetLocationAttachment = { kind = \"Local\", translate = { 0, 3, 0 } }");
    const eng::Handle<TargetLocationOverrideCGO> definition = stage.load<TargetLocationOverrideCGO>("fx.aim");
    ASSERT_TRUE(definition);
    EXPECT_EQ(WithdrawType::External, definition->withdrawType->kind);
    EXPECT_EQ(AttachmentType::Local, definition->targetLocationAttachment.kind);

    // This is a copy, not a reference, so it keeps the monster's own attachment while the live
    // field is overwritten.
    const AttachmentType own = stage.monster->targetAttachment;
    const FXControllerPtr fx = stage.build(definition, stage.monster);
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_EQ(definition->targetLocationAttachment, stage.monster->targetAttachment);
    stage.frame(DT);
    EXPECT_TRUE(fx->isDeployed()) << "ends from outside";
    // A withdraw that is not immediate is enough to restore the being's attachment; no further
    // frame is run before the check.
    fx->withdraw(false);
    EXPECT_EQ(own, stage.monster->targetAttachment);

    // Only beings have a target location.
    EXPECT_FALSE(stage.build(definition, stage.prop));
    EXPECT_TRUE(stage.log.contains("TargetLocationOverrideCGO must be used with a BeingNode parent"));
}

} // namespace motionfxtest
