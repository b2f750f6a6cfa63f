/*
 * Carries the entities and results of one hit to the FX that display it, and fills the damage into
 * their texts. The results are not constructor arguments: until setHitResult is called, format
 * returns texts unchanged, and without either result getDamage gives 0. isFatal and getDamage also
 * read the target's state at the time of the call, so their answers can change while the results
 * stay the same.
 */
#include "fx/DamageFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "scene/node/BeingNode.h"

#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger damageFXContextLogger("com.corvane.client.fx.DamageFXContext", __FILE__);

} // namespace

DamageFXContext::DamageFXContext(const eng::Handle<LevelScene>& scene, const std::string& abilityId,
                                 const eng::Handle<EntityNode>& targetEntity, const eng::Handle<EntityNode>& sourceEntity,
                                 const eng::Handle<EntityNode>& otherEntity, uint8_t flagA, uint8_t flagB)
    : scene(scene), abilityId(abilityId), targetEntity(targetEntity), sourceEntity(sourceEntity),
      otherEntity(otherEntity), flagA(flagA), flagB(flagB) {}

DamageFXContext::~DamageFXContext() {}

// Unlike getDamage, this neither asks whether the target is still alive nor falls back on the
// feedback result.
std::string DamageFXContext::format(const std::string& text) const {
    if (!scene || !scene->showDamageNumbers || !hitResult) return text;
    const bool mainCharacterTakesPart =
        (targetEntity && targetEntity->isMainCharacter()) || (sourceEntity && sourceEntity->isMainCharacter());
    if (!mainCharacterTakesPart) return text;
    std::string out(text);
    std::string::size_type at = out.find("<damage>");
    // 8 is the length of "<damage>". With a damage of 42, "<damage> of <damage>" becomes "42 of
    // <damage>".
    if (at != std::string::npos) out.replace(at, 8, eng::formatString("%d", hitResult->damage));
    return out;
}

eng::Handle<FXContext> DamageFXContext::clone() const {
    eng::Handle<DamageFXContext> copy(
        new DamageFXContext(scene, abilityId, targetEntity, sourceEntity, otherEntity, flagA, flagB));
    copy->hitResult = hitResult;
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> DamageFXContext::getSource() const {
    return sourceEntity;
}

eng::Handle<SceneSpatial> DamageFXContext::getTarget() const {
    return targetEntity;
}

eng::Handle<EntityNode> DamageFXContext::getSourceEntity() const {
    return sourceEntity;
}

eng::Handle<EntityNode> DamageFXContext::getTargetEntity() const {
    return targetEntity;
}

// Clones made earlier keep the old source. In this context the new one also counts when format
// looks for the main character.
void DamageFXContext::setSource(const eng::Handle<EntityNode>& source) {
    sourceEntity = source;
}

// A missing entity prints as an empty name, so a context without source or target can still be
// described.
std::string DamageFXContext::describe() const {
    return eng::formatString("source=`%s' target=`%s' abilityId=`%s'",
                             sourceEntity ? sourceEntity->getName() : std::string(),
                             targetEntity ? targetEntity->getName() : std::string(), abilityId);
}

bool DamageFXContext::isFatal() const {
    if (hitResult && hitResult->died) return true;
    // A hit result without the fatal mark does not settle the matter, so the health is still
    // checked. A target that is no being gives false here.
    eng::Handle<BeingNode> being = getTargetBeing();
    return being && being->getHealth() <= 0.0f;
}

int32_t DamageFXContext::getDamage() const {
    if (!targetEntity->isAliveFlagSet()) return 0;
    // The hit result wins by being present, even with a damage of 0: hit 0 and feedback 5 give 0.
    if (hitResult) return hitResult->damage;
    if (feedbackResult) return feedbackResult->damage;
    return 0;
}

eng::Handle<BeingNode> DamageFXContext::getTargetBeing() const {
    return eng::dynamicHandleCast<BeingNode>(targetEntity);
}

void DamageFXContext::setHitResult(const eng::Handle<HitResultI>& result) {
    hitResult = result;
}

void DamageFXContext::setFeedbackResult(const eng::Handle<FeedbackResultI>& result) {
    feedbackResult = result;
}

} // namespace GameClient
