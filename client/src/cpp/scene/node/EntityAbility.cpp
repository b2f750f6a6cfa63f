/*
 * Carries one ability from its announced results to its end. The constructor sorts the results
 * into damage effects that wait for a controller and hit confirms that wait for a strike. build
 * then creates the controller and hands these over, deploy turns the actor and starts it, and
 * beginMove brings the actor to the ability's origin. Later results come through addResults. Open
 * hits on the main character sit in pendingConfirmations until strikeAtKeyframe, confirmHit or
 * cancel takes them out, so build has to run before deploy and beginMove.
 */
#include "scene/node/EntityAbility.h"
#include "scene/SceneLoggers.h"

#include "cgo/AnimationVariant.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/HitResultI.h"
#include "fx/FXController.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/BeingNode.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/AnimationState>
#include <eng/EngMath>
#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger& entityAbilityLogger = entityNodeLogger; // the class's one logger

// Answers a waiting hit on the main character when the keyframe FX controller that plays the
// strike deploys it, and as missed when it goes without having been deployed.
class EntityAbilityStrikeController : public FXController {
public:
    // The handle keeps the ability alive until this controller goes, so the answer can still reach
    // it through confirmHit.
    EntityAbilityStrikeController(const eng::Handle<LevelScene>& scene, const eng::Handle<EntityAbility>& ability,
                                  const std::string& resultId)
        : FXController(scene, std::string(), eng::Handle<WithdrawType>()), ability(ability), resultId(resultId) {}

    void deployCallback() override {
        ability->confirmHit(resultId, true);
        // Set before the time to live is cut to 0, so that destroyCallback doesn't report the same
        // hit as missed.
        struck = true;
        setTimeToLive(0.0f);
    }
    void destroyCallback() override {
        if (!struck) ability->confirmHit(resultId, false);
    }

    eng::Handle<EntityAbility> ability;
    std::string resultId;
    bool struck = false;
};

// The horizontal distance between two points.
float entityAbilityGroundDistance(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The time of the keyframe event in the animation's state, scaled to the ability's duration when
// that is above 0 and the clip has a length; 0 when the event is missing.
float entityAbilityKeyframeTime(const eng::Handle<AnimationVariant>& animation, const std::string& keyframe,
                                float duration) {
    if (!animation || !animation->state || keyframe.empty()) return 0.0f;
    float time = 0.0f;
    if (!animation->state->findEventTime(keyframe, time)) return 0.0f;
    // A clip of length 0 has nothing to scale against.
    const float length = animation->state->length;
    // An event at 0.6 in a clip of length 2, played over a duration of 1, happens at 0.6 * 1 / 2 =
    // 0.3.
    if (duration > 0.0f && length > 0.0f) return time * duration / length;
    return time;
}

// The unit vector from `from` to `to`; the raw difference when it has length 0.
glm::vec3 entityAbilityDirection(const glm::vec3& from, const glm::vec3& to) {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    // Dividing by a length of 0 would fill the vector with NaN.
    return length > 0.0f ? d / length : d;
}

} // namespace

