// Moves a scene node along a polyline path at a given speed, once a frame, and starts and stops
// the node's movement animation. Beings own one for their whole life and feed it the server's
// movement updates; scene objects glide to a point with one. The controller builds its paths from
// what the server sends (a start, a heading and a distance, or a target point), lays them on the
// ground with vertical rays against the navigation grid when a path starts (never per frame),
// follows them segment by segment, lets characters slide along obstacles through their sweep, and
// turns the node through its orientation controller.
//
// Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_MOVEMENTCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_MOVEMENTCONTROLLER_H

#include "scene/node/controllers/AbstractSpatialController.h"
#include "scene/node/controllers/OrientationController.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace GameClient {

class BeingAnimationController;
class LevelScene;

// Where a being starts and how it moves on, as the server packs it: the direction of heading a is
// (sin a, 0, cos a); a negative distance stands for 5.
struct PathInfo {
    PathInfo() : position(0.0f), heading(0.0f), speed(0.0f), distance(0.0f) {}
    PathInfo(const glm::vec3& position, float heading, float speed, float distance)
        : position(position), heading(heading), speed(speed), distance(distance) {}
    glm::vec3 position;
    float heading;
    float speed;
    float distance;
};

class MovementController : public AbstractSpatialController {
public:
    // The speed that stands for an instant move.
    static const float INSTANT_SPEED; // 1000

    // Neither the scene nor the animation controller is counted; the animation controller may be
    // empty. Created finished and stopped.
    MovementController(LevelScene* scene, SceneSpatial* node, BeingAnimationController* animationController,
                       const eng::Handle<OrientationController>& orientationController, bool treadMovementRules);
    ~MovementController() override;

    void update(float elapsed, const eng::Handle<eng::Spatial>& caller) override;

    // The node's engine translation, its dirty flags and world transform; the path is untouched.
    void setPosition(const glm::vec3& point);
    // A being that enters the scene: faces `heading`; stands at the record's position, or moves
    // on from it along the record's heading when its speed is not 0.
    void startFromState(float heading, const PathInfo& record);
    // The server's movement: from the record's position along its heading for its distance.
    void moveInDirection(float facing, const PathInfo& record, int32_t kind, bool orientToPath, bool hasFacing);
    // From `from` to `to`; with lookAhead a point a quarter second ahead lifts the path over the
    // ground. Speed 0 places the node at `from`.
    void moveTo(float speed, const glm::vec3& from, const glm::vec3& to, int32_t kind, bool orientToPath,
                bool lookAhead);
    // Where every movement starts: `points` has at least two points, the first replaced by where
    // the node stands.
    void startPath(float facing, float speed, const std::vector<glm::vec3>& points, bool orientToPath,
                   bool hasFacing, int32_t kind);

    // The last point of the path; the node's translation without one.
    glm::vec3 getPathEnd() const;
    bool isFinished() const { return finished; }
    void setAnimationController(BeingAnimationController* controller) { animationController = controller; }
    void setOrientationController(const eng::Handle<OrientationController>& controller) {
        orientationController = controller;
    }

    LevelScene* scene;
    BeingAnimationController* animationController;
    std::vector<glm::vec3> path;
    float speed;
    int32_t segmentIndex;
    float segmentDistance;
    float segmentLength;
    glm::vec3 pathPosition;
    glm::vec3 offset;
    // 0 plain; 1 collision-aware except on the first segment of a path of three or more points;
    // 2 collision-aware in sub-steps.
    int32_t movementMode;
    eng::Handle<OrientationController> orientationController;
    bool finished;
    bool orientToPath;
    float facingAngle;
    bool hasFacing;
    int32_t movementKind;
    bool faceBackwards;
    bool treadMovementRules;

private:
    // One step along the path; false when a collision blocked it.
    bool step(float elapsed);
    void placeAt(const PathInfo& record, bool groundSnap, bool orientToPath, bool hasFacing);
    // The nearest ground hit straight down from (x, fromHeight, z) plus `lift`; false on a miss.
    bool groundHeight(float x, float z, float fromHeight, float lift, float& height) const;
    void subdivide(const glm::vec3& a, const glm::vec3& b, std::vector<glm::vec3>& points) const;
    void faceSegment(const glm::vec3& from, const glm::vec3& to, float turnTime);
    bool hasGround() const;
    glm::vec3 nodeTranslation() const;
    void placeNode(const glm::vec3& position);
};
typedef eng::Handle<MovementController> MovementControllerPtr;

} // namespace GameClient

#endif
