// The character's collision sweep: moves the client makes by itself (short paths, dashes,
// knockbacks, the aim line) are walked in half-unit steps over the navigation grid and slid along
// the obstruction grid's walls, so a character never ends inside a wall or off the ground.
#include "scene/node/CharacterNode.h"

#include "cgo/BeingCGO.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include <eng/EngMath>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/PickResults>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace GameClient {

namespace {

const float sweepStepLength = 0.5f;
const float sweepEndDistanceSquared = 0.25f;
const float sweepStuckDistanceSquared = 0.05f;
const float sweepRayLift = 100.0f;
const float sweepMaxHeightDifferenceSquared = 4.0f;
const float sweepSphereLift = 0.05f;
const int sweepCollisionPasses = 3;
// Extra steps past the straight walk before a sweep counts as stuck: sliding along walls may
// otherwise go round for ever.
const int sweepExtraSteps = 8;
const float sweepCoordinateEpsilon = 2.220446e-16f;
const float sweepCollinearTolerance = 0.001f;

float sweepHorizontalDistanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

bool sweepSamePoint(const glm::vec3& a, const glm::vec3& b) {
    return std::fabs(a.x - b.x) < sweepCoordinateEpsilon && std::fabs(a.y - b.y) < sweepCoordinateEpsilon &&
           std::fabs(a.z - b.z) < sweepCoordinateEpsilon;
}

// The height of the nearest navigation surface under the point (rays start 100 above it).
bool sweepGroundHeight(const eng::Handle<eng::Node>& navGrid, const glm::vec3& point, float& height) {
    if (!navGrid) return false;
    eng::PickResults results;
    const eng::Ray ray(glm::vec3(point.x, point.y + sweepRayLift, point.z), glm::vec3(0.0f, -1.0f, 0.0f));
    navGrid->findPick(ray, results);
    if (results.empty()) return false;
    height = results.record(0).point.y;
    return true;
}

// The corners of a contact or found triangle in world space.
bool sweepTriangle(const eng::PickRecord& record, glm::vec3& a, glm::vec3& b, glm::vec3& c) {
    const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(record.target.get());
    if (!mesh || !mesh->getMeshData()) return false;
    if (!mesh->getMeshData()->getTriangleVertices(record.primitiveIndex, a, b, c)) return false;
    const eng::EngTransform& world = mesh->getWorldTransform();
    a = world.transformPoint(a);
    b = world.transformPoint(b);
    c = world.transformPoint(c);
    return true;
}

} // namespace

glm::vec3 CharacterNode::sweepMove(const glm::vec3& from, const glm::vec3& to) const {
    glm::vec3 result;
    return sweep(result, from, to, to, false, nullptr, nullptr);
}

glm::vec3 CharacterNode::sweepMove(glm::vec3& result, const glm::vec3& from, const glm::vec3& to,
                                   const glm::vec3& target, bool obstructionFlag, bool* blocked,
                                   std::vector<glm::vec3>* path) {
    return sweep(result, from, to, target, obstructionFlag, blocked, path);
}

glm::vec3 CharacterNode::sweep(glm::vec3& result, const glm::vec3& from, const glm::vec3& to,
                               const glm::vec3& target, bool obstructionFlag, bool* blocked,
                               std::vector<glm::vec3>* path) const {
    result = glm::vec3(0.0f);
    glm::vec3 current = from;
    if (path) path->push_back(from);
    const float startDistance = std::sqrt(sweepHorizontalDistanceSquared(from, to));
    // A finite bound even for a distance that is not (the loop below would never end).
    const double straightSteps = std::isfinite(startDistance) ? std::ceil(startDistance / sweepStepLength) : 0.0;
    const int64_t maxSteps = static_cast<int64_t>(std::min(straightSteps, 1.0e6)) + sweepExtraSteps;
    int64_t steps = 0;
    while (sweepHorizontalDistanceSquared(current, to) > sweepEndDistanceSquared) {
        if (steps++ >= maxSteps) {
            if (blocked) *blocked = true;
            result = current;
            return result;
        }
        const glm::vec3 stepPoint = current + sweepStepLength * glm::normalize(to - current);
        collideStep(current, stepPoint, stepPoint, result, obstructionFlag);
        if (path) path->push_back(result);
        if (sweepHorizontalDistanceSquared(current, result) <= sweepStuckDistanceSquared) {
            if (blocked) *blocked = true;
            return result;
        }
        current = result;
    }
    const bool finalBlocked = collideStep(current, to, target, result, obstructionFlag);
    if (blocked) *blocked = finalBlocked;
    if (path) path->push_back(result);
    return result;
}

glm::vec3 CharacterNode::sweepPath(glm::vec3& result, const glm::vec3& from, const glm::vec3& to,
                                   bool obstructionFlag, std::vector<glm::vec3>& path) {
    sweepMove(result, from, to, to, obstructionFlag, nullptr, &path);
    size_t i = 0;
    while (path.size() >= 3 && i < path.size() - 2) {
        const glm::vec3& p0 = path[i];
        const glm::vec3& p1 = path[i + 1];
        const glm::vec3& p2 = path[i + 2];
        const float cross = (p0.z - p1.z) * (p0.x - p2.x) - (p0.z - p2.z) * (p0.x - p1.x);
        if (std::fabs(cross) < sweepCollinearTolerance) path.erase(path.begin() + static_cast<long>(i) + 1);
        else ++i;
    }
    return result;
}

