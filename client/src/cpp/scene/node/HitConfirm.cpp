/*
 * Settles whether a reported hit on a being lands, and plays or drops the damage effect that
 * belongs to it. Control runs two ways: strike and flush judge the hit on the client and send the
 * verdict with the target's health through HitConfirm::answer, while apply takes a verdict and a
 * health value from its caller and shows them. Where an ability controller is known, the result
 * and its effect are handed to it; otherwise the effect is mostly deployed directly. The
 * controller therefore has to be set before strike or apply for the hit to go through the ability.
 */
#include "scene/node/HitConfirm.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "client/Aiming.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger hitConfirmLogger("com.corvane.client.scene.node.HitConfirm", __FILE__);

// Null when the target is in no scene; the callers pass it on or test it before use.
Level* hitConfirmLevel(const eng::Handle<BeingNode>& target) {
    const eng::Handle<LevelScene>& scene = target->getLevelScene();
    return scene ? scene->getLevel() : nullptr;
}

// What keeps any hit off the player's hero: protection after a respawn and a failed level.
bool hitConfirmHeroExposed(const MainCharacterNode* hero, const Level* level) {
    // A null hero or a null level just skips its own test, so a target that is not the player's
    // character is held back only by a failed level.
    if (hero && hero->respawnProtection > 0.0f) return false;
    return !(level && level->levelFailed);
}

// What keeps an ability's hit off its target: a resurrection that waits, a swap that waits or
// runs, a teleport or an airlock.
bool hitConfirmTargetShielded(const BeingNode& target) {
    // One of the four states is enough to turn the strike into a miss.
    return target.isResurrectionPending() || target.isAbilityStartBlocked() || target.teleporting ||
           target.airlockPending;
}
} // namespace

// Cancelling drops the effect without calling answer, so no verdict is sent from here.
void HitConfirm::cancel() {
    if (damageEffect) damageEffect->destroy();
}

void SelfHitConfirm::cancel() {
    HitConfirm::cancel();
    if (controller) controller->cancel();
}

// The controller is empty until setStrike has run; a confirmation cancelled before that only loses
// its effect.
void MainCharacterHitConfirm::cancel() {
    HitConfirm::cancel();
    if (controller) controller->cancel();
}

void CharacterHitConfirm::cancel() {
    HitConfirm::cancel();
    if (controller) controller->cancel();
}

// Nothing is sent when the target has no scene, the scene is being destroyed or it has no level
// facade. The health is cut to a whole number, so 57.9 is reported as 57.
void HitConfirm::answer(const eng::Handle<BeingNode>& target, const std::string& resultId, bool hit) {
    const eng::Handle<LevelScene>& scene = target->getLevelScene();
    if (!scene || scene->isDestroying() || !scene->levelFacade) return;
    scene->levelFacade->confirmResultHit(resultId, hit, static_cast<int32_t>(target->getHealth()));
}

DelayedHitConfirm::DelayedHitConfirm(const std::string& resultId, const eng::Handle<BeingNode>& target,
                                     const eng::Handle<HitResultI>& result,
                                     const eng::Handle<FXController>& damageEffect, const glm::vec3& point,
                                     float radius)
    : resultId(resultId), target(target), result(result), point(point), radius(radius) {
    // damageEffect is a member of the base class, which this constructor's initialiser list cannot
    // set, and the parameter hides its name; hence the assignment through this.
    this->damageEffect = damageEffect;
}

// Without a damage effect, or while the target's ability start is blocked, the verdict stays a
// miss. An answer goes out in either case, so each strike is reported.
void DelayedHitConfirm::strike() {
    bool hit = false;
    if (damageEffect && !target->isAbilityStartBlocked()) {
        // Null for a target other than the player's character, which then skips the respawn
        // protection test.
        const MainCharacterNode* hero = dynamic_cast<const MainCharacterNode*>(target.get());
        if (hitConfirmHeroExposed(hero, hitConfirmLevel(target))) {
            // Strictly inside, measured on the ground plane: a radius of 0 never hits.
            const glm::vec3 at = target->getWorldPosition();
            // Height is ignored and squares are compared. With a radius of 3, an offset of (2, 2)
            // gives 8 < 9 and hits, while (3, 0) gives 9 and misses.
            const float dx = at.x - point.x, dz = at.z - point.z;
            hit = radius * radius > dx * dx + dz * dz;
        }
    }
    if (damageEffect) {
        if (hit)
            damageEffect->deploy();
        else
            damageEffect->destroy();
    }
    ENG_LOG_DEBUG(hitConfirmLogger, "DelayedHitConfirm: resultId=%s hit: %d current health=%.2f", resultId, hit ? 1 : 0,
                  target->getHealth());
    answer(target, resultId, hit);
}

