// "cgo/fx/pointLight": a point light at the attachment's world position for the FX's lifetime (a
// muzzle flash, a burning hand). Placed once, when built; it does not follow the attachment.
// Without a "withdrawType" it lives a tenth of a second.
#ifndef GAMECLIENT_CGO_FX_POINTLIGHTCGO_H
#define GAMECLIENT_CGO_FX_POINTLIGHTCGO_H

#include "cgo/FXNodeCGO.h"

#include <eng/ColorRGBA>
#include <eng/Light>

namespace GameClient {

class PointLightCGO : public FXNodeCGO {
public:
    PointLightCGO();

    // The node fields, then "range", "intensity", "diffuse" and "specular" (a malformed colour
    // keeps its default).
    void read(LuaInputCapsule& capsule) override;

    // A new point light named after the definition with its colours and intensity, reaching
    // about "range": quadratic attenuation 1 / (0.03 range^2), no linear term.
    eng::Handle<eng::Light> makeLight() const;

    float range = 5.0f;
    float intensity = 1.0f;
    eng::ColorRGBA diffuse = eng::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    eng::ColorRGBA specular = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

protected:
    // The light at the attachment's world position under an FX light controller; BuilderFailure
    // "couldn't get attachment world transform" when the attachment resolves to no point.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<PointLightCGO> PointLightCGOPtr;

// The attenuation by which a light reaches about `range` units.
float quadraticAttenuationForRange(float range);

} // namespace GameClient

#endif
