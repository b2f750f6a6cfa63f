// The steering of one monster. Once per tick the monster asks for a steering force, treats it as
// an acceleration and moves along its path; the steering itself never moves the monster. It reads
// the monster (level/SteeringQueries.h), the path-finder grid, the scene's neighbour query, the
// server clock and sharedRandom(), and keeps the little state its behaviours need between ticks.
//
// The force is a weighted, prioritised, truncated sum of the switched-on behaviours (separation,
// seek, wander, pursuit), each offered in that order and cut so that the running total never
// exceeds the monster's maximum acceleration; then obstacle avoidance bends the total away from
// obstructions found by three feelers (straight ahead and turned by +/-16.2 degrees) cast through
// the grid. Wandering includes the return to a home area and patrolling search nodes.
//
// The monster and its steering hold handles to each other; dispose breaks the cycle. After it
// every operation that needs the owner, the target, the path finder or the home raises
// eng::NullHandleException. Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_STEERINGBEHAVIOR_H
#define LEVELSERVER_LEVEL_STEERINGBEHAVIOR_H

#include "level/SteeringQueries.h"
#include "pathfinder/PathFinder.h"

#include <eng/Clock>
#include <eng/Handle>

#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace LevelServer {

class Shape;

class SteeringBehavior : public virtual EngObject {
public:
    // Behaviour bits. Flee is recorded for its owner; the force has no flee term of its own (a
    // too close target is fled inside pursuit).
    enum Behavior { SEEK = 1, WANDER = 4, SEPARATION = 8, PURSUIT = 16, FLEE = 32 };

    // Keeps the owner, its path finder, id and entity type; separation range = the owner's
    // radius; only separation on; dodge phase drawn in [0, 2pi).
    SteeringBehavior(const eng::Handle<SteeringOwner>& owner, const eng::Handle<eng::Clock>& clock);
    ~SteeringBehavior() override;

    // One steering force for this tick; zero when the maximum acceleration is 0.
    glm::vec3 calculate();
    // Refreshes the approach point and the arrival state; call at the start of each tick, before
    // calculate. True (with the point in `out`) when the monster has arrived at its approach point.
    bool updatePursuit(glm::vec3& out);

    void setHome(const eng::Handle<Shape>& home);
    void setTarget(const eng::Handle<SteeringEntity>& target);
    const eng::Handle<SteeringEntity>& getTarget() const { return m_target; }
    void pursuitOn(const eng::Handle<SteeringEntity>& target);
    void pursuitOff() { m_flags &= ~PURSUIT; }
    // Sets the flee bit and makes the entity the target.
    void fleeOn(const eng::Handle<SteeringEntity>& target);
    void fleeOff() { m_flags &= ~FLEE; }
    void seekOn(const glm::vec3& point);
    void seekOff() { m_flags &= ~SEEK; }
    void separationOn() { m_flags |= SEPARATION; }
    void separationOff() { m_flags &= ~SEPARATION; }
    void wanderOn();
    void wanderOff() { m_flags &= ~WANDER; }
    void randomizeWanderAngle();
    // Replaces the way points home; a non-empty path's first point becomes the goal.
    void setHomePath(const std::vector<glm::vec3>& points);
    void setSearchNodes(const std::vector<glm::vec3>& points) { m_searchNodes = points; }
    // Gives the target's combat slot back, then drops the target, owner, path finder and home.
    void dispose();

    // Set by the owner from its builder right after construction. The back-off range is the
    // middle of the band when maxRange > minRange > 0, else 0.
    void setPursuitRanges(float minRange, float maxRange);
    void setDodge(float amplitude, float frequency);
    void setWeights(float separation, float wander, float seek, float arrive, float pursuit, float flee);

    bool isOn(Behavior behavior) const { return (m_flags & behavior) != 0; }
    uint32_t getFlags() const { return m_flags; }
    bool isBackingOff() const { return m_backingOff; }
    bool isReturningHome() const { return m_returningHome; }
    bool hasArrived() const { return m_arrived; }
    // Where pursuit leads this tick, when the target offered a point.
    const glm::vec3& getApproachPoint() const { return m_approachPoint; }
    bool hasApproachPoint() const { return m_approachValid; }
    float getWanderAngle() const { return m_wanderAngle; }
    const glm::vec3& getSteeringForce() const { return m_steeringForce; }
    const glm::vec3& getGoal() const { return m_goal; }
    bool hasGoal() const { return m_hasGoal; }
    const std::vector<glm::vec3>& getHomePath() const { return m_homePath; }

private:
    bool accumulateForce(glm::vec3& total, const glm::vec3& add) const;
    glm::vec3 sumForces(const std::vector<eng::Handle<SteeringEntity> >& neighbours);
    glm::vec3 seek(const glm::vec3& point, float weight) const;
    glm::vec3 flee(const glm::vec3& point, float weight) const;
    glm::vec3 arrive(const glm::vec3& point, float weight) const;
    glm::vec3 separation(const std::vector<eng::Handle<SteeringEntity> >& neighbours, float weight);
    glm::vec3 pursuit(float weight);
    glm::vec3 wander(float weight);
    glm::vec3 jitteredWayPoint() const;
    glm::vec3 avoidObstructions(const glm::vec3& force);
    float probe(const glm::vec3& feeler, const PathFinder::SceneObjectObstruction* lifted);

    eng::Handle<SteeringOwner> m_owner;
    eng::Handle<PathFinder> m_pathFinder;
    std::string m_ownerId;
    PathFinder::EntityType m_entityType;
    glm::vec3 m_steeringForce;
    eng::Handle<SteeringEntity> m_target;
    glm::vec3 m_seekPoint;
    glm::vec3 m_feelers[3]; // centre, +16.2 degrees, -16.2 degrees
    float m_turnSign;
    IceUtil::Time m_nextTurnChange;
    float m_feelerLength;
    float m_wanderJitterFactor;
    float m_wanderRadius;
    float m_wanderDistance;
    glm::vec3 m_wanderTarget;
    eng::Handle<Shape> m_home;
    std::vector<glm::vec3> m_homePath;
    std::vector<glm::vec3> m_searchNodes;
    bool m_returningHome;
    bool m_insideHome;
    glm::vec3 m_goal;
    bool m_hasGoal;
    float m_dodgeAmplitude;
    float m_dodgeFrequency;
    float m_dodgePhase;
    float m_separationRange;
    float m_weightSeparation;
    float m_weightWander;
    float m_weightSeek;
    float m_weightArrive; // accepted with the others; arrive runs inside pursuit, with its weight
    float m_weightPursuit;
    float m_weightFlee; // the same for flee
    uint32_t m_flags;
    glm::vec3 m_position;
    glm::vec3 m_heading;
    glm::vec3 m_velocity;
    float m_wanderAngle;
    float m_maxPursuitRange;
    float m_minPursuitRange;
    float m_midPursuitRange;
    bool m_backingOff;
    float m_maxForce;
    bool m_arrived;
    glm::vec3 m_approachPoint;
    bool m_approachValid;
    glm::vec3 m_separationForce;
    eng::Handle<eng::Clock> m_clock;
};

} // namespace LevelServer

#endif
