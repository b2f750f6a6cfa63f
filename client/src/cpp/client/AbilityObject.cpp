/*
 * Turns a press of an attack into a performed ability. A use picks an ability by recharge, energy
 * and target, then either performs it at once or plays a warmup and queues the perform. Performing
 * gathers targets, builds the message for the level, plays the animation, moves or turns the
 * character and applies gains. The frame update runs the timers for release, queue, teleport and
 * cooldown, so queued work happens only while it is called. Listeners hear of cooldown and mode
 * changes.
 */
#include "client/AbilityObject.h"

#include "cgo/Animation.h"
#include "cgo/TargetingData.h"
#include "cgo/ability/GroundTargetAttackAbilityCGO.h"
#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "cgo/ability/TransformAbilityCGO.h"
#include "client/Aiming.h"
#include "client/ClientConstants.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/uires/UIResources.h"
#include "audio/Sound.h"
#include "contract/AbilityTarget.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"

#include <eng/BoundingSphere>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/PickResults>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace GameClient {

namespace {
eng::Logger abilityObjectLogger("com.corvane.client.AbilityObject", __FILE__);

const float abilityObjectReaimPeriod = 0.1f;
const float abilityObjectPi = 3.14159265358979f;

// Wraps into [-pi, pi].
float abilityObjectWrap(float x) {
    while (x > abilityObjectPi) x -= 2.0f * abilityObjectPi;
    while (x < -abilityObjectPi) x += 2.0f * abilityObjectPi;
    return x;
}

// The parabolic sine the facing is computed with (turns are reproducible across platforms).
float abilityObjectSine(float x) {
    x = abilityObjectWrap(x);
    // The parabola fits only one turn, so the angle has to be wrapped first. At pi/2 it gives 2 -
    // 1 = 1 exactly; at pi/6 it gives about 0.556, where the true sine is 0.5.
    return 1.2732395f * x - 0.4052847f * x * std::fabs(x);
}

bool abilityObjectIsModeDefinition(const eng::Handle<AttackAbilityCGO>& ability) {
    return ability && (ability->mode == ON_OFF || ability->mode == ON_ONLY);
}

// A loaded definition always has its phase animations; a phase without one has an empty name.
bool abilityObjectHasAnimation(const eng::Handle<Animation>& animation) {
    return animation && !animation->name.empty();
}

// A lock-on ability warms up (its warmup animation) before its perform.
bool abilityObjectHasLockOn(const eng::Handle<AttackAbilityCGO>& ability) {
    // Both durations must be above 0; an ability with only one of them is performed directly.
    return ability && ability->lockOnDuration > 0.0f && ability->warmupDuration > 0.0f;
}

bool abilityObjectIsGroundTarget(const eng::Handle<AttackAbilityCGO>& ability) {
    return ability && ability->asGroundTargetAttackAbility();
}

// The edge distance a target was gathered with (the line's first, else the area's); 0 when it
// is in neither.
float abilityObjectEdgeDistance(const eng::Handle<EntityNode>& target, const Aiming::CandidateList& line,
                                const Aiming::CandidateList& gathered) {
    // The order of the lists matters for a target found in both: the distance from the line is the
    // one returned.
    for (const Aiming::CandidateList* list : {&line, &gathered})
        for (const TargetCandidate& candidate : *list)
            if (candidate.entity == target) return candidate.edgeDistance;
    return 0.0f;
}

// A ranged ability whose shots land on the ground.
bool abilityObjectAimsOnGround(const eng::Handle<AttackAbilityCGO>& ability) {
    const RangedAttackAbilityCGO* ranged = ability ? ability->asRangedAttackAbility() : nullptr;
    return ranged && ranged->onGround;
}

// The world corners of the triangle a collision record names.
bool abilityObjectTriangle(const eng::PickRecord& record, glm::vec3& a, glm::vec3& b, glm::vec3& c) {
    // Records of anything but a mesh with data are refused. The vertices come in the mesh's own
    // space and are moved into the world before they are returned; on false the three outputs must
    // not be used.
    const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(record.target.get());
    if (!mesh || !mesh->getMeshData()) return false;
    if (!mesh->getMeshData()->getTriangleVertices(record.primitiveIndex, a, b, c)) return false;
    const eng::EngTransform& world = mesh->getWorldTransform();
    a = world.transformPoint(a);
    b = world.transformPoint(b);
    c = world.transformPoint(c);
    return true;
}

// The character's movement variation: 0 standing, 1 moving, 2 moving backwards.
int abilityObjectMovementVariation(const MainCharacterNode& character) {
    const eng::Handle<MovementController>& movement = character.getMovementController();
    if (!movement || movement->isFinished()) return 0;
    const eng::Handle<OrientationController>& orientation = character.getOrientationController();
    return orientation && orientation->isMovingBackwards() ? 2 : 1;
}
} // namespace

// --- configuration ---

eng::Handle<AttackAbilityCGO> AbilityObject::loadAbility(const std::string& name) const {
    // Any failure comes back as an empty handle, so callers test the handle and need not catch
    // anything.
    if (name.empty() || !level || !level->resourceManager) return eng::Handle<AttackAbilityCGO>();
    try {
        return level->resourceManager->getCGO<AttackAbilityCGO>(name);
    } catch (const eng::Exception& e) {
        ENG_LOG_DEBUG(abilityObjectLogger, "loading `%s': %s", name, e.message());
        return eng::Handle<AttackAbilityCGO>();
    }
}

