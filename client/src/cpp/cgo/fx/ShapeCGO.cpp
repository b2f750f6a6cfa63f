/*
 * Generates one engine solid from a few sizes and shows it through the ordinary node controller.
 * The field table fills the sizes while reading, loading turns them into a prototype mesh and an
 * extent, and building uses that extent to shift the attachment before it creates the node. Since
 * mesh and extent are computed only while loading, a size changed afterwards has no effect until
 * loadDependencies runs again.
 */
#include "cgo/fx/ShapeCGO.h"

#include "cgo/FXNodeController.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Arrow>
#include <eng/Box>
#include <eng/Capsule>
#include <eng/Cylinder>
#include <eng/Dome>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Polyhedra>
#include <eng/Pyramid>
#include <eng/RenderSettings>
#include <eng/RoundedBox>
#include <eng/Sphere>
#include <eng/Torus>

#include <cmath>

namespace GameClient {

namespace {

CGOFactory<ShapeCGO> shapeCGOFactory("cgo/fx/shape");

// The table is built on the first call and then shared by every definition. Being local to the
// function, it cannot be used before it is constructed, which a table at namespace scope could not
// promise to other static objects.
const FXFieldTable<ShapeCGO>& shapeFields() {
    static const FXFieldTable<ShapeCGO> table = FXFieldTable<ShapeCGO>()
                                                    .add("shape", &ShapeCGO::shape, ShapeCGO::shapeNames())
                                                    .add("innerRadius", &ShapeCGO::innerRadius)
                                                    .add("outerRadius", &ShapeCGO::outerRadius)
                                                    .add("height", &ShapeCGO::height)
                                                    .add("width", &ShapeCGO::width)
                                                    .add("depth", &ShapeCGO::depth)
                                                    .add("detailLevel", &ShapeCGO::detailLevel)
                                                    .add("attachAtBase", &ShapeCGO::attachAtBase)
                                                    .add("reorientShapeUp", &ShapeCGO::reorientShapeUp);
    return table;
}

} // namespace

// Name and value are matched by position, and the values are those of the Shape enum. A new shape
// needs an enum value, a name and a value at the same position, a higher count and a case in
// loadDependencies; without the case, loading throws.
const LuaEnumTable& ShapeCGO::shapeNames() {
    static const char* const names[] = {"Arrow",       "AxisRodsLeftHanded", "AxisRodsRightHanded", "Box",
                                        "Capsule",     "ConeOpen",           "ConeClosed",          "CylinderOpen",
                                        "CylinderClosed", "Dodecahedron",    "Dome",                "Icosahedron",
                                        "Octahedron",  "Pyramid",            "RoundedBox",          "Sphere",
                                        "Torus"};
    static const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const LuaEnumTable table = {names, values, 17};
    return table;
}

void ShapeCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    shapeFields().read(capsule, *this);
}

void ShapeCGO::loadDependencies(ResourceLoaderBucket*) {
    // One detail level serves for every subdivision count, so meshes that take two or three of
    // them grow with its square or faster: the default of 10 in both directions of a sphere means
    // about 100 cells, and 20 about 400.
    const int detail = detailLevel;
    eng::Handle<eng::Spatial> made;
    switch (shape) {
    case Arrow: made = new eng::Arrow("ArrowMeshShape", height, width); break;
    case AxisRodsLeftHanded:
    // Both kinds share one class; the comparison is true only for the right-handed one.
    case AxisRodsRightHanded: made = new eng::AxisRods("AxisRodsMeshShape", height, shape == AxisRodsRightHanded); break;
    // The engine's box takes half sizes; the definition's are whole, so that "attachAtBase" (half
    // the height) puts the base on the point.
    case Box: made = new eng::Box("BoxMeshShape", glm::vec3(0.0f), width * 0.5f, height * 0.5f, depth * 0.5f); break;
    case Capsule: made = new eng::Capsule("CapsuleMeshShape", detail, detail, detail, innerRadius, height); break;
    case ConeOpen:
    case ConeClosed: {
        // The constructor takes a single radius, so the two ends are set afterwards: innerRadius
        // goes to radius and outerRadius to radius2. Each change is followed by a rebuild of the
        // geometry, and the bound is updated last so that it fits the final mesh. Equal radii, as
        // in the defaults, give a cylinder.
        eng::Handle<eng::Cylinder> cone(
            new eng::Cylinder("ConeMeshShape", detail, detail, outerRadius, height, shape == ConeClosed, true));
        cone->radius = innerRadius;
        cone->updateGeometry();
        cone->radius2 = outerRadius;
        cone->updateGeometry();
        cone->updateModelBound();
        made = cone;
        break;
    }
    case CylinderOpen:
    case CylinderClosed:
        // The same class as the cone but with one radius for both ends; outerRadius is not used.
        made = new eng::Cylinder("CylinderMeshShape", detail, detail, innerRadius, height, shape == CylinderClosed, true);
        break;
    case Dodecahedron: made = new eng::Dodecahedron("DodecahedronMeshShape", height); break;
    case Dome: made = new eng::Dome("DomeMeshShape", detail, detail, innerRadius); break;
    case Icosahedron: made = new eng::Icosahedron("IcosahedronMeshShape", height); break;
    case Octahedron: made = new eng::Octahedron("OctahedronMeshShape", height); break;
    case Pyramid: made = new eng::Pyramid("Pyramid", width, height); break;
    case RoundedBox: made = new eng::RoundedBox("RoundedBoxMeshShape", glm::vec3(width, height, depth)); break;
    case Sphere: made = new eng::Sphere("SphereMeshShape", detail, detail, innerRadius); break;
    case Torus: made = new eng::Torus("TorusMeshShape", detail, detail, innerRadius, outerRadius); break;
    default:
        // Reached when the field holds a number outside the enum. The throw comes before extent
        // and prototype are assigned, so both keep their earlier values.
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("Invalid shape `%d'", static_cast<int>(shape)));
    }
    // buildImpl moves the shape by half of this value. A torus with radii 0.5 and 2 gets 2.5 and
    // is moved by 1.25, and a box 2 high gets 2 and is moved by 1.
    if (shape == Dome || shape == Sphere)
        extent = innerRadius;
    else if (shape == Torus)
        extent = innerRadius + outerRadius;
    else
        extent = height;
    prototype = made;
}

void ShapeCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
}

eng::Handle<FXController> ShapeCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                              const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                              const eng::Handle<FXContext>& context) {
    // A copy, so the changes below stay out of the attachment the caller passed in.
    eng::EngTransform offset = attachment.offset;
    // A box 2 high reaches from -1 to 1 around its origin; the shift of 1 makes it reach from 0 to
    // 2. The shift is added to the offset the attachment already has.
    if (attachAtBase) offset.translation.y += extent * 0.5f;
    // Turned so that the shape's +Z points up, whatever the attachment's rotation was.
    if (reorientShapeUp) offset.rotation = glm::quat(std::cos(-0.78539816f), std::sin(-0.78539816f), 0.0f, 0.0f);
    eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial));
    // No controller class of its own is needed, because everything special about a shape is
    // already in its mesh and its offset.
    return eng::Handle<FXController>(
        new FXNodeController(name, fxNode, node, attachment.withOffset(offset), FXNodeCGOPtr(this), context));
}

} // namespace GameClient
