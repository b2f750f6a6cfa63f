// "cgo/fx/fog": while deployed, a fog of the level: a location fog around the FX's position when
// both radii are above 0, else a fog over the whole level.
#ifndef GAMECLIENT_CGO_FX_FOGCGO_H
#define GAMECLIENT_CGO_FX_FOGCGO_H

#include "cgo/FXCGO.h"

#include <eng/ColorRGBA>

#include <cstdint>

namespace GameClient {

class FogCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    FogCGO();

    // The FX fields, then "color", "near" and "far" (integers), "transitionTime", "minRadius" and
    // "maxRadius".
    void read(LuaInputCapsule& capsule) override;

    eng::ColorRGBA color = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    int32_t nearDistance = 1;
    int32_t farDistance = 100;
    float transitionTime = 0.0f;
    float minRadius = 0.0f;
    float maxRadius = 0.0f;

protected:
    // The fog's position is the attachment point's world position when built (the origin when
    // it resolves to none); a missing level scene throws eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
