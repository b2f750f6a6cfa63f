// The targeting toolkit of the client: the entities inside an ability's target area (a line, a
// wedge ahead of an actor, a cone or a circle around it), ordered by a key, those the level's
// geometry does not hide, the choice among them by the ability's targeting kind, and whether the
// local player's hero stands near a point or another entity's ability would hit it. All of it in
// the ground plane (x, z); heights enter only through the line-of-sight rays. Free functions;
// main thread.
#ifndef GAMECLIENT_CLIENT_AIMING_H
#define GAMECLIENT_CLIENT_AIMING_H

#include <eng/Handle>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

#include "cgo/TargetingData.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelInstance.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "util/SpatialUtil.h"

#include <eng/EngMath>
#include <eng/PickResults>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

class EntityNode;
class LevelScene;

struct TargetCandidate {
    TargetCandidate() = default;
    TargetCandidate(const TargetCandidate&) = default;
    TargetCandidate& operator=(const TargetCandidate&) = default;
    // Moves hand the entity over without counting it again: the lists shift their entries on
    // every insertion and removal, and each count is an atomic update.
    TargetCandidate(TargetCandidate&& other) noexcept : edgeDistance(other.edgeDistance), key(other.key) {
        entity.swap(other.entity);
    }
    TargetCandidate& operator=(TargetCandidate&& other) noexcept {
        entity.swap(other.entity);
        edgeDistance = other.edgeDistance;
        key = other.key;
        return *this;
    }

    eng::Handle<EntityNode> entity;
    // From the gathering origin, where obstructions cut the list.
    float edgeDistance = 0.0f;
    // The list is kept in ascending key order.
    float key = 0.0f;
};

