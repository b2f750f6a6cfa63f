// "cgo/fx/shape": one procedural solid of the engine, sized by the definition, generated once per
// definition while loading and shown through a plain node controller, double-sided.
#ifndef GAMECLIENT_CGO_FX_SHAPECGO_H
#define GAMECLIENT_CGO_FX_SHAPECGO_H

#include "cgo/FXNodeCGO.h"
#include "cgo/fx/FXKindSupport.h"

#include <cstdint>

namespace GameClient {

class ShapeCGO : public FXNodeCGO {
public:
    enum Shape : int32_t {
        Arrow = 0,
        AxisRodsLeftHanded = 1,
        AxisRodsRightHanded = 2,
        Box = 3,
        Capsule = 4,
        ConeOpen = 5,
        ConeClosed = 6,
        CylinderOpen = 7,
        CylinderClosed = 8,
        Dodecahedron = 9,
        Dome = 10,
        Icosahedron = 11,
        Octahedron = 12,
        Pyramid = 13,
        RoundedBox = 14,
        Sphere = 15,
        Torus = 16
    };
    static const LuaEnumTable& shapeNames();

    // The node fields, then the shape's; an unknown "shape" throws eng::IllegalArgumentException.
    void read(LuaInputCapsule& capsule) override;
    // Generates the shape as the prototype and computes the extent; a value outside the table
    // throws BuilderFailure "Invalid shape `VALUE'".
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // Shapes are drawn double-sided (the screen overlay kind uses this too).
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;

    Shape shape = Box;
    float innerRadius = 1.0f;
    float outerRadius = 1.0f;
    float height = 1.0f;
    float width = 1.0f;
    float depth = 1.0f;
    int32_t detailLevel = 10;
    bool attachAtBase = false;
    bool reorientShapeUp = false;
    // How far "attachAtBase" lifts by twice: the height, the radius of a dome or sphere, both radii
    // of a torus.
    float extent = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<ShapeCGO> ShapeCGOPtr;

} // namespace GameClient

#endif
