#include "scene/node/controllers/TrajectoryController.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {
eng::Logger trajectoryControllerLogger("com.corvane.client.scene.node.controllers.TrajectoryController", __FILE__);

const float Epsilon = 2.220446e-16f;

// Horizontal distance from p to the segment a-b.
float horizontalDistanceToSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const float abx = b.x - a.x, abz = b.z - a.z;
    const float len2 = abx * abx + abz * abz;
    float t = 0.0f;
    if (len2 > 0.0f) t = std::min(1.0f, std::max(0.0f, ((p.x - a.x) * abx + (p.z - a.z) * abz) / len2));
    const float dx = p.x - (a.x + abx * t), dz = p.z - (a.z + abz * t);
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

Target::Target(const eng::Handle<EntityNode>& entity) : entity(entity), fired(false) {}

Target::~Target() {}

void Target::addController(const eng::Handle<FXController>& controller) {
    if (!controller) return;
    if (fired) {
        ENG_LOG_WARN(trajectoryControllerLogger, "FXController added to target for %s after target called",
                     entity ? entity->getName() : std::string("(null)"));
        return;
    }
    controller->setHintMustAutowithdraw();
    controllers.push_back(controller);
}

void Target::fire() {
    if (fired) return;
    fired = true;
    for (const auto& controller : controllers) controller->deploy();
}

DefaultTarget::DefaultTarget(const eng::Handle<FXController>& controller) : Target(eng::Handle<EntityNode>()) {
    addController(controller);
}

void DefaultTarget::begin(TrajectoryController&) { fire(); }

TrajectoryTarget::TrajectoryTarget(float radius, const eng::Handle<EntityNode>& entity,
                                   const eng::Handle<FXController>& controller, bool needsHitConfirm, int32_t damage)
    : Target(entity), radius(radius), needsHitConfirm(needsHitConfirm), damage(damage), closest(1000.0f) {
    addController(controller);
}

bool TrajectoryTarget::test(TrajectoryController& flight, const glm::vec3& position, float flown2,
                            const glm::vec3& previous) {
    if (fired || !entity) return false;
    const glm::vec3 at = entity->getWorldPosition();
    if (!needsHitConfirm) {
        // Reached once the flown distance passes the entity's distance along the flight.
        const float along = glm::dot(at - flight.getStart(), flight.getDirection());
        if (flown2 > along * along) {
            fire();
            return true;
        }
        return false;
    }
    // A hit the server waits to have confirmed lands where the projectile passes closest.
    const float distance = horizontalDistanceToSegment(at, previous, position);
    const float reach = radius + (dynamic_cast<BeingNode*>(entity.get()) ? entity->getSize() : 1.0f);
    if (distance > closest && closest < reach) {
        fire();
        return true;
    }
    closest = std::min(closest, distance);
    return false;
}

void TrajectoryTarget::finish(TrajectoryController&) {
    if (fired) return;
    if (!needsHitConfirm || !entity || !entity->isMainCharacter()) {
        fire();
        return;
    }
    // The player's own client decides its hits itself: the presentation is not this flight's.
    fired = true;
    for (const auto& controller : controllers) controller->destroy();
}

TrajectoryController::TrajectoryController(const eng::Handle<SceneSpatial>& node, const glm::vec3& start,
                                           const glm::vec3& end, float gravity, float speed, bool terminateOnTarget,
                                           bool orientAlongAxis, float seeking)
    : AbstractSpatialController(node.get()), nodeHandle(node), start(start), endPoint(end), position(start),
      direction(0.0f), initialDirection(0.0f), gravity(gravity), speed(speed), distance(glm::length(end - start)),
      climb(0.0f), elapsed(0.0f), terminateOnTarget(terminateOnTarget), orientAlongAxis(orientAlongAxis),
      seeking(seeking), deployed(false), finished(false), targetEnded(false) {
    if (distance > 0.0f) direction = (end - start) / distance;
    initialDirection = direction;
    if (speed > 0.0f && distance > 0.0f) {
        const float t = distance / speed;
        climb = (gravity * t * t + (end.y - start.y)) / distance;
    }
}

TrajectoryController::~TrajectoryController() {}

void TrajectoryController::place(const glm::vec3& at) {
    position = at;
    if (nodeHandle) nodeHandle->setPosition(at);
}

void TrajectoryController::deploy() {
    if (deployed) return;
    deployed = true;
    place(start);
    std::list<eng::Handle<Target> > copy(targets);
    for (const auto& target : copy) target->begin(*this);
    // Without a speed there is no flight time: the projectile lands at once.
    if (speed <= 0.0f || distance <= 0.0f) {
        place(endPoint);
        endFlight(false);
        return;
    }
    if (nodeHandle) registerWithNode();
}

void TrajectoryController::registerWithNode() { AbstractSpatialController::start(); }

void TrajectoryController::stopFlight() {
    if (registered) AbstractSpatialController::stop();
}

void TrajectoryController::addTarget(const eng::Handle<Target>& target) {
    targets.push_back(target);
    if (finished)
        target->finish(*this);
    else if (deployed)
        target->begin(*this);
}

void TrajectoryController::update(float elapsedTime, const eng::Handle<eng::Spatial>& spatial) {
    if (!checkRegistered(elapsedTime, spatial)) return;
    advance(elapsedTime);
}

void TrajectoryController::advance(float dt) {
    if (!deployed || finished) return;
    elapsed += dt;
    const float flown = speed * elapsed;
    const glm::vec3 previous = position;

    if (seeking > 0.0f) {
        for (const auto& target : targets) {
            if (target->hasFired() || !target->getEntity()) continue;
            endPoint = target->getEntity()->getWorldPosition();
            glm::vec3 w(endPoint.x - position.x, initialDirection.y, endPoint.z - position.z);
            if (glm::length(w) > Epsilon) w = glm::normalize(w);
            glm::vec3 blended = initialDirection + (w - initialDirection) * seeking;
            if (glm::length(blended) > Epsilon) direction = glm::normalize(blended);
            break;
        }
    }

    glm::vec3 next = position + direction * speed * dt;
    const float t = flown / speed;
    next.y = start.y + climb * flown - gravity * t * t;
    if (orientAlongAxis && nodeHandle) {
        const glm::vec3 motion = next - position;
        const float horizontal = std::sqrt(motion.x * motion.x + motion.z * motion.z);
        const float yaw = std::atan2(motion.x, motion.z);
        const float pitch = std::atan2(horizontal, -motion.y) - 1.5707964f;
        nodeHandle->setOrientation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                                   glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f)));
    }
    place(next);

    const bool atEnd = flown >= distance;
    std::list<eng::Handle<Target> > copy(targets);
    for (const auto& target : copy) {
        if (target->test(*this, position, flown * flown, previous) && terminateOnTarget) {
            endFlight(true);
            return;
        }
    }
    if (atEnd) {
        if (seeking <= 0.0f) place(endPoint);
        endFlight(false);
    }
}

void TrajectoryController::endFlight(bool onTarget) {
    finished = true;
    targetEnded = onTarget;
    std::list<eng::Handle<Target> > copy(targets);
    for (const auto& target : copy) target->finish(*this);
    stopFlight();
}

} // namespace GameClient
