/*
 * Turns a point light definition into a light placed in the level. read() fills the fields from
 * Lua; buildImpl() then makes a fresh light from them, resolves the attachment to a world
 * position, moves the light there and hands it, wrapped in its own scene node, to an
 * FXLightController. Building only reads the fields, so one definition can serve several builds.
 */
#include "cgo/fx/PointLightCGO.h"

#include "fx/FXLightController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger pointLightCGOLogger("com.corvane.client.cgo.fx.PointLightCGO", __FILE__);

CGOFactory<PointLightCGO> pointLightFactory("cgo/fx/pointLight");

} // namespace

// At a distance of range the quadratic term comes to 1 / 0.03, about 33, which leaves roughly 3%
// of the light. A range of 5 gives 1 / (0.03 * 25), about 1.33. The range must not be zero.
float quadraticAttenuationForRange(float range) { return 1.0f / (0.03f * range * range); }

PointLightCGO::PointLightCGO() { withdrawType = WithdrawType::createTime(0.1f); }

void PointLightCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readFloat("range", range, range);
    capsule.readFloat("intensity", intensity, intensity);
    LuaState& state = capsule.getState();
    eng::ColorRGBA colour;
    if (state.getColor("diffuse", colour)) diffuse = colour;
    if (state.getColor("specular", colour)) specular = colour;
}

eng::Handle<eng::Light> PointLightCGO::makeLight() const {
    eng::Handle<eng::Light> light(new eng::Light(name));
    light->type = eng::Light::Point;
    light->diffuse = diffuse;
    light->specular = specular;
    light->intensity = intensity;
    light->linear = 0.0f;
    light->quadratic = quadraticAttenuationForRange(range);
    light->enabled = true;
    light->attenuate = true;
    return light;
}

eng::Handle<FXController> PointLightCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>& node,
                                                   const AttachmentType& attachment,
                                                   const eng::Handle<FXContext>& context) {
    // A controller registers with the level's manager as it is made: no parent, no controller.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Light> light = makeLight();
    eng::EngTransform transform;
    if (!attachment.resolveTransform(node, context, transform))
        throw BuilderFailure(__FILE__, __LINE__, "couldn't get attachment world transform");
    // Only the translation is taken over: a point light shines alike in all directions, so the
    // attachment's rotation has no bearing on it.
    light->setTranslation(transform.translation);
    eng::Handle<SceneSpatial> lightNode(new SceneSpatial(levelScene, light));
    return eng::Handle<FXController>(
        new FXLightController(levelScene, lightNode, node, attachment, FXNodeCGOPtr(this), context));
}

} // namespace GameClient
