/*
 * Runs a scene entity's abilities, health and ride on moving ground, and gives it one target point
 * that attachments can refer to. Actions only queue an ability; updateTime, called with the
 * seconds passed, starts the front one when none is current, drives its delayed move and clears it
 * once its controller is done. Keyframes and further results go to the current ability alone. A
 * dead entity shows results directly instead of queueing. Health changes pass through one clamping
 * method that tells the listeners, and destroy releases the train and the abilities before the
 * base class.
 */
#include "scene/node/EntityNode.h"
#include "scene/SceneLoggers.h"

#include "cgo/EntityCGO.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelInstance.h"
#include "contract/AbilityTarget.h"
#include "contract/HitResultI.h"
#include "fx/SpatialFXController.h"
#include "resource/ResourceManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityAbility.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "ui/FloatingMessageText.h"

#include <eng/Format>
#include <eng/Logger>

#include <algorithm>
#include <sstream>

namespace GameClient {

eng::Logger entityNodeLogger("com.corvane.client.scene.node.EntityNode", __FILE__);

namespace {

const std::string ENTITY_TARGET_NAME = "Target";

bool namesEntityTarget(const AttachmentType& attachment) {
    return attachment.pointType == AttachmentType::Node && attachment.pointName == ENTITY_TARGET_NAME;
}

// A local "Target" point on the context's target stands for the entity's own target attachment.
bool substitutesEntityTarget(const AttachmentType& attachment) {
    return attachment.kind != AttachmentType::World && namesEntityTarget(attachment) &&
           attachment.parent == AttachmentType::Target;
}

} // namespace

// Starts alive with health and maxHealth both zero. Since applyHealth clamps to maxHealth, a
// health value takes effect only after maxHealth has been raised.
EntityNode::EntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                       const std::string& displayName, const std::string& shortName,
                       const eng::Handle<EntityCGO>& cgo, const eng::Handle<AnimationControllerBuilder>& builder)
    : SceneSpatial(levelScene, model, cgo, builder), displayName(displayName), shortName(shortName), alive(true),
      destroyPending(false), maxHealth(0.0f), health(0.0f), targetAttachment(AttachmentType::DEFAULT),
      entityCGO(cgo) {
    if (cgo) targetAttachment = cgo->getTargetLocation();
    // A target attachment that names "Target" itself would answer itself without end.
    if (namesEntityTarget(targetAttachment)) {
        ENG_LOG_WARN(entityNodeLogger, "%s: target attachment names `Target'; the default is used", name);
        targetAttachment = AttachmentType::DEFAULT;
    }
}

EntityNode::~EntityNode() {
    // Covers a node released without destroy(), which would otherwise leave its listener
    // registered on the train's spatial. After leaveTrain both handles are null and nothing
    // happens here.
    if (train && trainListener) train->getSpatial()->removeTransformListener(trainListener);
}

void EntityNode::destroy() {
    if (isDestroyed()) return;
    leaveTrain();
    if (currentAbility) {
        // The local handle keeps the ability alive during cancel, while the cleared member means
        // that anything cancel triggers on this node finds no current ability.
        const eng::Handle<EntityAbility> ability = currentAbility;
        currentAbility = nullptr;
        ability->cancel();
    }
    // Abilities that never started must be cancelled too: their constructor has already prepared
    // damage and registered confirmations that are still waiting.
    while (!abilityQueue.empty()) {
        currentAbility = abilityQueue.front();
        abilityQueue.pop_front();
        const eng::Handle<EntityAbility> ability = currentAbility;
        currentAbility = nullptr;
        ability->cancel();
    }
    SceneSpatial::destroy();
}

void EntityNode::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                              const eng::Handle<FXContext>& context) {
    SceneSpatial::fireKeyframe(keyframe, attachment, context, eng::Handle<SceneSpatial>(this));
}

void EntityNode::forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) {
    SceneSpatial::forwardKeyframe(kind, animationName, keyframeName);
    // Only kind 1 reaches the ability, and only after the base class has handled the keyframe. The
    // local handle keeps the ability alive should the strike lead to currentAbility being
    // replaced.
    if (kind == 1 && currentAbility) {
        const eng::Handle<EntityAbility> ability = currentAbility;
        ability->strikeAtKeyframe(keyframeName);
    }
}

// Answers with the target attachment's point rather than the model's origin, and falls back to the
// model when the attachment cannot be resolved. Code that needs the model's own position reads
// spatial directly.
glm::vec3 EntityNode::getWorldTranslation() const {
    eng::EngTransform out;
    if (getAttachmentTransform(targetAttachment, out)) return out.translation;
    return spatial->getWorldTranslation();
}

