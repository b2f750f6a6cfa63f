/*
 * Builds a box whose six faces each carry a raised plate with bevelled edges. Every face owns
 * eight vertices starting at 8 * f: four inner corners, then the four plate corners in the same
 * order. The position, texture and index steps all rely on this numbering.
 */
#include <eng/RoundedBox>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

namespace eng {

namespace {

struct Face {
    int axis;    // the axis of the face's normal
    float sign;  // which way the normal points along it
    float corners[4][3]; // signs of the four inner corners
};

// Bottom, front, right, back, left, top.
const Face FACES[6] = {
    {1, -1, {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
    {2, 1, {{1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {0, 1, {{1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}}},
    {2, -1, {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
    {0, -1, {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}}},
    {1, 1, {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
};

const float BEVEL_WIDTH = 0.05f;
const float BEVEL_HEIGHT = 0.02f;

} // namespace

// The bevel height is taken off first so that the plates end up at outerExtent. An outer extent of
// 1 gives an inner extent of 0.98, and the plate rises 0.02 back to 1.
RoundedBox::RoundedBox(const std::string& name, const glm::vec3& outerExtent)
    : Mesh(name), extent(outerExtent - glm::vec3(BEVEL_HEIGHT)), bevelWidth(BEVEL_WIDTH), bevelHeight(BEVEL_HEIGHT) {
    setVertexAndNormalData();
    setTextureData();
    setIndexData();
}

void RoundedBox::setVertexAndNormalData() {
    MeshData& data = *m_meshData;
    // The old position buffer is passed in so that its storage can be reused when the data is
    // built again.
    data.setVertexBuffer(
        ensureVector3Buffer(data.vertexBuffer ? data.vertexBuffer->buffer : Handle<Buffer<float> >(), 48));
    Handle<Buffer<float> > normals = createVector3Buffer(48);
    data.setNormalBuffer(normals);
    Buffer<float>& positions = *data.vertexBuffer->buffer;
    for (int f = 0; f < 6; ++f) {
        const Face& face = FACES[f];
        for (int k = 0; k < 4; ++k) {
            const glm::vec3 signs(face.corners[k][0], face.corners[k][1], face.corners[k][2]);
            // Three faces meet at each inner corner and compute the same point for it, so their
            // bevels join without gaps.
            const glm::vec3 inner = signs * extent;
            // The plate is raised along the normal axis and inset on the two others.
            glm::vec3 plate = extent - bevelWidth;
            plate[face.axis] = extent[face.axis] + bevelHeight[face.axis];
            plate *= signs;
            shape::put3(positions, 8 * f + k, inner);
            shape::put3(positions, 8 * f + 4 + k, plate);
            // Normals point away from the box's centre, not straight out of the face. The copies
            // of an inner corner thus get equal normals, and the shading flows round the edges.
            shape::put3(*normals, 8 * f + k, normalizeSafe(inner));
            shape::put3(*normals, 8 * f + 4 + k, normalizeSafe(plate));
        }
    }
    // The buffer may be a reused one, whose new contents would otherwise not be sent again.
    data.vertexBuffer->dirty = true;
}

void RoundedBox::setTextureData() {
    MeshData& data = *m_meshData;
    if (!data.textureCoords.empty() && data.textureCoords[0]) return;
    Handle<Buffer<float> > texture = createVector2Buffer(48);
    // The plate's inset as a fraction of the whole side. With an outer extent of 1 it is 0.05 *
    // 0.5 / 1 = 0.025, so the plate covers 0.025 to 0.975 of the texture.
    const glm::vec3 a = bevelWidth * 0.5f / (bevelHeight + extent);
    for (int f = 0; f < 6; ++f) {
        float p, q;
        switch (FACES[f].axis) {
        case 1: p = a.x, q = a.z; break; // bottom and top
        case 2: p = a.x, q = a.y; break; // front and back
        default: p = a.z, q = a.y; break; // right and left
        }
        const int b = 8 * f;
        shape::put2(*texture, b, 1, 0);
        shape::put2(*texture, b + 1, 0, 0);
        shape::put2(*texture, b + 2, 1, 1);
        shape::put2(*texture, b + 3, 0, 1);
        shape::put2(*texture, b + 4, 1 - p, q);
        shape::put2(*texture, b + 5, p, q);
        shape::put2(*texture, b + 6, 1 - p, 1 - q);
        shape::put2(*texture, b + 7, p, 1 - q);
    }
    data.setTextureBuffer(texture);
}

void RoundedBox::setIndexData() {
    MeshData& data = *m_meshData;
    // The indices do not depend on the box's size, so existing ones are kept.
    if (data.indexBuffer) return;
    // Six faces of ten triangles make 180 indices, and 47 is the highest of the 48 vertices.
    data.indexBuffer = new IndexBufferData(180, 47);
    data.indexMode = static_cast<int>(IndexMode::Triangles);
    shape::TriangleWriter out(*data.indexBuffer);
    // The corners are stored as two rows, so the walk round the rim goes 0, 1, 3, 2.
    for (int f = 0; f < 6; ++f) {
        const int b = 8 * f;
        // Four bevel strips, then the plate.
        out.add(b, b + 4, b + 1);
        out.add(b + 1, b + 4, b + 5);
        out.add(b + 1, b + 5, b + 3);
        out.add(b + 3, b + 5, b + 7);
        out.add(b + 3, b + 7, b + 2);
        out.add(b + 2, b + 7, b + 6);
        out.add(b + 2, b + 6, b);
        out.add(b, b + 6, b + 4);
        out.add(b + 4, b + 6, b + 5);
        out.add(b + 5, b + 6, b + 7);
    }
}

} // namespace eng
