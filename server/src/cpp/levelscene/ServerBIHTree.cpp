#include "levelscene/ServerBIHTree.h"

#include <eng/BIHTree>
#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/IndexBufferData>
#include <eng/Logger>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace LevelServer {

namespace {

// Registered for configuration like every source file's logger; the tree itself logs nothing.
[[maybe_unused]] eng::Logger logger("com.corvane.eng.ServerBIHTree", __FILE__);

// Determinants within this of zero mean a ray parallel to the triangle's plane.
const double PARALLEL_EPSILON = 2.220446e-16;

struct StackEntry {
    int16_t reference; // >= 0 a node, -k - 1 leaf k
    float tmin;
    float tmax;
};

} // namespace

ServerBIHTree::ServerBIHTree(const eng::Handle<eng::Buffer<float> >& vertices,
                             const eng::Handle<eng::Buffer<unsigned short> >& indices)
    : m_vertices(new eng::FloatBufferData(vertices, 3)), m_indices(new eng::IndexBufferData(indices)),
      m_tree(new eng::BIHTreeData(m_vertices, m_indices)) {}

ServerBIHTree::~ServerBIHTree() {}

bool ServerBIHTree::intersectTriangle(const eng::Ray& ray, const glm::vec3& c0, const glm::vec3& c1,
                                      const glm::vec3& c2, glm::vec3& hit, bool& facesAway) {
    const glm::vec3 e1 = c1 - c0;
    const glm::vec3 e2 = c2 - c0;
    const glm::vec3 normal = glm::cross(e1, e2);
    float det = glm::dot(ray.direction, normal);
    float sign;
    if (det > PARALLEL_EPSILON) {
        sign = 1.0f; // the ray meets the back of the face
    } else if (det < -PARALLEL_EPSILON) {
        sign = -1.0f;
        det = -det;
    } else {
        return false;
    }
    // Barycentric coordinates and distance, all scaled by det so no division is needed until the
    // hit is certain.
    const glm::vec3 s = ray.origin - c0;
    const float a = sign * glm::dot(ray.direction, glm::cross(s, e2));
    if (a < 0.0f) return false;
    const float b = sign * glm::dot(ray.direction, glm::cross(e1, s));
    if (b < 0.0f || a + b > det) return false;
    const float t = -sign * glm::dot(normal, s);
    if (t < 0.0f) return false;
    hit = ray.origin + ray.direction * (t / det);
    facesAway = sign > 0.0f;
    return true;
}

bool ServerBIHTree::intersects(const eng::Ray& ray, float maxDistanceSquared, bool ignoreFacingAway) const {
    const eng::BIHTreeData& data = *m_tree;
    const std::vector<eng::BIHNode>& nodes = data.getNodes();
    const std::vector<eng::BIHLeaf>& leaves = data.getLeaves();
    if (leaves.empty()) return false;

    const glm::vec3& origin = ray.origin;
    // A zero component gives an infinite reciprocal; the comparisons below stay well defined
    // (a NaN split distance simply visits both children).
    const glm::vec3 inverse(1.0f / ray.direction.x, 1.0f / ray.direction.y, 1.0f / ray.direction.z);

    // The interval is not clipped to the distance limit: the hit test measures the distance.
    std::vector<StackEntry> stack;
    stack.push_back(StackEntry{static_cast<int16_t>(nodes.empty() ? -1 : 0), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity()});
    while (!stack.empty()) {
        const StackEntry entry = stack.back();
        stack.pop_back();
        if (entry.tmin > entry.tmax) continue;
        int16_t reference = entry.reference;
        float tmin = entry.tmin;
        float tmax = entry.tmax;
        bool dropped = false;
        while (reference >= 0) {
            const eng::BIHNode& node = nodes[static_cast<size_t>(reference)];
            const int axis = node.axis;
            float tNear = (node.leftClip - origin[axis]) * inverse[axis];
            float tFar = (node.rightClip - origin[axis]) * inverse[axis];
            int16_t nearChild = node.left;
            int16_t farChild = node.right;
            if (inverse[axis] < 0.0f) {
                std::swap(tNear, tFar);
                std::swap(nearChild, farChild);
            }
            if (tmin > tNear) {
                // The interval starts past the near child.
                if (tFar > tmax) {
                    dropped = true;
                    break;
                }
                tmin = std::max(tmin, tFar);
                reference = farChild;
            } else if (tFar > tmax) {
                tmax = std::min(tmax, tNear);
                reference = nearChild;
            } else {
                stack.push_back(StackEntry{farChild, std::max(tmin, tFar), tmax});
                tmax = std::min(tmax, tNear);
                reference = nearChild;
            }
        }
        if (dropped) continue;

        const eng::BIHLeaf& leaf = leaves[static_cast<size_t>(-reference - 1)];
        for (int32_t position = leaf.first; position <= leaf.last; ++position) {
            glm::vec3 c0, c1, c2;
            // Triangles that repeat a vertex yield no corners and never block.
            if (!data.getTriangle(position, c0, c1, c2)) continue;
            glm::vec3 hit;
            bool facesAway = false;
            if (!intersectTriangle(ray, c0, c1, c2, hit, facesAway)) continue;
            if (ignoreFacingAway && facesAway) continue;
            const glm::vec3 offset = hit - origin;
            if (maxDistanceSquared > glm::dot(offset, offset)) return true;
        }
    }
    return false;
}

} // namespace LevelServer