bool EntityNode::getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const {
    // The target attachment never names "Target" (the constructor sees to it), so this does not
    // come back here.
    if (namesEntityTarget(attachment)) {
        eng::EngTransform own;
        // Calls the base class, since the target attachment has to be resolved as an ordinary
        // point. The caller's offset is then applied within that point's transform. If this fails,
        // the look-up below tries "Target" as a plain node name.
        if (SceneSpatial::getAttachmentTransform(targetAttachment, own)) {
            out = attachment.offset;
            out.preMultiply(own);
            return true;
        }
    }
    return SceneSpatial::getAttachmentTransform(attachment, out);
}

bool EntityNode::attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController) {
    if (!substitutesEntityTarget(attachment)) return SceneSpatial::attach(attachment, child, fxController);
    AttachmentType target = targetAttachment;
    if (!attachment.offset.isIdentity()) {
        // Both offsets have to count: the caller's offset is placed inside the target attachment's
        // own. With an identity offset the copied attachment already holds the right one.
        eng::EngTransform offset = attachment.offset;
        offset.preMultiply(targetAttachment.offset);
        target.offset = offset;
    }
    return SceneSpatial::attach(target, child, fxController);
}

bool EntityNode::detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController) {
    if (!substitutesEntityTarget(attachment)) return SceneSpatial::detach(attachment, child, fxController);
    return SceneSpatial::detach(targetAttachment, child, fxController);
}

// --- abilities ---

void EntityNode::updateTime(float seconds) {
    // The immobilisation the current ability started runs out.
    if (immobilizeTimer > 0.0f) {
        immobilizeTimer -= seconds;
        // Each incImmobilize made below is matched by one decImmobilize, either here or when the
        // ability is cleared early. A timer above zero is the mark that one is still owed.
        if (immobilizeTimer <= 0.0f) {
            immobilizeTimer = 0.0f;
            decImmobilize();
        }
    }
    // A missing controller counts as done, so an ability whose build failed is cleared on the next
    // update instead of blocking the queue.
    if (currentAbility && (!currentAbility->getController() || currentAbility->getController()->isDone())) {
        ENG_LOG_DEBUG(entityNodeLogger, "clearing ability controller");
        if (immobilizeTimer > 0.0f) {
            immobilizeTimer = 0.0f;
            decImmobilize();
        }
        const eng::Handle<EntityAbility> finished = currentAbility;
        if (finished->destroyActor) destroyLater();
        currentAbility = nullptr;
        // Even a finished ability is cancelled, so that hits still waiting are answered and
        // unplayed damage is dropped. The next queued ability may start in this same update.
        finished->cancel();
    }
    if (!currentAbility && !abilityQueue.empty() && !isAbilityStartBlocked()) {
        currentAbility = abilityQueue.front();
        abilityQueue.pop_front();
        const eng::Handle<EntityAbility> ability = currentAbility;
        // The order matters: build reads the strike and move-start times that beginMove depends
        // on, and deploy then starts the animation.
        ability->build();
        if (alive) {
            if (!ignoresAbilityImmobilize()) {
                const bool atOrigin = ability->beginMove();
                const float duration = ability->getAbilityCGO() ? ability->getAbilityCGO()->performDuration : 0.0f;
                // A running timer is left alone, so a second incImmobilize is not stacked on it.
                // With a duration of 0.25 and updates of 0.1 seconds, the timer reads 0.15, then
                // 0.05, and is released on the third update after this one.
                if (immobilizeTimer <= 0.0f && duration > 0.0f) {
                    incImmobilize(atOrigin);
                    immobilizeTimer = duration;
                }
            }
            ability->deploy();
        } else {
            // An entity that died while the ability was queued neither moves nor deploys; the
            // ability is built and ended at once.
            ability->end();
        }
        // A queued ability only plays its start before the next one takes over.
        if (!abilityQueue.empty()) ability->end();
    }
    // An ability started above already loses this update's seconds. A countdown of 0.25 with
    // updates of 0.1 therefore starts the move on the third update, counting the one that started
    // the ability.
    if (currentAbility && currentAbility->moveCountdown > 0.0f) {
        currentAbility->moveCountdown -= seconds;
        if (currentAbility->moveCountdown <= 0.0f) {
            const eng::Handle<EntityAbility> ability = currentAbility;
            ability->moveToOrigin();
        }
    }
}

