/*
 * Keeps the scene node and the network object of an FX and gives neutral answers that subclasses
 * override.
 */
#include "fx/FXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

namespace GameClient {

FXContext::FXContext(const eng::Handle<SceneSpatial>& spatial) : spatial(spatial) {}

FXContext::~FXContext() {}

std::string FXContext::format(const std::string& text) const {
    return text;
}

glm::vec3 FXContext::getDirection() const {
    // The zero vector has no length, so a caller must not normalize it.
    return glm::vec3(0.0f);
}

const eng::Handle<SceneSpatial>& FXContext::getSpatial() const {
    return spatial;
}

// The constructor takes only the spatial, so the network object is carried over separately. A
// subclass that does not override this yields a plain FXContext.
eng::Handle<FXContext> FXContext::clone() const {
    eng::Handle<FXContext> copy(new FXContext(spatial));
    copy->setNetworkObject(networkObject);
    return copy;
}

bool FXContext::isStatic() const {
    return false;
}

void FXContext::setNetworkObject(const Ice::ObjectPtr& object) {
    networkObject = object;
}

} // namespace GameClient
