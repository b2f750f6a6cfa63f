#include "contract/ActionResultI.h"

#include "cgo/CharacterCGO.h"
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/DamageCGO.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/DamageFXContext.h"
#include "fx/FXController.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger logger("com.corvane.client.contract.ActionResultI", __FILE__);
}

ActionResultI::ActionResultI(const GameContract::ActionResult& result)
    : id(result.id), strikeNum(result.strikeNum ? *result.strikeNum : 0) {}

eng::Handle<FXController> ActionResultI::build(const eng::Handle<DamageCGO>&, const eng::Handle<AttackAbilityCGO>&,
                                               const eng::Handle<EntityNode>&, const eng::Handle<DamageFXContext>&) {
    return eng::Handle<FXController>();
}

eng::Handle<FXController> BlockResultI::build(const eng::Handle<DamageCGO>& damage,
                                              const eng::Handle<AttackAbilityCGO>&, const eng::Handle<EntityNode>&,
                                              const eng::Handle<DamageFXContext>& context) {
    if (!damage) {
        ENG_LOG_ERROR(logger, "BlockResultI::build - no DamageCGO: %s", formatActionResult(this));
        return eng::Handle<FXController>();
    }
    return damage->buildBlockEffect(context->getScene(), this, context);
}

HitResultI::HitResultI(const GameContract::HitResult& result)
    : ActionResultI(result),
      damage(result.damage),
      died(result.died ? *result.died : false),
      needHitConfirm(result.needHitConfirm ? *result.needHitConfirm : true),
      resultId(result.resultId ? *result.resultId : std::string()),
      resisted(result.resisted ? *result.resisted : false),
      splash(result.splash ? *result.splash : false) {
    if (result.effects) effects = *result.effects;
    if (result.lootList) lootList = *result.lootList;
}

eng::Handle<FXController> HitResultI::build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>&,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<DamageFXContext>& context) {
    context->setHitResult(this);
    eng::Handle<DamageCGO> definition = damage;
    // A character may show its hits through a damage definition of its own.
    const CharacterNode* character = dynamic_cast<const CharacterNode*>(sourceEntity.get());
    if (character && character->getDamageCgo()) definition = character->getDamageCgo();
    if (!definition) {
        ENG_LOG_ERROR(logger, "HitResultI::build - no DamageCGO: %s", formatActionResult(this));
        return eng::Handle<FXController>();
    }
    return definition->buildDamageEffect(context->getScene(), this, context);
}

void HitResultI::releaseWaitingBuilders(const eng::Handle<LevelScene>& scene, const eng::Handle<EntityNode>& target) {
    std::vector<eng::Handle<DynamicEntityBuilder> > builders;
    builders.swap(waitingBuilders);
    for (const eng::Handle<DynamicEntityBuilder>& builder : builders) {
        if (!scene) continue;
        const auto it = scene->pendingEntityBuilders.find(builder->getId());
        if (it == scene->pendingEntityBuilders.end() || it->second != builder) continue;
        scene->pendingEntityBuilders.erase(it);
        builder->setSourceNode(target);
        builder->finish();
    }
}

eng::Handle<FXController> FeedbackResultI::build(const eng::Handle<DamageCGO>& damage,
                                                 const eng::Handle<AttackAbilityCGO>&, const eng::Handle<EntityNode>&,
                                                 const eng::Handle<DamageFXContext>& context) {
    context->setFeedbackResult(this);
    if (!damage) {
        ENG_LOG_ERROR(logger, "FeedbackResultI::build - no DamageCGO: %s", formatActionResult(this));
        return eng::Handle<FXController>();
    }
    // The feedback is shown as caused by its own source.
    const eng::Handle<LevelScene>& scene = context->getScene();
    EntityNode* source = scene && !this->source.empty() ? scene->findEntity(this->source) : nullptr;
    context->setSource(source);
    return damage->buildDamageEffect(scene, this, context);
}

ActionResultIPtr makeActionResult(const GameContract::ActionResultPtr& result) {
    if (!result) return ActionResultIPtr();
    if (const GameContract::HitResult* hit = dynamic_cast<const GameContract::HitResult*>(result.get()))
        return new HitResultI(*hit);
    if (const GameContract::BlockResult* block = dynamic_cast<const GameContract::BlockResult*>(result.get()))
        return new BlockResultI(*block);
    if (const GameContract::FeedbackResult* feedback = dynamic_cast<const GameContract::FeedbackResult*>(result.get()))
        return new FeedbackResultI(*feedback);
    if (const GameContract::DelayedResult* delayed = dynamic_cast<const GameContract::DelayedResult*>(result.get()))
        return new DelayedResultI(*delayed);
    if (const GameContract::CreatePropResult* prop = dynamic_cast<const GameContract::CreatePropResult*>(result.get()))
        return new CreatePropResultI(*prop);
    if (const GameContract::MoveResult* move = dynamic_cast<const GameContract::MoveResult*>(result.get()))
        return new MoveResultI(*move);
    return new ActionResultI(*result);
}

} // namespace GameClient
