/*
 * Flies a node from start to end update by update and tells waiting targets when to set off their
 * FX. An update first tests the targets against the position placed earlier, then bends the
 * course, steps the node on and places it. A target that answers false leaves the list; those left
 * when the flight stops are resolved. The started and finished flags tell addTarget whether to
 * queue a newcomer, begin it or reach it at once.
 */
#include "scene/node/controllers/TrajectoryController.h"

#include "cgo/BeingCGO.h"
#include "fx/FXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>
#include <eng/EngMath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger trajectoryTargetLogger("com.corvane.client.scene.node.controllers.Target", __FILE__);

// Horizontal (x, z) distance from p to the segment a-b: to the nearer end when the projection
// falls outside, to the point itself when the segment has no length.
float trajectoryHorizontalDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const float abx = b.x - a.x, abz = b.z - a.z;
    const float len2 = abx * abx + abz * abz;
    float t = 0.0f;
    if (len2 > 0.0f) t = std::min(1.0f, std::max(0.0f, ((p.x - a.x) * abx + (p.z - a.z) * abz) / len2));
    const float dx = p.x - (a.x + abx * t), dz = p.z - (a.z + abz * t);
    return std::sqrt(dx * dx + dz * dz);
}

glm::vec3 trajectoryNormalized(const glm::vec3& v) {
    const float length = glm::length(v);
    // A zero vector stays zero instead of becoming NaN, so start and end may coincide.
    return length > 0.0f ? v / length : glm::vec3(0.0f);
}

bool trajectoryIsImmuneMainCharacter(const BeingNode* being) {
    if (!being || !being->isMainCharacter()) return false;
    const BeingCGO* definition = being->getBeingCGO();
    return definition && definition->projectileImmunity;
}

} // namespace

Target::Target(const eng::Handle<SceneSpatial>& targetNode, const eng::Handle<FXController>& fx)
    : targetNode(targetNode), reached(false) {
    if (!fx) return;
    fx->setHintMustAutowithdraw();
    fxControllers.push_back(fx);
}

Target::~Target() {}

void Target::addFX(const eng::Handle<FXController>& fx) {
    if (reached)
        ENG_LOG_WARN(trajectoryTargetLogger, "FXController added to target for %s after target called", targetNode);
    if (fx) fxControllers.push_back(fx);
}

void Target::deployOnce() {
    if (reached) return;
    // Set before deploying, so a call that comes back here from an FX returns at once; the copy
    // below keeps the loop valid if addFX grows the list meanwhile.
    reached = true;
    const std::vector<eng::Handle<FXController> > fxs(fxControllers);
    for (const auto& fx : fxs) fx->deploy();
}

DefaultTarget::DefaultTarget(const eng::Handle<SceneSpatial>& targetNode, const eng::Handle<FXController>& fx)
    : Target(targetNode, fx) {}

TrajectoryTarget::TrajectoryTarget(float hitRadius, const eng::Handle<SceneSpatial>& targetNode,
                                   const eng::Handle<FXController>& fx, bool homing, int32_t tag)
    : Target(targetNode, fx), hitRadius(hitRadius), homing(homing), tag(tag),
      being(eng::dynamicHandleCast<BeingNode>(targetNode)), start(0.0f), direction(0.0f), lastPosition(0.0f),
      closest(1000.0f) {}

// Has to run before update: until then direction is zero, so a straight target would count as
// passed at the first movement.
void TrajectoryTarget::begin(const glm::vec3& from, const glm::vec3& to) {
    start = from;
    lastPosition = from;
    direction = trajectoryNormalized(to - from);
}

bool TrajectoryTarget::update(const glm::vec3& position, float travelledSquared, bool atEnd) {
    if (reached) return false;
    if (!homing) {
        if (!targetNode) eng::throwNullHandleException(__LINE__);
        // Only the distance along the flight line counts, not the miss to the side: flying along
        // +Z from the origin, a target at (3, 0, 8) gives along = 8 and is reached at the first
        // update with travelled above 8.
        const float along = glm::dot(direction, targetNode->getWorldTranslation() - start);
        if (travelledSquared > along * along) {
            reach();
            return false;
        }
        return true;
    }
    return test(position, atEnd, true);
}

