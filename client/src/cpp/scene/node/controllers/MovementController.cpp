/*
 * Turns movement requests into a polyline and walks the node along it. startFromState,
 * moveInDirection, moveTo and placeAt work out the points and hand them to startPath, which resets
 * the segment state, turns the node into the first segment and starts the animation. From then on
 * update advances the path through step until the last point sets finished. Both startPath and
 * step work on the segment fields, path and offset, so a path has to be replaced through
 * startPath; writing path alone would leave the index and lengths of the old one.
 */
#include "scene/node/controllers/MovementController.h"

#include "scene/node/CharacterNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger movementControllerLogger("com.corvane.client.scene.node.controllers.MovementController", __FILE__);

// Rays for the ground start this high above the point when no other height is given.
const float GROUND_RAY_START = 1000.0f;
// How far above the point rays start when they look for the ground under the path.
const float GROUND_RAY_ABOVE = 100.0f;
// Height of the path over the ground hit at its start, end and look-ahead points.
const float GROUND_LIFT = 0.05f;
// Inner points that subdivide adds on a slope lie higher than the ends.
const float SUBDIVISION_LIFT = 0.1f;
// A speed placeAt moves at.
const float PLACE_SPEED = 5.0f;
// A server start point nearer than this to the node is where the node already stands.
const float START_POINT_TOLERANCE = 0.1f;
// Length of a move whose record carries a negative distance.
const float DEFAULT_DIRECTION_DISTANCE = 5.0f;
// The look-ahead of moveTo lies a quarter second of movement ahead.
const float LOOK_AHEAD_TIME = 0.25f;
// Seconds a node takes to turn into a segment; an instant move turns in 0.
const float SEGMENT_TURN_TIME = 0.1f;
// A segment shorter than this gives no usable direction, so the node keeps its heading.
const float SAME_SEGMENT_POINT = 0.0001f;
// A sweep of a very short frame still looks one 60 Hz frame ahead, so a character never sticks.
const float MINIMUM_SWEEP_FRAME = 0.0167f;
// The main character resolves its movement in steps of this length.
const float COLLISION_SUB_STEP = 0.02f;

// Leaves the height out and skips the root, so subdivide compares the result with a squared
// length.
float horizontalDistanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

// startPath maps a higher request, and the request -1, to this speed. From here on a path turns
// the node at once, plays no movement animation and is swept in sub-steps of half a unit in mode
// 2.
const float MovementController::INSTANT_SPEED = 1000.0f;

// finished begins as true, so the first startPath sees a stopped controller and calls start().
MovementController::MovementController(LevelScene* scene, SceneSpatial* node,
                                       BeingAnimationController* animationController,
                                       const eng::Handle<OrientationController>& orientationController,
                                       bool treadMovementRules)
    : AbstractSpatialController(node), scene(scene), animationController(animationController), speed(0.0f),
      segmentIndex(0), segmentDistance(0.0f), segmentLength(0.0f), pathPosition(0.0f), offset(0.0f), movementMode(0),
      orientationController(orientationController), finished(true), orientToPath(false), facingAngle(0.0f),
      hasFacing(false), movementKind(0), faceBackwards(false), treadMovementRules(treadMovementRules) {}

MovementController::~MovementController() {}

glm::vec3 MovementController::nodeTranslation() const { return node->getSpatial()->getTranslation(); }

// Writes the local translation and marks it dirty, while setPosition also updates the world
// transform at once.
void MovementController::placeNode(const glm::vec3& position) {
    const eng::Handle<eng::Spatial>& spatial = node->getSpatial();
    spatial->editLocalTransform().translation = position;
    spatial->markDirty(eng::DirtyEvent::TransformChanged);
    if (spatial->getParent()) spatial->propagateDirtyUp(2);
}

void MovementController::setPosition(const glm::vec3& point) {
    placeNode(point);
    node->getSpatial()->updateWorldTransform(false);
}

bool MovementController::hasGround() const { return scene && scene->getGridNode(); }

// Needs a scene: moveInDirection and moveTo check hasGround before any ray is cast. On a miss
// `height` stays as it was, and callers that ignore the result rely on this to keep the height
// they put in.
bool MovementController::groundHeight(float x, float z, float fromHeight, float lift, float& height) const {
    const eng::Ray ray(glm::vec3(x, fromHeight, z), glm::vec3(0.0f, -1.0f, 0.0f));
    glm::vec3 hit;
    if (!scene->pickNavGrid(ray, hit)) return false;
    height = hit.y + lift;
    return true;
}

glm::vec3 MovementController::getPathEnd() const { return path.empty() ? nodeTranslation() : path.back(); }

