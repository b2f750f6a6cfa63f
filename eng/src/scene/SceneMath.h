// Small vector helpers shared by the scene units.
#ifndef ENG_SRC_SCENEMATH_H
#define ENG_SRC_SCENEMATH_H

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <limits>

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

// One slab clip of [t0, t1] with denominator q and numerator r; false when
// the ray is clipped away.
inline bool clipSlab(float q, float r, float& t0, float& t1) {
    if (q > 0.0f) {
        if (r > q * t1) return false;
        if (r > q * t0) t0 = r / q;
    } else if (q < 0.0f) {
        if (r > q * t0) return false;
        if (r > q * t1) t1 = r / q;
    } else if (r > 0.0f) {
        return false;
    }
    return true;
}

// Clips the ray origin + t * d, t >= 0, to a box of half-extents `extent`:
// `diff` is the origin less the box's centre and d the direction, both along
// the box's own axes. [t0, t1] is the part inside; false when the ray misses.
// A flat box still has a thickness for rays.
inline bool clipRayToBox(const glm::vec3& diff, const glm::vec3& d, const glm::vec3& extent, float& t0, float& t1) {
    const auto thick = [](float e) { return (e >= 0.0f && e < 1e-4f) ? 1e-4f : e; };
    const glm::vec3 e(thick(extent.x), thick(extent.y), thick(extent.z));
    t0 = 0.0f;
    t1 = std::numeric_limits<float>::infinity();
    return clipSlab(d.x, -diff.x - e.x, t0, t1) && clipSlab(-d.x, diff.x - e.x, t0, t1) &&
           clipSlab(d.y, -diff.y - e.y, t0, t1) && clipSlab(-d.y, diff.y - e.y, t0, t1) &&
           clipSlab(d.z, -diff.z - e.z, t0, t1) && clipSlab(-d.z, diff.z - e.z, t0, t1);
}

} // namespace scene
} // namespace eng

#endif
