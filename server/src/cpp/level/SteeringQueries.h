// What the steering of monsters reads of the level: the entities it pursues or keeps apart from,
// the monster it steers, and the scene's neighbour query. The level's entities, beings, monsters
// and scene implement these; tests use small fakes.
#ifndef LEVELSERVER_LEVEL_STEERINGQUERIES_H
#define LEVELSERVER_LEVEL_STEERINGQUERIES_H

#include "pathfinder/PathFinder.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace LevelServer {

class SteeringOwner;

// An entity as steering sees it: a pursued target, or a neighbour that crowds the monster.
class SteeringEntity : public virtual EngObject {
public:
    virtual glm::vec3 getPosition() const = 0;
    // Unit facing vector (sin a, 0, cos a) of the facing angle a; zero for things that do not face.
    virtual glm::vec3 getHeading() const = 0;
    virtual glm::vec3 getVelocity() const = 0;
    // The length of the velocity.
    virtual float getCurrentSpeed() const = 0;
    // Speed above 0; a prop never moves.
    virtual bool isMoving() const = 0;
    virtual float getRadius() const = 0;
    virtual const std::string& getEntityId() const = 0;
    // Scene objects and props: their obstruction on the grid is lifted while feelers probe
    // towards them.
    virtual bool isObstructionEntity() const = 0;
    // The point from which `approacher` acts on this entity at `range`; false when the entity
    // offers none.
    virtual bool getApproachPosition(const eng::Handle<SteeringOwner>& approacher, float range, glm::vec3& out) = 0;
    // Frees whatever the entity reserved for `being` (nothing for most entities).
    virtual void releaseCombatSlot(const eng::Handle<SteeringOwner>& being) = 0;
};

// The scene's neighbour query.
class NeighbourQuery : public virtual EngObject {
public:
    // Clears `out`, then fills it with the targetable entities other than `asker` whose
    // horizontal distance d from `position` has d^2 < r^2 + (range + 0.5 + asker radius)^2 (r the
    // entity's radius), nearest first.
    virtual void findNeighbours(const SteeringEntity& asker, const glm::vec3& position, float range,
                                std::vector<eng::Handle<SteeringEntity> >& out) = 0;
};

// The monster that a steering behaviour steers.
// A virtual base: the monster that owns a steering is also an entity that others steer around.
class SteeringOwner : public virtual SteeringEntity {
public:
    virtual float getMaxSpeed() const = 0;
    virtual float getMaxAcceleration() const = 0;
    // Seconds of the last tick, and the sum of all tick lengths.
    virtual float getLastTickLength() const = 0;
    virtual float getElapsedTime() const = 0;
    virtual PathFinder::EntityType getEntityType() const = 0;
    virtual eng::Handle<PathFinder> getPathfinder() const = 0;
    // Ends the current move and clears the velocity; with `publish` an interrupted move is also
    // published to the level's observers.
    virtual bool stop(bool publish) = 0;
    // The neighbour query of the scene of the owner's level.
    virtual eng::Handle<NeighbourQuery> getNeighbourQuery() const = 0;
};

} // namespace LevelServer

#endif
