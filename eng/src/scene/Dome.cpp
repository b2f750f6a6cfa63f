/*
 * Builds a half sphere as a triangle mesh: rings of vertices stacked from the base at y = 0 up to
 * a single apex vertex. The constructor checks the sample counts, then fills the vertex buffers
 * and the index buffer. Both steps derive the same layout from planes and radialSamples, with R +
 * 1 vertices per ring and the apex last, so a change to one must be matched in the other.
 */
#include <eng/Dome>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <cmath>
#include <vector>

namespace eng {

using shape::put2;
using shape::put3;

Dome::Dome(const std::string& name, int planes, int radialSamples, float radius)
    : Mesh(name), planes(planes), radialSamples(radialSamples), radius(radius) {
    shape::requireSamples(planes, 2, "dome planes", __FILE__, __LINE__);
    shape::requireSamples(radialSamples, 1, "dome radial samples", __FILE__, __LINE__);
    setGeometryData(glm::vec3(0.0f));
    setIndexData();
}

void Dome::setGeometryData(const glm::vec3& center) {
    const int P = planes;
    const int R = radialSamples;
    // With 3 planes and 4 radial samples this is 2 rings of 5 vertices plus the apex, 11 in all.
    // The 64-bit product keeps large sample counts from overflowing before the check.
    const int vertexCount =
        shape::checkedCount(int64_t(P - 1) * (int64_t(R) + 1) + 1, "dome vertex count", __FILE__, __LINE__);
    MeshData& data = *m_meshData;
    shape::freshTriangleBuffers(data, vertexCount);
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& normals = *data.normalBuffer->buffer;
    Buffer<float>& texture = *data.textureCoords[0]->buffer;

    std::vector<float> cosTable, sinTable;
    shape::ringTables(R, cosTable, sinTable);

    const float r = radius;
    const float inversePlanes = 1.0f / (P - 1);
    int vertex = 0;
    for (int ring = 0; ring <= P - 2; ++ring) {
        const float g = ring * inversePlanes;
        const float y = r * g;
        // Pythagoras gives the ring's radius at height y; fabs keeps a rounding error below zero
        // out of the square root.
        const float ringRadius = std::sqrt(std::fabs(r * r - (r * g) * (r * g)));
        const int first = vertex;
        for (int i = 0; i < R; ++i, ++vertex) {
            const glm::vec3 offset(cosTable[i] * ringRadius, y, sinTable[i] * ringRadius);
            put3(positions, vertex, center + offset);
            put3(normals, vertex, normalizeSafe(offset));
            put2(texture, vertex, static_cast<float>(i) / R, g);
        }
        shape::closeRing(positions, normals, texture, vertex, first, g);
        ++vertex;
    }
    put3(positions, vertex, center + glm::vec3(0.0f, r, 0.0f));
    put3(normals, vertex, glm::vec3(0.0f, 1.0f, 0.0f));
    put2(texture, vertex, 0.5f, 1.0f);
}

void Dome::setIndexData() {
    const int P = planes;
    const int R = radialSamples;
    const int apex = (P - 1) * (R + 1);
    // For 3 planes and 4 samples: 8 triangles between the two rings and 4 at the apex, so 36
    // indices.
    const int count =
        shape::checkedCount(int64_t(3) * R * (2 * int64_t(P) - 3), "dome index count", __FILE__, __LINE__);
    MeshData& data = *m_meshData;
    data.indexBuffer = new IndexBufferData(count, apex);
    shape::TriangleWriter out(*data.indexBuffer);
    for (int ring = 0; ring <= P - 3; ++ring) {
        for (int i = 0; i < R; ++i) {
            // With 4 samples the first quad becomes (0, 5, 1) and (1, 5, 6). The seam vertex at
            // the end of each ring lets a + 1 work without wrapping.
            const int a = ring * (R + 1) + i;
            out.add(a, a + R + 1, a + 1);
            out.add(a + 1, a + R + 1, a + R + 2);
        }
    }
    const int top = (P - 2) * (R + 1);
    for (int i = 0; i < R; ++i) out.add(top + i, apex, top + i + 1);
}

} // namespace eng
