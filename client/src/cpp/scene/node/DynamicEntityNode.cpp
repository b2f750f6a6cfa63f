/*
 * Keeps an "idle" animation and an orientation controller on an entity node for as long as it
 * needs them. The constructors hand model, names and animations to EntityNode and then create the
 * orientation controller, which destroy drops again. addToScene and swapInScene both go through
 * restartIdle, which replaces the running idle animation, and detachedFromScene ends it.
 */
#include "scene/node/DynamicEntityNode.h"

#include "fx/AnimationFXController.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/LevelScene.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Handle<AnimationControllerBuilder> dynamicEntityAnimations(const eng::Handle<DynamicEntityBuilder>& builder,
                                                                const eng::Handle<LevelScene>& levelScene) {
    // Without a definition or a scene the builder handle is empty; the definition supplies the
    // animations and the scene their event manager, so both are needed.
    const eng::Handle<AbstractModelCGO>& cgo = builder->getCGO();
    if (!cgo || !levelScene) return eng::Handle<AnimationControllerBuilder>();
    return cgo->createDefaultAnimationController(levelScene->getAnimationEventManager(), builder->getModel());
}

} // namespace

DynamicEntityNode::DynamicEntityNode(const eng::Handle<DynamicEntityBuilder>& builder,
                                     const eng::Handle<LevelScene>& levelScene)
    : EntityNode(levelScene, builder->getModel(), builder->getName(), builder->getShortName(),
                 eng::dynamicHandleCast<EntityCGO>(builder->getCGO()), dynamicEntityAnimations(builder, levelScene)),
      orientationController(new OrientationController(this)) {}

DynamicEntityNode::DynamicEntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                     const std::string& displayName, const std::string& shortName,
                                     const eng::Handle<EntityCGO>& cgo,
                                     const eng::Handle<AnimationControllerBuilder>& builder)
    : EntityNode(levelScene, model, displayName, shortName, cgo, builder),
      orientationController(new OrientationController(this)) {}

DynamicEntityNode::DynamicEntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                                     const std::string& displayName, const eng::Handle<EntityCGO>& cgo)
    : DynamicEntityNode(levelScene, model, displayName, displayName, cgo) {}

DynamicEntityNode::~DynamicEntityNode() = default;

void DynamicEntityNode::destroy() {
    // A second call does nothing. After the first, the missing orientation controller makes
    // getTorsoTransform answer the plain world transform.
    if (isDestroyed()) return;
    EntityNode::destroy();
    orientationController = nullptr;
}

eng::EngTransform DynamicEntityNode::getTorsoTransform() const {
    eng::EngTransform torso = spatial->getWorldTransform();
    if (!orientationController) return torso;
    // Yaw is 0 when facing +z and about 1.57 when facing +x. A NaN in the facing direction is
    // replaced by 0, as it would otherwise spread into the whole rotation.
    float yaw = std::atan2(facingDirection.x, facingDirection.z);
    if (std::isnan(yaw)) yaw = 0.0f;
    const float twoPi = 6.2831855f;
    while (yaw > 3.1415927f) yaw -= twoPi;
    while (yaw < -3.1415927f) yaw += twoPi;
    torso.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    return torso;
}

void DynamicEntityNode::detachedFromScene() {
    EntityNode::detachedFromScene();
    if (idleAnimation) {
        // The local handle keeps the animation alive while the member is emptied first, so code
        // reached from destroy already sees the node without an idle animation.
        const eng::Handle<AnimationFXController> idle = idleAnimation;
        idleAnimation = nullptr;
        idle->destroy();
    }
}

void DynamicEntityNode::restartIdle(bool swapping) {
    if (!animationController) return;
    if (idleAnimation) {
        const eng::Handle<AnimationFXController> idle = idleAnimation;
        idleAnimation = nullptr;
        idle->withdraw(true);
    }
    // Only a swap clears resumeIdle, because the idle animation started below already covers the
    // next attachment.
    if (swapping) resumeIdle = false;
    const eng::Handle<AnimationController> animations = animationController;
    idleAnimation = animations->playAnimation("idle");
}

void DynamicEntityNode::swapInScene() { restartIdle(true); }

void DynamicEntityNode::addToScene() { restartIdle(false); }

void DynamicEntityNode::replaceModel(const eng::Handle<DynamicEntityBuilder>& builder) {
    // The animations are made anew from the same builder, since they are created for its
    // particular model.
    SceneSpatial::replaceModel(builder->getCGO(), builder->getModel(), dynamicEntityAnimations(builder, levelScene));
}

void DynamicEntityNode::print(std::ostream& os) const {
    EngObject::print(os);
    os << " [id = " << name << ", spatial = ";
    if (spatial)
        spatial->print(os);
    else
        os << "(null)";
    os << ", cgoId = ";
    if (modelCGO) os << modelCGO->name;
    os << "]";
}

} // namespace GameClient
