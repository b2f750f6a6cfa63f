/*
 * Carries a prop from its arrival in the level to its removal. After construction, addToScene
 * either starts it, with an optional flight from a pop-out origin, or leaves it hidden until
 * reveal; updateTime then advances the flight and the countdowns, two of which end in
 * destroyLater. A prop that belongs to a munge is drawn by the merged model until splitFromMunge
 * gives it a place of its own in the grid, for a highlight or for its removal. onRemoved starts
 * the fade-out, and destroy does the final detaching.
 */
#include "scene/node/PropNode.h"

#include "cgo/ModelCGO.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PowerupManager.h"
#include "fx/KeyframeFXManager.h"
#include "resource/RenderingType.h"
#include "scene/builder/PropBuilder.h"
#include "scene/builder/PropLevelBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/controllers/PropAnimationController.h"
#include "scene/node/controllers/TrajectoryController.h"

#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/EngMath>
#include <eng/SceneHints>

#include <glm/geometric.hpp>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger propNodeLogger("com.corvane.scene.node.PropNode", __FILE__);

// The prop's obstruction: an instance of the model's obstruction mesh at the node's placement.
eng::Handle<eng::Spatial> propObstructionInstance(const PropCGO& cgo, const eng::EngTransform& at) {
    // A prop whose model has no obstruction gets an empty handle, which the methods below treat as
    // nothing to block with.
    if (!cgo.model || !cgo.model->getObstruction()) return eng::Handle<eng::Spatial>();
    const eng::Handle<eng::Spatial> instance = cgo.model->getObstruction()->createInstance();
    if (!instance) return instance;
    instance->setTransform(at);
    instance->updateWorldTransform(true);
    return instance;
}

} // namespace

