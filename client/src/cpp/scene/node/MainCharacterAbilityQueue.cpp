// The main character's predicted abilities: each use starts at once and waits, in order, for the
// server's answer. No identifier is compared: the oldest waiting controller takes the next answer
// of its kind (ordinary or immediate), so a prediction pairs with its answer by order alone.
// Answered controllers play on and are retired once a frame when done.
#include "scene/node/MainCharacterNode.h"

#include "cgo/AnimationVariant.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelFacade.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include <eng/Logger>

namespace GameClient {

// MainCharacterNode.cpp's.
eng::Logger& mainCharacterNodeLog();

namespace {

eng::Logger& mainCharacterAbilityQueueLogger = mainCharacterNodeLog();

} // namespace

void MainCharacterNode::performAbility(const eng::Handle<AttackAbilityCGO>& ability,
                                       const eng::Handle<AnimationVariant>& animation,
                                       const eng::Handle<AbilityTarget>& abilityTarget, const glm::vec3& position,
                                       bool updating) {
    const eng::Handle<SceneSpatial> self(this);
    try {
        // Immediate abilities wait in their own queue and never touch currentAbilityController, so
        // an ability already running goes on beside them.
        if (ability->immediate) {
            const eng::Handle<AbilityController> controller =
                ability->createController(self, position, animation, abilityTarget);
            controller->start();
            immediateAbilities.push_back(controller);
            return;
        }
        // Applies only when the same ongoing ability is already current. A different ability, or
        // an ongoing one that is not current, falls through to the normal start below.
        if (updating && ability->ongoing && currentAbilityController &&
            currentAbilityController->getAbility() == ability) {
            ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "MainCharacterNode: performAbility - updating ability %s",
                          ability->name);
            // A continuous ability streams its own hits; the running controller goes on.
            if (ability->asContinuousAttackAbility()) return;
            const eng::Handle<AbilityController> controller =
                ability->createController(self, position, animation, abilityTarget);
            // The new controller becomes current but does not join waitingAbilities. The use
            // queued at the first start still stands for the whole ongoing ability, so one end
            // from the server still removes one entry.
            currentAbilityController = controller;
            controller->start();
            return;
        }
        ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "MainCharacterNode: performAbility %s", ability->name);
        // Ends the previous ability before the new one is created, so an ongoing one reports its
        // end first. Its controller stays in waitingAbilities, because the server's answer to it
        // is still to come.
        if (currentAbilityController) endAbility();
        const eng::Handle<AbilityController> controller =
            ability->createController(self, position, animation, abilityTarget);
        currentAbilityController = controller;
        controller->start();
        // Joins at the back, while answers are taken from the front. With A and then B performed,
        // the first ordinary answer goes to A even though B is now current.
        waitingAbilities.push_back(controller);
    } catch (const BuilderFailure& e) {
        ENG_LOG_WARN(mainCharacterAbilityQueueLogger, "failed to perform ability `%s': %s", ability, e.message());
    }
}

// Gives the one-based slot of the ability, with 0 meaning not found: the third entry, at i = 2,
// returns 3. The search stops after i = 254, so the largest result is 255 and the cast to uint8_t
// cannot wrap.
uint8_t MainCharacterNode::findAbilityIndex(const eng::Handle<AttackAbilityCGO>& ability) const {
    for (size_t i = 0; i < abilities.size() && i < 255; ++i)
        if (abilities[i] == ability) return static_cast<uint8_t>(i + 1);
    return 0;
}