bool TrajectoryTarget::advance(float travelled, float travelledSquared, bool atEnd) {
    if (reached) return false;
    const glm::vec3 position = start + direction * travelled;
    if (!homing) return update(position, travelledSquared, atEnd);
    // Unlike update, this path does not ask about projectile immunity.
    return test(position, atEnd, false);
}

// Tracks the distance from the target to each stretch flown and decides once it grows again, the
// flight ends or immunity holds. With hitRadius 0.5 and size 1, distances of 3, 1.2 and 1.4 leave
// closest at 1.2, below 1.5, so the third call hits; a closest of 1.6 would keep the target
// waiting.
bool TrajectoryTarget::test(const glm::vec3& position, bool atEnd, bool consultImmunity) {
    if (!targetNode) eng::throwNullHandleException(__LINE__);
    const float size = being ? being->getSize() : 1.0f;
    const float d = trajectoryHorizontalDistance(targetNode->getWorldTranslation(), lastPosition, position);
    const bool immune = consultImmunity && trajectoryIsImmuneMainCharacter(being.get());
    if (!atEnd && d <= closest && !immune) {
        closest = d;
        lastPosition = position;
        return true;
    }
    // The closest approach is behind.
    if (closest < hitRadius + size) {
        const MainCharacterNode* main = dynamic_cast<const MainCharacterNode*>(being.get());
        // Either way the target is done and leaves the flight; resolve differs in destroying the
        // FX of a homing target on the main character.
        if (main && main->swapState == 3)
            resolve();
        else
            reach();
        return false;
    }
    lastPosition = position;
    return true;
}

void TrajectoryTarget::resolve() {
    if (reached) return;
    if (!homing) {
        reach();
        return;
    }
    reached = true;
    const bool mainCharacter = being && being->isMainCharacter();
    const std::vector<eng::Handle<FXController> > fxs(fxControllers);
    for (const auto& fx : fxs) {
        if (mainCharacter)
            fx->destroy();
        else
            fx->deploy();
    }
}

TrajectoryController::TrajectoryController(const glm::vec3& start, const glm::vec3& end,
                                           const eng::Handle<SceneSpatial>& node, float gravity, float speed,
                                           bool stopOnHit, bool orientAlongFlight, float homingFactor)
    : AbstractSpatialController(node.get()), nodeHandle(node), startPoint(start), endPoint(end), aimPoint(end),
      speed(speed), gravity(gravity), stopOnHit(stopOnHit), distance(glm::length(end - start)), flightTime(0.0f),
      climb(0.0f), initialDirection(trajectoryNormalized(end - start)), direction(initialDirection),
      elapsedTime(0.0f), travelled(0.0f), position(start), started(false), finished(false), stoppedByHit(false),
      targetReached(false), orientAlongFlight(orientAlongFlight), homingFactor(homingFactor) {
    if (speed > 0.0f && distance > 0.0f) {
        flightTime = distance / speed;
        // Chosen so the gravity term cancels at the end: a level flight of 20 at speed 10 with
        // gravity 5 has flightTime 2 and climb 1, so the node is 5 up halfway (10 - 5) and back at
        // 0 at the end (20 - 20).
        climb = (gravity * flightTime * flightTime + (end.y - start.y)) / distance;
    }
}

TrajectoryController::~TrajectoryController() {}

void TrajectoryController::place(const glm::vec3& at) {
    position = at;
    if (!nodeHandle) return;
    nodeHandle->setPosition(at);
    nodeHandle->getSpatial()->updateWorldTransform(false);
}

void TrajectoryController::start() {
    if (started) return;
    started = true;
    place(startPoint);
    const std::list<eng::Handle<Target> > copy(targets);
    // Comes before registering, as the first update may already test the targets. The copy keeps a
    // target added during the loop from beginning twice, since addTarget begins it itself once
    // started is set.
    for (const auto& target : copy) target->begin(startPoint, endPoint);
    // Registering runs a first update at once when the node is in the scene.
    AbstractSpatialController::start();
    // No distance or no speed: no flight time, the flight ends where it would have.
    if (!finished && (!(speed > 0.0f) || !(distance > 0.0f))) stop();
}

