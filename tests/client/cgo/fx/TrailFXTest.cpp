// The ribbons and the pennant: the trail behind a moving node (one ribbon per deploy, taken down at
// the withdraw), the parametric trail along a function's path (its 40 points from the end back to
// the start, rebuilt only when an end moves), the pennant that turns to the camera, and, drawn,
// where the ribbons and the pennant show.
#include "cgo/fx/ParametricFunctionCGO.h"
#include "cgo/fx/ParametricTrailCGO.h"
#include "cgo/fx/PennantCGO.h"
#include "cgo/fx/TrailCGO.h"
#include "fx/CompositeFXController.h"
#include "fx/SpatialFXController.h"
#include "fx/TrailMesh.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Camera>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace trailfxtest {

using namespace GameClient;

// Scripts defined in place are built into effects on an FXStage, advanced frame by frame and then
// checked in two ways. The plain tests reach the mesh through the effect's node and compare its
// points, widths and render settings. The tests on RibbonGLTest swap in a stage with real GL and
// look at pixels. A script has to be defined before it is loaded or built, and a trail's ribbon
// exists only after its deploy. Moves of a hero reach the mesh through the frames that follow, so
// positions are read after a frame.
eng::Handle<SceneSpatial> fxNode(const FXControllerPtr& fx) {
    const SpatialFXControllerPtr spatial = eng::dynamicHandleCast<SpatialFXController>(fx);
    return spatial ? spatial->getNode() : eng::Handle<SceneSpatial>();
}

// The trail FX's ribbon: the mesh under its node.
TrailMeshPtr ribbon(const FXControllerPtr& fx) {
    const eng::Handle<SceneSpatial> node = fxNode(fx);
    // A missing node gives the same null as a node without a ribbon, so the callers first assert
    // that the effect itself was built.
    if (!node || !node->getNode()) return TrailMeshPtr();
    return eng::dynamicHandleCast<TrailMesh>(node->getNode()->findChild("FXTrail"));
}

// Gives -1 when there is no node, which keeps that case apart from a node with 0 children.
int childCount(const FXControllerPtr& fx) {
    const eng::Handle<SceneSpatial> node = fxNode(fx);
    return node && node->getNode() ? static_cast<int>(node->getNode()->getChildren().size()) : -1;
}

// Follows material, current technique and settings without a null check, so the mesh needs a
// material whose technique is already chosen. The result refers into the mesh's own data and must
// not outlive it.
const eng::RenderSettings& settingsOf(const eng::Mesh& mesh) {
    return *mesh.getMaterial()->currentTechnique->renderSettings;
}

// The additive red of the spark texture: drawn pixels are red on the black background.
const char* const RED_MATERIAL = "material = { script = \"cgo/material/fx\", parameters = { blendStyle = \"Additive\","
                                 " isLit = false, color = { 1, 0, 0, 1 }, baseTexture = { baseName = \"fx.spark.01\" } } }";

// ---------------------------------------------------------------------------------------------

