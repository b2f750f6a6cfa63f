/*
 * Implements a bounding sphere with the same fit, transform, merge and test operations as the
 * bounding box. The tight fit to a point set is incremental: a point found outside becomes a
 * support point, and the points before it are tested again with that support fixed. Merges reduce
 * the other volume to a sphere first and then join two spheres. Computed radii are often padded
 * slightly so that rounding does not leave boundary points outside. The ray queries rely on the
 * ray direction having unit length.
 */
#include <eng/BoundingSphere>
#include <eng/BoundingBox>
#include <eng/Exception>
#include <eng/Format>
#include <eng/IntersectionRecord>
#include <eng/Logger>
#include <eng/PickResults>

#include "RayHits.h"
#include "SceneMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

static eng::Logger boundingSphereLogger("com.corvane.eng.BoundingSphere", __FILE__);

namespace eng {

using scene::isInfiniteValue;
using scene::rotateVector;

// Used in two ways: as a factor on a radius, and less 1 as a small amount added to it.
const float BoundingSphere::RADIUS_EPSILON = 1.00001f;

namespace {

// RADIUS_EPSILON - 1 in single precision (1.0013580322265625e-5): a point
// counts as outside only when it is farther than this (in squared distance).
const float OUTSIDE_TOLERANCE = 1.00001f - 1.0f;

// Returns the sphere already in store or puts a new one there; store keeps ownership. The caller
// must set centre and radius, since a reused sphere still has its old values.
BoundingSphere* reuseSphere(Handle<BoundingVolume>& store) {
    if (store && store->getType() == BoundingVolume::Sphere) {
        if (BoundingSphere* sphere = dynamic_cast<BoundingSphere*>(store.get())) return sphere;
    }
    BoundingSphere* sphere = new BoundingSphere();
    store = sphere;
    return sphere;
}

// 2 * x with the doubling done in double precision, as the support-sphere
// denominators are computed.
float doubled(float x) { return static_cast<float>(2.0 * static_cast<double>(x)); }

} // namespace

void BoundingSphere::transform(const EngTransform& t, Handle<BoundingVolume>& store) const {
    const glm::vec3 s = t.scale;
    const glm::vec3 newCenter = rotateVector(t.rotation, s * center) + t.translation;
    // A sphere cannot stretch unevenly, so the largest absolute scale is applied: scale (1, -3, 2)
    // turns radius 2 into 6 plus the padding.
    const float m = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    const float newRadius = std::fabs(m * radius) + RADIUS_EPSILON - 1.0f;
    // Fetched after the results are ready, so store may hold this very sphere.
    BoundingSphere* out = reuseSphere(store);
    out->center = newCenter;
    out->radius = newRadius;
}

Plane::Side BoundingSphere::whichSide(const Handle<Plane>& plane) const {
    const float d = plane->pseudoDistance(center);
    // Touching the plane counts as lying wholly on that side: radius 2 at distance -2 is Negative.
    if (d <= -radius) return Plane::Negative;
    if (d >= radius) return Plane::Positive;
    return Plane::Straddling;
}

// Works on squared lengths and so needs no root; the tolerance keeps support points from being
// found outside again through rounding.
bool BoundingSphere::isOutside(const glm::vec3& point) const {
    const glm::vec3 d = point - center;
    return glm::dot(d, d) - radius * radius > OUTSIDE_TOLERANCE;
}

// The sphere through the `support` points just before position `start`:
// A = w[start - 1], B = w[start - 2], ... Degenerate supports (collinear or
// coplanar) collapse to centre zero, radius 0; later points re-grow it.
void BoundingSphere::ballFromSupport(const glm::vec3* w, int start, int support) {
    const glm::vec3& a = w[start - 1];
    switch (support) {
    case 1:
        center = a;
        radius = -OUTSIDE_TOLERANCE; // so that A itself tests inside
        break;
    case 2: {
        const glm::vec3& b = w[start - 2];
        // Two points span a diameter, so the centre is their midpoint. Points 4 apart give radius
        // 2 plus the padding.
        center = a + (b - a) * 0.5f;
        const glm::vec3 ab = a - b;
        const float quarter = glm::dot(ab, ab) * 0.25f;
        radius = static_cast<float>(std::sqrt(static_cast<double>(quarter)) + 1.0000100135803223 - 1.0);
        break;
    }
    case 3: {
        const glm::vec3 u = w[start - 2] - a;
        const glm::vec3 v = w[start - 3] - a;
        // The normal's squared length is zero just when the three points are on one line, and it
        // forms the divisor of the circumcentre formula.
        const glm::vec3 n = glm::cross(u, v);
        const float denominator = doubled(glm::dot(n, n));
        if (denominator == 0.0f) {
            center = glm::vec3(0.0f);
            radius = 0.0f;
            break;
        }
        // Offset from A to the centre of the circle through the three points. With u = (2, 0, 0)
        // and v = (0, 2, 0) the divisor is 32 and the offset (1, 1, 0).
        const glm::vec3 offset =
            (glm::dot(v, v) * glm::cross(n, u) + glm::dot(u, u) * glm::cross(v, n)) / denominator;
        center = a + offset;
        radius = glm::length(offset) * RADIUS_EPSILON;
        break;
    }
    // Reached with four support points, since welzlStep goes no higher.
    default: {
        const glm::vec3 u = w[start - 2] - a;
        const glm::vec3 v = w[start - 3] - a;
        const glm::vec3 x = w[start - 4] - a;
        // The triple product is zero when the four points share a plane, where no single sphere is
        // fixed by them.
        const float denominator = doubled(glm::dot(u, glm::cross(v, x)));
        if (denominator == 0.0f) {
            center = glm::vec3(0.0f);
            radius = 0.0f;
            break;
        }
        // Offset from A to the point equally far from all four. For edges of length 2 along X, Y
        // and Z the divisor is 16 and the offset (1, 1, 1).
        const glm::vec3 offset = (glm::dot(x, x) * glm::cross(u, v) + glm::dot(v, v) * glm::cross(x, u) +
                                  glm::dot(u, u) * glm::cross(v, x)) /
                                 denominator;
        center = a + offset;
        radius = glm::length(offset) * RADIUS_EPSILON;
        break;
    }
    }
}

// Move-to-front: a point found outside moves to the front of the points still
// to be tested and becomes one more support point. At most four levels deep.
void BoundingSphere::welzlStep(glm::vec3* w, int count, int support, int start) {
    ballFromSupport(w, start, support);
    // Four points already fix a sphere, so there is nothing left to add.
    if (support == 4) return;
    for (int i = 0; i < count; ++i) {
        if (isOutside(w[start + i])) {
            // The rotation keeps the order of the points it passes over: p, q, r with r outside
            // becomes r, p, q. The call below then has r as support and retests p and q.
            std::rotate(w + start, w + start + i, w + start + i + 1);
            welzlStep(w, i, support + 1, start + 1);
        }
    }
}

void BoundingSphere::computeFromPoints(const Handle<Buffer<float> >& points) {
    // The reset comes first, so null or empty input leaves a zero sphere at the origin, whereas
    // the box keeps its old value.
    center = glm::vec3(0.0f);
    radius = 0.0f;
    if (!points || !points->data()) return;
    const size_t n = points->limit() / 3;
    // The points are copied because the search reorders them; the caller's buffer stays as it was.
    std::vector<glm::vec3> w(n);
    const float* p = points->data();
    for (size_t i = 0; i < n; ++i) w[i] = glm::vec3(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    for (size_t j = 0; j < n; ++j) {
        if (isOutside(w[j])) {
            std::rotate(w.begin(), w.begin() + j, w.begin() + j + 1);
            // Just the j points before this one need another look; later ones are reached by the
            // loop.
            welzlStep(w.data(), static_cast<int>(j), 1, 1);
        }
    }
}

// Always throws, so callers that fit bounds to a pose need another volume type.
void BoundingSphere::computeFromPose(const std::vector<EngTransform>&, const glm::vec3&, const glm::vec3&) {
    throw IllegalArgumentException(__FILE__, __LINE__, "BoundingSphere cannot compute bounds from pose");
}

// Centres on the mean of the points, which is quicker than the tight fit but may give a larger
// sphere. Points at x = 0, 0 and 3 give centre 1 and radius 2, where 1.5 would do.
void BoundingSphere::computeFromAverage(const std::vector<glm::vec3>& points) {
    if (points.empty()) {
        center = glm::vec3(0.0f);
        radius = 0.0f;
        return;
    }
    glm::vec3 sum(0.0f);
    for (const glm::vec3& p : points) sum += p;
    center = sum * (1.0f / static_cast<float>(points.size()));
    float farthest = 0.0f;
    for (const glm::vec3& p : points) {
        const glm::vec3 d = p - center;
        // The largest squared distance is kept so that one root at the end is enough.
        farthest = std::max(farthest, glm::dot(d, d));
    }
    radius = std::sqrt(farthest) + RADIUS_EPSILON - 1.0f;
}

// Stores the smallest sphere around this one and the given one.
void BoundingSphere::mergeSphere(float otherRadius, const glm::vec3& otherCenter, BoundingSphere& store) const {
    // Copied first because mergeLocal passes this sphere as store.
    const glm::vec3 c1 = center;
    const float r1 = radius;
    const glm::vec3 diff = otherCenter - c1;
    const float d2 = glm::dot(diff, diff);
    const float rd = otherRadius - r1;
    // Infinity minus infinity is NaN, which would fail the comparisons below. A single infinite
    // radius passes on to the containment branch, which keeps the infinite sphere.
    if (std::isnan(rd)) {
        // Two infinite radii: the result is infinite wherever it is centred.
        store.center = c1;
        store.radius = r1;
        return;
    }
    // The radii differ by at least the distance between the centres, so the larger sphere covers
    // both.
    if (rd * rd >= d2) {
        // One sphere contains the other.
        if (rd <= 0.0f) {
            store.center = c1;
            store.radius = r1;
        } else {
            store.center = otherCenter;
            store.radius = otherRadius;
        }
        return;
    }
    const float l = std::sqrt(d2);
    // k is the share of the way to the other centre. Radius 1 at 0 and radius 2 at 5 give k = 0.6,
    // so centre 3 and radius 4, covering -1 to 7.
    const float k = static_cast<float>((static_cast<double>(l) + rd) / (2.0 * l));
    store.center = l > 2.220446049250313e-16f ? c1 + diff * k : c1;
    store.radius = (r1 + l + otherRadius) * 0.5f;
}

// Fits a tight sphere to the eight corners and joins it to this one.
void BoundingSphere::mergeOrientedBox(const glm::vec3 corners[8], bool infiniteExtent) {
    if (infiniteExtent || isInfiniteValue(radius)) {
        center = glm::vec3(0.0f);
        radius = std::numeric_limits<float>::infinity();
        return;
    }
    Handle<Buffer<float> > buffer(new Buffer<float>(24));
    for (int i = 0; i < 8; ++i) {
        (*buffer)[3 * i] = corners[i].x;
        (*buffer)[3 * i + 1] = corners[i].y;
        (*buffer)[3 * i + 2] = corners[i].z;
    }
    // computeFromPoints overwrites this object, so the current sphere is saved here and restored
    // before the merge.
    const glm::vec3 keptCenter = center;
    const float keptRadius = radius;
    computeFromPoints(buffer);
    const BoundingSphere cornerSphere(radius, center);
    center = keptCenter;
    radius = keptRadius;
    mergeSphere(cornerSphere.radius, cornerSphere.center, *this);
}

Handle<BoundingVolume> BoundingSphere::merge(const Handle<BoundingVolume>& other) {
    // Null yields a handle to this object itself, not a copy; a type not handled below yields a
    // null handle.
    if (!other) return Handle<BoundingVolume>(this);
    switch (other->getType()) {
    case Sphere: {
        const BoundingSphere* sphere = static_cast<const BoundingSphere*>(other.get());
        Handle<BoundingSphere> result(new BoundingSphere());
        mergeSphere(sphere->radius, sphere->center, *result);
        return result;
    }
    case AABB: {
        const BoundingBox* box = static_cast<const BoundingBox*>(other.get());
        Handle<BoundingSphere> result(new BoundingSphere());
        // The length of the half-extents reaches the box corners: (1, 2, 2) gives radius 3.
        mergeSphere(glm::length(box->getExtents()), box->center, *result);
        return result;
    }
    case OBB: {
        Handle<BoundingSphere> result(new BoundingSphere(radius, center));
        glm::vec3 corners[8];
        bool infiniteExtent = false;
        if (other->getOrientedCorners(corners, infiniteExtent)) result->mergeOrientedBox(corners, infiniteExtent);
        return result;
    }
    }
    return Handle<BoundingVolume>();
}

// In-place form of merge. Null, an unlisted type, or an oriented box without corners leaves this
// sphere as it is.
void BoundingSphere::mergeLocal(const BoundingVolume* other) {
    if (!other) return;
    switch (other->getType()) {
    case Sphere: {
        const BoundingSphere* sphere = static_cast<const BoundingSphere*>(other);
        mergeSphere(sphere->radius, sphere->center, *this);
        break;
    }
    case AABB: {
        const BoundingBox* box = static_cast<const BoundingBox*>(other);
        mergeSphere(glm::length(box->getExtents()), box->center, *this);
        break;
    }
    case OBB: {
        glm::vec3 corners[8];
        bool infiniteExtent = false;
        if (other->getOrientedCorners(corners, infiniteExtent)) mergeOrientedBox(corners, infiniteExtent);
        break;
    }
    }
}

void BoundingSphere::clone(Handle<BoundingVolume>& store) const {
    if (store && store->getType() == Sphere) {
        if (BoundingSphere* sphere = dynamic_cast<BoundingSphere*>(store.get())) {
            sphere->center = center;
            sphere->radius = radius;
            sphere->checkPlane = checkPlane;
            return;
        }
    }
    store = new BoundingSphere(radius, center);
}

// Negative for points inside, where the box version returns 0.
float BoundingSphere::distanceToBound(const glm::vec3& point) const { return glm::length(point - center) - radius; }

bool BoundingSphere::intersectsRay(const Ray& ray) const {
    const glm::vec3 diff = ray.origin - center;
    const float a = glm::dot(diff, diff) - radius * radius;
    // The origin is inside or on the sphere, so the ray hits whatever its direction.
    if (a <= 0.0f) return true;
    const float b = glm::dot(ray.direction, diff);
    // The centre is not ahead of the origin, so a ray starting outside can only move away.
    if (b >= 0.0f) return false;
    return a <= b * b;
}

bool BoundingSphere::intersects(const Handle<BoundingVolume>& other) const {
    if (!other) return false;
    // Hands the test to the other volume, which knows its own type.
    return other->intersectsSphere(this);
}

namespace {

// Distances along the ray where it enters and leaves the sphere: none, one
// (origin inside, or a graze) or two, in order.
int sphereRayDistances(const glm::vec3& center, float radius, const Ray& ray, float distances[2]) {
    const glm::vec3 diff = ray.origin - center;
    const float a = glm::dot(diff, diff) - radius * radius;
    const float b = glm::dot(ray.direction, diff);
    // A quarter of the discriminant of t*t + 2*b*t + a = 0, the ray put into the sphere equation.
    // Starting 5 before the centre of a radius 3 sphere and aimed at it gives a = 16, b = -5 and q
    // = 9, so distances 2 and 8.
    const float q = b * b - a;
    if (a <= 0.0f) {
        // From inside, the entry point lies behind the origin, so just the exit is reported.
        distances[0] = std::sqrt(q) - b;
        return 1;
    }
    if (b >= 0.0f || q < 0.0f) return 0;
    // Below this limit the two hits are less than 0.02 apart and are merged into one at the
    // closest approach.
    if (q >= 1e-4f) {
        const float root = std::sqrt(q);
        distances[0] = -b - root;
        distances[1] = -b + root;
        return 2;
    }
    distances[0] = -b;
    return 1;
}

} // namespace

Handle<IntersectionRecord> BoundingSphere::rayIntersection(const Ray& ray) const {
    float distances[2];
    const int hits = sphereRayDistances(center, radius, ray, distances);
    return scene::rayRecord(ray, distances, hits);
}

int BoundingSphere::addRayPicks(const Ray& ray, PickResults& results) const {
    float distances[2];
    const int hits = sphereRayDistances(center, radius, ray, distances);
    return scene::addRayPicks(ray, distances, hits, results);
}

// Compares squares to avoid a root; spheres that just touch count as intersecting.
bool BoundingSphere::intersectsSphere(const BoundingSphere* sphere) const {
    if (!sphere) throwNullHandleException(43);
    const glm::vec3 d = center - sphere->center;
    const float r = radius + sphere->radius;
    return r * r >= glm::dot(d, d);
}

bool BoundingSphere::intersectsBoundingBox(const BoundingBox* box) const {
    if (!box) throwNullHandleException(43);
    const glm::vec3 extents = box->getExtents();
    for (int axis = 0; axis < 3; ++axis) {
        // Mirrors the box's own sphere test: per axis, with touching counted as a miss, so either
        // call order gives the same answer.
        if (!(std::fabs(box->center[axis] - center[axis]) < extents[axis] + radius)) return false;
    }
    return true;
}

bool BoundingSphere::intersectsOrientedBoundingBox(const BoundingVolume* orientedBox) const {
    if (!orientedBox) throwNullHandleException(43);
    return orientedBox->intersectsSphere(this);
}

// A strict comparison, so points on the surface are not contained.
bool BoundingSphere::contains(const glm::vec3& point) const {
    const glm::vec3 d = center - point;
    return radius * radius > glm::dot(d, d);
}

// The constant is 4/3 of pi in single precision.
float BoundingSphere::getVolume() const { return radius * 4.1887903f * radius * radius; }

void BoundingSphere::print(std::ostream& os) const {
    os << "BoundingSphere [Radius: " << radius << " Center: " << center << "]";
}

} // namespace eng
