// "cgo/ability/rangedAttack": an attack ability whose emissions are projectiles. At each emission
// keyframe the definition works out where the projectile starts and where it goes (aim, random
// spread, obstructions, range, the ground), builds the projectile FX, puts it on a trajectory and
// answers a projectile emission controller, which holds each result's damage presentation back
// until the projectile reaches the entity the result names. The server decides what is hit; the
// client only shows it.
#ifndef GAMECLIENT_CGO_ABILITY_RANGEDATTACKABILITYCGO_H
#define GAMECLIENT_CGO_ABILITY_RANGEDATTACKABILITYCGO_H

#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"

#include <list>

namespace GameClient {

class SpatialFXController;
class Target;
class TrajectoryController;

class RangedAttackAbilityCGO : public AttackAbilityCGO {
public:
    // Where a projectile's flight ends, and whether an obstruction ends it.
    struct ProjectileTarget {
        glm::vec3 end;
        bool obstructed;
    };

    // The base keys, then the projectile's; "targetHeightAdjustment" defaults to 1.5.
    void read(LuaInputCapsule& capsule) override;
    // Raises BuilderFailure for a keyframe without emission and a projectile that is no node.
    eng::Handle<EmissionController> createEmissionController(const eng::Handle<AnimationVariant>& animationVariant,
                                                             const std::string& keyframe,
                                                             const eng::Handle<AbilityFXContext>& context) const override;
    const RangedAttackAbilityCGO* asRangedAttackAbility() const override { return this; }

    virtual ProjectileTarget computeProjectileTarget(const eng::Handle<SceneSpatial>& actor,
                                                     const eng::Handle<AnimationVariant>& animationVariant,
                                                     const std::string& keyframe, const glm::vec3& start,
                                                     const eng::Handle<AbilityTarget>& abilityTarget) const;
    glm::vec3 computeEmissionOrigin(const eng::Handle<SceneSpatial>& actor,
                                    const eng::Handle<AnimationVariant>& animationVariant, const std::string& keyframe,
                                    const AttachmentType& attachment,
                                    const eng::Handle<AbilityTarget>& abilityTarget) const;

    float projectileSpeed = 0.0f;        // "projectileSpeed", units per second
    float projectileGravity = 10.0f;     // "projectileGravity"
    eng::Handle<FXCGO> projectile;       // "projectile"
    float randomAngleOffset = 0.0f;      // "randomAngleOffset", read in degrees, kept in radians
    bool terminateProjectileOnTarget = false;
    bool targetGround = false;
    float projectileRadius = 0.1f;       // "projectileRadius"
    bool onGround = false;               // read by the player's aiming
    bool orientAlongAxis = false;
    float seeking = 0.0f;                // blend towards the target per frame; 0 none
};
typedef eng::Handle<RangedAttackAbilityCGO> RangedAttackAbilityCGOPtr;

// One projectile of one ability use: collects a target per result, flies on deploy, and withdraws
// itself (Self) when the flight is over, playing the obstruction FX when an obstruction ended it.
class ProjectileEmissionController : public AbstractEmissionController, public TargetFactory {
public:
    ProjectileEmissionController(const eng::Handle<LevelScene>& scene, const eng::Handle<DamageCGO>& damage,
                                 const eng::Handle<DamageCGO>& splashDamage,
                                 const eng::Handle<AbilityFXContext>& context,
                                 const eng::Handle<SpatialFXController>& projectile,
                                 const eng::Handle<TrajectoryController>& trajectory, float radius, bool obstructed);
    ~ProjectileEmissionController() override;

    float getRemainingTime() const override;
    void withdrawCallback() override;
    void deployCallback() override;
    void destroyCallback() override;
    FXUpdateResult updateTime(float dt) override;
    bool hasPendingKeyframe() const override { return true; }
    void keyframeHit(const eng::Handle<SceneSpatial>& entity, const eng::Handle<FXController>& controller) override;
    // Registers the result's presentation on the entity the result names.
    void addDamageController(const eng::Handle<ActionResultI>& result,
                             const eng::Handle<FXController>& resultFX) override;
    // Once withdrawn or destroyed: fires every target (results that arrive late show at once).
    void flushResultFX() override;
    void create(eng::Handle<FXController>& out, const eng::Handle<EngObject>& passThrough,
                const eng::Handle<DamageFXContext>& context, bool needsHitConfirm, int32_t damage) override;

    const eng::Handle<TrajectoryController>& getTrajectory() const { return trajectory; }
    const eng::Handle<SpatialFXController>& getProjectile() const { return projectile; }
    const std::list<eng::Handle<Target> >& getTargets() const { return targets; }
    bool isObstructed() const { return obstructed; }
    bool isFinished() const { return finished; }

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<TrajectoryController> trajectory;
    eng::Handle<SpatialFXController> projectile;
    float radius;
    bool obstructed;
    std::list<eng::Handle<Target> > targets;
    bool finished;
    // The target that create made last, for addDamageController to keep.
    eng::Handle<Target> created;
};

} // namespace GameClient

#endif
