/*
 * Runs one ability use through its phases: an optional lock-on first, then the perform animation,
 * whose keyframes deploy the emissions that were registered with it as children. Results are
 * looked up by strike number and handed to the emission of that keyframe, which queues their FX
 * until it deploys. The lock-on controller steers the actor, measures how long the target stays in
 * view and reports back once, through a plain owner pointer. Ending and cancelling re-enter the
 * same objects through withdrawal callbacks, so flags and handles have to be set or cleared before
 * those calls.
 */
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AbilityLog.h"

#include "cgo/Animation.h"
#include "cgo/AnimationVariant.h"
#include "cgo/CharacterCGO.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "client/Aiming.h"
#include "contract/AbilityTarget.h"
#include "contract/FeedbackResultI.h"
#include "fx/AbilityFXContext.h"
#include "fx/AnimationFXController.h"
#include "fx/FXControllerManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"

#include <eng/AnimationState>
#include <eng/EngMath>
#include <eng/EngTransform>
#include <eng/Format>
#include <eng/Logger>


#include <algorithm>
#include <cmath>

namespace GameClient {

// The function-local static is built on first use, so other source files can fetch the logger even
// while their own globals are being initialised.
eng::Logger& abilityControllerLogger() {
    static eng::Logger logger("com.corvane.client.cgo.ability.AbilityController", __FILE__);
    return logger;
}

namespace {
eng::Logger& abilityLogger = abilityControllerLogger();

const float Pi = 3.1415927f;
const float QuarterPi = 0.7853982f;

// Zero has its own result, 0, which the turning code relies on to mean that no turn is under way.
float signOf(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// Any of the lifecycle flags: the emission has been deployed, or is past it.
bool hasStarted(const FXController& controller) {
    return controller.isDeployed() || controller.isWithdrawn() || controller.isDestroyPending() ||
           controller.isDestroyed();
}
} // namespace

EmissionController::EmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<WithdrawType>& withdrawType)
    : FXController(scene, "EmissionController", withdrawType) {}

AbstractEmissionController::AbstractEmissionController(const eng::Handle<LevelScene>& scene,
                                                       const eng::Handle<WithdrawType>& withdrawType,
                                                       const eng::Handle<DamageCGO>& damage,
                                                       const eng::Handle<DamageCGO>& splashDamage,
                                                       const eng::Handle<AbilityFXContext>& context)
    : EmissionController(scene, withdrawType), damage(damage), splashDamage(splashDamage), context(context) {}

AbstractEmissionController::~AbstractEmissionController() {}

// The longest of the emission's own time and that of its obstruction, hit and miss FX. With 0.2 s
// left itself and a hit FX of 1.5 s, the answer is 1.5 s.
float AbstractEmissionController::getRemainingTime() const {
    float remaining = FXController::getRemainingTime();
    for (const std::list<eng::Handle<FXController> >* list : {&obstructionFX, &hitTargetFX, &missTargetFX})
        for (const eng::Handle<FXController>& fx : *list) remaining = std::max(remaining, fx->getRemainingTime());
    return remaining;
}

// The FX are deployed before the remaining time is read, so the lifetime set last is worked out
// with them already started.
void AbstractEmissionController::withdrawCallback() {
    for (const auto& entry : feedbackFX)
        if (entry.second) entry.second->deploy();
    // Reached without any list played when no result came and nothing was obstructed: the use then
    // counts as a miss.
    if (!played) playMissTargetFX();
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
}

// Results that came early are shown now. If none has come, nothing is decided yet: a later result
// flushes at once, and withdrawal falls back to the miss FX.
void AbstractEmissionController::deployCallback() {
    if (resultsPending) flushResultFX();
}

void AbstractEmissionController::addActionResult(const eng::Handle<ActionResultI>& result,
                                                 const eng::Handle<FXController>& resultFX) {
    // Must come before the flush below, which shows only what has been handed over already.
    addDamageController(result, resultFX);
    if (hasStarted(*this))
        flushResultFX();
    else
        resultsPending = true;
}

void AbstractEmissionController::addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback,
                                                   const eng::Handle<FXController>& resultFX) {
    // Keyed by the feedback itself, so adding the same feedback again replaces its FX. The FX may
    // be null, which the withdrawal checks for.
    feedbackFX[feedback] = resultFX;
}

