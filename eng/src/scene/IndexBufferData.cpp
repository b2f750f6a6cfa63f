/*
 * Stores mesh indices in the narrowest of three integer widths, moves them into an OpenGL element
 * buffer and issues the indexed draw calls. Data comes from allocate, which picks the width from
 * the largest index, or from setFrom, which takes it from a typed buffer. uploadToVBO then creates
 * or refreshes the GL buffer, guided by the dirty flag and the remembered size. The virtual and
 * wrapped variants store no bytes: they compute each index on request, so strips, fans and loops
 * read as plain lists of triangles or lines.
 */
#include <eng/IndexBufferData>

#include <eng/BufferData>
#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/RendererRecord>
#include <eng/RendererUtil>

#include <algorithm>
#include <cstring>
#include <limits>

#include "BufferDataLogger.h"

namespace eng {

namespace {

int bytesOf(IndexDataType width) {
    switch (width) {
    case IndexDataType::Byte: return 1;
    case IndexDataType::Short: return 2;
    case IndexDataType::Int: return 4;
    case IndexDataType::None: break;
    }
    // Stands for "no width"; it must not reach a size calculation, which is why uploadToVBO
    // returns early for None.
    return -1;
}

// The limits are those of the unsigned types: 255 still fits a byte, 256 needs a short and 65536
// an int.
IndexDataType widthFor(int maxIndex) {
    if (maxIndex < 256) return IndexDataType::Byte;
    if (maxIndex > 65535) return IndexDataType::Int;
    return IndexDataType::Short;
}

void checkIndexMode(int indexMode) {
    if (indexMode < 0 || indexMode > 6) {
        throw IllegalArgumentException(__FILE__, __LINE__, unknownEnumerationValue(indexMode));
    }
}

// Length of the plain list for a mode: a strip of 5 vertices gives 3 triangles and so 9 indices, a
// loop of 4 gives 8. The sum is done in 64 bits so that the limit check sees the true value.
int unrolledCount(int vertexCount, int indexMode) {
    if (vertexCount < 0) {
        throw IllegalArgumentException(__FILE__, __LINE__, formatString("negative vertex count %d", vertexCount));
    }
    checkIndexMode(indexMode);
    const long long n = vertexCount;
    long long count = 0;
    switch (static_cast<IndexMode>(indexMode)) {
    case IndexMode::Triangles:
    case IndexMode::Lines:
    case IndexMode::Points: count = n; break;
    case IndexMode::TriangleStrip:
    case IndexMode::TriangleFan: count = n >= 2 ? 3 * (n - 2) : 0; break;
    case IndexMode::LineStrip: count = n >= 1 ? 2 * (n - 1) : 0; break;
    case IndexMode::LineLoop: count = 2 * n; break;
    }
    if (count > std::numeric_limits<int>::max()) {
        throw IllegalArgumentException(__FILE__, __LINE__, formatString("too many vertices: %d", vertexCount));
    }
    return static_cast<int>(count);
}

// Indices in the unrolled list of P primitives of the mode.
int wrappedCount(const Handle<IndexBufferData>& wrapped, int indexMode) {
    checkIndexMode(indexMode);
    const long long p = primitiveCount(indexMode, static_cast<unsigned>(wrapped->getCount()));
    // Relies on the order of the mode numbers: 0 to 2 are triangle modes, 3 to 5 line modes, 6 is
    // points. A wrapped strip of 5 indices gives 3 * 3 = 9.
    const long long perPrimitive = indexMode <= 2 ? 3 : indexMode <= 5 ? 2 : 1;
    return static_cast<int>(p * perPrimitive);
}

} // namespace

IndexBufferData::IndexBufferData()
    : dirty(false),
      usage(static_cast<int>(BufferUsage::StaticDraw)),
      m_count(0),
      m_width(IndexDataType::None),
      m_maxIndex(-1),
      m_vboId(0),
      m_vboSize(0) {}

IndexBufferData::IndexBufferData(int count, int maxIndex) : IndexBufferData() { allocate(count, maxIndex); }

template <class T>
void IndexBufferData::setFrom(const Handle<Buffer<T> >& indices, IndexDataType width, bool share) {
    const Buffer<T>& source = *indices;
    if (source.limit() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw IllegalArgumentException(__FILE__, __LINE__, "index buffer too long");
    }
    m_width = width;
    m_count = static_cast<int>(source.limit());
    // The values are not scanned, so the limit is simply what the type can hold, capped at
    // INT_MAX: 255, 65535 or 2147483647.
    m_maxIndex = static_cast<int>(std::min<unsigned long long>(std::numeric_limits<T>::max(),
                                                               std::numeric_limits<int>::max()));
    // A source without storage still sets width and count; get and put then throw as for discarded
    // data.
    if (!source.data()) return;
    if (share) {
        // The deleter holds the buffer: the bytes live as long as this data refers to them.
        Handle<Buffer<T> > held = indices;
        m_data = std::shared_ptr<unsigned char[]>(reinterpret_cast<unsigned char*>(held->data()),
                                                  [held](unsigned char*) {});
    } else {
        m_data.reset(new unsigned char[source.limit() * sizeof(T)]);
        if (m_count) std::memcpy(m_data.get(), source.data(), source.limit() * sizeof(T));
    }
}

// Also used by the asset conversion in IndexBufferDataIO.cpp.
template void IndexBufferData::setFrom(const Handle<Buffer<unsigned char> >&, IndexDataType, bool);
template void IndexBufferData::setFrom(const Handle<Buffer<unsigned short> >&, IndexDataType, bool);
template void IndexBufferData::setFrom(const Handle<Buffer<unsigned> >&, IndexDataType, bool);

IndexBufferData::IndexBufferData(const Handle<Buffer<unsigned char> >& indices) : IndexBufferData() {
    setFrom(indices, IndexDataType::Byte, false);
}

IndexBufferData::IndexBufferData(const Handle<Buffer<unsigned short> >& indices) : IndexBufferData() {
    setFrom(indices, IndexDataType::Short, false);
}

IndexBufferData::IndexBufferData(const Handle<Buffer<unsigned> >& indices) : IndexBufferData() {
    setFrom(indices, IndexDataType::Int, false);
}

// Copies the bytes but not the GL buffer. The copy starts with id 0 and makes its own buffer on
// its first upload, so two objects never hand the same id to bufferExpired.
IndexBufferData::IndexBufferData(const IndexBufferData& other)
    : EngObject(),
      dirty(false),
      usage(other.usage),
      m_count(other.m_count),
      m_width(other.m_width),
      m_maxIndex(other.m_maxIndex),
      m_vboId(0),
      m_vboSize(0) {
    if (other.m_data) {
        const std::size_t bytes = static_cast<std::size_t>(m_count) * bytesOf(m_width);
        m_data.reset(new unsigned char[bytes]);
        if (bytes) std::memcpy(m_data.get(), other.m_data.get(), bytes);
    }
}

IndexBufferData::~IndexBufferData() {
    // Id 0 means that no GL buffer was ever made, so there is nothing to give back.
    if (m_vboId != 0) RendererUtil::bufferExpired(m_vboId);
}

// Replaces the storage; old indices are not carried over and the new ones start at 0. The members
// change only after the new array exists, so a failed allocation leaves the object as it was.
void IndexBufferData::allocate(int count, int maxIndex) {
    if (count < 0 || maxIndex < 0) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("invalid index data size: count %d, maxIndex %d", count, maxIndex));
    }
    const IndexDataType width = widthFor(maxIndex);
    const std::size_t bytes = static_cast<std::size_t>(count) * bytesOf(width);
    std::unique_ptr<unsigned char[]> data(new unsigned char[bytes]());
    m_data = std::move(data);
    m_width = width;
    m_count = count;
    m_maxIndex = maxIndex;
}