TEST(TrailFX, AnEmptyTrailIsAWhiteQuarterSecondRibbonDrawnFromBothSides) {
    fxstage::FXStage stage;
    stage.define("fx.trail", "cgo/fx/trail", "");
    const TrailCGOPtr trail = stage.load<TrailCGO>("fx.trail");
    ASSERT_TRUE(trail);
    EXPECT_FLOAT_EQ(0.25f, trail->length);
    EXPECT_FLOAT_EQ(0.5f, trail->headWidth);
    EXPECT_FLOAT_EQ(0.5f, trail->tailWidth);
    EXPECT_EQ(glm::vec4(1.0f), trail->headColor);
    EXPECT_EQ(glm::vec4(1.0f), trail->tailColor);
    EXPECT_TRUE(trail->tile);
    EXPECT_FALSE(trail->superSample);
    EXPECT_EQ(3, trail->depthCode) << "depth style None";
    EXPECT_EQ(WithdrawType::External, trail->withdrawType->kind);

    const FXControllerPtr fx = stage.build(trail, stage.hero, AttachmentType::DEFAULT);
    ASSERT_TRUE(fx);
    EXPECT_FALSE(ribbon(fx)) << "no ribbon before the deploy";
    ASSERT_TRUE(stage.deploy(fx));
    const TrailMeshPtr mesh = ribbon(fx);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(60, mesh->getPointCount());
    EXPECT_EQ(eng::CullFace::None, settingsOf(*mesh).cullFace);
    EXPECT_EQ(4, static_cast<int>(settingsOf(*mesh).blendOrderHint)) << "render order 4";
    EXPECT_EQ(eng::RenderBucketType::Transparent, mesh->getSceneHints()->renderBucketType);

    // The scales fit one over the head width: 0.5 gives 2 and 1 gives 1, where the tail of 0.25
    // would give 4. Zero widths give 1 instead of a division by zero. Turning tile off changes the
    // flag but leaves the scale at 2.
    struct Case {
        const char* parameters;
        float tileScale;
        bool tile;
    } cases[] = {
        {"", 2.0f, true},
        {"headWidth = 1, tailWidth = 0.25", 1.0f, true},
        {"tile = false", 2.0f, false},
        {"headWidth = 0, tailWidth = 0", 1.0f, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // Each case gets its own id, from fx.trail.1 on, so that a load cannot pick up the script
        // of another case.
        const std::string id = "fx.trail." + std::to_string(++n);
        stage.define(id, "cgo/fx/trail", c.parameters);
        const TrailCGOPtr definition = stage.load<TrailCGO>(id);
        ASSERT_TRUE(definition);
        EXPECT_FLOAT_EQ(c.tileScale, definition->tileScale());
        EXPECT_EQ(c.tile, definition->tile);
    }
}

TEST(TrailFX, TheRibbonFollowsItsNodeAndAWithdrawTakesItDownUntilAFreshDeploy) {
    fxstage::FXStage stage;
    // One second of trail outlasts the ten moves, about 0.17 s, so the older samples are still
    // there to compare.
    stage.define("fx.trail", "cgo/fx/trail", "length = 1");
    const FXControllerPtr fx = stage.build("fx.trail", stage.hero, AttachmentType::DEFAULT);
    ASSERT_TRUE(fx);
    // The hero is placed and a frame run before the deploy, so the ribbon starts from x = 1 and
    // not from the origin.
    stage.hero->setPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    stage.frame(1.0f / 60.0f);
    ASSERT_TRUE(stage.deploy(fx));
    const eng::Handle<SceneSpatial> node = fxNode(fx);
    EXPECT_TRUE(node->isAttachedToScene()) << "the ribbon lives in world space";
    EXPECT_NE(stage.hero->getSpatial().get(), node->getSpatial()->getParent()) << "not below the hero";
    // Ten steps of 0.2 from x = 1 end at 1 + 0.2 * 10 = 3, the last position expected below.
    for (int i = 1; i <= 10; ++i) {
        stage.hero->setPosition(glm::vec3(1.0f + 0.2f * i, 0.0f, 0.0f));
        stage.frame(1.0f / 60.0f);
    }
    const TrailMeshPtr first = ribbon(fx);
    ASSERT_TRUE(first);
    EXPECT_NEAR(3.0f, first->getLastPosition().x, 1e-4f);
    // Older samples run back along the path.
    EXPECT_LT(first->getHead()->next->next->position.x, first->getHead()->position.x);

    ASSERT_TRUE(fx->withdraw(false));
    EXPECT_FALSE(ribbon(fx)) << "taken down at once";
    EXPECT_FALSE(node->isAttachedToScene());
    // The hero jumps to -2 while the old mesh is still held through its handle. A ribbon that was
    // still fed would now report -2 instead of 3.
    stage.hero->setPosition(glm::vec3(-2.0f, 0.0f, 0.0f));
    stage.frame(1.0f / 60.0f);
    EXPECT_NEAR(3.0f, first->getLastPosition().x, 1e-4f) << "no longer fed by the node";

    ASSERT_TRUE(stage.deploy(fx));
    const TrailMeshPtr second = ribbon(fx);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second) << "a fresh ribbon";
    // Counting the children shows that the old ribbon left the node; finding one by name would not
    // reveal a leftover beside it.
    EXPECT_EQ(1, childCount(fx)) << "and only one";
    stage.hero->setPosition(glm::vec3(-1.0f, 0.0f, 0.0f));
    stage.frame(1.0f / 60.0f);
    EXPECT_NEAR(-1.0f, second->getLastPosition().x, 1e-4f);

    fx->destroy();
    stage.frame(1.0f / 60.0f);
    EXPECT_TRUE(node->isDestroyed());
    // Read last, so that the log covers the withdraw, the second deploy and the destroy together.
    EXPECT_FALSE(stage.log.contains("detach failed"));
}