bool CharacterNode::collideStep(const glm::vec3& from, const glm::vec3& to, const glm::vec3& target,
                                glm::vec3& result, bool obstructionFlag) const {
    ++sweepSteps;
    LevelScene* scene = getLevelScene().get();
    GridNode* grid = scene ? scene->getGridNode().get() : nullptr;
    if (grid) grid->setObstructionsPickable(obstructionFlag, obstructionFlag);
    result = from;
    // Without collision geometry, or with collisions switched off, the way is free.
    if (!grid || scene->ghostMode) {
        result = to;
        return false;
    }
    const eng::Handle<eng::Node>& navGrid = grid->getNavGridNode();
    const eng::Handle<eng::Node>& obstructions = grid->getObstructionGridNode();
    const BeingCGO* being = getBeingCGO();
    const float radius = being ? being->collisionSize : 0.35f;
    if (!collisionSphere) collisionSphere = new eng::BoundingSphere;
    collisionSphere->radius = radius;
    const eng::Handle<eng::BoundingVolume> sphere(collisionSphere.get());
    // Whether the sphere standing on the ground at the point touches an obstruction.
    eng::PickResults contacts;
    const auto touches = [&](const glm::vec3& point, float groundHeight) {
        contacts.clear();
        collisionSphere->center = glm::vec3(point.x, groundHeight + radius + sweepSphereLift, point.z);
        if (obstructions) obstructions->collideWithVolume(sphere, contacts);
        return !contacts.empty();
    };

    // A reachable target beyond the step: go straight toward it, on the slope to its ground.
    if (!sweepSamePoint(target, to)) {
        float targetHeight;
        if (sweepGroundHeight(navGrid, target, targetHeight) &&
            (targetHeight - target.y) * (targetHeight - target.y) < sweepMaxHeightDifferenceSquared) {
            const float toTarget = std::sqrt(sweepHorizontalDistanceSquared(from, target));
            const float toStep = std::sqrt(sweepHorizontalDistanceSquared(from, to));
            const float height =
                toTarget > 0.0f ? from.y + (targetHeight - from.y) * toStep / toTarget : targetHeight;
            if (!touches(to, height)) {
                result = glm::vec3(to.x, height, to.z);
                return false;
            }
        }
    }

    bool pushed = false;
    glm::vec3 candidate = to;
    for (int pass = 0; pass < sweepCollisionPasses; ++pass) {
        float groundHeight;
        if (sweepGroundHeight(navGrid, candidate, groundHeight)) {
            // Ground too far above or below: the step is refused, every pass alike.
            if ((groundHeight - from.y) * (groundHeight - from.y) >= sweepMaxHeightDifferenceSquared) continue;
            if (!touches(candidate, groundHeight)) {
                result = glm::vec3(candidate.x, groundHeight, candidate.z);
                return pushed;
            }
            const glm::vec3 move = candidate - from;
            glm::vec2 normalSum(0.0f);
            int facing = 0;
            for (const eng::PickRecord& contact : contacts.records) {
                glm::vec3 a, b, c;
                if (!sweepTriangle(contact, a, b, c)) continue;
                const glm::vec3 normal = glm::cross(b - a, c - a);
                if (normal == glm::vec3(0.0f)) continue;
                const glm::vec3 centroid = (a + b + c) / 3.0f;
                // A wall whose front looks away from the mover, or that the move leaves, is no obstacle.
                if (glm::dot(normal, centroid - from) > 0.0f) continue;
                if (glm::dot(move, normal) >= 0.0f) continue;
                const glm::vec3 unit = glm::normalize(normal);
                normalSum += glm::vec2(unit.x, unit.z);
                ++facing;
            }
            if (facing == 0) {
                result = glm::vec3(candidate.x, groundHeight, candidate.z);
                return pushed;
            }
            pushed = true;
            // Slide: the move loses its part against the walls, never growing.
            const glm::vec2 wall = eng::normalizeSafe(normalSum / static_cast<float>(facing));
            const glm::vec2 oldMove(move.x, move.z);
            glm::vec2 newMove = oldMove - glm::dot(oldMove, wall) * wall;
            const float oldLength = glm::length(oldMove);
            const float newLength = glm::length(newMove);
            if (newLength > oldLength && newLength > 0.0f) newMove *= oldLength / newLength;
            candidate = glm::vec3(from.x + newMove.x, candidate.y, from.z + newMove.y);
        } else {
            // Off the navigation mesh: the nearest point of a nearby triangle's edges, just inside it.
            const float moveLength = std::sqrt(sweepHorizontalDistanceSquared(from, candidate));
            eng::PickResults found;
            collisionSphere->center = from;
            collisionSphere->radius = std::max(2.0f * moveLength, 0.25f);
            if (navGrid) navGrid->collideWithVolume(sphere, found);
            collisionSphere->radius = radius;
            const glm::vec2 wanted(candidate.x, candidate.z);
            float best = std::numeric_limits<float>::infinity();
            glm::vec2 bestPoint(0.0f);
            for (const eng::PickRecord& record : found.records) {
                glm::vec3 a, b, c;
                if (!sweepTriangle(record, a, b, c)) continue;
                const glm::vec2 edgePoint = eng::closestPointOnSegment(wanted, glm::vec2(a.x, a.z),
                                                                       glm::vec2(b.x, b.z), glm::vec2(c.x, c.z));
                const glm::vec2 offset = edgePoint - wanted;
                const float distance = glm::dot(offset, offset);
                if (distance < best) {
                    best = distance;
                    const glm::vec2 centroid((a.x + b.x + c.x) / 3.0f, (a.z + b.z + c.z) / 3.0f);
                    bestPoint = edgePoint + 0.001f * (centroid - edgePoint);
                }
            }
            if (best < std::numeric_limits<float>::infinity())
                candidate = glm::vec3(bestPoint.x, candidate.y, bestPoint.y);
        }
    }
    return pushed;
}

} // namespace GameClient
