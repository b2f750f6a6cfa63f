// The flight of a projectile node from a start to an end point along a ballistic arc at a fixed
// speed, optionally bending toward a moving target and turning the node along its flight, and the
// targets that wait for it: each target holds the FX (damage numbers, impact FX) deployed when
// the projectile reaches it, and decides frame by frame from the projectile's position when that
// is. A DefaultTarget (a shot without a target entity) is reached as soon as the flight begins; a
// TrajectoryTarget watches the projectile pass its entity, straight (projection test) or homing
// (closest-approach test).
//
// With d = |end - start|, T = d / speed and climb = (gravity * T^2 + (end.y - start.y)) / d, each
// frame travelled = speed * elapsed and the height is start.y + climb * travelled -
// gravity * (travelled / speed)^2, so the arc ends exactly at `end` when travelled reaches d. A
// flight of distance 0 or speed 0 or below ends at once: its targets are reached or resolved, the
// node at `end`.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_TRAJECTORYCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_TRAJECTORYCONTROLLER_H

#include "scene/node/controllers/AbstractSpatialController.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <list>
#include <vector>

namespace GameClient {

class BeingNode;
class FXController;
class SceneSpatial;

class Target : public virtual EngObject {
public:
    // Keeps the node; a given FX is marked must-auto-withdraw and kept for the reach.
    Target(const eng::Handle<SceneSpatial>& targetNode, const eng::Handle<FXController>& fx);
    ~Target() override;

    // The projectile reached the target: once, every FX is deployed in order.
    virtual void reach() = 0;
    // The flight ended with the target still waiting.
    virtual void resolve() = 0;
    virtual void begin(const glm::vec3& start, const glm::vec3& end) = 0;
    // One frame of the flight; false removes the target from it.
    virtual bool update(const glm::vec3& position, float travelledSquared, bool atEnd) = 0;
    // As update, for a caller that gives a distance along the flight line instead of a position.
    virtual bool advance(float travelled, float travelledSquared, bool atEnd) = 0;

    // A further FX; after the reach it is kept but never deployed (Warn).
    void addFX(const eng::Handle<FXController>& fx);
    bool isReached() const { return reached; }
    const eng::Handle<SceneSpatial>& getTargetNode() const { return targetNode; }
    const std::vector<eng::Handle<FXController> >& getFXControllers() const { return fxControllers; }

protected:
    // Sets reached and deploys the FX, unless already reached.
    void deployOnce();

    eng::Handle<SceneSpatial> targetNode;
    bool reached;
    std::vector<eng::Handle<FXController> > fxControllers;
};
typedef eng::Handle<Target> TargetPtr;

// A result without a target entity: reached as soon as the flight begins (or resolves).
class DefaultTarget : public Target {
public:
    DefaultTarget(const eng::Handle<SceneSpatial>& targetNode, const eng::Handle<FXController>& fx);
    void reach() override { deployOnce(); }
    void resolve() override { reach(); }
    void begin(const glm::vec3&, const glm::vec3&) override { reach(); }
    bool update(const glm::vec3&, float, bool) override { return true; }
    bool advance(float, float, bool) override { return true; }
};

// A result for an entity: reached when the projectile passes it.
class TrajectoryTarget : public Target {
public:
    TrajectoryTarget(float hitRadius, const eng::Handle<SceneSpatial>& targetNode, const eng::Handle<FXController>& fx,
                     bool homing, int32_t tag);
    void reach() override { deployOnce(); }
    // Straight: reached. Homing: on the main character the FX are destroyed (its own client
    // decides its hits), elsewhere deployed.
    void resolve() override;
    void begin(const glm::vec3& from, const glm::vec3& to) override;
    bool update(const glm::vec3& position, float travelledSquared, bool atEnd) override;
    bool advance(float travelled, float travelledSquared, bool atEnd) override;

    float getHitRadius() const { return hitRadius; }
    bool isHoming() const { return homing; }
    int32_t getTag() const { return tag; }
    float getClosest() const { return closest; }

private:
    bool test(const glm::vec3& position, bool atEnd, bool consultImmunity);

    float hitRadius;
    bool homing;
    int32_t tag;
    eng::Handle<BeingNode> being;
    glm::vec3 start;
    glm::vec3 direction;
    glm::vec3 lastPosition;
    float closest;
};

class TrajectoryController : public AbstractSpatialController {
public:
    TrajectoryController(const glm::vec3& start, const glm::vec3& end, const eng::Handle<SceneSpatial>& node,
                         float gravity, float speed, bool stopOnHit, bool orientAlongFlight, float homingFactor);
    ~TrajectoryController() override;

    // Registers with the node, puts it at the start and begins every target; a flight without
    // distance or speed ends at once.
    void start() override;
    // Once, while registered: unregisters, puts the node at the end (unless a hit stopped it or it
    // homed) and resolves the targets still waiting.
    void stop() override;
    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override;

    // After the flight a target is reached at once; before the start it waits for it.
    void addTarget(const eng::Handle<Target>& target);
    void addTargets(const std::vector<eng::Handle<Target> >& list);

    bool isStarted() const { return started; }
    bool isFinished() const { return finished; }
    bool isStoppedByHit() const { return stoppedByHit; }
    // Some target was reached and removed during the flight.
    bool isTargetReached() const { return targetReached; }
    const glm::vec3& getStart() const { return startPoint; }
    const glm::vec3& getEnd() const { return endPoint; }
    const glm::vec3& getPosition() const { return position; }
    const glm::vec3& getDirection() const { return direction; }
    float getGravity() const { return gravity; }
    float getSpeed() const { return speed; }
    float getDistance() const { return distance; }
    float getFlightTime() const { return flightTime; }
    const std::list<eng::Handle<Target> >& getTargets() const { return targets; }

private:
    void place(const glm::vec3& at);
    void resolveRemaining();

    eng::Handle<SceneSpatial> nodeHandle;
    glm::vec3 startPoint, endPoint, aimPoint;
    float speed, gravity;
    bool stopOnHit;
    float distance, flightTime, climb;
    glm::vec3 initialDirection, direction;
    float elapsedTime, travelled;
    glm::vec3 position;
    std::list<eng::Handle<Target> > targets;
    bool started, finished, stoppedByHit, targetReached;
    bool orientAlongFlight;
    float homingFactor;
};
typedef eng::Handle<TrajectoryController> TrajectoryControllerPtr;

} // namespace GameClient

#endif