EntityAbility::EntityAbility(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& actor,
                             const eng::Handle<EntityNode>& target, const eng::Handle<AttackAbilityCGO>& abilityCGO,
                             const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                             const glm::vec3& origin, const ActionResultIList& results, bool destroyActor)
    : levelScene(levelScene), actor(actor), target(target), abilityCGO(abilityCGO), abilityTarget(abilityTarget),
      origin(origin), variant(variant), destroyActor(destroyActor) {
    // Splash damage starts from the entity struck last by a direct hit, or from the actor before
    // there is one. For the results hit A, splash B, splash C, the first runs from the actor and
    // the other two from A, so the order of the list matters.
    eng::Handle<EntityNode> splashSource = actor;
    for (const ActionResultIPtr& result : results) {
        const eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        if (!hit) {
            const eng::Handle<FXController> effect =
                playAbilityDamage(levelScene, actor, target, abilityCGO, false, false, result);
            // No controller exists yet; the effect waits here until build passes it on or destroys
            // it.
            if (effect) pendingDamage.push_back(std::make_pair(result, effect));
            continue;
        }
        if (!hit->splash && !hit->id.empty()) splashSource = levelScene->findEntity(hit->id);
        const eng::Handle<BeingNode> being(levelScene->findBeing(hit->id));
        // Changes the caller's AbilityTarget object, so the controller made in build also gets the
        // beings that were hit.
        if (being && abilityTarget) abilityTarget->entities.push_back(being);
        const eng::Handle<EntityNode> source = hit->splash ? splashSource : actor;
        if (!hit->needHitConfirm) {
            const eng::Handle<FXController> effect =
                playAbilityDamage(levelScene, source, target, abilityCGO, hit->splash, false, result);
            if (effect) pendingDamage.push_back(std::make_pair(result, effect));
            continue;
        }
        // A confirmation needs the being it is about, so the result is dropped here, before an
        // effect is made for it.
        if (!being) {
            ENG_LOG_ERROR(entityAbilityLogger, "No entity found for id %s for hit result", hit->id);
            continue;
        }
        const eng::Handle<FXController> effect =
            playAbilityDamage(levelScene, source, target, abilityCGO, hit->splash, false, result);
        if (being->isMainCharacter()) {
            eng::Handle<MainCharacterHitConfirm> confirm(
                new MainCharacterHitConfirm(hit, effect, actor, being, abilityCGO));
            levelScene->addHitConfirm(confirm);
            // The map serves the later answer by result id, while mainCharacterConfirms lets build
            // set up each strike.
            pendingConfirmations.insert(std::make_pair(hit->resultId, confirm));
            mainCharacterConfirms.push_back(confirm);
        } else {
            eng::Handle<CharacterHitConfirm> confirm(new CharacterHitConfirm(hit, effect, actor, being, abilityCGO));
            levelScene->addHitConfirm(confirm);
            characterConfirms.push_back(confirm);
        }
    }
}

EntityAbility::~EntityAbility() = default;

// Picks the animation to perform. With a variant, a missing one gives an empty handle unless
// fallback is set. Without a variant, a character still gets the animation by name, while another
// actor gets one only with fallback. build asks with both flags set; addResults asks with neither,
// so a late result doesn't stop the actor.
eng::Handle<AnimationVariant> EntityAbility::chooseAnimation(bool fallback, bool stopActor) {
    AnimationController* animations = actor->getAnimationController().get();
    if (!animations || !abilityCGO) return eng::Handle<AnimationVariant>();
    std::string name = abilityCGO->performAnimation ? abilityCGO->performAnimation->name : std::string();
    if (actor->isCharacter()) {
        BeingNode* being = dynamic_cast<BeingNode*>(actor.get());
        // Comes before the isMoving test, so the primary animation is chosen from the state after
        // the stop.
        if (stopActor && being && !abilityCGO->runAndGun) being->stopMovement();
        if (name == AbilityNames::Primary && being) {
            if (!being->isMoving())
                name = AbilityNames::PrimaryIdle;
            else if (being->isWalkingBackwards())
                name = AbilityNames::PrimaryMoveBackwards;
            else
                name = AbilityNames::PrimaryMove;
        }
        if (!variant.empty()) {
            // Characters file their variants under the full name: variant "2" of "slash" is looked
            // up as "slash.2", where the branch for other actors asks for "2" alone.
            eng::Handle<AnimationVariant> found = animations->getAnimation(name, name + "." + variant);
            if (found || !fallback) return found;
        }
        return animations->findAnimation(name, true);
    }
    if (!variant.empty()) {
        eng::Handle<AnimationVariant> found = animations->getAnimation(name, variant);
        if (found || !fallback) return found;
    } else if (!fallback) {
        return eng::Handle<AnimationVariant>();
    }
    return animations->findAnimation(name, abilityCGO->randomAnimationOrder);
}