// The main character is left alone here, as its hit is judged in strike. For others the health is
// taken over even on a miss, and passing false to setHealth keeps a rise from being shown as a
// heal.
void DelayedHitConfirm::apply(bool hit, int health) {
    if (target->isMainCharacter()) return;
    ENG_LOG_DEBUG(hitConfirmLogger, "DelayedHitConfirm: apply. resultId=%s hit=%d health=%d", resultId, hit ? 1 : 0, health);
    target->setHealth(static_cast<float>(health), false);
    if (hit && damageEffect) {
        ENG_LOG_DEBUG(hitConfirmLogger, "AbilityHitConfirm: setActionResult");
        damageEffect->deploy();
    }
}

MainCharacterHitConfirm::MainCharacterHitConfirm(const eng::Handle<HitResultI>& result,
                                                 const eng::Handle<FXController>& damageEffect,
                                                 const eng::Handle<EntityNode>& source,
                                                 const eng::Handle<BeingNode>& target,
                                                 const eng::Handle<AttackAbilityCGO>& ability)
    : result(result), source(source), target(target), ability(ability) {
    this->damageEffect = damageEffect;
    // The log line reads result and target without a test, so both must be set; source may be
    // empty.
    ENG_LOG_DEBUG(hitConfirmLogger, "MainCharacterHitConfirm: resultId: %s source=%s target=%s", result->resultId,
                  source ? source->getName() : std::string(), target->getName());
}

const std::string& MainCharacterHitConfirm::getResultId() const { return result->resultId; }

// Judges the hit at the moment of the strike, in two ways. With a controller the hero must be
// inside the ability's area, taken from the data setStrike stored; without one there is no area to
// test, and only respawn protection or a failed level prevents the hit. A shielded target or a
// controller that has already ended makes it a miss before either test.
void MainCharacterHitConfirm::strike() {
    const MainCharacterNode* hero = dynamic_cast<const MainCharacterNode*>(target.get());
    bool hit = false;
    if (!hitConfirmTargetShielded(*target) && !(controller && controller->isEnded())) {
        if (controller) {
            // Where the attacker stands now, not where the strike was emitted: the hero dodges
            // by leaving the ability's area.
            const glm::vec3 origin = source ? source->getWorldPosition() : emissionPoint;
            hit = isMainCharacterHitByAbility(hitConfirmLevel(target), source, ability, origin, direction,
                                              target->getLevelScene().get());
        } else {
            hit = hitConfirmHeroExposed(hero, hitConfirmLevel(target));
        }
    }
    ENG_LOG_DEBUG(hitConfirmLogger, "MainCharacterHitConfirm: strike: resultId=%s hit=%d ", result->resultId, hit ? 1 : 0);
    if (hit) {
        // The controller takes over the result together with its effect, so the effect is deployed
        // here only when there is no controller.
        if (controller)
            controller->addActionResult(result, damageEffect);
        else if (damageEffect)
            damageEffect->deploy();
        // A hit with this flag also breaks off what the hero is doing: the player control's
        // ability state is reset first, then the hero's current ability is ended. A hero whose
        // alive flag is cleared is left as it is.
        if (result->trailingFlag && target->isAliveFlagSet()) {
            Level* level = hitConfirmLevel(target);
            if (level && level->playerControl) level->playerControl->resetAbilityState(true);
            target->endAbility();
        }
    } else if (damageEffect) {
        damageEffect->destroy();
    }
    // Sent last and for misses too, so the health in the answer is read after the effects of the
    // hit above have been started.
    sendHitConfirmation(hit);
}

void MainCharacterHitConfirm::sendHitConfirmation(bool hit) {
    ENG_LOG_DEBUG(hitConfirmLogger, "MainCharacterHitConfirm: resultId=%s keyframe=%s hit: %d current health=%.2f",
                  result->resultId, keyframe, hit ? 1 : 0, target->getHealth());
    answer(target, result->resultId, hit);
}

