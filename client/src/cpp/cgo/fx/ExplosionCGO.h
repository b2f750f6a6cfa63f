// "cgo/fx/explosion": breaks the model of its parent apart, throwing every mesh of it along a
// ballistic path (some at the camera). One composite controller with a piece controller per mesh.
#ifndef GAMECLIENT_CGO_FX_EXPLOSIONCGO_H
#define GAMECLIENT_CGO_FX_EXPLOSIONCGO_H

#include "cgo/FXNodeCGO.h"

namespace GameClient {

class ExplosionCGO : public FXNodeCGO {
public:
    // Withdraw type Self.
    ExplosionCGO();

    // The node fields, then "speed", "gravity", "maxAngleFromNormal" (degrees) and
    // "probabilityOfCameraHit".
    void read(LuaInputCapsule& capsule) override;

    float speed = 5.0f;
    float gravity = 10.0f;
    float maxAngleFromNormal = 45.0f;
    float probabilityOfCameraHit = 0.1f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<ExplosionCGO> ExplosionCGOPtr;

} // namespace GameClient

#endif