void AbstractEmissionController::replaceHeldFX(const eng::Handle<FXController>& fx) {
    addChild(fx, true);
    heldFX = fx;
}

void AbstractEmissionController::playList(std::list<eng::Handle<FXController> >& list) {
    // Set even when the list is empty: a hit for which no hit FX is configured must still keep the
    // withdrawal from playing the miss FX.
    played = true;
    for (const eng::Handle<FXController>& fx : list) fx->deploy();
}

void AbstractEmissionController::playObstructionFX() { playList(obstructionFX); }
void AbstractEmissionController::playHitTargetFX() { playList(hitTargetFX); }
void AbstractEmissionController::playMissTargetFX() { playList(missTargetFX); }

// As with the hit and miss lists, the FX becomes a child straight away but stays undeployed until
// its list is played. The list also feeds getRemainingTime.
void AbstractEmissionController::addObstructionFX(const eng::Handle<FXController>& fx) {
    addChild(fx, false);
    obstructionFX.push_back(fx);
}

void AbstractEmissionController::addHitTargetFX(const eng::Handle<FXController>& fx) {
    addChild(fx, false);
    hitTargetFX.push_back(fx);
}

void AbstractEmissionController::addMissTargetFX(const eng::Handle<FXController>& fx) {
    addChild(fx, false);
    missTargetFX.push_back(fx);
}

DefaultEmissionController::DefaultEmissionController(const eng::Handle<LevelScene>& scene,
                                                     const eng::Handle<DamageCGO>& damage,
                                                     const eng::Handle<DamageCGO>& splashDamage,
                                                     const eng::Handle<AbilityFXContext>& context)
    : AbstractEmissionController(scene, WithdrawType::external(), damage, splashDamage, context) {}

void DefaultEmissionController::deployCallback() {
    // The base call shows waiting results first. An obstructed use with early results therefore
    // plays both the result FX and the obstruction FX.
    AbstractEmissionController::deployCallback();
    if (context->getAbilityTarget()->obstructed) playObstructionFX();
}

// Last chance for result FX whose keyframe never came, for instance when the animation was cut
// short: each is deployed on its own, not as a child, and then withdrawn.
void DefaultEmissionController::destroyCallback() {
    FXControllerManager* manager = getManager();
    // While the manager shuts down, no new FX may be started from here.
    if (manager && manager->isShuttingDown()) return;
    for (const eng::Handle<FXController>& fx : pendingResultFX) {
        fx->deploy();
        fx->withdraw(true);
    }
    pendingResultFX.clear();
}

void DefaultEmissionController::addDamageController(const eng::Handle<ActionResultI>&,
                                                    const eng::Handle<FXController>& resultFX) {
    // A result without FX leaves no trace in the queue. If nothing else waits, the flush that
    // follows takes the miss branch.
    if (!resultFX) return;
    // Held here, and made a child only when it shows: a child still undeployed when this emission
    // is destroyed would be destroyed with it, before destroyCallback could show it.
    pendingResultFX.push_back(resultFX);
}

void DefaultEmissionController::flushResultFX() {
    // The queue holds only what came since the last flush. Two early results show together at the
    // keyframe; a third one arriving later triggers a flush of its own with just that one FX.
    if (pendingResultFX.empty()) {
        playMissTargetFX();
        return;
    }
    for (const eng::Handle<FXController>& fx : pendingResultFX) {
        addChild(fx, false);
        fx->deploy();
    }
    // Emptied so that neither a later flush nor destroyCallback deploys the same FX again.
    pendingResultFX.clear();
    playHitTargetFX();
}

