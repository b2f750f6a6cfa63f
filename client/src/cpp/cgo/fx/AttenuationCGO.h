// "cgo/fx/attenuation": animates the intensity and reach of a light node over a scaled clock,
// along the "form" curve from the start values to the end values. The light keeps its last values
// when the FX ends.
#ifndef GAMECLIENT_CGO_FX_ATTENUATIONCGO_H
#define GAMECLIENT_CGO_FX_ATTENUATIONCGO_H

#include "cgo/FXCGO.h"
#include "cgo/fx/FXKindSupport.h"

namespace GameClient {

class AttenuationCGO : public FXCGO {
public:
    // The FX fields, then "form", "startTime", "stopTime", "speed", "intensityMin",
    // "intensityMax", "rangeMin" and "rangeMax".
    void read(LuaInputCapsule& capsule) override;

    // Intensity and range at scaled clock t (t at or past "startTime"); false for the forms that
    // leave the light alone.
    bool valuesAt(float t, float& intensity, float& range) const;

    FXForm form = FXForm::Linear;
    float startTime = 0.0f;
    // 0: no end.
    float stopTime = 0.0f;
    float speed = 1.0f;
    float intensityMin = 1.0f;
    float intensityMax = 1.0f;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;

protected:
    // A controller for the node's light (none when the node is no light: the first update fails).
    // It ends after "stopTime" seconds, or when withdrawn from outside without one.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