void EntityNode::actionPerformed(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                 const eng::Handle<AbilityTarget>& abilityTarget, const std::string& variant,
                                 const glm::vec3& position, const eng::Handle<EntityNode>& target,
                                 const ActionResultIList& results, bool destroyActor) {
    if (!alive) {
        showResultsWithoutAbility(abilityCGO, results);
        return;
    }
    ENG_LOG_DEBUG(entityNodeLogger, "%s",
                  describeAbilityResults("actionPerformed", eng::Handle<SceneSpatial>(this), abilityCGO, results));
    // Ending does not clear the current ability: it stays until updateTime finds its controller
    // done, and the new one waits in the queue until then.
    if (currentAbility) currentAbility->end();
    glm::vec3 origin = position;
    // A teleporting ability happens at its target point, which replaces the reported position;
    // without a target the origin is the zero point.
    if (abilityCGO && abilityCGO->teleport) origin = abilityTarget ? abilityTarget->getTargetPoint() : glm::vec3(0.0f);
    abilityQueue.push_back(eng::Handle<EntityAbility>(new EntityAbility(levelScene, eng::Handle<EntityNode>(this),
                                                                        target, abilityCGO, abilityTarget, variant,
                                                                        origin, results, destroyActor)));
}

void EntityNode::updateAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                               const eng::Handle<AbilityTarget>& abilityTarget, const ActionResultIList& results) {
    (void)abilityTarget;
    // Results go to the current ability even when others are queued. With none current, only the
    // damage effects are played.
    if (currentAbility) {
        ENG_LOG_DEBUG(entityNodeLogger, "%s",
                      describeAbilityResults("updateAbility", eng::Handle<SceneSpatial>(this), abilityCGO, results));
        const eng::Handle<EntityAbility> ability = currentAbility;
        ability->addResults(results);
        return;
    }
    ENG_LOG_WARN(entityNodeLogger, "updateAbility: no active ability (deploy damage only)");
    playDamageForResults(levelScene, eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(), abilityCGO, results);
}

void EntityNode::endOngoingAbility() {
    ENG_LOG_DEBUG(entityNodeLogger, "endOngoingAbility");
    endAbility();
}

void EntityNode::endAbility() {
    if (currentAbility) currentAbility->end();
}

eng::Handle<AttackAbilityCGO> EntityNode::getAbilityCGO(uint8_t index) const {
    const eng::Handle<EntityCGO> cgo = eng::dynamicHandleCast<EntityCGO>(getModelCGO());
    if (!cgo) return eng::Handle<AttackAbilityCGO>();
    const std::vector<std::string>& abilities = cgo->getAbilities();
    // The index counts from 1: index 1 reads abilities[0], and 0 or anything beyond the list gives
    // a null handle.
    if (index == 0 || index > abilities.size()) {
        ENG_LOG_WARN(entityNodeLogger, "%s: no ability %d in `%s' (%d abilities)", name, static_cast<int>(index),
                     cgo->name, abilities.size());
        return eng::Handle<AttackAbilityCGO>();
    }
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    if (!level || !level->resourceManager) return eng::Handle<AttackAbilityCGO>();
    return level->resourceManager->getCGO<AttackAbilityCGO>(abilities[index - 1]);
}

void EntityNode::showResultsWithoutAbility(const eng::Handle<AttackAbilityCGO>& abilityCGO,
                                           const ActionResultIList& results) {
    // Stops updateTime from removing this node when the current ability finishes. Queued abilities
    // keep their own flag.
    if (currentAbility) currentAbility->destroyActor = false;
    eng::Handle<EntityNode> splashSource(this);
    for (const ActionResultIPtr& result : results) {
        const eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        // A direct hit becomes the source of the splash hits after it, so the order of the results
        // matters. For a direct hit on A, splash on B, direct hit on C, splash on D, the splash on
        // B comes from A and the one on D from C. Splash before any direct hit comes from this
        // entity.
        if (hit && !hit->splash && !hit->id.empty()) splashSource = levelScene->findEntity(hit->id);
        // Results that are no hit, or that wait for no confirmation, only need their damage
        // played.
        if (!hit || !hit->needHitConfirm) {
            playDamageForResult(levelScene, eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(), abilityCGO,
                                result);
            continue;
        }
        const eng::Handle<BeingNode> being(levelScene->findBeing(hit->id));
        if (!being) {
            ENG_LOG_ERROR(entityNodeLogger, "No entity found for id %s for hit result", hit->id);
            continue;
        }
        const eng::Handle<EntityNode> source = hit->splash ? splashSource : eng::Handle<EntityNode>(this);
        const eng::Handle<FXController> effect =
            playAbilityDamage(levelScene, source, eng::Handle<EntityNode>(), abilityCGO, hit->splash, false, result);
        if (being->isMainCharacter()) {
            eng::Handle<MainCharacterHitConfirm> confirm(
                new MainCharacterHitConfirm(hit, effect, eng::Handle<EntityNode>(this), being, abilityCGO));
            levelScene->addHitConfirm(confirm);
            // No ability is created on this path, so no keyframe could strike this hit later; it
            // is answered immediately, after being registered with the scene.
            confirm->sendHitConfirmation(false);
        } else {
            levelScene->addHitConfirm(eng::Handle<HitConfirm>(
                new CharacterHitConfirm(hit, effect, eng::Handle<EntityNode>(this), being, abilityCGO)));
        }
    }
}

