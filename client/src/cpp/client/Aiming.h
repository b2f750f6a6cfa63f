// The targeting toolkit of the client, as far as the ability controller's lock-on uses it: the
// entities inside a wedge ahead of an actor, and the closest of them that the level's geometry
// does not hide. Free functions; main thread.
#ifndef GAMECLIENT_CLIENT_AIMING_H
#define GAMECLIENT_CLIENT_AIMING_H

#include <eng/Handle>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

#include <eng/EngMath>

#include <glm/geometric.hpp>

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

} // namespace GameClient

#endif
