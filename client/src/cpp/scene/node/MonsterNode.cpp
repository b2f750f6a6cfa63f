/*
 * Takes a monster in the level from spawning to its end and decides when it can be picked.
 * Entering the scene either finishes the spawn at once or holds the monster immobilized while a
 * spawn animation plays, and that animation's keyframes then drive the shadow, the vulnerability
 * and the finish. A collision cylinder separate from the model follows it each frame until death
 * detaches it. Death and despawn share one path, which plays an end animation or, failing that,
 * destroys the node directly. The level scene's monster list and color picker are joined during
 * spawning and left in the teardown.
 */
#include "scene/node/MonsterNode.h"

#include "cgo/Animation.h"
#include "fx/AnimationFXController.h"
#include "fx/MessageFXContext.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/AnimationController.h"
#include "util/SpatialUtil.h"

#include <eng/EngTransform>
#include <eng/Logger>
#include <eng/Spatial>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger monsterNodeLogger("com.corvane.client.scene.node.MonsterNode", __FILE__);

const std::string MONSTER_KEYFRAME_VULNERABLE("vulnerable");
const std::string MONSTER_KEYFRAME_INVULNERABLE("invulnerable");
const std::string MONSTER_KEYFRAME_SHADOW("shadowEnable");
const std::string MONSTER_KEYFRAME_FINISH("finish");

} // namespace

// The cast gives an empty definition when the builder's one is not a monster's. The node then
// counts as targetable and takes the default collision size.
MonsterNode::MonsterNode(const eng::Handle<MonsterBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : BeingNode(eng::Handle<BeingBuilder>(builder.get()), levelScene), alignment(builder->alignment),
      vulnerable(builder->vulnerable), spawnAnimation(builder->spawnAnimation), spawnDuration(builder->spawnDuration),
      monsterCGO(eng::dynamicHandleCast<MonsterCGO>(builder->getCGO())) {
    makeCollisionVolume();
}

MonsterNode::MonsterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                         const std::string& displayName, const std::string& shortName,
                         const eng::Handle<MonsterCGO>& monsterCGO, const eng::Handle<AnimationControllerBuilder>& builder)
    : BeingNode(levelScene, model, displayName, shortName, monsterCGO, builder), monsterCGO(monsterCGO) {
    makeCollisionVolume();
}

void MonsterNode::makeCollisionVolume() {
    // Open ends facing outwards, standing on the ground: the cylinder's axis turned from z to y.
    collisionVolume = new eng::Cylinder("collision volume", 2, 10, 0.5f, 2.5f, false, false);
    // The quaternion holds half the angle: -45 degrees here turns the cylinder by -90 about x,
    // which takes +z to +y.
    const float half = -static_cast<float>(M_PI) / 4.0f;
    collisionVolume->setRotation(glm::quat(std::cos(half), std::sin(half), 0.0f, 0.0f));
    collisionVolume->propagateDirtyDown(3);
    if (collisionVolume->getParent()) collisionVolume->propagateDirtyUp(2);
}

void MonsterNode::destroy() {
    if (isDestroyed()) return;
    // Holds a reference for the whole teardown, since the scene may drop its own in removeMonster.
    const eng::Handle<MonsterNode> self(this);
    if (levelScene) levelScene->removeMonster(self);
    BeingNode::destroy();
    // The picker is left alone while the whole level is being destroyed.
    if (levelScene && !levelScene->isDestroying() && levelScene->getColorPicker())
        levelScene->getColorPicker()->removeEntity(self);
}

void MonsterNode::forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) {
    // Vulnerability state 1 is vulnerable and 2 invulnerable. A keyframe naming the state already
    // held does nothing, so listeners hear changes only.
    if (vulnerabilityState != 1) {
        if (keyframeName == MONSTER_KEYFRAME_VULNERABLE) setVulnerabilityState(true);
    } else if (keyframeName == MONSTER_KEYFRAME_INVULNERABLE) {
        vulnerabilityState = 2;
        fireKeyframe(MONSTER_KEYFRAME_INVULNERABLE);
    }
    // Only keyframes of the spawn animation itself count here, and only until the spawn has
    // finished.
    if (kind == 1 && !spawned && !spawnState.empty() && animationName == spawnState) {
        if (!shadowEnabled && keyframeName == MONSTER_KEYFRAME_SHADOW) {
            enableShadow();
        } else if (keyframeName == MONSTER_KEYFRAME_FINISH) {
            // Pairs with the incImmobilize in addToScene. Both branches below clear spawnState, so
            // a repeated "finish" cannot release the hold twice.
            decImmobilize();
            if (isActive()) finishSpawn();
            else spawnState.clear();
        }
    }
    BeingNode::forwardKeyframe(kind, animationName, keyframeName);
}

void MonsterNode::updateTime(float seconds) {
    BeingNode::updateTime(seconds);
    if (!collisionVolume) return;
    // The cylinder does not inherit the model's transform, so the position is copied after the
    // base update has moved the model.
    collisionVolume->setTranslation(spatial->getTranslation());
    collisionVolume->propagateDirtyDown(3);
    if (collisionVolume->getParent()) collisionVolume->propagateDirtyUp(2);
}

// Two separate conditions must both hold: the state that keyframes switch, and the fixed flag
// taken from the builder. Alignment 0 is never pickable.
bool MonsterNode::isPickable() const {
    return alignment != 0 && alive && vulnerabilityState == 1 && vulnerable && !teleporting &&
           (!monsterCGO || monsterCGO->isTargetable());
}

