/*
 * Keeps a box as a centre, three axes and the half-length along each axis, and answers merge,
 * plane, ray, distance and overlap queries about it. Most work projects points or other volumes
 * onto the axes with dot products, so the axes are expected to be unit length and mutually
 * perpendicular. Corners are cached by computeCorners and guarded by cornersValid. Code that
 * changes the centre, axes or extent must clear that flag, or getOrientedCorners hands out the old
 * corners.
 */
#include <eng/OrientedBoundingBox>

#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/EngMath>
#include <eng/Format>
#include <eng/IntersectionRecord>
#include <eng/PickResults>

#include "RayHits.h"
#include "SceneMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace eng {

using scene::rotateVector;

namespace {

// Used both as the starting value of running minimums and maximums and as the extent of an
// unbounded box.
const float INFINITY_F = std::numeric_limits<float>::infinity();

// |a| * e, where an axis at right angles to an infinite extent adds nothing.
float reach(float a, float e) { return a == 0.0f ? 0.0f : std::fabs(a) * e; }

// x, y and z are half-edge vectors, already scaled by the extent. Corners 0 to 3 go round the -z
// face and 4 to 7 round the +z face in the same order. OrientedBox numbers its corners
// differently, so indices can't be exchanged between the two.
void cornersOf(const glm::vec3& c, const glm::vec3& x, const glm::vec3& y, const glm::vec3& z, glm::vec3 out[8]) {
    out[0] = c - x - y - z;
    out[1] = c + x - y - z;
    out[2] = c + x + y - z;
    out[3] = c - x + y - z;
    out[4] = c - x - y + z;
    out[5] = c + x - y + z;
    out[6] = c + x + y + z;
    out[7] = c - x + y + z;
}

} // namespace

OrientedBoundingBox::OrientedBoundingBox()
    : xAxis(1.0f, 0.0f, 0.0f), yAxis(0.0f, 1.0f, 0.0f), zAxis(0.0f, 0.0f, 1.0f), extent(0.0f), cornersValid(false) {}

// The axes are stored as given, without normalizing. A longer axis would inflate the projections
// made by toLocal as well as the corners.
OrientedBoundingBox::OrientedBoundingBox(const glm::vec3& center, const glm::vec3& xAxis, const glm::vec3& yAxis,
                                         const glm::vec3& zAxis, const glm::vec3& extent)
    : BoundingVolume(center), xAxis(xAxis), yAxis(yAxis), zAxis(zAxis), extent(extent), cornersValid(false) {}

bool OrientedBoundingBox::hasInfiniteExtent() const {
    return std::isinf(extent.x) || std::isinf(extent.y) || std::isinf(extent.z);
}

void OrientedBoundingBox::computeCorners() {
    cornersOf(center, xAxis * extent.x, yAxis * extent.y, zAxis * extent.z, corners);
    cornersValid = true;
}

// Uses the cache when it is valid, otherwise computes into out without filling the cache, since
// the method is const. With an infinite extent the corners can hold NaN, because a zero axis
// component times infinity is NaN, so check infiniteExtent before using them.
bool OrientedBoundingBox::getOrientedCorners(glm::vec3 out[8], bool& infiniteExtent) const {
    if (cornersValid)
        std::copy(corners, corners + 8, out);
    else
        cornersOf(center, xAxis * extent.x, yAxis * extent.y, zAxis * extent.z, out);
    infiniteExtent = hasInfiniteExtent();
    return true;
}

// Gives signed distances from the centre along the three axes, directly comparable with extent.
// For the default axes, centre (1, 0, 0) and point (3, 2, 0), the result is (2, 2, 0).
glm::vec3 OrientedBoundingBox::toLocal(const glm::vec3& point) const {
    const glm::vec3 d = point - center;
    return glm::vec3(glm::dot(d, xAxis), glm::dot(d, yAxis), glm::dot(d, zAxis));
}

void OrientedBoundingBox::transform(const EngTransform& t, Handle<BoundingVolume>& store) const {
    OrientedBoundingBox* out = nullptr;
    // An oriented box already in store is reused and overwritten; an empty store or another kind
    // of volume is replaced by a new box.
    if (store && store->getType() == OBB) out = dynamic_cast<OrientedBoundingBox*>(store.get());
    if (!out) {
        out = new OrientedBoundingBox();
        store = out;
    }
    // store may hold this very box, so the axes and extent are copied before anything is written
    // to out.
    const glm::vec3 axes[3] = {xAxis, yAxis, zAxis};
    const glm::vec3 oldExtent = extent;
    glm::vec3 newAxes[3];
    glm::vec3 newExtent;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 scaled = rotateVector(t.rotation, t.scale * axes[i]);
        const float length = glm::length(scaled);
        // Scale moves from the axis into the extent so that the axis stays unit length: axis (1,
        // 0, 0) with extent 3 and scale (2, 1, 1) has length 2 and becomes extent 6. A zero length
        // can't be divided by, so the axis is then just rotated and the extent becomes 0.
        newAxes[i] = length > 0.0f ? scaled / length : rotateVector(t.rotation, axes[i]);
        newExtent[i] = length > 0.0f ? oldExtent[i] * length : 0.0f;
    }
    out->center = rotateVector(t.rotation, t.scale * center) + t.translation;
    out->xAxis = newAxes[0];
    out->yAxis = newAxes[1];
    out->zAxis = newAxes[2];
    out->extent = newExtent;
    out->cornersValid = false;
}