PropNode::PropNode(const eng::Handle<PropBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : DynamicEntityNode(eng::Handle<DynamicEntityBuilder>(builder.get()), levelScene), cgo(builder->getPropCGO()) {
    initProp();
    value = builder->value;
    pickable = builder->pickable;
    visible = !(cgo && cgo->invisible);
    hiddenUntilRevealed = builder->hiddenUntilRevealed;
    if (cgo && cgo->obstruct) {
        eng::EngTransform at;
        at.rotation = spatial->getRotation();
        at.translation = spatial->getTranslation();
        at.scale = spatial->getScale();
        obstruction = propObstructionInstance(*cgo, at);
    }
    initAnimation();
    const bool allowPopOut = cgo && cgo->allowPopOut;
    // Without a parent, the flight needs an origin from the builder, or the prop simply appears in
    // place. With a parent, it starts at the parent's world position. In both cases the definition
    // must allow popping out.
    if (!builder->parent && builder->parentId.empty()) {
        if (builder->hasPopOutOrigin) {
            popOutOrigin = builder->popOutOrigin;
            popOut = allowPopOut;
        }
    } else {
        eng::Handle<SceneSpatial> parent = builder->parent;
        if (!parent && levelScene) parent = eng::Handle<SceneSpatial>(levelScene->findEntity(builder->parentId));
        // A parent that was named but cannot be found is an error, not a reason to fall back to
        // the builder's origin.
        if (!parent) eng::throwNullHandleException(__LINE__);
        popOutOrigin = parent->getWorldTranslation();
        popOut = allowPopOut;
        if (cgo && cgo->orientToParent) {
            spatial->setRotation(parent->getSpatial()->getWorldRotation());
            spatial->propagateDirtyDown(3);
            if (spatial->getParent()) spatial->propagateDirtyUp(2);
        }
    }
    if (levelScene) {
        const glm::vec2 cell = levelScene->getGridCell(spatial->getTranslation());
        tileColumn = cell.x;
        tileRow = cell.y;
    }
}

PropNode::PropNode(const eng::Handle<PropLevelBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : DynamicEntityNode(levelScene, builder->getNode(), builder->getId(), builder->getId(),
                        eng::dynamicHandleCast<EntityCGO>(builder->getModel())),
      cgo(builder->getPropCGO()) {
    initProp();
    // Render ranges mean that a merged model already draws this prop. The flag decides later
    // whether a highlight or a removal has to split it off first.
    munged = !builder->getRenderRanges().empty();
    if (builder->hasObstructionNode() && cgo && cgo->model && cgo->model->getObstruction()) {
        eng::EngTransform at;
        at.rotation = spatial->getRotation();
        at.translation = spatial->getTranslation();
        at.scale = spatial->getScale();
        obstruction = propObstructionInstance(*cgo, at);
        mungedObstruction = !builder->getObstructionRanges().empty();
        if (mungedObstruction && obstruction) {
            if (eng::SceneHints* hints = obstruction->getSceneHints()) {
                // The prop's own obstruction is kept out of drawing but still takes part in
                // collision.
                hints->cullHint = eng::CullHint::Always;
                hints->collidable = true;
            }
            obstruction->updateWorldBound(true);
        }
    }
    initAnimation();
}

PropNode::PropNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                   const std::string& displayName, const std::string& shortName, const eng::Handle<PropCGO>& definition)
    : DynamicEntityNode(levelScene, model, displayName, shortName, definition), cgo(definition) {
    initProp();
}

PropNode::~PropNode() {}

void PropNode::initProp() {
    if (!cgo) return;
    delayBeforeUsable = cgo->delayBeforeUsable;
    // Any usage type other than Immediate ends up as Deferred.
    usageType = cgo->usageType == PropCGO::Immediate ? Immediate : Deferred;
}

// Needs the definition, the level scene and the spatial, so the constructors call it after those
// are set. A definition without a default animation leaves the prop without a controller.
void PropNode::initAnimation() {
    if (!cgo || !levelScene) return;
    const eng::Handle<AnimationControllerBuilder> builder =
        cgo->createDefaultAnimationController(levelScene->getAnimationEventManager(), spatial);
    if (!builder) return;
    builder->defaultPlayMode = AnimationController::Play;
    animationController = new PropAnimationController(this, builder);
}

void PropNode::addToScene() {
    if (isDestroyed()) return;
    if (!visible || hiddenUntilRevealed) {
        // Full to zero in no time: the prop starts transparent, and fadeIn brings it up later if
        // it is visible.
        setAlpha(0.0f, 1.0f, 0.0f);
        fireKeyframe(KEYFRAME_HIDE);
    }
    spatial->updateGeometricState(0.0f, true);
    DynamicEntityNode::addToScene();
    inScene = true;
    const eng::Handle<PropNode> self(this);
    if (levelScene) levelScene->addProp(self, !hiddenUntilRevealed);
    const eng::Handle<MainCharacterNode> main = levelScene ? levelScene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    // The two flags tell whether health and energy are already full, the same comparisons that
    // isLootable makes.
    if (main)
        main->updatePowerUpProp(*this, main->getHealth() >= main->getMaxHealth(), main->energy >= main->energyCapacity);
    if (!hiddenUntilRevealed) {
        if (popOut) {
            const glm::vec3 to = spatial->getTranslation();
            // An origin at (0, 0, 0) and a resting place at (3, 0, 4) give 5, which is passed for
            // both distance arguments.
            const float distance = glm::length(to - popOutOrigin);
            trajectory = new TrajectoryController(popOutOrigin, to, eng::Handle<SceneSpatial>(this), distance, distance,
                                                  false, false, 0.0f);
            trajectory->start();
            // The flight may already be over after start, so the main character is added as a
            // target just when it is still running.
            if (main && trajectory && !trajectory->isFinished())
                trajectory->addTarget(
                    new TrajectoryTarget(0.0f, eng::Handle<SceneSpatial>(main.get()), eng::Handle<FXController>(), false, 0));
            fireKeyframe("trajectoryBegin");
        } else {
            // With no flight to wait for, the prop can be used at once; otherwise updateTime sets
            // this on arrival.
            usable = true;
        }
        if (visible) fadeIn();
    }
    // A sphere gives its full radius, a box half of its larger horizontal extent: 2 by 3 gives
    // 1.5, whatever its height. Other bounds leave the size as it was.
    if (const eng::Handle<eng::BoundingVolume>& bound = spatial->getWorldBound()) {
        if (bound->getType() == eng::BoundingVolume::Sphere)
            size = static_cast<const eng::BoundingSphere&>(*bound).radius;
        else if (bound->getType() == eng::BoundingVolume::AABB) {
            const eng::BoundingBox& box = static_cast<const eng::BoundingBox&>(*bound);
            size = std::max(box.xExtent, box.zExtent) * 0.5f;
        }
    }
}

void PropNode::fadeIn() {
    setAlpha(cgo ? cgo->fadeInTime : 0.0f, 0.01f, 1.0f);
    fireKeyframe(KEYFRAME_SHOW);
}

void PropNode::updateTime(float seconds) {
    DynamicEntityNode::updateTime(seconds);
    if (hiddenUntilRevealed && revealDelay > 0.0f) {
        revealDelay -= seconds;
        if (revealDelay < 0.0f) reveal();
    }
    if (trajectory) {
        // The target can be reached before the flight is finished, so the prop may become usable
        // ahead of "trajectoryEnd".
        if (trajectory->isTargetReached()) usable = true;
        if (trajectory->isFinished()) {
            fireKeyframe("trajectoryEnd");
            usable = true;
            // Dropping the controller makes "trajectoryEnd" fire once.
            trajectory = eng::Handle<TrajectoryController>();
        }
    }
    // A delay of 0.5 with frames of 0.2 leaves 0.3, then 0.1, then -0.1, where destroyLater is
    // called. From then on the outer test fails, so it is not called again.
    if (removalDelay > 0.0f) {
        removalDelay -= seconds;
        if (removalDelay <= 0.0f) destroyLater();
    }
    // A fallback for a prop that was marked dead but is still here when the time set by markDead
    // has run out.
    if (markedDeadDelay > 0.0f) {
        markedDeadDelay -= seconds;
        if (markedDeadDelay <= 0.0f) {
            ENG_LOG_WARN(propNodeLogger, "%s: markedDeadDelay expired", getName());
            destroyLater();
        }
    }
}

// Does what addToScene held back for a hidden prop, but without the pop-out flight: the prop
// appears in place. One that its definition makes invisible becomes usable and stays transparent.
void PropNode::reveal() {
    hiddenUntilRevealed = false;
    usable = true;
    if (visible) fadeIn();
    attachedToScene();
}

// Without a definition the range is 0, and the strict comparison in interact then refuses every
// distance.
float PropNode::getInteractRange() const { return cgo ? cgo->lootDistance : 0.0f; }

// Asks the server side for a pickup once the prop is interactable, in range and in sight. Each
// failed test returns silently, and pickupRequested is set only after the request has been made.
void PropNode::interact() {
    if (!canInteract(true)) return;
    const eng::Handle<MainCharacterNode> main = levelScene ? levelScene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    if (!main) return;
    const glm::vec3 from = main->getWorldTranslation();
    const glm::vec3 to = spatial->getWorldTranslation();
    const float distance = glm::length(to - from);
    if (!(distance < getInteractRange())) return;
    // Line of sight from a point above the character's feet.
    const glm::vec3 origin = from + glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 toward = to - origin;
    const float length = glm::length(toward);
    // Guards the division below when the prop sits exactly at the eye point.
    if (length > 0.0f) {
        glm::vec3 hit(0.0f);
        // The hit is measured from the eye point but compared with the distance from the feet. For
        // a prop 3 units away on level ground, the ray is about 3.16 long; a hit at 2 blocks, one
        // at 3.1 does not.
        if (levelScene->pickObstructions(eng::Ray(origin, toward / length), hit, false, false) &&
            glm::length(hit - origin) < distance)
            return;
    }
    Level* level = levelScene->getLevel();
    LevelFacade* facade = level ? level->getLevelFacade() : nullptr;
    if (!facade) eng::throwNullHandleException(__LINE__);
    facade->pickup(getName());
    pickupRequested = true;
}

// Powerups that would be wasted are refused: health or rage at the maximum, or a generic one while
// another is held. Without a main character the health and rage tests are skipped.
bool PropNode::isLootable() const {
    if (!cgo) return false;
    const MainCharacterNode* main = levelScene ? levelScene->getMainCharacter().get() : nullptr;
    switch (cgo->lootType) {
    case PropCGO::NotLootable:
        return false;
    case PropCGO::LootHealth:
        if (main && main->getHealth() >= main->getMaxHealth()) return false;
        break;
    case PropCGO::LootRage:
        if (main && main->energy >= main->energyCapacity) return false;
        break;
    case PropCGO::LootGenericPowerup:
        if (levelScene && levelScene->getPowerupManager() && levelScene->getPowerupManager()->hasPowerUp())
            return false;
        break;
    default:
        break;
    }
    // A positive delay means that the fade-out has begun, so the prop can no longer be taken.
    return !(removalDelay > 0.0f);
}

// Puts the prop's own model into the grid and blanks its triangles in the munge, so it is not
// drawn twice. Without a grid node neither step happens, and the merged model goes on drawing it.
void PropNode::splitFromMunge() {
    if (!levelScene || !levelScene->getGridNode()) return;
    levelScene->getGridNode()->reattachProp(eng::Handle<PropNode>(this));
    if (munge) munge->hideProp(this);
}

int32_t PropNode::pushHighlight() {
    highlighted = true;
    fireKeyframe("enableHighlight");
    // The prop leaves the merged model so that the highlight can apply to it alone. The munged
    // flag stays set, which lets popHighlight put it back.
    if (munged && levelScene && !levelScene->isDestroying()) splitFromMunge();
    return DynamicEntityNode::pushHighlight();
}

void PropNode::popHighlight(int32_t id) {
    highlighted = false;
    fireKeyframe("disableHighlight");
    // Once onRemoved has cleared the munged flag, a highlight that ends does not bring the prop
    // back into the merged model.
    if (!isDestroyed() && munged && levelScene && !levelScene->isDestroying()) {
        spatial->removeFromParent();
        if (obstruction) obstruction->removeFromParent();
        if (munge) munge->showProp(this);
    }
    DynamicEntityNode::popHighlight(id);
}

void PropNode::detachedFromScene() {
    DynamicEntityNode::detachedFromScene();
    keyframeFXManager->withdrawAll(true);
}

void PropNode::setPassable(bool passable) {
    if (!obstruction) return;
    // The hint says whether the obstruction blocks, hence the inversion.
    if (eng::SceneHints* hints = obstruction->getSceneHints()) hints->collidable = !passable;
}

// Matches a child of the obstruction, not the obstruction itself; one that is not a node has no
// children and gives false.
bool PropNode::ownsObstruction(const eng::Handle<eng::Spatial>& candidate) const {
    if (!obstruction) return false;
    const eng::Node* node = obstruction->asNode();
    return node && node->hasChild(candidate.get());
}

void PropNode::markDead() {
    ENG_LOG_DEBUG(propNodeLogger, "%p: markDead: id=`%s'", static_cast<const void*>(this), getName());
    // Starts the countdown in updateTime; the prop itself stays as it is until the removal or the
    // expiry.
    markedDeadDelay = 10.0f;
}

float PropNode::getRemovalDelay() const {
    // The longer of the two wins, so neither is cut short: 1.5 remaining with a fade of 0.5 waits
    // 1.5.
    return std::max(getRemainingTime(), cgo ? cgo->fadeOutTime : 0.0f);
}

void PropNode::fadeOutAndDestroy() {
    removalDelay = getRemovalDelay();
    setAlpha(cgo ? cgo->fadeOutTime : 0.0f, 1.0f, 0.0f);
    fireKeyframe(KEYFRAME_HIDE);
    if (removalDelay > 0.0f) {
        if (!isDestroyed()) {
            // The running FX go first, so that any which the withdraw keyframe starts are not
            // caught by this call.
            keyframeFXManager->withdrawAll(true);
            fireKeyframe(KEYFRAME_WITHDRAW);
        }
    } else {
        // updateTime counts only delays above 0, so without this call a prop with nothing to wait
        // for would stay.
        destroyLater();
    }
}

void PropNode::onRemoved() {
    fireKeyframe("disableHighlight");
    if (munged) {
        // Cleared for good, so that neither popHighlight nor destroy handles the prop as part of
        // the merged model again.
        munged = false;
        if (levelScene && !levelScene->isDestroying()) splitFromMunge();
    }
    // Comes after the split, which may have just hung the obstruction in the grid; a prop that is
    // fading out must not block.
    if (obstruction) obstruction->removeFromParent();
    pickable = false;
    fireKeyframe("removed");
    fadeOutAndDestroy();
}

void PropNode::destroy() {
    if (isDestroyed()) return;
    // Keeps the prop alive to the end of this method while the level scene and the trajectory let
    // go of it.
    const eng::Handle<PropNode> self(this);
    if (trajectory) {
        trajectory->stop();
        trajectory = eng::Handle<TrajectoryController>();
    }
    // Without the split, the merged model would go on drawing a prop that no longer exists.
    if (munged && levelScene && !levelScene->isDestroying()) splitFromMunge();
    if (inScene && levelScene) levelScene->removeProp(self);
    if (obstruction) obstruction->removeFromParent();
    pickable = false;
    // The base comes last, because the steps above still use the level scene and the prop's own
    // model.
    DynamicEntityNode::destroy();
}

} // namespace GameClient
