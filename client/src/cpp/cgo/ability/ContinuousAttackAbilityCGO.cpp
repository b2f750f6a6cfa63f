/*
 * Presents an attack as a running stream through two controllers that the ability creates. The
 * animation controller is registered with the actor as a listener and swaps the perform clip when
 * a movement clip starts or ends. The emission controller takes in the server's results:
 * addActionResult queues their FX, updateTime takes them out at a fixed pace, and release deploys
 * each one together with the hit FX. Both controllers keep a handle to the ability and read
 * variants, timing and FX from it. The pace is worked out at deploy, and whatever is still queued
 * is emptied at destroy.
 */
#include "cgo/ability/ContinuousAttackAbilityCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/AnimationVariant.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/ActionResultI.h"
#include "contract/FeedbackResultI.h"
#include "fx/AbilityFXContext.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/AnimationState>
#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger continuousAttackAbilityCGOLogger("com.corvane.client.cgo.ability.ContinuousAttackAbilityCGO", __FILE__);

CGOFactory<ContinuousAttackAbilityCGO> continuousFactory("cgo/ability/continuousAttack");

// Plays the perform animation of a continuous ability and follows the actor's own movement: when
// the being starts walking (forward or backward) the perform animation cross-fades to the matching
// movement variant, and back to the idle variant when the walk ends. It hears the being's other
// animations as the being's animation listener.
class ContinuousAnimationFXController : public AnimationFXController {
public:
    // A missing variant leaves current empty. Events that carry a state then match nothing until
    // switchTo picks a variant that has one.
    ContinuousAnimationFXController(const eng::Handle<SceneSpatial>& actor, const std::string& animationName,
                                    const eng::Handle<AnimationVariant>& variant, const AttachmentType& attachment,
                                    const eng::Handle<AbilityFXContext>& context, float duration,
                                    const eng::Handle<ContinuousAttackAbilityCGO>& ability)
        : AnimationFXController(actor, animationName, variant, attachment, context, duration), actor(actor),
          current(variant ? variant->state : eng::Handle<eng::AnimationState>()), ability(ability) {
        // A stream lasts as long as the actor keeps performing, not the perform duration.
        timedByDuration = false;
    }

    // The being reports all its animations here, so only a start of the current perform state is
    // passed to the base class. Other states are examined for movement: "move.backward" selects
    // movement state 2, "move" selects 1, and any other name leaves -1 and changes nothing. Once
    // the controller is withdrawn, a starting walk no longer switches the clip.
    void animationStarted(const eng::Handle<eng::AnimationState>& state) override {
        if (state == current) AnimationFXController::animationStarted(state);
        playMode = 0;
        if (isWithdrawn() || !state) return;
        int movement = -1;
        if (state->name == "move.backward")
            movement = 2;
        else if (state->name == "move")
            movement = 1;
        if (movement >= 0) switchTo(movement);
    }

    // While the controller is active, the end of the perform clip hits the "finish" keyframe but
    // is not passed to the base class, because the stream goes on after the clip has run through.
    // After withdrawal the event goes to the base class whatever its state. During manager
    // shutdown nothing is done, so no keyframe is hit and no new clip is started.
    void animationFinished(const eng::Handle<eng::AnimationState>& state) override {
        FXControllerManager* manager = getManager();
        if (manager && manager->isShuttingDown()) return;
        if (isWithdrawn()) {
            AnimationFXController::animationFinished(state);
            return;
        }
        if (state && state == current && isDeployed()) keyframeHit("finish");
        if (state && state->name == "move") switchTo(0);
    }

    // Compares with current, which switchTo has already replaced when it stops the old clip. The
    // cancel of the replaced clip is therefore ignored here.
    void animationCanceled(const eng::Handle<eng::AnimationState>& state) override {
        if (state == current) AnimationFXController::animationCanceled(state);
    }

