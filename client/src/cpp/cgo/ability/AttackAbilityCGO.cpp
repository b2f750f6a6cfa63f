/*
 * Reads an attack ability from its Lua table and then serves as the shared, unchanging definition
 * behind each use of it. read must have finished before anything else is called, because the other
 * methods rely on the animations, keyframes and FX table it fills. For one use, a caller picks an
 * animation variant for the actor, passes it to createController, and the emission controllers
 * made later receive the hit, miss and obstruction FX built from the table. What changes during a
 * use lives in the controllers, the context and the actor's animation controller, not here.
 */
#include "cgo/ability/AttackAbilityCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/FXNodeCGO.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/DamageCGO.h"
#include "contract/AbilityTarget.h"
#include "fx/AbilityFXContext.h"
#include "fx/AnimationFXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/AnimationState>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <cstdio>

namespace GameClient {

namespace {
eng::Logger attackAbilityCGOLogger("com.corvane.client.cgo.ability.AttackAbilityCGO", __FILE__);

// Static objects, so both type names are registered before main runs. They make the same class,
// and nothing in the resulting object tells which name it came from.
CGOFactory<AttackAbilityCGO> attackFactory("cgo/ability/attack");
CGOFactory<AttackAbilityCGO> meleeAttackFactory("cgo/ability/meleeAttack");

// Sorted, as the reader's binary search wants them.
const char* const virtualTargetTypeNameList[] = {"AttackerDestination", "Centroid", "DistanceOfFarthest", "Farthest",
                                                 "First", "Nearest", "Random"};
// Parallel to the name list: the value at an index belongs to the name at that index, so an
// insertion must be made at the same place in both.
const int virtualTargetTypeValueList[] = {AttackerDestination, Centroid, DistanceOfFarthest, Farthest,
                                          First, Nearest, Random};
// Also sorted, and paired by index with the values below it.
const char* const abilityModeNameList[] = {"NONE", "ON_OFF", "ON_ONLY"};
const int abilityModeValueList[] = {NONE, ON_OFF, ON_ONLY};


// A plain scan, so this lookup works in any order of names. The line is passed in so that the
// exception points at the reading function that was called and not at this helper. With
// "Farthest", index 3 matches and the value 3 comes back.
int lookUp(const LuaEnumTable& table, const std::string& name, int line) {
    for (size_t i = 0; i < table.count; ++i)
        if (name == table.names[i]) return table.values[i];
    throw eng::IllegalArgumentException(__FILE__, line, eng::formatString("unknown enumeration value %s", name));
}

// Gives null both for a missing actor and for an actor without a controller, so callers need one
// test. The pointer is borrowed and must not be kept beyond the call.
AnimationController* controllerOf(const eng::Handle<SceneSpatial>& actor) {
    return actor ? actor->getAnimationController().get() : nullptr;
}
} // namespace

// The numbers must stay in step with the movement states callers pass. An unlisted state gives a
// name rather than null, so the result can always be turned into a string.
const char* movementAnimationName(int movementState) {
    switch (movementState) {
    case 0: return AbilityNames::PrimaryIdle;
    case 1: return AbilityNames::PrimaryMove;
    case 2: return AbilityNames::PrimaryMoveBackwards;
    default: return "UNKNOWN";
    }
}

const LuaEnumTable& virtualTargetTypeNames() {
    // The count is written by hand and must change together with the two arrays; too large a count
    // would make lookUp read past their end.
    static const LuaEnumTable table = {virtualTargetTypeNameList, virtualTargetTypeValueList, 7};
    return table;
}

const LuaEnumTable& abilityModeNames() {
    // As above, the count has to match both mode arrays.
    static const LuaEnumTable table = {abilityModeNameList, abilityModeValueList, 3};
    return table;
}

VirtualTargetType readVirtualTargetType(const std::string& name) {
    return static_cast<VirtualTargetType>(lookUp(virtualTargetTypeNames(), name, __LINE__));
}

AbilityMode readAbilityMode(const std::string& name) {
    return static_cast<AbilityMode>(lookUp(abilityModeNames(), name, __LINE__));
}

// The override is named after the current table path, so each keyframe element gives its
// projectile a name of its own. The attachment is set only when a nested attachment was read and
// otherwise keeps its default.
void EmissionKeyframeDefinition::read(LuaInputCapsule& capsule) {
    capsule.readString("name", name);
    capsule.readCGO("projectileOverride", projectileOverride, capsule.getState().getPath() + ".projectileOverride");
    AttachmentDefinition definition;
    if (capsule.readNested("attachmentType", definition)) attachment = definition.toAttachmentType();
}

AttackAbilityCGO::AttackAbilityCGO() {}
AttackAbilityCGO::~AttackAbilityCGO() {}

// Fills the definition from the table the capsule stands on. Lists are appended to and maps
// inserted into without clearing, so it is meant to run once per object. An unknown virtual target
// type or mode throws out of here and leaves the object partly filled.
void AttackAbilityCGO::read(LuaInputCapsule& capsule) {
    LuaState& state = capsule.getState();
    capsule.readCGO("damage", damage, name + ".damage");
    capsule.readCGO("splashDamageCgo", splashDamageCgo, name + ".splashDamageCgo");
    capsule.readFloat("splashRadius", splashRadius, 0.0f);
    capsule.readInt("splashMaxTargets", splashMaxTargets, -1);

    // Unlike the capsule's lists, an entry that fails is dropped and the next one still read.
    const LuaValue* emissionTable = state.find("emissionKeyframes");
    // Anything but a table under this key counts as no emission keyframes.
    if (emissionTable && emissionTable->kind == LuaValue::Table) {
        std::vector<EmissionKeyframeDefinition> records;
        state.pushTable("emissionKeyframes");
        LuaTableGuard guard(state);
        const size_t count = state.currentTable().size();
        // Lua lists start at 1, so the keys run from "1" to the count.
        for (size_t k = 1; k <= count; ++k) {
            const std::string key = eng::formatString("%d", static_cast<int>(k));
            // The record is added first so that it can be read in place; a failed read takes it
            // off again.
            records.push_back(EmissionKeyframeDefinition());
            try {
                capsule.readNested(key.c_str(), records.back());
            } catch (const eng::Exception& e) {
                // Removes the half-read record, so that the loop below sees complete ones only.
                records.pop_back();
                ENG_LOG_ERROR(attackAbilityCGOLogger, "error reading '%s' vector element\n%s", state.getPath() + "." + key, e);
            }
        }
        for (const EmissionKeyframeDefinition& record : records) {
            // The order of the list matters, because getEmissionKeyframe counts along it. A
            // repeated name stays in the list twice, while insert keeps only the first attachment
            // and the first projectile override for it.
            emissionKeyframes.push_back(record.name);
            // Keyframes without an attachment are not stored; getAttachmentType answers NONE for
            // those.
            if (record.attachment != AttachmentType::NONE) emissionAttachments.insert(std::make_pair(record.name, record.attachment));
            if (record.projectileOverride)
                projectileOverrides.insert(std::make_pair(record.name, record.projectileOverride));
        }
    }

    capsule.readMultimap("fxs", fxs);
    capsule.readNested("targetingData", targetingData);
    // The enum read takes no default, so the performer origin replaces the member's initial -1
    // beforehand.
    targetingOrigin = TargetingData::ORIGIN_PERFORMER;
    capsule.readEnum("targetingOrigin", targetingOrigin, TargetingData::targetingOrigins());
    // The defaults given in these calls, not the header's initial values, apply to a missing key:
    // range becomes 1 instead of 0, and further down performDuration becomes 1 and lockOnTimeout
    // 5.
    capsule.readFloat("range", range, 1.0f);
    capsule.readString("leapKeyframe", leapKeyframe);
    capsule.readBool("leapToTarget", leapToTarget);
    capsule.readBool("obstructionCheck", obstructionCheck);
    capsule.readFloat("healthPerHit", healthPerHit, 0.0f);
    capsule.readFloat("energyPerHit", energyPerHit, 0.0f);
    capsule.readFloat("energyPerHitMaximum", energyPerHitMaximum, 0.0f);
    capsule.readFloat("energyRequired", energyRequired, 0.0f);
    capsule.readFloat("energyRequiredPerSecond", energyRequiredPerSecond, 0.0f);
    capsule.readFloat("energyMinRequiredToUse", energyMinRequiredToUse, 0.0f);
    capsule.readBool("slowCharacter", slowCharacter);
    capsule.readFloat("targetHeightAdjustment", targetHeightAdjustment, 0.0f);
    capsule.readBool("teleport", teleport);
    capsule.readBool("relicTargeted", relicTargeted);
    // The file's "name" is the text for display. The inherited name member identifies the
    // definition and is used above for the nested damage definitions, so the two must not be mixed
    // up.
    capsule.readString("name", displayName);
    capsule.readFloat("recharge", recharge, 0.0f);
    capsule.readFloat("suppress", suppress, 0.0f);
    capsule.readFloat("cooldownDuration", cooldownDuration, 0.0f);
    capsule.readFloat("reorientRate", reorientRate, 0.0f);
    // Files give degrees per second and the code works in radians: 180 becomes about 3.14. The
    // lock-on velocities and accelerations below are not converted.
    reorientRate = reorientRate * eng::TWO_PI / 360.0f;
    capsule.readFloat("performDuration", performDuration, 1.0f);
    capsule.readBool("immediate", immediate);
    capsule.readBool("ongoing", ongoing);
    capsule.readString("description", description);
    capsule.readNested("performAnimation", performAnimation);
    capsule.readFloat("lockOnAngularVelocity", lockOnAngularVelocity, 0.0f);
    capsule.readFloat("lockOnAngularAcceleration", lockOnAngularAcceleration, 0.0f);
    capsule.readFloat("lockOnWidth", lockOnWidth, 0.0f);
    capsule.readFloat("lockOnInitialDuration", lockOnInitialDuration, 0.0f);
    capsule.readFloat("lockOnDuration", lockOnDuration, 0.0f);
    capsule.readFloat("lockOnTimeout", lockOnTimeout, 5.0f);
    capsule.readNested("lockOnAnimation", lockOnAnimation);
    capsule.readBool("lockOnCancelOnDash", lockOnCancelOnDash);
    capsule.readFloat("warmupDuration", warmupDuration, 0.0f);
    capsule.readNested("warmupAnimation", warmupAnimation);
    capsule.readNested("cooldownAnimation", cooldownAnimation);
    capsule.readBool("randomAnimationOrder", randomAnimationOrder);
    capsule.readString("pivotAfterKeyframe", pivotAfterKeyframe);
    capsule.readString("orientByKeyframe", orientByKeyframe);
    capsule.readFloat("queueTime", queueTime, 0.25f);
    capsule.readString("moveAfterKeyframe", moveAfterKeyframe);
    std::string text;
    // Set before the lookup so that a file without the key aims at the first target; the member
    // starts as -1, which is no valid type.
    virtualTargetType = First;
    if (state.getString("virtualTargetType", text)) virtualTargetType = readVirtualTargetType(text);
    capsule.readBool("runAndGun", runAndGun);
    capsule.readFloat("busySpeed", busySpeed, 0.5f);
    // The same pattern: NONE stands unless the file names a mode.
    mode = NONE;
    if (state.getString("mode", text)) mode = readAbilityMode(text);
    capsule.readBool("reorientActor", reorientActor);
    capsule.readBool("reorientAdjustPick", reorientAdjustPick);
    capsule.readBool("performable", performable);

    const LuaValue* typesTable = state.find("targetTypes");
    // Read by hand in the same 1-based way as the emission keyframes, but as plain integers.
    if (typesTable && typesTable->kind == LuaValue::Table) {
        state.pushTable("targetTypes");
        LuaTableGuard guard(state);
        const size_t count = state.currentTable().size();
        for (size_t k = 1; k <= count; ++k) {
            // The default is 0, so an element that is missing still takes its place in the list as
            // 0.
            int32_t value = 0;
            capsule.readInt(eng::formatString("%d", static_cast<int>(k)).c_str(), value, 0);
            targetTypes.push_back(value);
        }
    }
    capsule.readFloat("radius", radius, 0.0f);
}

// The context carries what belongs to this one use: actor, target and target point, plus the
// ability's FX settings. An actor that is not a BeingNode enters it as null. The perform animation
// must have been read, since its name is taken here without a check.
eng::Handle<AbilityController> AttackAbilityCGO::createController(const eng::Handle<SceneSpatial>& actor,
                                                                  const glm::vec3& targetPoint,
                                                                  const eng::Handle<AnimationVariant>& animationVariant,
                                                                  const eng::Handle<AbilityTarget>& abilityTarget) const {
    eng::Handle<AbilityFXContext> context(new AbilityFXContext(name, eng::dynamicHandleCast<BeingNode>(actor),
                                                               abilityTarget, targetPoint, slowCharacter,
                                                               targetHeightAdjustment, virtualTargetType));
    // The cast is needed because the controller takes a handle to a non-const ability. It refers
    // to this shared definition, not to a copy, so changes made through it would show in other
    // uses too.
    return eng::Handle<AbilityController>(new AbilityController(
        eng::Handle<AttackAbilityCGO>(const_cast<AttackAbilityCGO*>(this)), performAnimation->name, animationVariant,
        context));
}

// The context and the perform duration are passed along with the variant; no attachment is used,
// so the animation plays on the actor itself.
eng::Handle<AnimationFXController> AttackAbilityCGO::createAnimationController(
    const eng::Handle<SceneSpatial>& actor, const std::string& animationName,
    const eng::Handle<AnimationVariant>& animationVariant, const eng::Handle<AbilityFXContext>& context) const {
    return eng::Handle<AnimationFXController>(
        new AnimationFXController(actor, animationName, animationVariant, AttachmentType::NONE, context, performDuration));
}

// The variant and the keyframe make no difference here: each keyframe gets an equally built
// controller. They are parameters for the sake of kinds that override this.
eng::Handle<EmissionController> AttackAbilityCGO::createEmissionController(
    const eng::Handle<AnimationVariant>& animationVariant, const std::string& keyframe,
    const eng::Handle<AbilityFXContext>& context) const {
    (void)animationVariant;
    (void)keyframe;
    // The actor comes from the context and must not be null, as its level scene is needed at once.
    const eng::Handle<SceneSpatial> actor = context->getSource();
    eng::Handle<DefaultEmissionController> emission(
        new DefaultEmissionController(actor->getLevelScene(), damage, splashDamageCgo, context));
    // A virtual call, so a derived kind can change the hit and miss FX without replacing this
    // method.
    buildTargetResultFX(emission, actor, context);
    // The table may hold several FX under one key; the two bounds enclose exactly the entries for
    // an obstruction hit.
    for (KeyframeFXTable::const_iterator it = fxs.lower_bound(AbilityNames::HitObstruction);
         it != fxs.upper_bound(AbilityNames::HitObstruction); ++it) {
        if (!it->second) continue;
        const eng::Handle<FXController> fx =
            it->second->build(actor->getLevelScene(), actor, AttachmentType::NONE, context);
        if (fx) emission->addObstructionFX(fx);
    }
    return emission;
}

// Walks the whole table once and sorts matching entries into the two lists of the emission.
// Obstruction FX are left to createEmissionController.
void AttackAbilityCGO::buildTargetResultFX(const eng::Handle<EmissionController>& emissionController,
                                           const eng::Handle<SceneSpatial>& actor,
                                           const eng::Handle<AbilityFXContext>& context) const {
    // The lists belong to AbstractEmissionController, so any other emission, or a null one, is
    // left as it is.
    AbstractEmissionController* emission = dynamic_cast<AbstractEmissionController*>(emissionController.get());
    if (!emission) return;
    for (const KeyframeFXTable::value_type& entry : fxs) {
        const bool hit = entry.first == AbilityNames::HitTarget;
        // Skips empty entries and those bound to other keyframes, so whatever gets past this line
        // is either a hit or a miss.
        if (!entry.second || (!hit && entry.first != AbilityNames::MissTarget)) continue;
        const eng::Handle<FXController> fx =
            entry.second->build(actor->getLevelScene(), actor, AttachmentType::NONE, context);
        if (!fx) continue;
        if (hit)
            emission->addHitTargetFX(fx);
        else
            emission->addMissTargetFX(fx);
    }
}

// Counts only keyframes that the variant's state has an event for, because different variants may
// contain different ones. With keyframes a, b, c and a state that has a and c, index 0 gives a,
// index 1 gives c and index 2 gives "start".
std::string AttackAbilityCGO::getEmissionKeyframe(int32_t index,
                                                  const eng::Handle<AnimationVariant>& animationVariant) const {
    if (animationVariant && animationVariant->state) {
        int32_t count = 0;
        for (const std::string& keyframe : emissionKeyframes) {
            if (!animationVariant->state->hasEvent(keyframe)) continue;
            if (count == index) return keyframe;
            ++count;
        }
    }
    // Also reached for a null variant, a variant without a state and a negative index.
    return AbilityNames::Start;
}

AttachmentType AttackAbilityCGO::getAttachmentType(const std::string& keyframe) const {
    const std::map<std::string, AttachmentType>::const_iterator it = emissionAttachments.find(keyframe);
    return it == emissionAttachments.end() ? AttachmentType::NONE : it->second;
}

// Only characters have separate primary animations for idling, moving forwards and moving
// backwards. Other actors, and a null actor, use the configured name unchanged. The methods below
// share this so that they agree on the name.
std::string AttackAbilityCGO::performName(const eng::Handle<SceneSpatial>& actor, int movementState) const {
    if (actor && actor->isCharacter() && performAnimation->name == AbilityNames::Primary)
        return movementAnimationName(movementState);
    return performAnimation->name;
}

eng::Handle<AnimationVariant> AttackAbilityCGO::choosePerformVariant(const eng::Handle<SceneSpatial>& actor,
                                                                     int movementState) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return eng::Handle<AnimationVariant>();
    // The flag tells the animation controller whether to pick at random or in order.
    return controller->findAnimation(performName(actor, movementState), randomAnimationOrder);
}

