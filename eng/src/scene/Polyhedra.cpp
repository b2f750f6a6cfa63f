/*
 * Builds three regular solids centred on the origin as indexed triangle meshes whose vertices lie
 * on a sphere of the given radius. The base constructor only allocates the buffers. Each derived
 * constructor then runs the fill steps itself, because they call the overridden writePositions and
 * triangles, which a base constructor could not reach. Positions must be written first, since the
 * normals and texture coordinates are computed from them.
 */
#include <eng/Polyhedra>

#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/MeshData>

#include "ShapeSupport.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

const float INV_PI = 0.31830987f;

// Index triples, counter-clockwise seen from outside. The first four triangles meet at vertex 4
// (+z), the last four at vertex 5 (-z).
const unsigned char OCTAHEDRON_TRIANGLES[] = {4, 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0,
                                              5, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3};

const unsigned char ICOSAHEDRON_TRIANGLES[] = {0, 8, 4,  0, 5, 10, 2, 4, 9,  2, 11, 5, 1, 6, 8,  1, 10, 7,
                                               3, 9, 6,  3, 7, 11, 0, 10, 8, 1, 8, 10, 2, 9, 11, 3, 11, 9,
                                               4, 2, 0,  5, 0, 2,  6, 1, 3,  7, 3, 1,  8, 6, 4,  9, 4, 6,
                                               10, 5, 7, 11, 7, 5};

// Each pentagon is a fan of three triangles: the first three triples cover the face 0, 8, 9, 4,
// 16. Twelve faces give 36 triangles and 108 indices.
const unsigned char DODECAHEDRON_TRIANGLES[] = {
    0,  8,  9,  0,  9,  4,  0,  4,  16, 0,  12, 13, 0,  13, 1,  0,  1,  8,  0,  16, 17, 0,  17, 2,  0,  2,  12,
    8,  1,  18, 8,  18, 5,  8,  5,  9,  12, 2,  10, 12, 10, 3,  12, 3,  13, 16, 4,  14, 16, 14, 6,  16, 6,  17,
    9,  5,  15, 9,  15, 14, 9,  14, 4,  6,  11, 10, 6,  10, 2,  6,  2,  17, 3,  19, 18, 3,  18, 1,  3,  1,  13,
    7,  15, 5,  7,  5,  18, 7,  18, 19, 7,  11, 6,  7,  6,  14, 7,  14, 15, 7,  19, 3,  7,  3,  10, 7,  10, 11};

// A point's place in the list becomes its vertex number, which the triangle tables refer to, so
// reordering a list breaks its table.
void putAll(Buffer<float>& positions, std::initializer_list<glm::vec3> points) {
    int i = 0;
    for (const glm::vec3& p : points) shape::put3(positions, i++, p);
}

} // namespace

// vertexCount must equal the number of points the derived class writes, because putAll does not
// check the buffer's size.
RegularSolid::RegularSolid(const std::string& name, float radius, int vertexCount) : Mesh(name), radius(radius) {
    m_meshData->setVertexBuffer(createVector3Buffer(vertexCount));
    m_meshData->setNormalBuffer(createVector3Buffer(vertexCount));
    m_meshData->setTextureBuffer(createVector2Buffer(vertexCount));
}

void RegularSolid::setVertexData() { writePositions(*m_meshData->vertexBuffer->buffer); }

// With the centre at the origin, a vertex's own direction is its outward normal. Faces share
// vertices, so shading runs smoothly over the edges.
void RegularSolid::setNormalData() {
    const Buffer<float>& positions = *m_meshData->vertexBuffer->buffer;
    Buffer<float>& normals = *m_meshData->normalBuffer->buffer;
    const int count = m_meshData->getVertexCount();
    for (int v = 0; v < count; ++v) shape::put3(normals, v, normalizeSafe(shape::get3(positions, v)));
}

// Spherical mapping: u is the longitude around z, v the angle down from +z, both scaled to 0 to 1.
// The octahedron's vertex (r, 0, 0) has longitude 0 and angle pi/2, which gives (0.5, 0.5); (0, r,
// 0) gives (0.75, 0.5).
void RegularSolid::setTextureData() {
    const Buffer<float>& positions = *m_meshData->vertexBuffer->buffer;
    Buffer<float>& texture = *m_meshData->textureCoords[0]->buffer;
    const int count = m_meshData->getVertexCount();
    const float r = radius;
    for (int v = 0; v < count; ++v) {
        const glm::vec3 p = shape::get3(positions, v);
        // At the poles x and y are 0 and the longitude means nothing, so u takes the middle value.
        const float u = r > std::fabs(p.z) ? (std::atan2(p.y, p.x) * INV_PI + 1.0f) * 0.5f : 0.5f;
        // Clamped so that rounding (or a radius of 0) cannot leave acos's domain.
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, p.z / r));
        shape::put2(texture, v, u, std::acos(cosine) * INV_PI);
    }
}