// Builds everything up front and deploys nothing; start does that. The order matters: emissions
// are created after the animation's events are known, and the pending keyframes are set up after
// the emissions and the lock-on controller exist.
AbilityController::AbilityController(const eng::Handle<AttackAbilityCGO>& ability, const std::string& animationName,
                                     const eng::Handle<AnimationVariant>& animationVariant,
                                     const eng::Handle<AbilityFXContext>& context)
    : ability(ability), animationName(animationName), actor(context->getSource()) {
    performController = ability->createAnimationController(actor, animationName, animationVariant, context);
    this->animationVariant = animationVariant;

    // An empty lock-on animation name means the ability has no lock-on phase. The same test
    // decides in end whether a living actor's emissions are withdrawn.
    if (!ability->lockOnAnimation->name.empty()) {
        // The attachment of the first strike's keyframe becomes the point from which the lock-on
        // wedge is measured.
        const std::string keyframe = ability->getEmissionKeyframe(0, animationVariant);
        const AttachmentType attachment = ability->getAttachmentType(keyframe);
        const eng::Handle<AnimationVariant> lockVariant =
            ability->lockOnAnimation->createVariant(eng::dynamicHandleCast<BeingNode>(actor));
        // The controller gets a plain pointer to this object, not a handle, so the two do not keep
        // each other alive. lockOnFinished clears it.
        lockOnController = new LockOnController(this, eng::dynamicHandleCast<EntityNode>(actor),
                                                ability->lockOnAnimation->name, lockVariant, attachment, context,
                                                *ability);
        lockOnController->playMode = 2;
        lockOnController->setWrapMode(1, false);
    }

    performController->playMode = 2;
    const CharacterNode* character = dynamic_cast<const CharacterNode*>(actor.get());
    if (character && character->isCharacter() && animationName == "ability.secondary" &&
        character->getCharacterName() == "character.brannoch")
        performController->playMode = 1;

    // Two sets of keyframe FX go onto the same controller: those of the perform animation and
    // those of the ability itself.
    performController->addKeyframeFX(ability->performAnimation->fxs);
    performController->addKeyframeFX(ability->fxs);

    if (animationVariant && animationVariant->state) performController->setWrapMode(animationVariant->state->wrapMode, true);

    // Collects the keyframes that can fire in this use. Without a variant or its state, only the
    // start and end names remain.
    std::vector<std::string> available;
    if (animationVariant && animationVariant->state) {
        std::vector<eng::KeyframeEvent> events;
        animationVariant->state->collectEvents(events);
        for (const eng::KeyframeEvent& event : events) available.push_back(event.name);
    }
    available.push_back(AbilityNames::Start);
    available.push_back(AbilityNames::End);

    AbstractKeyframeFXController::ControllerTable children;
    for (const std::string& keyframe : ability->emissionKeyframes) {
        // An emission on a keyframe the animation lacks would never be deployed, so it is not
        // created. With events "hit1" and "hit2" and configured keyframes "hit1" and "hit3", only
        // "hit1" gets an emission.
        if (std::find(available.begin(), available.end(), keyframe) == available.end()) continue;
        try {
            const eng::Handle<EmissionController> emission =
                ability->createEmissionController(animationVariant, keyframe, context);
            // The ability may supply no emission for a keyframe; it is then left out of both
            // tables.
            if (!emission) continue;
            emissions.insert(std::make_pair(keyframe, emission));
            children.insert(std::make_pair(keyframe, eng::Handle<FXController>(emission)));
        } catch (const BuilderFailure& failure) {
            // A failed build costs only this keyframe's emission; the loop goes on with the next
            // one.
            ENG_LOG_WARN(abilityLogger, "BuilderFailure\n%s", failure);
        }
    }
    // Fallback when no configured keyframe matched or every build failed: one emission at the
    // start, so that the use can still show results. If this fails too, the table stays empty and
    // addResult deploys result FX directly.
    if (emissions.empty()) {
        try {
            const eng::Handle<EmissionController> emission =
                ability->createEmissionController(animationVariant, AbilityNames::Start, context);
            if (emission) {
                emissions.insert(std::make_pair(std::string(AbilityNames::Start), emission));
                children.insert(std::make_pair(std::string(AbilityNames::Start), eng::Handle<FXController>(emission)));
            }
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(abilityLogger, "BuilderFailure\n%s", failure);
        }
    }
    // From here the perform controller holds the same emission objects as the emissions table: it
    // reaches them by keyframe, while this class uses them to deliver results and withdraw them.
    performController->addKeyframeChildren(children);

    // Without a lock-on the perform controller expects its variant's own keyframes; with one it
    // expects the fixed names and every emission's keyframe, so that no emission is left out when
    // the perform phase is cut short.
    if (!lockOnController) {
        performController->initPendingKeyframes();
    } else {
        for (const char* name : {AbilityNames::Begin, AbilityNames::End, AbilityNames::Start, AbilityNames::Finish})
            performController->appendPendingKeyframe(name);
        if (animationVariant)
            for (const auto& entry : emissions) performController->appendPendingKeyframe(entry.first);
    }
}