// For a character's primary attack in fixed order, the combo step names the variant directly. In
// all other cases the combo index is ignored and the ordinary choice is made.
eng::Handle<AnimationVariant> AttackAbilityCGO::choosePerformComboVariant(const eng::Handle<SceneSpatial>& actor,
                                                                          int comboIndex, int movementState) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return eng::Handle<AnimationVariant>();
    // A non-null controller implies a non-null actor, so the actor is not tested again.
    if (actor->isCharacter() && performAnimation->name == AbilityNames::Primary && !randomAnimationOrder) {
        const std::string movement = movementAnimationName(movementState);
        // The index is padded to two digits: movement state 1 and combo index 2 ask for
        // "ability.primary.move.02" within "ability.primary.move".
        return controller->getAnimation(movement, eng::formatString("%s.%02d", movement, comboIndex));
    }
    return choosePerformVariant(actor, movementState);
}

// Makes sure a current variant exists for findPerformVariant to return.
void AttackAbilityCGO::preparePerformAnimation(const eng::Handle<SceneSpatial>& actor, int movementState) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return;
    const std::string animation = performName(actor, movementState);
    // Advances only when nothing is current, so repeated calls do not move the sequence on and
    // skip a variant.
    if (!controller->getCurrentAnimation(animation)) controller->advanceAnimation(animation, randomAnimationOrder);
}

