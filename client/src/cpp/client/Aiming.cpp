/*
 * Finds the entities inside a wedge on the ground plane, keeps them sorted by distance from the
 * wedge's axis, then picks targets from that list in order. Gathering appends to the caller's list
 * without clearing it, and selection likewise adds to the targets already present. Line of sight
 * is tested only during selection, so a gathered candidate may still be hidden.
 */
#include "client/Aiming.h"

#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

#include <eng/EngMath>

#include <glm/geometric.hpp>

#include <cmath>

namespace GameClient {
namespace Aiming {

void insertCandidate(CandidateList& list, const TargetCandidate& candidate) {
    CandidateList::iterator it = list.begin();
    while (it != list.end() && !(it->key > candidate.key)) ++it;
    list.insert(it, candidate);
}

void gatherWedge(const glm::vec2& origin, const glm::vec2& direction, float length, float startWidth, float endWidth,
                 const std::vector<eng::Handle<EntityNode> >& candidates, CandidateList& out) {
    for (const eng::Handle<EntityNode>& entity : candidates) {
        if (!entity) continue;
        const glm::vec3 p = entity->getWorldPosition();
        const float r = entity->getSize();
        const glm::vec2 delta(p.x - origin.x, p.z - origin.y);
        const float t = glm::dot(direction, delta);
        const float d = std::fabs(direction.x * delta.y - direction.y * delta.x);
        // Admits an entity whose centre lies behind the origin but whose circle covers it.
        const bool originInside = glm::length(delta) <= r;
        // The width at t: length 10, widths 1 and 3 and t = 5 give 2, so a radius of 0.5 is hit
        // below 1.5 off the axis. Zero length would divide by zero.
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

bool isVisible(LevelScene* scene, const TargetCandidate& candidate, const glm::vec3& sourcePoint) {
    if (!scene || !candidate.entity) return true;
    glm::vec3 direction = candidate.entity->getWorldPosition() + glm::vec3(0.0f, 1.0f, 0.0f) - sourcePoint;
    // Normalizing a zero vector would yield NaN.
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
    float limit = candidate.edgeDistance;
    // For a wedge candidate this turns t - r back into t, the centre's distance.
    if (candidate.entity->isMonster()) limit += candidate.entity->getSize();
    glm::vec3 hit;
    if (!scene->pickNavGrid(eng::Ray(sourcePoint, direction), hit)) return true;
    return !(glm::length(hit - sourcePoint) < limit);
}

void selectClosest(LevelScene* scene, const glm::vec3& sourcePoint, const CandidateList& candidates,
                   size_t maxTargets, bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets) {
    // Each round takes monsters first, then the rest. With repeats, monsters A and B, other C and
    // a maximum of 5 give A, B, C, A, B. A round that adds nothing ends the loop, which would
    // otherwise never finish when all are hidden.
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
