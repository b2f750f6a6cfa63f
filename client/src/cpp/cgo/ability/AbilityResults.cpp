/*
 * Turns action results and the entity effects inside them into log text, and shows results in the
 * scene by handing them to DamageCGO::play. The text functions nest: describeAbilityResults wraps
 * formatActionResults, which runs formatActionResult on each list element, which has
 * formatEntityEffect write the effects of hit and delayed results. On the playing side,
 * playDamageForResults and playDamageForResult deploy what they get at once, while
 * playAbilityDamage returns its controller and leaves deploying to the caller.
 */
#include "cgo/ability/AbilityResults.h"
#include "cgo/ability/AbilityLog.h"

#include "cgo/CharacterCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/FXController.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Format>
#include <eng/Logger>

#include <GameContract/Packing.h>
#include <IceUtil/Exception.h>

#include <sstream>

namespace GameClient {

namespace {
eng::Logger& abilityResultsLogger = abilityControllerLogger();

// The pointer is borrowed from the handle, so it is good only while the effect is held. It is null
// when the effect is of another type.
template <class E>
const E* as(const GameContract::EntityEffectPtr& effect) {
    return dynamic_cast<const E*>(effect.get());
}

// Leaves its bracket open: the caller writes the closing one after whatever else it puts inside.
// An empty sequence gives " effects: 0[".
void writeEffects(std::ostream& os, const GameContract::EntityEffectSeq& effects) {
    os << " effects: " << effects.size() << "[";
    for (size_t i = 0; i < effects.size(); ++i) {
        if (i) os << ", ";
        // A null element makes formatEntityEffect throw, so the caller gets no text at all rather
        // than a line with a gap.
        os << formatEntityEffect(effects[i]);
    }
}

// Fixed to the ability's normal damage definition and to no damage numbers, which is the false
// argument. Splash or numbers need playAbilityDamage.
void play(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& sourceEntity,
          const eng::Handle<EntityNode>& otherEntity, const eng::Handle<AttackAbilityCGO>& ability,
          const ActionResultIPtr& result) {
    const eng::Handle<FXController> fx = DamageCGO::play(levelScene, sourceEntity, otherEntity, ability,
                                                         ability->slowCharacter, false, result, ability->damage);
    // A null controller means there is nothing to show for this result.
    if (fx) fx->deploy();
}
} // namespace

// The first cast that matches decides the text. A type derived from another one in this chain must
// therefore be tested before its base, or it would be logged as the base and lose its own fields.
std::string formatEntityEffect(const GameContract::EntityEffectPtr& effect) {
    // Checked up front because the fallback at the end reads the effect without a cast.
    if (!effect) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    using GameContract::unpackAngle;
    using GameContract::unpackPosition;
    using GameContract::unpackRate;
    // Positions, rates and angles are held packed in the effect and go through the unpack
    // functions, so the log shows usable values.
    if (const auto* e = as<GameContract::KnockBackEffect>(effect))
        return eng::formatString("KnockBackEffect: source=%s cgo=%s position=%s travelTime=%.2f duration=%d damage=%d died=%d",
                                 e->source, e->cgo, unpackPosition(e->position), unpackRate(e->travelTime),
                                 unpackRate(e->duration), e->damage, e->died);
    if (const auto* e = as<GameContract::SpringBoardEffect>(effect))
        return eng::formatString("SpringBoardEffect: source=%s cgo=%s position=%s travelTime=%.2f", e->source, e->cgo,
                                 unpackPosition(e->position), unpackRate(e->travelTime));
    if (const auto* e = as<GameContract::PullInEffect>(effect))
        return eng::formatString("PullInEffect: source=%s cgo=%s position=%s", e->source, e->cgo,
                                 unpackPosition(e->position));
    if (const auto* e = as<GameContract::PushBackEffect>(effect))
        return eng::formatString("PushBackEffect: source=%s cgo=%s position=%s", e->source, e->cgo,
                                 unpackPosition(e->position));
    if (const auto* e = as<GameContract::DamageOverTimeEffect>(effect))
        return eng::formatString("DamageOverTimeEffect: source=%s cgo=%s duration=%d", e->source, e->cgo,
                                 unpackRate(e->duration));
    if (const auto* e = as<GameContract::IncapacitateEffect>(effect))
        return eng::formatString("IncapacitateEffect: source=%s cgo=%s position=%s orientation=%.2f duration=%d",
                                 e->source, e->cgo, unpackPosition(e->position), unpackAngle(e->orientation),
                                 unpackRate(e->duration));
    if (const auto* e = as<GameContract::DelayedDamageEffect>(effect))
        return eng::formatString("DelayedDamageEffect: source=%s cgo=%s delay=%d", e->source, e->cgo,
                                 unpackRate(e->delay));
    if (const auto* e = as<GameContract::DurationEffect>(effect))
        return eng::formatString("DurationEffect: source=%s cgo=%s delay=%d", e->source, e->cgo,
                                 unpackRate(e->duration));
    if (const auto* e = as<GameContract::PositionEffect>(effect))
        return eng::formatString("PositionEffect: source=%s cgo=%s", e->source, e->cgo);
    // An effect type without a branch of its own still leaves its source and target in the log.
    return eng::formatString("EntityEffect: source=%s cgo=%s", effect->source, effect->cgo);
}

// Tests the concrete result type by casts, first match wins. A null result throws; a result of a
// type not listed here yields an empty string.
std::string formatActionResult(const ActionResultIPtr& result) {
    if (!result) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    std::ostringstream os;
    if (const HitResultI* hit = dynamic_cast<const HitResultI*>(result.get())) {
        os << "HitResult: id: " << hit->id << " damage: " << hit->damage << " died: " << hit->died
           << " needHitConfirm: " << hit->needHitConfirm << " result id: " << hit->resultId
           << " resisted: " << hit->resisted << " splash: " << hit->splash << " strike num: " << hit->strikeNum;
        // The bracket opened here is closed at the end of the branch, so a loot list ends up
        // inside the effects bracket, after the last effect.
        writeEffects(os, hit->effects);
        // Loot is left out entirely when there is none, which keeps the common hit line short.
        if (!hit->lootList.empty()) {
            os << " lootList: [";
            for (size_t i = 0; i < hit->lootList.size(); ++i) {
                const GameContract::PropInfo& item = hit->lootList[i];
                if (i) os << ", ";
                os << " id: " << item.id << " goId: " << item.goId << " quantity: " << item.quantity;
            }
            os << "]";
        }
        os << "]";
    } else if (dynamic_cast<const BlockResultI*>(result.get())) {
        // No cast pointer is kept, since the id is read through the base result.
        os << "BlockResult: id: " << result->id;
    } else if (const FeedbackResultI* feedback = dynamic_cast<const FeedbackResultI*>(result.get())) {
        os << "FeedbackResult: id: " << feedback->id << " source: " << feedback->source << " damage: " << feedback->damage;
    } else if (const DelayedResultI* delayed = dynamic_cast<const DelayedResultI*>(result.get())) {
        os << "DelayedResult: id: " << delayed->id;
        writeEffects(os, delayed->effects);
        // Closes the bracket that writeEffects left open.
        os << "]";
    } else if (const CreatePropResultI* prop = dynamic_cast<const CreatePropResultI*>(result.get())) {
        // The id logged here is the created prop's goId, not the id of the result itself.
        os << "CreatePropResult: id: " << prop->prop.goId;
    }
    return os.str();
}

// The comma goes before each element but the first, so two results A and B give "A,B". One null
// element makes the whole call throw.
std::string formatActionResults(const ActionResultIList& results) {
    std::string text;
    for (size_t i = 0; i < results.size(); ++i) {
        if (i) text += ",";
        text += formatActionResult(results[i]);
    }
    return text;
}

std::string describeAbilityResults(const std::string& label, const eng::Handle<SceneSpatial>& actor,
                                   const eng::Handle<AttackAbilityCGO>& ability, const ActionResultIList& results) {
    // The effects number counts the results in the list, not the entity effects in them: two hits
    // with three effects each log effects=2. Actor and ability may be null and then appear with an
    // empty name.
    return eng::formatString("%p [%s]: %s: ability=%s effects=%d [%s]", static_cast<const void*>(actor.get()),
                             actor ? actor->getName() : std::string(), label,
                             ability ? ability->displayName : std::string(), static_cast<int>(results.size()),
                             formatActionResults(results));
}

eng::Handle<FXController> playAbilityDamage(const eng::Handle<LevelScene>& levelScene,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<EntityNode>& otherEntity,
                                            const eng::Handle<AttackAbilityCGO>& ability, bool splash,
                                            bool showDamageNumbers, const ActionResultIPtr& result) {
    // There is no fallback from one definition to the other: a splash result of an ability without
    // splash damage passes a null definition on. The ability itself must not be null.
    const eng::Handle<DamageCGO> damage = splash ? ability->splashDamageCgo : ability->damage;
    return DamageCGO::play(levelScene, sourceEntity, otherEntity, ability, ability->slowCharacter, showDamageNumbers,
                           result, damage);
}

void playDamageForResults(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& sourceEntity,
                          const eng::Handle<EntityNode>& otherEntity, const eng::Handle<AttackAbilityCGO>& ability,
                          const ActionResultIList& results) {
    // Tested before the loop, so a long result list gives one error line. The error does not stop
    // the playback; each result is still passed on.
    if (!ability->damage) ENG_LOG_ERROR(abilityResultsLogger, "ability: `%s' has no configured damage", ability->name);
    for (const ActionResultIPtr& result : results) play(levelScene, sourceEntity, otherEntity, ability, result);
}

void playDamageForResult(const eng::Handle<LevelScene>& levelScene, const eng::Handle<EntityNode>& sourceEntity,
                         const eng::Handle<EntityNode>& otherEntity, const eng::Handle<AttackAbilityCGO>& ability,
                         const ActionResultIPtr& result) {
    // The same check as for a list, but here it logs on each call, so a caller looping over
    // results gets one line per result.
    if (!ability->damage) ENG_LOG_ERROR(abilityResultsLogger, "ability: `%s' has no configured damage", ability->name);
    play(levelScene, sourceEntity, otherEntity, ability, result);
}

} // namespace GameClient