// Only looks up the current variant and never advances, unlike the choosing methods, which ask
// findAnimation. It can therefore be called repeatedly while a use is being prepared.
eng::Handle<AnimationVariant> AttackAbilityCGO::findPerformVariant(const eng::Handle<SceneSpatial>& actor,
                                                                   int movementState) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return eng::Handle<AnimationVariant>();
    return controller->getCurrentAnimation(performName(actor, movementState));
}

eng::Handle<AnimationVariant> AttackAbilityCGO::chooseWarmupVariant(const eng::Handle<SceneSpatial>& actor) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return eng::Handle<AnimationVariant>();
    // Warmup has no movement versions, so the configured name is used directly. The animation must
    // have been read, as it is not tested for null.
    return controller->findAnimation(warmupAnimation->name, randomAnimationOrder);
}

eng::Handle<AnimationVariant> AttackAbilityCGO::chooseCooldownVariant(const eng::Handle<SceneSpatial>& actor) const {
    AnimationController* controller = controllerOf(actor);
    if (!controller) return eng::Handle<AnimationVariant>();
    // The same rule as for warmup: an ability asked for a cooldown variant needs a cooldown
    // animation.
    return controller->findAnimation(cooldownAnimation->name, randomAnimationOrder);
}

} // namespace GameClient
