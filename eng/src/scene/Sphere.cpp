/*
 * Builds a sphere as rings of vertices stacked along z, closed by one vertex at each pole.
 * Geometry is written first and indices second, because the index code takes the vertex count from
 * the mesh data and assumes the same layout: rings from low to high z, then south pole, then north
 * pole. Changing the sample counts or the radius later goes through the same two steps and reuses
 * the vertex arrays where they fit.
 */
#include <eng/Sphere>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <cmath>
#include <vector>

namespace eng {

using shape::put2;
using shape::put3;

namespace {

// Two z samples are the poles alone. With fewer, the step 2 / (Z - 1) would divide by zero or turn
// negative.
void checkCounts(int zSamples, int radialSamples) {
    shape::requireSamples(zSamples, 2, "sphere z samples", __FILE__, __LINE__);
    shape::requireSamples(radialSamples, 1, "sphere radial samples", __FILE__, __LINE__);
}

// Keeps the buffer data of an attribute and refits its array to the vertex
// count (the same array when the length fits), or makes it when missing.
void refit(Handle<FloatBufferData>& slot, int vertices, int valuesPerTuple) {
    if (!slot) {
        slot = new FloatBufferData(valuesPerTuple == 3 ? createVector3Buffer(vertices) : createVector2Buffer(vertices),
                                   valuesPerTuple);
        return;
    }
    slot->buffer = valuesPerTuple == 3 ? ensureVector3Buffer(slot->buffer, vertices)
                                       : ensureVector2Buffer(slot->buffer, vertices);
}

} // namespace

Sphere::Sphere(const std::string& name, int zSamples, int radialSamples, float radius)
    : Mesh(name), zSamples(zSamples), radialSamples(radialSamples), radius(radius), center(0.0f), textureMode(1),
      viewInside(false) {
    checkCounts(zSamples, radialSamples);
    setGeometryData();
    setIndexData();
}

// The counts are checked before any member is overwritten.
void Sphere::updateGeometry(const glm::vec3& newCenter, int newZSamples, int newRadialSamples, float newRadius) {
    checkCounts(newZSamples, newRadialSamples);
    center = newCenter;
    zSamples = newZSamples;
    radialSamples = newRadialSamples;
    radius = newRadius;
    setGeometryData();
    setIndexData();
}

// Each of the Z - 2 rings takes R + 1 slots and the poles take two more: Z = 5 and R = 8 give 3 *
// 9 + 2 = 29. The product is formed in 64 bits so that large counts reach the check without
// overflowing.
void Sphere::setGeometryData() {
    const int Z = zSamples;
    const int R = radialSamples;
    const int vertexCount =
        shape::checkedCount(int64_t(Z - 2) * (int64_t(R) + 1) + 2, "sphere vertex count", __FILE__, __LINE__);
    MeshData& data = *m_meshData;
    if (!data.vertexBuffer) {
        data.setVertexBuffer(createVector3Buffer(vertexCount));
        data.setNormalBuffer(createVector3Buffer(vertexCount));
        data.setTextureBuffer(createVector2Buffer(vertexCount));
    } else {
        refit(data.vertexBuffer, vertexCount, 3);
        refit(data.normalBuffer, vertexCount, 3);
        if (data.textureCoords.empty()) data.textureCoords.resize(1);
        refit(data.textureCoords[0], vertexCount, 2);
        // refit() swaps arrays without going through setVertexBuffer, so the stored count has to
        // be brought up to date for setIndexData.
        data.updateVertexCount();
    }
    data.indexMode = static_cast<int>(IndexMode::Triangles);
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& normals = *data.normalBuffer->buffer;
    Buffer<float>& texture = *data.textureCoords[0]->buffer;

    const float zFactor = static_cast<float>(2.0 / (Z - 1));
    std::vector<float> cosTable, sinTable;
    shape::ringTables(R, cosTable, sinTable);

    const float r = radius;
    int vertex = 0;
    for (int ring = 1; ring <= Z - 2; ++ring) {
        // Rings are evenly spaced in angle, not in height. For Z = 5 the factor is 0.5, and rings
        // 1 to 3 lie at -45, 0 and 45 degrees.
        const float latitude = (ring * zFactor - 1.0f) * HALF_PI;
        const float zf = fastSin(latitude);
        const float sliceZ = center.z + r * zf;
        // Rounding can push the difference slightly below zero near the poles; fabs keeps the root
        // from becoming NaN.
        const float sliceRadius = std::sqrt(std::fabs(r * r - (r * zf) * (r * zf)));
        // Texture v follows height: 0 at the south pole, 0.5 at the equator and 1 at the north
        // pole.
        const float v = 0.5f * (zf + 1.0f);
        const int first = vertex;
        for (int i = 0; i < R; ++i, ++vertex) {
            const glm::vec3 p(center.x + cosTable[i] * sliceRadius, center.y + sinTable[i] * sliceRadius, sliceZ);
            put3(positions, vertex, p);
            // A sphere of radius 0 keeps zero normals instead of NaN.
            put3(normals, vertex, normalizeSafe(p - center));
            put2(texture, vertex, static_cast<float>(i) / R, v);
        }
        // The ring's extra slot, after the R samples, belongs to the seam where the texture wraps.
        // The increment that follows steps over it.
        shape::closeRing(positions, normals, texture, vertex, first, v);
        ++vertex;
    }
    put3(positions, vertex, glm::vec3(center.x, center.y, center.z - r));
    put3(normals, vertex, glm::vec3(0.0f, 0.0f, -1.0f));
    put2(texture, vertex, 0.5f, 0.0f);
    ++vertex;
    put3(positions, vertex, glm::vec3(center.x, center.y, center.z + r));
    put3(normals, vertex, glm::vec3(0.0f, 0.0f, 1.0f));
    put2(texture, vertex, 0.5f, 1.0f);

    // Arrays already sent to buffer objects are sent again.
    data.vertexBuffer->dirty = true;
    data.textureCoords[0]->dirty = true;
    data.normalBuffer->dirty = true;
}

// Needs the vertex count left by setGeometryData. For Z = 5 and R = 8 there are 2 bands of 16
// triangles and 2 caps of 8, so 48 triangles and 6 * 8 * 3 = 144 indices.
void Sphere::setIndexData() {
    const int Z = zSamples;
    const int R = radialSamples;
    MeshData& data = *m_meshData;
    const int vertexCount = data.getVertexCount();
    const int count = shape::checkedCount(int64_t(6) * R * (Z - 2), "sphere index count", __FILE__, __LINE__);
    data.indexBuffer = new IndexBufferData(count, vertexCount - 1);
    shape::TriangleWriter out(*data.indexBuffer);
    for (int ring = 0; ring <= Z - 4; ++ring) {
        for (int i = 0; i < R; ++i) {
            // The quad between two rings is split in two. With R = 8, a = 0 gives (0, 1, 9) and
            // (1, 10, 9), where 9 starts the next ring.
            const int a = ring * (R + 1) + i;
            out.add(a, a + 1, a + R + 1);
            out.add(a + 1, a + R + 2, a + R + 1);
        }
    }
    // Two latitudes are the poles alone: nothing to fan.
    if (Z < 3) return;
    const int south = vertexCount - 2;
    const int north = vertexCount - 1;
    for (int i = 0; i < R; ++i) out.add(i, south, i + 1);
    // First vertex of the highest ring: (5 - 3) * 9 = 18 in the same example, with the poles at 27
    // and 28. The two caps list their corners in opposite directions so that both face the same
    // side of the surface.
    const int last = (Z - 3) * (R + 1);
    for (int i = 0; i < R; ++i) out.add(last + i, last + i + 1, north);
}

} // namespace eng
