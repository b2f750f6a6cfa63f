// Reading back what a procedural shape wrote: positions, normals, texture
// coordinates and index triples, and a winding check over its triangles.
#ifndef THQ_TESTS_ENG_SHAPEFIXTURES_H
#define THQ_TESTS_ENG_SHAPEFIXTURES_H

#include <eng/Mesh>
#include <eng/MeshData>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <vector>

namespace shapetest {

inline glm::vec3 tuple3(const eng::Handle<eng::FloatBufferData>& data, int i) {
    const float* p = data->buffer->data() + 3 * i;
    return glm::vec3(p[0], p[1], p[2]);
}

inline glm::vec3 position(const eng::Mesh& mesh, int i) { return tuple3(mesh.getMeshData()->vertexBuffer, i); }
inline glm::vec3 normal(const eng::Mesh& mesh, int i) { return tuple3(mesh.getMeshData()->normalBuffer, i); }
inline glm::vec2 texture(const eng::Mesh& mesh, int i) {
    const float* p = mesh.getMeshData()->textureCoords[0]->buffer->data() + 2 * i;
    return glm::vec2(p[0], p[1]);
}

inline std::vector<int> indices(const eng::Mesh& mesh) {
    const eng::IndexBufferData& data = *mesh.getMeshData()->indexBuffer;
    std::vector<int> out;
    for (int i = 0; i < data.getCount(); ++i) out.push_back(data.get(i));
    return out;
}

inline std::array<int, 3> triangle(const eng::Mesh& mesh, int t) {
    const eng::IndexBufferData& data = *mesh.getMeshData()->indexBuffer;
    return {{data.get(3 * t), data.get(3 * t + 1), data.get(3 * t + 2)}};
}

inline int triangleCount(const eng::Mesh& mesh) { return mesh.getMeshData()->indexBuffer->getCount() / 3; }

// Triangles whose winding is clockwise seen from outside a solid centred on
// `center` (their face normal points towards the centre).
inline std::vector<int> inwardTriangles(const eng::Mesh& mesh, const glm::vec3& center = glm::vec3(0.0f)) {
    std::vector<int> bad;
    for (int t = 0; t < triangleCount(mesh); ++t) {
        const std::array<int, 3> v = triangle(mesh, t);
        const glm::vec3 a = position(mesh, v[0]), b = position(mesh, v[1]), c = position(mesh, v[2]);
        const glm::vec3 faceNormal = glm::cross(b - a, c - a);
        if (glm::dot(faceNormal, (a + b + c) / 3.0f - center) <= 0.0f) bad.push_back(t);
    }
    return bad;
}

} // namespace shapetest

#endif