void IndexBufferData::resize(int count, int maxIndex) {
    allocate(count, maxIndex);
    // Without this an existing GL buffer would be taken as current and uploadToVBO would skip the
    // new contents.
    dirty = true;
}

bool IndexBufferData::hasBuffer() const { return m_data != nullptr; }

Handle<IndexBufferData> IndexBufferData::makeCopy() const { return new IndexBufferData(*this); }

int IndexBufferData::getBytesPerIndex() const { return bytesOf(m_width); }

int IndexBufferData::getCount() const { return m_count; }

unsigned IndexBufferData::getGLType() const {
    switch (m_width) {
    case IndexDataType::Byte: return GL_UNSIGNED_BYTE;
    case IndexDataType::Short: return GL_UNSIGNED_SHORT;
    case IndexDataType::Int: return GL_UNSIGNED_INT;
    case IndexDataType::None: break;
    }
    return GL_BYTE;
}

void IndexBufferData::checkPosition(int i, int count) const {
    if (i < 0 || i >= count) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("index position %d outside [0, %d)", i, count));
    }
}

// A buffer without a width answers -1 for any position, before the range check. Stored 32-bit
// values above INT_MAX do not fit the return type, which is why checkIndices reads the bytes
// itself.
int IndexBufferData::get(int i) const {
    if (m_width == IndexDataType::None) return -1;
    checkPosition(i, m_count);
    if (!m_data) throw IllegalArgumentException(__FILE__, __LINE__, "index data was discarded");
    switch (m_width) {
    case IndexDataType::Byte: return m_data[i];
    case IndexDataType::Short: {
        unsigned short v;
        // The storage is a byte array, so wider values go through memcpy instead of a cast
        // pointer, which avoids alignment and aliasing trouble.
        std::memcpy(&v, m_data.get() + 2 * static_cast<std::size_t>(i), sizeof v);
        return v;
    }
    case IndexDataType::Int: {
        unsigned v;
        std::memcpy(&v, m_data.get() + 4 * static_cast<std::size_t>(i), sizeof v);
        return static_cast<int>(v);
    }
    case IndexDataType::None: break;
    }
    return -1;
}