AbilityController::~AbilityController() {}

// With a lock-on, the perform controller stays undeployed here; lockOnFinished deploys it if the
// target was locked.
void AbilityController::start() {
    if (lockOnController)
        lockOnController->deploy();
    else if (performController)
        performController->deploy();
}

void AbilityController::lockOnFinished(bool lockedOn) {
    // Holds a reference to this object for the length of the call, as the calls below may make
    // others let go of it.
    const eng::Handle<AbilityController> keep(this);
    // Cut before the handle is released, so that the lock-on controller cannot report a second
    // time.
    if (lockOnController) lockOnController->owner = nullptr;
    lockOnController = eng::Handle<LockOnController>();
    if (lockedOn) {
        // The perform controller is already null when this is reached from cancel, so a lock held
        // at that moment does not start the perform phase.
        if (performController) performController->deploy();
    } else {
        end();
    }
}

// Shared path of action and feedback results; the functor makes the one call that differs.
// Wherever no emission can take the result, its FX is deployed directly, so that it still shows.
// The FX may be null.
template <class R, class Add>
void AbilityController::addResult(const eng::Handle<R>& result, const eng::Handle<FXController>& resultFX,
                                  const char* label, Add add) {
    if (isDone()) {
        if (resultFX) resultFX->deploy();
        return;
    }
    // The strike number picks the keyframe, so the second strike of an attack can wait for a
    // different moment than the first.
    const std::string keyframe = ability->getEmissionKeyframe(result->strikeNum, animationVariant);
    // The result is formatted as text only when debug logging is on.
    if (abilityLogger.isEnabled(eng::LEVEL_DEBUG))
        ENG_LOG_DEBUG(abilityLogger, "%s: keyframe=%s result=[%s]", label, keyframe, formatActionResult(result));
    const auto range = emissions.equal_range(keyframe);
    if (range.first == range.second) {
        ENG_LOG_ERROR(abilityLogger, "Ability %s has no emission for keyframe %s ", ability, keyframe);
        if (resultFX) resultFX->deploy();
        return;
    }
    // Several emissions can share one keyframe; each that still lives receives the result.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->isDestroyed()) {
            ENG_LOG_ERROR(abilityLogger, "Ability %s emission controller already destroyed ", ability);
            if (resultFX) resultFX->deploy();
        } else {
            add(*it->second);
        }
    }
}

void AbilityController::addActionResult(const eng::Handle<ActionResultI>& result,
                                        const eng::Handle<FXController>& resultFX) {
    addResult(result, resultFX, "addActionResult",
              [&](EmissionController& emission) { emission.addActionResult(result, resultFX); });
}

void AbilityController::addFeedbackResult(const eng::Handle<FeedbackResultI>& feedback,
                                          const eng::Handle<FXController>& resultFX) {
    addResult(feedback, resultFX, "addFeedbackResult",
              [&](EmissionController& emission) { emission.addFeedbackResult(feedback, resultFX); });
}

