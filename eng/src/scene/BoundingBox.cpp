/*
 * Implements an axis-aligned bounding box held as a centre and three half-extents. Boxes are
 * fitted to points or joint positions, moved by a transform, grown by merging and tested against
 * planes, rays, points and other volumes. Merging reduces the other volume to a box or to eight
 * corners, while intersection tests with an unknown volume are handed to that volume along with
 * this box. An infinite extent marks a box without limits and is handled apart, since arithmetic
 * on infinities would give NaN.
 */
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/IntersectionRecord>
#include <eng/PickResults>

#include <eng/Format>

#include "RayHits.h"
#include "SceneMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace eng {

using scene::isInfiniteValue;
using scene::rotateVector;

namespace {

// Reuses the box already in store, or replaces the content with a new one. Store owns the result;
// the raw pointer is just for filling it in.
BoundingBox* reuseBox(Handle<BoundingVolume>& store) {
    if (store && store->getType() == BoundingVolume::AABB) {
        if (BoundingBox* box = dynamic_cast<BoundingBox*>(store.get())) return box;
    }
    BoundingBox* box = new BoundingBox();
    store = box;
    return box;
}

} // namespace

// The centre is set to zero so that it stays finite whatever the box held before.
void BoundingBox::setInfinite() {
    center = glm::vec3(0.0f);
    xExtent = yExtent = zExtent = std::numeric_limits<float>::infinity();
}

// Writes the axis-aligned box around the scaled and rotated box. Results are complete before store
// is touched, so store may hold this very box.
void BoundingBox::transform(const EngTransform& t, Handle<BoundingVolume>& store) const {
    const glm::vec3 s = t.scale;
    const bool infinite = isInfiniteValue(xExtent) || isInfiniteValue(yExtent) || isInfiniteValue(zExtent);
    glm::vec3 newCenter = rotateVector(t.rotation, s * center) + t.translation;
    glm::vec3 extents(0.0f);
    if (!infinite) {
        // The four half-diagonals cover the eight corners up to sign.
        const glm::vec3 diagonals[4] = {glm::vec3(xExtent, yExtent, zExtent), glm::vec3(-xExtent, yExtent, zExtent),
                                        glm::vec3(xExtent, -yExtent, zExtent), glm::vec3(xExtent, yExtent, -zExtent)};
        for (const glm::vec3& d : diagonals) {
            // Taking absolute values stands in for the opposite corner. Extents (2, 1, 1) turned
            // 90 degrees about Z become (1, 2, 1).
            const glm::vec3 r = glm::abs(rotateVector(t.rotation, s * d));
            extents = glm::max(extents, r);
        }
    }
    BoundingBox* out = reuseBox(store);
    if (infinite) {
        // Rotating an infinite extent would mix in NaN.
        out->setInfinite();
        return;
    }
    out->center = newCenter;
    out->setExtents(extents);
}

// The radius is the reach of the box along the plane normal: extents (1, 2, 3) and normal (0, 1,
// 0) give 2. A box that just touches the plane counts as straddling.
Plane::Side BoundingBox::whichSide(const Handle<Plane>& plane) const {
    const glm::vec3& n = plane->normal;
    const float radius = std::fabs(xExtent * n.x) + std::fabs(yExtent * n.y) + std::fabs(zExtent * n.z);
    const float d = plane->pseudoDistance(center);
    if (d < -radius) return Plane::Negative;
    if (d > radius) return Plane::Positive;
    return Plane::Straddling;
}

void BoundingBox::computeFromPoints(const Handle<Buffer<float> >& points) {
    if (!points) return;
    const size_t triples = points->limit() / 3;
    // Without a full point the box keeps its former value.
    if (triples == 0 || !points->data()) return;
    const float* p = points->data();
    glm::vec3 min(p[0], p[1], p[2]);
    glm::vec3 max = min;
    for (size_t i = 1; i < triples; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float v = p[3 * i + axis];
            if (v < min[axis])
                min[axis] = v;
            else if (v > max[axis])
                max[axis] = v;
        }
    }
    center = (min + max) * 0.5f;
    setExtents(max - center);
}