// Compares the centre's distance with the box's half-width along the plane normal. With default
// axes, extent (1, 2, 3) and normal (0, 1, 0) the radius is 2, so a distance of 5 is Positive,
// while exactly 2 or -2 still counts as Straddling.
Plane::Side OrientedBoundingBox::whichSide(const Handle<Plane>& plane) const {
    const glm::vec3& n = plane->normal;
    const float radius = reach(glm::dot(n, xAxis), extent.x) + reach(glm::dot(n, yAxis), extent.y) +
                         reach(glm::dot(n, zAxis), extent.z);
    const float d = plane->pseudoDistance(center);
    if (d < -radius) return Plane::Negative;
    if (d > radius) return Plane::Positive;
    return Plane::Straddling;
}

// Fits the box around the points while keeping its current axes. Null or missing data, or fewer
// than three floats, leaves the box unchanged; leftover floats after the last full triple are
// ignored.
void OrientedBoundingBox::computeFromPoints(const Handle<Buffer<float> >& points) {
    if (!points || !points->data()) return;
    const size_t triples = points->limit() / 3;
    if (triples == 0) return;
    glm::vec3 min(INFINITY_F), max(-INFINITY_F);
    for (size_t i = 0; i < triples; ++i) {
        const glm::vec3 p(points->data()[3 * i], points->data()[3 * i + 1], points->data()[3 * i + 2]);
        const glm::vec3 projected(glm::dot(p, xAxis), glm::dot(p, yAxis), glm::dot(p, zAxis));
        min = glm::min(min, projected);
        max = glm::max(max, projected);
    }
    // The middle is measured along the box's axes, so it is turned back into a position by summing
    // the scaled axes. Projections running from 2 to 6 give middle 4 and extent 2.
    const glm::vec3 middle = (min + max) * 0.5f;
    center = xAxis * middle.x + yAxis * middle.y + zAxis * middle.z;
    extent = max - middle;
    cornersValid = false;
}

// Bounds the translations of the transforms; their rotation and scale play no part. Without
// transforms the box sits at the origin with the padding as its extent.
void OrientedBoundingBox::computeFromPose(const std::vector<EngTransform>& globalTransforms, const glm::vec3& scale,
                                          const glm::vec3& padding) {
    cornersValid = false;
    if (globalTransforms.empty()) {
        center = glm::vec3(0.0f);
        extent = padding;
        return;
    }
    Handle<Buffer<float> > points(new Buffer<float>(3 * globalTransforms.size()));
    for (size_t i = 0; i < globalTransforms.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) (*points)[3 * i + axis] = globalTransforms[i].translation[axis];
    }
    computeFromPoints(points);
    // computeFromPoints has just replaced the extent, as there is at least one point, so scaling
    // doesn't build up over repeated calls. A half-span of 2 with scale 1.5 and padding 0.1
    // becomes 3.1.
    extent = padding + scale * extent;
}

// Works on a clone so this box keeps its value. With a null argument the returned handle refers to
// this box itself, not to a copy.
Handle<BoundingVolume> OrientedBoundingBox::merge(const Handle<BoundingVolume>& other) {
    if (!other) return Handle<BoundingVolume>(this);
    Handle<BoundingVolume> result;
    clone(result);
    result->mergeLocal(other.get());
    return result;
}

