// A collision tree over merged level geometry, answering one question for line-of-sight tests: does
// a ray hit a triangle closer than a given distance. The tree and its buffers never change after
// construction, and a query keeps its traversal state on its own stack, so any number of threads
// may query one tree at once.
#ifndef LEVELSERVER_LEVELSCENE_SERVERBIHTREE_H
#define LEVELSERVER_LEVELSCENE_SERVERBIHTREE_H

#include <eng/Handle>

#include <glm/fwd.hpp>

namespace eng {
template <class T>
class Buffer;
class BIHTreeData;
class FloatBufferData;
class IndexBufferData;
class Ray;
} // namespace eng

namespace LevelServer {

class ServerBIHTree : public virtual eng::EngObject {
public:
    // Three floats per vertex; three 16-bit indices per triangle. The vertex buffer is kept, the
    // indices are copied. Empty handles throw (IllegalArgumentException for the vertices,
    // NullHandleException for the indices).
    ServerBIHTree(const eng::Handle<eng::Buffer<float> >& vertices,
                  const eng::Handle<eng::Buffer<unsigned short> >& indices);
    ~ServerBIHTree() override;

    ServerBIHTree(const ServerBIHTree&) = delete;
    ServerBIHTree& operator=(const ServerBIHTree&) = delete;

    // True when the ray (unit direction) hits a triangle at a point whose squared distance from
    // the origin is strictly below maxDistanceSquared. Hits behind the origin never count; with
    // ignoreFacingAway, triangles whose normal (c1 - c0) x (c2 - c0) points along the ray are
    // invisible. Stops at the first such hit, so it says whether something blocks, not what is
    // nearest. Never fails.
    bool intersects(const eng::Ray& ray, float maxDistanceSquared, bool ignoreFacingAway) const;

    // Ray against one triangle, both faces. On a hit stores the point and whether the triangle
    // faces away from the ray (direction . normal > 0); outputs are untouched otherwise. A ray in
    // the triangle's plane, or one whose hit lies behind the origin, misses.
    static bool intersectTriangle(const eng::Ray& ray, const glm::vec3& c0, const glm::vec3& c1, const glm::vec3& c2,
                                  glm::vec3& hit, bool& facesAway);

    const eng::Handle<eng::BIHTreeData>& getTree() const { return m_tree; }
    // The merged positions and indices the tree was built over.
    const eng::Handle<eng::FloatBufferData>& getVertexData() const { return m_vertices; }
    const eng::Handle<eng::IndexBufferData>& getIndexData() const { return m_indices; }

private:
    eng::Handle<eng::FloatBufferData> m_vertices;
    eng::Handle<eng::IndexBufferData> m_indices;
    eng::Handle<eng::BIHTreeData> m_tree;
};

} // namespace LevelServer

#endif
