/*
 * Keeps a controller's registration flag in step with its membership in the node: start and stop
 * act only on a change and while a node is known, and checkRegistered turns away an update that
 * arrives while unregistered.
 */
#include "scene/node/controllers/AbstractSpatialController.h"

#include "scene/node/SceneSpatial.h"

#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger abstractSpatialControllerLogger("com.corvane.eng.AbstractSpatialController", __FILE__);

} // namespace

void AbstractSpatialController::start() {
    if (registered || !node) return;
    // Set before the node is called, so a start reached from inside addController returns at once
    // instead of adding twice.
    registered = true;
    node->addController(eng::Handle<eng::SpatialController>(this));
}

void AbstractSpatialController::stop() {
    if (!registered || !node) return;
    // The node may hold the last reference; keep this controller until the call is done.
    const eng::Handle<eng::SpatialController> self(this);
    node->removeController(self);
    registered = false;
}

void AbstractSpatialController::onNodeDestroyed() {
    // With both fields cleared, a later start or stop returns at its first test.
    node = nullptr;
    registered = false;
}

bool AbstractSpatialController::checkRegistered(float elapsed, const eng::Handle<eng::Spatial>& caller) const {
    if (registered) return true;
    ENG_LOG_WARN(abstractSpatialControllerLogger, "AbstractSpatialController %s being updated but is not registered, time = %s , caller = %s",
                 this, eng::formatString("%f", elapsed), caller);
    return false;
}

} // namespace GameClient
