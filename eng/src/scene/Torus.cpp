/*
 * Builds a torus mesh as a closed grid of circleSamples + 1 rings by radialSamples + 1 vertices,
 * with two triangles for each grid cell. The constructor checks both sample counts, fills the
 * vertex buffers and then the indices, in that order because the index step reads the vertex count
 * from the mesh data. Both steps rely on a row length of R + 1, so a change of layout in one must
 * be matched in the other.
 */
#include <eng/Torus>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

namespace eng {

using shape::put2;
using shape::put3;

Torus::Torus(const std::string& name, int circleSamples, int radialSamples, float tubeRadius, float centerRadius)
    : Mesh(name), circleSamples(circleSamples), radialSamples(radialSamples), tubeRadius(tubeRadius),
      centerRadius(centerRadius) {
    shape::requireSamples(circleSamples, 1, "torus circle samples", __FILE__, __LINE__);
    shape::requireSamples(radialSamples, 1, "torus radial samples", __FILE__, __LINE__);
    setGeometryData();
    setIndexData();
}

void Torus::setGeometryData() {
    const int C = circleSamples;
    const int R = radialSamples;
    // Widened to 64 bits before multiplying, so that the check sees the true product. C = 3 and R
    // = 4 give 4 * 5 = 20 vertices.
    const int vertexCount =
        shape::checkedCount((int64_t(C) + 1) * (int64_t(R) + 1), "torus vertex count", __FILE__, __LINE__);
    MeshData& data = *m_meshData;
    shape::freshTriangleBuffers(data, vertexCount);
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& normals = *data.normalBuffer->buffer;
    Buffer<float>& texture = *data.textureCoords[0]->buffer;

    const float inverseC = 1.0f / C;
    const float inverseR = 1.0f / R;
    int vertex = 0;
    for (int j = 0; j < C; ++j) {
        const float phi = TWO_PI * (j * inverseC);
        // Left unnormalised: off the quadrant angles the tube's centre lies a
        // little off the big circle, as the fast sine and cosine place it.
        const glm::vec3 axis(fastCos(phi), fastSin(phi), 0.0f);
        const glm::vec3 middle = centerRadius * axis;
        const float v = j * inverseC;
        const int first = vertex;
        for (int i = 0; i < R; ++i, ++vertex) {
            const float theta = TWO_PI * (i * inverseR);
            const float c = fastCos(theta);
            const glm::vec3 n = normalizeSafe(glm::vec3(c * axis.x, c * axis.y, fastSin(theta)));
            put3(normals, vertex, n);
            put3(positions, vertex, middle + tubeRadius * n);
            put2(texture, vertex, static_cast<float>(i) / R, v);
        }
        // The ring's extra slot, R + 1 in all, is filled from its first vertex.
        shape::closeRing(positions, normals, texture, vertex, first, v);
        ++vertex;
    }
    // The last circle closes the ring over the first.
    for (int i = 0; i <= R; ++i, ++vertex) {
        // Copied, not computed at a full turn, so that both sides of the seam coincide exactly.
        put3(positions, vertex, shape::get3(positions, i));
        put3(normals, vertex, shape::get3(normals, i));
        put2(texture, vertex, texture[2 * i], 1.0f);
    }
}

void Torus::setIndexData() {
    const int C = circleSamples;
    const int R = radialSamples;
    MeshData& data = *m_meshData;
    const int count = shape::checkedCount(int64_t(6) * C * R, "torus index count", __FILE__, __LINE__);
    data.indexBuffer = new IndexBufferData(count, data.getVertexCount() - 1);
    shape::TriangleWriter out(*data.indexBuffer);
    for (int j = 0; j < C; ++j) {
        for (int i = 0; i < R; ++i) {
            // With R = 4, j = 1 and i = 2, a is 7 and the triangles are 7, 12, 8 and 8, 12, 13.
            const int a = j * (R + 1) + i;
            out.add(a, a + R + 1, a + 1);
            out.add(a + 1, a + R + 1, a + R + 2);
        }
    }
}

} // namespace eng
