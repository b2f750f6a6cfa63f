// "cgo/fx/coloredGlow": a pulsing coloured glow on a scene node while deployed. Glows on one node
// stack: the newest one still there shows.
#ifndef GAMECLIENT_CGO_FX_COLOREDGLOWCGO_H
#define GAMECLIENT_CGO_FX_COLOREDGLOWCGO_H

#include "cgo/FXCGO.h"

#include <eng/ColorRGBA>

namespace GameClient {

class ColoredGlowCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    ColoredGlowCGO();

    // The FX fields, then "color" (green also when malformed), "pulseMin", "pulseMax" and
    // "pulsePeriod".
    void read(LuaInputCapsule& capsule) override;

    eng::ColorRGBA color = eng::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f);
    float pulseMin = 2.0f;
    float pulseMax = 2.0f;
    float pulsePeriod = 1.0f;

protected:
    // On the node the attachment names; none fails the build.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
