// The paths of the parametric and piecewise-linear function FX: the straight line between two
// attachments, its direction near the end, when a move of an end counts, the composite that holds
// the contained FX and ends a second after its deploy, and the jagged line's corners (how many, what
// the draws make of them, that they stay when the ends move, the cap on their number).
#include "cgo/fx/ParametricFunctionCGO.h"
#include "cgo/fx/ParametricTrailCGO.h"
#include "fx/CompositeFXController.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Camera>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pathfxtest {

using namespace GameClient;

// Stands at the target of the FX's context with no offset. PathStage passes the other hero as that
// target, so moving it moves the end of the path.
const AttachmentType TARGET = AttachmentType::worldRoot(eng::EngTransform(), AttachmentType::Target);

void expectNear(const glm::vec3& expected, const glm::vec3& actual, float tolerance = 1e-4f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The path from the hero (origin) to the other hero, which stands `distance` units away on -x.
class PathStage {
public:
    // The frame after the move brings the scene up to date before a test builds an updater that
    // reads the end's position.
    explicit PathStage(float distance = 4.0f) {
        stage.otherHero->setPosition(glm::vec3(-distance, 0.0f, 0.0f));
        stage.frame();
    }
    // Each call builds a new updater, which takes its ends from where the heroes stand at that
    // moment.
    ParametricFunctionUpdaterPtr straight() {
        return new ParametricFunctionUpdater(stage.hero, AttachmentType::DEFAULT, TARGET, context());
    }
    // Returns an empty handle if the definition does not load, so tests assert on it before use.
    // The corners are drawn while the updater is constructed; scripted draws and camera changes
    // must therefore come before this call.
    eng::Handle<PiecewiseLinearFunctionUpdater> jagged(const std::string& parameters) {
        const std::string id = "fx.jagged." + std::to_string(++made);
        stage.define(id, "cgo/fx/piecewiseLinearFunction", parameters);
        const PiecewiseLinearFunctionCGOPtr definition = stage.load<PiecewiseLinearFunctionCGO>(id);
        if (!definition) return eng::Handle<PiecewiseLinearFunctionUpdater>();
        return new PiecewiseLinearFunctionUpdater(definition, stage.hero, AttachmentType::DEFAULT, TARGET, context());
    }
    eng::Handle<FXContext> context() { return stage.context(stage.hero, stage.otherHero); }

    fxstage::FXStage stage;
    int made = 0;
};

TEST(ParametricFunctionFX, AStraightPathBetweenItsAttachments) {
    PathStage path;
    const ParametricFunctionUpdaterPtr updater = path.straight();
    expectNear(glm::vec3(0.0f), updater->getPosition(0.0f));
    // The path is linear in t over 4 units along -x: 0.5 gives -2, and 1.5 runs on past the end to
    // -6.
    expectNear(glm::vec3(-2.0f, 0.0f, 0.0f), updater->getPosition(0.5f));
    expectNear(glm::vec3(-6.0f, 0.0f, 0.0f), updater->getPosition(1.5f)); // t is not clamped
    expectNear(glm::vec3(-1.0f, 0.0f, 0.0f), updater->getDirection(0.2f));
    // There is no path to look ahead to at the very end, so the last hundredth shares one pair of
    // points. That makes the two directions exactly equal, not merely close.
    EXPECT_EQ(updater->getDirection(1.0f), updater->getDirection(0.995f)) << "both from 0.99 to 1.0";
    expectNear(glm::vec3(-3.0f, 0.0f, 0.0f), updater->getTransform(0.75f).translation);

    // The first refresh moves the end 1 % of 4 units beyond the other hero: within 0.05.
    EXPECT_FALSE(updater->update());
    // The refreshed end would be at -4.04, only 0.04 from the stored one. A change that small is
    // not taken over, so the stored end stays at -4.
    expectNear(glm::vec3(-4.0f, 0.0f, 0.0f), updater->getEnd().translation);
    path.stage.otherHero->setPosition(glm::vec3(-4.0f, 0.0f, 1.0f));
    path.stage.frame();
    EXPECT_TRUE(updater->update());
    // One unit sideways is far over the 0.05 limit, so the new end is stored, including its 1 %
    // extension: -4 becomes -4.04 and 1 becomes 1.01.
    expectNear(glm::vec3(-4.04f, 0.0f, 1.01f), updater->getEnd().translation);
    EXPECT_FALSE(updater->update()) << "nothing moved since";

    // Ends that coincide have no direction; the trail gets up instead of NaN.
    const ParametricFunctionUpdaterPtr point(
        new ParametricFunctionUpdater(path.stage.hero, AttachmentType::DEFAULT, AttachmentType::DEFAULT, path.context()));
    // Compared exactly, since this is a fixed fallback and not a computed direction. The refresh
    // that follows must not change it: 1 % of a zero length is still zero.
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.0f), point->getDirection(0.5f));
    point->update();
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.0f), point->getDirection(1.0f));
}

