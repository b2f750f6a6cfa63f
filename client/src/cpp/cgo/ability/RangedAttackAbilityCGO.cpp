/*
 * Turns one emission keyframe of an ability use into a flying projectile and ties the hit
 * presentations to its flight. createEmissionController works out the start and the end point,
 * builds the projectile FX between them and hands both to a trajectory and a
 * ProjectileEmissionController. Results enter that controller through addDamageController, which
 * gets its target back from create by way of the member created. Deploying starts the flight,
 * updateTime waits for its end and asks for the withdrawal, and flushResultFX fires the targets
 * still listed after that.
 */
#include "cgo/ability/RangedAttackAbilityCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/AnimationVariant.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/FXNodeCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/AbilityTarget.h"
#include "contract/ActionResultI.h"
#include "contract/HitResultI.h"
#include "fx/AbilityFXContext.h"
#include "fx/AnimationFXController.h"
#include "fx/DamageFXContext.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "fx/SpatialFXController.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/controllers/TrajectoryController.h"
#include "util/SpatialUtil.h"

#include <eng/EngMath>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Random>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {
eng::Logger rangedAttackAbilityCGOLogger("com.corvane.client.cgo.ability.RangedAttackAbilityCGO", __FILE__);

CGOFactory<RangedAttackAbilityCGO> rangedFactory("cgo/ability/rangedAttack");

// Lengths up to this count as zero, which keeps zero vectors out of glm::normalize, where they
// would give NaN.
const float Epsilon = 2.220446e-16f;
const glm::vec3 Up(0.0f, 1.0f, 0.0f);

// The actor's facing predicted for the keyframe, when it turns.
bool predictedFacing(const SceneSpatial* actor, const eng::Handle<AnimationVariant>& variant,
                     const std::string& keyframe, float performDuration, float& yaw) {
    // On false, yaw is left untouched, so the caller needs a fallback of its own. That happens for
    // an actor that is no being and for one that turns at 1e-4 or less.
    const BeingNode* being = dynamic_cast<const BeingNode*>(actor);
    if (!being || std::fabs(being->getTurnRate()) <= 1e-4f) return false;
    const float time = variant && variant->state ? variant->getKeyframeTime(keyframe, performDuration) : 0.0f;
    yaw = being->predictFacing(time);
    return true;
}

// Squared and without the height: compare it only with other squared horizontal distances.
float horizontalDistance2(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
} // namespace

void RangedAttackAbilityCGO::read(LuaInputCapsule& capsule) {
    // Runs first so that the 1.5 below has the last word when the key is absent.
    AttackAbilityCGO::read(capsule);
    // Projectiles aim at the height of a body, not at the feet.
    if (!capsule.getState().find("targetHeightAdjustment")) targetHeightAdjustment = 1.5f;
    capsule.readCGO("projectile", projectile, name + ".projectile");
    capsule.readFloat("randomAngleOffset", randomAngleOffset, 0.0f);
    capsule.readFloat("projectileSpeed", projectileSpeed, 0.0f);
    capsule.readFloat("projectileGravity", projectileGravity, 10.0f);
    capsule.readFloat("projectileRadius", projectileRadius, 0.1f);
    capsule.readFloat("seeking", seeking, 0.0f);
    capsule.readBool("orientAlongAxis", orientAlongAxis);
    capsule.readBool("terminateProjectileOnTarget", terminateProjectileOnTarget);
    capsule.readBool("targetGround", targetGround);
    capsule.readBool("onGround", onGround);
    // Degrees become radians here, once per read: 10 turns into about 0.1745. Code that sets the
    // field directly must pass radians.
    randomAngleOffset = randomAngleOffset * 6.2831855f / 360.0f;
    // A speed of zero or less is only reported; the definition still loads and keeps the value.
    if (projectileSpeed <= 0.0f) ENG_LOG_WARN(rangedAttackAbilityCGOLogger, "%s: projectile speed is 0.0f", this);
}

