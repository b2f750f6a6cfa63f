// The FX that grow things: a node's scale changed on chosen axes over time, with a drawn mature
// scale, and a node stretched between two points.
#include "cgo/fx/ScaleBetweenCGO.h"
#include "cgo/fx/ScaleCGO.h"

#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <eng/Node>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace scalefxtest {

using namespace GameClient;
using eng::Handle;

// Tests two FX that change a node's scale, after giving the kind table a row for each. The fixture
// turns parameter text into a fresh definition, builds it on the stage's monster and deploys it;
// the monster's own spatial carries the result, so frames are run and its scale is read back. The
// stretch between two points is read from the controller's own node instead. The formulas behind
// both are also called directly, for edge inputs such as a zero-length segment.
const fxstage::KindRows rows({
    fxstage::kindRow<ScaleCGO>("cgo/fx/scale", "ScaleCGO", WithdrawType::Self, fxstage::KindRow::Controller),
    fxstage::kindRow<ScaleBetweenCGO>("cgo/fx/scaleBetween", "ScaleBetweenCGO", WithdrawType::External, fxstage::KindRow::Controller),
});

const float DT = 1.0f / 60.0f;

class ScaleFXTest : public ::testing::Test {
protected:
    // The counter gives every call a new id, so one test can deploy several definitions on the
    // same monster.
    FXControllerPtr deploy(const std::string& parameters) {
        const std::string id = "fx.scale." + std::to_string(++made);
        stage.define(id, "cgo/fx/scale", parameters);
        const FXControllerPtr fx = stage.build(id, stage.monster);
        EXPECT_TRUE(stage.deploy(fx));
        return fx;
    }
    glm::vec3 scale() const { return stage.monster->getSpatial()->getScale(); }

    fxstage::FXStage stage;
    int made = 0;
};

TEST_F(ScaleFXTest, GrowsOnItsAxesAndIsWithdrawnWithoutALastUpdate) {
    // Quarter-second frames: their sums are exact, so the frame in which the 2 s run out is known.
    const float quarter = 0.25f;
    // Growth is linear: y is 1 + (2 − 1) × t / 2, so 1.5 after 1 s and 1.875 after 1.75 s. x and z
    // are off the chosen axis and stay exactly 1.
    const FXControllerPtr fx = deploy("startScale = 1, matureScale = 2, matureTime = 2, axes = \"Y\"");
    stage.run(1.0f, quarter);
    EXPECT_FLOAT_EQ(1.5f, scale().y);
    EXPECT_EQ(1.0f, scale().x);
    EXPECT_EQ(1.0f, scale().z);
    stage.run(0.75f, quarter);
    EXPECT_TRUE(fx->isDeployed());
    EXPECT_FLOAT_EQ(1.875f, scale().y);
    stage.frame(quarter);
    EXPECT_FALSE(fx->isDeployed());
    EXPECT_FLOAT_EQ(1.875f, scale().y) << "the frame that ends it does not update, nor put the scale back";
}

TEST_F(ScaleFXTest, StartsFromTheTargetsScaleAndReachesItsEndAtOnceWithoutADuration) {
    // A startScale of -1 stands for the scale the target has when the FX starts: from 3 down to 1
    // in 1 s is 2 at half time.
    stage.monster->getSpatial()->setScale(glm::vec3(3.0f, 3.0f, 3.0f));
    deploy("startScale = -1, matureScale = 1, matureTime = 1");
    stage.run(0.5f, DT);
    EXPECT_NEAR(2.0f, scale().x, 0.02f);

    deploy("matureScale = 0.5, matureTime = 0, axes = \"XZ\"");
    EXPECT_EQ(0.5f, scale().x) << "applied at deploy";
    // A mature time not after the start: full grown from the start time on, without a division by
    // nothing.
    EXPECT_EQ(0.0f, scaleProgress(0.5f, 1.0f, 1.0f));
    EXPECT_EQ(1.0f, scaleProgress(1.0f, 1.0f, 1.0f));
    // 1.5 is past the mature time of 0.5 but before the start time of 2, and the start decides:
    // still 0.
    EXPECT_EQ(0.0f, scaleProgress(1.5f, 2.0f, 0.5f));
    EXPECT_EQ(1.0f, scaleProgress(2.5f, 2.0f, 0.5f));
    stage.define("fx.bad", "cgo/fx/scale", "axes = \"W\"");
    EXPECT_FALSE(stage.load("fx.bad")) << "an unknown axes name";
}

