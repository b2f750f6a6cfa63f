/*
 * Drives a being from frame to frame and carries out the orders that reach it: moving, turning,
 * abilities, keyed FX, vocalization and teardown. A move order goes straight to the movement
 * controller or, while the being is held, into savedMovement, which is replayed when the hold
 * ends. Turns go through the orientation controller, and for aggro and abilities the resulting
 * angle is copied into the movement controller so that both agree. Immobilisation and
 * incapacitation are counts shared with knockback and teleport, so whoever takes one must give it
 * back. The animation controller has to exist before the movement controller, which is handed a
 * raw pointer to it.
 */
#include "scene/node/BeingNode.h"
#include "scene/SceneLoggers.h"

#include "cgo/AnimationVariant.h"
#include "cgo/BeingCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/SimpleTargetFXContext.h"
#include "scene/builder/BeingBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include <GameContract/Level.h>

#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>
#include <cmath>

namespace GameClient {

// Kept outside the unnamed namespace because the death, knockback and teleport code binds a
// reference to this same logger.
eng::Logger beingNodeLogger("com.corvane.client.scene.node.BeingNode", __FILE__);

namespace {

// A being re-aims at a living aggro target this often.
const float AGGRO_RETARGET_INTERVAL = 0.2f;
// Re-aim on the next frame.
const float AGGRO_RETARGET_SOON = 0.001f;
// A being definition without "size".
const float DEFAULT_BEING_SIZE = 0.5f;
// The turn time of an ability whose keyframes give none.
const float DEFAULT_ABILITY_TURN_TIME = 0.1f;
const float SET_FACING_TURN_TIME = -1.0f;

// What must exist for an operation; a missing one is the engine's null-handle fault.
template <typename T> T& requireBeingPart(const eng::Handle<T>& handle) {
    // The exception carries this helper's file and line, not the caller's, so the stack is needed
    // to tell which operation lacked its part.
    if (!handle) throw eng::NullHandleException(__FILE__, __LINE__);
    return *handle;
}

} // namespace

// The being animation controller over the builder's default controller is the model's only one, so
// the dynamic entity part is made without animations of its own.
BeingNode::BeingNode(const eng::Handle<BeingBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : DynamicEntityNode(levelScene, builder->getModel(), builder->getName(), builder->getShortName(),
                        eng::dynamicHandleCast<EntityCGO>(builder->getCGO()), eng::Handle<AnimationControllerBuilder>()) {
    // Has to run before initFromBuilder, whose controllers are given this node and may read the
    // fields it sets.
    initBeing();
    // initFromBuilder hands out counted handles to this node: it must not be deleted meanwhile.
    setNoDelete(true);
    // The mark is taken off on the failing path as well, and the exception then goes on to whoever
    // was building the node.
    try {
        initFromBuilder(builder);
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

// Builds a being from separate parts, with no BeingBuilder. Health, train and target attachment
// are not set here, and the movement controller is not started from a saved state, as
// initFromBuilder does.
BeingNode::BeingNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                     const std::string& displayName, const std::string& shortName, const eng::Handle<EntityCGO>& cgo,
                     const eng::Handle<AnimationControllerBuilder>& builder)
    : DynamicEntityNode(levelScene, model, displayName, shortName, cgo, eng::Handle<AnimationControllerBuilder>()) {
    initBeing();
    setNoDelete(true);
    if (builder) {
        const eng::Handle<BeingCGO> being = eng::dynamicHandleCast<BeingCGO>(cgo);
        animationController = new BeingAnimationController(this, builder, being);
        // The base class has its own field of the same name, and the ability and death code reads
        // that one. Both must point to the same controller.
        SceneSpatial::animationController = animationController;
    }
    // Made after the animation controller because it takes that pointer now; without a builder the
    // pointer is null.
    movementController = new MovementController(levelScene.get(), this, animationController.get(),
                                                orientationController, getBeingCGO() && getBeingCGO()->treadMovementRules);
    setNoDelete(false);
}

// Callable once the base constructor has run, since getBeingCGO reads the entityCGO stored there.
// A definition that is not a BeingCGO leaves lockOrientation false.
void BeingNode::initBeing() {
    lockOrientation = false;
    markedDeadDelay = 0.0f;
    deathAnimationDeployed = false;
    airlockPending = false;
    teleporting = false;
    immobilizeCount = 0;
    incapacitationCount = 0;
    vocalizationTime = 0.0f;
    aggroRetargetTime = 0.0f;
    if (const BeingCGO* being = getBeingCGO()) lockOrientation = being->lockOrientation;
}

BeingNode::~BeingNode() {}

// Gives null when the entity's definition is missing or is not a being's, so callers test the
// result before using it.
const BeingCGO* BeingNode::getBeingCGO() const { return dynamic_cast<const BeingCGO*>(entityCGO.get()); }

void BeingNode::initFromBuilder(const eng::Handle<BeingBuilder>& builder) {
    maxHealth = static_cast<float>(builder->maxHealth);
    health = static_cast<float>(builder->health);
    const eng::Handle<BeingCGO> being = eng::dynamicHandleCast<BeingCGO>(entityCGO);
    // A model that is not animated has no animations to control.
    if (builder->defaultAnimationController) {
        animationController = new BeingAnimationController(this, builder->defaultAnimationController, being);
        SceneSpatial::animationController = animationController;
    }
    movementController = new MovementController(levelScene.get(), this, animationController.get(),
                                                orientationController, being && being->treadMovementRules);
    movementController->startFromState(builder->yaw, builder->pathInfo);
    // A train id without a level scene to look it up in is treated like no train at all.
    if (!builder->trainId.empty() && levelScene) {
        SceneObjectNode* train = levelScene->findSceneObject(builder->trainId);
        setTrain(eng::Handle<SceneSpatial>(train));
    } else {
        setTrain(eng::Handle<SceneSpatial>());
    }
    targetAttachment = modelCGO ? modelCGO->getTargetLocation() : AttachmentType::DEFAULT;
}

// --- per frame ---

void BeingNode::updateTime(float seconds) {
    DynamicEntityNode::updateTime(seconds);

    // Just the hold on the name runs out here, after which the same name may be started again. The
    // controller stays in the vocalization field until endVocalization or a forced replacement
    // clears it.
    if (vocalizationTime > 0.0f) {
        vocalizationTime -= seconds;
        if (vocalizationTime <= 0.0f) {
            vocalizationTime = 0.0f;
            vocalizationName.clear();
        }
    }

    // Zero means no re-aiming, and a positive value counts down. AGGRO_RETARGET_SOON relies on
    // this: 0.001 less a frame of 0.016 is below zero, so the being turns in that very update.
    // Each turn is given the same 0.2 as the timer, so one ends about when the next begins.
    if (aggroRetargetTime > 0.0f) {
        aggroRetargetTime -= seconds;
        if (aggroRetargetTime <= 0.0f && aggroTarget) {
            EntityNode* entity = dynamic_cast<EntityNode*>(aggroTarget.get());
            // Only an EntityNode has an alive flag; any other target is dropped just when it is
            // destroyed.
            if (aggroTarget->isDestroyed() || (entity && !entity->alive)) {
                setAggroTarget(eng::Handle<SceneSpatial>());
            } else {
                aggroRetargetTime = AGGRO_RETARGET_INTERVAL;
                turnToward(AGGRO_RETARGET_INTERVAL, aggroTarget->getWorldTranslation());
            }
        }
    }

    // The main character turns and moves itself.
    if (!isMainCharacter()) {
        if (orientationController) orientationController->advance(seconds);
        // Catches what decImmobilize cannot replay: a path saved during a dash, once the dash is
        // over, and an order whose hold ended while the being was inactive.
        if (immobilizeCount == 0 && isActive() && savedMovement && !ignoresAbilityImmobilize()) replaySavedMovement();
    }

    // Runs last because it stops movement before handing over a waiting death animation, which
    // also ends a movement replayed earlier in this same frame.
    updateDeath(seconds);
}

// --- movement ---

void BeingNode::replaySavedMovement() {
    ENG_LOG_DEBUG(beingNodeLogger, "%s: moving to saved path", getName());
    // The field is emptied before the order is applied, so an order saved while applying is not
    // wiped out. The local handle keeps the current one alive meanwhile.
    const eng::Handle<SavedMovement> movement = savedMovement;
    savedMovement = eng::Handle<SavedMovement>();
    movement->apply(requireBeingPart(movementController));
}

void BeingNode::moveAlongPath(const PathInfo& path, float facing, int32_t kind, bool faceMovement, bool hasFacing) {
    // A dead or dying being drops the order instead of saving it, so nothing waits to be replayed.
    if (!alive || markedDeadDelay > 0.0f) return;
    // With an aggro target the being keeps its aim on the target, whatever the order says about
    // facing the way it moves.
    const bool face = aggroTarget ? false : faceMovement;
    // A dash holds a path back just as immobilisation does, so that the path does not cut it
    // short; updateTime replays it afterwards.
    if (!isImmobilized() && !ignoresAbilityImmobilize()) {
        requireBeingPart(movementController).moveInDirection(facing, path, kind, face, hasFacing);
        return;
    }
    // There is one slot, so a newer order replaces an older one still waiting.
    savedMovement = new PathInfoSavedMovement(path, kind, face, hasFacing);
}

void BeingNode::moveFromTo(const glm::vec3& from, const glm::vec3& to, float speed, int32_t kind, bool faceMovement,
                           bool force) {
    if (!alive || markedDeadDelay > 0.0f) return;
    const bool face = aggroTarget ? false : faceMovement;
    // A forced move passes the immobilisation but not the death test above. Unlike a path, this
    // order is not held back by a dash.
    if (!force && isImmobilized()) {
        savedMovement = new FromToSavedMovement(from, to, speed, kind, face);
        return;
    }
    requireBeingPart(movementController).moveTo(speed, from, to, kind, face, true);
}

bool BeingNode::ignoresAbilityImmobilize() const { return isDashing(); }

bool BeingNode::isDashing() const {
    // The finished flag is tested too, so the kind left behind by a dash already over does not
    // count.
    return movementController && !movementController->finished &&
           movementController->movementKind == static_cast<int32_t>(GameContract::DASH);
}

void BeingNode::stopMovement() {
    MovementController& movement = requireBeingPart(movementController);
    if (movement.finished) return;
    // Set before the calls below, so that a stopMovement reached from inside them returns at once.
    movement.finished = true;
    if (movement.animationController) movement.animationController->stopMove();
    movement.stop();
}

bool BeingNode::isMoving() const { return !requireBeingPart(movementController).finished; }

bool BeingNode::isWalkingBackwards() const {
    return isMoving() && orientationController && orientationController->isMovingBackwards();
}

float BeingNode::getSize() const {
    const BeingCGO* being = getBeingCGO();
    return being ? being->size : DEFAULT_BEING_SIZE;
}

// --- immobilisation and incapacitation ---

void BeingNode::incImmobilize(bool stop) {
    // The stop needs a movement controller and would throw without one, hence the test. With stop
    // false, a movement under way runs on.
    if (stop && movementController) stopMovement();
    // A count, because holds overlap. When one knockback replaces another, setKnockback raises it
    // from 1 to 2 and the old one's clearKnockback brings it back to 1, so the being is not
    // released in between.
    ++immobilizeCount;
    ENG_LOG_DEBUG(beingNodeLogger, "%s: incImmobilize: count=%d", getName(), immobilizeCount);
    aggroRetargetTime = 0.0f;
}

// Needs a matching incImmobilize: movement resumes at exactly zero, and a count below zero matches
// none of these tests. An inactive being resumes nothing here.
void BeingNode::decImmobilize() {
    --immobilizeCount;
    ENG_LOG_DEBUG(beingNodeLogger, "%s: decImmobilize: count=%d", getName(), immobilizeCount);
    if (immobilizeCount == 0 && isActive()) {
        if (savedMovement) replaySavedMovement();
        else if (animationController) animationController->stopMove();
    }
    resumeAggro();
}

void BeingNode::resumeAggro() {
    // Re-aiming starts again only when the last hold of both kinds is gone and the being is not
    // dying. That lets each release call this without knowing of the others.
    if (aggroTarget && incapacitationCount == 0 && immobilizeCount == 0 && !(markedDeadDelay > 0.0f))
        aggroRetargetTime = AGGRO_RETARGET_SOON;
}

void BeingNode::addIncapacitation(const eng::Handle<FXController>& controller, bool listed) {
    ++incapacitationCount;
    // Knockback is counted but not listed, so the count can exceed the list's length: one listed
    // effect and a knockback give a count of 2 and a list of 1.
    if (listed) incapacitations.push_back(controller);
    aggroRetargetTime = 0.0f;
}

void BeingNode::removeIncapacitation(const eng::Handle<FXController>& controller) {
    --incapacitationCount;
    if (!incapacitations.empty()) {
        // Read before the removal changes the back of the list. With A, B and C listed, removing C
        // shows B again, while removing A changes nothing on view. An unlisted knockback matches
        // no entry and leaves the list as it is.
        const bool newest = incapacitations.back() == controller;
        incapacitations.remove(controller);
        if (newest && !incapacitations.empty()) {
            // The one before shows its visual again.
            const eng::Handle<FXController> next = incapacitations.back();
            next->withdraw(false);
            next->deploy();
        }
    }
    resumeAggro();
}

void BeingNode::swapInScene() {
    DynamicEntityNode::swapInScene();
    // Gives back an immobilisation that must have been taken before the swap. If it was the last,
    // a saved movement starts here, after the base class has finished swapping in.
    decImmobilize();
}

// --- aggro and turning ---

void BeingNode::setAggroTarget(const eng::Handle<SceneSpatial>& target) {
    // Fired while the old target is still in the field. Setting the same target again also
    // releases and locks it anew.
    if (aggroTarget) fireKeyframe("targetRelease");
    aggroTarget = target;
    if (!target) {
        aggroRetargetTime = 0.0f;
        return;
    }
    fireKeyframe("targetLock", AttachmentType::DEFAULT,
                 eng::Handle<FXContext>(new SimpleTargetFXContext(target, eng::Handle<SceneSpatial>(this))));
    if (incapacitations.empty() && immobilizeCount == 0) aggroRetargetTime = AGGRO_RETARGET_SOON;
}

void BeingNode::turnToward(float duration, const glm::vec3& point) {
    if (lockOrientation) return;
    // The same point serves for movement and for aim; turnForAbility is the caller that passes two
    // different ones.
    const float angle = requireBeingPart(orientationController).faceTowards(point, point, duration);
    requireBeingPart(movementController).facingAngle = angle;
}

void BeingNode::setFacing(float yaw) {
    OrientationController& orientation = requireBeingPart(orientationController);
    // This tests the orientation controller's own lock, not the definition's lockOrientation that
    // the other turns obey.
    if (!orientation.locked) orientation.orient(yaw, yaw, SET_FACING_TURN_TIME, false);
}

void BeingNode::updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                              const eng::Handle<AbilityTarget>& abilityTarget, const ActionResultIList& results) {
    // The turn is started before the base class takes the ability on.
    faceAbilityTarget(abilityCGO, std::string(), abilityTarget ? abilityTarget->getTargetPoint() : glm::vec3(0.0f));
    DynamicEntityNode::updateAbility(abilityCGO, abilityTarget, results);
}

void BeingNode::actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                                const glm::vec3& position, const eng::Handle<EntityNode>& target,
                                const ActionResultIList& results, bool destroyActor) {
    faceAbilityTarget(abilityCGO, variant, abilityTarget ? abilityTarget->getTargetPoint() : glm::vec3(0.0f));
    DynamicEntityNode::actionPerformed(abilityCGO, abilityTarget, variant, position, target, results, destroyActor);
}

void BeingNode::faceAbilityTarget(const eng::Handle<AttackAbilityCGO>& ability, const std::string& animationName,
                                  const glm::vec3& point) {
    const AttackAbilityCGO& definition = requireBeingPart(ability);
    AnimationController& animation = requireBeingPart(SceneSpatial::animationController);
    eng::Handle<AnimationVariant> variant;
    // Without a perform animation the variant stays empty, and turnForAbility has no keyframe
    // times to go by.
    if (definition.performAnimation) variant = animation.getAnimation(definition.performAnimation->name, animationName);
    turnForAbility(ability, variant, point);
}

void BeingNode::turnForAbility(const eng::Handle<AttackAbilityCGO>& ability,
                               const eng::Handle<AnimationVariant>& variant, const glm::vec3& point) {
    if (lockOrientation) return;
    const AttackAbilityCGO& definition = requireBeingPart(ability);
    float turnTime = 0.0f;
    // The main character turns at a set rate, capped by the ability's duration. A turn of 1.57 at
    // a rate of 10 takes 0.157, but a performDuration of 0.1 cuts it to 0.1. A hero already facing
    // the point gets zero, as the default below is not applied in this branch.
    if (definition.reorientRate > 0.0f && isMainCharacter()) {
        const glm::vec3 at = spatial->getWorldTranslation();
        // With x given first, yaw 0 looks along +z and a quarter turn along +x.
        const float toward = std::atan2(point.x - at.x, point.z - at.z);
        const float current = orientationController ? orientationController->worldYaw() : 0.0f;
        // The raw difference would mislead near the half turn: yaws of 3.0 and -3.0 differ by 6.0,
        // yet the short way round is about 0.28.
        const float turn = std::fabs(OrientationController::wrapAngle(toward - current));
        turnTime = std::min(turn / definition.reorientRate, definition.performDuration);
    } else {
        const std::string& aimKeyframe = definition.orientByKeyframe;
        if (!aimKeyframe.empty() && variant) {
            const float time = variant->getKeyframeTime(aimKeyframe, definition.performDuration);
            if (time > 0.0f) turnTime = time;
        } else if (variant) {
            // Half way to the first strike.
            for (const std::string& strike : definition.emissionKeyframes) {
                const float time = variant->getKeyframeTime(strike, definition.performDuration);
                if (time > 0.0f && (time < turnTime || !(turnTime > 0.0f))) turnTime = time * 0.5f;
            }
        }
        // An ability that aims at "start" or "begin" may keep a turn time of zero. Any other one
        // left without a positive time, for want of a variant or of the keyframe, gets 0.1.
        if (aimKeyframe != "start" && aimKeyframe != "begin" && !(turnTime > 0.0f)) turnTime = DEFAULT_ABILITY_TURN_TIME;
    }

    // A running hero keeps running toward its path's end while its aim turns to the target.
    glm::vec3 movementPoint = point;
    // The path is tested for points first, because back() on an empty one is undefined.
    if (isCharacter() && movementController && !movementController->finished && !movementController->path.empty())
        movementPoint = movementController->path.back();
    const float angle = requireBeingPart(orientationController).faceTowards(movementPoint, point, turnTime);
    requireBeingPart(movementController).facingAngle = angle;
}

void BeingNode::resetTargetAttachment() {
    // The same choice as in initFromBuilder, so this undoes a later change of the attachment.
    targetAttachment = modelCGO ? modelCGO->getTargetLocation() : AttachmentType::DEFAULT;
}

// --- vocalization ---

bool BeingNode::startVocalization(const std::string& name, const eng::Handle<FXController>& controller, bool force,
                                  float duration) {
    if (vocalization && !force) return false;
    // Holds even for a forced call: a name still within its time is not restarted. A duration of
    // zero never blocks a repeat.
    if (name == vocalizationName && vocalizationTime > 0.0f) return false;
    vocalizationName = name;
    vocalizationTime = duration;
    // The old one's withdraw ends its vocalization and must find it gone from the field.
    const eng::Handle<FXController> previous = vocalization;
    vocalization = eng::Handle<FXController>();
    if (previous) previous->destroy();
    vocalization = controller;
    return true;
}

void BeingNode::endVocalization(const eng::Handle<FXController>& controller) {
    // A replaced controller that ends late no longer matches, so it cannot clear its successor.
    if (vocalization == controller) vocalization = eng::Handle<FXController>();
}

// --- keyed FX and emotes ---

void BeingNode::deployUnkept(const KeyframeFXTable& table, const std::string& key) {
    const auto range = table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const eng::Handle<FXContext> context(new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(this),
                                                                             eng::Handle<EntityNode>(this)));
        const eng::Handle<FXController> controller =
            requireBeingPart(it->second).build(levelScene, eng::Handle<SceneSpatial>(this), AttachmentType::DEFAULT, context);
        if (!controller) continue;
        // No handle is kept here by which to withdraw the controller later, so it is told before
        // deployment that it must withdraw by itself.
        controller->setHintMustAutowithdraw();
        controller->deploy();
    }
}

