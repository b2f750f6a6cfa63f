/*
 * Turns an action result from the server into what the player sees on the target: numbers, health
 * changes, death, combat lines and a hit or block animation. createContext finds the target and
 * gathers the display settings, buildActionResult lets the result build its own presentation, and
 * buildDamageEffect and buildBlockEffect supply the controllers for it. The controllers do their
 * visible work in play(), when they start, not when they are built. Entities that wait for a hit
 * are released on the paths that show nothing as well, and a null context or controller means
 * there is nothing to show.
 */
#include "cgo/ability/DamageCGO.h"

#include "cgo/BeingCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelFacade.h"
#include "contract/EntityEffectBuilder.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/DamageFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "ui/ChatWindowModel.h"
#include "ui/FloatingMessageText.h"
#include "ui/FlyingDamageText.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <exception>

namespace GameClient {

namespace {
eng::Logger damageCGOLogger("com.corvane.client.cgo.ability.DamageCGO", __FILE__);

CGOFactory<DamageCGO> damageFactory("cgo/damage");

// Numbers over the main character are red and those over other targets white; the "RESISTED"
// message is white for everyone.
const eng::ColorRGBA White(1.0f, 1.0f, 1.0f, 1.0f);
const eng::ColorRGBA Red(183.0f / 255.0f, 38.0f / 255.0f, 38.0f / 255.0f, 1.0f);

bool isMain(const EntityNode* node) { return node && node->isMainCharacter(); }

// Requests the default FX through the bucket (none while reading without one, in tests).
void addDefaultFX(LuaInputCapsule& capsule, KeyframeFXTable& table, const char* keyframe, const char* fx) {
    // Without a bucket the keyframe is still entered in the table, with an empty definition, so
    // users of the table must allow for empty entries.
    eng::Handle<FXCGO> definition;
    if (capsule.getBucket()) definition = capsule.getBucket()->loadCGO<FXCGO>(fx);
    table.insert(std::make_pair(std::string(keyframe), definition));
}

// The defaults count only when the key yields no animation of its own. The fallback is an
// animation with the given name, the given FX and no keyframe definitions; out is therefore set on
// either path.
void readAnimation(LuaInputCapsule& capsule, const char* key, eng::Handle<Animation>& out, const char* defaultName,
                   const KeyframeFXTable& defaults) {
    if (capsule.readNested(key, out)) return;
    out = eng::Handle<Animation>(new Animation(defaultName, defaults, KeyframeDefinitionList()));
}

// Whether the being's definition lets it die by a knockback-style effect; beings without a
// definition do.
bool allowsKnockbackDeath(const BeingNode* being) {
    if (!being) return true;
    // The cast also gives null when the definition is not a being's; that case is treated like a
    // missing definition and permits the death.
    const BeingCGO* definition = dynamic_cast<const BeingCGO*>(being->getEntityCGO().get());
    return !definition || definition->allowKnockbackStyleDeath;
}

// Does nothing when the scene has no chat window model. Callers check combatLog themselves.
void addCombatLine(LevelScene& scene, const std::string& text) {
    if (scene.chatWindowModel) scene.chatWindowModel->addMessage(MessageType::Red, text);
}

// Shows one hit or feedback result on its target: the numbers, the health of the local player,
// the death, the combat line, then the hit animation.
//
// What the hit carries (the death, the entity effects) deploys at the animation's "start". The hit
// animation is queued on its layer and may never start: a cross-fade on the layer cancels what is
// queued there (another hit landing a frame later, the "start" FX of this one), and a being without
// the clip plays nothing. The keyframes not reached are therefore hit when the effect ends, as the
// death animation's are: a killing blow always fells its target.
class DamageEffectController : public AnimationFXController {
public:
    // The context must have a target entity, since the animation runs on it; buildDamageEffect
    // makes sure of that before creating the controller. The target being may be missing, as it is
    // for props. The pending keyframes are set up here, before buildDamageEffect attaches the
    // entity effects to "start".
    DamageEffectController(const eng::Handle<LevelScene>& scene, const eng::Handle<Animation>& animation,
                           const AttachmentType& attachment, const eng::Handle<DamageFXContext>& context,
                           const eng::Handle<ActionResultI>& result, const eng::Handle<Animation>& deathAnimation)
        : AnimationFXController(context->getTargetEntity(), animation->name,
                                animation->createVariant(context->getTargetBeing()), attachment, context,
                                animation->duration),
          scene(scene), context(context), result(result), deathAnimation(deathAnimation) {
        playMode = 2;
        initPendingKeyframes();
    }

protected:
    // Runs once the controller starts and applies the result in a fixed order: texts, health,
    // death, waiting entities, combat line, animation. A result that is not a hit leaves hit null;
    // it then counts as neither deadly nor resisted, and the damage comes from the context in both
    // cases. The source may be missing, the target may not.
    void play() override {
        const eng::Handle<EntityNode> source = context->getSourceEntity();
        const eng::Handle<EntityNode> target = context->getTargetEntity();
        const eng::Handle<BeingNode> being = context->getTargetBeing();
        HitResultI* hit = dynamic_cast<HitResultI*>(result.get());
        const bool died = hit && hit->died;
        const bool resisted = hit && hit->resisted;
        const int32_t damage = context->getDamage();
        ENG_LOG_DEBUG(damageCGOLogger, "DamageCGO: play damage source=%s target=%s damage=%d hasDied=%d",
                      source ? source->getName() : std::string("<UNKNOWN>"), target->getName(), damage, died);

        SceneTextController* texts = scene->sceneTextController.get();
        if (resisted && texts)
            texts->addText(new FloatingMessageText("RESISTED", target->getWorldPosition() + glm::vec3(0.0f, 1.5f, 0.0f),
                                                   White, 0.6f));
        // The static cast relies on a rule: a being that answers true to isMainCharacter() must be
        // a MainCharacterNode. Health is changed here for that character alone.
        MainCharacterNode* main = isMain(being.get()) ? static_cast<MainCharacterNode*>(being.get()) : nullptr;
        const std::string sourceId = source ? source->getName() : std::string();
        // Positive damage harms and negative damage heals: 25 changes the main character's health
        // by -25, while -10 changes it by +10. Zero shows no number and leaves health alone, but
        // the death, the waiting entities and the combat line below are still handled.
        if (damage >= 1) {
            if (context->getFlagB() && texts) {
                // The target's world position serves as the starting value in case
                // getTargetPosition leaves it unchanged. The direction points from the source to
                // the target, so the number flies away from whoever dealt the blow; without a
                // source it is the zero vector.
                glm::vec3 position = target->getWorldPosition();
                context->getTargetPosition(position);
                const glm::vec3 direction = source ? position - source->getWorldPosition() : glm::vec3(0.0f);
                texts->addText(new FlyingDamageText(damage, position, direction, isMain(target.get()) ? Red : White));
            }
            if (context->getFlagA()) target->onHit();
            if (main) {
                main->changeHealth(-static_cast<float>(damage), false);
                // Health lost through a hit is not published from here; other results, such as
                // feedback, do publish it. The value is cut to a whole number, so 57.8 is sent as
                // 57.
                if (!hit && scene->levelFacade)
                    scene->levelFacade->publishHealth(static_cast<int32_t>(main->getHealth()), sourceId);
            }
            if (resisted) keyframeHit("resisted");
        } else if (damage < 0 && main) {
            // Healing is published for hits and other results alike, but only when changeHealth
            // returns true.
            if (main->changeHealth(-static_cast<float>(damage), true) && scene->levelFacade)
                scene->levelFacade->publishHealth(static_cast<int32_t>(main->getHealth()), sourceId);
        }

        if (being) {
            // For a being the death is attached to the "start" keyframe instead of being deployed
            // now, so it comes with the animation. Either the context or the hit can call for it,
            // which lets a result that is not a hit kill as well. It must be attached before the
            // base play() at the end, or "start" could pass without it.
            if (context->isFatal() || died) {
                const eng::Handle<FXController> death = being->createDeathController(deathAnimation, context, 0.0f);
                if (death) addKeyframeChild("start", death);
            }
        } else if (died && target->isProp()) {
            // A prop has no death controller and dies at once, without waiting for a keyframe.
            // Only a hit marked as deadly does this; the context's fatal state is not consulted
            // for props.
            PropNode* prop = dynamic_cast<PropNode*>(target.get());
            if (prop)
                prop->die();
            else
                ENG_LOG_WARN(damageCGOLogger, "death controller cannot be created for `%s'", target->getDisplayName());
        }
        // Entities held back until this hit appear now. buildDamageEffect does the same on its
        // early exits, where this method is never reached.
        if (hit) hit->releaseWaitingBuilders(scene, target);

        // A line is written only if the main character dealt or received the blow, so fights
        // between others stay out of the chat. Without a source, the text names the target alone.
        if (scene->combatLog && (isMain(source.get()) || isMain(target.get()))) {
            if (source)
                addCombatLine(*scene, eng::formatString("%s hit %s for %d damage!", source->getDisplayName(),
                                                        target->getDisplayName(), damage));
            else
                addCombatLine(*scene, eng::formatString("%s got hit for %d damage!", target->getDisplayName(), damage));
        }
        debugName = "damage";
        // Comes last because everything that belongs to "start" must be in place before the
        // animation begins.
        AnimationFXController::play();
    }

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<DamageFXContext> context;
    eng::Handle<ActionResultI> result;
    eng::Handle<Animation> deathAnimation;
};

// Shows one block: the combat line, then the block animation.
class BlockEffectController : public AnimationFXController {
public:
    // As with the damage controller, the context must have a target entity; buildBlockEffect
    // checks this before it creates one.
    BlockEffectController(const eng::Handle<LevelScene>& scene, const eng::Handle<Animation>& animation,
                          const AttachmentType& attachment, const eng::Handle<DamageFXContext>& context)
        : AnimationFXController(context->getTargetEntity(), animation->name,
                                animation->createVariant(context->getTargetBeing()), attachment, context,
                                animation->duration),
          scene(scene), context(context) {}

protected:
    void play() override {
        const eng::Handle<EntityNode> source = context->getSourceEntity();
        const eng::Handle<EntityNode> target = context->getTargetEntity();
        // A block without a source cannot be named; it still plays.
        if (scene->combatLog && source && (isMain(source.get()) || isMain(target.get())))
            addCombatLine(*scene, eng::formatString("%s blocked attack from %s!", target->getDisplayName(),
                                                    source->getDisplayName()));
        AnimationFXController::play();
    }

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<DamageFXContext> context;
};
} // namespace

void DamageCGO::read(LuaInputCapsule& capsule) {
    KeyframeFXTable hitFX;
    // The default FX are requested only if the data has no table for this animation, since a table
    // brings its own FX and the defaults would be loaded for nothing. The same test guards the
    // block animation below; the death animation has no default FX and needs none.
    if (!capsule.getState().find("damageAnimation") ||
        capsule.getState().find("damageAnimation")->kind != LuaValue::Table) {
        addDefaultFX(capsule, hitFX, "resisted", "fx.resistedMessage.01");
        addDefaultFX(capsule, hitFX, "start", "fx.beingHit.01");
    }
    readAnimation(capsule, "damageAnimation", damageAnimation, "hit", hitFX);
    KeyframeFXTable blockFX;
    if (!capsule.getState().find("blockAnimation") || capsule.getState().find("blockAnimation")->kind != LuaValue::Table)
        addDefaultFX(capsule, blockFX, "start", "fx.blockMessage.01");
    readAnimation(capsule, "blockAnimation", blockAnimation, "block", blockFX);
    readAnimation(capsule, "deathAnimation", deathAnimation, "death", KeyframeFXTable());
    capsule.readString("description", description);
    capsule.readString("name", displayName);
}

// An empty result or an unknown target id gives an empty handle, which the other methods take as
// nothing to show. An empty id is different: the context is still created, without a target, so
// that buildDamageEffect can release the entities waiting for the hit. A missing ability is
// allowed and gives an empty name.
eng::Handle<DamageFXContext> DamageCGO::createContext(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<AttackAbilityCGO>& ability,
                                                      const eng::Handle<EntityNode>& sourceEntity,
                                                      const eng::Handle<EntityNode>& otherEntity, bool slowCharacter,
                                                      bool showDamageNumbers,
                                                      const eng::Handle<ActionResultI>& actionResult) {
    if (!actionResult) return eng::Handle<DamageFXContext>();
    eng::Handle<EntityNode> target;
    if (!actionResult->id.empty()) {
        target = levelScene->findEntity(actionResult->id);
        if (!target) {
            ENG_LOG_WARN(damageCGOLogger, "ActionResult: unknown target `%s'", actionResult->id);
            return eng::Handle<DamageFXContext>();
        }
    }
    // Numbers are wanted if the caller asks for them, if the main character is the source, the
    // other entity or the target, or if the level runs in rpgMode.
    const bool numbers = showDamageNumbers || isMain(sourceEntity.get()) || isMain(otherEntity.get()) ||
                         isMain(target.get()) || levelScene->rpgMode;
    return eng::Handle<DamageFXContext>(new DamageFXContext(levelScene, ability ? ability->name : std::string(), target,
                                                            sourceEntity, otherEntity, slowCharacter, numbers));
}

// The result itself decides what is built, so this method needs no test for hit, block or
// feedback. It uses actionResult without a check; when called through play(), an empty result has
// already led to an empty context and ends at the first test.
eng::Handle<FXController> DamageCGO::buildActionResult(const eng::Handle<ActionResultI>& actionResult,
                                                       const eng::Handle<AttackAbilityCGO>& ability,
                                                       const eng::Handle<DamageCGO>& damage,
                                                       const eng::Handle<EntityNode>& sourceEntity,
                                                       const eng::Handle<DamageFXContext>& damageContext) {
    if (!damageContext) {
        ENG_LOG_WARN(damageCGOLogger, "buildActionResult: no context");
        return eng::Handle<FXController>();
    }
    const eng::Handle<FXController> controller = actionResult->build(damage, ability, sourceEntity, damageContext);
    // No ability controller is there to end this FX later, so it is told that it must withdraw by
    // itself.
    if (controller) controller->setHintMustAutowithdraw();
    return controller;
}

// Does both steps in one call for callers that need no context of their own. Despite its name it
// only builds: the controller returned may be empty, and deploying it is left to the caller.
eng::Handle<FXController> DamageCGO::play(const eng::Handle<LevelScene>& levelScene,
                                          const eng::Handle<EntityNode>& sourceEntity,
                                          const eng::Handle<EntityNode>& otherEntity,
                                          const eng::Handle<AttackAbilityCGO>& ability, bool slowCharacter,
                                          bool showDamageNumbers, const eng::Handle<ActionResultI>& actionResult,
                                          const eng::Handle<DamageCGO>& damage) {
    const eng::Handle<DamageFXContext> context =
        createContext(levelScene, ability, sourceEntity, otherEntity, slowCharacter, showDamageNumbers, actionResult);
    return buildActionResult(actionResult, ability, damage, sourceEntity, context);
}

// The factory writes its controller into out, which stays empty if it creates none. A result that
// is not a hit is passed as needing no confirmation and dealing 0 damage.
eng::Handle<FXController> DamageCGO::createTargetController(const eng::Handle<EngObject>& passThrough,
                                                            const eng::Handle<ActionResultI>& actionResult,
                                                            const eng::Handle<DamageFXContext>& damageContext,
                                                            TargetFactory& targetFactory) {
    eng::Handle<FXController> out;
    if (!damageContext) return out;
    const HitResultI* hit = dynamic_cast<const HitResultI*>(actionResult.get());
    targetFactory.create(out, passThrough, damageContext, hit ? hit->needHitConfirm : false, hit ? hit->damage : 0);
    return out;
}

// Prepares the whole effect but shows nothing yet: entity effects are built first and then
// attached to the controller, which the caller deploys. Returns an empty handle if there is no
// target or if the being is already dead. A hit still releases its waiting entities in those
// cases, because no play() will follow to do it.
eng::Handle<FXController> DamageCGO::buildDamageEffect(const eng::Handle<LevelScene>& levelScene,
                                                       const eng::Handle<ActionResultI>& actionResult,
                                                       const eng::Handle<DamageFXContext>& damageContext) const {
    const eng::Handle<EntityNode> target = damageContext->getTargetEntity();
    const eng::Handle<BeingNode> being = damageContext->getTargetBeing();
    HitResultI* hit = dynamic_cast<HitResultI*>(actionResult.get());

    // The controller plays on its target; a hit that names none shows nothing, but the entities
    // waiting for it must still appear.
    if (!target) {
        ENG_LOG_WARN(damageCGOLogger, "buildDamageEffect: result without target: %s", name);
        if (hit) hit->releaseWaitingBuilders(levelScene, target);
        return eng::Handle<FXController>();
    }
    // Applies to beings only; a prop has no being and passes. This test has to stay ahead of
    // markDead() below, otherwise the killing blow could be turned away by the death it causes
    // itself.
    if (being && !being->isAlive()) {
        if (hit) hit->releaseWaitingBuilders(levelScene, target);
        return eng::Handle<FXController>();
    }

    std::vector<eng::Handle<FXController> > effectControllers;
    if (hit) {
        // The target is marked already at build time, ahead of the animation, so results that
        // arrive in between can find it dead. A hit that still needs confirmation does not mark it
        // here.
        if (hit->died && !hit->needHitConfirm) target->markDead();
        for (const GameContract::EntityEffectPtr& effect : hit->effects) {
            EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get());
            if (!builder) continue;
            // Leaves out the knockback only when the blow is fatal and the being's definition
            // forbids such a death; a knockback that does not kill is kept. The rest of the hit is
            // shown either way.
            if (builder->isKnockbackType() && damageContext->isFatal() && !allowsKnockbackDeath(being.get())) continue;
            // A failure is confined to its own effect: it is logged, and the remaining effects and
            // the hit itself are still shown.
            try {
                // Each effect gets its own copy of the context because setNetworkObject changes
                // it. With a shared context, a later effect would replace the object of the ones
                // built before it.
                const eng::Handle<DamageFXContext> copy = eng::dynamicHandleCast<DamageFXContext>(damageContext->clone());
                copy->setNetworkObject(effect);
                const eng::Handle<FXController> controller = builder->build(AttachmentType::WORLD, copy);
                if (controller) effectControllers.push_back(controller);
            } catch (const eng::Exception& e) {
                ENG_LOG_WARN(damageCGOLogger, "error building effect: %s\n%s", effect->ice_id(), e);
            } catch (const std::exception& e) {
                ENG_LOG_WARN(damageCGOLogger, "error building effect: %s\n%s", effect->ice_id(), e.what());
            }
        }
    }

    eng::Handle<DamageEffectController> controller(new DamageEffectController(
        levelScene, damageAnimation, AttachmentType::WORLD, damageContext, actionResult, deathAnimation));
    // These effects join "start" before play() adds the death there, as play() runs only after
    // this method has returned.
    for (const eng::Handle<FXController>& effect : effectControllers) controller->addKeyframeChild("start", effect);
    return controller;
}

// Follows the same rules as the damage effect for a missing target or a dead being, but has no
// entities to release and no effects to attach. The block result itself is not consulted; all that
// is shown comes from the context and the block animation.
eng::Handle<FXController> DamageCGO::buildBlockEffect(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<ActionResultI>& blockResult,
                                                      const eng::Handle<DamageFXContext>& damageContext) const {
    (void)blockResult;
    const eng::Handle<EntityNode> target = damageContext->getTargetEntity();
    if (!target) {
        ENG_LOG_WARN(damageCGOLogger, "buildBlockEffect: result without target: %s", name);
        return eng::Handle<FXController>();
    }
    const eng::Handle<BeingNode> being = damageContext->getTargetBeing();
    if (being && !being->isAlive()) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new BlockEffectController(levelScene, blockAnimation, AttachmentType::WORLD, damageContext));
}

} // namespace GameClient
