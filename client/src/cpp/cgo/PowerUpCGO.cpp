/*
 * Reads a power-up on top of the prop's keys and, when loading finishes, asks for its model's
 * client-side geometry to be dropped.
 */
#include "cgo/PowerUpCGO.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "lua/LuaInputCapsule.h"
#include "resource/RenderingType.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger powerUpCGOLogger("com.corvane.client.cgo.PowerUpCGO", __FILE__);

CGOFactory<PowerUpCGO> powerUpCGOFactory("cgo/prop/powerup");

} // namespace

void PowerUpCGO::read(LuaInputCapsule& capsule) {
    PropCGO::read(capsule);
    capsule.readFloat("duration", duration, 10.0f);
    capsule.readString("iconName", iconName);
}

void PowerUpCGO::finishLoading(GameWindow* window) {
    // The base finishes first, so the discard is requested only after its work with the model is
    // done.
    PropCGO::finishLoading(window);
    const eng::Handle<RenderingType> renderingType = getRenderingType();
    // A definition may have no rendering type, and a request already made isn't repeated.
    if (renderingType && !renderingType->isDiscardRequested()) renderingType->requestDiscardGeometry();
}

} // namespace GameClient
