/*
 * Answers an FX's questions through a parent context, falling back on two nodes of its own. The
 * spatial falls back only when there is no parent at all; source, target and target position do so
 * also when the parent is not a target context, which one cast in the constructor settles. So
 * under a plain parent the spatial is the parent's while the source is the anchor.
 */
#include "fx/ChildFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


#include <eng/Spatial>

namespace GameClient {

ChildFXContext::ChildFXContext(const eng::Handle<SceneSpatial>& anchor, const eng::Handle<FXContext>& parent,
                               const eng::Handle<FXCGO>& definition, const eng::Handle<SceneSpatial>& node)
    : parent(parent), definition(definition), node(node), anchor(anchor),
      parentTarget(dynamic_cast<TargetFXContext*>(parent.get())) {}

ChildFXContext::~ChildFXContext() {}

std::string ChildFXContext::format(const std::string& text) const {
    return parent->format(text);
}

glm::vec3 ChildFXContext::getDirection() const {
    return parent->getDirection();
}

const eng::Handle<SceneSpatial>& ChildFXContext::getSpatial() const {
    return parent ? parent->getSpatial() : anchor;
}

// The copy shares the parent, definition and nodes. The network object is no constructor argument,
// so it has to be carried over separately.
eng::Handle<FXContext> ChildFXContext::clone() const {
    eng::Handle<FXContext> copy(new ChildFXContext(anchor, parent, definition, node));
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> ChildFXContext::getSource() const {
    return parentTarget ? parentTarget->getSource() : anchor;
}

eng::Handle<SceneSpatial> ChildFXContext::getTarget() const {
    return parentTarget ? parentTarget->getTarget() : node;
}

bool ChildFXContext::getTargetPosition(glm::vec3& out) const {
    if (parentTarget) return parentTarget->getTargetPosition(out);
    out = node->getSpatial()->getWorldTranslation();
    return true;
}

} // namespace GameClient