void AbilityObject::setAbilityList(const AbilityListDefinition& list) {
    abilityList = list;
    abilityName = list.defaultAbility;
    // A default that does not load leaves the earlier definition in force, although the name is
    // already the new one.
    if (const eng::Handle<AttackAbilityCGO> loaded = loadAbility(abilityName)) definition = loaded;
    const std::string* names[4] = {&list.contingencyFailAbility, &list.contingencyInferiorAbility,
                                   &list.contingencyParAbility, &list.contingencySuperiorAbility};
    // Unlike the default, a contingency that does not load clears its slot. The slots are fail,
    // inferior, par, superior; use maps its codes onto this order.
    for (int i = 0; i < 4; ++i) contingencies[i] = loadAbility(*names[i]);
    entries.clear();
    // The last use lies far in the past so that an entry is ready from the start. Names that do
    // not load keep their place with an empty definition.
    for (const std::string& name : list.abilities) entries.push_back(Entry{name, loadAbility(name), -1000000.0f});
}

void AbilityObject::setAbility(const std::string& name) {
    abilityList = AbilityListDefinition();
    abilityName = name;
    if (const eng::Handle<AttackAbilityCGO> loaded = loadAbility(name)) definition = loaded;
}

bool AbilityObject::hasContingencyAbilities() const {
    for (const eng::Handle<AttackAbilityCGO>& ability : contingencies)
        if (ability) return true;
    return false;
}

// --- clocks and energy ---

float AbilityObject::levelTime() const { return level ? level->levelClock : 0.0f; }

float AbilityObject::energy() const { return mainCharacter ? mainCharacter->getEnergy() : 0.0f; }

// One second of the running cost is added to the fixed cost: 10 fixed and 5 per second need 15.
// The separate minimum is only a threshold and is not spent. The ability must not be null.
bool AbilityObject::affordable(const eng::Handle<AttackAbilityCGO>& ability, float e) const {
    if (ability->energyRequiredPerSecond + ability->energyRequired > e) return false;
    return ability->energyMinRequiredToUse <= 0.0f || ability->energyMinRequiredToUse <= e;
}

// The caller reads the energy before it starts the ability and passes it in. An ability without
// any cost returns early, so it neither uses up the power-up nor delays regeneration. Only the
// fixed cost is taken here; update drains the running cost of a mode.
void AbilityObject::chargeEnergy(const eng::Handle<AttackAbilityCGO>& ability, float before) {
    if (!mainCharacter) return;
    if (ability->energyRequired == 0.0f && ability->energyRequiredPerSecond == 0.0f) return;
    if (mainCharacter->energyPowerupFlag) {
        // A free use (the energy power-up) costs nothing once.
        mainCharacter->energyPowerupFlag = false;
    } else {
        mainCharacter->setEnergy(before - ability->energyRequired);
    }
    const eng::Handle<CharacterCGO>& hero = mainCharacter->getCharacterCGO();
    // Regeneration is held back after a free use too.
    mainCharacter->energyRegenTimer = hero ? hero->energyConfig.energyRegenDelay : 0.0f;
}

int32_t AbilityObject::countVariants() const {
    if (!mainCharacter || !mainCharacter->getAnimationController()) return 1;
    const size_t n = mainCharacter->getAnimationController()->countAnimations(AnimationNames::AbilityPrimaryIdle);
    // At least 1, so that the combo step always has an animation number to wrap to.
    return n > 0 ? static_cast<int32_t>(n) : 1;
}

// --- use ---

AbilityObject::UseResult AbilityObject::use(const glm::vec3& direction, const glm::vec3& targetPoint,
                                            int32_t contingency, float now) {
    UseResult result{0.0f, -1.0f};
    const float e = energy();
    // Has to run after start, since only then does queuedAbility show that a warmup was put in
    // front. A perform of 0.8 behind a warmup of 0.5 gives 1.3. A pivot time of -1 means none and
    // must not be shifted.
    auto timings = [&](const eng::Handle<AttackAbilityCGO>& ability, int movementVariation) {
        result.performTime = ability->performDuration;
        if (!ability->moveAfterKeyframe.empty())
            result.performTime = keyframeTime(ability, ability->moveAfterKeyframe, movementVariation);
        if (!ability->pivotAfterKeyframe.empty())
            result.pivotTime = keyframeTime(ability, ability->pivotAfterKeyframe, movementVariation);
        // The warmup started by this use (a queued perform) comes before the perform.
        if (abilityObjectHasLockOn(ability) && queuedAbility == ability) {
            result.performTime += ability->warmupDuration;
            if (result.pivotTime > 0.0f) result.pivotTime += ability->warmupDuration;
        }
    };
    if (contingency == 0) {
        // The list is a priority order: the first entry that is recharged, affordable and able to
        // find a target wins. If none is, the default ability below takes the press.
        for (Entry& entry : entries) {
            // A name that did not load is skipped: the next entry, or the default, takes the press.
            if (!entry.definition) continue;
            const eng::Handle<AttackAbilityCGO>& ability = entry.definition;
            // Recharge counts from the end of the perform: used at 10 with a perform of 0.5 and a
            // recharge of 2, the entry is ready at 12.5.
            if (entry.lastUse + ability->recharge + ability->performDuration > now) continue;
            if (!affordable(ability, e)) continue;
            // Started without force, so an entry with nothing to hit fails here and the next one
            // is tried, with no energy charged.
            if (!start(direction, targetPoint, ability, false)) continue;
            chargeEnergy(ability, e);
            // Cleared so that the next perform picks an animation of its own instead of counting
            // as a continuation.
            ongoing = false;
            entry.lastUse = now;
            timings(ability, 0);
            return result;
        }
        if (!definition) return result;
        const bool recharged = definition->recharge + lastDefaultUse + definition->performDuration <= now;
        if (!affordable(definition, e)) {
            // Moving the last use back imitates a use whose recharge ends in one second. At time
            // 20 with recharge 3 and perform 1 it becomes 17, and 17 + 3 + 1 = 21.
            if (recharged) {
                if (mainCharacter) mainCharacter->beginFX(INSUFFICIENT_RAGE);
                // The feedback comes at most once a second.
                lastDefaultUse = now - definition->recharge - definition->performDuration + 1.0f;
            }
        } else if (recharged) {
            // The default is forced: it is performed even when there is nothing to hit.
            start(direction, targetPoint, definition, true);
            chargeEnergy(definition, e);
            lastDefaultUse = now;
            timings(definition, mainCharacter ? abilityObjectMovementVariation(*mainCharacter) : 0);
        }
        return result;
    }
    // A contingency use tests neither recharge nor energy and charges nothing. Code 1 reports half
    // a second even when no fail ability is loaded.
    result.performTime = contingency == 1 ? 0.5f : -1.0f;
    if (contingency >= 1 && contingency <= 4) {
        // The codes and the slots differ in their last two places: code 3 reads order[2], which is
        // 3, the superior slot, and code 4 reads slot 2, par.
        static const int order[4] = {0, 1, 3, 2};  // fail, inferior, superior, par
        const eng::Handle<AttackAbilityCGO>& ability = contingencies[order[contingency - 1]];
        if (ability) start(direction, targetPoint, ability, true);
    }
    return result;
}

