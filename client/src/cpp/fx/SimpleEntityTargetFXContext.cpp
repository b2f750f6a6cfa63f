/*
 * Answers who an FX comes from and whom it is aimed at, with a substitute for each side that has
 * no entity. The spatial getters use the substitutes, the entity getters do not, so getSource can
 * give a node while getSourceEntity is null.
 */
#include "fx/SimpleEntityTargetFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


namespace GameClient {

SimpleEntityTargetFXContext::SimpleEntityTargetFXContext(const eng::Handle<EntityNode>& targetEntity,
                                                         const eng::Handle<EntityNode>& sourceEntity)
    : targetEntity(targetEntity), sourceEntity(sourceEntity), sourceFallback(sourceEntity) {}

SimpleEntityTargetFXContext::~SimpleEntityTargetFXContext() {}

eng::Handle<FXContext> SimpleEntityTargetFXContext::clone() const {
    // The constructor takes the target first, so passing the source first is what swaps the roles.
    eng::Handle<SimpleEntityTargetFXContext> copy(new SimpleEntityTargetFXContext(sourceEntity, targetEntity));
    // The copy's fallback was just set to this context's target; with no source entity here it
    // takes over this fallback instead. It shows in the copy's getSource only when the target
    // entity is missing too.
    if (!sourceEntity) copy->sourceFallback = sourceFallback;
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> SimpleEntityTargetFXContext::getSource() const {
    return sourceEntity ? sourceEntity : sourceFallback;
}

eng::Handle<SceneSpatial> SimpleEntityTargetFXContext::getTarget() const {
    if (targetEntity) return targetEntity;
    return targetSpatial;
}

eng::Handle<EntityNode> SimpleEntityTargetFXContext::getSourceEntity() const {
    return sourceEntity;
}

eng::Handle<EntityNode> SimpleEntityTargetFXContext::getTargetEntity() const {
    return targetEntity;
}

void SimpleEntityTargetFXContext::setSource(const eng::Handle<EntityNode>& source) {
    // While a source entity exists, getSource goes on answering that entity.
    sourceFallback = source;
}

} // namespace GameClient