// --- health ---

bool EntityNode::applyHealth(float value) {
    const float old = health;
    // With maxHealth 100 and health 90, a change of 25 asks for 115 and stores 100. A dead entity
    // is held at 0 whatever the value.
    health = alive ? std::min(std::max(value, 0.0f), maxHealth) : 0.0f;
    // Unchanged health is reported to nobody, for instance healing at full health.
    if (health == old) return false;
    onHealthChanged();
    notifyHealthListeners(StatListener::HEALTH, health);
    return true;
}

bool EntityNode::changeHealth(float delta, bool healing) {
    (void)healing;
    return applyHealth(health + delta);
}

void EntityNode::setHealth(float value, bool showHeal) {
    const float old = health;
    // The text shows what was gained after clamping: going from 90 to a requested 120 with a
    // maximum of 100 shows +10.
    if (applyHealth(value) && showHeal) showHealText(health - old);
}

void EntityNode::showHealText(float delta) {
    if (!levelScene || !levelScene->sceneTextController) return;
    std::ostringstream text;
    text << "+" << delta;
    // Measured from the model's own position, not from the target point that getWorldTranslation
    // would give.
    const glm::vec3 at = spatial->getWorldTranslation() + glm::vec3(0.0f, 1.5f, 0.0f);
    levelScene->sceneTextController->addText(eng::Handle<SceneText>(new FloatingMessageText(
        text.str(), at, eng::ColorRGBA(135.0f / 255.0f, 185.0f / 255.0f, 33.0f / 255.0f, 1.0f), 0.75f)));
}

void EntityNode::addHealthListener(const StatListenerPtr& listener) {
    if (!listener) return;
    healthListeners.insert(listener);
    // The new listener gets the current values at once, so it need not wait for the next change.
    // Adding it twice stores it once but tells it again.
    notifyHealthListener(listener);
}

void EntityNode::removeHealthListener(const StatListenerPtr& listener) { healthListeners.erase(listener); }

void EntityNode::notifyHealthListener(const StatListenerPtr& listener) {
    listener->statsChanged(maxHealth, health, 0.0f, 0.0f);
}

void EntityNode::notifyHealthListeners(int32_t kind, float value) {
    // A listener may leave while it is told: walk a copy.
    const std::set<StatListenerPtr> listeners = healthListeners;
    // Because of the copy, a listener removed during this round is still told, and one added
    // during it is not told by this loop.
    for (const StatListenerPtr& listener : listeners) listener->statChanged(kind, value);
}

// --- trains ---

void EntityNode::TrainListener::transformUpdated(const eng::EngTransform& world) {
    if (rider && !rider->isDestroyed()) {
        const eng::Handle<eng::Spatial>& model = rider->getSpatial();
        // Carries the rider by the distance the train moved since the last update: from x 4 to x
        // 4.5 adds 0.5. Only translation is passed on, so a turning train does not turn or swing
        // the rider.
        model->setTranslation(model->getTranslation() + (world.translation - last.translation));
    }
    last = world;
}

void EntityNode::leaveTrain() {
    if (train && trainListener) train->getSpatial()->removeTransformListener(trainListener);
    // The listener holds a plain pointer back to this node; clearing it makes any later call on
    // the listener leave the node alone.
    if (trainListener) trainListener->rider = nullptr;
    trainListener = nullptr;
    train = nullptr;
}

void EntityNode::setTrain(const eng::Handle<SceneSpatial>& node) {
    // Staying on the same train keeps the existing listener and its last transform. It also covers
    // having no train before and after.
    if (node == train) return;
    leaveTrain();
    train = node;
    if (!train) return;
    trainListener = new TrainListener(this, train);
    train->getSpatial()->addTransformListener(trainListener);
}

void EntityNode::updateTrain() {
    pickResults.clear();
    const glm::vec3 at = spatial->getTranslation();
    // Looks straight down from height 1000 through the entity's x and z, so what lies highest
    // below that point comes first.
    const eng::Ray ray(glm::vec3(at.x, 1000.0f, at.z), glm::vec3(0.0f, -1.0f, 0.0f));
    levelScene->getNavGridNode()->findPick(ray, pickResults);
    // With nothing under the ray the current train is kept. A hit on something without an owner
    // does leave it, since setTrain then receives null.
    if (pickResults.empty()) return;
    const eng::PickRecord& nearest = pickResults.record(0);
    SceneSpatial* owner = nearest.target ? static_cast<SceneSpatial*>(nearest.target->userData) : nullptr;
    // The entity's own model can be what the ray meets; that says nothing about the ground, so the
    // train stays as it is.
    if (owner == this) return;
    setTrain(eng::Handle<SceneSpatial>(owner));
}

std::string EntityNode::getTrainId() const { return train ? train->getName() : std::string(); }

} // namespace GameClient