// Scales the attachment's offset, turns it about the vertical axis by the actor's yaw and adds it
// to the actor's position. With scale 1 and a yaw of a quarter turn, the offset (0, 1, 2) becomes
// (2, 1, 0).
glm::vec3 RangedAttackAbilityCGO::computeEmissionOrigin(const eng::Handle<SceneSpatial>& actor,
                                                        const eng::Handle<AnimationVariant>& animationVariant,
                                                        const std::string& keyframe, const AttachmentType& attachment,
                                                        const eng::Handle<AbilityTarget>& abilityTarget) const {
    glm::vec3 offset = attachment.kind == AttachmentType::None ? glm::vec3(0.0f) : attachment.offset.translation;
    const glm::vec3 position = actor->getWorldPosition();
    float yaw = 0.0f;
    if (!predictedFacing(actor.get(), animationVariant, keyframe, performDuration, yaw)) {
        const glm::vec3 target = abilityTarget ? abilityTarget->getTargetPoint() : glm::vec3(0.0f);
        // Yaw 0 looks along +Z, hence x before z: a target straight along +X gives pi/2. An actor
        // that isn't turning is taken to face its target.
        yaw = std::atan2(target.x - position.x, target.z - position.z);
    }
    offset *= actor->getSpatial()->getScale();
    return position + glm::angleAxis(yaw, Up) * offset;
}

// Picks the end point in stages: a blocked start, the aim with its spread, the first obstruction
// along that aim, and last the drop to the ground. The early return leaves end equal to start, a
// flight of no length.
RangedAttackAbilityCGO::ProjectileTarget RangedAttackAbilityCGO::computeProjectileTarget(
    const eng::Handle<SceneSpatial>& actor, const eng::Handle<AnimationVariant>& animationVariant,
    const std::string& keyframe, const glm::vec3& start, const eng::Handle<AbilityTarget>& abilityTarget) const {
    ProjectileTarget result{start, false};
    const eng::Handle<LevelScene>& scene = actor->getLevelScene();
    const glm::vec3 actorPosition = actor->getWorldPosition();
    const bool isBeing = dynamic_cast<const BeingNode*>(actor.get()) != nullptr;

    // A start point behind a wall, seen from a unit above the actor: the projectile stops there.
    if (isBeing) {
        const glm::vec3 eye = actorPosition + Up;
        const glm::vec3 toStart = start - eye;
        if (glm::length(toStart) > Epsilon) {
            glm::vec3 hit(0.0f);
            // The ray runs on past the start point, so a hit counts only when it is nearer than
            // the start. With the start 1 unit out, a wall at 0.6 blocks (1 > 0.36) and a wall at
            // 3 does not (1 < 9).
            if (scene->pickObstructions(eng::Ray(eye, glm::normalize(toStart)), hit, false, false) &&
                horizontalDistance2(start, eye) > horizontalDistance2(hit, eye)) {
                result.obstructed = true;
                return result;
            }
        }
    }

    const glm::vec3 targetPoint = abilityTarget ? abilityTarget->getTargetPoint() : glm::vec3(0.0f);
    const bool namesEntities = abilityTarget && !abilityTarget->entities.empty();
    glm::vec3 d = targetPoint - actorPosition;
    // This yaw is used for characters only; for named entities the 0 is replaced below by the
    // being's predicted facing.
    float yaw = namesEntities ? 0.0f : std::atan2(d.x, d.z);
    if (actor->isCharacter()) {
        const BeingNode* being = dynamic_cast<const BeingNode*>(actor.get());
        // A character with named entities shoots along its predicted facing, even when it isn't
        // turning, and not straight at the target point.
        if (being && (namesEntities || std::fabs(being->getTurnRate()) > 1e-4f)) {
            const float time = animationVariant && animationVariant->state
                                   ? animationVariant->getKeyframeTime(keyframe, performDuration)
                                   : 0.0f;
            yaw = being->predictFacing(time);
        }
        // The shift keeps 53 bits, as many as a double holds exactly, and the factor is 2 to the
        // power of -53. A u of 0.75 with an offset of 0.1 turns the aim by 0.05.
        const double u = static_cast<double>(eng::globalThreadSafeRandom().nextLong() >> 11) * (1.0 / 9007199254740992.0);
        const float n = static_cast<float>(2.0 * u - 1.0) * randomAngleOffset + yaw;
        // Taken before d.x and d.z are overwritten: the spread turns the aim but keeps its
        // horizontal length, and so its slope.
        const float h = std::sqrt(d.x * d.x + d.z * d.z);
        d.x = eng::fastSin(n) * h;
        d.z = eng::fastCos(n) * h;
    }
    // Aims that are too steep are flattened: (1, 3, 1) loses its height because 3 > 2, while (2,
    // 3, 2) keeps it. A bare point is also flattened unless the projectile seeks.
    if (std::fabs(d.y) > std::fabs(d.x) + std::fabs(d.z))
        d.y = 0.0f;
    else if (abilityTarget && abilityTarget->pointOnly && seeking < Epsilon)
        d.y = 0.0f;
    const glm::vec3 direction = glm::length(d) > Epsilon ? glm::normalize(d) : glm::vec3(0.0f, 0.0f, 1.0f);

    // The actor must not block its own projectile.
    std::vector<bool> collidable;
    // The old flags go into collidable and are put back by the reset visitor further down. Don't
    // return between the two, or the actor stays without collision.
    SpatialUtil::StoreAndClearCollidableVisitor store(collidable);
    actor->getSpatial()->acceptVisitor(store, true);

    // Squared, to match v below. The fallback value decides nothing, since the test that reads it
    // asks for the same two conditions again.
    const float targetDistance2 = namesEntities && terminateProjectileOnTarget
                                      ? glm::dot(start - targetPoint, start - targetPoint)
                                      : 9999.0f;
    // How far the start already lies ahead of the actor. Range counts from the actor: with a level
    // aim, a range of 20 and a start 1.5 ahead, the flight covers 18.5.
    const float startOffset = (start.x - actorPosition.x) * direction.x + (start.z - actorPosition.z) * direction.z;
    glm::vec3 hit(0.0f);
    const bool hits = scene->pickObstructions(eng::Ray(start, direction), hit, false, false);
    const float v = hits ? glm::dot(hit - start, hit - start) : 0.0f;
    bool decided = false;
    // A character's projectile ends exactly on the named target if nothing stands nearer. With the
    // target 6 away, a wall at 10 is ignored (100 > 36), but a wall at 4 falls through to the
    // obstruction case.
    if ((!hits || v > targetDistance2) && terminateProjectileOnTarget && namesEntities && actor->isCharacter()) {
        result.end = targetPoint;
        decided = true;
    }
    if (!decided) {
        // v is 0 when the ray hit nothing, so the first test also rules that out. Obstructions
        // beyond the range are ignored.
        if (v > 0.0f && v <= range * range) {
            result.end = hit;
            result.obstructed = true;
        } else if (targetingOrigin == 1) {
            // The target point is taken as it is, without limiting it to the range.
            result.end = targetPoint;
        } else {
            result.end = start + (range - startOffset) * direction;
        }
    }

    SpatialUtil::ResetCollidableVisitor reset(collidable);
    actor->getSpatial()->acceptVisitor(reset, true);

    // Searches straight down from half the range above the target point. With a range of 20 and a
    // target at height 0 the ray starts at 10, and if it finds no ground the flight ends at -10.
    // An obstructed flight keeps its end.
    if (!result.obstructed && targetGround) {
        const glm::vec3 raised = targetPoint + Up * (range * 0.5f);
        glm::vec3 ground(0.0f);
        result.end = scene->pickNavGrid(eng::Ray(raised, glm::vec3(0.0f, -1.0f, 0.0f)), ground)
                         ? ground
                         : raised - Up * 20.0f;
    }
    return result;
}

