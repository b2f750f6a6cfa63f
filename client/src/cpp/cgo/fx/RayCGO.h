// "cgo/fx/ray": a beam. A flat quad from the FX's attachment along its +y axis, turned about its
// own length every frame to face the camera and, when the definition asks for it, cut short at the
// first monster or hero that stands in its way.
#ifndef GAMECLIENT_CGO_FX_RAYCGO_H
#define GAMECLIENT_CGO_FX_RAYCGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/Cylinder>
#include <eng/EngMath>
#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace GameClient {

class RayCGO : public FXNodeCGO {
public:
    // Drawn in the transparent bucket unless "depthStyle" says otherwise.
    RayCGO();
    // The node fields, then "length", "width", "canBeObstructed".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: a quad "RayFXQuad" of "width" by "length" in the x-y plane, from its base
    // edge up along +y.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // World units.
    float length = 0.0f;
    float width = 0.0f;
    bool canBeObstructed = false;

protected:
    // Built for every context; the node keeps the prototype's name.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // The quad's settings (QuadCGO::adjustQuadSettings).
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<RayCGO> RayCGOPtr;

// The obstruction test of a beam: a standing cylinder the size of a being (radius 0.5, from its
// feet up to 2.5), put on every monster and hero of the scene in turn and picked with the beam.
// Owned by one beam; never in the scene.
class RayObstruction {
public:
    RayObstruction();
    // The distance from the ray's origin to the centre of the nearest being's cylinder the ray
    // hits (monsters first, then heroes), capped at `length`; `length` when it hits none.
    float test(LevelScene& scene, const eng::Ray& ray, float length);

private:
    eng::Handle<eng::Cylinder> volume;
};

// The turn about the beam's own length (radians) that faces it to the camera: `parentRotation` is
// the world rotation of the quad's parent, `viewDirection` the camera's.
float rayFacingAngle(const glm::quat& parentRotation, const glm::vec3& viewDirection);

} // namespace GameClient

#endif