void EntityAbility::setUpStrike(const eng::Handle<MainCharacterHitConfirm>& confirm,
                                const eng::Handle<AnimationVariant>& animationVariant, bool pending) {
    const eng::Handle<HitResultI>& hit = confirm->getResult();
    const std::string keyframe = abilityCGO->getEmissionKeyframe(hit->strikeNum, animationVariant);
    // Without a target the origin doubles as the aim, and it is also the emission point when the
    // keyframe has no attachment.
    const glm::vec3 aim = abilityTarget ? abilityTarget->getTargetPoint() : origin;
    glm::vec3 emissionPoint = origin;
    eng::EngTransform local;
    const AnimationController* animations = actor->getAnimationController().get();
    if (animations &&
        animations->getAttachmentTransform(animationVariant, keyframe, abilityCGO->getAttachmentType(keyframe), local)) {
        // The keyframe's offset turned as the actor will face: from the origin toward the aim.
        const float yaw = std::atan2(aim.x - origin.x, aim.z - origin.z);
        // If the aim lies along +x from the origin, yaw is a quarter turn and a local offset of
        // (0, 1, 2) becomes (2, 1, 0). The actor's own transform isn't used, because it may not
        // have reached the origin yet.
        emissionPoint += glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * local.translation;
    }
    confirm->setStrike(controller, emissionPoint, entityAbilityDirection(emissionPoint, aim), keyframe, pending);
}

void EntityAbility::build() {
    animation = chooseAnimation(true, true);
    try {
        // For an ability aimed at the ground, a ray is dropped from 1000 above the last target
        // point, so (3, 5, 7) is probed from (3, 1005, 7) downwards. When it misses the navigation
        // grid, the target is used as it is.
        const RangedAttackAbilityCGO* ranged = abilityCGO->asRangedAttackAbility();
        glm::vec3 ground(0.0f);
        if (ranged && ranged->targetGround && abilityTarget && !abilityTarget->points.empty() &&
            levelScene->pickNavGrid(eng::Ray(abilityTarget->points.back() + glm::vec3(0.0f, 1000.0f, 0.0f),
                                             glm::vec3(0.0f, -1.0f, 0.0f)),
                                    ground)) {
            // A clone is changed, so that abilityTarget keeps its own points for the aim in deploy
            // and setUpStrike.
            eng::Handle<AbilityTarget> snapped = abilityTarget->clone();
            snapped->points.clear();
            snapped->points.push_back(ground);
            controller = abilityCGO->createController(actor, origin, animation, snapped);
        } else {
            controller = abilityCGO->createController(actor, origin, animation, abilityTarget);
        }
        // Decides who answers for a hit on the main character. With pending keyframes the
        // controller plays a strike controller, which calls confirmHit; without them the hit waits
        // for strikeAtKeyframe.
        const bool pending = controller->hasPendingKeyframes();
        for (const auto& entry : pendingDamage) controller->addActionResult(entry.first, entry.second);
        pendingDamage.clear();
        if (!actor->isCharacter()) {
            for (const eng::Handle<CharacterHitConfirm>& confirm : characterConfirms) confirm->setController(controller);
            for (const eng::Handle<MainCharacterHitConfirm>& confirm : mainCharacterConfirms) {
                setUpStrike(confirm, animation, pending);
                if (!pending) continue;
                controller->addActionResult(confirm->getResult(), confirm->getDamageEffect());
                eng::Handle<FXController> strike(new EntityAbilityStrikeController(
                    levelScene, eng::Handle<EntityAbility>(this), confirm->getResultId()));
                controller->keyframeHit(confirm->getTarget(), strike);
            }
        }
    } catch (const BuilderFailure& e) {
        ENG_LOG_WARN(entityAbilityLogger, "failed to perform ability `%s': %s", abilityCGO, e.message());
        // The ability goes on without a controller: deploy, end, cancel and addResults each test
        // for one.
        controller = nullptr;
    }
    // Damage prepared for a controller that never came is dropped unseen.
    for (const auto& entry : pendingDamage)
        if (entry.second) entry.second->destroy();
    pendingDamage.clear();

    const float duration = abilityCGO->performDuration;
    const std::string strikeKeyframe = abilityCGO->getEmissionKeyframe(0, animation);
    // The start keyframe stands for time 0 and needs no event in the clip. moveToOrigin uses this
    // time to pace the actor's approach.
    strikeTime = strikeKeyframe == AbilityNames::Start ? 0.0f
                                                       : entityAbilityKeyframeTime(animation, strikeKeyframe, duration);
    // Without an animation there is no event to start from: the move starts with the ability.
    moveStartTime = entityAbilityKeyframeTime(animation, abilityCGO->leapKeyframe, duration);
}

