/*
 * Holds a being in an animation and stops its movement for as long as an incapacitation lasts.
 * build refuses contexts that do not fit, then makes one controller that combines the animation,
 * the keyframe FX and the being's immobilisation count. With an id the controller becomes the
 * child of a registered agent and lasts until that is ended; without one it goes into a composite
 * that withdraws after the effect's duration. The controller changes the being's counts when it
 * deploys, not when it is built, and its destruction undoes just what was applied.
 */
#include "cgo/entityfx/IncapacitateCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/Animation.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/EntityEffectI.h"
#include "fx/AnimationFXController.h"
#include "fx/CompositeFXController.h"
#include "fx/DamageFXContext.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXController.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

#include <algorithm>

namespace GameClient {

namespace {
eng::Logger incapacitateCGOLogger("com.corvane.client.cgo.entityfx.IncapacitateCGO", __FILE__);

CGOFactory<IncapacitateCGO> incapacitateFactory("cgo/entityfx/incapacitate");

// Holds the animation on the being and its movement stopped. The immobilisation (and, stunned, the
// place in the being's incapacitation list) is counted from the first deploy to the destruction:
// the being redeploys a stunned incapacitation when the one entered after it leaves, and that must
// not count twice; one destroyed before it ever deployed leaves the counts alone.
class IncapacitateFXController : public KeyframeFXController {
public:
    // The being must not be null: its scene is read for the base class before the body runs. build
    // checks this first.
    IncapacitateFXController(const std::string& animationName, const eng::Handle<AnimationVariant>& variant,
                             const eng::Handle<BeingNode>& being, bool stunned, const AttachmentType& attachment,
                             const eng::Handle<FXContext>& context)
        : KeyframeFXController(being->getLevelScene(), being, attachment, context), being(being), stunned(stunned),
          animationName(animationName), applied(false),
          animation(new AnimationFXController(being, animationName, variant, attachment, context, 0.0f)) {
        // The clip's layer drops what it had queued and cross-fades to the held pose.
        animation->playMode = 2;
    }

    float getRemainingTime() const override {
        // The longer of the two parts counts: with 0.8 left on the animation and 1.5 on the
        // keyframe FX the answer is 1.5.
        return std::max(animation->getRemainingTime(), KeyframeFXController::getRemainingTime());
    }

protected:
    // The keyframe controller's own withdraw reaches "finish".
    void withdrawCallback() override {
        animation->withdraw(false);
        KeyframeFXController::withdrawCallback();
    }

    void deployCallback() override {
        // The keyframe controller's deploy reaches "start".
        KeyframeFXController::deployCallback();
        // A being that is going away, or is dead with no delay left, is not held. A dead one with
        // a markedDeadDelay of 0.5 still is; at 0 the controller gets no time to live. On a first
        // deploy applied then stays false, so the destruction leaves the counts alone.
        if (being->destroyPending || being->isDestroyed() || (!being->isAlive() && being->markedDeadDelay <= 0.0f)) {
            setTimeToLive(0.0f);
            return;
        }
        // Deploy, redeploy and destroy give one incImmobilize and one decImmobilize; the redeploy
        // only starts the animation again.
        if (!applied) {
            if (stunned) being->addIncapacitation(eng::Handle<FXController>(this), true);
            being->incImmobilize(true);
            applied = true;
        }
        animation->deploy();
    }

    void destroyCallback() override {
        KeyframeFXController::destroyCallback();
        // This mirrors the first deploy and must stay paired with it, or the being would stay
        // immobilised or be freed while another effect still holds it. An animation that was never
        // applied is destroyed instead of withdrawn.
        if (applied) {
            animation->withdraw(true);
            if (stunned) being->removeIncapacitation(eng::Handle<FXController>(this));
            being->decImmobilize();
        } else {
            animation->destroy();
        }
    }

private:
    eng::Handle<BeingNode> being;
    bool stunned;
    std::string animationName;
    bool applied;
    eng::Handle<AnimationFXController> animation;
};

} // namespace

// The animation exists before read fills it, so build can test its name without a null check.
IncapacitateCGO::IncapacitateCGO() : animation(new Animation()) {}

void IncapacitateCGO::read(LuaInputCapsule& capsule) {
    capsule.readMultimap("subFXs", subFXs);
    capsule.readNested("animation", animation);
    capsule.readBool("stunned", stunned);
}

eng::Handle<FXController> IncapacitateCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                                 const AttachmentType& attachment,
                                                 const eng::Handle<TargetFXContext>& context) const {
    IncapacitateEffectI* effect = dynamic_cast<IncapacitateEffectI*>(context->getNetworkObject().get());
    if (!effect) {
        ENG_LOG_WARN(incapacitateCGOLogger, "IncapacitateCGO: built without an IncapacitateEffect");
        return eng::Handle<FXController>();
    }
    // Two pairings are accepted: an id with duration 0, or no id with a positive duration. An
    // empty id with 2.5 gives a composite lasting 2.5, while an id with 2.5 is refused.
    const float duration = effect->getDuration();
    // The server ends an incapacitation with an id itself; one without id must end by its time.
    if (!id.empty() && duration > 0.0f) {
        ENG_LOG_WARN(incapacitateCGOLogger, "IncapacitateCGO: misconfigured (id is not empty, duration > 0)");
        return eng::Handle<FXController>();
    }
    if (id.empty() && duration == 0.0f) {
        ENG_LOG_WARN(incapacitateCGOLogger, "IncapacitateCGO: misconfigured (id is empty, duration == 0)");
        return eng::Handle<FXController>();
    }
    // A fatal hit shows no incapacitation. This is an expected case, so it is not logged.
    if (DamageFXContext* damage = dynamic_cast<DamageFXContext*>(context.get()))
        if (damage->isFatal()) return eng::Handle<FXController>();
    const eng::Handle<SceneSpatial> target = context->getTarget();
    eng::Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(target);
    if (!being) {
        ENG_LOG_WARN(incapacitateCGOLogger, "IncapacitateCGO: applied to a non-being: `%s'", target);
        return eng::Handle<FXController>();
    }
    eng::Handle<AnimationVariant> variant;
    // Without an animation name the variant stays empty, but the controller is still built, so the
    // being is immobilised all the same.
    if (!animation->name.empty()) variant = animation->createVariant(being);
    eng::Handle<IncapacitateFXController> controller(
        new IncapacitateFXController(animation->name, variant, being, stunned, attachment, context));
    controller->addKeyframeFX(subFXs);

    if (!id.empty()) {
        eng::Handle<EffectAgent> agent(new EffectAgent(scene, id, context));
        if (!agent->addToScene()) {
            ENG_LOG_WARN(incapacitateCGOLogger, "IncapacitateCGO - duplicate agent");
            // The controller has not been adopted yet, so it must be destroyed here as well. It
            // never deployed, so the being's counts do not change.
            controller->destroy();
            agent->destroy();
            return eng::Handle<FXController>();
        }
        agent->addChild(controller, true);
        return agent;
    }
    ENG_LOG_DEBUG(incapacitateCGOLogger, "IncapacitateFXController: duration: %.2f", duration);
    // No agent exists on this path, so the composite's withdraw time is what ends the controller.
    eng::Handle<CompositeFXController> composite(new CompositeFXController(
        scene, being, name, eng::Handle<CompositeFXCGO>(), WithdrawType::createTime(duration), 0.0f));
    composite->addChild(controller, false);
    return composite;
}

} // namespace GameClient
