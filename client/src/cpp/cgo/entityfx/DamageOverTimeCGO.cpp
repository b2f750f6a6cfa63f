/*
 * Turns the updates of one damage over time effect into hits and pulse FX on the effect's target.
 * build registers an agent under the effect's id, gives it an updater when there is damage or a
 * pulse to show, and adds a child controller for the start and finish FX. Each update the agent
 * passes on then plays its hits first and the pulse keyframe last. A hit that needs confirming on
 * a being is handed to the scene together with its FX; other hits are shown at once.
 */
#include "cgo/entityfx/DamageOverTimeCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/entityfx/EffectUpdater.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/ActionResultI.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXController.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

#include <typeinfo>

namespace GameClient {

namespace {
eng::Logger damageOverTimeCGOLogger("com.corvane.client.cgo.entityfx.DamageOverTimeCGO", __FILE__);

CGOFactory<DamageOverTimeCGO> dotFactory("cgo/entityfx/damageOverTime");

// The kind name of a result that is no hit, for the warning.
std::string kindName(const ActionResultI* result) {
    // The first cast that matches names the result. Other kinds fall through to typeid, which sees
    // the dynamic type because ActionResultI is polymorphic; the spelling of that name depends on
    // the compiler.
    if (dynamic_cast<const BlockResultI*>(result)) return "BlockResultI";
    if (dynamic_cast<const FeedbackResultI*>(result)) return "FeedbackResultI";
    if (dynamic_cast<const CreatePropResultI*>(result)) return "CreatePropResultI";
    if (dynamic_cast<const DelayedResultI*>(result)) return "DelayedResultI";
    if (dynamic_cast<const MoveResultI*>(result)) return "MoveResultI";
    return typeid(*result).name();
}

// Plays the hits of one pulse and the pulse's FX.
class DamageOverTimeUpdater : public EffectUpdater {
public:
    DamageOverTimeUpdater(const eng::Handle<LevelScene>& scene, const eng::Handle<DamageOverTimeCGO>& definition,
                   const eng::Handle<KeyframeFXController>& pulse, const eng::Handle<BeingNode>& being,
                   const eng::Handle<TargetFXContext>& context)
        : scene(scene), definition(definition), pulse(pulse), being(being), context(context) {}

    void update(const ActionResultIList& results) override {
        ENG_LOG_DEBUG(damageOverTimeCGOLogger, "%p: update: effects=%d [%s]", this, static_cast<int>(results.size()),
                      formatActionResults(results));
        // Without a damage definition the results are skipped whole: no hit is played, nobody is
        // marked dead and no confirm is added. The pulse below still runs.
        if (definition->damage) {
            for (const ActionResultIPtr& result : results) play(result);
        }
        // Every update is a pulse, whether it brought hits or not.
        if (pulse) pulse->keyframeHit("pulse");
    }

private:
    void play(const ActionResultIPtr& result) {
        eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        if (!hit) {
            ENG_LOG_WARN(damageOverTimeCGOLogger, "DOT: expected hit result: got `%s'", kindName(result.get()));
            return;
        }
        // The target is the context's, not looked up by the hit's id, since the effect sits on one
        // entity. A death that still needs a confirm is not marked here.
        eng::Handle<EntityNode> target = eng::dynamicHandleCast<EntityNode>(context->getTarget());
        if (target && hit->died && !hit->needHitConfirm) target->markDead();
        eng::Handle<EntityNode> source = eng::dynamicHandleCast<EntityNode>(context->getSource());
        eng::Handle<FXController> damageFX = DamageCGO::play(scene, source, eng::Handle<EntityNode>(),
                                                             eng::Handle<AttackAbilityCGO>(), true, false, result,
                                                             definition->damage);
        // The confirm receives damageFX, so this branch returns before the deploy at the end,
        // which would otherwise show a pending hit right away. The main character's confirm is
        // struck at once, but only after the scene holds it; for other beings it is just added. If
        // the target is no BeingNode, being is empty and even a hit that asks for a confirm is
        // shown directly.
        if (hit->needHitConfirm && being) {
            if (being->isMainCharacter()) {
                eng::Handle<MainCharacterHitConfirm> confirm(new MainCharacterHitConfirm(
                    hit, damageFX, source, being, eng::Handle<AttackAbilityCGO>()));
                scene->addHitConfirm(confirm);
                confirm->strike();
            } else {
                scene->addHitConfirm(eng::Handle<HitConfirm>(new CharacterHitConfirm(
                    hit, damageFX, source, being, eng::Handle<AttackAbilityCGO>())));
            }
            return;
        }
        if (damageFX) damageFX->deploy();
    }

    eng::Handle<LevelScene> scene;
    eng::Handle<DamageOverTimeCGO> definition;
    eng::Handle<KeyframeFXController> pulse;
    eng::Handle<BeingNode> being;
    eng::Handle<TargetFXContext> context;
};
} // namespace

void DamageOverTimeCGO::read(LuaInputCapsule& capsule) {
    capsule.readCGO("damage", damage, name + ".damage");
    capsule.readMultimap("subFXs", subFXs);
    capsule.readMultimap("pulseFXs", pulseFXs);
}

eng::Handle<FXController> DamageOverTimeCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                                   const AttachmentType& attachment,
                                                   const eng::Handle<TargetFXContext>& context) const {
    if (id.empty()) {
        ENG_LOG_WARN(damageOverTimeCGOLogger, "DamageOverTimeCGO: id is empty");
        return eng::Handle<FXController>();
    }
    eng::Handle<EffectAgent> agent(new EffectAgent(scene, id, context));
    // The agent enters the scene before any other controller is built, so on a duplicate id the
    // agent is all there is to destroy.
    if (!agent->addToScene()) {
        ENG_LOG_WARN(damageOverTimeCGOLogger, "DamageOverTimeCGO: duplicate agent");
        agent->destroy();
        return eng::Handle<FXController>();
    }
    const eng::Handle<SceneSpatial> target = context->getTarget();
    // The pulse controller is never deployed: it only plays its keyframe FX when told.
    eng::Handle<KeyframeFXController> pulse;
    if (!pulseFXs.empty()) {
        pulse = eng::Handle<KeyframeFXController>(new KeyframeFXController(scene, target, attachment, context));
        pulse->addKeyframeFX(pulseFXs);
    }
    // The updater copes with either part missing: with pulse FX but no damage it only fires the
    // pulse, and with damage but no pulse FX its pulse handle stays empty.
    if (damage || pulse) {
        agent->addUpdater(eng::Handle<EffectUpdater>(new DamageOverTimeUpdater(
            scene, eng::Handle<DamageOverTimeCGO>(const_cast<DamageOverTimeCGO*>(this)), pulse,
            eng::dynamicHandleCast<BeingNode>(target), context)));
    }
    eng::Handle<KeyframeFXController> sub(new KeyframeFXController(scene, target, attachment, context));
    sub->addKeyframeFX(subFXs);
    agent->addChild(sub, true);
    return agent;
}

} // namespace GameClient
