/*
 * Turns a node about the vertical axis, either at once or over time. orient or faceTowards sets a
 * target, the remaining turn and a rate, and advance then uses up that turn frame by frame and
 * writes the yaw to the node. OrientationController has one angle and ignores the aim;
 * RunGunController turns body and aim separately and shows their difference as a twist of one
 * joint. Angles are radians with 0 along +z, and while the controller is locked orient changes
 * nothing and advance drops the turn that was left.
 */
#include "scene/node/controllers/OrientationController.h"

#include "cgo/CharacterCGO.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/EngMath>
#include <eng/EngTransform>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

// A positive yaw about this axis turns +z towards +x, which matches yawOf.
const glm::vec3 ORIENTATION_UP_AXIS(0.0f, 1.0f, 0.0f);
// A negative turn time stands for this one.
const float DEFAULT_TURN_TIME = 0.2f;
// Points closer than this to the node give no direction.
const float SAME_POINT_DISTANCE = 2.220446e-16f;
// Without a limit no turn runs slower than half a turn a second.
const float MINIMUM_TURN_RATE = eng::PI;

// The turn of `remaining` that `rate` makes in `elapsed`, never past the remaining turn.
float stepTurn(float rate, float elapsed, float& remaining) {
    // Hands out exactly what is left in the last step, so the turn ends on its target: at rate 2,
    // a turn of 0.3 in steps of 0.1 seconds gives 0.2, then 0.1.
    const float step = rate * elapsed;
    if (std::fabs(step) >= std::fabs(remaining)) {
        const float all = remaining;
        remaining = 0.0f;
        return all;
    }
    remaining -= step;
    return step;
}

} // namespace

OrientationController::OrientationController(SceneSpatial* node)
    : node(node), turnRate(0.0f), remainingTurn(0.0f), angle(0.0f), targetAngle(0.0f), rotation(1.0f),
      locked(false) {}

OrientationController::~OrientationController() {}

float OrientationController::wrapAngle(float value) {
    if (std::isnan(value) || std::isinf(value)) return 0.0f;
    while (value > eng::PI) value -= eng::TWO_PI;
    while (value < -eng::PI) value += eng::TWO_PI;
    return value;
}

// Same as wrapAngle but for 0 to 2 pi; -0.5 becomes about 5.78.
float OrientationController::wrapPositive(float value) {
    if (std::isnan(value) || std::isinf(value)) return 0.0f;
    while (value >= eng::TWO_PI) value -= eng::TWO_PI;
    while (value < 0.0f) value += eng::TWO_PI;
    return value;
}

// x comes first in atan2, so +z gives 0 and +x gives half pi.
float OrientationController::yawOf(const glm::vec3& direction) { return std::atan2(direction.x, direction.z); }

// Read from the world rotation, so turns of the node's parents count as well.
float OrientationController::worldYaw() const {
    const glm::vec3 forward = node->getSpatial()->getWorldRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    return wrapAngle(yawOf(forward));
}

void OrientationController::applyYaw(float yaw) { node->setOrientation(glm::angleAxis(yaw, ORIENTATION_UP_AXIS)); }

// Both sides of the comparison are squared. A point at the node's own place gives the fallback,
// returned as it is.
float OrientationController::angleToward(const glm::vec3& point, float fallback) const {
    const glm::vec3 delta = point - node->getSpatial()->getWorldTranslation();
    if (glm::dot(delta, delta) <= SAME_POINT_DISTANCE * SAME_POINT_DISTANCE) return fallback;
    return wrapPositive(yawOf(delta));
}

// Turns the node at once and does not look at the lock.
void OrientationController::setAngle(float value) {
    value = wrapAngle(value);
    rotation = eng::Matrix3::fromAngleAxis(ORIENTATION_UP_AXIS, value);
    angle = value;
    targetAngle = value;
    node->setOrientation(eng::Quaternion::fromRotationMatrix(rotation));
}