// Fits the box to the joint positions alone; their rotations and scales play no part.
void BoundingBox::computeFromPose(const std::vector<EngTransform>& globalTransforms, const glm::vec3& scale,
                                  const glm::vec3& padding) {
    if (globalTransforms.empty()) {
        center = glm::vec3(0.0f);
        setExtents(padding);
        return;
    }
    glm::vec3 min = globalTransforms[0].translation;
    glm::vec3 max = min;
    for (size_t i = 1; i < globalTransforms.size(); ++i) {
        const glm::vec3& p = globalTransforms[i].translation;
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] < min[axis])
                min[axis] = p[axis];
            else if (p[axis] > max[axis])
                max[axis] = p[axis];
        }
    }
    center = (min + max) * 0.5f;
    // Scale stretches the half-size and padding is added afterwards, unscaled. Joints at x = 0 and
    // 4 with scale 1.5 and padding 0.5 give centre 2 and extent 3.5.
    setExtents(padding + scale * (max - center));
}

// Stores the smallest box around this one and the box given by centre c and half-extents e.
// Half-extent 1 at 0 joined with half-extent 1 at 3 covers -1 to 4, so the centre is 1.5 and the
// extent 2.5.
void BoundingBox::mergeBox(const glm::vec3& c, const glm::vec3& e, BoundingBox& store) const {
    if (isInfiniteValue(xExtent) || isInfiniteValue(yExtent) || isInfiniteValue(zExtent) || isInfiniteValue(e.x) ||
        isInfiniteValue(e.y) || isInfiniteValue(e.z)) {
        store.setInfinite();
        return;
    }
    const glm::vec3 mine = getExtents();
    // Both corners are computed before store is written, because mergeLocal passes this box as
    // store.
    const glm::vec3 max = glm::max(c + e, center + mine);
    const glm::vec3 min = glm::min(c - e, center - mine);
    store.center = (max + min) * 0.5f;
    store.setExtents(max - store.center);
}

// Grows this box in place until it covers the eight corners, whose order does not matter.
void BoundingBox::mergeOrientedCorners(const glm::vec3 corners[8], bool infiniteExtent) {
    if (infiniteExtent || isInfiniteValue(xExtent) || isInfiniteValue(yExtent) || isInfiniteValue(zExtent)) {
        setInfinite();
        return;
    }
    glm::vec3 min = center - getExtents();
    glm::vec3 max = center + getExtents();
    for (int i = 0; i < 8; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float v = corners[i][axis];
            if (v < min[axis])
                min[axis] = v;
            else if (v > max[axis])
                max[axis] = v;
        }
    }
    center = (max + min) * 0.5f;
    setExtents(max - center);
}

// Leaves this box unchanged and returns a new one, except that a null argument yields a handle to
// this same object. A type not listed in the switch yields a null handle.
Handle<BoundingVolume> BoundingBox::merge(const Handle<BoundingVolume>& other) {
    if (!other) return Handle<BoundingVolume>(this);
    switch (other->getType()) {
    case Sphere: {
        const BoundingSphere* sphere = static_cast<const BoundingSphere*>(other.get());
        Handle<BoundingBox> result(new BoundingBox());
        // A sphere is merged as the cube around it, with the radius as half-extent on each axis.
        mergeBox(sphere->center, glm::vec3(sphere->radius), *result);
        return result;
    }
    case AABB: {
        const BoundingBox* box = static_cast<const BoundingBox*>(other.get());
        Handle<BoundingBox> result(new BoundingBox());
        mergeBox(box->center, box->getExtents(), *result);
        return result;
    }
    case OBB: {
        // Starts as a copy of this box, which is also the result if the other volume supplies no
        // corners.
        Handle<BoundingBox> result(new BoundingBox(center, getExtents()));
        glm::vec3 corners[8];
        bool infiniteExtent = false;
        if (other->getOrientedCorners(corners, infiniteExtent)) result->mergeOrientedCorners(corners, infiniteExtent);
        return result;
    }
    }
    return Handle<BoundingVolume>();
}

// Same cases as merge, but the result lands in this box; null and unlisted types change nothing.
void BoundingBox::mergeLocal(const BoundingVolume* other) {
    if (!other) return;
    switch (other->getType()) {
    case Sphere: {
        const BoundingSphere* sphere = static_cast<const BoundingSphere*>(other);
        mergeBox(sphere->center, glm::vec3(sphere->radius), *this);
        break;
    }
    case AABB: {
        const BoundingBox* box = static_cast<const BoundingBox*>(other);
        mergeBox(box->center, box->getExtents(), *this);
        break;
    }
    case OBB: {
        glm::vec3 corners[8];
        bool infiniteExtent = false;
        if (other->getOrientedCorners(corners, infiniteExtent)) mergeOrientedCorners(corners, infiniteExtent);
        break;
    }
    }
}

