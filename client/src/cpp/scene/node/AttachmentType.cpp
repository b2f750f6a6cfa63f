#include "scene/node/AttachmentType.h"

#include "fx/EntityTargetFXContext.h"
#include "fx/SpatialFXController.h"
#include "fx/TargetFXContext.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>
#include <eng/Spatial>

namespace GameClient {

namespace {

eng::Logger logger("com.corvane.client.scene.node.AttachmentType", __FILE__);

TargetFXContext* asTargetContext(const eng::Handle<FXContext>& context) {
    return dynamic_cast<TargetFXContext*>(context.get());
}

// The translation transform of a point: identity rotation, unit scale.
eng::EngTransform translationOf(const glm::vec3& point) {
    eng::EngTransform transform;
    transform.translation = point;
    return transform;
}

// `first` then `second`: second expressed in first's frame.
eng::EngTransform then(const eng::EngTransform& first, const eng::EngTransform& second) {
    eng::EngTransform result = second;
    result.preMultiply(first);
    return result;
}

} // namespace

eng::Handle<SceneSpatial> AttachmentType::getParent(const eng::Handle<SceneSpatial>& parentNode,
                                                    const eng::Handle<FXContext>& context) const {
    if (parent == Parent) return parentNode;
    TargetFXContext* target = asTargetContext(context);
    if (parent == Source) {
        if (target) return target->getSource();
        ENG_LOG_WARN(logger, "invalid attachment for `%s': there's no source node", parentNode);
        return parentNode;
    }
    if (target) {
        const eng::Handle<SceneSpatial> node = target->getTarget();
        return node ? node : parentNode;
    }
    ENG_LOG_WARN(logger, "invalid attachment for `%s': there's no target node", parentNode);
    return parentNode;
}

eng::Handle<SceneSpatial> AttachmentType::resolveNode(const eng::Handle<SceneSpatial>& parentNode,
                                                      const eng::Handle<FXContext>& context) const {
    return getParent(parentNode, context);
}

bool AttachmentType::attach(const eng::Handle<SceneSpatial>& parentNode, const eng::Handle<SceneSpatial>& spatial,
                            const eng::Handle<FXContext>& context,
                            const eng::Handle<SpatialFXController>& controller) const {
    if (parent == Parent) return parentNode->attach(*this, spatial, controller);
    TargetFXContext* target = asTargetContext(context);
    if (parent == Source) {
        if (target) return target->getSource()->attach(*this, spatial, controller);
        ENG_LOG_WARN(logger, "invalid attachment for `%s': there's no source node to attach to", parentNode);
        return false;
    }
    if (target) {
        const eng::Handle<SceneSpatial> node = target->getTarget();
        if (node) return node->attach(*this, spatial, controller);
        ENG_LOG_ERROR(logger, "Unable to attach node %s", spatial);
    }
    ENG_LOG_WARN(logger, "invalid attachment for `%s': there's no target node to attach to", parentNode);
    return false;
}

bool AttachmentType::detach(const eng::Handle<SceneSpatial>& parentNode, const eng::Handle<SceneSpatial>& spatial,
                            const eng::Handle<FXContext>& context,
                            const eng::Handle<SpatialFXController>& controller) const {
    if (parent == Parent) return parentNode->detach(*this, spatial, controller);
    TargetFXContext* target = asTargetContext(context);
    if (!target) return true;
    if (parent == Source) return target->getSource()->detach(*this, spatial, controller);
    const eng::Handle<SceneSpatial> node = target->getTarget();
    if (node) return node->detach(*this, spatial, controller);
    ENG_LOG_ERROR(logger, "Unable to detach node %s", spatial);
    return true;
}

void AttachmentType::addTransformListener(const eng::Handle<SceneSpatial>& parentNode,
                                          const eng::Handle<FXContext>& context,
                                          const eng::Handle<eng::TransformListener>& listener) const {
    getParent(parentNode, context)->addTransformListener(*this, listener);
}

void AttachmentType::removeTransformListener(const eng::Handle<SceneSpatial>& parentNode,
                                             const eng::Handle<FXContext>& context,
                                             const eng::Handle<eng::TransformListener>& listener) const {
    getParent(parentNode, context)->removeTransformListener(*this, listener);
}

void AttachmentType::addTransformListener(const SpatialFXController& controller,
                                          const eng::Handle<eng::TransformListener>& listener) const {
    addTransformListener(controller.getAnchor(), controller.getContext(), listener);
}

void AttachmentType::removeTransformListener(const SpatialFXController& controller,
                                             const eng::Handle<eng::TransformListener>& listener) const {
    removeTransformListener(controller.getAnchor(), controller.getContext(), listener);
}

bool AttachmentType::resolveTransform(const eng::Handle<SceneSpatial>& parentNode,
                                      const eng::Handle<FXContext>& context, eng::EngTransform& out) const {
    TargetFXContext* target = parent == Target ? asTargetContext(context) : nullptr;
    if (target) {
        EntityTargetFXContext* entityContext = dynamic_cast<EntityTargetFXContext*>(target);
        const eng::Handle<EntityNode> entity =
            entityContext ? entityContext->getTargetEntity() : eng::Handle<EntityNode>();
        if (entity) {
            out = then(translationOf(entity->getWorldTranslation()), offset);
            return true;
        }
        const eng::Handle<SceneSpatial> node = target->getTarget();
        if (node) {
            // Only the position: the caller's rotation and scale stay, the offset does not apply.
            out.translation = node->getWorldPosition();
            return true;
        }
        glm::vec3 position;
        if (target->getTargetPosition(position)) {
            out = then(translationOf(position), offset);
            return true;
        }
        ENG_LOG_WARN(logger, "invalid attachment for `%s': there's no target node", parentNode);
        return false;
    }
    const eng::Handle<SceneSpatial> node = getParent(parentNode, context);
    if (!node) {
        ENG_LOG_WARN(logger, "invalid attachment for `%s', getParent returned null", parentNode);
        return false;
    }
    return node->getAttachmentTransform(*this, out);
}

eng::EngTransform AttachmentType::apply(const eng::EngTransform& world) const {
    if (offset.isIdentity()) {
        if (!ignoreParentRotation) return world;
        eng::EngTransform result;
        result.translation = world.translation;
        result.scale = world.scale;
        return result;
    }
    if (!ignoreParentRotation) return then(world, offset);
    return then(translationOf(world.translation), offset);
}

eng::EngTransform AttachmentType::apply(const eng::Spatial& spatial) const { return apply(spatial.getWorldTransform()); }

} // namespace GameClient