void OrientationController::orient(float movementAngle, float aimAngle, float turnTime, bool keepBackwards) {
    (void)aimAngle;
    (void)keepBackwards;
    if (locked) return;
    movementAngle = wrapAngle(movementAngle);
    targetAngle = movementAngle;
    if (turnTime == 0.0f) {
        angle = movementAngle;
        turnRate = 0.0f;
        remainingTurn = 0.0f;
        applyYaw(movementAngle);
        return;
    }
    // Starts from where the node really points. From 3.0 to -3.0 the wrapped difference is about
    // 0.28, so the node crosses pi instead of turning back through 0.
    angle = worldYaw();
    remainingTurn = wrapAngle(movementAngle - angle);
    turnRate = remainingTurn / (turnTime < 0.0f ? DEFAULT_TURN_TIME : turnTime);
}

float OrientationController::faceTowards(const glm::vec3& movementPoint, const glm::vec3& aimPoint, float turnTime) {
    (void)aimPoint;
    if (locked) return 0.0f;
    const float toward = angleToward(movementPoint, angle);
    orient(toward, toward, turnTime, false);
    return toward;
}

// Tells where advance would bring the angle, with the same stop at the target, but changes
// nothing.
float OrientationController::predictAimAngle(float elapsed) const {
    if (std::fabs(remainingTurn) <= std::fabs(turnRate * elapsed)) return wrapAngle(angle + remainingTurn);
    return wrapAngle(angle + turnRate * elapsed);
}

void OrientationController::advance(float elapsed) {
    // Clears the turn instead of pausing it, so it does not resume after unlocking.
    if (locked) remainingTurn = 0.0f;
    if (elapsed == 0.0f || remainingTurn == 0.0f) return;
    angle = wrapAngle(angle + stepTurn(turnRate, elapsed, remainingTurn));
    applyYaw(angle);
}

// An aimJoint of -1 means that no joint is twisted, and a maxTurnRate of 0 means no limit.
RunGunController::RunGunController(SceneSpatial* node, int32_t aimJoint)
    : OrientationController(node), aimTurnRate(0.0f), remainingAimTurn(0.0f), aimAngle(0.0f), targetAimAngle(0.0f),
      movingBackwards(false), treadMovementRules(false), maxTurnRate(0.0f), aimJoint(aimJoint) {}

float RunGunController::rateFor(float turn, float turnTime) const {
    float rate = turn / (turnTime < 0.0f ? DEFAULT_TURN_TIME : turnTime);
    if (maxTurnRate > 0.0f) {
        if (std::fabs(rate) > maxTurnRate) rate = rate < 0.0f ? -maxTurnRate : maxTurnRate;
    } else if (rate != 0.0f && std::fabs(rate) < MINIMUM_TURN_RATE) {
        rate = rate < 0.0f ? -MINIMUM_TURN_RATE : MINIMUM_TURN_RATE;
    }
    return rate;
}

