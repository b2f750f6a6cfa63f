/*
 * Builds a tube along the z axis, with optional end caps, whose radius may differ between the
 * ends. It is a stack of rings joined band by band; a closed one has an extra rim ring and a
 * centre vertex at each end. updateGeometry checks the sizes, fits the buffers and fills them,
 * with vertices and indices relying on the same ring order.
 */
#include <eng/Cylinder>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <vector>

namespace eng {

using shape::put2;
using shape::put3;

// When closed, the axisSamples member includes the two cap rims, while the parameter checked in
// the body does not.
Cylinder::Cylinder(const std::string& name, int axisSamples, int radialSamples, float radius, float height,
                   bool closed, bool centered)
    : Mesh(name), axisSamples(closed ? axisSamples + 2 : axisSamples), radialSamples(radialSamples), radius(radius),
      radius2(radius), height(height), closed(closed), inverted(false), centered(centered) {
    // Checked before the two cap rims are added, so that a closed cylinder
    // of one axis sample is refused like an open one.
    shape::requireSamples(axisSamples, 2, "cylinder axis samples", __FILE__, __LINE__);
    updateGeometry();
}

void Cylinder::updateGeometry() {
    shape::requireSamples(axisSamples, closed ? 4 : 2, "cylinder axis samples", __FILE__, __LINE__);
    shape::requireSamples(radialSamples, 1, "cylinder radial samples", __FILE__, __LINE__);
    const int64_t a = axisSamples, r = radialSamples;
    const int vertexCount = shape::checkedCount(a * (r + 1) + (closed ? 2 : 0), "cylinder vertex count", __FILE__,
                                                __LINE__);
    // The end bands of a closed cylinder hold one triangle per segment instead of two, which saves
    // 3r indices at each end. Two axis samples and 4 radial ones, closed, make 4 rings, 22
    // vertices and 72 - 24 = 48 indices.
    const int indexCount = shape::checkedCount(6 * r * (a - 1) - (closed ? 6 * r : 0), "cylinder index count",
                                               __FILE__, __LINE__);
    shape::refitTriangleBuffers(*m_meshData, vertexCount, indexCount);
    setGeometryData();
    setIndexData();
}

void Cylinder::setGeometryData() {
    MeshData& data = *m_meshData;
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    Buffer<float>& normals = *data.normalBuffer->buffer;
    Buffer<float>& texture = *data.textureCoords[0]->buffer;
    const int A = axisSamples;
    const int R = radialSamples;

    const float inverseRadial = 1.0f / R;
    // The cap rims add no height, so a closed cylinder has A - 3 steps between its side rings.
    const float inverseAxisLess = 1.0f / (closed ? A - 3 : A - 1);
    const float inverseAxisLessTexture = 1.0f / (A - 1);
    const float zBottom = centered ? -height / 2.0f : 0.0f;
    const float zTop = centered ? height / 2.0f : height;

    std::vector<float> cosTable, sinTable;
    shape::ringTables(R, cosTable, sinTable);

    int vertex = 0;
    for (int ring = 0; ring < A; ++ring) {
        float axisFraction;
        float texV;
        int cap = 0;
        if (!closed) {
            axisFraction = ring * inverseAxisLess;
            texV = axisFraction;
        } else if (ring == 0) {
            // The rim repeats the position of the neighbouring side ring with a normal along the
            // axis, which keeps the edge sharp. It repeats the texture row too: for A = 4 the
            // rings get v 1/3, 1/3, 2/3, 2/3, and the centres get 0 and 1.
            cap = -1;
            axisFraction = 0.0f;
            texV = inverseAxisLessTexture;
        } else if (ring == A - 1) {
            cap = 1;
            axisFraction = 1.0f;
            texV = 1.0f - inverseAxisLessTexture;
        } else {
            axisFraction = (ring - 1) * inverseAxisLess;
            texV = ring * inverseAxisLessTexture;
        }
        const float z = height * axisFraction + zBottom;
        // The lower end has radius2 and the upper end radius, blended linearly in between.
        const float ringRadius = (radius - radius2) * axisFraction + radius2;
        const int first = vertex;
        for (int i = 0; i < R; ++i, ++vertex) {
            put3(positions, vertex, glm::vec3(cosTable[i] * ringRadius, sinTable[i] * ringRadius, z));
            put3(normals, vertex,
                 cap == 0 ? glm::vec3(cosTable[i], sinTable[i], 0.0f) : glm::vec3(0.0f, 0.0f, float(cap)));
            put2(texture, vertex, i * inverseRadial, texV);
        }
        shape::closeRing(positions, normals, texture, vertex, first, texV);
        ++vertex;
    }
    if (closed) {
        // The bottom centre goes before the top one; setIndexData finds them as the last two
        // vertices.
        put3(positions, vertex, glm::vec3(0.0f, 0.0f, zBottom));
        put3(normals, vertex, glm::vec3(0.0f, 0.0f, -1.0f));
        put2(texture, vertex, 0.5f, 0.0f);
        ++vertex;
        put3(positions, vertex, glm::vec3(0.0f, 0.0f, zTop));
        put3(normals, vertex, glm::vec3(0.0f, 0.0f, 1.0f));
        put2(texture, vertex, 0.5f, 1.0f);
    }
    data.vertexBuffer->dirty = true;
    data.normalBuffer->dirty = true;
}

void Cylinder::setIndexData() {
    MeshData& data = *m_meshData;
    const int A = axisSamples;
    const int R = radialSamples;
    const int vertexCount = data.getVertexCount();
    shape::TriangleWriter out(*data.indexBuffer);
    for (int band = 0; band < A - 1; ++band) {
        for (int r = 0; r < R; ++r) {
            const int i0 = band * (R + 1) + r;
            const int i1 = i0 + 1;
            const int i2 = i0 + R + 1;
            const int i3 = i2 + 1;
            // Bands 0 and A - 2 lie between a rim and a side ring at the same place, so quads
            // there would have no area. A fan to the cap centre takes their place, wound to face
            // outwards.
            if (closed && band == 0) {
                out.add(i0, vertexCount - 2, i1);
            } else if (closed && band == A - 2) {
                out.add(i2, i3, vertexCount - 1);
            } else {
                out.add(i0, i1, i2);
                out.add(i1, i3, i2);
            }
        }
    }
}

} // namespace eng
