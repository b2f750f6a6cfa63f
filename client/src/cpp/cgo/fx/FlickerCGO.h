// "cgo/fx/flicker": makes its parent's transparency pulse or jitter between two alphas, and leaves
// it opaque when withdrawn.
#ifndef GAMECLIENT_CGO_FX_FLICKERCGO_H
#define GAMECLIENT_CGO_FX_FLICKERCGO_H

#include "cgo/FXCGO.h"
#include "cgo/fx/FXKindSupport.h"

namespace GameClient {

class FlickerCGO : public FXCGO {
public:
    // Withdraw type External.
    FlickerCGO();

    // The FX fields, then "minAlpha", "maxAlpha", "period", "form", "speed".
    void read(LuaInputCapsule& capsule) override;

    float minAlpha = 0.0f;
    float maxAlpha = 1.0f;
    // Seconds between the random picks of "Linear".
    float period = 1.0f;
    FXForm form = FXForm::Linear;
    // Phase advance per second of the periodic forms.
    float speed = 1.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<FlickerCGO> FlickerCGOPtr;

} // namespace GameClient

#endif
