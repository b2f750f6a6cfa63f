// Shape FX: which engine solid each name makes, how far "attachAtBase" lifts it and what
// "reorientShapeUp" does to the attachment, and, drawn, the size of the default box.
#include "cgo/fx/ShapeCGO.h"
#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Cylinder>
#include <eng/Mesh>
#include <eng/Node>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace shapefxtest {

using namespace GameClient;

// Checks shape FX from parameter text through to the built node. A definition is written to the
// stage and loaded, which prepares a prototype mesh and an extent; building it on a target gives a
// controller whose attachment holds any lift or turn, and this helper reads that attachment back.
// The last test goes further and renders the box with real GL, comparing pixels at projected world
// points.
const AttachmentType& offsetOf(const FXControllerPtr& fx) {
    // Static because a reference to it is returned when the handle is null or holds another class
    // of controller; the caller's comparison then fails instead of crashing.
    static const AttachmentType none;
    const SpatialFXControllerPtr spatial = eng::dynamicHandleCast<SpatialFXController>(fx);
    return spatial ? spatial->getAttachment() : none;
}

TEST(ShapeFX, EachNameMakesItsEngineSolid) {
    struct Case {
        const char* shape;
        // The open and closed variants share one name, as do both handed axis rods, so the name
        // alone does not tell them apart; for the cones the caps are compared further down.
        const char* meshName; // the generated mesh, or the node of the axis rods
        // The size that "attachAtBase" later halves. With the parameters below it is the height,
        // 3, for most shapes, the inner radius, 0.5, for the sphere and the dome, and the sum of
        // both radii, 0.5 + 2 = 2.5, for the torus.
        float extent;
    } cases[] = {
        {"Arrow", "ArrowMeshShape", 3.0f},           {"AxisRodsLeftHanded", "AxisRodsMeshShape", 3.0f},
        {"AxisRodsRightHanded", "AxisRodsMeshShape", 3.0f}, {"Box", "BoxMeshShape", 3.0f},
        {"Capsule", "CapsuleMeshShape", 3.0f},       {"ConeOpen", "ConeMeshShape", 3.0f},
        {"ConeClosed", "ConeMeshShape", 3.0f},       {"CylinderOpen", "CylinderMeshShape", 3.0f},
        {"CylinderClosed", "CylinderMeshShape", 3.0f}, {"Dodecahedron", "DodecahedronMeshShape", 3.0f},
        {"Dome", "DomeMeshShape", 0.5f},             {"Icosahedron", "IcosahedronMeshShape", 3.0f},
        {"Octahedron", "OctahedronMeshShape", 3.0f}, {"Pyramid", "Pyramid", 3.0f},
        {"RoundedBox", "RoundedBoxMeshShape", 3.0f}, {"Sphere", "SphereMeshShape", 0.5f},
        {"Torus", "TorusMeshShape", 2.5f},
    };
    fxstage::FXStage stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // The id carries the shape's name so that the two cones can be loaded again by id after
        // the loop.
        const std::string id = std::string("fx.shape.") + c.shape;
        stage.define(id, "cgo/fx/shape",
                     std::string("shape = \"") + c.shape + "\", innerRadius = 0.5, outerRadius = 2, height = 3, detailLevel = 6");
        const eng::Handle<ShapeCGO> definition = stage.load<ShapeCGO>(id);
        ASSERT_TRUE(definition);
        ASSERT_TRUE(definition->prototype);
        EXPECT_EQ(c.meshName, definition->prototype->getName());
        EXPECT_FLOAT_EQ(c.extent, definition->extent);
        const FXControllerPtr fx = stage.build(definition, stage.monster);
        ASSERT_TRUE(fx) << "no main-character rule, every context builds";
        EXPECT_EQ(c.meshName, eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial()->getName())
            << "the node keeps the shape's name";
    }

    // A cone runs from the inner to the outer radius; only the closed one has caps.
    const eng::Handle<eng::Cylinder> closed =
        eng::dynamicHandleCast<eng::Cylinder>(stage.load<ShapeCGO>("fx.shape.ConeClosed")->prototype);
    const eng::Handle<eng::Cylinder> open =
        eng::dynamicHandleCast<eng::Cylinder>(stage.load<ShapeCGO>("fx.shape.ConeOpen")->prototype);
    // A prototype of another mesh class would leave a null handle here, so the test stops before
    // the fields are read.
    ASSERT_TRUE(closed && open);
    EXPECT_FLOAT_EQ(0.5f, closed->radius);
    EXPECT_FLOAT_EQ(2.0f, closed->radius2);
    EXPECT_TRUE(closed->closed);
    EXPECT_FALSE(open->closed);

    stage.define("fx.shape.bad", "cgo/fx/shape", "shape = \"Blob\"");
    // An unknown name does not fall back to a default shape: the load yields nothing and the log
    // names the value.
    EXPECT_FALSE(stage.load("fx.shape.bad"));
    EXPECT_TRUE(stage.log.contains("unknown enumeration value Blob"));
}

