// One ability of a hero or monster as the client shows it: the animations of its phases (warmup,
// perform, cooldown, lock-on), the keyframes at which it emits, the FX bound to keyframes and to
// the outcome of an emission ("hitTarget", "missTarget", "hitObstruction"), the damage definitions
// that show the server's results, its targeting data, and the numbers the player's ability
// handling and the scene nodes read. Immutable once read; every use of the ability gets its own
// controller from createController.
//
// "cgo/ability/attack" and "cgo/ability/meleeAttack" both make this class; the other kinds derive
// from it and are told apart only through the as... queries.
#ifndef GAMECLIENT_CGO_ABILITY_ATTACKABILITYCGO_H
#define GAMECLIENT_CGO_ABILITY_ATTACKABILITYCGO_H

#include "cgo/Animation.h"
#include "cgo/CGO.h"
#include "cgo/TargetingData.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class AbilityController;
class AbilityFXContext;
class AbilityTarget;
class AnimationFXController;
class AnimationVariant;
class ContinuousAttackAbilityCGO;
class DamageCGO;
class EmissionController;
class FXCGO;
class FXNodeCGO;
class GroundTargetAttackAbilityCGO;
class RangedAttackAbilityCGO;
class SceneSpatial;
class TransformAbilityCGO;
struct LuaEnumTable;

// Which of the ability target's entities, or which point, the ability's FX aim at.
enum VirtualTargetType : int32_t {
    AttackerDestination = 0,
    Centroid = 1,
    DistanceOfFarthest = 2,
    Farthest = 3,
    First = 4,
    Nearest = 5,
    Random = 6
};

// Kept for the player's ability handling, which reads it.
enum AbilityMode : int32_t { NONE = 0, ON_OFF = 1, ON_ONLY = 2 };

// Names every ability file shares.
namespace AbilityNames {
constexpr const char* Begin = "begin";
constexpr const char* End = "end";
constexpr const char* Start = "start";
constexpr const char* Finish = "finish";
constexpr const char* HitTarget = "hitTarget";
constexpr const char* MissTarget = "missTarget";
constexpr const char* HitObstruction = "hitObstruction";
constexpr const char* Primary = "ability.primary";
constexpr const char* PrimaryIdle = "ability.primary.idle";
constexpr const char* PrimaryMove = "ability.primary.move";
constexpr const char* PrimaryMoveBackwards = "ability.primary.move.backwards";
} // namespace AbilityNames

// The animation name of a movement state: 0 "ability.primary.idle", 1 "ability.primary.move",
// 2 "ability.primary.move.backwards", anything else "UNKNOWN".
const char* movementAnimationName(int movementState);
// Enumeration values of the names; an unknown name throws eng::IllegalArgumentException.
VirtualTargetType readVirtualTargetType(const std::string& name);
AbilityMode readAbilityMode(const std::string& name);
const LuaEnumTable& virtualTargetTypeNames();
const LuaEnumTable& abilityModeNames();

// One element of "emissionKeyframes"; lives only while the definition reads itself.
class EmissionKeyframeDefinition : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;

    std::string name;
    eng::Handle<FXNodeCGO> projectileOverride;
    AttachmentType attachment;
};

class AttackAbilityCGO : public CGO {
public:
    AttackAbilityCGO();
    ~AttackAbilityCGO() override;

    void read(LuaInputCapsule& capsule) override;

    // The controller of the perform animation of one use; performDuration is its play duration.
    virtual eng::Handle<AnimationFXController> createAnimationController(
        const eng::Handle<SceneSpatial>& actor, const std::string& animationName,
        const eng::Handle<AnimationVariant>& animationVariant, const eng::Handle<AbilityFXContext>& context) const;
    // The emission controller of one keyframe of one use (the kinds that emit nothing answer null).
    virtual eng::Handle<EmissionController> createEmissionController(
        const eng::Handle<AnimationVariant>& animationVariant, const std::string& keyframe,
        const eng::Handle<AbilityFXContext>& context) const;
    virtual const RangedAttackAbilityCGO* asRangedAttackAbility() const { return nullptr; }
    virtual const ContinuousAttackAbilityCGO* asContinuousAttackAbility() const { return nullptr; }
    virtual const GroundTargetAttackAbilityCGO* asGroundTargetAttackAbility() const { return nullptr; }
    virtual const TransformAbilityCGO* asTransformAbility() const { return nullptr; }
    // Builds every "hitTarget" and "missTarget" FX into the emission's lists, undeployed.
    virtual void buildTargetResultFX(const eng::Handle<EmissionController>& emission,
                                     const eng::Handle<SceneSpatial>& actor,
                                     const eng::Handle<AbilityFXContext>& context) const;

