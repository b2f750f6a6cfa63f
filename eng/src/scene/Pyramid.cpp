/*
 * Builds a pyramid centred on the origin with its square base facing down. Its five corners are
 * copied into 16 vertices, four for the base and three for each side, so that every face can have
 * its own flat normal and texture coordinates. The constant tables are all indexed by the same
 * vertex numbers and must be changed together.
 */
#include <eng/Pyramid>

#include <eng/BufferData>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <algorithm>

namespace eng {

namespace {

const float S = 0.70710677f;

// Per vertex: the corner it copies (0 to 3 base corners, 4 the apex).
const int CORNER_OF_VERTEX[16] = {0, 1, 2, 3, 3, 2, 4, 2, 1, 4, 1, 0, 4, 0, 3, 4};

// S is the square root of one half, so the slanted normals have unit length.
const float NORMALS[5][3] = {{0, -1, 0}, {0, S, -S}, {S, S, 0}, {0, S, S}, {-S, S, 0}};
// Face of each vertex: the base (0), then back, right, front and left.
const int FACE_OF_VERTEX[16] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};

// The sides share one strip of texture: each base edge takes a quarter of u, and the apex copies
// (6, 9, 12, 15) sit at (0.5, 1).
const float TEXTURE[16][2] = {{1, 0},    {0, 0},   {0, 1},   {1, 1},    {1, 0},   {0.75f, 0},
                              {0.5f, 1}, {0.75f, 0}, {0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {0.25f, 0},
                              {0.5f, 1}, {0.25f, 0}, {0, 0},    {0.5f, 1}};

// Side triples run backwards, such as 6, 5, 4, to be counter-clockwise seen from outside.
const unsigned char INDICES[18] = {3, 2, 1, 3, 1, 0, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13};

} // namespace

Pyramid::Pyramid(const std::string& name, float width, float height) : Mesh(name), height(height), width(width) {
    setVertexData();
    setNormalData();
    setTextureData();
    setIndexData();
}

void Pyramid::setVertexData() {
    const float half = width / 2.0f;
    // Half the height lies below the origin: a height of 4 puts the base at y = -2 and the apex at
    // y = 2.
    const float base = -height / 2.0f;
    const glm::vec3 corners[5] = {glm::vec3(-half, base, half), glm::vec3(half, base, half),
                                  glm::vec3(half, base, -half), glm::vec3(-half, base, -half),
                                  glm::vec3(0.0f, height / 2.0f, 0.0f)};
    Handle<Buffer<float> > positions = createVector3Buffer(16);
    for (int v = 0; v < 16; ++v) shape::put3(*positions, v, corners[CORNER_OF_VERTEX[v]]);
    m_meshData->setVertexBuffer(positions);
}

void Pyramid::setNormalData() {
    Handle<Buffer<float> > normals = createVector3Buffer(16);
    for (int v = 0; v < 16; ++v) {
        const float* n = NORMALS[FACE_OF_VERTEX[v]];
        shape::put3(*normals, v, glm::vec3(n[0], n[1], n[2]));
    }
    m_meshData->setNormalBuffer(normals);
}

void Pyramid::setTextureData() {
    Handle<Buffer<float> > texture = createVector2Buffer(16);
    for (int v = 0; v < 16; ++v) shape::put2(*texture, v, TEXTURE[v][0], TEXTURE[v][1]);
    m_meshData->setTextureBuffer(texture);
}

void Pyramid::setIndexData() {
    Handle<Buffer<unsigned char> > indices = createByteBuffer(18);
    std::copy(INDICES, INDICES + 18, indices->data());
    m_meshData->setIndexBuffer(indices);
    m_meshData->indexMode = static_cast<int>(IndexMode::Triangles);
}

} // namespace eng
