// How a dynamic entity turns about the vertical axis. The plain controller turns the body toward a
// movement angle at a rate that spreads the turn over the requested time; the run-and-gun
// controller of characters lets the body face the way it travels (or turn its back to it and walk
// backwards) while a joint of the skeleton twists the upper body toward the aim.
//
// Angles are yaws in radians about (0, 1, 0); the yaw of a horizontal direction (dx, dz) is
// atan2(dx, dz). Stored angles are wrapped into [-pi, pi]; an angle that is not a number becomes 0.
// Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_ORIENTATIONCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_ORIENTATIONCONTROLLER_H

#include <eng/Handle>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace GameClient {

class SceneSpatial;

class OrientationController : public virtual EngObject {
public:
    // `node` is not counted: the node owns its orientation controller.
    explicit OrientationController(SceneSpatial* node);
    ~OrientationController() override;

    // Turns the body toward `movementAngle` over `turnTime` seconds (0 at once, negative 0.2 s).
    // The plain controller ignores the aim and keepBackwards.
    virtual void orient(float movementAngle, float aimAngle, float turnTime, bool keepBackwards = false);
    // Orients toward the movement point and answers the angle turned to (0 while locked).
    virtual float faceTowards(const glm::vec3& movementPoint, const glm::vec3& aimPoint, float turnTime);
    // The body angle that advance(elapsed) would reach.
    virtual float predictAimAngle(float elapsed) const;
    virtual float getAimAngle() const { return targetAngle; }
    virtual bool isMovingBackwards() const { return false; }
    // Runs the turn in progress on by `elapsed` seconds and turns the node.
    virtual void advance(float elapsed);

    // Snaps body and target to the angle at once (a turn in progress is kept).
    void setAngle(float angle);

    // Wraps into [-pi, pi] by adding or subtracting 2 pi; not a number becomes 0.
    static float wrapAngle(float angle);
    // Into [0, 2 pi); not a number becomes 0.
    static float wrapPositive(float angle);
    // atan2(dx, dz) of the horizontal direction.
    static float yawOf(const glm::vec3& direction);
    // The node's yaw as its world rotation turns +Z.
    float worldYaw() const;

    SceneSpatial* getNode() const { return node; }
    float getAngle() const { return angle; }
    float getTargetAngle() const { return targetAngle; }
    float getTurnRate() const { return turnRate; }
    float getRemainingTurn() const { return remainingTurn; }
    const glm::mat3& getRotation() const { return rotation; }

    SceneSpatial* node;
    float turnRate;
    float remainingTurn;
    float angle;
    float targetAngle;
    glm::mat3 rotation;
    // While set, orient and faceTowards are ignored and advance drops the turn in progress.
    bool locked;

protected:
    // The node's engine rotation becomes the yaw.
    void applyYaw(float yaw);
    // The angle toward the point from the node's world position, in [0, 2 pi); `fallback` when
    // the point lies on the node.
    float angleToward(const glm::vec3& point, float fallback) const;
};
typedef eng::Handle<OrientationController> OrientationControllerPtr;

class RunGunController : public OrientationController {
public:
    // `aimJoint` is the skeleton joint twisted toward the aim; -1 for none.
    RunGunController(SceneSpatial* node, int32_t aimJoint);

    void orient(float movementAngle, float aimAngle, float turnTime, bool keepBackwards = false) override;
    // Answers the aim angle.
    float faceTowards(const glm::vec3& movementPoint, const glm::vec3& aimPoint, float turnTime) override;
    float predictAimAngle(float elapsed) const override;
    float getAimAngle() const override { return targetAimAngle; }
    bool isMovingBackwards() const override { return movingBackwards; }
    void advance(float elapsed) override;

    float aimTurnRate;
    float remainingAimTurn;
    float aimAngle;
    float targetAimAngle;
    bool movingBackwards;
    bool treadMovementRules;
    // Above 0: the largest turn rate allowed; 0 means no limit (and no turn slower than pi rad/s).
    float maxTurnRate;
    int32_t aimJoint;

private:
    // The rate that turns `turn` in `turnTime`, limited as the fields say.
    float rateFor(float turn, float turnTime) const;
};
typedef eng::Handle<RunGunController> RunGunControllerPtr;

} // namespace GameClient

#endif