void EntityAbility::deploy() {
    // The actor is turned before the controller starts, so the controller finds it already facing
    // the aim.
    const glm::vec3 aim = abilityTarget ? abilityTarget->getTargetPoint() : origin;
    const glm::vec3 toward = aim - origin;
    // No aim (or an aim on the origin) gives no direction: the entity keeps facing as it does.
    if (abilityTarget && !abilityTarget->points.empty() && glm::length(toward) > 0.0f)
        actor->facingDirection = glm::normalize(toward);
    if (controller) controller->start();
}

// Starts the move at once, or leaves a countdown when the leap keyframe comes later in the
// animation. Answers whether the actor already stands on the origin, measured on the ground plane,
// so a difference in height alone doesn't count.
bool EntityAbility::beginMove() {
    if (moveStartTime > 0.0f)
        moveCountdown = moveStartTime;
    else
        moveToOrigin();
    return entityAbilityGroundDistance(actor->getSpatial()->getWorldTranslation(), origin) == 0.0f;
}

void EntityAbility::moveToOrigin() {
    const glm::vec3 from = actor->getSpatial()->getWorldTranslation();
    const float distance = entityAbilityGroundDistance(from, origin);
    float time = strikeTime;
    // A leap sets off only at its keyframe, so just the rest of the time up to the strike is left.
    // With the strike at 0.8, the leap at 0.3 and 6 to cover, the speed is 6 / 0.5 = 12, and the
    // actor arrives as it strikes.
    if (!abilityCGO->leapKeyframe.empty()) time -= moveStartTime;
    // With no time left before the strike there is nothing to divide by, so a fixed speed of 10 is
    // used; a teleport overrides either value.
    float speed = time > 0.0f ? distance / time : 10.0f;
    if (abilityCGO->teleport) speed = 1000.0f;
    if (distance > 0.0f) actor->moveFromTo(from, origin, speed, 3, false, true);
}

// Takes results that arrive once the ability is under way. They are sorted as in the constructor,
// but effects go straight to the controller and a hit on the main character is struck at once.
void EntityAbility::addResults(const ActionResultIList& results) {
    eng::Handle<EntityNode> splashSource = actor;
    for (const ActionResultIPtr& result : results) {
        const eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        eng::Handle<EntityNode> source = actor;
        eng::Handle<BeingNode> being;
        if (hit) {
            if (!hit->splash && !hit->id.empty()) splashSource = levelScene->findEntity(hit->id);
            being = levelScene->findBeing(hit->id);
            if (being && abilityTarget) abilityTarget->entities.push_back(being);
            if (hit->splash) source = splashSource;
        }
        if (!hit || !hit->needHitConfirm) {
            const eng::Handle<FXController> effect = playAbilityDamage(
                levelScene, source, target, abilityCGO, hit && hit->splash, false, result);
            // Without a controller nothing would take the effect over, so it is destroyed instead
            // of being kept in pendingDamage.
            if (effect && controller) controller->addActionResult(result, effect);
            else if (effect) effect->destroy();
            continue;
        }
        if (!being) {
            ENG_LOG_ERROR(entityAbilityLogger, "No entity found for id %s for hit result", hit->id);
            continue;
        }
        const eng::Handle<FXController> effect =
            playAbilityDamage(levelScene, source, target, abilityCGO, hit->splash, false, result);
        if (being->isMainCharacter()) {
            eng::Handle<MainCharacterHitConfirm> confirm(
                new MainCharacterHitConfirm(hit, effect, actor, being, abilityCGO));
            const eng::Handle<AnimationVariant> strikeAnimation = chooseAnimation(false, false);
            const std::string keyframe = abilityCGO->getEmissionKeyframe(hit->strikeNum, strikeAnimation);
            glm::vec3 emissionPoint = actor->getSpatial()->getWorldTranslation();
            eng::EngTransform local;
            const AnimationController* animations = actor->getAnimationController().get();
            if (animations && animations->getAttachmentTransform(strikeAnimation, keyframe,
                                                                 abilityCGO->getAttachmentType(keyframe), local)) {
                eng::EngTransform world = local;
                // The actor's present world transform places the keyframe's offset, whereas
                // setUpStrike works the place out ahead from the origin and the aim.
                world.preMultiply(actor->getSpatial()->getWorldTransform());
                emissionPoint = world.translation;
            }
            const glm::vec3 aim = abilityTarget ? abilityTarget->getTargetPoint() : origin;
            confirm->setStrike(controller, origin, entityAbilityDirection(emissionPoint, aim), keyframe,
                               controller && controller->hasPendingKeyframes());
            levelScene->addHitConfirm(confirm);
            // This confirm never enters pendingConfirmations, so neither strikeAtKeyframe nor
            // cancel will come across it.
            confirm->strike();
        } else {
            eng::Handle<CharacterHitConfirm> confirm(new CharacterHitConfirm(hit, effect, actor, being, abilityCGO));
            confirm->setController(controller);
            levelScene->addHitConfirm(confirm);
            characterConfirms.push_back(confirm);
        }
    }
}

