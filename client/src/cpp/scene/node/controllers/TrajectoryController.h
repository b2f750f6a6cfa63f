// The flight of a projectile node from a start to an end point on a parabola, and the targets
// that wait for it: each target holds the FX controllers (the damage presentations) that it
// deploys when the projectile reaches its entity. The flight is advanced once a frame through the
// scene's spatial controllers, or by advance directly.
//
// With d = |end - start| and t = d / speed, k = (gravity * t^2 + (end.y - start.y)) / d; each
// frame tau += dt, s = speed * tau, the node moves by direction * speed * dt and its height
// becomes start.y + k * s - gravity * (s / speed)^2. The flight ends when s >= d (the node is put
// at the end unless a target ended it or it seeks) or when a target fires and terminateOnTarget is
// set; every target still waiting is then finished. A speed of 0 or less has no flight time: the
// projectile lands at once, its targets finished as at the end of a flight.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_TRAJECTORYCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_TRAJECTORYCONTROLLER_H

#include "scene/node/controllers/AbstractSpatialController.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <list>
#include <vector>

namespace GameClient {

class EntityNode;
class FXController;
class SceneSpatial;
class TrajectoryController;

// Something the projectile shows when it gets there.
class Target : public virtual EngObject {
public:
    explicit Target(const eng::Handle<EntityNode>& entity);
    ~Target() override;

    // Marked HintMustAutowithdraw; after the target fired it is refused with a warning.
    void addController(const eng::Handle<FXController>& controller);
    // Deploys the controllers, once.
    void fire();
    bool hasFired() const { return fired; }
    const eng::Handle<EntityNode>& getEntity() const { return entity; }
    const std::vector<eng::Handle<FXController> >& getControllers() const { return controllers; }

    // The flight begins (or is under way when the target is handed to it).
    virtual void begin(TrajectoryController& flight) { (void)flight; }
    // One frame of the flight: the position, the flown distance squared and the previous
    // position. True when the target fired now.
    virtual bool test(TrajectoryController& flight, const glm::vec3& position, float flown2,
                      const glm::vec3& previous) = 0;
    // The flight is over and the target is still waiting.
    virtual void finish(TrajectoryController& flight) = 0;

protected:
    eng::Handle<EntityNode> entity;
    std::vector<eng::Handle<FXController> > controllers;
    bool fired;
};
typedef eng::Handle<Target> TargetPtr;

// A result without entity: shown as soon as the flight has begun.
class DefaultTarget : public Target {
public:
    explicit DefaultTarget(const eng::Handle<FXController>& controller);
    void begin(TrajectoryController& flight) override;
    bool test(TrajectoryController&, const glm::vec3&, float, const glm::vec3&) override { return false; }
    void finish(TrajectoryController&) override { fire(); }
};

// A result for an entity: shown when the projectile passes it.
class TrajectoryTarget : public Target {
public:
    TrajectoryTarget(float radius, const eng::Handle<EntityNode>& entity, const eng::Handle<FXController>& controller,
                     bool needsHitConfirm, int32_t damage);
    bool test(TrajectoryController& flight, const glm::vec3& position, float flown2,
              const glm::vec3& previous) override;
    // Unconfirmed hits fire; confirmed ones deploy their controllers, except on the player's own
    // character, whose client decides its hits itself: there they are destroyed.
    void finish(TrajectoryController& flight) override;

private:
    float radius;
    bool needsHitConfirm;
    int32_t damage;
    float closest;
};

class TrajectoryController : public AbstractSpatialController {
public:
    TrajectoryController(const eng::Handle<SceneSpatial>& node, const glm::vec3& start, const glm::vec3& end,
                         float gravity, float speed, bool terminateOnTarget, bool orientAlongAxis, float seeking);
    ~TrajectoryController() override;

    // Puts the node at the start, begins every target and registers with the node.
    void deploy();
    // Unregisters; the node stays where it is.
    void stopFlight();
    void addTarget(const eng::Handle<Target>& target);
    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override;
    // One frame of the flight.
    void advance(float dt);

    bool isDeployed() const { return deployed; }
    bool isFinished() const { return finished; }
    // The flight ended because a target fired (terminateOnTarget).
    bool endedOnTarget() const { return targetEnded; }
    const glm::vec3& getStart() const { return start; }
    const glm::vec3& getEnd() const { return endPoint; }
    const glm::vec3& getPosition() const { return position; }
    const glm::vec3& getDirection() const { return direction; }
    float getGravity() const { return gravity; }
    float getSpeed() const { return speed; }
    const std::list<eng::Handle<Target> >& getTargets() const { return targets; }

private:
    void endFlight(bool onTarget);
    void registerWithNode();
    void place(const glm::vec3& at);

    eng::Handle<SceneSpatial> nodeHandle;
    glm::vec3 start, endPoint, position, direction, initialDirection;
    float gravity, speed, distance, climb, elapsed;
    bool terminateOnTarget, orientAlongAxis;
    float seeking;
    bool deployed, finished, targetEnded;
    std::list<eng::Handle<Target> > targets;
};
typedef eng::Handle<TrajectoryController> TrajectoryControllerPtr;

} // namespace GameClient

#endif
