// "cgo/fx/cameraShake": shakes the local player's camera up and down, at full strength near the
// player's hero and fading to nothing with distance.
#ifndef GAMECLIENT_CGO_FX_CAMERASHAKECGO_H
#define GAMECLIENT_CGO_FX_CAMERASHAKECGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class CameraShakeCGO : public FXCGO {
public:
    // "beginFalloff", "endFalloff", "magnitude", "duration", "mainCharacter".
    void read(LuaInputCapsule& capsule) override;

    // Full strength up to this distance from the hero (world units).
    float beginFalloff = 10.0f;
    // No shake beyond this distance.
    float endFalloff = 20.0f;
    float magnitude = 0.1f;
    // Seconds, when the definition ends by itself.
    float duration = 0.1f;
    bool mainCharacter = false;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