void MonsterNode::markDead() {
    BeingNode::markDead();
    // Only detached, not released: updateTime and sizeCollisionVolume still use the volume, hence
    // the parent checks before dirtying upwards.
    if (collisionVolume) collisionVolume->removeFromParent();
}

void MonsterNode::destroyLater() {
    markDead();
    playEnd("death");
}

// Unlike destroyLater this does not mark the monster dead, so its collision volume stays attached
// while the animation plays. The immobilization is not released here.
void MonsterNode::animateDespawn(const std::string& animationName, float duration) {
    (void)duration;
    incImmobilize(true);
    playEnd(animationName);
}

void MonsterNode::playEnd(const std::string& animationName) {
    const eng::Handle<EntityNode> self(this);
    const eng::Handle<FXContext> context(new SimpleEntityTargetFXContext(self, self));
    const eng::Handle<Animation> animation(new Animation(animationName));
    const eng::Handle<FXController> death = createDeathController(animation, context, 0.0f);
    // The qualified call matters: the virtual destroyLater would come back here through
    // MonsterNode::destroyLater and recurse without end.
    if (death)
        death->deploy();
    else
        SceneSpatial::destroyLater();
}

void MonsterNode::addToScene() {
    DynamicEntityNode::addToScene();
    if (!spawnAnimation.empty()) {
        incImmobilize(true);
        eng::Handle<AnimationFXController> spawn;
        if (SceneSpatial::animationController)
            spawn = SceneSpatial::animationController->playAnimation(spawnAnimation, 1, spawnDuration);
        // Keeps the name the controller reports, not the one requested, because forwardKeyframe
        // compares it with the name that arrives with each keyframe.
        spawnState = spawn ? spawn->getAnimationName() : std::string();
        if (spawnState.empty()) {
            // No "finish" could ever arrive: held unspawned the monster would never act or die.
            ENG_LOG_WARN(monsterNodeLogger, "%s: no spawn animation `%s'; spawned at once", getName(), spawnAnimation);
            decImmobilize();
            finishSpawn();
        } else if (SceneSpatial::animationController->isVulnerable(spawnAnimation) && vulnerabilityState != 2) {
            // Lasts until a "vulnerable" keyframe or finishSpawn sets the state back to 1.
            vulnerabilityState = 2;
            fireKeyframe(MONSTER_KEYFRAME_INVULNERABLE);
        }
    } else {
        finishSpawn();
    }
    SpatialUtil::SetEntityFactor factor(levelScene ? levelScene->monsterEntityFactor : 1.0f);
    spatial->acceptVisitor(factor, true);
    sizeCollisionVolume();
    // Comes last, so the scene receives a monster that is already scaled and has its collision
    // volume sized.
    if (levelScene) levelScene->addMonster(eng::Handle<BeingNode>(this));
}

// Reached from addToScene when there is no animation to wait for, otherwise from the "finish"
// keyframe. Steps the animation's keyframes have already done are not repeated: the shadow and the
// vulnerable state each fire only if still outstanding.
void MonsterNode::finishSpawn() {
    spawnState.clear();
    spawned = true;
    if (levelScene && levelScene->getColorPicker())
        auxiliaryValue = static_cast<int32_t>(levelScene->getColorPicker()->addEntity(eng::Handle<EntityNode>(this)));
    enableShadow();
    if (vulnerabilityState != 1) {
        vulnerabilityState = 1;
        fireKeyframe(MONSTER_KEYFRAME_VULNERABLE);
    }
    if (monsterCGO && monsterCGO->getShowSecondaryHealthBar()) beginFX("showSecondaryHealth");
}

void MonsterNode::enableShadow() {
    if (shadowEnabled) return;
    shadowEnabled = true;
    fireKeyframe(MONSTER_KEYFRAME_SHADOW);
}

void MonsterNode::setVulnerabilityState(bool value) {
    const int32_t state = value ? 1 : 2;
    if (state == vulnerabilityState) return;
    vulnerabilityState = state;
    fireKeyframe(value ? MONSTER_KEYFRAME_VULNERABLE : MONSTER_KEYFRAME_INVULNERABLE);
}

// The text travels in the keyframe's context, and the effect is anchored at the "head" attachment
// point with no extra offset.
void MonsterNode::showChatMessage(const std::string& text) {
    const eng::Handle<FXContext> context(new MessageFXContext(text));
    fireKeyframe("message", AttachmentType::localAttachmentPoint(eng::EngTransform(), "head"), context);
}

void MonsterNode::setDeathAnimationController(const eng::Handle<FXController>& controller) {
    BeingNode::setDeathAnimationController(controller);
    if (idleAnimation) idleAnimation->withdraw(false);
}

void MonsterNode::attachTextureProp(const std::string& name, const std::string& texture) {
    (void)name;
    (void)texture;
}

void MonsterNode::detachTextureProp(const std::string& name, const std::string& texture) {
    (void)name;
    (void)texture;
    ENG_LOG_ERROR(monsterNodeLogger, "monsters don't support detach of texture props");
}

void MonsterNode::sizeCollisionVolume() {
    // Without a definition the radius is 0.35. A size of 0 or less makes the monster not
    // collidable, though the cylinder is still updated.
    const float size = monsterCGO ? monsterCGO->collisionSize : 0.35f;
    collidable = size > 0.0f;
    collisionVolume->height = 2.0f;
    collisionVolume->updateGeometry();
    collisionVolume->radius = size;
    collisionVolume->radius2 = size;
    // The order matters: the model bound is computed from the rebuilt geometry, and the geometric
    // state then carries it into the world bound.
    collisionVolume->updateGeometry();
    collisionVolume->updateModelBound();
    collisionVolume->updateGeometricState(1.0f, true);
}


} // namespace GameClient
