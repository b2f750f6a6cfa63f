/*
 * Builds the triangle mesh of a box given by centre, axes and half-lengths. updateGeometry
 * recomputes the corners and rewrites positions and normals on each call, while texture
 * coordinates and indices are created once and then kept. Call it again after changing the centre,
 * axes or extent.
 */
#include <eng/OrientedBox>

#include <eng/BufferData>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <algorithm>

namespace eng {

namespace {

// Corners of the faces on the +Z, +Y, -Y, -Z, -X and +X sides.
const int ORIENTED_FACE_CORNERS[6][4] = {{0, 1, 5, 3}, {0, 3, 6, 2}, {5, 1, 4, 7}, {6, 7, 4, 2}, {3, 5, 7, 6}, {1, 4, 2, 0}};

} // namespace

// The first geometry is built with zero extent, so all vertices coincide at the origin until the
// box is given a size and updateGeometry runs again.
OrientedBox::OrientedBox(const std::string& name)
    : Mesh(name), center(0.0f), xAxis(1.0f, 0.0f, 0.0f), yAxis(0.0f, 1.0f, 0.0f), zAxis(0.0f, 0.0f, 1.0f),
      extent(0.0f), textureCorners{{1, 1}, {1, 0}, {0, 0}, {0, 1}}, cornersValid(false) {
    std::fill(corners, corners + 8, glm::vec3(0.0f));
    updateGeometry();
}

// The numbering must match ORIENTED_FACE_CORNERS; changing one without the other would attach
// faces to the wrong corners.
void OrientedBox::computeCorners() {
    const glm::vec3 x = xAxis * extent.x;
    const glm::vec3 y = yAxis * extent.y;
    const glm::vec3 z = zAxis * extent.z;
    corners[0] = center + x + y + z;
    corners[1] = center + x - y + z;
    corners[2] = center + x + y - z;
    corners[3] = center - x + y + z;
    corners[4] = center + x - y - z;
    corners[5] = center - x - y + z;
    corners[6] = center - x + y - z;
    corners[7] = center - x - y - z;
    cornersValid = true;
}

void OrientedBox::updateGeometry() {
    MeshData& data = *m_meshData;
    computeCorners();
    // Six faces with four vertices each: a corner is shared by three faces with different normals,
    // so it is stored three times. Existing buffers are refilled in place.
    if (!data.vertexBuffer) data.setVertexBuffer(createVector3Buffer(24));
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    for (int face = 0; face < 6; ++face) {
        for (int k = 0; k < 4; ++k) shape::put3(positions, 4 * face + k, corners[ORIENTED_FACE_CORNERS[face][k]]);
    }
    // Marks the refilled buffer as changed, as is done for the normals below.
    data.vertexBuffer->dirty = true;

    if (!data.normalBuffer) data.setNormalBuffer(createVector3Buffer(24));
    Buffer<float>& normals = *data.normalBuffer->buffer;
    const glm::vec3 faceNormals[6] = {zAxis, yAxis, -yAxis, -zAxis, -xAxis, xAxis};
    for (int face = 0; face < 6; ++face) {
        for (int k = 0; k < 4; ++k) shape::put3(normals, 4 * face + k, faceNormals[face]);
    }
    data.normalBuffer->dirty = true;

    // An existing texture set is left alone, so later changes to textureCorners don't reach it.
    if (data.textureCoords.empty() || !data.textureCoords[0]) {
        Handle<Buffer<float> > texture = createVector2Buffer(24);
        for (int face = 0; face < 6; ++face) {
            for (int k = 0; k < 4; ++k) shape::put2(*texture, 4 * face + k, textureCorners[k][0], textureCorners[k][1]);
        }
        data.setTextureBuffer(texture);
    }

    if (!data.indexBuffer) {
        Handle<Buffer<unsigned char> > indices = createByteBuffer(36);
        unsigned char* out = indices->data();
        for (int face = 0; face < 6; ++face) {
            const int b = 4 * face;
            // Two triangles share the diagonal between the face's second and fourth vertices. Face
            // 1 starts at vertex 4 and gives 4, 5, 7 and 5, 6, 7. The highest index is 23, so a
            // byte is enough.
            const int triangles[6] = {b, b + 1, b + 3, b + 1, b + 2, b + 3};
            for (int i : triangles) *out++ = static_cast<unsigned char>(i);
        }
        data.setIndexBuffer(indices);
        data.indexMode = static_cast<int>(IndexMode::Triangles);
    }
}

} // namespace eng
