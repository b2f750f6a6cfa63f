/*
 * Shows an area effect whose damage lands after the effect itself has appeared. build checks the
 * id and the effect, registers an agent, and gives it an updater plus a child controller for the
 * keyframe FX. When the agent passes on an update, the updater first deals with the area FX, which
 * get a single chance, and then plays each result. Hits that need confirming go to the scene with
 * the effect's position and radius, and the main character's are struck immediately; other results
 * deploy their FX directly.
 */
#include "cgo/entityfx/DelayedDamageCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/entityfx/EffectUpdater.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/ActionResultI.h"
#include "contract/EntityEffectI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/DamageFXContext.h"
#include "fx/EffectAgent.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger delayedDamageCGOLogger("com.corvane.client.cgo.entityfx.DelayedDamageCGO", __FILE__);

CGOFactory<DelayedDamageCGO> delayedFactory("cgo/entityfx/delayedDamage");

// Plays the area FX once, on the first update that brings results, and every hit; the local
// player's own hits are decided here at once.
class DelayedDamageUpdater : public EffectUpdater {
public:
    DelayedDamageUpdater(const eng::Handle<LevelScene>& scene, const eng::Handle<DelayedDamageCGO>& definition,
                   const eng::Handle<EntityNode>& source, const DelayedDamageEffectIPtr& effect)
        : scene(scene), definition(definition), source(source), effect(effect), areaFXPending(true) {}

    void update(const ActionResultIList& results) override {
        // The area FX are built on the source, so without one they are skipped while the results
        // still play. They come before the hits of the same update.
        if (areaFXPending && source) playAreaFX(results);
        for (const ActionResultIPtr& result : results) play(result);
    }

private:
    void playAreaFX(const ActionResultIList& results) {
        // An update without results ends the wait for good: the area FX belong to the landing.
        areaFXPending = false;
        // The flag is already cleared here, so the first update alone decides. If it brings 0
        // results and the second brings 3, the three hits play but the area FX do not.
        if (definition->aoeFXs.empty() || results.empty()) return;
        // Only the first result's entity stands for the whole area in the FX context. It may be
        // missing from the scene, so the handle is tested before use. If another character is the
        // source and the first result names the main character, showNumbers is true and 1 is
        // passed; if neither is the main character, rpgMode decides.
        eng::Handle<EntityNode> hitEntity(scene->findEntity(results.front()->id));
        const bool showNumbers = source->isMainCharacter() || (hitEntity && hitEntity->isMainCharacter()) ||
                                 scene->rpgMode;
        eng::Handle<DamageFXContext> context(new DamageFXContext(scene, definition->name, hitEntity, source,
                                                                 eng::Handle<EntityNode>(), 1, showNumbers ? 1 : 0));
        for (const auto& entry : definition->aoeFXs) {
            if (!entry.second) continue;
            eng::Handle<FXController> fx = entry.second->build(scene, source, context);
            if (!fx) continue;
            // No handle to the FX is kept after this loop, so nothing here could withdraw it
            // later. The hint has to be set before the deploy.
            fx->setHintMustAutowithdraw();
            fx->deploy();
        }
    }

    void play(const ActionResultIPtr& result) {
        // Results of every kind are passed on here; the cast to a hit only decides whether a
        // confirm is needed.
        eng::Handle<FXController> damageFX =
            DamageCGO::play(scene, source, eng::Handle<EntityNode>(), eng::Handle<AttackAbilityCGO>(), true, false,
                            result, definition->damage);
        eng::Handle<HitResultI> hit = eng::dynamicHandleCast<HitResultI>(result);
        if (hit && hit->needHitConfirm) {
            // Each hit is looked up by its own id, because one landing can strike several beings.
            eng::Handle<BeingNode> being(scene->findBeing(hit->id));
            if (!being) {
                ENG_LOG_ERROR(delayedDamageCGOLogger, "No entity found for id %s for hit result", hit->id);
                return;
            }
            // The confirm gets damageFX along with the area's position and radius, so the FX is
            // not deployed here. It is added to the scene before a strike.
            eng::Handle<DelayedHitConfirm> confirm(new DelayedHitConfirm(
                hit->resultId, being, hit, damageFX, effect->getTargetPosition(), effect->getRadius()));
            scene->addHitConfirm(confirm);
            // The local player's own client decides whether its character stood in the area.
            if (being->isMainCharacter()) confirm->strike();
            return;
        }
        if (damageFX) damageFX->deploy();
    }

    eng::Handle<LevelScene> scene;
    eng::Handle<DelayedDamageCGO> definition;
    eng::Handle<EntityNode> source;
    DelayedDamageEffectIPtr effect;
    bool areaFXPending;
};
} // namespace

void DelayedDamageCGO::read(LuaInputCapsule& capsule) {
    capsule.readCGO("damage", damage, name + ".damage");
    capsule.readMultimap("subFXs", subFXs);
    capsule.readMultimap("aoeFXs", aoeFXs);
}

eng::Handle<FXController> DelayedDamageCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                                  const AttachmentType& attachment,
                                                  const eng::Handle<TargetFXContext>& context) const {
    if (id.empty()) {
        ENG_LOG_WARN(delayedDamageCGOLogger, "DelayedDamageCGO: id is empty");
        return eng::Handle<FXController>();
    }
    // The effect is checked before the agent is registered: an agent left in the scene without an
    // effect could never be reached by a removal.
    DelayedDamageEffectI* effect = dynamic_cast<DelayedDamageEffectI*>(context->getNetworkObject().get());
    if (!effect) {
        ENG_LOG_WARN(delayedDamageCGOLogger, "DelayedDamageCGO: no delayed damage effect: id=`%s'", id);
        return eng::Handle<FXController>();
    }
    eng::Handle<EffectAgent> agent(new EffectAgent(scene, id, context));
    if (!agent->addToScene()) {
        agent->destroy();
        ENG_LOG_WARN(delayedDamageCGOLogger, "DelayedDamageCGO: duplicate agent or effect already removed: id=`%s'", id);
        return eng::Handle<FXController>();
    }
    // The source stays empty unless the context is an EntityTargetFXContext. The updater then
    // plays hits without a source and no area FX.
    eng::Handle<EntityNode> source;
    if (EntityTargetFXContext* entityContext = dynamic_cast<EntityTargetFXContext*>(context.get()))
        source = entityContext->getSourceEntity();
    // The updater holds its own handle to the effect, since it reads the position and radius from
    // it when a hit arrives, long after build has returned.
    agent->addUpdater(eng::Handle<EffectUpdater>(
        new DelayedDamageUpdater(scene, eng::Handle<DelayedDamageCGO>(const_cast<DelayedDamageCGO*>(this)), source,
                           DelayedDamageEffectIPtr(effect))));
    eng::Handle<KeyframeFXController> sub(new KeyframeFXController(scene, context->getTarget(), attachment, context));
    sub->addKeyframeFX(subFXs);
    agent->addChild(sub, true);
    return agent;
}

} // namespace GameClient