// One byte per index is enough, as the largest index in the tables is 19. It also lets sizeof in
// the triangles methods serve as the index count.
void RegularSolid::setIndexData() {
    int count = 0;
    const unsigned char* table = triangles(count);
    Handle<Buffer<unsigned char> > indices = createByteBuffer(count);
    std::copy(table, table + count, indices->data());
    m_meshData->setIndexBuffer(indices);
    m_meshData->indexMode = static_cast<int>(IndexMode::Triangles);
}

Octahedron::Octahedron(const std::string& name, float radius) : RegularSolid(name, radius, 6) {
    setVertexData();
    setNormalData();
    setTextureData();
    setIndexData();
}

void Octahedron::writePositions(Buffer<float>& positions) const {
    const float r = radius;
    putAll(positions, {glm::vec3(r, 0, 0), glm::vec3(-r, 0, 0), glm::vec3(0, r, 0), glm::vec3(0, -r, 0),
                       glm::vec3(0, 0, r), glm::vec3(0, 0, -r)});
}

const unsigned char* Octahedron::triangles(int& indexCount) const {
    indexCount = sizeof(OCTAHEDRON_TRIANGLES);
    return OCTAHEDRON_TRIANGLES;
}

Icosahedron::Icosahedron(const std::string& name, float radius) : RegularSolid(name, radius, 12) {
    setVertexData();
    setNormalData();
    setTextureData();
    setIndexData();
}

void Icosahedron::writePositions(Buffer<float>& positions) const {
    // g is the golden ratio, about 1.618, and k scales (g, 1) to unit length. For radius 1, a is
    // about 0.851 and b about 0.526, and a * a + b * b = 1 puts the vertices on the sphere.
    const float g = (std::sqrt(5.0f) + 1.0f) * 0.5f;
    const float k = 1.0f / std::sqrt(1.0f + g * g);
    const float a = g * k * radius;
    const float b = k * radius;
    putAll(positions, {glm::vec3(a, b, 0), glm::vec3(-a, b, 0), glm::vec3(a, -b, 0), glm::vec3(-a, -b, 0),
                       glm::vec3(b, 0, a), glm::vec3(b, 0, -a), glm::vec3(-b, 0, a), glm::vec3(-b, 0, -a),
                       glm::vec3(0, a, b), glm::vec3(0, -a, b), glm::vec3(0, a, -b), glm::vec3(0, -a, -b)});
}

const unsigned char* Icosahedron::triangles(int& indexCount) const {
    indexCount = sizeof(ICOSAHEDRON_TRIANGLES);
    return ICOSAHEDRON_TRIANGLES;
}

Dodecahedron::Dodecahedron(const std::string& name, float radius) : RegularSolid(name, radius, 20) {
    setVertexData();
    setNormalData();
    setTextureData();
    setIndexData();
}

void Dodecahedron::writePositions(Buffer<float>& positions) const {
    // The eight (a, a, a) points are a cube's corners, with 3 * a * a = radius squared. The other
    // twelve use b and c, about 0.357 and 0.934 for radius 1, whose squares also add up to 1.
    const float a = radius / std::sqrt(3.0f);
    const float b = static_cast<float>(std::sqrt((3.0 - std::sqrt(5.0)) / 6.0) * radius);
    const float c = static_cast<float>(std::sqrt((3.0 + std::sqrt(5.0)) / 6.0) * radius);
    putAll(positions,
           {glm::vec3(a, a, a),   glm::vec3(a, a, -a),  glm::vec3(a, -a, a),  glm::vec3(a, -a, -a),
            glm::vec3(-a, a, a),  glm::vec3(-a, a, -a), glm::vec3(-a, -a, a), glm::vec3(-a, -a, -a),
            glm::vec3(b, c, 0),   glm::vec3(-b, c, 0),  glm::vec3(b, -c, 0),  glm::vec3(-b, -c, 0),
            glm::vec3(c, 0, b),   glm::vec3(c, 0, -b),  glm::vec3(-c, 0, b),  glm::vec3(-c, 0, -b),
            glm::vec3(0, b, c),   glm::vec3(0, -b, c),  glm::vec3(0, b, -c),  glm::vec3(0, -b, -c)});
}

const unsigned char* Dodecahedron::triangles(int& indexCount) const {
    indexCount = sizeof(DODECAHEDRON_TRIANGLES);
    return DODECAHEDRON_TRIANGLES;
}

} // namespace eng