TEST(ShapeFX, AttachAtBaseLiftsByHalfTheExtentAndReorientingReplacesTheRotation) {
    struct Case {
        const char* parameters;
        float lift;
    } cases[] = {
        {"shape = \"Sphere\", innerRadius = 2, attachAtBase = true", 1.0f},
        {"shape = \"Torus\", innerRadius = 1, outerRadius = 2, attachAtBase = true", 1.5f},
        {"shape = \"Box\", height = 3, attachAtBase = true", 1.5f},
        {"shape = \"Sphere\", innerRadius = 2", 0.0f},
    };
    fxstage::FXStage stage;
    // An attachment that already turns and lifts, so that the cases can show what is kept of it:
    // 0.7 radians round +y, 0.25 up, no scaling.
    const eng::EngTransform turned(glm::angleAxis(0.7f, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(0.0f, 0.25f, 0.0f),
                                   glm::vec3(1.0f));
    const AttachmentType given = AttachmentType::localRoot(turned);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const std::string id = "fx.lift." + std::to_string(n++);
        stage.define(id, "cgo/fx/shape", c.parameters);
        const AttachmentType& used = offsetOf(stage.build(id, stage.monster, given));
        // The lift is added to the attachment's own 0.25, not put in its place. The torus has an
        // extent of 1 + 2 = 3 and so stands at 0.25 + 1.5 = 1.75; without attachAtBase the sphere
        // stays at 0.25.
        EXPECT_FLOAT_EQ(0.25f + c.lift, used.offset.translation.y);
        EXPECT_FLOAT_EQ(turned.rotation.w, used.offset.rotation.w) << "the attachment's rotation stays";
    }

    stage.define("fx.up", "cgo/fx/shape", "reorientShapeUp = true");
    const AttachmentType& up = offsetOf(stage.build("fx.up", stage.monster, given));
    // A quarter turn back round x carries +z to +y, so what pointed along z now points up.
    const glm::quat minus90 = glm::angleAxis(-1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(minus90.x, up.offset.rotation.x, 1e-6f);
    EXPECT_NEAR(minus90.w, up.offset.rotation.w, 1e-6f);
    // Had the two rotations been combined, about 0.24 of the 0.7 radian turn would remain in y;
    // exactly 0 shows that the given rotation was replaced.
    EXPECT_FLOAT_EQ(0.0f, up.offset.rotation.y) << "the attachment's turn is gone";
}

class ShapeFXGLTest : public fxstage::FXStageGLTest {};

TEST_F(ShapeFXGLTest, AnEmptyShapeIsAUnitBoxCentredOnItsPoint) {
    fxstage::FXStage::Options options;
    options.realGL = true;
    options.width = options.height = 128;
    // The old stage is destroyed first on purpose: reset(new ...) alone would construct the second
    // stage while the first still exists.
    stage.reset();
    stage.reset(new fxstage::FXStage(options));
    // The FX material draws through its base texture: the spark's yellow, tinted red.
    stage->define("fx.box", "{ script = \"cgo/fx/shape\", parameters = { material = { script = \"cgo/material/fx\","
                            " parameters = { blendStyle = \"Additive\", isLit = false, color = { 1, 0, 0, 1 },"
                            " baseTexture = { baseName = \"fx.spark.01\" } } } } }");
    // Taken before the build, so that the red found later can be put down to the box.
    const fxstage::Picture before = stage->render();
    const FXControllerPtr fx = stage->build("fx.box", stage->hero);
    ASSERT_TRUE(stage->deploy(fx));
    stage->frame();
    const fxstage::Picture picture = stage->render();
    EXPECT_EQ(0, before.countOther(0, 0, 0, 8)) << "nothing before the deploy";
    // The box spans -0.5 to 0.5 on each axis. The first four points lie on its front or top face,
    // the other four beyond its edges, such as x = 0.85. The point at y = -0.35 also rules out a
    // box standing on its base, which would span 0 to 1.
    struct Probe {
        glm::vec3 point;
        bool red;
    } probes[] = {
        {glm::vec3(0.0f, 0.0f, 0.5f), true},    {glm::vec3(0.35f, -0.35f, 0.5f), true},
        {glm::vec3(-0.35f, 0.35f, 0.5f), true}, {glm::vec3(0.0f, 0.5f, 0.0f), true},
        {glm::vec3(0.85f, 0.0f, 0.5f), false},  {glm::vec3(-0.85f, 0.0f, 0.5f), false},
        {glm::vec3(0.0f, -0.9f, 0.5f), false},  {glm::vec3(0.0f, 0.5f, -1.2f), false},
    };
    for (const Probe& p : probes) {
        const glm::vec2 at = stage->screenPoint(p.point);
        const int x = static_cast<int>(std::lround(at.x));
        const int y = static_cast<int>(std::lround(at.y));
        // Equality with the flag checks both ways: points on the box must be red, and points
        // beyond it must not be.
        EXPECT_EQ(p.red, picture.near(x, y, 255, 0, 0, 40))
            << "(" << p.point.x << ", " << p.point.y << ", " << p.point.z << ") at pixel " << x << ", " << y;
    }
}

} // namespace shapefxtest
