// Where one use of an ability is aimed: the picked points (the last is the current aim, where the
// use ends), the entities targeted with, for each, the further entities hit through it, and which
// of them is nearest and farthest. The ability's controllers and contexts read it; for the local
// player's uses, send reports the use to the level server. Main thread only, like the nodes it
// holds.
//
// The fields keep the names the abilities read: `points` are the pick positions, `entities` the
// targets, `pointOnly` the untargeted flag.
#ifndef GAMECLIENT_CONTRACT_ABILITYTARGET_H
#define GAMECLIENT_CONTRACT_ABILITYTARGET_H

#include "scene/node/EntityNode.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <GameContract/Level.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class Level;

class AbilityTarget : public virtual EngObject {
public:
    AbilityTarget() : nearestIndex(-1), farthestIndex(-1), pointOnly(true), obstructed(false), secondFlag(false) {}
    // Only an ability-mode switch: send passes the state to setAbilityMode.
    explicit AbilityTarget(bool modeState);
    AbilityTarget(const glm::vec3& position, bool untargeted, bool secondFlag);
    AbilityTarget(const std::vector<glm::vec3>& positions, bool untargeted, bool secondFlag);

    // A copy of the points, flags, targets and secondary targets (the same nodes), never in mode
    // form; untargeted when this one has no targets.
    eng::Handle<AbilityTarget> clone() const;

    // Reports the use through the level's facade: setAbilityMode for the mode form; otherwise one
    // HitInfo per target, whose delay is the distance from the actor divided by `speed` (the default
    // delay when the speed is not positive), sent with updateOngoingAbility (the last point) when
    // `ongoing`, else with performAbility. An empty level, facade or target node throws
    // eng::NullHandleException before anything is sent; an ongoing use without a point sends
    // nothing and logs a warning.
    void send(const eng::Handle<Level>& level, Ice::Byte abilityIndex, const std::string& variation,
              const glm::vec3& actorPosition, bool ongoing, float speed, float defaultDelay,
              bool synchronizePositionPostPerform) const;

    // The last aimed point; (0, 0, 0) when there is none.
    glm::vec3 getTargetPoint() const { return points.empty() ? glm::vec3(0.0f) : points.back(); }

    std::vector<glm::vec3> points;
    std::vector<eng::Handle<EntityNode> > entities;
    // For a target's id, the further entities hit through it.
    std::map<std::string, std::vector<eng::Handle<EntityNode> > > secondaryTargets;
    // -1 while there is no entity.
    int32_t nearestIndex;
    int32_t farthestIndex;
    // Set while the target names no entity.
    bool pointOnly;
    // Read by the default emission controller when it is deployed.
    bool obstructed;
    // Kept for the ability's users; cleared by default.
    bool secondFlag;
    bool modeForm = false;
    bool modeState = false;
};
typedef eng::Handle<AbilityTarget> AbilityTargetPtr;

// A delay in seconds as the requests carry it: seconds * 255 / 30, truncated; 30 s or more give 255.
Ice::Byte encodeHitDelay(float seconds);

} // namespace GameClient

#endif
