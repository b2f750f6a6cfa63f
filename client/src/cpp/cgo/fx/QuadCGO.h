// "cgo/fx/quad": a textured rectangle at the FX's attachment (glows, rings, flashes, shields).
// While the camera sees the quad nearly edge-on it is tilted every frame just enough to stay
// visible, then put back to its own rotation before the next look.
#ifndef GAMECLIENT_CGO_FX_QUADCGO_H
#define GAMECLIENT_CGO_FX_QUADCGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/Quad>

#include <glm/vec3.hpp>

namespace GameClient {

class QuadCGO : public FXNodeCGO {
public:
    // Drawn in the transparent bucket unless "depthStyle" says otherwise.
    QuadCGO();

    // The node fields, then "scaleX", "scaleZ", "orient" (an unknown name throws
    // eng::IllegalArgumentException), "offsetBase" and "reorientOutOfCameraPlane".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: a mesh "FXQuad" on the bucket's shared quad geometry.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // The local axis the quad's geometry faces along.
    static glm::vec3 normalAxis(eng::QuadOrientation orientation);
    // The render settings of a quad's node: no face culling; additive materials sort with the
    // glows (blend order 6), the rest with 2. Shared with the ray.
    static void adjustQuadSettings(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial);

    float scaleX = 0.0f;
    float scaleZ = 0.0f;
    eng::QuadOrientation orient = eng::QuadOrientation::YZ;
    bool offsetBase = false;
    bool reorientOutOfCameraPlane = true;

    // The quad's node for one use, with the static context's sort hints lowered; what the health
    // meter builds its segments through.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;

protected:
    // adjustQuadSettings.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<QuadCGO> QuadCGOPtr;

// The tilt of one frame: with `normal` the quad's world normal and `toCamera` the unit direction
// from the quad to the camera, the angle (radians, about normal x toCamera) that brings a quad
// seen at less than 0.15 back into view; 0 when it is seen well enough or exactly edge-on.
float quadTiltAngle(const glm::vec3& normal, const glm::vec3& toCamera);

} // namespace GameClient

#endif
