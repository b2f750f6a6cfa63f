/*
 * Finds the triangles of a mesh that a ray hits or a box or sphere touches, using a tree that
 * splits the triangles along one axis per node. Both queries move into the tree's frame, walk the
 * nodes with an explicit stack, test the triangles of the leaves they reach and add a record for
 * each hit. Node numbers from 0 up are inner nodes, and negative ones stand for leaves. The stack
 * and the scratch results are members reused by the queries, so one tree object must not run two
 * queries at the same time; separate objects can share the same tree data.
 */
#include <eng/BIHTree>

#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/MeshData>
#include <eng/Spatial>

#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

static eng::Logger bihTreeLogger("com.corvane.eng.BIHTree", __FILE__);

namespace eng {

namespace {

// The conjugate divided by the squared length, which also inverts a quaternion that is not of unit
// length. A zero quaternion must not be passed, since n would be 0.
glm::quat inverseRotation(const glm::quat& q) {
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return glm::quat(q.w / n, -q.x / n, -q.y / n, -q.z / n);
}

// Projections of the triangle's corners on one axis against the box's radius on it.
bool separatedOnAxis(const glm::vec3& axis, const glm::vec3& v0, const glm::vec3& v1, const glm::vec3& v2,
                     const glm::vec3& h) {
    const float p0 = glm::dot(axis, v0);
    const float p1 = glm::dot(axis, v1);
    const float p2 = glm::dot(axis, v2);
    const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
    // Touching does not count as separated. An axis of zero, from an edge parallel to a box axis,
    // makes all values 0 and so separates nothing.
    return std::min(p0, std::min(p1, p2)) > r || std::max(p0, std::max(p1, p2)) < -r;
}

} // namespace

// Separating axis test with h as the box's half sizes: the two are apart if their projections on
// any of 13 axes do not overlap. Moving the box centre to the origin makes the box's own range on
// each axis run from -r to r.
bool triangleIntersectsBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& center,
                           const glm::vec3& h) {
    const glm::vec3 v0 = a - center;
    const glm::vec3 v1 = b - center;
    const glm::vec3 v2 = c - center;
    const glm::vec3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
    const glm::vec3 boxAxes[3] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};

    // The box axes crossed with the edges.
    for (const glm::vec3& boxAxis : boxAxes) {
        for (const glm::vec3& edge : edges) {
            if (separatedOnAxis(glm::cross(boxAxis, edge), v0, v1, v2, h)) return false;
        }
    }
    // The box's own axes.
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(v0[i], std::min(v1[i], v2[i]));
        const float hi = std::max(v0[i], std::max(v1[i], v2[i]));
        // With a half size of 1, a triangle reaching from 1.5 to 3 on this axis lies wholly
        // outside, while one from 1 to 3 still touches.
        if (lo > h[i] || hi < -h[i]) return false;
    }
    // The triangle's plane, on both sides.
    const glm::vec3 normal = glm::cross(edges[0], edges[1]);
    const float lengthSquared = glm::dot(normal, normal);
    // A triangle without area has no normal; skipping the test avoids a division by zero and
    // leaves the answer to the other axes.
    if (lengthSquared > 0.0f) {
        const glm::vec3 u = normal / std::sqrt(lengthSquared);
        const float d = glm::dot(u, v0); // distance of the plane from the box centre
        const float r = std::fabs(u.x * h.x) + std::fabs(u.y * h.y) + std::fabs(u.z * h.z);
        if (std::fabs(d) > r) return false;
    }
    return true;
}

