// "cgo/fx/torchLight": gives the level its torch light, a point light the level scene keeps with
// a height offset; a later torch light replaces it. Building has its effect at once and answers
// no controller.
#ifndef GAMECLIENT_CGO_FX_TORCHLIGHTCGO_H
#define GAMECLIENT_CGO_FX_TORCHLIGHTCGO_H

#include "cgo/fx/PointLightCGO.h"

namespace GameClient {

class TorchLightCGO : public PointLightCGO {
public:
    // The point light's fields, then "offsetY".
    void read(LuaInputCapsule& capsule) override;

    float offsetY = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