void RunGunController::orient(float movementAngle, float aim, float turnTime, bool keepBackwards) {
    if (locked) return;
    movementAngle = wrapAngle(movementAngle);
    if (turnTime == 0.0f) {
        targetAngle = angle = movementAngle;
        turnRate = 0.0f;
        remainingTurn = 0.0f;
        targetAimAngle = aimAngle = wrapAngle(aim);
        aimTurnRate = 0.0f;
        remainingAimTurn = 0.0f;
        applyYaw(movementAngle);
        return;
    }

    BeingNode* being = dynamic_cast<BeingNode*>(node);
    const bool character = node->isCharacter();
    const bool moving = being && being->isMoving();
    if (treadMovementRules && character) aim -= moving ? 0.5f : 0.05f;

    float body = movementAngle;
    // An aim more than a quarter turn off the movement makes the body face the opposite way and
    // walk backwards. Moving along 0 and aiming at 2.5, the body turns to pi and the aim is only
    // about 0.64 off it. keepBackwards preserves the flag, not the body's direction.
    const bool backwards = std::fabs(wrapAngle(aim - movementAngle)) > eng::HALF_PI;
    if (backwards) body = wrapAngle(movementAngle + eng::PI);
    if (!keepBackwards) movingBackwards = backwards;
    aim = wrapAngle(aim);

    float aimTarget = aim;
    if (character && moving) {
        const CharacterNode* characterNode = dynamic_cast<const CharacterNode*>(node);
        const float limitDegrees =
            characterNode && characterNode->getCharacterCGO() ? characterNode->getCharacterCGO()->maxAimAngle : 90.0f;
        const float limit = limitDegrees * eng::DEGREES_TO_RADIANS;
        // A moving character's aim stays within the limit on either side of the body: with 45
        // degrees, body 0 and aim 1.2, the target is about 0.785. After the backwards choice the
        // aim is at most a quarter turn off, so the default of 90 degrees cuts nothing.
        const float offBody = wrapAngle(aim - body);
        if (offBody > limit) aimTarget = wrapAngle(body + limit);
        else if (offBody < -limit) aimTarget = wrapAngle(body - limit);
    }

    targetAngle = body;
    targetAimAngle = aimTarget;
    // From angle and aim 0 to body -2.8 and aim 2.0, the short body turn is -2.8, against the
    // aim's 2.0. Adding a full turn makes it about 3.48, and the twist ends near -1.48 instead of
    // 4.8.
    float bodyTurn = wrapAngle(body - angle);
    const float aimTurn = wrapAngle(aimTarget - aimAngle);
    const float aimFromBody = wrapAngle(aimTarget - angle);
    // The body turns the same way round as the aim, so the twist never winds past a half turn.
    if (aimFromBody > eng::HALF_PI && bodyTurn < 0.0f) bodyTurn += eng::TWO_PI;
    else if (aimFromBody < -eng::HALF_PI && bodyTurn > 0.0f) bodyTurn -= eng::TWO_PI;
    // The aim turn starts from aimAngle, so with a twist already present the two turns can still
    // lie more than half a turn apart.
    if (aimTurn - bodyTurn > eng::PI) bodyTurn += eng::TWO_PI;
    else if (bodyTurn - aimTurn > eng::PI) bodyTurn -= eng::TWO_PI;
    remainingTurn = bodyTurn;
    remainingAimTurn = aimTurn;
    // Both turns get the same time and end together unless rateFor changes one of the rates.
    turnRate = rateFor(bodyTurn, turnTime);
    aimTurnRate = rateFor(aimTurn, turnTime);
}

// Returns the aim angle, not the movement angle. Each point falls back to its own current angle
// when it coincides with the node.
float RunGunController::faceTowards(const glm::vec3& movementPoint, const glm::vec3& aimPoint, float turnTime) {
    if (locked) return 0.0f;
    const float movement = angleToward(movementPoint, angle);
    const float aim = angleToward(aimPoint, aimAngle);
    orient(movement, aim, turnTime, false);
    return aim;
}

float RunGunController::predictAimAngle(float elapsed) const {
    if (std::fabs(remainingAimTurn) <= std::fabs(aimTurnRate * elapsed)) return wrapAngle(aimAngle + remainingAimTurn);
    return wrapAngle(aimAngle + aimTurnRate * elapsed);
}

void RunGunController::advance(float elapsed) {
    if (locked) {
        remainingTurn = 0.0f;
        remainingAimTurn = 0.0f;
    }
    // Goes on while either turn is left, since the twist depends on both angles.
    if (elapsed == 0.0f || (remainingTurn == 0.0f && remainingAimTurn == 0.0f)) return;
    angle = wrapAngle(angle + stepTurn(turnRate, elapsed, remainingTurn));
    aimAngle = wrapAngle(aimAngle + stepTurn(aimTurnRate, elapsed, remainingAimTurn));
    applyYaw(angle);

    if (aimJoint == -1) return;
    const eng::Handle<AnimationController>& animation = node->getAnimationController();
    if (!animation) return;
    eng::EngTransform twist;
    // The body's yaw already turns the joint along with the node, so the twist holds the
    // difference alone: body 0.2 and aim 0.9 give 0.7. Wrapping keeps it the short way round when
    // the two angles lie on different sides of pi.
    twist.rotation = glm::angleAxis(wrapAngle(aimAngle - angle), glm::vec3(1.0f, 0.0f, 0.0f));
    twist.translation = glm::vec3(0.0f);
    twist.scale = glm::vec3(1.0f);
    animation->getAnimationManager()->setJointAdjustment(static_cast<std::size_t>(aimJoint), twist, true);
}

} // namespace GameClient