void MainCharacterNode::actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                        const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                                        const glm::vec3& position, const eng::Handle<EntityNode>& target,
                                        const ActionResultIList& results, bool destroyActor) {
    (void)abilityTarget, (void)position, (void)target, (void)destroyActor;
    const eng::Handle<EntityNode> self(this);
    // Each kind is answered from its own queue, so an immediate answer that arrives while an
    // ordinary use waits does not take that use's controller.
    std::list<eng::Handle<AbilityController> >& queue = abilityCGO->immediate ? immediateAbilities : waitingAbilities;
    if (queue.empty()) {
        ENG_LOG_ERROR(mainCharacterAbilityQueueLogger, "actionPerformed: performed with no controller");
        // Without a controller to time them, the results are still played directly, so the hits
        // are not lost to view.
        playDamageForResults(levelScene, self, eng::Handle<EntityNode>(), abilityCGO, results);
        return;
    }
    ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "%s",
                  describeAbilityResults("actionPerformed", self, abilityCGO, results));
    // Only read here; the controller leaves the queue after the loop, once all results have been
    // handed over.
    const eng::Handle<AbilityController> controller = queue.front();

    // Holds the origin for splashes and starts as the hero, so a splash that comes before any
    // plain hit with an id starts from the hero. For the results plain A, splash B, splash C,
    // plain D, splash E, the origins are hero, A, A, hero, D.
    eng::Handle<EntityNode> currentTarget = self;
    for (const ActionResultIPtr& result : results) {
        const eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        eng::Handle<EntityNode> origin = self;
        // A splash starts from the entity the last plain hit found.
        if (hit && hit->splash) {
            origin = currentTarget;
        } else if (hit && !hit->id.empty()) {
            // Set before the confirm branch below, so a hit that needs confirming also becomes the
            // origin of the splashes after it.
            currentTarget = levelScene->findEntity(hit->id);
        }
        const bool splash = hit && hit->splash;
        // A hit that needs confirming is not added to the controller as an action result. It is
        // wrapped with its damage effect, keyframe and controller, and handed to the level scene
        // instead.
        if (hit && hit->needHitConfirm) {
            const eng::Handle<BeingNode> being(levelScene->findBeing(hit->id));
            if (!being) {
                ENG_LOG_ERROR(mainCharacterAbilityQueueLogger, "No entity found for id %s for hit result", hit->id);
                // Skips this result only; the later ones are still handled and the controller
                // still leaves its queue as usual.
                continue;
            }
            eng::Handle<AnimationVariant> animation;
            if (animationController && abilityCGO->performAnimation)
                animation = animationController->getAnimation(abilityCGO->performAnimation->name, variant);
            // The animation handle is still empty here if there is no animation controller or the
            // ability has no perform animation, so getEmissionKeyframe has to cope with an empty
            // one.
            const std::string keyframe = abilityCGO->getEmissionKeyframe(hit->strikeNum, animation);
            const eng::Handle<FXController> damage =
                playAbilityDamage(levelScene, origin, eng::Handle<EntityNode>(), abilityCGO, splash, true, result);
            const eng::Handle<SelfHitConfirm> confirm(
                new SelfHitConfirm(hit->resultId, being, result, damage, keyframe, controller));
            levelScene->addHitConfirm(confirm);
            // Confirms for the hero are also kept by result id, so that retireFinishedAbilities
            // can flush them when the ability finishes. A repeated id replaces the earlier entry
            // in this map.
            if (being->isMainCharacter()) selfHitConfirms[hit->resultId] = confirm;
            continue;
        }
        const eng::Handle<FXController> damage =
            playAbilityDamage(levelScene, origin, eng::Handle<EntityNode>(), abilityCGO, splash, true, result);
        if (const eng::Handle<FeedbackResultI> feedback = eng::dynamicHandleCast<FeedbackResultI>(result)) {
            // Feedback is attached only when there is a damage effect to go with it, and it never
            // reaches addActionResult. Other results are added below even if their effect handle
            // is empty.
            if (damage) controller->addFeedbackResult(feedback, damage);
            continue;
        }
        controller->addActionResult(result, damage);
    }

    // Tested before ongoing, so an ability that is both immediate and ongoing leaves its queue
    // with this first answer.
    if (abilityCGO->immediate) {
        immediateAbilities.pop_front();
        activeAbilities.push_back(controller);
        ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "answering immediate ability: %d waiting response (%d active)",
                      static_cast<int>(immediateAbilities.size()), static_cast<int>(activeAbilities.size()));
    } else if (!abilityCGO->ongoing) {
        waitingAbilities.pop_front();
        activeAbilities.push_back(controller);
        ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "answering ability: %d waiting response (%d active)",
                      static_cast<int>(waitingAbilities.size()), static_cast<int>(activeAbilities.size()));
    }
    // An ongoing ability stays first in line: its results and its end arrive later.
}