// Header only: the definitions library calls it, and it links before the client library.
namespace Aiming {

typedef std::vector<TargetCandidate> CandidateList;

// Before the first entry whose key is greater, else at the end: equal keys keep their order.
inline void insertCandidate(CandidateList& list, const TargetCandidate& candidate) {
    const CandidateList::iterator it = std::upper_bound(
        list.begin(), list.end(), candidate.key, [](float key, const TargetCandidate& entry) { return key < entry.key; });
    list.insert(it, candidate);
}

// The stable order of the candidate lists: by ascending key.
inline bool compareKeys(const TargetCandidate& a, const TargetCandidate& b) { return a.key < b.key; }

// The candidates whose circle the line from `origin` along `direction` (unit length) passes
// within `length`: near the origin (up to 3 units along) ordered by how far they stand off the
// line, farther ones by how far along it they stand.
inline void gatherLine(const glm::vec2& origin, const glm::vec2& direction, float length,
                       const std::vector<eng::Handle<EntityNode> >& candidates, CandidateList& out) {
    for (const eng::Handle<EntityNode>& entity : candidates) {
        if (!entity) continue;
        const glm::vec3 p = entity->getWorldPosition();
        const float r = entity->getSize();
        const glm::vec2 delta(p.x - origin.x, p.z - origin.y);
        const float t = glm::dot(direction, delta);
        const float d = std::fabs(direction.x * delta.y - direction.y * delta.x);
        if (t < 0.0f || t > length || !(d < r)) continue;
        TargetCandidate candidate;
        candidate.entity = entity;
        candidate.edgeDistance = t - r;
        candidate.key = t <= 3.0f ? d : t;
        insertCandidate(out, candidate);
    }
}

inline void gatherWedge(const glm::vec2& origin, const glm::vec2& direction, float length, float startWidth, float endWidth,
                 const std::vector<eng::Handle<EntityNode> >& candidates, CandidateList& out) {
    for (const eng::Handle<EntityNode>& entity : candidates) {
        if (!entity) continue;
        const glm::vec3 p = entity->getWorldPosition();
        const float r = entity->getSize();
        const glm::vec2 delta(p.x - origin.x, p.z - origin.y);
        const float t = glm::dot(direction, delta);
        const float d = std::fabs(direction.x * delta.y - direction.y * delta.x);
        const bool originInside = glm::length(delta) <= r;
        const float widthAt = length > 0.0f ? startWidth + (endWidth - startWidth) * t / length : startWidth;
        if ((t >= 0.0f || originInside) && t <= r + length && d < widthAt * 0.5f + r) {
            TargetCandidate candidate;
            candidate.entity = entity;
            candidate.edgeDistance = t - r;
            candidate.key = d;
            insertCandidate(out, candidate);
        }
    }
}

// The candidates that touch the cone of full angle `angle` (radians) around `direction`, no
// farther than `distance` from `origin` (a candidate's radius counts toward both).
inline void gatherAngle(const glm::vec2& origin, const glm::vec2& direction, float angle, float distance,
                        const std::vector<eng::Handle<EntityNode> >& candidates, CandidateList& out) {
    const float half = angle * 0.5f;
    for (const eng::Handle<EntityNode>& entity : candidates) {
        if (!entity) continue;
        const glm::vec3 p = entity->getWorldPosition();
        const float r = entity->getSize();
        const glm::vec2 delta(p.x - origin.x, p.z - origin.y);
        const float dist = glm::length(delta);
        if (!(dist - r < distance)) continue;
        // A candidate on the origin lies inside its own circle, whatever the direction.
        const glm::vec2 u = dist > 0.0f ? delta / dist : direction;
        const float c = std::max(-1.0f, std::min(1.0f, glm::dot(direction, u)));
        bool inside = std::fabs(std::acos(c)) <= half || r >= dist;
        for (float sign : {1.0f, -1.0f}) {
            if (inside) break;
            // The edge ray: the direction turned by half the angle either way.
            const float turn = sign * half;
            const glm::vec2 edge(direction.x * std::cos(turn) - direction.y * std::sin(turn),
                                 direction.x * std::sin(turn) + direction.y * std::cos(turn));
            const float t = glm::dot(edge, delta);
            inside = t > 0.0f && glm::length(delta - edge * t) <= r;
        }
        if (!inside) continue;
        TargetCandidate candidate;
        candidate.entity = entity;
        candidate.edgeDistance = dist - 2.0f * r;
        candidate.key = glm::length(u - direction * c);
        insertCandidate(out, candidate);
    }
}

// The candidates whose circle reaches within `distance` of `centre`, nearest edge first.
inline void gatherArea(const glm::vec2& centre, float distance, const std::vector<eng::Handle<EntityNode> >& candidates,
                       CandidateList& out) {
    for (const eng::Handle<EntityNode>& entity : candidates) {
        if (!entity) continue;
        const glm::vec3 p = entity->getWorldPosition();
        const float r = entity->getSize();
        const float dist = glm::length(glm::vec2(p.x - centre.x, p.z - centre.y));
        if (!(dist - r < distance)) continue;
        TargetCandidate candidate;
        candidate.entity = entity;
        candidate.edgeDistance = dist - 2.0f * r;
        candidate.key = dist - r;
        insertCandidate(out, candidate);
    }
}

// Whether the level's geometry leaves the candidate in sight of `sourcePoint`: neither the
// obstructions (without the monsters' and props' own, so the candidate never hides itself) nor
// the navigation grid may stand nearer than the candidate's edge distance (plus its radius for a
// monster) on the ray toward a point 1 unit above it.
inline bool isVisible(LevelScene* scene, const TargetCandidate& candidate, const glm::vec3& sourcePoint) {
    if (!scene || !candidate.entity) return true;
    glm::vec3 direction = candidate.entity->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f) - sourcePoint;
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
    float limit = candidate.edgeDistance;
    if (candidate.entity->isMonster()) limit += candidate.entity->getSize();
    const eng::Ray ray(sourcePoint, direction);
    glm::vec3 hit;
    if (scene->pickObstructions(ray, hit, false, false) && glm::length(hit - sourcePoint) < limit) return false;
    if (scene->pickNavGrid(ray, hit) && glm::length(hit - sourcePoint) < limit) return false;
    return true;
}