    // A new controller for one use; nothing is started.
    eng::Handle<AbilityController> createController(const eng::Handle<SceneSpatial>& actor, const glm::vec3& targetPoint,
                                                    const eng::Handle<AnimationVariant>& animationVariant,
                                                    const eng::Handle<AbilityTarget>& abilityTarget) const;
    // The keyframe of the index-th emission of a use over the variant: the index-th emission
    // keyframe the variant's state has an event of; "start" when there is none.
    std::string getEmissionKeyframe(int32_t index, const eng::Handle<AnimationVariant>& animationVariant) const;
    // The attachment of an emission keyframe; the none attachment when it has none.
    AttachmentType getAttachmentType(const std::string& keyframe) const;

    // The variants of the ability's phases for an actor; null without an animation controller.
    eng::Handle<AnimationVariant> choosePerformVariant(const eng::Handle<SceneSpatial>& actor, int movementState) const;
    eng::Handle<AnimationVariant> choosePerformComboVariant(const eng::Handle<SceneSpatial>& actor, int comboIndex,
                                                            int movementState) const;
    void preparePerformAnimation(const eng::Handle<SceneSpatial>& actor, int movementState) const;
    eng::Handle<AnimationVariant> findPerformVariant(const eng::Handle<SceneSpatial>& actor, int movementState) const;
    eng::Handle<AnimationVariant> chooseWarmupVariant(const eng::Handle<SceneSpatial>& actor) const;
    eng::Handle<AnimationVariant> chooseCooldownVariant(const eng::Handle<SceneSpatial>& actor) const;

    std::string displayName;  // "name"
    std::string pivotAfterKeyframe, moveAfterKeyframe, orientByKeyframe, leapKeyframe;
    float queueTime = 0.25f;
    float recharge = 0.0f, suppress = 0.0f, warmupDuration = 0.0f, cooldownDuration = 0.0f;
    float performDuration = 0.0f;
    float radius = 0.0f;
    float reorientRate = 0.0f;  // radians per second
    float lockOnTimeout = 0.0f;
    float lockOnInitialDuration = 0.0f, lockOnDuration = 0.0f;
    float lockOnWidth = 0.0f;
    float lockOnAngularAcceleration = 0.0f, lockOnAngularVelocity = 0.0f;  // degrees
    bool lockOnCancelOnDash = false;
    AbilityMode mode = static_cast<AbilityMode>(-1);
    std::vector<int32_t> targetTypes;
    std::string description;
    eng::Handle<Animation> performAnimation, warmupAnimation, cooldownAnimation, lockOnAnimation;
    bool randomAnimationOrder = true;
    bool ongoing = false;
    bool slowCharacter = true;
    bool obstructionCheck = false;
    bool performable = true;
    VirtualTargetType virtualTargetType = static_cast<VirtualTargetType>(-1);
    eng::Handle<DamageCGO> damage, splashDamageCgo;
    TargetingData targetingData;
    int32_t targetingOrigin = -1;
    float targetHeightAdjustment = 0.0f;
    float healthPerHit = 0.0f, energyPerHit = 0.0f, energyPerHitMaximum = 0.0f, energyRequired = 0.0f,
          energyRequiredPerSecond = 0.0f, energyMinRequiredToUse = 0.0f;
    float range = 0.0f;
    float splashRadius = 0.0f;
    int32_t splashMaxTargets = -1;
    bool runAndGun = true;
    float busySpeed = 0.5f;
    std::map<std::string, AttachmentType> emissionAttachments;
    std::map<std::string, eng::Handle<FXNodeCGO> > projectileOverrides;
    std::vector<std::string> emissionKeyframes;
    KeyframeFXTable fxs;
    bool immediate = false, teleport = false, relicTargeted = false;
    bool reorientActor = true, reorientAdjustPick = true;
    bool leapToTarget = false;

private:
    // The perform animation's name, or the movement name for a character's "ability.primary".
    std::string performName(const eng::Handle<SceneSpatial>& actor, int movementState) const;
};
typedef eng::Handle<AttackAbilityCGO> AttackAbilityCGOPtr;

} // namespace GameClient

#endif