// Strikes at most one waiting hit per call, the first whose keyframe matches; several hits on one
// keyframe need a call each.
void EntityAbility::strikeAtKeyframe(const std::string& keyframe) {
    for (auto it = pendingConfirmations.begin(); it != pendingConfirmations.end(); ++it) {
        const eng::Handle<MainCharacterHitConfirm> confirm = it->second;
        if (confirm->getKeyframe() != keyframe) continue;
        // The strike controller handed over in build answers for this one, so striking here would
        // answer it twice.
        if (confirm->getController() && confirm->getController()->hasPendingKeyframes()) continue;
        // Taken out before the strike, so nothing that strike sets off can find it again. The
        // local handle keeps the confirm alive, and the return means the erased iterator isn't
        // used any more.
        pendingConfirmations.erase(it);
        confirm->strike();
        return;
    }
}

void EntityAbility::confirmHit(const std::string& resultId, bool hit) {
    const auto it = pendingConfirmations.find(resultId);
    // An id that was already answered, or was never waiting, is ignored, so each waiting hit is
    // reported once.
    if (it == pendingConfirmations.end()) return;
    const eng::Handle<MainCharacterHitConfirm> confirm = it->second;
    pendingConfirmations.erase(it);
    confirm->sendHitConfirmation(hit);
}

// Lets the controller finish its own way and keeps the handle, unlike cancel, which gives the
// controller up and settles the open hits.
void EntityAbility::end() {
    if (!controller) return;
    ENG_LOG_DEBUG(entityAbilityLogger, "Cancel ability %s on %s", controller, abilityCGO);
    controller->end();
}

void EntityAbility::cancel() {
    if (controller) {
        ENG_LOG_DEBUG(entityAbilityLogger, "Destroying entity controller %s on %s", controller, actor);
        // The member is emptied before the call, so code reached from the controller's cancel sees
        // an ability without one, while the local handle keeps it alive. Any confirmHit this
        // brings about has changed the map before the loop below starts walking it.
        const eng::Handle<AbilityController> ending = controller;
        controller = nullptr;
        ending->cancel();
    }
    // Hits set up without pending keyframes have no strike controller to answer for them.
    for (auto it = pendingConfirmations.begin(); it != pendingConfirmations.end();) {
        // Left in place for its strike controller, which reports the hit as missed when it is
        // destroyed without having struck.
        if (it->second->isPending()) {
            ++it;
            continue;
        }
        const eng::Handle<MainCharacterHitConfirm> confirm = it->second;
        // Erasing moves the iterator on and drops the map's handle, so the confirm is held locally
        // until its answer is sent.
        it = pendingConfirmations.erase(it);
        confirm->sendHitConfirmation(false);
    }
    // Something is left here when cancel comes before build, since build empties the list itself.
    for (const auto& entry : pendingDamage)
        if (entry.second) entry.second->destroy();
    pendingDamage.clear();
}

} // namespace GameClient