TEST_F(ScaleFXTest, AMatureScaleRangeIsDrawnOncePerUse) {
    // A drawn scale is low + draw × (high − low): 1 + 0.25 × 2 = 1.5. In the last row a
    // matureScale of 0 does not act as the low end, since 0.9 × 3 would give 2.7; the maximum is
    // taken as it is.
    const struct {
        const char* parameters;
        double draw;
        float mature;
    } cases[] = {
        {"matureScale = 1, matureScaleMax = 3, matureTime = 0", 0.25, 1.5f},
        {"matureScale = 1, matureScaleMax = 3, matureTime = 0", 0.0, 1.0f},
        {"matureScale = 0, matureScaleMax = 3, matureTime = 0", 0.9, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        stage.script({c.draw});
        deploy(c.parameters);
        EXPECT_FLOAT_EQ(c.mature, scale().y);
    }
}

TEST(ScaleBetween, LaysTheNodeAlongTheSegmentAndScalesItsLength) {
    fxstage::FXStage stage;
    stage.define("fx.stretch", "cgo/fx/scaleBetween",
                 "endAttachmentType = { kind = \"World\", parent = \"Target\" }, attachmentTypeOverride = {"
                 " kind = \"World\" }");
    // From the hero (at the origin) to the monster, 4 along +x.
    const FXControllerPtr fx = stage.build("fx.stretch", stage.hero, AttachmentType::NONE,
                                           stage.context(stage.hero, stage.monster));
    ASSERT_TRUE(stage.deploy(fx));
    stage.frame(DT);
    const eng::Spatial& node = *dynamic_cast<SpatialFXController&>(*fx).getNode()->getSpatial();
    EXPECT_NEAR(4.0f, node.getScale().y, 1e-5f) << "along: 1.0 per unit";
    EXPECT_EQ(0.0f, node.getScale().x) << "across: none with the defaults";
    const glm::vec3 along = node.getRotation() * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(1.0f, along.x, 1e-5f);
    // A World end is resolved once: the monster moving does not move it.
    stage.monster->setPosition(glm::vec3(8.0f, 0.0f, 0.0f));
    stage.run(0.1f, DT);
    EXPECT_NEAR(4.0f, node.getScale().y, 1e-5f);
}

TEST(ScaleBetween, RotationsAndScalesOfTheSegment) {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // The downward case is the exact opposite of +y, where the two directions give no single
    // turning axis; the upward one needs no turn at all.
    const struct {
        glm::vec3 d;
        bool forceUp;
    } cases[] = {{glm::vec3(1, 0, 0), false}, {glm::vec3(0, 0, -1), true}, {glm::vec3(0, -1, 0), false},
                 {glm::vec3(0, 1, 0), false}};
    for (const auto& c : cases) {
        const glm::quat q = scaleBetweenRotation(c.d, c.forceUp);
        const glm::vec3 y = q * up;
        EXPECT_NEAR(1.0f, glm::dot(y, c.d), 1e-5f) << "+y along the segment";
        // Laying +y along the segment leaves a free roll round it; forceUp settles that roll by
        // pointing +z upward.
        if (c.forceUp) {
            EXPECT_GT((q * glm::vec3(0, 0, 1)).y, 0.99f) << "+z turned up";
        }
    }
    EXPECT_EQ(glm::quat(1, 0, 0, 0), scaleBetweenRotation(glm::vec3(0.0f), false)) << "no segment: no turn";

    ScaleBetweenCGO definition;
    definition.matureScaleRatioTransverse = 0.5f;
    definition.maxScaleTransverse = 0.5f;
    // Across, 0.5 per unit over 4 units would be 2, so the maximum of 0.5 binds; along has no such
    // limit here and gives the full 4.
    const glm::vec3 grown = scaleBetweenScale(definition, 4.0f, 1.0f);
    EXPECT_EQ(0.5f, grown.x) << "capped across";
    EXPECT_EQ(4.0f, grown.y);
    EXPECT_EQ(0.0f, scaleBetweenScale(definition, 4.0f, 0.0f).y) << "grows from the start ratio";
}

} // namespace scalefxtest