// ---------------------------------------------------------------------------------------------

class BeamStage {
public:
    // A function from the hero (origin) to the other hero (-4, 0, 0) holding one parametric trail.
    explicit BeamStage(fxstage::FXStage& stage, const std::string& parameters = "headWidth = 1, tailWidth = 1")
        : stage(stage) {
        // The ribbon's script comes first because the function's script refers to it by id.
        stage.define("fx.ribbon", "cgo/fx/parametricTrail", parameters);
        stage.define("fx.beam", "cgo/fx/parametricFunction",
                     "endAttachmentType = { kind = \"World\", parent = \"Target\" },"
                     " parametricTrailFXs = { [1] = { cgo = \"fx.ribbon\", name = \"ribbon\" } }");
        // The second being of the context is the Target that the end attaches to; the start stays
        // on the hero the function is built on.
        function = stage.build("fx.beam", stage.hero, AttachmentType::DEFAULT, stage.context(stage.hero, stage.otherHero));
        // After a failed build both handles stay null, and the tests notice it when they assert
        // the trail or the deploy.
        if (!function) return;
        // The trail is recognised by its type among the function's children. With several trails
        // the last would win, but the script above lists just one.
        for (const FXControllerPtr& child : function->getChildren())
            if (ParametricTrailController* found = dynamic_cast<ParametricTrailController*>(child.get())) trail = found;
    }

    // Held by reference, so the stage must be created before this object and outlive it.
    fxstage::FXStage& stage;
    FXControllerPtr function;
    ParametricTrailControllerPtr trail;
};

// Copies the points from the head onwards, so a result keeps its values when the mesh is rewritten
// later.
std::vector<TrailMesh::TrailPoint> pointsOf(const TrailMeshPtr& mesh) {
    std::vector<TrailMesh::TrailPoint> points;
    const TrailMesh::TrailPoint* point = mesh->getHead();
    // The walk ends by the point count and not at a null link, so it makes no assumption about
    // where the last point leads.
    for (int i = 0; i < mesh->getPointCount(); ++i, point = point->next) points.push_back(*point);
    return points;
}