void AbilityController::keyframeHit(const eng::Handle<SceneSpatial>& entity,
                                    const eng::Handle<FXController>& controller) {
    // Goes to every emission whatever its keyframe; each decides for itself whether the hit
    // concerns it. DefaultEmissionController ignores it.
    for (const auto& entry : emissions) entry.second->keyframeHit(entity, controller);
}

// Default emissions always answer no, so only other kinds of emission can make this true.
bool AbilityController::hasPendingKeyframes() const {
    for (const auto& entry : emissions)
        if (entry.second->hasPendingKeyframe()) return true;
    return false;
}

bool AbilityController::isDone() const {
    // For an ongoing ability the perform animation running out does not finish the use; only end
    // does.
    if (ability->ongoing) return ended;
    // A null perform controller counts as done, which is the state cancel leaves behind.
    return ended || !performController || performController->isWithdrawn() || performController->isDestroyPending() ||
           performController->isDestroyed();
}

void AbilityController::end() {
    if (ended) return;
    // Set before the lock-on is withdrawn: its report without a lock calls end again, and that
    // inner call must return at once.
    ended = true;
    const eng::Handle<AbilityController> keep(this);
    if (lockOnController) {
        // Its withdrawal reports the lock through lockOnFinished at once.
        const eng::Handle<LockOnController> lockOn = lockOnController;
        // The local handle is needed because lockOnFinished clears the member while this call is
        // still running.
        lockOn->withdraw(true);
    }
    const BeingNode* being = dynamic_cast<const BeingNode*>(actor.get());
    // An actor that is not a being has no life to ask about, so it counts as alive until it is
    // destroyed.
    const bool alive = being ? being->isAlive() : (actor && !actor->isDestroyed());
    // A living actor's emissions run on after the end, so hits still to come can show. They are
    // withdrawn when the actor is dead or gone, or when the ability has a lock-on.
    if (alive && ability->lockOnAnimation->name.empty()) return;
    for (const auto& entry : emissions) entry.second->withdraw(true);
}

void AbilityController::cancel() {
    // The handle is cleared further down, so a second cancel does nothing.
    if (!performController) return;
    const eng::Handle<AbilityController> keep(this);
    // Emissions that withdraw by themselves are left to finish; the others are withdrawn now.
    for (const auto& entry : emissions)
        if (!entry.second->isSelfWithdrawing()) entry.second->withdraw(true);
    // Emptied before the lock-on is withdrawn, so that the end it may trigger finds no emission
    // and does not withdraw the self-withdrawing ones.
    emissions.clear();
    const eng::Handle<AnimationFXController> perform = performController;
    // Cleared before either withdrawal, so that code called back from them sees the use as having
    // no perform phase.
    performController = eng::Handle<AnimationFXController>();
    perform->withdraw(true);
    if (lockOnController) {
        // Its withdrawal reports to lockOnFinished, which releases it.
        const eng::Handle<LockOnController> lockOn = lockOnController;
        lockOn->withdraw(true);
        // Needed when the manager is shutting down: the lock-on controller then reports nothing,
        // and lockOnFinished has not cleared the handle.
        lockOnController = eng::Handle<LockOnController>();
    }
    // Cancelling a teleport ability of the main character also asks that character to stop.
    if (actor && actor->isMainCharacter() && ability->teleport) {
        const eng::Handle<MainCharacterNode> main = actor->getLevelScene()->getMainCharacter();
        if (main) main->stopRequested = true;
    }
}

} // namespace GameClient

using namespace GameClient;

