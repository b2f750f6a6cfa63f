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

namespace Aiming {

typedef std::vector<TargetCandidate> CandidateList;

// Before the first entry of a greater key: equal keys keep their insertion order.
void insertCandidate(CandidateList& list, const TargetCandidate& candidate);
// The candidates inside the wedge from `origin` along the unit `direction` (ground plane), of
// length L, `startWidth` wide at the origin and `endWidth` at L; keyed by their distance from the
// wedge's axis.
void gatherWedge(const glm::vec2& origin, const glm::vec2& direction, float length, float startWidth, float endWidth,
                 const std::vector<eng::Handle<EntityNode> >& candidates, CandidateList& out);
// Whether nothing of the level lies between the source point and the candidate (raised by 1.0)
// closer than its edge distance; without a scene everything is visible.
bool isVisible(LevelScene* scene, const TargetCandidate& candidate, const glm::vec3& sourcePoint);
// The visible candidates in key order, monsters first, appended up to maxTargets; with repeats
// allowed the passes run again while they add anything.
void selectClosest(LevelScene* scene, const glm::vec3& sourcePoint, const CandidateList& candidates,
                   size_t maxTargets, bool allowRepeatTargets, std::vector<eng::Handle<EntityNode> >& targets);

} // namespace Aiming

} // namespace GameClient

#endif