TEST(ParametricFunctionFX, BuildsItsFXIntoACompositeThatEndsASecondAfterItsDeploy) {
    PathStage path;
    fxstage::FXStage& stage = path.stage;
    // One contained FX that can follow a path and one that cannot, to show that only the first is
    // handed an updater.
    stage.define("fx.ribbon", "cgo/fx/parametricTrail", "");
    stage.define("fx.plain", "cgo/fx/node", "");
    stage.define("fx.beam", "cgo/fx/parametricFunction",
                 "endAttachmentType = { kind = \"World\", parent = \"Target\" }, parametricTrailFXs = {"
                 " [1] = { cgo = \"fx.ribbon\", name = \"b\" }, [2] = { cgo = \"fx.plain\", name = \"a\" } }");
    const ParametricFunctionCGOPtr definition = stage.load<ParametricFunctionCGO>("fx.beam");
    ASSERT_TRUE(definition);
    // The definition sets no withdrawType, so the one second is this kind's own default.
    EXPECT_EQ(WithdrawType::Time, definition->withdrawType->kind);
    EXPECT_FLOAT_EQ(1.0f, definition->withdrawType->time);
    EXPECT_EQ(AttachmentType::World, definition->endAttachmentType.kind);
    ASSERT_EQ(2u, definition->parametricTrailFXs.size());

    const FXControllerPtr fx = stage.build(definition, stage.hero, AttachmentType::DEFAULT, path.context());
    ASSERT_TRUE(eng::dynamicHandleCast<CompositeFXController>(fx));
    ASSERT_EQ(2u, fx->getChildren().size());
    int trails = 0;
    for (const FXControllerPtr& child : fx->getChildren()) {
        // The cast picks out the children that take a path; for the plain node it yields null and
        // the block is skipped.
        if (ParametricTrailController* trail = dynamic_cast<ParametricTrailController*>(child.get())) {
            ++trails;
            EXPECT_TRUE(trail->getUpdater());
        }
        EXPECT_FALSE(child->isDeployed()) << "deployed by the composite";
    }
    EXPECT_EQ(1, trails) << "the plain node gets no path";

    ASSERT_TRUE(stage.deploy(fx));
    // 0.95 s and then 1.05 s in total, on either side of the one-second limit.
    stage.run(0.95f, 1.0f / 60.0f);
    EXPECT_TRUE(fx->isDeployed());
    stage.run(0.1f, 1.0f / 60.0f);
    EXPECT_FALSE(fx->isDeployed()) << "withdrawn after one second";

    // A definition without an end: the none attachment, whose point is the node itself.
    stage.define("fx.open", "cgo/fx/parametricFunction", "");
    const ParametricFunctionCGOPtr open = stage.load<ParametricFunctionCGO>("fx.open");
    ASSERT_TRUE(open);
    EXPECT_EQ(AttachmentType::None, open->endAttachmentType.kind);
    // Having nothing to contain is not an error here: the build still returns a controller instead
    // of throwing, as a particle FX without layers does.
    EXPECT_TRUE(stage.build(open, stage.hero)) << "answered with no contained FX";
}

