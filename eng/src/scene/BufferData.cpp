/*
 * Creates the client-side buffers that hold vertex data and keeps a float buffer in step with its
 * OpenGL buffer object. The factory functions pass their counts through one check before
 * allocating. A FloatBufferData then ties a buffer to a tuple size, and updateVBO uploads it when
 * no buffer object exists yet or the dirty flag is set. Whoever changes the values must set that
 * flag, or the old contents stay in use.
 */
#include <eng/BufferData>

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/Logger>
#include <eng/RendererRecord>

#include "BufferDataLogger.h"

static eng::Logger theBufferDataLogger("com.corvane.eng.BufferData", __FILE__);

namespace eng {

Logger& bufferDataLogger() { return theBufferDataLogger; }

namespace {

// Refuses a negative count before the cast, which would otherwise turn -1 into the largest
// std::size_t.
std::size_t checkedCount(long long count) {
    if (count < 0) {
        throw IllegalArgumentException(__FILE__, __LINE__, formatString("negative element count %d", count));
    }
    return static_cast<std::size_t>(count);
}

} // namespace

unsigned glBufferUsage(int usage) {
    switch (static_cast<BufferUsage>(usage)) {
    case BufferUsage::StreamDraw: return GL_STREAM_DRAW;
    case BufferUsage::DynamicDraw: return GL_DYNAMIC_DRAW;
    default: return GL_STATIC_DRAW;
    }
}

std::string unknownEnumerationValue(int value) { return formatString("unknown enumeration value: %d", value); }

// Counts are multiplied in 64 bits, so a tuple count too large for memory
// fails in the allocation instead of wrapping to a short buffer.
Handle<Buffer<float> > createFloatBuffer(int count) { return new Buffer<float>(checkedCount(count)); }
Handle<Buffer<float> > createVector2Buffer(int vertices) { return new Buffer<float>(checkedCount(2LL * vertices)); }
Handle<Buffer<float> > createVector3Buffer(int vertices) { return new Buffer<float>(checkedCount(3LL * vertices)); }
Handle<Buffer<float> > createVector4Buffer(int vertices) { return new Buffer<float>(checkedCount(4LL * vertices)); }
Handle<Buffer<unsigned short> > createShortBuffer(int count) { return new Buffer<unsigned short>(checkedCount(count)); }
Handle<Buffer<unsigned char> > createByteBuffer(int count) { return new Buffer<unsigned char>(checkedCount(count)); }

// Returns the same buffer, old contents included, when its limit is exactly three floats per
// vertex: 24 vertices need a limit of 72. A larger buffer is not reused, so the limit of the
// result matches the vertex count.
Handle<Buffer<float> > ensureVector3Buffer(const Handle<Buffer<float> >& existing, int vertices) {
    if (existing && existing->limit() == checkedCount(3LL * vertices)) return existing;
    return createVector3Buffer(vertices);
}

Handle<Buffer<float> > ensureVector2Buffer(const Handle<Buffer<float> >& existing, int vertices) {
    if (existing && existing->limit() == checkedCount(2LL * vertices)) return existing;
    return createVector2Buffer(vertices);
}

namespace {

// Accepts 1 to 255. Zero would make getTupleCount divide by zero, and 256 would wrap to 0 in the
// std::uint8_t.
std::uint8_t checkedValuesPerTuple(int valuesPerTuple) {
    if (valuesPerTuple <= 0) {
        throw IllegalArgumentException(__FILE__, __LINE__, "valuesPerTuple must be greater than 1.");
    }
    if (valuesPerTuple > 255) {
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("valuesPerTuple must be at most 255, not %d.", valuesPerTuple));
    }
    return static_cast<std::uint8_t>(valuesPerTuple);
}

} // namespace

// The handle is stored without copying the values, so changes made through the caller's handle
// show up here too.
FloatBufferData::FloatBufferData(const Handle<Buffer<float> >& values, int valuesPerTuple) : m_valuesPerTuple(0) {
    if (!values) throw IllegalArgumentException(__FILE__, __LINE__, "Buffer can not be 0!");
    m_valuesPerTuple = checkedValuesPerTuple(valuesPerTuple);
    buffer = values;
}

FloatBufferData::FloatBufferData(int floatCount, int valuesPerTuple) : m_valuesPerTuple(0) {
    Handle<Buffer<float> > values = createFloatBuffer(floatCount);
    m_valuesPerTuple = checkedValuesPerTuple(valuesPerTuple);
    buffer = values;
}

// Counts whole tuples up to the limit, not the capacity; a limit of 7 with 3 values per tuple
// gives 2.
int FloatBufferData::getTupleCount() const { return static_cast<int>(buffer->limit() / m_valuesPerTuple); }

// Carries over the tuple size and the usage. The buffer object id is not handed on, since two
// owners of one id would overwrite each other's data.
Handle<FloatBufferData> FloatBufferData::makeCopy() const {
    Handle<FloatBufferData> copy(new FloatBufferData(copyBuffer(*buffer), m_valuesPerTuple));
    copy->usage = usage;
    return copy;
}

void FloatBufferData::bindAndRecord(RendererRecord& record) {
    // Another binder may have moved either binding since the record was
    // written; bind unconditionally and start the record afresh.
    record.forgetBufferBindings();
    gl().bindBuffer(GL_ARRAY_BUFFER, m_vboId);
    record.arrayBuffer = static_cast<int>(m_vboId);
    record.arrayBufferKnown = true;
}

// Storage is sized by capacity, but a refresh sends only the values up to the limit. With a
// capacity of 72 floats and a limit of 36, the first call allocates 288 bytes and a later dirty
// one sends 144 into the same object.
unsigned FloatBufferData::updateVBO(RendererRecord& record) {
    const Buffer<float>& values = *buffer;
    const std::size_t needed = values.capacity() * sizeof(float);
    if (m_vboId != 0 && !dirty) return m_vboId;

    if (m_vboId == 0 || needed > m_vboSize) {
        const bool first = m_vboId == 0;
        // The buffer object is too small for the grown buffer, so its id is reported as expired
        // before m_vboId is overwritten, the last moment it is known here.
        if (!first) RendererUtil::bufferExpired(m_vboId);
        GLuint id = 0;
        gl().genBuffers(1, &id);
        m_vboId = id;
        m_vboSize = needed;
        if (first) {
            ENG_LOG_TRACE(theBufferDataLogger, "%p: allocated VBO id %u for %u bytes", this, m_vboId, needed);
        } else {
            ENG_LOG_TRACE(theBufferDataLogger, "%p: re-allocated VBO id %u", this, m_vboId);
        }
        bindAndRecord(record);
        // The usage hint is read only when storage is allocated; a refresh leaves the earlier hint
        // in force.
        gl().bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(needed), values.data(), glBufferUsage(usage));
    } else {
        const std::size_t bytes = values.limit() * sizeof(float);
        ENG_LOG_TRACE(theBufferDataLogger, "%p: refreshing buffer data for VBO id %u (%u/%u) %u tuples", this, m_vboId, bytes,
                      needed, getTupleCount());
        bindAndRecord(record);
        // A buffer whose client copy was discarded has nothing to send; the
        // object keeps what it was last given.
        if (values.data()) {
            gl().bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), values.data());
        } else {
            ENG_LOG_WARN(theBufferDataLogger, "%p: VBO id %u marked dirty after its data was discarded", this, m_vboId);
        }
    }
    // Cleared on the discarded-data path as well, so the warning appears once per marking and not
    // on every call.
    dirty = false;
    return m_vboId;
}

} // namespace eng