void BeingNode::beginFX(const std::string& key) {
    const auto running = keyedFX.equal_range(key);
    if (running.first != running.second) {
        // Begins nest: a second one builds nothing and raises the count. Begin, begin, end, end
        // takes it through 1, 2, 1 and 0, and the last step withdraws the FX.
        for (auto it = running.first; it != running.second; ++it) ++it->second.second;
        return;
    }
    if (!modelCGO) return;
    const KeyframeFXTable& table = modelCGO->getStateFxs();
    const eng::Handle<FXContext> context(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(this)));
    const auto range = table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const eng::Handle<FXController> controller =
            requireBeingPart(it->second).build(levelScene, eng::Handle<SceneSpatial>(this), AttachmentType::DEFAULT, context);
        if (!controller) continue;
        // A controller that withdraws by itself is not kept, so endFX has nothing to end for it. A
        // key with only such FX has no entry, and its next begin builds them again.
        if (!controller->isSelfWithdrawing()) keyedFX.insert(std::make_pair(key, std::make_pair(controller, 1)));
        controller->deploy();
    }
    // Reached only when no kept FX was running under the key, so a nested begin does not play
    // these again. For a key "burn" the table is searched for "burnBegin".
    deployUnkept(table, key + "Begin");
}

void BeingNode::endFX(const std::string& key) {
    const auto range = keyedFX.equal_range(key);
    std::vector<eng::Handle<FXController> > ended;
    for (auto it = range.first; it != range.second;) {
        if (--it->second.second <= 0) {
            ended.push_back(it->second.first);
            // Taken out of the map first and withdrawn after the loop, because a withdrawal that
            // leads back into beginFX or endFX could invalidate the iterators in use.
            it = keyedFX.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& controller : ended) controller->withdraw(true);
    // No new FX are started in a level that is being torn down.
    if (levelScene && !levelScene->isDestroying() && modelCGO) deployUnkept(modelCGO->getStateFxs(), key + "End");
}

void BeingNode::playEmote(const std::string& name) {
    const BeingCGO* being = getBeingCGO();
    if (being) deployUnkept(being->emoteFXs, name);
}

// --- what the abilities hear ---

void BeingNode::fireAnimationStarted(const eng::Handle<eng::AnimationState>& state) {
    // A listener may leave while it hears.
    const std::list<eng::Handle<eng::AnimationEventListener> > copy(animationListeners);
    // A listener that leaves during the round is still called, and the copy's handle keeps it
    // alive until the round ends.
    for (const auto& listener : copy) listener->animationStarted(state);
}

void BeingNode::fireAnimationFinished(const eng::Handle<eng::AnimationState>& state) {
    const std::list<eng::Handle<eng::AnimationEventListener> > copy(animationListeners);
    for (const auto& listener : copy) listener->animationFinished(state);
}

// --- FX and teardown ---

bool BeingNode::addFXController(const eng::Handle<FXController>& controller,
                                const eng::Handle<WithdrawType>& withdrawType) {
    // An inactive being takes on no FX; the false tells the caller that the controller was not
    // added.
    if (!isActive()) return false;
    return SceneSpatial::addFXController(controller, withdrawType);
}

void BeingNode::destroy() {
    if (isDestroyed()) return;
    ENG_LOG_DEBUG(beingNodeLogger, "BeingNode: destroy `%s'", getName());
    // Cleared directly instead of through setAggroTarget, so no "targetRelease" is fired. It also
    // keeps a knockback ended below from firing "targetLock" or restarting the re-aiming.
    aggroTarget = eng::Handle<SceneSpatial>();
    // The controllers are let go below, after the entity's teardown has used them.
    const eng::Handle<OrientationController> orientation = orientationController;
    DynamicEntityNode::destroy();
    requireBeingPart(orientation);
    orientationController = eng::Handle<OrientationController>();

    requireBeingPart(movementController);
    // Stopping needs the controller, so it comes before the release. The animation controller is
    // let go later, since the movement controller was given a raw pointer to it.
    stopMovement();
    movementController = eng::Handle<MovementController>();

    pendingDeathAnimation = eng::Handle<FXController>();
    healthListeners.clear();
    animationController = eng::Handle<BeingAnimationController>();

    std::list<eng::Handle<FXController> > incapacitating;
    // With the list emptied first, a removeIncapacitation called from these destroys finds nothing
    // to show again and cannot disturb the loop.
    incapacitating.swap(incapacitations);
    for (const auto& controller : incapacitating) controller->destroy();

    // Walks a copy because a controller's end may lead to endFX, which erases from the map. The
    // counts are ignored: whatever still runs is destroyed.
    const auto keyed = keyedFX;
    for (const auto& entry : keyed) entry.second.first->destroy();
    keyedFX.clear();

    std::vector<eng::Handle<FXController> > leftovers;
    leftovers.swap(knockbackLeftovers);
    for (const auto& controller : leftovers) controller->withdraw(true);

    if (knockbackController) {
        const eng::Handle<FXController> knockback = knockbackController;
        // Emptied before the destroy, so a clearKnockback that follows finds no current knockback
        // to clear.
        knockbackController = eng::Handle<FXController>();
        knockback->destroy();
    }
    keptFX.clear();
    animationListeners.clear();
}

} // namespace GameClient