// Raises its failure for an unknown keyframe before anything is built. The start must be known
// before the end, because obstructions and range are measured from it.
eng::Handle<EmissionController> RangedAttackAbilityCGO::createEmissionController(
    const eng::Handle<AnimationVariant>& animationVariant, const std::string& keyframe,
    const eng::Handle<AbilityFXContext>& context) const {
    if (std::find(emissionKeyframes.begin(), emissionKeyframes.end(), keyframe) == emissionKeyframes.end())
        throw BuilderFailure(__FILE__, __LINE__,
                             eng::formatString("%s: no emission configured for keyframe `%s'", this, keyframe));
    const eng::Handle<SceneSpatial> actor = context->getSourceEntity();
    const eng::Handle<AbilityTarget>& abilityTarget = context->getAbilityTarget();
    const AttachmentType attachment = getAttachmentType(keyframe);
    const glm::vec3 start = computeEmissionOrigin(actor, animationVariant, keyframe, attachment, abilityTarget);
    const ProjectileTarget target = computeProjectileTarget(actor, animationVariant, keyframe, start, abilityTarget);

    // The projectile's own context carries its flight as the emission vector; the use's context
    // serves the obstruction and target-result FX.
    eng::Handle<AbilityFXContext> flightContext = eng::dynamicHandleCast<AbilityFXContext>(context->clone());
    flightContext->setDirection(target.end - start);

    // An override for this keyframe replaces the common projectile; an override entry that holds
    // null does not.
    eng::Handle<FXCGO> definition = projectile;
    auto override = projectileOverrides.find(keyframe);
    if (override != projectileOverrides.end() && override->second) definition = override->second;
    if (!definition)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("%s: the emission is not a node", this));
    // A definition without any withdraw type counts as not external.
    const bool external = definition->withdrawType && definition->withdrawType->kind == WithdrawType::External;
    if (!external)
        ENG_LOG_WARN(rangedAttackAbilityCGOLogger, "%s: ranged attack ability has projectile which is not externally withdrawn",
                     this);

    const eng::Handle<LevelScene>& scene = actor->getLevelScene();
    eng::Handle<SpatialFXController> projectileFX =
        eng::dynamicHandleCast<SpatialFXController>(definition->build(scene, actor, attachment, flightContext));
    // Null here covers a failed build as well as a controller that isn't spatial; the trajectory
    // below needs the node.
    if (!projectileFX)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("%s: the emission is not a node", this));
    // The flight ends it: External on this controller only, the shared definition stays as read.
    if (!external) projectileFX->setWithdrawType(WithdrawType::external());
    if (projectileFX->isSelfWithdrawing())
        ENG_LOG_WARN(rangedAttackAbilityCGOLogger, "RangedAttackAbilityCGO: projectile controller is auto withdrawn");

    eng::Handle<TrajectoryController> trajectory(
        new TrajectoryController(start, target.end, projectileFX->getNode(), projectileGravity, projectileSpeed,
                                 terminateProjectileOnTarget, orientAlongAxis, seeking));
    eng::Handle<ProjectileEmissionController> controller(new ProjectileEmissionController(
        scene, damage, splashDamageCgo, flightContext, projectileFX, trajectory, projectileRadius, target.obstructed));
    // In this scope range is a pair of iterators and hides the ability's range. Several FX can
    // share the obstruction key, and each is built on the projectile's node.
    auto range = fxs.equal_range(AbilityNames::HitObstruction);
    for (auto it = range.first; it != range.second; ++it) {
        if (!it->second) continue;
        eng::Handle<FXController> fx = it->second->build(scene, projectileFX->getNode(), context);
        if (fx) controller->addObstructionFX(fx);
    }
    buildTargetResultFX(controller, projectileFX->getNode(), context);
    return controller;
}

