/*
 * Puts a highlight on a scene node for as long as the controller is deployed. The definition reads
 * a colour and three pulse values from Lua, and buildImpl lets the attachment pick the node. The
 * controller pushes the highlight on deploy, keeps the id it gets back and pops by that id on
 * withdraw.
 */
#include "cgo/fx/ColoredGlowCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace GameClient {

namespace {

CGOFactory<ColoredGlowCGO> coloredGlowFactory("cgo/fx/coloredGlow");

class ColoredGlowController : public FXController {
public:
    ColoredGlowController(const eng::Handle<ColoredGlowCGO>& definition, const eng::Handle<SceneSpatial>& node)
        : FXController(node->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          node(node), glowId(-1) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override { push(); }
    void redeployCallback() override { push(); }
    void withdrawCallback() override { node->popHighlight(glowId); }

private:
    void push() {
        const eng::ColorRGBA& c = definition->color;
        // The three pulse values travel as one vector, so their order matters: minimum, maximum,
        // period.
        glowId = node->pushHighlight(glm::vec4(c.r, c.g, c.b, c.a),
                                     glm::vec3(definition->pulseMin, definition->pulseMax, definition->pulsePeriod));
    }

    eng::Handle<ColoredGlowCGO> definition;
    eng::Handle<SceneSpatial> node;
    // The id from the latest push, which withdraw needs to pop this highlight; -1 until the first
    // push.
    int32_t glowId;
};

} // namespace

ColoredGlowCGO::ColoredGlowCGO() { withdrawType = WithdrawType::external(); }

void ColoredGlowCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    eng::ColorRGBA colour;
    if (capsule.getState().getColor("color", colour)) color = colour;
    capsule.readFloat("pulseMin", pulseMin, pulseMin);
    capsule.readFloat("pulseMax", pulseMax, pulseMax);
    capsule.readFloat("pulsePeriod", pulsePeriod, pulsePeriod);
}

eng::Handle<FXController> ColoredGlowCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType& attachment,
                                                    const eng::Handle<FXContext>& context) {
    // The attachment may give another node than the one passed in, so its result is what gets
    // tested, before the controller's constructor reads the scene from it.
    const eng::Handle<SceneSpatial> target = attachment.resolveNode(node, context);
    if (!target) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new ColoredGlowController(eng::Handle<ColoredGlowCGO>(this), target));
}

} // namespace GameClient