// Grows the box along its existing axes until it covers both volumes; it doesn't look for better
// axes, so the result may be looser than necessary. A null or unsupported volume leaves the box as
// it was.
void OrientedBoundingBox::mergeLocal(const BoundingVolume* other) {
    if (!other) return;
    const glm::vec3 axes[3] = {xAxis, yAxis, zAxis};
    bool infinite = hasInfiniteExtent();
    // The other volume's span along each of this box's axes.
    glm::vec3 otherMin(INFINITY_F), otherMax(-INFINITY_F);
    switch (other->getType()) {
    case Sphere: {
        const BoundingSphere& sphere = static_cast<const BoundingSphere&>(*other);
        infinite = infinite || std::isinf(sphere.radius);
        for (int i = 0; i < 3; ++i) {
            const float c = glm::dot(sphere.center, axes[i]);
            // A sphere reaches exactly its radius along any unit axis, whatever the box's
            // orientation.
            otherMin[i] = c - sphere.radius;
            otherMax[i] = c + sphere.radius;
        }
        break;
    }
    case AABB: {
        const BoundingBox& box = static_cast<const BoundingBox&>(*other);
        infinite = infinite || std::isinf(box.xExtent) || std::isinf(box.yExtent) || std::isinf(box.zExtent);
        for (int i = 0; i < 3; ++i) {
            const float c = glm::dot(box.center, axes[i]);
            // Half-width of the world-aligned box along this axis: axis (0.6, 0.8, 0) with extents
            // (1, 2, 3) gives 0.6 + 1.6 = 2.2.
            const float r = reach(axes[i].x, box.xExtent) + reach(axes[i].y, box.yExtent) +
                            reach(axes[i].z, box.zExtent);
            otherMin[i] = c - r;
            otherMax[i] = c + r;
        }
        break;
    }
    case OBB: {
        glm::vec3 otherCorners[8];
        bool otherInfinite = false;
        if (!other->getOrientedCorners(otherCorners, otherInfinite)) return;
        infinite = infinite || otherInfinite;
        for (const glm::vec3& corner : otherCorners) {
            // The extreme corners of a box decide its span along any direction, so projecting all
            // eight is enough.
            const glm::vec3 projected(glm::dot(corner, xAxis), glm::dot(corner, yAxis), glm::dot(corner, zAxis));
            otherMin = glm::min(otherMin, projected);
            otherMax = glm::max(otherMax, projected);
        }
        break;
    }
    default: return;
    }
    cornersValid = false;
    // Infinite spans can't go through the code below, since adding opposite infinities gives NaN.
    // The result covers all of space instead, even if just one direction was infinite.
    if (infinite) {
        center = glm::vec3(0.0f);
        extent = glm::vec3(INFINITY_F);
        return;
    }
    const glm::vec3 mine(glm::dot(center, xAxis), glm::dot(center, yAxis), glm::dot(center, zAxis));
    const glm::vec3 min = glm::min(mine - extent, otherMin);
    const glm::vec3 max = glm::max(mine + extent, otherMax);
    // The joined span is re-centred on its midpoint: [-1, 1] and [2, 4] give -1 to 4, hence middle
    // 1.5 and extent 2.5.
    const glm::vec3 middle = (min + max) * 0.5f;
    center = xAxis * middle.x + yAxis * middle.y + zAxis * middle.z;
    extent = max - middle;
}

// Reuses an oriented box found in store, as transform does. The corner cache isn't copied; the
// clone is marked as needing its own.
void OrientedBoundingBox::clone(Handle<BoundingVolume>& store) const {
    OrientedBoundingBox* out = nullptr;
    if (store && store->getType() == OBB) out = dynamic_cast<OrientedBoundingBox*>(store.get());
    if (!out) {
        out = new OrientedBoundingBox();
        store = out;
    }
    out->center = center;
    out->xAxis = xAxis;
    out->yAxis = yAxis;
    out->zAxis = zAxis;
    out->extent = extent;
    out->checkPlane = checkPlane;
    out->cornersValid = false;
}

float OrientedBoundingBox::distanceToBound(const glm::vec3& point) const {
    const glm::vec3 local = toLocal(point);
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Negative while the point is within the slab of this axis, which then adds nothing, so a
        // point inside the box has distance 0. With extents of 1, local point (4, 5, 0) is outside
        // by 3 and 4 and lies at distance 5.
        const float outside = std::fabs(local[axis]) - extent[axis];
        if (outside > 0.0f) sum += outside * outside;
    }
    return std::sqrt(sum);
}

// Expresses the ray in the box's own frame, where the box is axis-aligned around the origin. Unit
// axes preserve length, so t0 and t1 also hold along the original ray. The three ray queries below
// share this step and boxRayHits, which keeps their answers consistent.
bool OrientedBoundingBox::clipRay(const Ray& ray, float& t0, float& t1) const {
    const glm::vec3 diff = toLocal(ray.origin);
    const glm::vec3 d(glm::dot(ray.direction, xAxis), glm::dot(ray.direction, yAxis), glm::dot(ray.direction, zAxis));
    return scene::clipRayToBox(diff, d, extent, t0, t1);
}

bool OrientedBoundingBox::intersectsRay(const Ray& ray) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    return scene::boxRayHits(clipped, t[0], t[1]) > 0;
}