// Copies the lock settings out of the ability. Angular speed and acceleration are configured in
// degrees and kept in radians: 180 degrees per second becomes about 3.14.
LockOnController::LockOnController(AbilityController* owner, const eng::Handle<EntityNode>& actor,
                                   const std::string& name, const eng::Handle<AnimationVariant>& variant,
                                   const AttachmentType& attachment, const eng::Handle<AbilityFXContext>& context,
                                   const AttackAbilityCGO& ability)
    : AnimationFXController(actor, name, variant, attachment, context, 0.0f),
      owner(owner),
      actor(actor),
      target(context->getTarget()),
      lockAttachment(attachment),
      initialDuration(ability.lockOnInitialDuration),
      lockDuration(ability.lockOnDuration),
      timeout(ability.lockOnTimeout),
      cancelOnDash(ability.lockOnCancelOnDash),
      maxAngularSpeed(ability.lockOnAngularVelocity * eng::TWO_PI / 360.0f),
      angularAcceleration(ability.lockOnAngularAcceleration * eng::TWO_PI / 360.0f),
      width(ability.lockOnWidth),
      range(ability.range) {
    // Makes the lifetime run on a timer; deployCallback starts it afresh, and reaching a lock
    // replaces it.
    setWithdrawType(WithdrawType::createTime(timeout));
}

LockOnController::~LockOnController() {}

FXUpdateResult LockOnController::updateTime(float dt) {
    FXUpdateResult result;
    // Time running out comes first. lockedOn keeps its value, and withdrawCallback passes it on:
    // true after a held lock, false after a time-out.
    if (countDownTimeToLive(dt, result)) return result;
    // Turning comes before the window test, so the test uses the heading reached in this frame.
    turnTowardTarget(dt);
    if (lockedOn) {
        // A target that dashes away breaks a held lock: the use ends without its perform phase.
        const BeingNode* being = dynamic_cast<const BeingNode*>(target.get());
        if (cancelOnDash && being && being->isDashing()) {
            // Must be cleared before the withdrawal, as this flag is what the owner is told.
            lockedOn = false;
            setTimeToLive(0.0f);
            return FXUpdateResult::Withdraw;
        }
        return FXUpdateResult::Keep;
    }
    // The time in the window has to be unbroken: a single frame with the target outside or hidden
    // starts the count again.
    if (isTargetInWindow())
        timeInWindow += dt;
    else
        timeInWindow = 0.0f;
    // Strictly greater: with an initial duration of 0.25 s and frames of 0.1 s, the count goes
    // 0.1, 0.2, 0.3 and the lock holds on the third frame.
    if (timeInWindow > initialDuration) {
        lockedOn = true;
        keyframeHit("lockedOn");
        // Replaces what was left of the time-out. With a time-out of 3 s, a lock after 1 s and a
        // lock duration of 0.5 s, the phase lasts about 1.5 s.
        setTimeToLive(lockDuration);
    }
    return FXUpdateResult::Keep;
}

