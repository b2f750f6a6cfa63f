/*
 * Builds a capsule along the y axis: a straight tube of the given height with a half sphere on
 * each end. Vertices run from the top pole through rings of radialSamples + 1 down to the bottom
 * pole, and the index code depends on that order. updateGeometry checks the samples, fits the
 * buffers and then fills both parts, so it must run after a change of dimensions.
 */
#include <eng/Capsule>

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

// Each half sphere gives sphereSamples rings, including the one where it meets the tube, and the
// tube adds axisSamples - 1 between them.
int ringCount(int axisSamples, int sphereSamples) { return axisSamples + 2 * sphereSamples - 1; }

} // namespace

Capsule::Capsule(const std::string& name, int axisSamples, int radialSamples, int sphereSamples, float radius,
                 float height)
    : Mesh(name), axisSamples(axisSamples), radialSamples(radialSamples), sphereSamples(sphereSamples),
      radius(radius), height(height) {
    updateGeometry();
}

void Capsule::updateGeometry() {
    shape::requireSamples(axisSamples, 1, "capsule axis samples", __FILE__, __LINE__);
    shape::requireSamples(sphereSamples, 1, "capsule sphere samples", __FILE__, __LINE__);
    shape::requireSamples(radialSamples, 1, "capsule radial samples", __FILE__, __LINE__);
    // Worked out in 64 bits so that checkedCount sees the true size before it becomes an int. With
    // 1 axis, 2 sphere and 4 radial samples there are 4 rings, 22 vertices and 96 indices.
    const int64_t rings = int64_t(axisSamples) + 2 * int64_t(sphereSamples) - 1;
    const int64_t R = radialSamples;
    const int vertexCount = shape::checkedCount(rings * (R + 1) + 2, "capsule vertex count", __FILE__, __LINE__);
    const int indexCount = shape::checkedCount(6 * R * rings, "capsule index count", __FILE__, __LINE__);
    shape::refitTriangleBuffers(*m_meshData, vertexCount, indexCount);
    setGeometryData();
    setIndexData();
}

void Capsule::setGeometryData() {
    MeshData& data = *m_meshData;
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& normals = *data.normalBuffer->buffer;
    Buffer<float>& texture = *data.textureCoords[0]->buffer;
    const int A = axisSamples;
    const int S = sphereSamples;
    const int R = radialSamples;
    const float r = radius;
    const float h = height;
    const float half = 0.5f * h;
    const float length = h + 2.0f * r;

    std::vector<float> cosTable(R + 1), sinTable(R + 1);
    const float step = TWO_PI * (1.0f / R);
    for (int j = 0; j < R; ++j) {
        const float angle = j * step;
        cosTable[j] = static_cast<float>(std::cos(static_cast<double>(angle)));
        sinTable[j] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    // Copied rather than computed, so both ends of the seam share one position exactly. Two
    // vertices are needed there because u is 1 at one and 0 at the other.
    cosTable[R] = cosTable[0];
    sinTable[R] = sinTable[0];

    put3(positions, 0, glm::vec3(0.0f, r + half, 0.0f));
    put3(normals, 0, glm::vec3(0.0f, 1.0f, 0.0f));
    put2(texture, 0, 1.0f, 1.0f);
    int vertex = 1;

    // One ring: ringRadius around the axis at height y; normalY is the
    // normal's y before normalising (0 on the straight part).
    auto ring = [&](float ringRadius, float y, float v, float normalY) {
        for (int j = 0; j <= R; ++j, ++vertex) {
            const glm::vec3 p(cosTable[j] * ringRadius, y, sinTable[j] * ringRadius);
            put3(positions, vertex, p);
            put3(normals, vertex, normalizeSafe(glm::vec3(p.x, normalY, p.z)));
            put2(texture, vertex, 1.0f - static_cast<float>(j) / R, v);
        }
    };
    const float inverseS = 1.0f / S;
    for (int k = 0; k < S; ++k) {
        const float c = r * (1.0f - (k + 1) * inverseS);
        // Rounding can push the difference just below zero, where the square root would be NaN;
        // hence the fabs. The v value is the height above the bottom pole divided by the full
        // length: radius 1 and height 2 give 3 / 4 at the upper joint.
        ring(std::sqrt(std::fabs(r * r - c * c)), c + half, (c + h + r) / length, c);
    }
    // Starts at 1 because the upper half sphere has already placed the ring at i = 0; the lower
    // one places the ring at i = A.
    for (int i = 1; i < A; ++i) {
        const float c = half - i * h / A;
        ring(r, c, (c + half + r) / length, 0.0f);
    }
    for (int k = 0; k < S; ++k) {
        const float c = k * (r / S);
        ring(std::sqrt(std::fabs(r * r - c * c)), -c - half, (r - c) / length, -c);
    }

    put3(positions, vertex, glm::vec3(0.0f, -r - half, 0.0f));
    put3(normals, vertex, glm::vec3(0.0f, -1.0f, 0.0f));
    put2(texture, vertex, 0.0f, 0.0f);
    data.vertexBuffer->dirty = true;
    data.normalBuffer->dirty = true;
}

void Capsule::setIndexData() {
    MeshData& data = *m_meshData;
    const int R = radialSamples;
    const int rings = ringCount(axisSamples, sphereSamples);
    const int bottom = data.getVertexCount() - 1;
    shape::TriangleWriter out(*data.indexBuffer);
    for (int j = 0; j < R; ++j) out.add(j + 2, j + 1, 0);
    for (int k = 0; k < rings - 1; ++k) {
        for (int j = 0; j < R; ++j) {
            // Skips the top pole, then whole rings. With R = 4, the second ring starts at 6 and
            // its first triangles are (6, 7, 11) and (7, 12, 11), counterclockwise from outside.
            const int a = 1 + k * (R + 1) + j;
            out.add(a, a + 1, a + R + 1);
            out.add(a + 1, a + R + 2, a + R + 1);
        }
    }
    const int last = 1 + (rings - 1) * (R + 1);
    for (int j = 0; j < R; ++j) out.add(last + j, last + j + 1, bottom);
}

} // namespace eng