inline void selectClosest(LevelScene* scene, const glm::vec3& sourcePoint, const CandidateList& candidates,
                   size_t maxTargets, bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets) {
    for (;;) {
        size_t added = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const TargetCandidate& candidate : candidates) {
                if (targets.size() >= maxTargets) return;
                if (candidate.entity->isMonster() != (pass == 0)) continue;
                if (!isVisible(scene, candidate, sourcePoint)) continue;
                targets.push_back(candidate.entity);
                ++added;
            }
        }
        if (!allowRepeatTargets || added == 0) return;
    }
}

// One pass from the last candidate to the first; with repeats, passes go on while they add.
inline void selectFarthest(LevelScene* scene, const glm::vec3& sourcePoint, const CandidateList& candidates,
                           size_t maxTargets, bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets) {
    for (;;) {
        size_t added = 0;
        for (CandidateList::const_reverse_iterator it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if (targets.size() >= maxTargets) return;
            if (!isVisible(scene, *it, sourcePoint)) continue;
            targets.push_back(it->entity);
            ++added;
        }
        if (!allowRepeatTargets || added == 0) return;
    }
}

// Candidates drawn at random from `random`; a hidden one is dropped, a chosen one too unless
// repeats are allowed. Ends when the list is full or no candidate remains.
inline void selectRandom(LevelScene* scene, const glm::vec3& sourcePoint, CandidateList candidates, size_t maxTargets,
                         bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets,
                         eng::RandomGen& random = eng::globalThreadSafeRandom()) {
    while (targets.size() < maxTargets && !candidates.empty()) {
        const size_t index = (random.nextInt() >> 1) % candidates.size();
        const bool visible = isVisible(scene, candidates[index], sourcePoint);
        if (visible) targets.push_back(candidates[index].entity);
        if (!visible || !allowRepeatTargets) candidates.erase(candidates.begin() + index);
    }
}

// Candidates that the other characters stand close to (under 2 units) come last, weighted by
// their edge distance, and are chosen first by the farthest-first pass.
inline void selectThreats(LevelScene* scene, const glm::vec3& sourcePoint, CandidateList candidates,
                          size_t maxTargets, bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets) {
    if (scene) {
        for (TargetCandidate& candidate : candidates) {
            const glm::vec3 p = candidate.entity->getWorldPosition();
            for (const auto& entry : scene->getCharacters()) {
                if (!entry.second || entry.second->isMainCharacter()) continue;
                const float distance = glm::length(entry.second->getWorldPosition() - p);
                if (distance < 2.0f) candidate.key = (2.0f - distance) + candidate.edgeDistance * 100.0f;
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), compareKeys);
    selectFarthest(scene, sourcePoint, candidates, maxTargets, allowRepeatTargets, targets);
}

// The targets of one use by the targeting kind of `data`; a kind outside the four selects none.
inline void selectTargets(Level* level, const TargetingData& data, const glm::vec3& sourcePoint,
                          const CandidateList& candidates, std::vector<eng::Handle<EntityNode> >& targets) {
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    const size_t maxTargets = data.maxTargets > 0 ? size_t(data.maxTargets) : 0;
    switch (int32_t(data.selectionType)) {
    case TargetingData::CLOSEST:
        selectClosest(scene, sourcePoint, candidates, maxTargets, data.allowRepeatTargets, targets);
        break;
    case TargetingData::FARTHEST:
        selectFarthest(scene, sourcePoint, candidates, maxTargets, data.allowRepeatTargets, targets);
        break;
    case TargetingData::RANDOM:
        selectRandom(scene, sourcePoint, candidates, maxTargets, data.allowRepeatTargets, targets);
        break;
    case TargetingData::THREATS:
        selectThreats(scene, sourcePoint, candidates, maxTargets, data.allowRepeatTargets, targets);
        break;
    default:
        break;
    }
}

// Whether the local player's hero stands within `radius` of `point` on the ground, for the hit
// confirmations: never while a swap waits for the server, while the hero is protected, or in a
// failed level.
inline bool isMainCharacterNear(Level* level, const glm::vec3& point, float radius) {
    if (!level || level->levelFailed) return false;
    LevelScene* scene = level->getLevelScene().get();
    const eng::Handle<MainCharacterNode> hero = scene ? scene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    if (!hero || hero->swapState == 3 || hero->respawnProtection > 0.0f) return false;
    const glm::vec3 p = hero->getWorldPosition();
    return glm::length(glm::vec2(p.x - point.x, p.z - point.z)) < radius;
}

} // namespace Aiming