void TrajectoryController::stop() {
    if (!registered) return;
    AbstractSpatialController::stop();
    // Set before the targets resolve, so that one added by their FX is reached at once in
    // addTarget rather than queued in a flight that is over.
    finished = true;
    if (!stoppedByHit && !(homingFactor > 0.0f))
        place(endPoint);
    else if (nodeHandle)
        nodeHandle->getSpatial()->updateWorldTransform(false);
    resolveRemaining();
}

void TrajectoryController::resolveRemaining() {
    const std::list<eng::Handle<Target> > copy(targets);
    for (const auto& target : copy) target->resolve();
}

void TrajectoryController::addTarget(const eng::Handle<Target>& target) {
    if (!target) return;
    if (finished) {
        target->reach();
        return;
    }
    targets.push_back(target);
    if (started) target->begin(startPoint, endPoint);
}

void TrajectoryController::addTargets(const std::vector<eng::Handle<Target> >& list) {
    for (const auto& target : list) addTarget(target);
}

void TrajectoryController::update(float elapsed, const eng::Handle<eng::Spatial>& spatial) {
    elapsedTime += elapsed;
    if (!checkRegistered(elapsed, spatial)) return;
    if (!(speed > 0.0f) || !(distance > 0.0f)) {
        stop();
        return;
    }
    travelled = speed * elapsedTime;
    if (!targets.empty() && homingFactor > 0.0f && targets.front()->getTargetNode())
        aimPoint = targets.front()->getTargetNode()->getWorldTranslation();

    bool stopNow = false;
    const bool atEnd = travelled >= distance;
    for (auto it = targets.begin(); it != targets.end();) {
        const eng::Handle<Target> target = *it;
        if (target->update(position, travelled * travelled, atEnd)) {
            ++it;
            continue;
        }
        targetReached = true;
        it = targets.erase(it);
        if (stopOnHit) {
            // The stop waits until after the step below, so the node still moves on this frame;
            // stoppedByHit then keeps stop from putting it at endPoint.
            stoppedByHit = true;
            stopNow = true;
        }
    }
    // With no target left, the node keeps its last direction, and stop places it at endPoint
    // unless a hit ended the flight.
    if (targets.empty()) homingFactor = 0.0f;
    if (atEnd) {
        stop();
        return;
    }

    if (homingFactor > 0.0f) {
        const glm::vec3 toward =
            trajectoryNormalized(glm::vec3(aimPoint.x - position.x, initialDirection.y, aimPoint.z - position.z));
        // Blends from the initial direction, not the current one, so the bend does not build up:
        // initial +Z, toward +X and factor 0.5 give (0.5, 0, 0.5), normalised to about (0.71, 0,
        // 0.71).
        direction = trajectoryNormalized(initialDirection + (toward - initialDirection) * homingFactor);
    }
    glm::vec3 next = position;
    next.x += direction.x * speed * elapsed;
    next.z += direction.z * speed * elapsed;
    const float t = travelled / speed;
    next.y = startPoint.y + climb * travelled - gravity * t * t;

    if (orientAlongFlight && nodeHandle) {
        // Must come before place, while the node still stands at the old position; afterwards the
        // step would be zero.
        const glm::vec3 step = trajectoryNormalized(next - nodeHandle->getWorldTranslation());
        const float horizontal = std::sqrt(step.x * step.x + step.z * step.z);
        const float yaw = std::atan2(step.x, step.z);
        // Measured from straight up, hence the HALF_PI taken off below: level flight gives 0, a
        // climb a negative and a dive a positive angle.
        const float pitch = std::atan2(horizontal, step.y);
        nodeHandle->setOrientation(
            eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(pitch - eng::HALF_PI, yaw, 0.0f)));
    }
    place(next);
    if (stopNow) stop();
}

} // namespace GameClient