// Fills a box already in store rather than allocating; other content is replaced.
void BoundingBox::clone(Handle<BoundingVolume>& store) const {
    if (store && store->getType() == AABB) {
        if (BoundingBox* box = dynamic_cast<BoundingBox*>(store.get())) {
            box->center = center;
            box->setExtents(getExtents());
            box->checkPlane = checkPlane;
            return;
        }
    }
    store = new BoundingBox(center, getExtents());
}

// Sums the squared overshoot per axis, so a point inside gives 0. With half-extents of 1 at the
// origin, the point (4, 5, 0) overshoots by 3 and 4 and lies at distance 5.
float BoundingBox::distanceToBound(const glm::vec3& point) const {
    const glm::vec3 extents = getExtents();
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = point[axis] - center[axis];
        const float e = extents[axis];
        if (d < -e)
            sum += (d + e) * (d + e);
        else if (d > e)
            sum += (d - e) * (d - e);
    }
    return std::sqrt(sum);
}

bool BoundingBox::clipRay(const Ray& ray, float& t0, float& t1) const {
    // The origin is taken relative to the centre, so that the helper can treat the box as
    // symmetric about zero.
    return scene::clipRayToBox(ray.origin - center, ray.direction, glm::vec3(xExtent, yExtent, zExtent), t0, t1);
}

bool BoundingBox::intersectsRay(const Ray& ray) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    // boxRayHits reduces the clip result to a hit count, the same count that the record and pick
    // methods below pass on.
    return scene::boxRayHits(clipped, t[0], t[1]) > 0;
}

bool BoundingBox::intersects(const Handle<BoundingVolume>& other) const {
    if (!other) return false;
    // The other volume knows its own type, so it picks the matching test for a box.
    return other->intersectsBoundingBox(this);
}

Handle<IntersectionRecord> BoundingBox::rayIntersection(const Ray& ray) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    return scene::rayRecord(ray, t, scene::boxRayHits(clipped, t[0], t[1]));
}

int BoundingBox::addRayPicks(const Ray& ray, PickResults& results) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    return scene::addRayPicks(ray, t, scene::boxRayHits(clipped, t[0], t[1]), results);
}

// Compares axis by axis, which treats the sphere as its enclosing cube; near box corners it can
// report a hit although the round surface is clear. Mere touching is a miss: half-extent 1 and
// radius 2 at distance 3 fail.
bool BoundingBox::intersectsSphere(const BoundingSphere* sphere) const {
    if (!sphere) throwNullHandleException(43);
    const glm::vec3 extents = getExtents();
    for (int axis = 0; axis < 3; ++axis) {
        if (!(std::fabs(center[axis] - sphere->center[axis]) < extents[axis] + sphere->radius)) return false;
    }
    return true;
}

bool BoundingBox::intersectsBoundingBox(const BoundingBox* box) const {
    if (!box) throwNullHandleException(43);
    const glm::vec3 mine = getExtents();
    const glm::vec3 theirs = box->getExtents();
    for (int axis = 0; axis < 3; ++axis) {
        // Here touching counts as a hit, unlike in the sphere test: half-extents 1 and 2 at
        // distance 3 pass.
        if (box->center[axis] - theirs[axis] > center[axis] + mine[axis] ||
            center[axis] - mine[axis] > box->center[axis] + theirs[axis])
            return false;
    }
    return true;
}

bool BoundingBox::intersectsOrientedBoundingBox(const BoundingVolume* orientedBox) const {
    if (!orientedBox) throwNullHandleException(43);
    return orientedBox->intersectsBoundingBox(this);
}

// The comparison is strict, so points on the surface are outside and a box with a zero extent
// contains nothing.
bool BoundingBox::contains(const glm::vec3& point) const {
    return std::fabs(center.x - point.x) < xExtent && std::fabs(center.y - point.y) < yExtent &&
           std::fabs(center.z - point.z) < zExtent;
}

// The factor 8 comes from doubling each of the three half-extents.
float BoundingBox::getVolume() const { return 8.0f * xExtent * yExtent * zExtent; }

void BoundingBox::print(std::ostream& os) const {
    os << "BoundingBox [Center: " << center << "  xExtent: " << xExtent << " yExtent: " << yExtent
       << "  zExtent: " << zExtent << "]";
}

} // namespace eng