// Without force, a lock-on ability is first tried with commit off, which only finds out whether
// there is a target; without one no warmup starts. Once warmupStarted is set, further calls
// perform directly, so a held ability does not warm up again for each repeat.
bool AbilityObject::start(const glm::vec3& direction, const glm::vec3& targetPoint,
                          const eng::Handle<AttackAbilityCGO>& ability, bool force) {
    if (!ability) return false;
    bool result = true;
    if (!abilityObjectHasLockOn(ability) || warmupStarted) {
        result = perform(ability, direction, targetPoint, force, true);
        if (!result) return false;
    } else {
        // A lock-on ability warms up first; its perform waits in the queue for the warmup's end.
        if (!force && !perform(ability, direction, targetPoint, false, false)) return false;
        playWarmup(ability);
        // update counts this down and then performs the ability with the direction and point saved
        // here, not with those of the later moment.
        queueTimer = ability->warmupDuration;
        queuedAbility = ability;
        queuedDirection = direction;
        queuedPoint = targetPoint;
        reaimTimer = abilityObjectReaimPeriod;
    }
    cooldownValue = ability->cooldownDuration;
    currentAbility = ability;
    return result;
}

void AbilityObject::playWarmup(const eng::Handle<AttackAbilityCGO>& ability) {
    if (!mainCharacter || !abilityObjectHasAnimation(ability->warmupAnimation)) return;
    const eng::Handle<SceneSpatial> actor(mainCharacter);
    eng::Handle<AnimationFXController> fx(new AnimationFXController(actor, ability->warmupAnimation->name,
                                                                    ability->chooseWarmupVariant(actor), AttachmentType::NONE,
                                                                    eng::Handle<FXContext>(), ability->warmupDuration));
    fx->deploy();
    ++warmupsPlayed;
}

// Returns a unit direction as (x, z), with yaw 0 along +z. A reorient rate limits the turn to what
// fits into the perform: 4 radians per second over 0.5 seconds allow 2, so a wanted turn of 3
// stops at 2.
glm::vec2 AbilityObject::computeFacing(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& d) const {
    glm::vec2 facing(d.x, d.z);
    if (ability && ability->reorientRate > 0.0f && mainCharacter) {
        const eng::Handle<OrientationController>& orientation = mainCharacter->getOrientationController();
        const float current = orientation ? orientation->getAngle() : 0.0f;
        const float wanted = std::atan2(d.x, d.z);
        const float limit = ability->performDuration * ability->reorientRate;
        // Wrapping picks the short way round: from 3 to -3 is -6, which wraps to about 0.28.
        const float turn = std::max(-limit, std::min(limit, abilityObjectWrap(wanted - current)));
        const float yaw = current + turn;
        facing = glm::vec2(abilityObjectSine(yaw), abilityObjectSine(yaw + abilityObjectPi * 0.5f));
    }
    // The approximate sine and cosine do not give an exact unit vector, so the length is divided
    // out. A direction straight up or down has no facing and falls back to +z.
    const float length = glm::length(facing);
    return length > 0.0f ? facing / length : glm::vec2(0.0f, 1.0f);
}

// Without a character the answer is 0; without a usable animation it is the whole perform
// duration, so a caller waiting for a keyframe waits out the perform.
float AbilityObject::keyframeTime(const eng::Handle<AttackAbilityCGO>& ability, const std::string& keyframe,
                                  int movementVariation) const {
    if (!mainCharacter || !ability) return 0.0f;
    const eng::Handle<AnimationVariant> variant =
        ability->findPerformVariant(eng::Handle<SceneSpatial>(mainCharacter), movementVariation);
    if (!variant || !variant->state) return ability->performDuration;
    return variant->getKeyframeTime(keyframe, ability->performDuration);
}