ProjectileEmissionController::ProjectileEmissionController(
    const eng::Handle<LevelScene>& scene, const eng::Handle<DamageCGO>& damage,
    const eng::Handle<DamageCGO>& splashDamage, const eng::Handle<AbilityFXContext>& context,
    const eng::Handle<SpatialFXController>& projectile, const eng::Handle<TrajectoryController>& trajectory,
    float radius, bool obstructed)
    : AbstractEmissionController(scene, WithdrawType::self(), damage, splashDamage, context), scene(scene),
      trajectory(trajectory), projectile(projectile), radius(radius), obstructed(obstructed), finished(false) {}

ProjectileEmissionController::~ProjectileEmissionController() {}

float ProjectileEmissionController::getRemainingTime() const {
    // The longer of the two times, so that neither the base's FX nor the projectile's own are cut
    // short. withdrawCallback uses it as the time to live.
    return std::max(AbstractEmissionController::getRemainingTime(), projectile->getRemainingTime());
}

void ProjectileEmissionController::deployCallback() {
    // The flush fires targets only if this controller is already withdrawn or destroyed; otherwise
    // they stay listed for the flight.
    if (areResultsPending()) flushResultFX();
    // The projectile flies in the world, not with the actor.
    AttachmentType world = projectile->getAttachment();
    world.kind = AttachmentType::World;
    // Set before the deploy, so that the projectile is already a world object when it starts.
    projectile->setAttachment(world);
    projectile->deploy();
    // Hands over the targets gathered so far; later ones join through addDamageController.
    for (const auto& target : targets) trajectory->addTarget(target);
    trajectory->start();
    projectile->playKeyframe("trajectoryBegin");
    // Registers for the updateTime calls, which notice the end of the flight.
    if (FXControllerManager* manager = getManager()) manager->addTimed(this);
}