TEST(PiecewiseLinearFunctionFX, CornersPerTenUnitsAndStraightPathsWithoutThem) {
    // numSections counts sections per ten units of path, and n sections have n - 1 corners between
    // them: 10 over 10 units gives 9. In the third row, 2 over 4 units comes to 0.8 of a section,
    // which leaves no corner.
    struct Case {
        const char* parameters;
        float distance;
        size_t corners;
    } cases[] = {
        {"numSections = 1", 10.0f, 0u},
        {"numSections = 10", 10.0f, 9u},
        {"numSections = 2", 4.0f, 0u},
        {"numSections = 3", 10.0f, 2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        PathStage path(c.distance);
        const eng::Handle<PiecewiseLinearFunctionUpdater> jagged = path.jagged(c.parameters);
        ASSERT_TRUE(jagged);
        EXPECT_EQ(c.corners, jagged->getCorners().size());
        // Without corners the jagged updater must match the straight one everywhere, including
        // 0.995 and 1.0, where the direction is taken from the last hundredth.
        if (!c.corners) {
            // The straight function's points and directions.
            const ParametricFunctionUpdaterPtr straight = path.straight();
            for (float t : {0.0f, 0.3f, 0.995f, 1.0f}) {
                expectNear(straight->getPosition(t), jagged->getPosition(t));
                expectNear(straight->getDirection(t), jagged->getDirection(t));
            }
        }
    }
}

TEST(PiecewiseLinearFunctionFX, EachCornerIsDisplacedByOneDrawAndKeepsItWhenTheEndsMove) {
    PathStage path(10.0f);
    // v = 0.25: sideways (2v - 1) 0.1 = -0.05, up 0.2 (1 - v) - 0.1 v = 0.125.
    path.stage.script({0.25, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    const eng::Handle<PiecewiseLinearFunctionUpdater> jagged = path.jagged("numSections = 10");
    ASSERT_TRUE(jagged);
    // Counted right after construction, before any position is asked for, so all nine draws belong
    // to building the corners.
    EXPECT_EQ(9, path.stage.scriptedDraws()) << "one draw per corner";
    // A copy, not a reference, because the update further down could otherwise change both sides
    // of the comparison.
    const std::vector<PiecewiseLinearFunctionUpdater::Corner> corners = jagged->getCorners();
    ASSERT_EQ(9u, corners.size());
    EXPECT_NEAR(-0.05f, corners[0].horizontal, 1e-6f);
    EXPECT_NEAR(0.125f, corners[0].vertical, 1e-6f);
    // For v = 0.5 the sideways part is (1 - 1) * 0.1 = 0 and the upward part is 0.2 * 0.5 - 0.1 *
    // 0.5 = 0.05.
    EXPECT_NEAR(0.0f, corners[1].horizontal, 1e-6f);
    EXPECT_NEAR(0.05f, corners[1].vertical, 1e-6f);
    // Keys are positions along the path in strictly rising order and stay below 1. The end point
    // itself is not a corner.
    for (size_t i = 1; i < corners.size(); ++i) EXPECT_LT(corners[i - 1].key, corners[i].key);
    EXPECT_LT(corners.back().key, 1.0f);

    // Corner 0 lies above the first tenth of the line, lifted by its vertical displacement (the
    // camera looks down at 45 degrees: the side vector's y is sqrt(1/2)).
    const glm::vec3 atCorner = jagged->getPosition(corners[0].key);
    // Ten sections over 10 units put the first corner at key 0.1, one unit along -x. Its height is
    // 0.125 * 0.707, about 0.088.
    EXPECT_NEAR(-1.0f, atCorner.x, 1e-4f);
    EXPECT_NEAR(0.125f * std::sqrt(0.5f), atCorner.y, 1e-4f);
    expectNear(glm::vec3(-10.0f, 0.0f, 0.0f), jagged->getPosition(1.0f)); // t = 1 is the end
    expectNear(glm::vec3(0.0f), jagged->getPosition(0.0f));

    path.stage.otherHero->setPosition(glm::vec3(-20.0f, 0.0f, 0.0f));
    path.stage.frame();
    ASSERT_TRUE(jagged->update());
    const std::vector<PiecewiseLinearFunctionUpdater::Corner>& after = jagged->getCorners();
    // Twice the length at the same density would be 20 sections and 19 corners if they were worked
    // out again, so 9 shows that the first set was kept.
    ASSERT_EQ(9u, after.size()) << "no new corners for the longer path";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(corners[i].key, after[i].key);
        EXPECT_EQ(corners[i].horizontal, after[i].horizontal);
    }
    // The new end is -20 plus 1 %, so -20.2, and the first corner's key of 0.1 puts it at -2.02.
    EXPECT_NEAR(-2.02f, jagged->getPosition(corners[0].key).x, 1e-3f) << "the same corner on the moved path";
}

TEST(PiecewiseLinearFunctionFX, ZeroVariancesOrACameraAlongThePathGiveAStraightLine) {
    {
        PathStage path(10.0f);
        const eng::Handle<PiecewiseLinearFunctionUpdater> jagged = path.jagged(
            "numSections = 10, minVarianceVertical = 0, maxVarianceVertical = 0, maxVarianceHorizontal = 0");
        ASSERT_TRUE(jagged);
        EXPECT_EQ(9u, jagged->getCorners().size()) << "corners, all without displacement";
        // 0.5 falls on a corner, while 0.05 and 0.77 lie between corners, so both the corners and
        // the stretches joining them are checked.
        for (float t : {0.05f, 0.5f, 0.77f}) {
            const glm::vec3 p = jagged->getPosition(t);
            EXPECT_FLOAT_EQ(0.0f, p.y);
            EXPECT_FLOAT_EQ(0.0f, p.z);
        }
    }
    PathStage path(10.0f);
    const eng::Handle<eng::Camera>& camera = path.stage.scene->getCamera();
    // From here the camera looks along -x, the same way the path runs, so view and path span no
    // sideways direction to displace a corner in. The variances keep their defaults, so a flat
    // result can only come from the camera.
    camera->location = glm::vec3(10.0f, 0.0f, 0.0f);
    camera->lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // Has to run before the updater is built below, so that the updater finds the camera in its
    // new position.
    camera->update();
    const eng::Handle<PiecewiseLinearFunctionUpdater> jagged = path.jagged("numSections = 10");
    ASSERT_TRUE(jagged);
    for (float t : {0.05f, 0.5f, 0.77f}) {
        const glm::vec3 p = jagged->getPosition(t);
        EXPECT_NEAR(0.0f, p.y, 1e-5f);
        EXPECT_NEAR(0.0f, p.z, 1e-5f);
    }
}

TEST(PiecewiseLinearFunctionFX, SectionsAreCappedWithAWarning) {
    PathStage path(10.0f);
    // Over 10 units this asks for two thousand million sections. Without the cap, the updater
    // would have to create and draw that many corners.
    const eng::Handle<PiecewiseLinearFunctionUpdater> jagged = path.jagged("numSections = 2000000000");
    ASSERT_TRUE(jagged);
    EXPECT_EQ(PiecewiseLinearFunctionUpdater::MAX_SECTIONS, jagged->getSectionCount());
    // The cap applies to sections, so 1024 of them leave 1023 corners.
    EXPECT_EQ(1023u, jagged->getCorners().size());
    EXPECT_TRUE(path.stage.log.contains("capped at 1024"));
    // The cap only thins out the corners; the path still reaches its end exactly.
    expectNear(glm::vec3(-10.0f, 0.0f, 0.0f), jagged->getPosition(1.0f));
}

} // namespace pathfxtest