// Finds the ground point the player aims at, from the gamepad's target point or the cursor's ray,
// limits its distance and gives the yaw towards it. The two flags decide whether monsters and
// props can stop the aim.
void AbilityObject::computeAim(glm::vec3& point, glm::quat& rotation, bool monsters, bool props) const {
    const glm::vec3 p = mainCharacter ? mainCharacter->getWorldPosition() : glm::vec3(0.0f);
    glm::vec3 aimed = p;
    const PlayerControl* control = level ? level->playerControl.get() : nullptr;
    if (control && control->usingGamepad) {
        aimed = control->targetPoint;
    } else if (level && level->mainCamera && levelScene) {
        const eng::Ray ray = level->mainCamera->getPickRay(level->cursorPosition);
        // The plane lies at the character's height unless the ray meets the navigation grid, whose
        // height is then used.
        float height = p.y;
        glm::vec3 hit;
        if (levelScene->pickNavGrid(ray, hit)) height = hit.y;
        // The ray meets the level's plane at that height.
        if (std::fabs(ray.direction.y) > 1e-6f) {
            // From a height of 10 with a downward slope of 0.5, the ground at 0 is reached at t =
            // 20. A t of 0 or less lies behind the camera, so the aim stays at the character.
            const float t = (height - ray.origin.y) / ray.direction.y;
            if (t > 0.0f) aimed = ray.origin + ray.direction * t;
        }
        aimed.y = height;
    }
    const glm::vec3 offset = aimed - p;
    const float length = glm::length(offset);
    // Written as a negated comparison so that a length that is not a number also ends here, before
    // the division.
    if (!(length > 0.0f)) {
        point = p;
        rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const glm::vec3 direction = offset / length;
    // The limit is twice the range of the default definition: with range 5, a cursor 14 away aims
    // at 10. Without a definition the limit is 0 and the point is the character's own position.
    const float limit = definition ? 2.0f * definition->range : 0.0f;
    float distance = std::min(length, limit);
    glm::vec3 hit;
    // The test ray starts 1.5 above the character's position, so low bumps do not block it; the
    // distance found is then applied along the ground.
    const glm::vec3 start = p + glm::vec3(0.0f, 1.5f, 0.0f);
    if (levelScene && levelScene->pickObstructions(eng::Ray(start, direction), hit, monsters, props))
        distance = std::min(distance, glm::length(hit - start));
    point = p + direction * distance;
    rotation = glm::angleAxis(std::atan2(direction.x, direction.z), glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::vec3 AbilityObject::snapOntoNavGrid(const glm::vec3& point, float reach, float height) const {
    if (!levelScene || !levelScene->getGridNode()) return point;
    glm::vec3 ground;
    // A vertical ray from high above tells whether the point is already over the grid; if so, it
    // is returned unchanged.
    if (levelScene->pickNavGrid(eng::Ray(glm::vec3(point.x, 1000.0f, point.z), glm::vec3(0.0f, -1.0f, 0.0f)), ground))
        return point;
    const eng::Handle<eng::Node>& navGrid = levelScene->getNavGridNode();
    if (!navGrid) return point;
    // Off the grid: onto the nearest triangle within reach, just inside its outline.
    eng::PickResults touched;
    navGrid->collideWithVolume(eng::Handle<eng::BoundingVolume>(new eng::BoundingSphere(reach, point)), touched);
    const glm::vec2 here(point.x, point.z);
    float best = std::numeric_limits<float>::infinity();
    glm::vec3 snapped = point;
    for (const eng::PickRecord& record : touched.records) {
        glm::vec3 a, b, c;
        if (!abilityObjectTriangle(record, a, b, c)) continue;
        const glm::vec2 edge =
            eng::closestPointOnSegment(here, glm::vec2(a.x, a.z), glm::vec2(b.x, b.z), glm::vec2(c.x, c.z));
        const glm::vec2 offset = edge - here;
        // The squared distance is enough to find the nearest. On equal distances the first
        // triangle stays.
        const float distance = glm::dot(offset, offset);
        if (!(distance < best)) continue;
        best = distance;
        const glm::vec2 centroid((a.x + b.x + c.x) / 3.0f, (a.z + b.z + c.z) / 3.0f);
        // Moves a thousandth of the way to the triangle's centre, since a point right on the
        // outline could miss the grid through rounding. The height is the caller's, not the
        // triangle's.
        const glm::vec2 inside = edge + 0.001f * (centroid - edge);
        snapped = glm::vec3(inside.x, height, inside.y);
    }
    return snapped;
}

// Removes from the list, in place, the candidates that stand behind level geometry as seen from 1
// above the character. A ray that hits nothing keeps its candidate.
void AbilityObject::removeObstructedTargets(Aiming::CandidateList& candidates) const {
    if (!levelScene || !mainCharacter || !levelScene->getGridNode()) return;
    const glm::vec3 origin = mainCharacter->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f);
    // One list for every ray; only the nearest hit matters, so the hits are not sorted.
    eng::PickResults results;
    for (auto it = candidates.begin(); it != candidates.end();) {
        glm::vec3 toward = it->entity->getWorldPosition() - origin;
        // A candidate exactly at the origin gives a zero vector, which normalising would turn into
        // invalid numbers.
        if (glm::length(toward) > 0.0f) toward = glm::normalize(toward);
        levelScene->pickIntoGrid(eng::Ray(origin, toward), results);
        if (results.empty()) {
            ++it;
            continue;
        }
        const eng::PickRecord* first = &results.records.front();
        for (const eng::PickRecord& record : results.records)
            if (record.distance < first->distance) first = &record;
        const glm::vec3 nearest = first->point;
        const glm::vec3 at = it->entity->getWorldPosition();
        // Both distances are flat, so a difference in height does not count: a candidate at 6 with
        // a wall at 4 goes, and one level with the hit stays.
        const float candidateDistance = glm::length(glm::vec2(at.x - origin.x, at.z - origin.z));
        const float hitDistance = glm::length(glm::vec2(nearest.x - origin.x, nearest.z - origin.z));
        if (candidateDistance <= hitDistance) ++it;
        else it = candidates.erase(it);
    }
}

// Collects the others around one target, in the order of the candidates and not by distance, so a
// limit keeps the first ones found. A negative limit means no limit, and 0 gives no splash.
std::vector<eng::Handle<EntityNode> > AbilityObject::gatherSplash(const eng::Handle<AttackAbilityCGO>& ability,
                                                                  const eng::Handle<EntityNode>& target,
                                                                  const std::vector<eng::Handle<EntityNode> >& candidates) const {
    std::vector<eng::Handle<EntityNode> > splash;
    const glm::vec3 centre = target->getWorldPosition();
    for (const eng::Handle<EntityNode>& other : candidates) {
        if (ability->splashMaxTargets >= 0 && splash.size() >= static_cast<size_t>(ability->splashMaxTargets)) break;
        if (!other || other == target || !other->isTargetable()) continue;
        const glm::vec3 at = other->getWorldPosition();
        const float distance = glm::length(glm::vec2(at.x - centre.x, at.z - centre.z));
        // Reaching the edge of the other's body is enough: radius 3 and size 0.5 take in a centre
        // at 3.4 but not one at 3.5.
        if (distance >= ability->splashRadius + other->getSize()) continue;
        // Hidden from the target by the level: no splash.
        if (levelScene) {
            const glm::vec3 from = centre + glm::vec3(0.0f, 1.0f, 0.0f);
            glm::vec3 toward = at + glm::vec3(0.0f, 1.0f, 0.0f) - from;
            const float span = glm::length(toward);
            glm::vec3 hit;
            if (span > 0.0f && levelScene->pickObstructions(eng::Ray(from, toward / span), hit, false, false) &&
                glm::length(hit - from) < span)
                continue;
        }
        splash.push_back(other);
    }
    return splash;
}

// Stops the leap where the two bodies touch: a target 10 away with sizes 0.5 and 1 gives a leap of
// 8.5. If the bodies already overlap, the stop is held at 0 so the character does not move
// backwards. The height is taken from the target.
glm::vec3 AbilityObject::leapDestination(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& point,
                                         const std::vector<eng::Handle<EntityNode> >& targets) const {
    if (!ability->leapToTarget || targets.empty() || !mainCharacter) return point;
    const eng::Handle<EntityNode>& first = targets.front();
    const glm::vec3 from = mainCharacter->getWorldPosition();
    const glm::vec3 to = first->getWorldPosition();
    const glm::vec2 line(to.x - from.x, to.z - from.z);
    const float length = glm::length(line);
    // Already within its own radius of the target: onto the target's own ground position.
    if (length <= mainCharacter->getSize()) return to;
    const float stop = std::max(0.0f, length - (mainCharacter->getSize() + first->getSize()));
    const glm::vec2 reached = glm::vec2(from.x, from.z) + line / length * stop;
    return glm::vec3(reached.x, to.y, reached.y);
}

void AbilityObject::moveToTeleportDestination() {
    teleportPending = false;
    teleportTimer = 0.0f;
    if (mainCharacter) mainCharacter->setPosition(teleportDestination);
}

// Returns false when nothing could be hit and force is off. With commit off, a success returns
// before anything is played, sent or moved, which is how start tests for a target; a commit
// carries the use out in full.
bool AbilityObject::perform(const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& d, const glm::vec3& q,
                            bool force, bool commit) {
    if (!ability || !mainCharacter) return false;
    MainCharacterNode& character = *mainCharacter;
    const eng::Handle<SceneSpatial> actor(mainCharacter);
    if (abilityObjectHasAnimation(ability->warmupAnimation)) warmupStarted = true;

    // The combo step: the next use plays the next perform animation.
    const int movementVariation = abilityObjectMovementVariation(character);
    // Counted when first needed and then kept.
    if (variantCount < 1) variantCount = countVariants();
    eng::Handle<AnimationVariant> animation;
    if (!ongoing && character.getAnimationController())
        animation = ability->choosePerformComboVariant(actor, comboIndex, movementVariation);
    // An ability that is already ongoing keeps its animation, so none is chosen. The flag tells
    // reset that the use was repeated and need not be played out.
    if (ongoing) ongoingRepeated = true;
    // With 3 variants the steps run 1, 2, 3, 1. The index is stored only on success, so a failed
    // try does not advance the combo.
    const int32_t nextCombo = comboIndex + 1 > variantCount ? 1 : comboIndex + 1;

    const glm::vec2 facing = computeFacing(ability, d);
    const float range = rangeOverride >= 0.0f ? rangeOverride : ability->range;
    // An override serves for a single perform.
    rangeOverride = -1.0f;
    // The range counts as at least 1 on top of the body: size 0.5 with range 0.2 reaches 1.5.
    const float reach = character.getSize() + std::max(1.0f, range);
    const glm::vec3 position = character.getWorldPosition();
    const glm::vec3 origin = position + glm::vec3(0.0f, abilityObjectIsGroundTarget(ability) ? 0.0f : 1.0f, 0.0f);
    // The horizontal part comes from the limited facing and the vertical part from the wanted
    // direction.
    glm::vec3 unit(facing.x, d.y, facing.y);
    unit = glm::length(unit) > 0.0f ? glm::normalize(unit) : glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 aim = origin + unit;
    glm::vec3 point = q;
    const bool movesActor = ability->teleport || ability->relicTargeted;
    const bool aimsAtGround = movesActor || abilityObjectIsGroundTarget(ability);
    if (aimsAtGround) {
        glm::quat rotation;
        // These abilities ignore the point passed in and aim anew. A teleport is not stopped by
        // monsters or props; the others are.
        computeAim(aim, rotation, !ability->teleport, !ability->teleport);
        point = aim;
    }

    // The gathering turns with the character: along the bisector of the facing it has and the one
    // it turns to, the area widened by the turn.
    glm::vec2 gatherDirection = facing;
    float turn = 0.0f;
    if (ability->reorientRate > 0.0f) {
        const eng::Handle<OrientationController>& orientation = character.getOrientationController();
        const float yaw = orientation ? orientation->getAngle() : 0.0f;
        const glm::vec2 current(std::sin(yaw), std::cos(yaw));
        // Rounding can push the dot product just past 1, where acos gives no number, hence the
        // clamp. For a turn of 60 degrees the gathering points 30 degrees to the side. Opposite
        // directions cancel out and have no bisector, so the new facing stays in use.
        turn = std::acos(std::max(-1.0f, std::min(1.0f, glm::dot(current, facing))));
        const glm::vec2 bisector = current + facing;
        if (glm::length(bisector) > 1e-6f) gatherDirection = glm::normalize(bisector);
    }

    // Targets.
    std::vector<eng::Handle<EntityNode> > candidates;
    if (levelScene) {
        candidates.reserve(levelScene->getMonsters().size() + levelScene->getSceneObjects().size() +
                           levelScene->getProps().size());
        // The same list serves the targeting and, later, the splash of each target.
        levelScene->collectPickableEntities(candidates);
    }
    const glm::vec2 ground(position.x, position.z);
    const glm::vec3 source = position + glm::vec3(0.0f, 1.0f, 0.0f);
    std::vector<eng::Handle<EntityNode> > targets;
    const TargetingData& targeting = ability->targetingData;
    Aiming::CandidateList gathered;
    Aiming::CandidateList line;
    TargetArea* area = targeting.targetArea.get();
    if (area && area->asWedgeTargetArea()) {
        const WedgeTargetArea& wedge = *area->asWedgeTargetArea();
        const glm::vec2 start = ground + facing * wedge.offset;
        // A single-target ability first looks along a line, so that what stands straight ahead is
        // preferred; the wider wedge is searched only when the line gave nothing.
        if (targeting.maxTargets == 1) {
            Aiming::gatherLine(start, gatherDirection, reach, candidates, line);
            removeObstructedTargets(line);
            Aiming::selectTargets(level, targeting, source, line, targets);
        }
        if (targets.empty()) {
            // The width that the far end sweeps during the turn: at reach 4 and a turn of 60
            // degrees, 2 * 4 * 0.5 = 4.
            const float chord = 2.0f * reach * std::sin(turn * 0.5f);
            Aiming::gatherWedge(start, gatherDirection, reach, wedge.startWidth, wedge.endWidth + chord, candidates,
                                gathered);
        }
    } else if (area && area->asAngleTargetArea()) {
        Aiming::gatherAngle(ground, gatherDirection, area->asAngleTargetArea()->angle * abilityObjectPi / 180.0f + turn,
                            reach, candidates, gathered);
    } else if (area && area->asAreaTargetArea()) {
        // A leap looks around the place aimed at, other abilities around the character.
        const glm::vec2 centre = ability->leapToTarget ? glm::vec2(point.x, point.z) : ground;
        Aiming::gatherArea(centre, area->asAreaTargetArea()->radius, candidates, gathered);
    }
    if (targets.empty() && !gathered.empty()) {
        // Hidden candidates have to go before the selection, or they could take the place of a
        // visible one when the number of targets is limited.
        removeObstructedTargets(gathered);
        Aiming::selectTargets(level, targeting, source, gathered, targets);
    }

    if (targets.empty() && !force) return false;
    if (!targets.empty() && !commit) {
        comboIndex = nextCombo;
        return true;
    }

    // The aim point, cut short by an obstruction in the way; the targets beyond the cut go.
    bool cut = false;
    if (!aimsAtGround) {
        aim = origin + unit * (reach > 0.0f ? reach : 1.0f);
        if (abilityObjectAimsOnGround(ability)) aim = snapOntoNavGrid(aim, reach, origin.y);
        glm::vec3 hit;
        if (levelScene && levelScene->pickObstructions(eng::Ray(origin, unit), hit, false, false)) {
            const float distance = glm::length(hit - origin);
            // An obstruction beyond the reach changes nothing. One at 3 within a reach of 5 cuts
            // the aim there, and a target whose edge was gathered at 3.5 is dropped. This can
            // empty the list, in which case the ability is still performed, but without targets.
            if (distance < reach) {
                aim = hit;
                cut = true;
                std::vector<eng::Handle<EntityNode> > kept;
                for (const eng::Handle<EntityNode>& target : targets)
                    if (abilityObjectEdgeDistance(target, line, gathered) <= distance) kept.push_back(target);
                targets.swap(kept);
            }
        }
    }

    eng::Handle<AbilityTarget> abilityTarget;
    // Using a mode ability switches the mode on and sends only that state, not the targets
    // gathered above.
    if (isModeAbility()) {
        setModeState(true);
        abilityTarget = new AbilityTarget(modeState);
    } else if (!targets.empty()) {
        abilityTarget = new AbilityTarget(aim, false, false);
        abilityTarget->entities = targets;
        abilityTarget->nearestIndex = abilityTarget->farthestIndex = 0;
        // Taking the first target unconditionally gives both searches a start; on equal distances
        // the earlier index stays.
        float nearest = 0.0f, farthest = 0.0f;
        for (size_t i = 0; i < targets.size(); ++i) {
            const float distance = glm::length(targets[i]->getWorldPosition() - origin);
            if (i == 0 || distance < nearest) {
                nearest = distance;
                abilityTarget->nearestIndex = static_cast<int32_t>(i);
            }
            if (i == 0 || distance > farthest) {
                farthest = distance;
                abilityTarget->farthestIndex = static_cast<int32_t>(i);
            }
        }
        if (ability->splashRadius > 0.0f)
            for (const eng::Handle<EntityNode>& target : targets)
                abilityTarget->secondaryTargets[target->getName()] = gatherSplash(ability, target, candidates);
        if (ability->reorientActor && ability->reorientAdjustPick)
            abilityTarget->points.back() = targets.front()->getWorldPosition();
    } else {
        abilityTarget = new AbilityTarget(aim, std::fabs(unit.y) < 2.220446e-16f, cut);
    }
    hasTarget = !targets.empty();

    // Has to be read before ongoing is set at the end: the first perform of an ongoing ability is
    // then no continuation, and the repeats are.
    const bool continuation = ongoing && ability->ongoing;
    character.performAbility(ability, animation, abilityTarget, position, continuation);
    if (!animation)
        ENG_LOG_DEBUG(abilityObjectLogger, "Player model has no animation for ability %s", ability->name);
    if (level && level->getLevelFacade() && !abilityTarget->modeForm) {
        std::string variation;
        // The variation is the last two characters of the state's name, so a name ending in "02"
        // sends "02". Without an animation it stays empty.
        if (animation && animation->state && animation->state->name.size() >= 2)
            variation = animation->state->name.substr(animation->state->name.size() - 2);
        abilityTarget->send(eng::Handle<Level>(level), character.findAbilityIndex(ability), variation, position,
                            continuation, 0.0f, 0.0f, ability->teleport);
    } else if (level && level->getLevelFacade()) {
        abilityTarget->send(eng::Handle<Level>(level), character.findAbilityIndex(ability), std::string(), position,
                            false, 0.0f, 0.0f, false);
    }

    // Teleports and relics that move the character: to the aimed point, or a leap's stop short
    // of its first target; swept against the level, a teleport moving at its leap keyframe.
    if (movesActor) {
        glm::vec3 destination = leapDestination(ability, point, targets);
        if (ability->reorientActor) {
            character.turnToward(0.1f, destination);
            reaimTimer = abilityObjectReaimPeriod;
        }
        std::vector<glm::vec3> path;
        // The sweep reads the wanted destination and writes the reached one, so they need separate
        // variables.
        glm::vec3 swept = destination;
        character.sweepPath(swept, position, destination, false, path);
        destination = swept;
        lastDestination = destination;
        if (ability->teleport) {
            // Without a leap keyframe the time is 0 and the teleport happens within this call;
            // otherwise update carries it out when the timer runs down. A relic that is no
            // teleport only has its destination recorded here.
            const float at = ability->leapKeyframe.empty() ? 0.0f : keyframeTime(ability, ability->leapKeyframe, 0);
            teleportTimer = at;
            teleportDestination = destination;
            teleportPending = true;
            if (at <= 0.0f) moveToTeleportDestination();
        }
    } else if (ability->reorientActor) {
        character.turnToward(0.1f, abilityTarget->getTargetPoint());
        reaimTimer = abilityObjectReaimPeriod;
    }

    // Gains per target hit.
    if ((ability->energyPerHit != 0.0f || ability->healthPerHit != 0.0f) && !targets.empty()) {
        const float n = static_cast<float>(targets.size());
        // Gains are cut to whole numbers: 2.5 for each of 3 targets gives 7. A maximum of 0 means
        // no cap.
        int gain = static_cast<int>(ability->energyPerHit * n);
        if (ability->energyPerHitMaximum > 0.0f) gain = std::min(gain, static_cast<int>(ability->energyPerHitMaximum));
        if (gain != 0) {
            character.setEnergy(character.getEnergy() + static_cast<float>(gain));
            const eng::Handle<CharacterCGO>& hero = character.getCharacterCGO();
            character.energyRegenTimer = hero ? hero->energyConfig.energyRegenDelay : 0.0f;
        }
        const int health = static_cast<int>(ability->healthPerHit * n);
        if (health != 0) character.changeHealth(static_cast<float>(health), true);
    }

    // An ongoing ability starts no cooldown with its performs. The flag stays up until endUse
    // clears it.
    if (ability->ongoing) ongoing = true;
    else startCooldown();
    comboIndex = nextCombo;
    busyUntil = levelTime() + ability->performDuration;
    return true;
}

// Ends the use on release and returns the time still to wait. Any queued perform is dropped first.
float AbilityObject::reset(bool force) {
    queueTimer = 0.0f;
    queuedAbility = nullptr;
    const float left = busyUntil - levelTime();
    // A warmed-up use that was not repeated may finish its perform: the end is left to update, and
    // with a cooldown of 1 and 0.3 left the result is 1.3. A forced reset, or one after the
    // perform is over, ends at once and returns 0.
    if (warmupStarted && !ongoingRepeated && !force && left > 0.0f) {
        releaseTimer = left;
        return cooldownValue + left;
    }
    endUse(currentAbility);
    currentAbility = nullptr;
    cooldownValue = 0.0f;
    return 0.0f;
}

// Does nothing at all while keepOngoing is set, so the flags survive too. Otherwise the cooldown
// animation has to be started before warmupStarted is cleared, since that flag decides whether it
// plays.
void AbilityObject::endUse(const eng::Handle<AttackAbilityCGO>& ability) {
    if (keepOngoing) return;
    if (mainCharacter && ongoing) mainCharacter->endOngoingAbility();
    // A use that warmed up winds down with its cooldown animation, once.
    if (ability && abilityObjectHasAnimation(ability->cooldownAnimation) && warmupStarted && mainCharacter &&
        mainCharacter->isAlive()) {
        const eng::Handle<SceneSpatial> actor(mainCharacter);
        eng::Handle<AnimationFXController> fx(new AnimationFXController(actor, ability->cooldownAnimation->name,
                                                                        ability->chooseCooldownVariant(actor),
                                                                        AttachmentType::NONE, eng::Handle<FXContext>(),
                                                                        ability->cooldownDuration));
        fx->deploy();
    }
    warmupStarted = false;
    ongoing = false;
    ongoingRepeated = false;
}

// Returns false only in the frame in which a mode runs out of energy; otherwise true.
bool AbilityObject::update(float dt) {
    if (releaseTimer > 0.0f) {
        releaseTimer -= dt;
        if (releaseTimer <= 0.0f) {
            endUse(currentAbility);
            currentAbility = nullptr;
        }
    }
    if (queueTimer > 0.0f) {
        queueTimer -= dt;
        if (queueTimer <= 0.0f) {
            // The local handle keeps the ability alive through the perform, even if something
            // called from there clears the queue.
            const eng::Handle<AttackAbilityCGO> queued = queuedAbility;
            // Forced, so the perform goes ahead even if the target has gone during the warmup.
            if (queued) perform(queued, queuedDirection, queuedPoint, true, true);
            // An ongoing ability stays in the queue slot because updateOngoing reads it there to
            // keep turning the character.
            if (queued && !queued->ongoing) queuedAbility = nullptr;
        }
    }
    if (teleportPending) {
        teleportTimer -= dt;
        if (teleportTimer <= 0.0f) moveToTeleportDestination();
    }
    if (cooldownTimer > 0.0f) {
        cooldownTimer -= dt;
        if (cooldownTimer <= 0.0f) cooldownEnded();
    }
    // At 20 energy per second a frame of 0.05 seconds costs 1. If less than that is left, the
    // energy goes to 0 and the mode is switched off, which the level is told as well.
    if (isModeAbility() && modeState && definition->energyRequiredPerSecond > 0.0f && mainCharacter) {
        const float drain = definition->energyRequiredPerSecond * dt;
        if (drain <= mainCharacter->getEnergy()) {
            mainCharacter->setEnergy(mainCharacter->getEnergy() - drain);
            return true;
        }
        mainCharacter->setEnergy(0.0f);
        setModeStateFalse();
        return false;
    }
    return true;
}

// Turns the character after the aim while an ongoing ability from the queue is held, at most once
// per re-aim period. Abilities that move the character are left out.
void AbilityObject::updateOngoing(float dt, const glm::vec3& aimDirection) {
    if (reaimTimer > 0.0f) reaimTimer -= dt;
    if (reaimTimer > 0.0f || !mainCharacter) return;
    const eng::Handle<AttackAbilityCGO>& queued = queuedAbility;
    if (!queued || !queued->ongoing || !queued->reorientActor || queued->teleport || queued->relicTargeted) return;
    // A close-range ability that found a target keeps facing it instead of following the aim.
    if (isModeAbility() || (hasTarget && queued->range < 10.0f)) return;
    // A range of 0 would put the aim point on the character itself and leave no direction to turn
    // to.
    const float range = queued->range > 0.0f ? queued->range : 1.0f;
    const glm::vec3 unit = glm::length(aimDirection) > 0.0f ? glm::normalize(aimDirection) : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 aim = mainCharacter->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f) + unit * range;
    if (const eng::Handle<OrientationController>& orientation = mainCharacter->getOrientationController())
        orientation->faceTowards(aim, aim, 0.1f);
    reaimTimer = abilityObjectReaimPeriod;
}

// --- cooldown, suppression, mode ---

bool AbilityObject::isSuppressed() const {
    // With a start at 10 and a suppress time of 2, this holds until just before 12.
    return definition && levelTime() - suppressStart < definition->suppress;
}

bool AbilityObject::isModeAbility() const { return abilityObjectIsModeDefinition(definition); }

void AbilityObject::startCooldown() {
    ++cooldownsStarted;
    if (currentAbility && currentAbility->asTransformAbility() && mainCharacter) mainCharacter->beginSwap();
    cooldownStart = levelTime();
    const float recharge = definition ? definition->recharge : 0.0f;
    // The timer includes the perform, while the listeners below are told the recharge alone.
    // Without a recharge a timer that is still running is left alone.
    if (recharge > 0.0f) cooldownTimer = definition->performDuration + recharge;
    if (cooldownTimer > 0.0f) coolingDown = true;
    // Iterates over a copy, since a listener that removes itself during the call would invalidate
    // the iterator. The other notifications do the same.
    const std::set<AbilityObjectListenerPtr> copy = listeners;
    for (const AbilityObjectListenerPtr& listener : copy) {
        listener->setReady(false);
        listener->cooldownStarted(recharge);
    }
    if (definition && definition->suppress > 0.0f) suppressStart = levelTime();
}

void AbilityObject::cooldownEnded() {
    coolingDown = false;
    cooldownTimer = 0.0f;
    const std::set<AbilityObjectListenerPtr> copy = listeners;
    for (const AbilityObjectListenerPtr& listener : copy) listener->setReady(true);
}

// Makes the default ability ready at once. Listeners hear of the mode going off if it was on, then
// that the ability is ready, and last a cooldown of length 0.
void AbilityObject::resetCooldown() {
    lastDefaultUse = -1000000.0f;
    setModeState(false);
    cooldownEnded();
    const std::set<AbilityObjectListenerPtr> copy = listeners;
    for (const AbilityObjectListenerPtr& listener : copy) listener->cooldownStarted(0.0f);
}

// Setting the same state again is silent, so listeners hear only real changes. The new state is
// stored before they are called, so one that asks back sees it.
void AbilityObject::setModeState(bool state) {
    if (state == modeState) return;
    if (modeState && !state && UIResources::relicOffSound) UIResources::relicOffSound->play();
    ENG_LOG_DEBUG(abilityObjectLogger, "setModeState: %d", state);
    modeState = state;
    const std::set<AbilityObjectListenerPtr> copy = listeners;
    for (const AbilityObjectListenerPtr& listener : copy) listener->modeStateChanged(state);
}

// Unlike setModeState alone, this also tells the level, for a mode that ends without a press.
void AbilityObject::setModeStateFalse() {
    setModeState(false);
    ENG_LOG_DEBUG(abilityObjectLogger, "setModeStateFalse");
    if (level && level->getLevelFacade() && mainCharacter)
        level->getLevelFacade()->setAbilityMode(mainCharacter->findAbilityIndex(definition), mainCharacter->getWorldPosition(),
                                           false);
}

void AbilityObject::addListener(const AbilityObjectListenerPtr& listener) {
    if (!listener) return;
    listeners.insert(listener);
    // A new listener gets the current state at once, with the time already spent if a cooldown is
    // running. Adding the same one twice stores it once but reports the state again.
    listener->abilityState(!coolingDown, coolingDown ? levelTime() - cooldownStart : 0.0f);
}

} // namespace GameClient
