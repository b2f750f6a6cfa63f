/*
 * Ties an engine light to the life of an FX node: deploy attaches and shows the node and then
 * registers the light, and withdraw starts the fade and then removes the light.
 */
#include "fx/FXLightController.h"

#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/LightManager>

namespace GameClient {

namespace {

const std::string& nameOf(const FXNodeCGOPtr& definition) { return definition->name; }

} // namespace

FXLightController::FXLightController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& node,
                                     const eng::Handle<SceneSpatial>& anchor, const AttachmentType& attachment,
                                     const FXNodeCGOPtr& definition, const eng::Handle<FXContext>& context)
    : FXNodeController(nameOf(definition), node, anchor, attachment, definition, context), scene(scene),
      light(dynamic_cast<eng::Light*>(node->getSpatial().get())) {}

FXLightController::~FXLightController() {}

void FXLightController::deployCallback() {
    const LevelScene& checked = *scene;
    (void)checked;
    if (!attachAndShowImpl()) setTimeToLive(0.0f);
    eng::LightManager::addLight(light);
}

void FXLightController::withdrawCallback() {
    fadeOutSpatial();
    // Destroy pending marks an immediate withdraw. The node then lasts as long as its longest
    // remaining part: 0.5 seconds of its own and a child with 2 give 2. A positive time makes
    // withdraw put off the destroy.
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
    eng::LightManager::removeLight(light);
}

} // namespace GameClient
