#include "scene/node/EntityNode.h"

#include "cgo/EntityCGO.h"
#include "fx/SpatialFXController.h"

#include <algorithm>

namespace GameClient {

namespace {

const std::string ENTITY_TARGET_NAME = "Target";

bool namesTarget(const AttachmentType& attachment) {
    return attachment.pointType == AttachmentType::Node && attachment.pointName == ENTITY_TARGET_NAME;
}

// A local "Target" point on the context's target stands for the entity's own target attachment.
bool substitutesTarget(const AttachmentType& attachment) {
    return attachment.kind != AttachmentType::World && namesTarget(attachment) &&
           attachment.parent == AttachmentType::Target;
}

} // namespace

EntityNode::EntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                       const std::string& displayName, const std::string& shortName,
                       const eng::Handle<EntityCGO>& cgo, const eng::Handle<AnimationControllerBuilder>& builder)
    : SceneSpatial(levelScene, model, cgo, builder), displayName(displayName), shortName(shortName), alive(true),
      destroyPending(false), maxHealth(0.0f), health(0.0f), entityCGO(cgo), targetAttachment(AttachmentType::DEFAULT) {
    if (cgo) targetAttachment = cgo->getTargetLocation();
}

void EntityNode::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                              const eng::Handle<FXContext>& context) {
    SceneSpatial::fireKeyframe(keyframe, attachment, context, eng::Handle<SceneSpatial>(this));
}

glm::vec3 EntityNode::getWorldTranslation() const {
    eng::EngTransform out;
    if (getAttachmentTransform(targetAttachment, out)) return out.translation;
    return spatial->getWorldTranslation();
}

bool EntityNode::getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const {
    // The target attachment itself may name "Target": it is answered by the base, not again here.
    if (namesTarget(attachment) && !(targetAttachment.pointType == AttachmentType::Node &&
                                     targetAttachment.pointName == ENTITY_TARGET_NAME)) {
        eng::EngTransform own;
        if (SceneSpatial::getAttachmentTransform(targetAttachment, own)) {
            out = attachment.offset;
            out.preMultiply(own);
            return true;
        }
    }
    return SceneSpatial::getAttachmentTransform(attachment, out);
}

bool EntityNode::attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController) {
    if (!substitutesTarget(attachment)) return SceneSpatial::attach(attachment, child, fxController);
    AttachmentType target = targetAttachment;
    if (!attachment.offset.isIdentity()) {
        eng::EngTransform offset = attachment.offset;
        offset.preMultiply(targetAttachment.offset);
        target.offset = offset;
    }
    return SceneSpatial::attach(target, child, fxController);
}

bool EntityNode::detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController) {
    if (!substitutesTarget(attachment)) return SceneSpatial::detach(attachment, child, fxController);
    return SceneSpatial::detach(targetAttachment, child, fxController);
}

bool EntityNode::changeHealth(float delta, bool healing) {
    (void)healing;
    if (!alive) return false;
    const float old = health;
    health = std::min(std::max(health + delta, 0.0f), maxHealth);
    if (health == old) return false;
    notifyHealthListeners(StatListener::HEALTH, health);
    return true;
}

void EntityNode::setHealth(float value, bool showHeal) {
    (void)showHeal;
    const float old = health;
    health = std::min(std::max(value, 0.0f), maxHealth);
    if (health != old) notifyHealthListeners(StatListener::HEALTH, health);
}

void EntityNode::addHealthListener(const StatListenerPtr& listener) {
    if (!listener) return;
    healthListeners.insert(listener);
    notifyHealthListener(listener);
}

void EntityNode::removeHealthListener(const StatListenerPtr& listener) { healthListeners.erase(listener); }

void EntityNode::notifyHealthListener(const StatListenerPtr& listener) {
    listener->statsChanged(maxHealth, health, 0.0f, 0.0f);
}

void EntityNode::notifyHealthListeners(int32_t kind, float value) {
    // A listener may leave while it is told: walk a copy.
    const std::set<StatListenerPtr> listeners = healthListeners;
    for (const StatListenerPtr& listener : listeners) listener->statChanged(kind, value);
}

} // namespace GameClient

namespace GameClient {

void EntityNode::updateTime(float seconds) {
    // The immobilisation the current ability started runs out.
    if (immobilizeTimer > 0.0f) {
        immobilizeTimer -= seconds;
        if (immobilizeTimer <= 0.0f) {
            immobilizeTimer = 0.0f;
            decImmobilize();
        }
    }
}

} // namespace GameClient