// The heading is set before the path starts, because a moving record then turns the node along its
// path through startPath. A negative record speed keeps the controller's present speed, and the
// movement kind stays the same.
void MovementController::startFromState(float heading, const PathInfo& record) {
    if (orientationController) orientationController->setAngle(heading);
    if (record.speed == 0.0f) {
        node->setPosition(record.position);
    } else {
        const float distance = record.distance < 0.0f ? DEFAULT_DIRECTION_DISTANCE : record.distance;
        const glm::vec3 direction(std::sin(record.heading), 0.0f, std::cos(record.heading));
        std::vector<glm::vec3> points;
        points.push_back(record.position);
        points.push_back(record.position + distance * direction);
        node->setPosition(record.position);
        startPath(0.0f, record.speed > 0.0f ? record.speed : speed, points, true, false, movementKind);
    }
    node->getSpatial()->updateWorldTransform(false);
}

// Glides to the position with a two-point path instead of jumping, and does nothing if the node is
// exactly there. When the ground ray misses, the target takes the node's present height.
void MovementController::placeAt(const PathInfo& record, bool groundSnap, bool orient, bool facing) {
    const glm::vec3 current = nodeTranslation();
    if (current == record.position) return;
    glm::vec3 target = record.position;
    if (groundSnap && !groundHeight(target.x, target.z, GROUND_RAY_START, GROUND_LIFT, target.y)) target.y = current.y;
    std::vector<glm::vec3> points;
    points.push_back(current);
    points.push_back(target);
    startPath(facing ? facingAngle : 0.0f, PLACE_SPEED, points, orient, facing, 0);
}

void MovementController::subdivide(const glm::vec3& a, const glm::vec3& b, std::vector<glm::vec3>& points) const {
    if (std::fabs(a.y - b.y) <= 0.1f || horizontalDistanceSquared(a, b) <= 1.0f) return;
    glm::vec3 middle = (a + b) * 0.5f;
    if (!groundHeight(middle.x, middle.z, middle.y + GROUND_RAY_ABOVE, SUBDIVISION_LIFT, middle.y))
        middle.y = (a.y + b.y) * 0.5f;
    subdivide(a, middle, points);
    points.push_back(middle);
    subdivide(middle, b, points);
}

void MovementController::moveInDirection(float facing, const PathInfo& record, int32_t kind, bool orient,
                                         bool withFacing) {
    if (!hasGround()) return;
    // Without speed or distance there is no path to follow, so the node only glides to the
    // record's position.
    if (record.speed == 0.0f || record.distance == 0.0f) {
        placeAt(record, true, orient, withFacing);
        return;
    }
    const glm::vec3 current = nodeTranslation();
    std::vector<glm::vec3> points;
    points.push_back(current);
    const glm::vec3 direction(std::sin(record.heading), 0.0f, std::cos(record.heading));
    glm::vec3 start = record.position;
    // The ray starts relative to the node's height, not the record's; a miss keeps the record's
    // height.
    groundHeight(start.x, start.z, current.y + GROUND_RAY_ABOVE, GROUND_LIFT, start.y);

    // A start behind the node would walk it back first.
    const glm::vec3 toStart = record.position - current;
    // With heading 0 and the node at z 10, a start at z 10.5 becomes a path point and one at z 9.5
    // is left out. The end is measured from the start in both cases, so the node still arrives
    // where the record says.
    if (glm::length(toStart) > START_POINT_TOLERANCE && glm::dot(toStart, direction) > 0.0f) points.push_back(start);

    const float distance = record.distance < 0.0f ? DEFAULT_DIRECTION_DISTANCE : record.distance;
    glm::vec3 end = start + distance * direction;
    float ground = 0.0f;
    // The end has the start's height until the ground replaces it. A ground height that differs by
    // 1.25 times the distance or more, such as 5 units on a move of 4, is not taken and the end
    // stays level with the start.
    if (groundHeight(end.x, end.z, end.y + GROUND_RAY_ABOVE, GROUND_LIFT, ground) &&
        std::fabs(ground - end.y) < 1.25f * distance)
        end.y = ground;
    subdivide(start, end, points);
    points.push_back(end);
    startPath(facing, record.speed, points, orient, withFacing, kind);
}

