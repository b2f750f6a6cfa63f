// Small vector helpers shared by the scene units.
#ifndef ENG_SRC_SCENEMATH_H
#define ENG_SRC_SCENEMATH_H

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace eng {
namespace scene {

// v rotated by the unit quaternion q = (u, w): v + 2w(u x v) + 2u x (u x v),
// evaluated in that order so that results are the same on every build.
inline glm::vec3 rotateVector(const glm::quat& q, const glm::vec3& v) {
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 uv = glm::cross(u, v);
    const glm::vec3 uuv = glm::cross(u, uv);
    return v + (2.0f * q.w) * uv + 2.0f * uuv;
}

inline bool isInfiniteValue(float x) { return std::isinf(x); }

} // namespace scene
} // namespace eng

#endif
