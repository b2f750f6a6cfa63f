/*
 * Builds an axis-aligned box from 24 vertices and 12 triangles, four vertices per face because
 * faces that meet at a corner differ in normal. The constructor fills positions, normals, texture
 * coordinates and indices in turn, and they agree through one numbering: face f owns vertices 4f
 * to 4f + 3. Positions are rewritten on each call, while the other three are made once and kept,
 * since they do not depend on centre or extents.
 */
#include <eng/Box>

#include <eng/BufferData>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <algorithm>

namespace eng {

namespace {

// Corners of each face, in the order back, right, front, left, top, bottom.
const int BOX_FACE_CORNERS[6][4] = {{0, 1, 2, 3}, {1, 4, 6, 2}, {4, 5, 7, 6}, {5, 0, 3, 7}, {2, 6, 7, 3}, {0, 5, 4, 1}};
// Rows follow the face order of BOX_FACE_CORNERS, so reordering one table alone would give faces
// the wrong normals.
const float FACE_NORMALS[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

} // namespace

Box::Box(const std::string& name, const glm::vec3& center, float xExtent, float yExtent, float zExtent)
    : Mesh(name), xExtent(xExtent), yExtent(yExtent), zExtent(zExtent), center(center) {
    setVertexData();
    setNormalData();
    setTextureData();
    setIndexData();
}

// Extents are half lengths: centre 0 and xExtent 1 span x from -1 to 1. BOX_FACE_CORNERS indexes
// this exact corner order.
std::array<glm::vec3, 8> Box::computeVertices() const {
    const float x = xExtent, y = yExtent, z = zExtent;
    return {{center + glm::vec3(-x, -y, -z), center + glm::vec3(x, -y, -z), center + glm::vec3(x, y, -z),
             center + glm::vec3(-x, y, -z), center + glm::vec3(x, -y, z), center + glm::vec3(-x, -y, z),
             center + glm::vec3(x, y, z), center + glm::vec3(-x, y, z)}};
}

void Box::setVertexData() {
    MeshData& data = *m_meshData;
    // A buffer that is already there is overwritten in place, so it must have room for 24
    // vertices.
    if (!data.vertexBuffer) data.setVertexBuffer(createVector3Buffer(24));
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    const std::array<glm::vec3, 8> corners = computeVertices();
    for (int face = 0; face < 6; ++face) {
        for (int k = 0; k < 4; ++k) shape::put3(positions, 4 * face + k, corners[BOX_FACE_CORNERS[face][k]]);
    }
    data.vertexBuffer->dirty = true;
}

void Box::setNormalData() {
    MeshData& data = *m_meshData;
    if (data.normalBuffer) return;
    Handle<Buffer<float> > normals = createVector3Buffer(24);
    for (int face = 0; face < 6; ++face) {
        const float* n = FACE_NORMALS[face];
        for (int k = 0; k < 4; ++k) shape::put3(*normals, 4 * face + k, glm::vec3(n[0], n[1], n[2]));
    }
    data.setNormalBuffer(normals);
}

void Box::setTextureData() {
    MeshData& data = *m_meshData;
    if (!data.textureCoords.empty() && data.textureCoords[0]) return;
    Handle<Buffer<float> > texture = createVector2Buffer(24);
    for (int face = 0; face < 6; ++face) {
        shape::put2(*texture, 4 * face, 1, 0);
        shape::put2(*texture, 4 * face + 1, 0, 0);
        shape::put2(*texture, 4 * face + 2, 0, 1);
        shape::put2(*texture, 4 * face + 3, 1, 1);
    }
    data.setTextureBuffer(texture);
}

void Box::setIndexData() {
    MeshData& data = *m_meshData;
    if (data.indexBuffer) return;
    Handle<Buffer<unsigned char> > indices = createByteBuffer(36);
    unsigned char* out = indices->data();
    for (int face = 0; face < 6; ++face) {
        // Both triangles run counterclockwise seen from outside: the back face takes corners 2, 1,
        // 0, whose winding points to -z like its normal. The highest index is 4 * 5 + 3 = 23,
        // which fits a byte.
        const unsigned char b = static_cast<unsigned char>(4 * face);
        const unsigned char triangles[6] = {static_cast<unsigned char>(b + 2), static_cast<unsigned char>(b + 1), b,
                                            static_cast<unsigned char>(b + 3), static_cast<unsigned char>(b + 2), b};
        out = std::copy(triangles, triangles + 6, out);
    }
    data.setIndexBuffer(indices);
    data.indexMode = static_cast<int>(IndexMode::Triangles);
}

} // namespace eng
