// Moves and turns a camera like a free-flying viewer: along its own left and direction axes,
// turning about a fixed world up axis (yaw) and about its left axis (pitch), with an optional
// limit on how far it looks up or down. The player's camera control feeds it input deltas.
//
// Turns use the client's parabolic sine (util/Utils.h), so a step of angle t turns by about t,
// not exactly; rotate() normalises the axes after every step. Changes go through the camera's
// updateWorldPlanes, as every change of its frame must.
#ifndef GAMECLIENT_UTIL_FIRSTPERSONCONTROL_H
#define GAMECLIENT_UTIL_FIRSTPERSONCONTROL_H

#include <eng/Handle>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace eng {
class Camera;
}

namespace GameClient {

class FirstPersonControl : public virtual EngObject {
public:
    FirstPersonControl();

    // location += moveSpeed * (left * a + direction * b); nothing at all for (0, 0).
    void move(float a, float b, eng::Camera& camera);
    // Yaw by a and pitch by b (each when not 0), then the axes normalised.
    void rotate(float a, float b, eng::Camera& camera);
    // Turns left, direction and up about upAxis by rotateSpeed * a.
    void yaw(float a, eng::Camera& camera);
    // Turns direction (and up) about the camera's left axis by rotateSpeed * b, the other way
    // round from yaw for the same sign: a positive b lowers the view. With limitPitch, a view
    // beyond minPitch or maxPitch above the plane of upAxis is brought back to the limit.
    void pitch(float b, eng::Camera& camera);

    // World up: the axis of yaw and of the pitch limit.
    glm::vec3 upAxis;
    // Radians per unit of rotation input.
    float rotateSpeed;
    // World units per unit of movement input.
    float moveSpeed;
    // A further factor the camera control may apply to its input; nothing here uses it.
    float speedFactor;
    // The last rotation built.
    glm::mat3 rotation;
    bool limitPitch;
    // Radians above (max) and below (min) the horizontal plane: 60 degrees either way.
    float minPitch;
    float maxPitch;
};

} // namespace GameClient

#endif
