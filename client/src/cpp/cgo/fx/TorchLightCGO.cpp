#include "cgo/fx/TorchLightCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/LightManager>

namespace GameClient {

namespace {

CGOFactory<TorchLightCGO> torchLightFactory("cgo/fx/torchLight");

} // namespace

void TorchLightCGO::read(LuaInputCapsule& capsule) {
    PointLightCGO::read(capsule);
    capsule.readFloat("offsetY", offsetY, offsetY);
}

eng::Handle<FXController> TorchLightCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>&, const AttachmentType&,
                                                   const eng::Handle<FXContext>&) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    // The scene swaps the previous torch out of the light list; registering the new one is ours.
    const eng::Handle<eng::Light> light = makeLight();
    levelScene->setMainCharacterLight(light, offsetY);
    eng::LightManager::addLight(light);
    return eng::Handle<FXController>();
}

} // namespace GameClient