void MovementController::moveTo(float moveSpeed, const glm::vec3& from, const glm::vec3& to, int32_t kind,
                                bool orient, bool lookAhead) {
    if (!hasGround()) return;
    if (moveSpeed == 0.0f) {
        placeAt(PathInfo(from, 0.0f, 0.0f, 0.0f), lookAhead, false, false);
        return;
    }
    const glm::vec3 current = nodeTranslation();
    std::vector<glm::vec3> points;
    // Takes the node's height, so a different height in `from` puts no step at the beginning of
    // the path.
    const glm::vec3 first(from.x, current.y, from.z);
    points.push_back(first);
    // At speed 6 the look-ahead point lies 1.5 units ahead; a target no farther than that gets a
    // plain two-point path.
    const float ahead = LOOK_AHEAD_TIME * moveSpeed;
    if (lookAhead && glm::length(to - first) > ahead) {
        glm::vec3 horizontal(to.x - first.x, 0.0f, to.z - first.z);
        horizontal = eng::normalizeSafe(horizontal);
        glm::vec3 look = first + ahead * horizontal;
        // The height comes from the ground under the look-ahead point, else from the ground under
        // the first point, else from the node.
        if (!groundHeight(look.x, look.z, GROUND_RAY_START, GROUND_LIFT, look.y) &&
            !groundHeight(first.x, first.z, GROUND_RAY_START, GROUND_LIFT, look.y))
            look.y = current.y;
        glm::vec3 target = to;
        groundHeight(to.x, to.z, GROUND_RAY_START, GROUND_LIFT, target.y);
        // Keeps the higher of the two points clear of the lower one: going down, the look-ahead
        // point rises by 0.1; going up, a target at 2.03 over a look-ahead point at 2.00 is raised
        // to 2.10. Equal heights stay as they are.
        if (look.y > target.y) look.y += 0.1f;
        else if (target.y > look.y) target.y = std::max(target.y, look.y + 0.1f);
        points.push_back(look);
        points.push_back(target);
    } else {
        points.push_back(to);
    }
    startPath(0.0f, moveSpeed, points, orient, false, kind);
}

void MovementController::startPath(float facing, float requestedSpeed, const std::vector<glm::vec3>& points,
                                   bool orient, bool withFacing, int32_t kind) {
    if (points.size() < 2) return;
    // Brings the running path up to date before the node's translation is read as the new starting
    // point.
    if (!finished) update(0.0f, node->getSpatial());

    const glm::vec3 current = nodeTranslation();
    float adjustedSpeed = requestedSpeed;
    if (glm::length(current - points[0]) > START_POINT_TOLERANCE) {
        // The longer way from where the node really stands takes the same time.
        const float extra = glm::length(points[1] - current) - glm::length(points[1] - points[0]);
        // A path from 0 to 10 at speed 5 takes 2 seconds. If the node stands 2 units behind its
        // start, extra is 2 and the speed becomes 5 * 12 / 10 = 6, which covers the 12 units in
        // the same 2 seconds. A node nearer to the second point keeps the requested speed.
        if (extra > 0.0f) {
            float total = 0.0f;
            for (size_t i = 1; i < points.size(); ++i) total += glm::length(points[i] - points[i - 1]);
            if (total > 0.0f) adjustedSpeed = requestedSpeed * (total + extra) / total;
        }
    }
    path = points;
    path[0] = current;

    speed = requestedSpeed > INSTANT_SPEED || requestedSpeed == -1.0f ? INSTANT_SPEED : adjustedSpeed;
    orientToPath = orient;
    facingAngle = facing;
    hasFacing = withFacing;
    segmentDistance = 0.0f;
    offset = glm::vec3(0.0f);
    // The index names the end point of the current segment, so it starts at 1 and equals the point
    // count once the path is done.
    segmentIndex = 1;
    // Taken from the requested kind, before the orientation controller may change kind to 6 below.
    faceBackwards = !node->isCharacter() && kind == 6;

    const bool wasFinished = finished;
    finished = false;
    segmentLength = glm::length(path[1] - path[0]);
    const bool instant = speed >= INSTANT_SPEED;
    // A path with its own facing turns the node here only under the tread rules, and step leaves
    // its later segments unturned.
    if (orientToPath && (!hasFacing || treadMovementRules))
        faceSegment(path[0], path[1], instant ? 0.0f : SEGMENT_TURN_TIME);

    // Asked after faceSegment, because that call can change whether the body moves backwards.
    if (orientationController && orientationController->isMovingBackwards()) kind = 6;
    const bool kindChanged = kind != movementKind;
    movementKind = kind;
    if (wasFinished || kindChanged) start();
    // The animation gets the requested speed, not the one adjusted for a displaced start.
    if (segmentLength > 0.0f && !instant && animationController) animationController->move(kind, requestedSpeed);
}

