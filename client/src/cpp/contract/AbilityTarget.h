// The targeting outcome of one ability use: the points aimed at (the last is the target point,
// where the use ends), the entities targeted, and which of them is nearest and farthest. Shared by
// the ability's controllers and contexts; main thread only.
#ifndef GAMECLIENT_CONTRACT_ABILITYTARGET_H
#define GAMECLIENT_CONTRACT_ABILITYTARGET_H

#include "scene/node/EntityNode.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace GameClient {

class AbilityTarget : public virtual EngObject {
public:
    AbilityTarget() : nearestIndex(-1), farthestIndex(-1), pointOnly(true), obstructed(false), flag(false) {}

    // The last aimed point; (0, 0, 0) when there is none.
    glm::vec3 getTargetPoint() const { return points.empty() ? glm::vec3(0.0f) : points.back(); }

    std::vector<glm::vec3> points;
    std::vector<eng::Handle<EntityNode> > entities;
    // -1 while there is no entity.
    int32_t nearestIndex;
    int32_t farthestIndex;
    // Set while the target names no entity.
    bool pointOnly;
    // Read by the default emission controller when it is deployed.
    bool obstructed;
    // Cleared at construction.
    bool flag;
};
typedef eng::Handle<AbilityTarget> AbilityTargetPtr;

} // namespace GameClient

#endif