// Looks for a separating axis through the sphere's centre: first the triangle's plane, then its
// corners, then its edges. All sides are compared squared or scaled, so no root or division is
// needed.
bool triangleIntersectsSphere(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& center,
                              float radius) {
    const glm::vec3 A = a - center;
    const glm::vec3 B = b - center;
    const glm::vec3 C = c - center;
    const float rr = radius * radius;
    const glm::vec3 V = glm::cross(B - A, C - A);
    const float d = glm::dot(A, V);
    const float e = glm::dot(V, V);
    // The plane's distance from the centre is |d| / sqrt(e), here squared and multiplied out. With
    // A = (0, 0, 2), V = (0, 0, 1) and radius 1, 4 > 1 shows them apart.
    if (d * d > rr * e) return false;

    const float aa = glm::dot(A, A), ab = glm::dot(A, B), ac = glm::dot(A, C);
    const float bb = glm::dot(B, B), bc = glm::dot(B, C), cc = glm::dot(C, C);
    // Corner A separates when it lies outside the sphere and both other corners lie farther out
    // along the direction from the centre to A.
    if (aa > rr && ab > aa && ac > aa) return false;
    if (bb > rr && ab > bb && bc > bb) return false;
    if (cc > rr && ac > cc && bc > cc) return false;

    const glm::vec3 AB = B - A, BC = C - B, CA = A - C;
    const float d1 = ab - aa, d2 = bc - bb, d3 = ac - cc;
    const float e1 = glm::dot(AB, AB), e2 = glm::dot(BC, BC), e3 = glm::dot(CA, CA);
    // The point of the edge's line nearest the centre, scaled by e1 to avoid dividing. For A = (2,
    // -1, 0) and B = (2, 1, 0), e1 is 4, d1 is -2 and Q1 is (8, 0, 0), four times the point (2, 0,
    // 0).
    const glm::vec3 Q1 = A * e1 - AB * d1;
    const glm::vec3 Q2 = B * e2 - BC * d2;
    const glm::vec3 Q3 = C * e3 - CA * d3;
    const glm::vec3 QC = C * e1 - Q1;
    const glm::vec3 QA = A * e2 - Q2;
    const glm::vec3 QB = B * e3 - Q3;
    // Since Q1 carries the factor e1, the squared radius is multiplied by e1 squared. The edge
    // separates if its line misses the sphere and the third corner lies on the side away from the
    // centre.
    if (glm::dot(Q1, Q1) > rr * e1 * e1 && glm::dot(Q1, QC) > 0) return false;
    if (glm::dot(Q2, Q2) > rr * e2 * e2 && glm::dot(Q2, QA) > 0) return false;
    if (glm::dot(Q3, Q3) > rr * e3 * e3 && glm::dot(Q3, QB) > 0) return false;
    return true;
}

BIHTree::BIHTree(const MeshData& meshData)
    : m_data(new BIHTreeData(meshData.vertexBuffer, meshData.getPrimitiveIndexBuffer())) {
    m_scratch.sorted = true;
}

// Uses tree data that already exists, so several trees can share it while each keeps its own stack
// and scratch results.
BIHTree::BIHTree(const Handle<BIHTreeData>& data) : m_data(data) { m_scratch.sorted = true; }