TEST(ParametricTrailFX, ReadsItsDefaultsAndScalesTheTextureByWidthOrFactor) {
    fxstage::FXStage stage;
    // The second row tells the ends apart: 1 / 2.0 = 0.5 fits the tail, the wider one, while the
    // head would give 2. In the third row the factor takes the place of the width, 1 / 4 = 0.25.
    struct Case {
        const char* parameters;
        float textureScale;
    } cases[] = {
        {"", 2.0f},
        {"headWidth = 0.5, tailWidth = 2.0", 0.5f},
        {"headWidth = 0.5, tailWidth = 2.0, textureFactor = 4", 0.25f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const std::string id = "fx.ribbon." + std::to_string(++n);
        stage.define(id, "cgo/fx/parametricTrail", c.parameters);
        const ParametricTrailCGOPtr definition = stage.load<ParametricTrailCGO>(id);
        ASSERT_TRUE(definition);
        EXPECT_FLOAT_EQ(c.textureScale, definition->textureScale());
    }
    // The first case had no parameters, so this definition shows the plain defaults.
    const ParametricTrailCGOPtr plain = stage.load<ParametricTrailCGO>("fx.ribbon.1");
    EXPECT_FLOAT_EQ(0.05f, plain->blendTo);
    EXPECT_FLOAT_EQ(0.95f, plain->blendFrom);
    EXPECT_EQ(3, plain->depthCode);
    const ParametricTrailControllerPtr alone =
        eng::dynamicHandleCast<ParametricTrailController>(stage.build(plain, stage.hero));
    ASSERT_TRUE(alone);
    // Unlike the ribbon of the moving trail, this mesh is there as soon as the controller is
    // built, before a deploy.
    const TrailMeshPtr mesh = alone->getMesh();
    EXPECT_EQ(40, mesh->getPointCount());
    EXPECT_EQ(eng::CullFace::None, settingsOf(*mesh).cullFace);
    EXPECT_EQ(6, static_cast<int>(settingsOf(*mesh).blendOrderHint)) << "render order 6";

    // On its own it has no path: the deploy fails, logged, and nothing shows.
    stage.deploy(alone);
    stage.frame();
    EXPECT_FALSE(alone->getNode()->isAttachedToScene());
    EXPECT_TRUE(stage.log.contains("FXController::deploy"));
}

TEST(ParametricTrailFX, WritesFortyPointsFromTheEndBackToTheStartAndRebuildsOnlyWhenAnEndMoves) {
    fxstage::FXStage stage;
    BeamStage beam(stage);
    ASSERT_TRUE(beam.trail);
    ASSERT_TRUE(beam.trail->getUpdater()) << "the function hands its path to the trail";
    ASSERT_TRUE(stage.deploy(beam.function));
    // The points are read only after a frame has passed with the function deployed.
    stage.frame(1.0f / 60.0f);
    ASSERT_TRUE(beam.trail->getNode()->isAttachedToScene());

    std::vector<TrailMesh::TrailPoint> points = pointsOf(beam.trail->getMesh());
    ASSERT_EQ(40u, points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // The list runs backwards: point 0 has t = 1 and lies at the other hero, x = -4, and point
        // 39 has t = 0 at the hero. Point 13 has t = 1 - 13/39 = 0.667 and x = -2.667. The
        // direction still points from start to end, against the order of the list.
        const float t = 1.0f - static_cast<float>(i) / 39.0f;
        EXPECT_NEAR(t, points[i].time, 1e-5f) << i;
        EXPECT_NEAR(-4.0f * t, points[i].position.x, 1e-4f) << i;
        EXPECT_NEAR(-1.0f, points[i].direction.x, 1e-4f) << "towards the end";
        EXPECT_EQ(glm::vec3(0.0f), points[i].up) << "facing the camera";
    }

    // 1 % of 4 units beyond a move of 0.005 is still within 0.05 of the end written: no rebuild.
    stage.otherHero->setPosition(glm::vec3(-4.005f, 0.0f, 0.0f));
    stage.frame(1.0f / 60.0f);
    // In numbers, 4.005 * 1.01 = 4.045, which is 0.045 from the end at -4 and so inside the limit
    // of 0.05.
    EXPECT_NEAR(-4.0f, beam.trail->getMesh()->getHead()->position.x, 1e-4f);
    // A move of half a unit rebuilds it, the end 1 % beyond the other hero (the path sees the
    // moved world transform in the frame after the move).
    stage.otherHero->setPosition(glm::vec3(-4.5f, 0.0f, 0.0f));
    stage.frame(1.0f / 60.0f);
    stage.frame(1.0f / 60.0f);
    // The end is 4.5 * 1.01 = 4.545 from the hero. The first build wrote -4 without such an
    // extension, so this value also proves that the points were written anew.
    EXPECT_NEAR(-4.545f, beam.trail->getMesh()->getHead()->position.x, 1e-4f);

    // Withdrawn, the ribbon goes at once and for good.
    beam.trail->withdraw(false);
    EXPECT_FALSE(beam.trail->getNode()->isAttachedToScene());
    stage.frame(1.0f / 60.0f);
    EXPECT_TRUE(beam.trail->getNode()->isDestroyed());
    // The function is still deployed here and the trail's handle is still held, so neither the
    // parent nor a direct call may bring the ribbon back.
    beam.trail->deploy();
    stage.frame(1.0f / 60.0f);
    EXPECT_FALSE(beam.trail->getNode()->isAttachedToScene()) << "does not reappear";
}

// ---------------------------------------------------------------------------------------------

TEST(PennantFX, StandsOnItsNodeAndTurnsAboutItsUpAxisToTheCamera) {
    fxstage::FXStage stage;
    stage.define("fx.pennant", "cgo/fx/pennant", "scale = 2");
    const PennantCGOPtr definition = stage.load<PennantCGO>("fx.pennant");
    ASSERT_TRUE(definition);
    const FXControllerPtr fx = stage.build(definition, stage.monster, AttachmentType::DEFAULT);
    ASSERT_TRUE(fx);
    // The square is a named child of the effect's node and is there before the deploy.
    const eng::Handle<eng::Spatial> quad = fxNode(fx)->getNode()->findChild("FXPennantQuad");
    ASSERT_TRUE(quad);
    // A cast to a reference throws when the child is no mesh, so the test fails here and does not
    // go on with a null pointer.
    const eng::Mesh& mesh = dynamic_cast<const eng::Mesh&>(*quad);
    EXPECT_EQ(eng::CullFace::None, settingsOf(mesh).cullFace);
    EXPECT_EQ(5, static_cast<int>(settingsOf(mesh).blendOrderHint)) << "render order 5";
    ASSERT_TRUE(stage.deploy(fx));
    stage.frame();
    EXPECT_FLOAT_EQ(1.0f, quad->getTranslation().y) << "its centre one half of 2 above the node";

    const float pi = glm::pi<float>();
    // The angle is measured from +z and has no sign, so +x and -x both give half of pi; the square
    // is drawn from both sides, so either face will do. In the last row the part along the up axis
    // is dropped, and (0, -1, 1) counts as +z with angle 0.
    struct Case {
        glm::vec3 view;
        float angle;
    } cases[] = {
        {glm::vec3(0.0f, 0.0f, 1.0f), 0.0f},
        {glm::vec3(0.0f, 0.0f, -1.0f), pi},
        {glm::vec3(1.0f, 0.0f, 0.0f), 0.5f * pi},
        {glm::vec3(-1.0f, 0.0f, 0.0f), 0.5f * pi},
        {glm::normalize(glm::vec3(0.0f, -1.0f, 1.0f)), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.x << ", " << c.view.y << ", " << c.view.z);
        // Starts at -1, a value no row expects, so a call that returns true without writing the
        // angle fails the comparison.
        float angle = -1.0f;
        ASSERT_TRUE(pennantAngle(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), c.view, angle));
        EXPECT_NEAR(c.angle, angle, 1e-3f);
    }
    // A view straight along the up axis leaves nothing once that part is dropped, so there is no
    // direction to measure. The 7 shows that the output is left alone in that case.
    float untouched = 7.0f;
    EXPECT_FALSE(pennantAngle(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), untouched))
        << "a camera straight above gives no turn";
    EXPECT_FLOAT_EQ(7.0f, untouched);
    // The turn made from the angle carries +z to (sin, 0, cos).
    const glm::vec3 turned = glm::angleAxis(0.5f * pi, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(1.0f, turned.x, 1e-6f);
}