    void keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& name) override {
        if (state == current) keyframeHit(name);
    }

    void withdrawCallback() override {
        // The listener goes first, so that the cancel that stop() may cause does not come back
        // through the being. The base class is then told directly that the current animation
        // finished, since the being no longer reports it. Actors that are not beings never had a
        // listener to remove.
        if (BeingNode* being = dynamic_cast<BeingNode*>(actor.get()))
            being->removeAnimationListener(eng::Handle<eng::AnimationEventListener>(this));
        stop();
        AnimationFXController::animationFinished(current);
        AbstractKeyframeFXController::withdrawCallback();
    }

    void destroyCallback() override { AbstractKeyframeFXController::destroyCallback(); }

    const eng::Handle<eng::AnimationState>& getCurrentState() const { return current; }

private:
    // The perform variant of the movement state, played in place of the current one when it is
    // another animation.
    void switchTo(int movementState) {
        eng::Handle<AnimationVariant> next = ability->choosePerformVariant(actor, movementState);
        if (!next || !next->state) return;
        // Compares names rather than handles: if the ability picks the same clip for walking as
        // for standing, the running clip goes on instead of starting again from the beginning.
        if (current && next->state->name == current->name) return;
        // The new state is ours before the old one is stopped, so that the old one's cancel is
        // not taken for the end of this controller.
        current = next->state;
        stop();
        // The base class plays from variant, so it must be replaced between stop() and play();
        // current and variant->state have to name the same animation for the event checks to hold.
        variant = next;
        play();
    }

    eng::Handle<SceneSpatial> actor;
    eng::Handle<eng::AnimationState> current;
    eng::Handle<ContinuousAttackAbilityCGO> ability;
};
} // namespace

void ContinuousAttackAbilityCGO::read(LuaInputCapsule& capsule) {
    // The base class reads first, so the zero below replaces whatever default it left, while a
    // "queueTime" present in the data is kept.
    AttackAbilityCGO::read(capsule);
    // A stream is not queued behind the ability used before it.
    if (!capsule.getState().find("queueTime")) queueTime = 0.0f;
}

eng::Handle<AnimationFXController> ContinuousAttackAbilityCGO::createAnimationController(
    const eng::Handle<SceneSpatial>& actor, const std::string& animationName,
    const eng::Handle<AnimationVariant>& animationVariant, const eng::Handle<AbilityFXContext>& context) const {
    eng::Handle<AnimationFXController> controller(new ContinuousAnimationFXController(
        actor, animationName, animationVariant, AttachmentType::NONE, context, performDuration,
        eng::Handle<ContinuousAttackAbilityCGO>(const_cast<ContinuousAttackAbilityCGO*>(this))));
    // Pairs with the removal in withdrawCallback. An actor that is not a being gets no listener,
    // so its perform clip does not follow movement.
    if (BeingNode* being = dynamic_cast<BeingNode*>(actor.get()))
        being->addAnimationListener(eng::Handle<eng::AnimationEventListener>(controller.get()));
    return controller;
}

// The variant and the keyframe name play no part here: one emission controller serves the whole
// stream. The context must have a source node, as the scene is taken from it without a check.
eng::Handle<EmissionController> ContinuousAttackAbilityCGO::createEmissionController(
    const eng::Handle<AnimationVariant>&, const std::string&, const eng::Handle<AbilityFXContext>& context) const {
    return eng::Handle<EmissionController>(new ContinuousEmissionController(
        context->getSourceNode()->getLevelScene(), context, damage,
        eng::Handle<ContinuousAttackAbilityCGO>(const_cast<ContinuousAttackAbilityCGO*>(this))));
}

ContinuousEmissionController::ContinuousEmissionController(const eng::Handle<LevelScene>& scene,
                                                           const eng::Handle<AbilityFXContext>& context,
                                                           const eng::Handle<DamageCGO>& damage,
                                                           const eng::Handle<ContinuousAttackAbilityCGO>& ability)
    : EmissionController(scene, WithdrawType::external()), scene(scene), context(context), damage(damage),
      ability(ability), interval(0.1f), countdown(0.0f) {}

