// The steps of collision munging, for the builds in Munge.cpp and their tests; other code uses
// Munge.h.
#ifndef LEVELSERVER_LEVELSCENE_MUNGEDATA_H
#define LEVELSERVER_LEVELSCENE_MUNGEDATA_H

#include <eng/Buffer>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {
class Mesh;
class Spatial;
} // namespace eng

namespace LevelServer {

// One mesh's triangles in world coordinates, with equal positions merged.
class MungeData : public virtual eng::EngObject {
public:
    // Throws eng::Exception "unsupported index mode: cannot munge" unless the mesh data is a plain
    // triangle list, and eng::IllegalArgumentException for an index outside the vertices. Mesh
    // data without a vertex array gives no vertices and no indices.
    explicit MungeData(const eng::Handle<eng::Mesh>& mesh);

    // Writes the vertices at vertexCursor (in floats) and the indices, rebased past the vertices
    // already there, at indexCursor; both cursors advance. Throws eng::Exception "resulting index
    // is too large" for a rebased index above 65,535, after the vertices and the indices before it
    // were written. The buffers must have room.
    void appendTo(eng::Buffer<float>& vertexBuffer, size_t& vertexCursor, eng::Buffer<unsigned short>& indexBuffer,
                  size_t& indexCursor) const;

    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices; // three per triangle, each below vertices.size()
};

// Appends one MungeData per mesh under the spatial, depth first in child order.
void gatherMeshes(std::vector<eng::Handle<MungeData> >& list, const eng::Handle<eng::Spatial>& spatial);

// Merges vertices of exactly equal position (positions holding NaN equal nothing): each keeps the
// index of its first occurrence, a later duplicate is dropped and its place filled from the end, so
// survivors do not keep their order. Indices are rewritten to match.
void weldVertices(std::vector<glm::vec3>& vertices, std::vector<uint32_t>& indices);
// The same over merged buffers: three floats per vertex within the float buffer's limit, which is
// lowered by 3 for each vertex removed.
void weldVertices(eng::Buffer<float>& vertices, eng::Buffer<unsigned short>& indices);

} // namespace LevelServer

#endif
