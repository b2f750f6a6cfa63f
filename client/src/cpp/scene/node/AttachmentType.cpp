/*
 * Works out which node an attachment refers to and where it puts a spatial. getParent chooses
 * between the caller's node and the source or target of the FX context; the listener methods go
 * through it, while attach and detach make the same choice with stricter fallbacks.
 * resolveTransform answers in world space, and the two getLocalTransform overloads answer inside
 * the owner's model, without or with an animation pose. Transforms are composed by `then`, parent
 * first, so the offset is the innermost step. The methods are const and leave the attachment
 * unchanged.
 */
#include "scene/node/AttachmentType.h"

#include "cgo/AnimationVariant.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/SpatialFXController.h"
#include "fx/TargetFXContext.h"
#include "resource/AnimatedRenderingType.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"

#include <eng/AttachmentPoint>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Spatial>

namespace GameClient {

namespace {

eng::Logger attachmentTypeLogger("com.corvane.client.scene.node.AttachmentType", __FILE__);

TargetFXContext* asTargetContext(const eng::Handle<FXContext>& context) {
    // An empty context and a context of another kind both give null, so callers treat them alike.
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
    // The order is not interchangeable. With first at (10, 0, 0) turned 90 degrees
    // counterclockwise about z, and second a move by (1, 0, 0), the result lies at (10, 1, 0);
    // swapped, it would lie at (11, 0, 0).
    eng::EngTransform result = second;
    result.preMultiply(first);
    return result;
}

const char* const NO_ANIMATION = "AttachmentPoint ignored, parent missing animation variant";

// These names mean the model's root and skip the child search. The match is exact and
// case-sensitive, and "Target" here is a point name, unrelated to the parent kind Target.
bool isRootNodeName(const std::string& name) { return name.empty() || name == "Root" || name == "Target"; }

} // namespace

eng::Handle<SceneSpatial> AttachmentType::getParent(const eng::Handle<SceneSpatial>& parentNode,
                                                    const eng::Handle<FXContext>& context) const {
    if (parent == Parent) return parentNode;
    TargetFXContext* target = asTargetContext(context);
    if (parent == Source) {
        // The source is returned as it is, even when empty; the target branch below instead falls
        // back to the caller's node, without a warning, if the context has no target node.
        if (target) return target->getSource();
        ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s': there's no source node", parentNode);
        return parentNode;
    }
    if (target) {
        const eng::Handle<SceneSpatial> node = target->getTarget();
        return node ? node : parentNode;
    }
    ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s': there's no target node", parentNode);
    return parentNode;
}

eng::Handle<SceneSpatial> AttachmentType::resolveNode(const eng::Handle<SceneSpatial>& parentNode,
                                                      const eng::Handle<FXContext>& context) const {
    return getParent(parentNode, context);
}

bool AttachmentType::attach(const eng::Handle<SceneSpatial>& parentNode, const eng::Handle<SceneSpatial>& spatial,
                            const eng::Handle<FXContext>& context,
                            const eng::Handle<SpatialFXController>& controller) const {
    // Unlike getParent, this never falls back to the caller's node for a Source or Target
    // attachment: without the wanted context or target node it returns false and attaches nothing.
    if (parent == Parent) return parentNode->attach(*this, spatial, controller);
    TargetFXContext* target = asTargetContext(context);
    if (parent == Source) {
        if (target) return target->getSource()->attach(*this, spatial, controller);
        ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s': there's no source node to attach to", parentNode);
        return false;
    }
    if (target) {
        const eng::Handle<SceneSpatial> node = target->getTarget();
        if (node) return node->attach(*this, spatial, controller);
        ENG_LOG_ERROR(attachmentTypeLogger, "Unable to attach node %s", spatial);
    }
    ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s': there's no target node to attach to", parentNode);
    return false;
}

bool AttachmentType::detach(const eng::Handle<SceneSpatial>& parentNode, const eng::Handle<SceneSpatial>& spatial,
                            const eng::Handle<FXContext>& context,
                            const eng::Handle<SpatialFXController>& controller) const {
    if (parent == Parent) return parentNode->detach(*this, spatial, controller);
    TargetFXContext* target = asTargetContext(context);
    // Without a target context attach had nothing to attach to, so there is nothing to undo and
    // this counts as success. The missing target node below is logged but also answers true.
    if (!target) return true;
    if (parent == Source) return target->getSource()->detach(*this, spatial, controller);
    const eng::Handle<SceneSpatial> node = target->getTarget();
    if (node) return node->detach(*this, spatial, controller);
    ENG_LOG_ERROR(attachmentTypeLogger, "Unable to detach node %s", spatial);
    return true;
}

void AttachmentType::addTransformListener(const eng::Handle<SceneSpatial>& parentNode,
                                          const eng::Handle<FXContext>& context,
                                          const eng::Handle<eng::TransformListener>& listener) const {
    // The node is resolved anew on each call. A removal reaches the node the listener was added to
    // only while the parent and the context still give the same answer.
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
    // Only a Target attachment with a target context takes the branch below, which tries the
    // entity, then the target node, then a bare position. Everything else goes through getParent,
    // including a Target attachment whose context has no target.
    TargetFXContext* target = parent == Target ? asTargetContext(context) : nullptr;
    if (target) {
        EntityTargetFXContext* entityContext = dynamic_cast<EntityTargetFXContext*>(target);
        const eng::Handle<EntityNode> entity =
            entityContext ? entityContext->getTargetEntity() : eng::Handle<EntityNode>();
        if (entity) {
            // Only the entity's position counts, not its rotation or scale. An entity at (4, 0, 2)
            // with an offset of (0, 1, 0) gives (4, 1, 2).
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
        // Last choice: the target is a place in the world with no node, and the offset applies as
        // it does for an entity.
        if (target->getTargetPosition(position)) {
            out = then(translationOf(position), offset);
            return true;
        }
        ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s': there's no target node", parentNode);
        return false;
    }
    const eng::Handle<SceneSpatial> node = getParent(parentNode, context);
    if (!node) {
        ENG_LOG_WARN(attachmentTypeLogger, "invalid attachment for `%s', getParent returned null", parentNode);
        return false;
    }
    return node->getAttachmentTransform(*this, out);
}

eng::EngTransform AttachmentType::apply(const eng::EngTransform& world) const {
    // Without an offset there is nothing to compose: the parent transform is returned whole or,
    // with ignoreParentRotation, with its position and scale but an identity rotation.
    if (offset.isIdentity()) {
        if (!ignoreParentRotation) return world;
        eng::EngTransform result;
        result.translation = world.translation;
        result.scale = world.scale;
        return result;
    }
    if (!ignoreParentRotation) return then(world, offset);
    // Here the offset starts from the parent's position alone: a parent at (5, 0, 0) with an
    // offset of (0, 1, 0) gives (5, 1, 0), however the parent is turned.
    return then(translationOf(world.translation), offset);
}

eng::EngTransform AttachmentType::apply(const eng::Spatial& spatial) const { return apply(spatial.getWorldTransform()); }

namespace {

// Walks from the named node of the owner's model up to the model, composing the local transforms
// onto `out` on the way; answers the node directly below the model, or null when the model or the
// name is missing.
eng::Spatial* composeUpToModel(const SceneSpatial& owner, const std::string& name, eng::EngTransform& out) {
    const eng::Handle<eng::Node>& model = owner.getNode();
    if (!model) return nullptr;
    eng::Handle<eng::Spatial> found = model->findChild(name);
    if (!found) return nullptr;
    eng::Spatial* current = found.get();
    // The last node's own transform is left to the caller, since a pose may replace it. For model
    // > arm > hand > tip and the name "tip", `out` becomes hand * tip * out and the arm is
    // returned.
    while (current->getParent() && current->getParent() != model.get()) {
        out = then(current->getLocalTransform(), out);
        current = current->getParent();
    }
    return current;
}

} // namespace

bool AttachmentType::getLocalTransform(const eng::Handle<SceneSpatial>& owner, eng::EngTransform& out) const {
    if (kind == None) return false;
    if (pointType == AttachmentPoint) {
        ENG_LOG_WARN(attachmentTypeLogger, NO_ANIMATION);
        return true;
    }
    // The offset goes in first because each ancestor is then multiplied on from the left. If the
    // named node is missing, `out` is left holding the offset when this returns false.
    out = offset;
    if (isRootNodeName(pointName)) return true;
    eng::Spatial* top = composeUpToModel(*owner, pointName, out);
    if (!top) return false;
    // A joint drives this node, but there is no pose here, so after the warning its current local
    // transform is used.
    if (owner->findAttachmentPointOfNode(top)) ENG_LOG_WARN(attachmentTypeLogger, NO_ANIMATION);
    out = then(top->getLocalTransform(), out);
    return true;
}

bool AttachmentType::getLocalTransform(const eng::Handle<SceneSpatial>& owner,
                                       const eng::Handle<AnimationVariant>& animation, const std::string& keyframeName,
                                       const eng::Handle<AnimatedRenderingType>& renderingType,
                                       eng::EngTransform& out) const {
    if (kind == None) return false;
    if (pointType == AttachmentPoint) {
        eng::EngTransform joint = renderingType->getAttachmentTransformAtEvent(animation, keyframeName, pointName);
        if (!offset.isIdentity()) joint = then(joint, offset);
        // The incoming `out` is an input in this branch, so the caller must initialise it; the
        // node branch below overwrites it. Without rotations, a joint at (0, 2, 0), an offset of
        // (0, 0, 1) and a given `out` at (0.5, 0, 0) end at (0.5, 2, 1).
        out = then(joint, out);
        return true;
    }
    if (pointType != Node) return false;
    out = offset;
    if (isRootNodeName(pointName)) return true;
    eng::Spatial* top = composeUpToModel(*owner, pointName, out);
    if (!top) return false;
    // If the top node hangs on an attachment point, the joint's transform at the keyframe takes
    // the place of the node's local transform; applying both would move it twice. A node without
    // such a record is not posed and keeps its local transform.
    const eng::Handle<eng::AttachmentPoint> record = owner->findAttachmentPointOfNode(top);
    if (record)
        out = then(renderingType->getAttachmentTransformAtEvent(animation, keyframeName, record->getName()), out);
    else
        out = then(top->getLocalTransform(), out);
    return true;
}

} // namespace GameClient