void ContinuousEmissionController::deployCallback() {
    const int32_t maxTargets = ability->targetingData.maxTargets;
    // Spreads the possible hits over the perform: 2.0 s with 4 targets gives one release every 0.5
    // s. If either value is zero or negative, the 0.1 s from the constructor stays, which also
    // rules out a division by zero.
    if (maxTargets > 0 && ability->performDuration > 0.0f) interval = ability->performDuration / maxTargets;
    countdown = interval;
    ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "%p: ContinuousEmissionController: selected delay: %.2f", this, interval);
    if (FXControllerManager* manager = getManager()) manager->addTimed(this);
}

// A result without FX is dropped. While deployed, the FX only joins the end of the queue, so
// results are shown in the order they arrived.
void ContinuousEmissionController::addActionResult(const eng::Handle<ActionResultI>&,
                                                   const eng::Handle<FXController>& resultFX) {
    if (isDeployed()) {
        ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "%p: received another effect", this);
        if (resultFX) queue.push_back(resultFX);
        return;
    }
    ENG_LOG_WARN(continuousAttackAbilityCGOLogger, "setEffects called on withdrawn controller");
    if (resultFX) release(resultFX);
}

// Feedback skips the queue and the hit FX and is shown at once, whether or not this controller is
// still deployed.
void ContinuousEmissionController::addFeedbackResult(const eng::Handle<FeedbackResultI>&,
                                                     const eng::Handle<FXController>& resultFX) {
    if (resultFX) resultFX->deploy();
}

FXUpdateResult ContinuousEmissionController::updateTime(float dt) {
    FXUpdateResult result = FXUpdateResult::Keep;
    if (countDownTimeToLive(dt, result)) return result;
    // The countdown also runs while the queue is empty, so a new result waits for the rest of the
    // current interval. With an interval of 0.5 s and 0.2 s left, it appears after about 0.2 s.
    if (countdown > 0.0f) {
        countdown -= dt;
        if (countdown <= 0.0f) {
            if (!queue.empty()) {
                eng::Handle<FXController> next = queue.front();
                queue.pop_front();
                release(next);
            }
            // Restarts from the full interval and drops any overshoot. A long frame therefore
            // releases one result at most, not a burst to catch up.
            countdown = interval;
        }
    }
    return FXUpdateResult::Keep;
}

void ContinuousEmissionController::release(const eng::Handle<FXController>& damageFX) {
    damageFX->deploy();
    playHitFX();
}

void ContinuousEmissionController::playHitFX() {
    const eng::Handle<EntityNode> actor = context->getSourceEntity();
    // Several FX may be registered for the same keyframe, and each one is built anew for every
    // released hit. Empty entries and failed builds are skipped.
    auto range = ability->fxs.equal_range(AbilityNames::HitTarget);
    for (auto it = range.first; it != range.second; ++it) {
        if (!it->second) continue;
        eng::Handle<FXController> fx = it->second->build(scene, actor, context);
        if (!fx) continue;
        // An FX that ends by itself is attached as a child before it is deployed; any other kind
        // is deployed without being attached.
        if (fx->isSelfWithdrawing()) addChild(fx, false);
        fx->deploy();
    }
}

// The queue is left alone here; destroyCallback deals with what remains in it.
void ContinuousEmissionController::withdrawCallback() {
    ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "%p: ContinuousEmissionController: withdrawCallback", this);
}

void ContinuousEmissionController::destroyCallback() {
    ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "%p: ContinuousEmissionController: destroyCallback", this);
    ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "%p: ContinuousEmissionController: destroyInternal (%d damages remaining)", this,
                  static_cast<int>(queue.size()));
    // Every hit the server dealt is shown, even when the ability ends early; not while the scene
    // is torn down.
    FXControllerManager* manager = getManager();
    // Each entry is taken off the queue before it is deployed, and the queue is emptied even
    // during shutdown, when nothing is deployed. These late hits call deploy() directly instead of
    // release(), so they appear without the hit FX.
    while (!queue.empty()) {
        ENG_LOG_DEBUG(continuousAttackAbilityCGOLogger, "deploying damage");
        eng::Handle<FXController> next = queue.front();
        queue.pop_front();
        if (!manager || !manager->isShuttingDown()) next->deploy();
    }
}

} // namespace GameClient