void ProjectileEmissionController::addDamageController(const eng::Handle<ActionResultI>& result,
                                                       const eng::Handle<FXController>& resultFX) {
    eng::Handle<EntityNode> entity;
    // A result with an empty id goes on with a null entity and ends up as a DefaultTarget. An id
    // the scene doesn't know is logged and its result dropped.
    if (!result->id.empty()) {
        entity = eng::Handle<EntityNode>(scene->findEntity(result->id));
        if (!entity) {
            ENG_LOG_WARN(rangedAttackAbilityCGOLogger, "addDamageController: no target `%s'", result->id);
            return;
        }
    }
    eng::Handle<DamageFXContext> damageContext(new DamageFXContext(
        scene, context->getAbilityName(), entity, context->getSourceEntity(), eng::Handle<EntityNode>(), 0, 0));
    // Cleared first because createTargetController may return without calling create; the target
    // of the previous result would otherwise be listed twice.
    created = eng::Handle<Target>();
    DamageCGO::createTargetController(resultFX, result, damageContext, *this);
    if (!created) return;
    targets.push_back(created);
    // Once the flight is under way (or over) the target joins it at once.
    if (trajectory->isStarted()) trajectory->addTarget(created);
}

void ProjectileEmissionController::create(eng::Handle<FXController>& out, const eng::Handle<EngObject>& passThrough,
                                          const eng::Handle<DamageFXContext>& damageContext, bool needsHitConfirm,
                                          int32_t damageAmount) {
    eng::Handle<FXController> damageFX = eng::dynamicHandleCast<FXController>(passThrough);
    eng::Handle<EntityNode> entity = damageContext ? damageContext->getTargetEntity() : eng::Handle<EntityNode>();
    // With an entity, the target carries the projectile's radius and the hit data. Without one
    // there is no node to reach, so the target holds only the FX.
    if (entity)
        created = eng::Handle<Target>(
            new TrajectoryTarget(radius, eng::Handle<SceneSpatial>(entity.get()), damageFX, needsHitConfirm, damageAmount));
    else
        created = eng::Handle<Target>(new DefaultTarget(eng::Handle<SceneSpatial>(), damageFX));
    out = damageFX;
}

void ProjectileEmissionController::keyframeHit(const eng::Handle<SceneSpatial>& entity,
                                               const eng::Handle<FXController>& controller) {
    // The FX goes to each matching target, so two results on one entity both get it. A null entity
    // matches the targets without a node.
    for (const auto& target : targets) {
        const bool matches = entity ? target->getTargetNode() && target->getTargetNode().get() == entity.get()
                                    : !target->getTargetNode();
        if (matches) target->addFX(controller);
    }
}

void ProjectileEmissionController::flushResultFX() {
    if (!isWithdrawn() && !isDestroyed()) return;
    // Clearing after the loop keeps a second flush from firing the same targets again.
    for (const auto& target : targets) target->reach();
    targets.clear();
}

FXUpdateResult ProjectileEmissionController::updateTime(float dt) {
    FXUpdateResult result = FXUpdateResult::Keep;
    // The countdown comes first: once withdrawCallback has set a time to live, it decides the
    // result and not the flight.
    if (countDownTimeToLive(dt, result)) return result;
    // After finished is set, later ticks can't play the end keyframe or ask for the withdrawal
    // again.
    if (finished || !trajectory->isFinished()) return FXUpdateResult::Keep;
    projectile->playKeyframe("trajectoryEnd");
    // A projectile stopped by a hit never got to the obstruction, so its FX are left out.
    if (obstructed && !trajectory->isStoppedByHit()) playObstructionFX();
    finished = true;
    return FXUpdateResult::Withdraw;
}

void ProjectileEmissionController::withdrawCallback() {
    for (auto& entry : feedbackFX)
        if (entry.second) entry.second->withdraw(false);
    FXControllerManager* manager = getManager();
    // The miss FX play only if nothing was played before, and not while the scene or the manager
    // is being torn down. A missing manager counts as running.
    if (!scene->isDestroying() && !(manager && manager->isShuttingDown()) && !wasPlayed()) playMissTargetFX();
    // When destruction is to follow, it is put off until the remaining FX have had their time; the
    // projectile is told the same.
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
    projectile->withdraw(isDestroyPending());
}

void ProjectileEmissionController::destroyCallback() {
    // The trajectory was built on the projectile's node, so it stops before that projectile is
    // destroyed.
    trajectory->stop();
    projectile->destroy();
}

} // namespace GameClient