// Adds a record to results for each triangle hit, without clearing what is there, and returns the
// number added. Points and distances are in world space.
int BIHTree::findPick(const Ray& ray, const EngTransform& meshTransform, const Handle<BoundingVolume>& worldBound,
                      PickResults& results, const Handle<Spatial>& target) {
    const BIHTreeData& data = *m_data;

    // The ray's stretch inside the world bound limits which nodes are visited.
    m_scratch.clear();
    worldBound->addRayPicks(ray, m_scratch);
    if (m_scratch.empty()) return 0;
    const std::vector<PickRecord>& crossings = m_scratch.sortedRecords();
    const float d0 = crossings.front().distance;
    const float d1 = crossings.back().distance;
    float tmin = 0.0f;
    float tmax = POSITIVE_INFINITY;
    if (d1 > 0.0f) {
        tmax = d1;
        // Crossings at 3 and 7 give the stretch 3 to 7; at -2 and 7, or at 7 alone, it is 0 to 7.
        tmin = d0 == d1 ? 0.0f : std::max(d0, 0.0f); // a single crossing: the ray starts inside
    }
    if (ray.extent < POSITIVE_INFINITY) tmax = std::min(tmax, ray.extent);

    const std::vector<BIHNode>& nodes = data.getNodes();
    const std::vector<BIHLeaf>& leaves = data.getLeaves();
    if (leaves.empty()) return 0;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // In the tree's frame the direction keeps the world length, so parameters stay world distances.
    const glm::vec3 origin = meshTransform.inverseTransformPoint(ray.origin);
    glm::vec3 direction = inverseRotation(meshTransform.rotation) * ray.direction;
    for (int i = 0; i < 3; ++i) {
        // An axis with scale 0 is left undivided, as dividing would give infinity or NaN.
        if (meshTransform.scale[i] != 0.0f) direction[i] /= meshTransform.scale[i];
    }
    // Only the triangle test gets the normalised direction. The node walk uses the unnormalised
    // one, so its parameters match tmin and tmax: at scale 2, a plane 6 away in the world is 3
    // away here, the direction is 0.5, and 3 / 0.5 is 6 again.
    const Ray localRay(origin, glm::normalize(direction));
    const glm::vec3 reciprocal(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);

    int hits = 0;
    int tested = 0;
    m_stack.clear();
    // A tree without inner nodes starts at -1, which stands for leaf 0.
    m_stack.push_back(StackEntry{static_cast<int16_t>(nodes.empty() ? -1 : 0), tmin, tmax});
    while (!m_stack.empty()) {
        StackEntry entry = m_stack.back();
        m_stack.pop_back();
        // The stretch can be empty from the start: an entry at 3 with a ray extent of 2 leaves 3
        // to 2.
        if (entry.tmin > entry.tmax) continue;
        int16_t node = entry.node;
        float t0min = entry.tmin;
        float t0max = entry.tmax;
        bool visit = true;
        while (node >= 0) {
            const BIHNode& inner = nodes[node];
            const int axis = inner.axis;
            // The left child ends at leftClip and the right one starts at rightClip. For a ray
            // along the positive axis, t0 is where it leaves the near child and t1 where it enters
            // the far one; for the other direction the roles are swapped below.
            float t0 = (inner.leftClip - origin[axis]) * reciprocal[axis];
            float t1 = (inner.rightClip - origin[axis]) * reciprocal[axis];
            int16_t nearChild = inner.left;
            int16_t farChild = inner.right;
            if (reciprocal[axis] < 0.0f) {
                std::swap(t0, t1);
                std::swap(nearChild, farChild);
            }
            if (t0min > t0) {
                // Past the near child before the interval starts.
                if (t1 > t0max) {
                    visit = false;
                    break;
                }
                t0min = std::max(t1, t0min);
                node = farChild;
            } else if (t1 > t0max) {
                t0max = std::min(t0, t0max);
                node = nearChild;
            } else {
                // Both children are met: the far one waits on the stack while the near one is
                // walked first. With t0 = 4, t1 = 6 and a stretch of 0 to 10, the near child gets
                // 0 to 4 and the far one 6 to 10.
                m_stack.push_back(StackEntry{farChild, std::max(t1, t0min), t0max});
                t0max = std::min(t0, t0max);
                node = nearChild;
            }
        }
        if (!visit) continue;

        // Turns the negative number into a leaf index: -1 is leaf 0, -3 is leaf 2. The leaf's last
        // position is inclusive.
        const BIHLeaf& leaf = leaves[-node - 1];
        for (int32_t position = leaf.first; position <= leaf.last; ++position) {
            ++tested;
            glm::vec3 a, b, c, hit;
            if (!data.getTriangle(position, a, b, c)) continue;
            if (!localRay.intersectsTriangle(a, b, c, hit)) continue;
            a = meshTransform.transformPoint(a);
            b = meshTransform.transformPoint(b);
            c = meshTransform.transformPoint(c);
            // The test in the tree's frame spares most of the work for triangles that are missed;
            // this one in world space decides and supplies the hit point.
            if (!ray.intersectsTriangle(a, b, c, hit)) continue;
            PickRecord record;
            record.target = target;
            record.point = hit;
            // The side the normal points to follows from the corner order, not from where the ray
            // comes from.
            record.normal = glm::normalize(glm::cross(b - a, c - a));
            record.distance = glm::length(hit - ray.origin);
            // The position counts in the tree's own triangle order; the index table leads back to
            // the mesh's primitive.
            record.primitiveIndex = data.getTriangleIndices()[position];
            results.addRecord(record);
            // Hits arrive in the order of the walk, and triangles within a leaf are not ordered by
            // distance.
            results.sorted = false;
            ++hits;
        }
    }

    if (bihTreeLogger.isEnabled(LEVEL_TRACE)) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ENG_LOG_TRACE(bihTreeLogger, "collisions: %d collisions in %d triangles in %.6f seconds", hits, tested, seconds);
    }
    return hits;
}