// ---------------------------------------------------------------------------------------------

class RibbonGLTest : public fxstage::FXStageGLTest {
protected:
    void drawn() {
        fxstage::FXStage::Options options;
        options.realGL = true;
        options.width = options.height = 128;
        // The old stage is released first; the next line alone would construct the new stage while
        // the old one was still alive.
        stage.reset();
        stage.reset(new fxstage::FXStage(options));
    }
    // Projects a world point to the nearest pixel and asks whether it differs from the black
    // background beyond a tolerance of 24. Any colour counts, not just red.
    bool lit(const fxstage::Picture& picture, const glm::vec3& point) {
        const glm::vec2 at = stage->screenPoint(point);
        const int x = static_cast<int>(std::lround(at.x));
        const int y = static_cast<int>(std::lround(at.y));
        return !picture.near(x, y, 0, 0, 0, 24);
    }
};

TEST_F(RibbonGLTest, ATrailLeavesARibbonAlongItsPathAndNoneAfterItsWithdraw) {
    drawn();
    // The length of 5 s is far beyond the half second of the 30 moves, so the ribbon still covers
    // the path from its start when it is drawn.
    stage->define("fx.trail", "cgo/fx/trail", std::string("length = 5, headWidth = 1, tailWidth = 1, blendTo = 0.001, ") + RED_MATERIAL);
    const FXControllerPtr fx = stage->build("fx.trail", stage->hero, AttachmentType::DEFAULT);
    stage->hero->setPosition(glm::vec3(-3.0f, 0.0f, 1.0f));
    stage->frame(1.0f / 60.0f);
    ASSERT_TRUE(stage->deploy(fx));
    // Thirty steps of 0.2 lead from x = -3 to x = 3. The points tested lie at least one unit
    // inside these ends, and -4.5 lies 1.5 before the start.
    for (int i = 1; i <= 30; ++i) {
        stage->hero->setPosition(glm::vec3(-3.0f + 0.2f * i, 0.0f, 1.0f));
        stage->frame(1.0f / 60.0f);
    }
    const fxstage::Picture picture = stage->render();
    for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}) EXPECT_TRUE(lit(picture, glm::vec3(x, 0.0f, 1.0f))) << x;
    EXPECT_FALSE(lit(picture, glm::vec3(0.0f, 0.0f, -3.0f))) << "nothing off the path";
    EXPECT_FALSE(lit(picture, glm::vec3(-4.5f, 0.0f, 1.0f))) << "nothing before its start";

    fx->withdraw(false);
    stage->frame(1.0f / 60.0f);
    // Covers the whole picture with a tighter tolerance of 8, so a faint remainder anywhere would
    // count.
    EXPECT_EQ(0, stage->render().countOther(0, 0, 0, 8)) << "no ribbon after the withdraw";
}

