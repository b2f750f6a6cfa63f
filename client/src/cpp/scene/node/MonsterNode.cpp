#include "scene/node/MonsterNode.h"

#include "cgo/Animation.h"
#include "fx/AnimationFXController.h"
#include "fx/SimpleEntityTargetFXContext.h"

#include <eng/Spatial>

#include <cmath>

namespace GameClient {

MonsterNode::MonsterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                         const std::string& displayName, const std::string& shortName,
                         const eng::Handle<MonsterCGO>& monsterCGO, const eng::Handle<AnimationControllerBuilder>& builder)
    : BeingNode(levelScene, model, displayName, shortName, monsterCGO, builder), monsterCGO(monsterCGO) {
    // Open ends facing outwards, standing on the ground: the cylinder's axis turned from z to y.
    collisionVolume = new eng::Cylinder("collision volume", 2, 10, 0.5f, 2.5f, false, false);
    const float half = -static_cast<float>(M_PI) / 4.0f;
    collisionVolume->setRotation(glm::quat(std::cos(half), std::sin(half), 0.0f, 0.0f));
}

bool MonsterNode::isPickable() const {
    return alignment != 0 && alive && vulnerabilityState == 1 && vulnerable && !teleporting &&
           (!monsterCGO || monsterCGO->isTargetable());
}

void MonsterNode::sizeCollisionVolume() {
    const float size = monsterCGO ? monsterCGO->collisionSize : 0.35f;
    collidable = size > 0.0f;
    collisionVolume->height = 2.0f;
    collisionVolume->updateGeometry();
    collisionVolume->radius = size;
    collisionVolume->radius2 = size;
    collisionVolume->updateGeometry();
    collisionVolume->updateModelBound();
    collisionVolume->updateGeometricState(1.0f, true);
}

void MonsterNode::animateDespawn(const std::string& animationName, float duration) {
    (void)duration;
    incImmobilize(true);
    const eng::Handle<Animation> animation(new Animation(animationName));
    const eng::Handle<FXContext> context(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(this)));
    if (const eng::Handle<FXController> controller = createDeathController(animation, context, 0.0f)) controller->deploy();
}

} // namespace GameClient
