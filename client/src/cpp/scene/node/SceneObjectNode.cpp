#include "scene/node/SceneObjectNode.h"

#include "cgo/AnimationVariant.h"
#include "fx/AnimationFXController.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger sceneObjectNodeLogger("com.corvane.client.scene.node.SceneObjectNode", __FILE__);

} // namespace

SceneObjectNode::SceneObjectNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                 const std::string& displayName, const std::string& shortName,
                                 const eng::Handle<SceneObjectCGO>& cgo,
                                 const eng::Handle<AnimationControllerBuilder>& builder)
    : EntityNode(levelScene, model, displayName, shortName, cgo), sceneObjectCGO(cgo) {
    if (!sceneObjectCGO) eng::throwNullHandleException(__LINE__);
    const AttackerKind attackers = sceneObjectCGO->destruction.canAttack;
    attackable = attackers == AttackerKind::Both || attackers == AttackerKind::Characters;
    // The scene node base's animation controller is this one: every request passes acceptAnimation.
    if (builder) {
        sceneObjectAnimationController = new SceneObjectAnimationController(this, builder);
        animationController = sceneObjectAnimationController;
    }
}

SceneObjectNode::~SceneObjectNode() {}

void SceneObjectNode::updateTime(float seconds) {
    EntityNode::updateTime(seconds);
    if (interactionCooldown > 0.0f) interactionCooldown -= seconds;
}

bool SceneObjectNode::acceptAnimation(const eng::Handle<AnimationFXController>& request) {
    const eng::Handle<AnimationVariant>& variant = request->getVariant();
    if (variant) {
        const std::string& swap = sceneObjectCGO->swapObstructionKeyframe;
        const float time = variant->getKeyframeTime(swap, 0.0f);
        if (time > 0.0f) {
            ENG_LOG_DEBUG(sceneObjectNodeLogger, "Swap Obstruction %s found at %s", swap, time);
            // The collision swaps at the keyframe, not when the state is applied.
            if (!request->playFromEnd) dynamicEnabled = false;
        }
    }
    return !invulnerable;
}

void SceneObjectNode::interact() {
    Interactive::interact();
    interactionCooldown = sceneObjectCGO->interactionTimeout;
}

bool SceneObjectNode::canInteract(bool strict) const {
    if (strict) return interactionEnabled && interactionCooldown <= 0.0f;
    return interactionEnabled;
}

std::string SceneObjectNode::getPrompt() const { return locked ? std::string() : std::string("Press 'E'"); }

eng::Handle<SceneSpatial> SceneObjectNode::getNode() const {
    return eng::Handle<SceneSpatial>(const_cast<SceneObjectNode*>(this));
}

} // namespace GameClient
