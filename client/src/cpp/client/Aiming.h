// The targeting toolkit of the client, as far as the ability controller's lock-on and the hit
// confirmations use it: the entities inside a wedge ahead of an actor or a cone around it, the
// closest of them that the level's geometry does not hide, and whether another entity's ability
// would hit the local player's hero. Free functions; main thread.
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

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

class EntityNode;
class LevelScene;

struct TargetCandidate {
    eng::Handle<EntityNode> entity;
    // From the gathering origin, where obstructions cut the list.
    float edgeDistance = 0.0f;
    // The list is kept in ascending key order.
    float key = 0.0f;
};

// Header only: the definitions library calls it, and it links before the client library.
namespace Aiming {

typedef std::vector<TargetCandidate> CandidateList;

inline void insertCandidate(CandidateList& list, const TargetCandidate& candidate) {
    CandidateList::iterator it = list.begin();
    while (it != list.end() && !(it->key > candidate.key)) ++it;
    list.insert(it, candidate);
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

inline bool isVisible(LevelScene* scene, const TargetCandidate& candidate, const glm::vec3& sourcePoint) {
    if (!scene || !candidate.entity) return true;
    glm::vec3 direction = candidate.entity->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f) - sourcePoint;
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
    float limit = candidate.edgeDistance;
    if (candidate.entity->isMonster()) limit += candidate.entity->getSize();
    glm::vec3 hit;
    if (!scene->pickNavGrid(eng::Ray(sourcePoint, direction), hit)) return true;
    return !(glm::length(hit - sourcePoint) < limit);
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
