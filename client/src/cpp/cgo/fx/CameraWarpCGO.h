// "cgo/fx/cameraWarp": makes the local player's picture sway by bending the camera's projection,
// fading in over a second and, once withdrawn, out over another.
#ifndef GAMECLIENT_CGO_FX_CAMERAWARPCGO_H
#define GAMECLIENT_CGO_FX_CAMERAWARPCGO_H

#include "cgo/FXCGO.h"

#include <glm/mat4x4.hpp>

namespace GameClient {

class CameraWarpCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    CameraWarpCGO();

protected:
    // Only for the local player's own character node; a missing node throws
    // eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

// The swaying projection `elapsed` seconds into a warp of weight `weight` (0 none, 1 full): the
// projection with its two shear and two off-centre elements replaced.
glm::mat4 warpedProjection(const glm::mat4& projection, float elapsed, float weight);

} // namespace GameClient

#endif
