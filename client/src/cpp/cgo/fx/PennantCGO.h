// "cgo/fx/pennant": a square standing on the FX's node and turned about the node's up axis every
// frame to face the camera, like a flag or a sign above a unit. "scale" is the side of the square.
#ifndef GAMECLIENT_CGO_FX_PENNANTCGO_H
#define GAMECLIENT_CGO_FX_PENNANTCGO_H

#include "cgo/FXNodeCGO.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace GameClient {

class PennantCGO : public FXNodeCGO {
public:
    // In the transparent bucket unless "depthStyle" says otherwise.
    PennantCGO();

    // The node fields, then "scale".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: an unnamed node holding the mesh "FXPennantQuad", a "scale" x "scale" quad in
    // the XY plane on the bucket's shared quad geometry.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    float scale = 0.75f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Both faces drawn; render order 5.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<PennantCGO> PennantCGOPtr;

// The turn about the node's y axis that faces a quad of the node (rotation `nodeRotation`, world)
// towards a camera looking along `viewDirection`: the angle between the node's forward axis and
// the part of the way to the camera across its up axis, signed so that (0, 0, 1) turns into
// (sin angle, 0, cos angle). False (angle untouched) when the camera looks along the up axis.
bool pennantAngle(const glm::quat& nodeRotation, const glm::vec3& viewDirection, float& angle);

} // namespace GameClient

#endif