// Adds results to an ability in progress without moving its controller between queues. Unlike
// actionPerformed it has no separate path for confirms or feedback: every result goes to
// addActionResult.
void MainCharacterNode::updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                      const eng::Handle<AbilityTarget>& abilityTarget,
                                      const ActionResultIList& results) {
    (void)abilityTarget;
    const eng::Handle<EntityNode> self(this);
    if (waitingAbilities.empty()) {
        playDamageForResults(levelScene, self, eng::Handle<EntityNode>(), abilityCGO, results);
        return;
    }
    ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "%s",
                  describeAbilityResults("updateAbility", self, abilityCGO, results));
    // The controller stays in front, so repeated updates reach the same one until
    // endOngoingAbility removes it.
    const eng::Handle<AbilityController> controller = waitingAbilities.front();
    eng::Handle<EntityNode> currentTarget = self;
    for (const ActionResultIPtr& result : results) {
        const eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        eng::Handle<EntityNode> origin = self;
        // Same splash rule as in actionPerformed, but the remembered target starts afresh with
        // each call, so a splash cannot refer to a plain hit from an earlier update.
        if (hit && hit->splash) origin = currentTarget;
        else if (hit && !hit->id.empty()) currentTarget = levelScene->findEntity(hit->id);
        const eng::Handle<FXController> damage = playAbilityDamage(
            levelScene, origin, eng::Handle<EntityNode>(), abilityCGO, hit && hit->splash, true, result);
        controller->addActionResult(result, damage);
    }
}

// Handles the server's end of an ongoing ability, the step that actionPerformed leaves open by
// keeping the controller in front.
void MainCharacterNode::endOngoingAbility() {
    // The server may end an ability whose use this client never queued (one started before a
    // swap or a resurrection cleared the queue): nothing waits, so nothing is moved.
    if (waitingAbilities.empty()) {
        ENG_LOG_WARN(mainCharacterAbilityQueueLogger, "%s: endOngoingAbility with no ability waiting", getName());
        return;
    }
    const eng::Handle<AbilityController> controller = waitingAbilities.front();
    // If the hero stopped first, endAbility has already called end on this controller, so this may
    // be the second call.
    controller->end();
    waitingAbilities.pop_front();
    // From here retireFinishedAbilities takes over and drops the controller once it is done.
    activeAbilities.push_back(controller);
    ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "answering ability: %d waiting response (%d active)",
                  static_cast<int>(waitingAbilities.size()), static_cast<int>(activeAbilities.size()));
}

// Ends the current ability locally. Neither waitingAbilities nor activeAbilities changes here,
// since their entries move only with the server's answers and with retirement.
void MainCharacterNode::endAbility() {
    if (currentAbilityController) {
        const eng::Handle<AbilityController> controller = currentAbilityController;
        const eng::Handle<AttackAbilityCGO>& ability = controller->getAbility();
        if (ability && ability->ongoing) {
            const uint8_t index = findAbilityIndex(ability);
            ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "endOngoingAbility: %d", static_cast<int>(index));
            // Only ongoing abilities report their end. Without a level scene or facade the report
            // is skipped, but the controller is still ended locally.
            if (levelScene && levelScene->levelFacade) levelScene->levelFacade->endOngoingAbility(index);
        }
        controller->end();
        currentAbilityController = eng::Handle<AbilityController>();
    }
    // Runs even when no ability is current, so the base class state and moveRunning are reset on
    // every call.
    CharacterNode::endAbility();
    moveRunning = false;
}

void MainCharacterNode::retireFinishedAbilities() {
    while (!activeAbilities.empty()) {
        const eng::Handle<AbilityController> front = activeAbilities.front();
        // Retires strictly from the front: with A done, B still playing and C done, only A goes
        // now, and C stays until B has finished.
        if (!front->isDone()) return;
        if (front == currentAbilityController) {
            // Hits on the hero itself that never reached their keyframe answer now.
            std::map<std::string, eng::Handle<SelfHitConfirm> > confirms;
            // Empties the member before flushing, so a flush that changes selfHitConfirms cannot
            // disturb the loop over the local map.
            confirms.swap(selfHitConfirms);
            for (const auto& entry : confirms) entry.second->flush();
            const eng::Handle<AttackAbilityCGO>& ability = currentAbilityController->getAbility();
            // An ongoing ability stays current even though its controller is done, which leaves
            // the clearing, and the report to the server, to endAbility.
            if (!ability || !ability->ongoing) {
                currentAbilityController->end();
                currentAbilityController = eng::Handle<AbilityController>();
            }
            moveRunning = false;
        }
        // Called on every retired controller, including one that was just ended above and one that
        // is no longer current.
        front->cancel();
        activeAbilities.pop_front();
        ENG_LOG_DEBUG(mainCharacterAbilityQueueLogger, "popping ability: %d left (%d waiting server)",
                      static_cast<int>(activeAbilities.size()), static_cast<int>(waitingAbilities.size()));
    }
}

} // namespace GameClient