bool OrientedBoundingBox::intersects(const Handle<BoundingVolume>& other) const {
    if (!other) return false;
    // Double dispatch: the other volume knows its own type and runs its test against an oriented
    // box.
    return other->intersectsOrientedBoundingBox(this);
}

Handle<IntersectionRecord> OrientedBoundingBox::rayIntersection(const Ray& ray) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    return scene::rayRecord(ray, t, scene::boxRayHits(clipped, t[0], t[1]));
}

int OrientedBoundingBox::addRayPicks(const Ray& ray, PickResults& results) const {
    float t[2];
    const bool clipped = clipRay(ray, t[0], t[1]);
    return scene::addRayPicks(ray, t, scene::boxRayHits(clipped, t[0], t[1]), results);
}

bool OrientedBoundingBox::intersectsSphere(const BoundingSphere* sphere) const {
    if (!sphere) throwNullHandleException(43);
    const glm::vec3 local = toLocal(sphere->center);
    // Clamping gives the point of the box nearest to the sphere's centre, or the centre itself
    // when it is inside. Squared distances avoid a square root, and touching counts as
    // intersecting.
    const glm::vec3 nearest = glm::clamp(local, -extent, extent);
    const glm::vec3 d = local - nearest;
    return glm::dot(d, d) <= sphere->radius * sphere->radius;
}

// Separating axis test: two boxes are apart exactly when their projections leave a gap on one of
// 15 directions, namely three axes of each box and nine cross products of their edges. The first
// gap found ends the test; boxes that merely touch overlap.
bool OrientedBoundingBox::overlaps(const glm::vec3& otherCenter, const glm::vec3 otherAxes[3],
                                   const glm::vec3& otherExtent) const {
    // Infinite extents would turn the products below into NaN, so such a box is taken to overlap
    // everything.
    if (hasInfiniteExtent() || std::isinf(otherExtent.x) || std::isinf(otherExtent.y) || std::isinf(otherExtent.z))
        return true;
    const glm::vec3 mine[3] = {xAxis, yAxis, zAxis};
    // Rotation of the other box into this one's frame, padded against
    // near-parallel edges whose cross products vanish.
    float r[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(mine[i], otherAxes[j]);
            absR[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    }
    const glm::vec3 d = otherCenter - center;
    const glm::vec3 t(glm::dot(d, mine[0]), glm::dot(d, mine[1]), glm::dot(d, mine[2]));
    const glm::vec3& a = extent;
    const glm::vec3& b = otherExtent;
    // This box's own axes. With default axes and extents of 1 for both boxes, a centre offset of 3
    // along x exceeds 1 + 1, so they are apart.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2]) return false;
    }
    for (int j = 0; j < 3; ++j) {
        // The offset expressed along axis j of the other box, built from r so no further dot
        // products are needed.
        const float projected = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(projected) > a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        // The two other axis indices in cyclic order, such as 1 and 2 for 0, or 0 and 1 for 2.
        // They pick the extents that contribute along the cross product of edge i and edge j.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
            const float rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

bool OrientedBoundingBox::intersectsBoundingBox(const BoundingBox* box) const {
    if (!box) throwNullHandleException(43);
    // A world-aligned box is an oriented box whose axes are the world axes.
    const glm::vec3 axes[3] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    return overlaps(box->center, axes, box->getExtents());
}

bool OrientedBoundingBox::intersectsOrientedBoundingBox(const BoundingVolume* orientedBox) const {
    if (!orientedBox) throwNullHandleException(43);
    const OrientedBoundingBox* other = dynamic_cast<const OrientedBoundingBox*>(orientedBox);
    // A volume of another class gives false rather than an error.
    if (!other) return false;
    const glm::vec3 axes[3] = {other->xAxis, other->yAxis, other->zAxis};
    return overlaps(other->center, axes, other->extent);
}

// The comparison is strict: a point on the surface isn't contained, and a box with a zero extent
// contains nothing.
bool OrientedBoundingBox::contains(const glm::vec3& point) const {
    const glm::vec3 local = toLocal(point);
    return std::fabs(local.x) < extent.x && std::fabs(local.y) < extent.y && std::fabs(local.z) < extent.z;
}

// Extents are half-lengths, so each side contributes a factor of 2: extent (1, 2, 3) gives 48.
float OrientedBoundingBox::getVolume() const { return 8.0f * extent.x * extent.y * extent.z; }

void OrientedBoundingBox::print(std::ostream& os) const {
    os << "OrientedBoundingBox [Center: " << center << "  xAxis: " << xAxis << " yAxis: " << yAxis
       << " zAxis: " << zAxis << " extent: " << extent << "]";
}

} // namespace eng