// Accepts values from 0 to the maximum given at allocation, which can be lower than the width
// allows: with a maximum of 10, a byte buffer rejects 11. It does not set dirty, so a change made
// after an upload reaches GL only once the flag is set.
void IndexBufferData::put(int i, int value) {
    checkPosition(i, m_count);
    if (!m_data) throw IllegalArgumentException(__FILE__, __LINE__, "index data was discarded");
    if (value < 0 || value > m_maxIndex) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("index %d outside [0, %d]", value, m_maxIndex));
    }
    switch (m_width) {
    case IndexDataType::Byte: m_data[i] = static_cast<unsigned char>(value); break;
    case IndexDataType::Short: {
        const unsigned short v = static_cast<unsigned short>(value);
        std::memcpy(m_data.get() + 2 * static_cast<std::size_t>(i), &v, sizeof v);
        break;
    }
    case IndexDataType::Int: {
        const unsigned v = static_cast<unsigned>(value);
        std::memcpy(m_data.get() + 4 * static_cast<std::size_t>(i), &v, sizeof v);
        break;
    }
    case IndexDataType::None: break;
    }
}

// Throws at the first index that a mesh of vertexCount vertices does not have. Buffers without
// width or data pass unchecked.
void IndexBufferData::checkIndices(int vertexCount) const {
    if (m_width == IndexDataType::None || !m_data) return;
    for (int i = 0; i < m_count; ++i) {
        // Read through the width, not get(), so that 32-bit values above
        // INT_MAX are seen as the large numbers they are.
        unsigned long long value = 0;
        switch (m_width) {
        case IndexDataType::Byte: value = m_data[i]; break;
        case IndexDataType::Short: {
            unsigned short v;
            std::memcpy(&v, m_data.get() + 2 * static_cast<std::size_t>(i), sizeof v);
            value = v;
            break;
        }
        case IndexDataType::Int: {
            unsigned v;
            std::memcpy(&v, m_data.get() + 4 * static_cast<std::size_t>(i), sizeof v);
            value = v;
            break;
        }
        case IndexDataType::None: break;
        }
        // The first test catches negative counts, which the unsigned cast would turn into huge
        // limits.
        if (vertexCount <= 0 || value >= static_cast<unsigned long long>(vertexCount)) {
            throw IllegalArgumentException(
                __FILE__, __LINE__,
                formatString("index %u at position %d is not below the vertex count %d", value, i, vertexCount));
        }
    }
}

// Frees only the client copy, or lets go of a shared one. Count and width stay, so
// drawRangeElements can go on using the GL buffer.
void IndexBufferData::discardData() { m_data.reset(); }

// Draws from client memory, so no element array buffer may be bound: GL would read the pointer as
// an offset into it.
void IndexBufferData::drawElements(unsigned mode, int count, int first) const {
    if (count <= 0) return;
    // Subtracting from m_count, once first is known not to be negative, avoids the overflow that
    // first + count could cause.
    if (first < 0 || count > m_count - first || !m_data) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("cannot draw %d indices from %d of %d", count, first, m_count));
    }
    gl().drawElements(mode, count, getGLType(), m_data.get() + static_cast<std::size_t>(first) * bytesOf(m_width));
}

// Draws from the bound element buffer and therefore works after discardData. The caller must have
// bound this object's buffer.
void IndexBufferData::drawRangeElements(unsigned mode, int count, int first) const {
    if (count <= 0) return;
    if (first < 0 || count > m_count - first) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("cannot draw %d indices from %d of %d", count, first, m_count));
    }
    // GL expects a byte offset here: starting at index 6 of a short buffer gives 12.
    const std::size_t offset = static_cast<std::size_t>(first) * bytesOf(m_width);
    gl().drawElements(mode, count, getGLType(), reinterpret_cast<const void*>(offset));
}

void IndexBufferData::bindNew(RendererRecord& record) {
    GLuint id = 0;
    gl().genBuffers(1, &id);
    m_vboId = id;
    // Done before the fields below are set, so that the record ends up holding the new binding.
    record.forgetBufferBindings();
    gl().bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_vboId);
    record.elementArrayBuffer = static_cast<int>(m_vboId);
    record.elementArrayBufferKnown = true;
}