TEST_F(RibbonGLTest, AParametricTrailBetweenTwoHeroesDrawsABandBetweenThem) {
    drawn();
    // Created after drawn(), which replaces the stage; a reference taken before would point to the
    // destroyed one.
    BeamStage beam(*stage, std::string("headWidth = 1, tailWidth = 1, ") + RED_MATERIAL);
    ASSERT_TRUE(stage->deploy(beam.function));
    stage->frame(1.0f / 60.0f);
    const fxstage::Picture picture = stage->render();
    // The band runs from x = 0 to x = -4, so these points keep one unit away from both ends.
    for (float x : {-3.0f, -2.0f, -1.0f}) EXPECT_TRUE(lit(picture, glm::vec3(x, 0.0f, 0.0f))) << x;
    EXPECT_FALSE(lit(picture, glm::vec3(-2.0f, 0.0f, 3.0f))) << "nothing beside the band";
    EXPECT_FALSE(lit(picture, glm::vec3(3.0f, 0.0f, 0.0f))) << "nothing beyond the hero";
}

TEST_F(RibbonGLTest, APennantKeepsFacingTheCameraAsItOrbits) {
    drawn();
    stage->define("fx.pennant", "cgo/fx/pennant", std::string("scale = 2, ") + RED_MATERIAL);
    const FXControllerPtr fx = stage->build("fx.pennant", stage->hero, AttachmentType::DEFAULT);
    ASSERT_TRUE(stage->deploy(fx));
    const eng::Handle<eng::Camera>& camera = stage->scene->getCamera();
    // From the side the unturned square would be seen edge-on.
    for (const glm::vec3& eye : {glm::vec3(0.0f, 6.0f, 10.0f), glm::vec3(10.0f, 6.0f, 0.0f), glm::vec3(-10.0f, 6.0f, 0.0f),
                                 glm::vec3(0.0f, 6.0f, -10.0f), glm::vec3(7.0f, 6.0f, 7.0f)}) {
        SCOPED_TRACE(testing::Message() << eye.x << ", " << eye.y << ", " << eye.z);
        camera->location = eye;
        // The camera looks at (0, 1, 0), the centre of a pennant of scale 2, so the point tested
        // lies in the middle of the picture for each eye.
        camera->lookAt(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        // The camera is updated before the frame, so that the pennant turns to the new eye and not
        // to the previous one.
        camera->update();
        stage->frame(1.0f / 60.0f);
        const fxstage::Picture picture = stage->render();
        EXPECT_TRUE(lit(picture, glm::vec3(0.0f, 1.0f, 0.0f)));
        // A square seen edge-on could still light its centre pixel, so the test also asks for an
        // area.
        EXPECT_GT(picture.countOther(0, 0, 0, 24), 100) << "a square, not an edge";
    }
}

} // namespace trailfxtest
