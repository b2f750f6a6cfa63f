// Helpers shared by the procedural shapes: refusing sample counts that would
// divide by zero, keeping vertex and index counts within what the buffers
// address, sizing the buffers, writing tuples into float arrays and closing
// the seams of rings.
#ifndef ENG_SRC_SHAPESUPPORT_H
#define ENG_SRC_SHAPESUPPORT_H

#include <eng/Buffer>
#include <eng/BufferData>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Format>
#include <eng/GraphicsTypes>
#include <eng/IndexBufferData>
#include <eng/MeshData>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace eng {
namespace shape {

// Sample counts come from content definitions; a count below the shape's
// minimum would divide by zero while the rings are laid out.
inline void requireSamples(int value, int minimum, const char* what, const char* sourceFile, int line) {
    if (value < minimum)
        throw IllegalArgumentException(sourceFile, line,
                                       formatString("%s must be at least %d, not %d", what, minimum, value));
}

// A vertex or index count computed in 64 bits, refused when four floats per
// element would no longer be addressable with a signed 32-bit count.
inline int checkedCount(int64_t count, const char* what, const char* sourceFile, int line) {
    if (count < 0 || count > INT32_MAX / 4)
        throw IllegalArgumentException(sourceFile, line,
                                       formatString("%s of %lld is too large for a mesh", what,
                                                    static_cast<long long>(count)));
    return static_cast<int>(count);
}

inline void put3(Buffer<float>& buffer, int index, const glm::vec3& v) {
    float* out = buffer.data() + 3 * static_cast<size_t>(index);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline glm::vec3 get3(const Buffer<float>& buffer, int index) {
    const float* in = buffer.data() + 3 * static_cast<size_t>(index);
    return glm::vec3(in[0], in[1], in[2]);
}

inline void put2(Buffer<float>& buffer, int index, float u, float v) {
    float* out = buffer.data() + 2 * static_cast<size_t>(index);
    out[0] = u;
    out[1] = v;
}

// The mesh's index data when it already holds `count` indices that may reach
// maxIndex; otherwise new index data of that size becomes the mesh's.
inline IndexBufferData& reuseIndices(MeshData& data, int count, int maxIndex) {
    if (!data.indexBuffer || data.indexBuffer->getCount() != count || data.indexBuffer->getMaxIndex() < maxIndex ||
        !data.indexBuffer->hasBuffer())
        data.indexBuffer = new IndexBufferData(count, maxIndex);
    else
        data.indexBuffer->dirty = true;
    return *data.indexBuffer;
}

// New position, normal and texture buffers of vertexCount each become the
// mesh's, drawn as indexed triangles.
inline void freshTriangleBuffers(MeshData& data, int vertexCount) {
    data.setVertexBuffer(createVector3Buffer(vertexCount));
    data.setNormalBuffer(createVector3Buffer(vertexCount));
    data.setTextureBuffer(createVector2Buffer(vertexCount));
    data.indexMode = static_cast<int>(IndexMode::Triangles);
}

// As freshTriangleBuffers for a mesh built again in place: the position and
// normal storage and the index data are kept where they still fit.
inline void refitTriangleBuffers(MeshData& data, int vertexCount, int indexCount) {
    data.setVertexBuffer(
        ensureVector3Buffer(data.vertexBuffer ? data.vertexBuffer->buffer : Handle<Buffer<float> >(), vertexCount));
    data.setNormalBuffer(
        ensureVector3Buffer(data.normalBuffer ? data.normalBuffer->buffer : Handle<Buffer<float> >(), vertexCount));
    data.setTextureBuffer(createVector2Buffer(vertexCount));
    reuseIndices(data, indexCount, vertexCount - 1);
    data.indexMode = static_cast<int>(IndexMode::Triangles);
}

// The fast cosines and sines of `samples` angles evenly round the circle from
// 0, with the first repeated at index `samples` for the ring's seam.
inline void ringTables(int samples, std::vector<float>& cosTable, std::vector<float>& sinTable) {
    cosTable.assign(samples + 1, 0.0f);
    sinTable.assign(samples + 1, 0.0f);
    const float step = TWO_PI * (1.0f / samples);
    for (int i = 0; i < samples; ++i) {
        cosTable[i] = fastCos(i * step);
        sinTable[i] = fastSin(i * step);
    }
    cosTable[samples] = cosTable[0];
    sinTable[samples] = sinTable[0];
}

// Closes a ring of vertices around an axis: the vertex at `seam` repeats the
// ring's first vertex with the texture's u at 1, so that the texture wraps
// once instead of running back across the last face.
inline void closeRing(Buffer<float>& positions, Buffer<float>& normals, Buffer<float>& texture, int seam, int first,
                      float v) {
    put3(positions, seam, get3(positions, first));
    put3(normals, seam, get3(normals, first));
    put2(texture, seam, 1.0f, v);
}

// Writes triangles as consecutive index triples.
class TriangleWriter {
public:
    explicit TriangleWriter(IndexBufferData& indices) : m_indices(indices), m_next(0) {}
    void add(int a, int b, int c) {
        m_indices.put(m_next++, a);
        m_indices.put(m_next++, b);
        m_indices.put(m_next++, c);
    }
    int written() const { return m_next; }

private:
    IndexBufferData& m_indices;
    int m_next;
};

} // namespace shape
} // namespace eng

#endif