// Adds a record for each triangle the volume touches and returns the number added. Volumes other
// than an axis-aligned box or a sphere throw, even when the tree is empty.
int BIHTree::findCollisions(const Handle<BoundingVolume>& volume, const EngTransform& meshTransform,
                            PickResults& results, const Handle<Spatial>& target) {
    const BoundingVolume& query = *volume;
    const BIHTreeData& data = *m_data;
    const BoundingVolume::Type type = query.getType();
    if (type != BoundingVolume::AABB && type != BoundingVolume::Sphere) {
        throw Exception(__FILE__, __LINE__, "unsupported collision");
    }
    const std::vector<BIHNode>& nodes = data.getNodes();
    const std::vector<BIHLeaf>& leaves = data.getLeaves();
    if (leaves.empty()) return 0;

    // The query in the tree's frame; its size is taken as it is, neither scaled nor rotated.
    const glm::vec3 center = meshTransform.inverseTransformPoint(query.center);
    glm::vec3 half;
    float radius = 0.0f;
    if (type == BoundingVolume::AABB) {
        half = static_cast<const BoundingBox&>(query).getExtents();
    } else {
        radius = static_cast<const BoundingSphere&>(query).radius;
        // The walk treats a sphere as the cube around it; the exact sphere test follows at the
        // triangles.
        half = glm::vec3(radius);
    }
    const glm::vec3 qmin = center - half;
    const glm::vec3 qmax = center + half;

    int hits = 0;
    m_stack.clear();
    // The stack is shared with findPick; the ray stretch has no meaning here and stays 0.
    m_stack.push_back(StackEntry{static_cast<int16_t>(nodes.empty() ? -1 : 0), 0.0f, 0.0f});
    while (!m_stack.empty()) {
        int16_t node = m_stack.back().node;
        m_stack.pop_back();
        bool visit = true;
        while (node >= 0) {
            const BIHNode& inner = nodes[node];
            const float lo = qmin[inner.axis];
            const float hi = qmax[inner.axis];
            if (inner.leftClip < inner.rightClip && lo > inner.leftClip && hi < inner.rightClip) {
                visit = false; // the query lies in the gap between the children
                break;
            }
            // The right child starts beyond the query, so just the left can be touched. With clips
            // 4 and 6, a query from 1 to 3 goes left, 7 to 8 goes right, 3 to 7 visits both, and
            // 4.5 to 5.5 was dropped above.
            if (inner.rightClip > hi) {
                node = inner.left;
            } else if (lo > inner.leftClip) {
                node = inner.right;
            } else {
                m_stack.push_back(StackEntry{inner.right, 0.0f, 0.0f});
                node = inner.left;
            }
        }
        if (!visit) continue;

        const BIHLeaf& leaf = leaves[-node - 1];
        for (int32_t position = leaf.first; position <= leaf.last; ++position) {
            glm::vec3 a, b, c;
            if (!data.getTriangle(position, a, b, c)) continue;
            const bool touches = type == BoundingVolume::AABB ? triangleIntersectsBox(a, b, c, center, half)
                                                              : triangleIntersectsSphere(a, b, c, center, radius);
            if (!touches) continue;
            PickRecord record;
            record.target = target;
            // An overlap has no single hit point, so point, normal and distance are zero; only the
            // target and primitive index tell the records apart.
            record.point = glm::vec3(0.0f);
            record.normal = glm::vec3(0.0f);
            record.distance = 0.0f;
            record.primitiveIndex = data.getTriangleIndices()[position];
            results.addRecord(record);
            results.sorted = false;
            ++hits;
        }
    }
    return hits;
}

} // namespace eng
