/*
 * Turns the definition's colours and the attachment's rotation into one directional light and
 * writes it, with four factors, straight into the level scene. The scene's light handle and the
 * light manager must name the same light, so a build takes the old one out of the manager before
 * it stores and adds the new one.
 */
#include "cgo/fx/DirectionalLightCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/Light>
#include <eng/LightManager>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger directionalLightCGOLogger("com.corvane.client.cgo.fx.DirectionalLightCGO", __FILE__);

CGOFactory<DirectionalLightCGO> directionalLightFactory("cgo/fx/directionalLight");

} // namespace

void DirectionalLightCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readFloat("projectionFactor", projectionFactor, projectionFactor);
    capsule.readFloat("monsterFactor", monsterFactor, monsterFactor);
    capsule.readFloat("characterFactor", characterFactor, characterFactor);
    capsule.readFloat("mainCharacterFactor", mainCharacterFactor, mainCharacterFactor);
    LuaState& state = capsule.getState();
    eng::ColorRGBA colour;
    // The scratch colour reaches a field only after a successful read, so a value left from an
    // earlier key cannot leak into the next field.
    if (state.getColor("ambient", colour)) ambient = colour;
    if (state.getColor("diffuse", colour)) diffuse = colour;
    if (state.getColor("specular", colour)) specular = colour;
}

eng::Handle<FXController> DirectionalLightCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                         const eng::Handle<SceneSpatial>&,
                                                         const AttachmentType& attachment,
                                                         const eng::Handle<FXContext>&) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<eng::Light> light(new eng::Light(name));
    light->type = eng::Light::Directional;
    light->ambient = ambient;
    light->diffuse = diffuse;
    light->specular = specular;
    // The up axis turned by the offset rotation: a definition aims the light through
    // "attachmentTypeOverride".
    const glm::quat& q = attachment.offset.rotation;
    // This is the rotation matrix's second column, for a unit quaternion. No rotation gives (0, 1,
    // 0); a quarter turn about x (w = x = 0.7071) gives (0, 0, 1).
    light->direction = glm::vec3(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z,
                                 2.0f * (q.y * q.z + q.w * q.x));
    levelScene->projectionFactor = projectionFactor;
    levelScene->monsterEntityFactor = monsterFactor;
    levelScene->characterEntityFactor = characterFactor;
    levelScene->mainCharacterEntityFactor = mainCharacterFactor;
    // Must come before the handle is overwritten, which is what still identifies the old light to
    // the manager.
    if (levelScene->directionalLight) eng::LightManager::removeLight(levelScene->directionalLight);
    levelScene->directionalLight = light;
    eng::LightManager::addLight(light);
    return eng::Handle<FXController>();
}

} // namespace GameClient
