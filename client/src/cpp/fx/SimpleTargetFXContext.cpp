/*
 * Holds a pair of scene nodes for an FX and can produce the same pair reversed, so cloning a clone
 * gives the first direction again. Missing nodes are passed through as null handles, which callers
 * must expect.
 */
#include "fx/SimpleTargetFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


namespace GameClient {

SimpleTargetFXContext::SimpleTargetFXContext(const eng::Handle<SceneSpatial>& target,
                                             const eng::Handle<SceneSpatial>& source)
    : target(target), source(source) {}

SimpleTargetFXContext::~SimpleTargetFXContext() {}

eng::Handle<FXContext> SimpleTargetFXContext::clone() const {
    // The constructor's order is target, then source; giving them the other way round makes the
    // reversal.
    eng::Handle<FXContext> copy(new SimpleTargetFXContext(source, target));
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> SimpleTargetFXContext::getSource() const {
    return source;
}

eng::Handle<SceneSpatial> SimpleTargetFXContext::getTarget() const {
    return target;
}

} // namespace GameClient
