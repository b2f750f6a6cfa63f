// The ray queries of the bounding volumes: clipping a ray to a box, and the answers from the
// distances along the ray at which it meets the volume (nearest first, at most two).
#ifndef ENG_SRC_RAYHITS_H
#define ENG_SRC_RAYHITS_H

#include <eng/EngMath>
#include <eng/IntersectionRecord>
#include <eng/PickResults>

#include <glm/vec3.hpp>

#include <limits>
#include <vector>

namespace eng {
namespace scene {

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

// How many of a box's clip [t0, t1] are hits: none when the ray misses, or when the clip left the
// whole ray (the origin inside a box of infinite extent); one when it enters and leaves at once.
inline int boxRayHits(bool clipped, float t0, float t1) {
    if (!clipped || (t0 == 0.0f && t1 == std::numeric_limits<float>::infinity())) return 0;
    return t0 < t1 ? 2 : 1;
}

// The hits as an intersection record with their points; none for no hits.
inline Handle<IntersectionRecord> rayRecord(const Ray& ray, const float* distances, int count) {
    if (count == 0) return Handle<IntersectionRecord>();
    std::vector<float> d(distances, distances + count);
    std::vector<glm::vec3> points;
    for (int i = 0; i < count; ++i) points.push_back(ray.origin + ray.direction * distances[i]);
    return Handle<IntersectionRecord>(new IntersectionRecord(d, points));
}

// Adds a pick record for each hit to the results (which are then no longer sorted); returns the count.
inline int addRayPicks(const Ray& ray, const float* distances, int count, PickResults& results) {
    for (int i = 0; i < count; ++i) {
        results.addRecord(PickRecord(ray.origin + ray.direction * distances[i], distances[i]));
        results.sorted = false;
    }
    return count;
}

} // namespace scene
} // namespace eng

#endif
