// How a being of a running level moves: one straight move at a time, from a start point to an
// end point, begun at a start time and ending at a time that follows from the distance and the
// speed. The position is computed from the clock whenever it is asked for, so nothing advances a
// path per tick. Every operation that moves a being replaces the current move with a new one,
// usually after clipping its target against the path-finder grid; knock-backs, pulls and pushes
// place the being at once (a move of length zero, "a placement").
//
// A path is moving while now < endTime and at rest otherwise, by the clock alone. Two points
// coincide when |dx| and |dz| are both below 2^-52 in single precision; y is never compared.
//
// Every grid query uses the path's entity type and, where it takes one, the path's id as caller
// id. Random directions come from sharedRandom(). A path is used on its level's task-queue thread
// only.
#ifndef LEVELSERVER_LEVEL_PATH_H
#define LEVELSERVER_LEVEL_PATH_H

#include "pathfinder/PathFinder.h"

#include <eng/Clock>
#include <eng/Handle>

#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace LevelServer {

class Path : public virtual EngObject {
public:
    // The movement state published to the players.
    struct MoveState {
        glm::vec3 position;
        float heading;           // radians, atan2(facing.x, facing.z)
        float speed;             // 0 at rest
        float remainingDistance; // horizontal distance to the end, 0 at rest
        std::string label;
    };

    // How long a move in the same direction is kept rather than restarted.
    static const IceUtil::Time RETARGET_HOLD_TIME;

    // At rest at the start point, facing (sin o, 0, cos o). The clock is the server's.
    Path(const std::string& id, PathFinder::EntityType entityType, const eng::Handle<PathFinder>& pathFinder,
         const glm::vec3& start, float orientation, float speed, bool lockOrientation,
         const eng::Handle<eng::Clock>& clock);

    // The position now: `end` at rest; while moving, the point along the move that the time and the
    // speed give, never beyond the end, with the ground height of its cell as y.
    glm::vec3 getPosition() const;
    bool isMoving() const;

    // A new current move at the path's speed. Coinciding points, or a speed that is not above 0,
    // make a placement. No grid test.
    void startMove(const glm::vec3& from, const glm::vec3& to);
    // false when at rest at `to` already; otherwise startMove and true.
    bool retarget(const glm::vec3& from, const glm::vec3& to);
    // Ends a move under way at the current position; whether one was under way.
    bool stop();
    // Placed at the point when its cell is free for the entity type.
    bool placeIfFree(const glm::vec3& point, bool teleported);
    // Placed at the point, velocity cleared; false when already standing there.
    bool jumpTo(const glm::vec3& point);
    // Placed at the point without a grid test; the position before and the point.
    std::vector<glm::vec3> teleport(const glm::vec3& point);
    // Pulled towards the target: placed 1.5 units short of it (clipped at obstructions along the
    // line from the target), or left alone within 1.5 units. Returns where the being is.
    glm::vec3 approach(const glm::vec3& target);
    // A move of `distance` along the velocity at its length as speed, clipped at obstructions
    // except for characters (which clip their moves themselves). A move with the same velocity
    // that has more than RETARGET_HOLD_TIME left goes on unchanged (false). True when a move was
    // started or the path already ends at the target.
    bool moveInDirection(const glm::vec3& velocity, float distance);
    // Re-checks the current move against the grid; whether it changed.
    bool clipToObstructions();
    // Turns the facing towards the point at rest (unless locked); whether it turned.
    bool faceTowards(const glm::vec3& point);
    MoveState getMoveState() const;

    // Where a knock-back from `source` would put the being, the direction turned by `angle`
    // about y; the path is not changed. A source at the being's position gives a random
    // horizontal direction.
    glm::vec3 getKnockbackPosition(const glm::vec3& source, float distance, float angle) const;
    // Where a pull towards `target` would put the being: `distance` from the target on the
    // being's side (a random horizontal side when the being stands on the target), as far as it
    // can walk. The path is not changed.
    glm::vec3 getPullInPosition(const glm::vec3& target, float distance) const;
    // Placed `distance` further from `source` along the line from the source through the being
    // (a random horizontal line when the being stands on the source), clipped at obstructions.
    glm::vec3 pushBack(const glm::vec3& source, float distance);

    const std::string& getId() const { return m_id; }
    PathFinder::EntityType getEntityType() const { return m_entityType; }
    const eng::Handle<PathFinder>& getPathFinder() const { return m_pathFinder; }
    const glm::vec3& getStart() const { return m_start; }
    const glm::vec3& getEnd() const { return m_end; }
    const IceUtil::Time& getStartTime() const { return m_startTime; }
    const IceUtil::Time& getEndTime() const { return m_endTime; }

    // Beings change the speed directly; a move under way keeps its end time and its end.
    float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    const glm::vec3& getFacing() const { return m_facing; }
    // Direct moves face along their line themselves.
    void setFacing(const glm::vec3& facing) { m_facing = facing; }
    const glm::vec3& getVelocity() const { return m_velocity; }
    float getOrientation() const { return m_orientation; }
    void setOrientation(float orientation) { m_orientation = orientation; }
    bool getLockOrientation() const { return m_lockOrientation; }
    void setLockOrientation(bool lock) { m_lockOrientation = lock; }

    // The id of the scene object (a train) that the being rides, published with the move state.
    const std::string& getLabel() const { return m_label; }
    void setLabel(const std::string& label) { m_label = label; }

    // Set when the being was placed rather than moved; the being reads and clears it.
    bool isTeleported() const { return m_teleported; }
    void setTeleported(bool teleported) { m_teleported = teleported; }

private:
    void placeAt(const glm::vec3& point) { startMove(point, point); }
    bool atRestAt(const glm::vec3& point) const;
    IceUtil::Time now() const { return m_clock->now(); }

    std::string m_id;
    glm::vec3 m_start;
    glm::vec3 m_end;
    IceUtil::Time m_startTime;
    IceUtil::Time m_endTime;
    eng::Handle<PathFinder> m_pathFinder;
    float m_speed;
    glm::vec3 m_facing;
    glm::vec3 m_velocity;
    PathFinder::EntityType m_entityType;
    std::string m_label;
    bool m_teleported;
    float m_orientation;
    bool m_lockOrientation;
    eng::Handle<eng::Clock> m_clock;
};

} // namespace LevelServer

#endif