// Supplies what strike needs for its area test, so it has to come first. A later call replaces all
// the values, and strike uses the latest ones. The point serves only when there is no source to
// take a position from.
void MainCharacterHitConfirm::setStrike(const eng::Handle<AbilityController>& abilityController,
                                        const glm::vec3& point, const glm::vec3& attackDirection,
                                        const std::string& strikeKeyframe, bool pendingKeyframes) {
    if (controller != abilityController) controller = abilityController;
    emissionPoint = point;
    direction = attackDirection;
    keyframe = strikeKeyframe;
    pending = pendingKeyframes;
}

// Decides which way apply shows a hit, so it has to be called before apply to have an effect.
void CharacterHitConfirm::setController(const eng::Handle<AbilityController>& abilityController) {
    controller = abilityController;
}

CharacterHitConfirm::CharacterHitConfirm(const eng::Handle<HitResultI>& result,
                                         const eng::Handle<FXController>& damageEffect,
                                         const eng::Handle<EntityNode>& source, const eng::Handle<BeingNode>& target,
                                         const eng::Handle<AttackAbilityCGO>& ability)
    : result(result), source(source), target(target), ability(ability) {
    this->damageEffect = damageEffect;
    ENG_LOG_DEBUG(hitConfirmLogger, "CharacterHitConfirm: resultId: %s source=%s target=%s", result->resultId,
                  source ? source->getName() : std::string(), target->getName());
}

const std::string& CharacterHitConfirm::getResultId() const { return result->resultId; }

void CharacterHitConfirm::apply(bool hit, int health) {
    ENG_LOG_DEBUG(hitConfirmLogger, "CharacterHitConfirm: apply. resultId=%s hit=%d health=%d", result->resultId, hit ? 1 : 0,
                  health);
    // The health is set before the verdict is looked at, so a miss also brings it in line with the
    // reported value.
    target->setHealth(static_cast<float>(health), false);
    if (!hit) {
        if (damageEffect) damageEffect->destroy();
        return;
    }
    // A hit is shown in one of three ways: through the controller when both ability and controller
    // are known, from the ability and the result when there is no controller, and by deploying the
    // effect itself when there is no ability.
    if (ability && controller) {
        ENG_LOG_DEBUG(hitConfirmLogger, "CharacterHitConfirm: setActionResult");
        controller->addActionResult(result, damageEffect);
    } else if (ability) {
        ENG_LOG_DEBUG(hitConfirmLogger, "CharacterHitConfirm: deployDamage directly");
        // The source may be empty, in which case the target's scene is used to play the damage.
        playDamageForResult(source ? source->getLevelScene() : target->getLevelScene(), source,
                            eng::Handle<EntityNode>(), ability, result);
    } else if (damageEffect) {
        damageEffect->deploy();
    }
}

SelfHitConfirm::SelfHitConfirm(const std::string& resultId, const eng::Handle<BeingNode>& target,
                               const eng::Handle<ActionResultI>& result, const eng::Handle<FXController>& damageEffect,
                               const std::string& keyframe, const eng::Handle<AbilityController>& controller)
    : resultId(resultId), target(target), result(result), keyframe(keyframe), controller(controller) {
    this->damageEffect = damageEffect;
}

// Does nothing for the main character, whose result flush can hand to the controller; adding it
// here as well would give the controller the same result twice. For others a miss still updates
// the health but adds no result.
void SelfHitConfirm::apply(bool hit, int health) {
    if (target->isMainCharacter()) return;
    target->setHealth(static_cast<float>(health), false);
    if (!hit) return;
    ENG_LOG_DEBUG(hitConfirmLogger, "AbilityHitConfirm: setActionResult");
    if (controller) controller->addActionResult(result, damageEffect);
}

// The result goes to the controller before the verdict is formed and does not depend on it. The
// verdict, a miss while the target's ability start is blocked, only affects the answer that is
// sent.
void SelfHitConfirm::flush() {
    if (controller) controller->addActionResult(result, damageEffect);
    const bool hit = !target->isAbilityStartBlocked();
    ENG_LOG_DEBUG(hitConfirmLogger, "SelfHitConfirm: resultId=%s hit: %d keyframe=%s current health=%.2f", resultId,
                  hit ? 1 : 0, keyframe, target->getHealth());
    answer(target, resultId, hit);
}

} // namespace GameClient
