#include "util/FirstPersonControl.h"

#include <eng/Camera>
#include <eng/EngMath>
#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

static eng::Logger firstPersonControlLogger("com.corvane.FirstPersonControl", __FILE__);

namespace GameClient {

namespace {

const float LIMIT = 60.0f * eng::PI / 180.0f;

// R with rows (c + xx(1-c), xy(1-c) + zs, xz(1-c) - ys), (xy(1-c) - zs, c + yy(1-c), yz(1-c) + xs),
// (xz(1-c) + ys, yz(1-c) - xs, c + zz(1-c)) about the axis (x, y, z), as a matrix m with
// m * v = R v; R v turns against the right-hand sense, R^T v with it.
//
// The cosine and sine are the parabolic ones, brought to unit length: the parabola's pair is up
// to 6% longer, which would stretch whatever lies across the axis, so that a yaw would tilt the
// view towards the horizon and the up axis away from the view. Scaled, the turn is a rotation by
// about the angle asked for.
glm::mat3 turn(const glm::vec3& axis, float angle) {
    float c = eng::fastCos(angle);
    float s = eng::fastSin(angle);
    const float length = std::sqrt(c * c + s * s);
    c /= length;
    s /= length;
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    glm::mat3 m; // m[column][row]
    m[0][0] = c + x * x * t;
    m[1][0] = x * y * t + z * s;
    m[2][0] = x * z * t - y * s;
    m[0][1] = x * y * t - z * s;
    m[1][1] = c + y * y * t;
    m[2][1] = y * z * t + x * s;
    m[0][2] = x * z * t + y * s;
    m[1][2] = y * z * t - x * s;
    m[2][2] = c + z * z * t;
    return m;
}

} // namespace

FirstPersonControl::FirstPersonControl()
    : upAxis(0.0f, 1.0f, 0.0f), rotateSpeed(0.005f), moveSpeed(50.0f), speedFactor(2.25f), rotation(1.0f),
      limitPitch(false), minPitch(-LIMIT), maxPitch(LIMIT) {}

void FirstPersonControl::move(float a, float b, eng::Camera& camera) {
    if (a == 0.0f && b == 0.0f) return;
    camera.location += moveSpeed * (camera.left * a + camera.direction * b);
    camera.updateWorldPlanes();
}

void FirstPersonControl::rotate(float a, float b, eng::Camera& camera) {
    if (a != 0.0f) yaw(a, camera);
    if (b != 0.0f) pitch(b, camera);
    if (a == 0.0f && b == 0.0f) return;
    camera.left = glm::normalize(camera.left);
    camera.up = glm::normalize(camera.up);
    camera.direction = glm::normalize(camera.direction);
    camera.updateWorldPlanes();
}

void FirstPersonControl::yaw(float a, eng::Camera& camera) {
    rotation = turn(upAxis, rotateSpeed * a);
    camera.left = rotation * camera.left;
    camera.updateWorldPlanes();
    camera.direction = rotation * camera.direction;
    camera.updateWorldPlanes();
    camera.up = rotation * camera.up;
    camera.updateWorldPlanes();
}

void FirstPersonControl::pitch(float b, eng::Camera& camera) {
    rotation = turn(camera.left, rotateSpeed * b);
    const glm::mat3 back = glm::transpose(rotation);
    camera.direction = back * camera.direction;
    camera.updateWorldPlanes();

    if (limitPitch) {
        // Elevation of the view above the plane of upAxis.
        const float cosine = std::max(-1.0f, std::min(1.0f, glm::dot(camera.direction, upAxis)));
        const float p = eng::PI / 2.0f - std::acos(cosine);
        if (p > maxPitch || p < minPitch) {
            const float excess = p - std::max(minPitch, std::min(maxPitch, p));
            // The engine's matrix times a vector turns with the right-hand sense about left, which
            // lowers the view for a positive excess and raises it for a negative one.
            camera.direction = eng::Matrix3::fromAngleAxis(camera.left, excess) * camera.direction;
            // The camera's frame has left = up x direction, so up = direction x left keeps the
            // view upright.
            camera.up = glm::cross(camera.direction, camera.left);
            camera.updateWorldPlanes();
            return;
        }
    }
    camera.up = back * camera.up;
    camera.updateWorldPlanes();
}

} // namespace GameClient