// Whether another entity's ability, cast from `origin` along `direction`, would hit the local
// player's hero: never when the level has no hero or has failed, nor while the hero is protected
// after a respawn or a knockback runs on it; a direct ability hits a living hero; otherwise the
// hero must stand in the ability's target area (a wedge by default) and, when the ability checks
// obstructions, no obstruction may stand between the attacker and the hero.
inline bool isMainCharacterHitByAbility(Level* level, const eng::Handle<EntityNode>& source,
                                        const eng::Handle<AttackAbilityCGO>& ability, const glm::vec3& origin,
                                        const glm::vec3& direction, LevelScene* scene) {
    if (!level || level->levelFailed) return false;
    if (!scene) scene = level->getLevelScene().get();
    const eng::Handle<MainCharacterNode> hero = scene ? scene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    if (!hero || hero->respawnProtection > 0.0f || hero->knockbackController || !ability) return false;
    TargetArea* area = ability->targetingData.targetArea.get();
    if (area && area->asDirectTargetArea()) return hero->alive;

    const float sourceRadius = source ? source->getSize() : 0.0f;
    const float reach = sourceRadius + 0.25f + std::max(ability->range, 1.0f);
    glm::vec2 flat(direction.x, direction.z);
    // An attack without a direction faces +z, as a yaw of 0 does.
    flat = glm::length(flat) > 0.0f ? glm::normalize(flat) : glm::vec2(0.0f, 1.0f);
    const glm::vec2 from(origin.x, origin.z);
    const std::vector<eng::Handle<EntityNode> > candidates(1, eng::Handle<EntityNode>(hero));
    Aiming::CandidateList gathered;
    if (AngleTargetArea* angle = area ? area->asAngleTargetArea() : nullptr) {
        Aiming::gatherAngle(from, flat, angle->angle * eng::PI / 180.0f, reach, candidates, gathered);
    } else if (AreaTargetArea* circle = area ? area->asAreaTargetArea() : nullptr) {
        Aiming::gatherAngle(from, flat, eng::TWO_PI, circle->radius + sourceRadius + 0.25f, candidates, gathered);
    } else {
        const WedgeTargetArea* wedge = area ? area->asWedgeTargetArea() : nullptr;
        const float startWidth = wedge ? wedge->startWidth : 1.0f, endWidth = wedge ? wedge->endWidth : 1.0f;
        const float offset = wedge ? wedge->offset : 0.0f;
        Aiming::gatherWedge(from + flat * offset, flat, reach, startWidth, endWidth, candidates, gathered);
    }
    if (gathered.empty()) return false;
    if (!ability->obstructionCheck || !scene || !scene->getGridNode()) return true;

    // Neither the attacker's nor the hero's own meshes may stand in the way.
    const glm::vec3 toHero = hero->getWorldPosition() - origin;
    const float distance = glm::length(toHero);
    if (!(distance > 0.0f)) return true;
    std::vector<bool> sourceFlags, heroFlags;
    SpatialUtil::StoreAndClearCollidableVisitor storeSource(sourceFlags), storeHero(heroFlags);
    if (source) source->getSpatial()->acceptVisitor(storeSource, true);
    hero->getSpatial()->acceptVisitor(storeHero, true);
    glm::vec3 hit;
    const bool blocked = scene->pickObstructions(eng::Ray(origin, toHero / distance), hit, false, false) &&
                         glm::length(hit - origin) < distance;
    SpatialUtil::ResetCollidableVisitor resetSource(sourceFlags), resetHero(heroFlags);
    if (source) source->getSpatial()->acceptVisitor(resetSource, true);
    hero->getSpatial()->acceptVisitor(resetHero, true);
    return !blocked;
}

} // namespace GameClient

#endif
