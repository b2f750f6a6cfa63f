// "cgo/fx/colorRamp": tints every mesh of a node with a colour that moves between two colours (in
// hue, saturation and value) along the "form" curve; the meshes get their own colours back when
// it ends.
#ifndef GAMECLIENT_CGO_FX_COLORRAMPCGO_H
#define GAMECLIENT_CGO_FX_COLORRAMPCGO_H

#include "cgo/FXCGO.h"
#include "cgo/fx/FXKindSupport.h"

#include <eng/ColorRGBA>

#include <glm/vec4.hpp>

namespace GameClient {

class ColorRampCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    ColorRampCGO();

    // The FX fields, then "colorStart", "colorEnd" (a malformed colour keeps its default),
    // "period", "form" and "speed".
    void read(LuaInputCapsule& capsule) override;

    // The blend factor at clock t; `ended` is set when a Linear ramp has run its period. A period
    // of 0 or less is at its end (1).
    float blendAt(float t, bool& ended) const;
    // The colour at blend factor e.
    eng::ColorRGBA colourAt(float e) const;

    // Hue (degrees), saturation, value and alpha; grey for a black colour.
    static glm::vec4 toHSV(const eng::ColorRGBA& colour);
    static eng::ColorRGBA fromHSV(const glm::vec4& hsva);

    eng::ColorRGBA colorStart = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    eng::ColorRGBA colorEnd = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    glm::vec4 hsvStart = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    glm::vec4 hsvEnd = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    float period = 1.0f;
    FXForm form = FXForm::Linear;
    float speed = 1.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