// Returns the GL buffer id, or 0 if there is no width, and sends data only when needed. A clean
// buffer returns at once without being bound, so the caller cannot count on the binding.
unsigned IndexBufferData::uploadToVBO(RendererRecord& record) {
    // Index data is part of the buffer-data family and logs under its indexBufferDataLogger.
    Logger& indexBufferDataLogger = bufferDataLogger();
    if (m_width == IndexDataType::None) return 0;
    const std::size_t bytes = static_cast<std::size_t>(m_count) * bytesOf(m_width);
    if (m_vboId != 0 && !dirty) return m_vboId;

    // The GL buffer is reused as long as the data fits. With 36 short indices it has 72 bytes;
    // shrinking to 30 indices rewrites 60 of them, while growing to 48 needs 96 bytes and a new
    // buffer. m_vboSize keeps the allocated size, not the size last written.
    if (m_vboId == 0 || bytes > m_vboSize) {
        const bool first = m_vboId == 0;
        // The old id has to be handed over before bindNew overwrites m_vboId, or it would be lost.
        if (!first) RendererUtil::bufferExpired(m_vboId);
        bindNew(record);
        m_vboSize = bytes;
        if (first) {
            ENG_LOG_TRACE(indexBufferDataLogger, "%p: allocated element VBO id %u for %u bytes", this, m_vboId, bytes);
        } else {
            ENG_LOG_TRACE(indexBufferDataLogger, "%p: re-allocated element VBO id %u for %u bytes", this, m_vboId, bytes);
        }
        gl().bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), m_data.get(), glBufferUsage(usage));
    } else {
        record.bindElementArrayBuffer(m_vboId);
        if (m_data) {
            gl().bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_data.get());
        } else {
            ENG_LOG_WARN(indexBufferDataLogger, "%p: element VBO id %u marked dirty after its data was discarded", this, m_vboId);
        }
    }
    // Cleared even after the warning, so the same stale mark is not reported on each upload.
    dirty = false;
    return m_vboId;
}

// Computes indices for vertices drawn in order, without a stored index list. The width stays None,
// so uploadToVBO returns 0 and there are no bytes to draw from.
VirtualIndexBuffer::VirtualIndexBuffer(int vertexCount, int indexMode)
    : VirtualIndexBuffer(vertexCount, indexMode, unrolledCount(vertexCount, indexMode)) {}

VirtualIndexBuffer::VirtualIndexBuffer(int vertexCount, int indexMode, int count)
    : IndexBufferData(), m_vertexCount(vertexCount), m_indexMode(indexMode) {
    checkIndexMode(indexMode);
    m_count = count;
}

// Maps a position in the plain list to a vertex number; callers check the range first. t and c,
// the triangle and its corner, matter only for strips and fans.
int VirtualIndexBuffer::unrolled(int i) const {
    const int t = i / 3;
    const int c = i % 3;
    switch (static_cast<IndexMode>(m_indexMode)) {
    case IndexMode::Triangles:
    case IndexMode::Lines:
    case IndexMode::Points: return i;
    case IndexMode::TriangleStrip:
        // Odd triangles swap their first two corners to keep the winding.
        if (t % 2 == 0) return t + c;
        // Positions 3 to 5 of a strip give (2, 1, 3).
        return c == 0 ? t + 1 : c == 1 ? t : t + 2;
    // Every triangle starts at vertex 0: positions 3 to 5 give (0, 2, 3).
    case IndexMode::TriangleFan: return c == 0 ? 0 : t + c;
    // Inner vertices appear twice: 0, 1, 1, 2, 2, 3.
    case IndexMode::LineStrip: return (i + 1) / 2;
    // The last position closes the loop: 3 vertices give 0, 1, 1, 2, 2, 0.
    case IndexMode::LineLoop: return i == m_count - 1 ? 0 : (i + 1) / 2;
    }
    throw IllegalArgumentException(__FILE__, __LINE__, unknownEnumerationValue(m_indexMode));
}

int VirtualIndexBuffer::get(int i) const {
    checkPosition(i, m_count);
    return unrolled(i);
}

// Unrolls an existing index list, which must not be null. The indices are checked against
// vertexCount once, here; the handle is shared, so later changes to the wrapped buffer show
// through but are not checked again, and the count stays as computed.
WrappedIndexBuffer::WrappedIndexBuffer(const Handle<IndexBufferData>& wrapped, int vertexCount, int indexMode)
    : VirtualIndexBuffer(vertexCount, indexMode, wrappedCount(wrapped, indexMode)), m_wrapped(wrapped) {
    wrapped->checkIndices(vertexCount);
}

WrappedIndexBuffer::~WrappedIndexBuffer() { m_wrapped = nullptr; }

int WrappedIndexBuffer::get(int i) const {
    checkPosition(i, m_count);
    // Two lookups: unrolled gives a position in the wrapped list, and that entry is the vertex.
    // For a strip holding 7, 8, 9, 10, position 3 maps to entry 2 and returns 9.
    return m_wrapped->get(unrolled(i));
}

} // namespace eng