// With faceBackwards the yaw is taken from the end to the start, so the node looks back along the
// segment while it moves on. The aim is the path's facing if it has one, else the movement angle.
void MovementController::faceSegment(const glm::vec3& from, const glm::vec3& to, float turnTime) {
    if (!orientationController || glm::length(to - from) < SAME_SEGMENT_POINT) return;
    const bool away = faceBackwards && !node->isCharacter();
    const float movementAngle = away ? OrientationController::yawOf(from - to) : OrientationController::yawOf(to - from);
    orientationController->orient(movementAngle, hasFacing ? facingAngle : movementAngle, turnTime);
}

bool MovementController::step(float elapsed) {
    const int32_t count = static_cast<int32_t>(path.size());
    const glm::vec3 stepStart = pathPosition;
    segmentDistance += elapsed * speed;
    if (segmentIndex < count && segmentDistance >= segmentLength) {
        if (segmentIndex == count - 1) {
            segmentIndex = count;
        } else {
            segmentDistance -= segmentLength;
            int32_t next = segmentIndex + 1;
            // Carries the surplus distance across segments, so a long frame loses no way. With
            // lengths 1, 0.5 and 3 and a distance of 1.7, 0.7 is left after the first; the second
            // is used up and the node stands 0.2 into the third. Segments of zero length are
            // skipped here too.
            for (; next < count; ++next) {
                const float length = glm::length(path[next] - path[next - 1]);
                segmentLength = length;
                if (length > segmentDistance) break;
                segmentDistance -= length;
            }
            const bool turn = orientToPath && !hasFacing;
            if (next < count) {
                segmentIndex = next;
                if (turn) faceSegment(path[next - 1], path[next], SEGMENT_TURN_TIME);
            } else {
                if (turn) faceSegment(path[count - 2], path[count - 1], SEGMENT_TURN_TIME);
                segmentIndex = count;
            }
        }
    }

    const bool done = segmentIndex >= count;
    if (!done) {
        const glm::vec3& a = path[segmentIndex - 1];
        const glm::vec3& b = path[segmentIndex];
        const float t = segmentLength > 0.0f ? segmentDistance / segmentLength : 1.0f;
        pathPosition = a + t * (b - a) + offset;
    } else {
        pathPosition = path.back() + offset;
        // Set before stop() and read by the loop in update, which then ends its sub-steps.
        finished = true;
        if (animationController) animationController->stopMove();
        stop();
    }

    const bool collides = movementMode == 2 || (movementMode == 1 && (count == 2 || segmentIndex > 1));
    if (!collides) {
        placeNode(pathPosition);
        return true;
    }

    // The collision modes need a character node, since the sweep belongs to it; another node
    // throws.
    CharacterNode* character = dynamic_cast<CharacterNode*>(node);
    if (!character) throw eng::NullHandleException(__FILE__, __LINE__);
    glm::vec3 wanted = pathPosition;
    if (elapsed < MINIMUM_SWEEP_FRAME && !done) {
        const glm::vec3 direction = eng::normalizeSafe(path[segmentIndex] - path[segmentIndex - 1]);
        // At speed 5 the sweep reaches 0.0835 units from the step's start, however short the step
        // is.
        wanted = stepStart + MINIMUM_SWEEP_FRAME * speed * direction;
    }
    bool blocked = false;
    glm::vec3 reachable(0.0f);
    character->sweepMove(reachable, node->getSpatial()->getWorldTranslation(), pathPosition, wanted,
                         character->collidesWithMonsters(), &blocked);
    placeNode(reachable);
    // Keeps what the collision took away from or added to the path position. Later positions are
    // shifted by it, so the node goes on parallel to the path instead of springing back, and ends
    // at the last point plus this offset.
    offset += reachable - pathPosition;
    return !blocked;
}

void MovementController::update(float elapsed, const eng::Handle<eng::Spatial>& caller) {
    if (!checkRegistered(elapsed, caller)) return;
    if (finished) {
        ENG_LOG_WARN(movementControllerLogger, "Attempting to update MovementController %s with finished path", this);
        stop();
    }
    if (path.size() < 2) return;
    if (movementMode != 2) {
        step(elapsed);
        return;
    }
    // At speed 5 a sub-step covers 0.1 units, and a frame of 0.05 seconds runs as 0.02, 0.02 and
    // 0.01. At instant speed the time shrinks so that each sub-step covers half a unit.
    const float subStep = speed >= INSTANT_SPEED ? 0.5f / speed : COLLISION_SUB_STEP;
    float remaining = elapsed;
    while (remaining > 0.0f && !finished) {
        const float dt = std::min(subStep, remaining);
        remaining -= dt;
        // A blocked sub-step gives up the rest of the frame's time.
        if (!step(dt)) break;
    }
    if (EntityNode* entity = dynamic_cast<EntityNode*>(node)) entity->updateTrain();
}

} // namespace GameClient