void LockOnController::turnTowardTarget(float dt) {
    // A character on the move faces where it goes; the lock turns it only while it stands.
    if (actor && actor->isCharacter()) {
        const BeingNode* being = dynamic_cast<const BeingNode*>(actor.get());
        const eng::Handle<MovementController>& movement =
            being ? being->getMovementController() : eng::Handle<MovementController>();
        if (movement && !movement->finished) return;
    }
    if (!target || !actor || !actor->getSpatial()) return;
    const glm::vec3 targetPosition = target->getWorldPosition();
    const glm::vec3 actorPosition = actor->getSpatial()->getTranslation();
    // Angles are measured from +z toward +x: a target straight along +z gives 0, one along +x
    // gives a quarter turn. The facing below uses the same convention, so the two can be
    // subtracted.
    const float targetAngle = std::atan2(targetPosition.x - actorPosition.x, targetPosition.z - actorPosition.z);
    float heading = targetAngle;
    // Until the lock holds, the turn is limited by speed and acceleration. Afterwards the actor
    // faces the target exactly in every frame.
    if (!lockedOn) {
        const glm::vec3 forward = actor->getSpatial()->getRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        const float facing = std::atan2(forward.x, forward.z);
        float diff = targetAngle - facing;
        // Into the half turn around the current turning direction, so that a turn under way is
        // not reversed for a target just behind.
        const float s = signOf(angularSpeed);
        // While turning in the positive direction the difference is kept between -135 and 225
        // degrees. A target at -170 becomes 190, so the turn carries on instead of reversing.
        // Without a turn the limits are -180 and 180.
        if (diff > s * QuarterPi + Pi)
            diff -= eng::TWO_PI;
        else if (diff < s * QuarterPi - Pi)
            diff += eng::TWO_PI;
        float d;
        if (std::fabs(angularSpeed) <= 0.00001f) {
            d = 1.0f;
        } else if (signOf(diff) != signOf(angularSpeed)) {
            // Turning away from the target: brake at full acceleration.
            d = -signOf(angularSpeed);
        } else if (std::fabs(diff / angularSpeed * angularAcceleration) > std::fabs(angularSpeed)) {
            // Far enough away to keep speeding up. With speed 2 and acceleration 4, a difference
            // of 1.5 gives 1.5 / 2 * 4 = 3, more than 2.
            d = signOf(angularSpeed);
        } else {
            // Close enough to brake, in proportion to the speed and at most at full acceleration.
            // With speed 2, acceleration 4 and a difference of 0.8, the test gives 1.6, so r is
            // -0.5 and a frame of 0.1 s lowers the speed to 1.8.
            const float r = -(angularSpeed / angularAcceleration);
            d = std::fabs(r) <= 1.0f ? r : signOf(r);
        }
        float newSpeed = angularAcceleration * d * dt + angularSpeed;
        if (std::fabs(newSpeed) > maxAngularSpeed) newSpeed = signOf(newSpeed) * maxAngularSpeed;
        // Uses the mean of the old and new speeds over the frame: going from 1 to 2 radians per
        // second in 0.1 s turns the actor by 0.15 radians.
        heading = facing + (angularSpeed + newSpeed) * dt * 0.5f;
        angularSpeed = newSpeed;
    }
    // Without blending: the heading is both the current and the aimed one, so that the
    // orientation controller turns on from here, not from the angle it last knew.
    const DynamicEntityNode* dynamic = dynamic_cast<const DynamicEntityNode*>(actor.get());
    if (dynamic && dynamic->getOrientationController()) dynamic->getOrientationController()->orient(heading, heading, 0.0f);
}

bool LockOnController::isTargetInWindow() const {
    EntityNode* targetEntity = dynamic_cast<EntityNode*>(target.get());
    // A target that is not an entity can never be locked; the phase then runs into its time-out.
    if (!targetEntity || !actor->getSpatial()) return false;
    eng::EngTransform origin;
    glm::vec3 position = actor->getWorldPosition();
    // The wedge starts at the weapon's attachment when the actor has one, else at the actor's own
    // position.
    if (actor->getAttachmentTransform(lockAttachment, origin)) position = origin.translation;
    const glm::vec3 forward = actor->getSpatial()->getWorldRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec2 facing(forward.x, forward.z);
    // A forward vector pointing straight up or down has no direction on the ground and cannot be
    // normalised.
    if (glm::length(facing) <= 0.0f) return false;
    facing = glm::normalize(facing);
    // The general aiming helpers are run with the target as the only candidate, so any entry that
    // survives both is the target itself.
    std::vector<eng::Handle<EntityNode> > candidates(1, eng::Handle<EntityNode>(targetEntity));
    GameClient::Aiming::CandidateList inWedge;
    GameClient::Aiming::gatherWedge(glm::vec2(position.x, position.z), facing, range, width, width, candidates, inWedge);
    std::vector<eng::Handle<EntityNode> > visible;
    // The sight check starts one unit above the wedge's origin.
    GameClient::Aiming::selectClosest(actor->getLevelScene().get(), position + glm::vec3(0.0f, 1.0f, 0.0f), inWedge,
                                      1, false, visible);
    return !visible.empty();
}

void LockOnController::deployCallback() {
    AnimationFXController::deployCallback();
    // Counts the time-out from the deployment, not from the construction of the controller.
    setTimeToLive(timeout);
}

void LockOnController::withdrawCallback() {
    AnimationFXController::withdrawCallback();
    FXControllerManager* manager = getManager();
    // The owner is null once it has been told, and nothing is reported during a shutdown, so that
    // no perform phase starts then.
    if (owner && !(manager && manager->isShuttingDown())) owner->lockOnFinished(lockedOn);
}
