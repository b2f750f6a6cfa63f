/*
 * Holds values for shader uniforms and vertex attributes on the CPU and sends them to GL. A scalar
 * or vector setter that matches the uniform's type stores directly; otherwise the values pass
 * through convertInts or convertFloats, which call the setter that does match. The stored form
 * marks the uniform dirty only if something changed, and upload sends it and clears the mark. An
 * attribute is either a constant or a float array, and bind sets up whichever applies.
 */
#include <eng/ShaderUniform>

#include <eng/BufferData>
#include <eng/GL>
#include <eng/RenderContext>

#include <cmath>
#include <limits>

namespace eng {

namespace {

std::string cutAtBracket(const std::string& name) { return name.substr(0, name.find('[')); }

// Truncation towards zero; NaN gives 0 and values beyond the int range stop
// at its ends rather than overflow.
int32_t truncate(float x) {
    // Tested first, since ordered comparisons with NaN are false and the cast at the end would be
    // undefined.
    if (std::isnan(x)) return 0;
    // As a float, 2147483647 rounds to 2147483648; the largest float below that is 2147483520,
    // which the cast can hold.
    if (x >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

} // namespace

// Bools share the int types because glUniform*i sets them too, and the listed samplers are one
// type, as each takes a texture unit number. A type not listed becomes None, which the converters
// ignore and upload does not send.
int32_t uniformTypeFromGL(unsigned glType) {
    switch (glType) {
    case GL_INT:
    case GL_BOOL:
        return UniformType::Int;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return UniformType::Int2;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return UniformType::Int3;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return UniformType::Int4;
    case GL_FLOAT:
        return UniformType::Float;
    case GL_FLOAT_VEC2:
        return UniformType::Float2;
    case GL_FLOAT_VEC3:
        return UniformType::Float3;
    case GL_FLOAT_VEC4:
        return UniformType::Float4;
    case GL_FLOAT_MAT2:
        return UniformType::Matrix2;
    case GL_FLOAT_MAT3:
        return UniformType::Matrix3;
    case GL_FLOAT_MAT4:
        return UniformType::Matrix4;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
        return UniformType::Sampler;
    default:
        return UniformType::None;
    }
}

UniformValue::UniformValue(const std::string& name, int32_t type)
    : name(cutAtBracket(name)), dirty(false), type(type), isArray(false) {
    // Clean and zero agrees with GL, which sets a uniform without an initialiser to zero at link.
    // Zero bits read as 0.0f too, so one loop serves both forms.
    for (Word& w : value) w.i = 0;
}

// Leaving the array form always counts as a change: GL holds the array's
// values, not the stored ones.
void UniformValue::storeFloats(const float* values, int count) {
    bool differs = isArray;
    for (int i = 0; i < count && !differs; ++i) differs = !(value[i].f == values[i]);
    isArray = false;
    if (!differs) return;
    for (int i = 0; i < count; ++i) value[i].f = values[i];
    dirty = true;
}

void UniformValue::storeInts(const int32_t* values, int count) {
    bool differs = isArray;
    for (int i = 0; i < count && !differs; ++i) differs = value[i].i != values[i];
    isArray = false;
    if (!differs) return;
    for (int i = 0; i < count; ++i) value[i].i = values[i];
    dirty = true;
}

void UniformValue::set1i(int32_t a) {
    if (type == UniformType::Int || type == UniformType::Sampler) {
        storeInts(&a, 1);
    } else {
        convertInts(a, 0, 0, 0);
    }
}

void UniformValue::set2i(int32_t a, int32_t b) {
    if (type != UniformType::Int2) return convertInts(a, b, 0, 0);
    const int32_t v[] = {a, b};
    storeInts(v, 2);
}

void UniformValue::set3i(int32_t a, int32_t b, int32_t c) {
    if (type != UniformType::Int3) return convertInts(a, b, c, 0);
    const int32_t v[] = {a, b, c};
    storeInts(v, 3);
}

void UniformValue::set4i(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (type != UniformType::Int4) return convertInts(a, b, c, d);
    const int32_t v[] = {a, b, c, d};
    storeInts(v, 4);
}

void UniformValue::set1f(float x) {
    if (type != UniformType::Float) return convertFloats(x, 0.0f, 0.0f, 0.0f);
    storeFloats(&x, 1);
}

void UniformValue::set2f(float x, float y) {
    if (type != UniformType::Float2) return convertFloats(x, y, 0.0f, 0.0f);
    const float v[] = {x, y};
    storeFloats(v, 2);
}

void UniformValue::set3f(float x, float y, float z) {
    if (type != UniformType::Float3) return convertFloats(x, y, z, 0.0f);
    const float v[] = {x, y, z};
    storeFloats(v, 3);
}

void UniformValue::set4f(float x, float y, float z, float w) {
    if (type != UniformType::Float4) return convertFloats(x, y, z, w);
    const float v[] = {x, y, z, w};
    storeFloats(v, 4);
}

// The address &m[0][0] starts a run of contiguous columns, the column-major order GL expects. The
// matrix setters do not look at the type, so the caller has to know it.
void UniformValue::setMatrix2(const glm::mat2& m) { storeFloats(&m[0][0], 4); }

void UniformValue::setMatrix3(const glm::mat3& m) { storeFloats(&m[0][0], 9); }

void UniformValue::setMatrix4(const glm::mat4& m) { storeFloats(&m[0][0], 16); }

// Not compared with the old contents, so each call marks the uniform dirty. Two matrices fill 32
// floats, and upload gets its count back as 32 / 16 = 2.
void UniformValue::setMatrix4Array(const std::vector<glm::mat4>& list) {
    isArray = true;
    matrices.resize(list.size() * 16);
    for (std::size_t k = 0; k < list.size(); ++k) {
        const float* m = &list[k][0][0];
        for (int i = 0; i < 16; ++i) matrices[k * 16 + i] = m[i];
    }
    dirty = true;
}

// Calls the setter that fits the type, whose own check then passes, so setters and converters do
// not call each other in a loop. set1i(3) on a Float4 uniform goes through convertFloats(3, 0, 0,
// 0) to set4f(3, 0, 0, 0); set2i(1, 2) on an Int keeps only the 1.
void UniformValue::convertInts(int32_t a, int32_t b, int32_t c, int32_t d) {
    // A float holds every integer only up to 2^24: 16777217 turns into 16777216. Integer types
    // avoid this by using a to d.
    const float x = static_cast<float>(a), y = static_cast<float>(b), z = static_cast<float>(c),
                w = static_cast<float>(d);
    switch (type) {
    case UniformType::Int:
    case UniformType::Sampler:
        return set1i(a);
    case UniformType::Int2:
        return set2i(a, b);
    case UniformType::Int3:
        return set3i(a, b, c);
    case UniformType::Int4:
        return set4i(a, b, c, d);
    case UniformType::Float:
    case UniformType::Float2:
    case UniformType::Float3:
    case UniformType::Float4:
    case UniformType::Matrix2:
    case UniformType::Matrix3:
    case UniformType::Matrix4:
        return convertFloats(x, y, z, w);
    default:
        return;
    }
}

// Extra components are dropped and fractions cut: set2f(2.9, -1.5) on an Int2 stores 2 and -1.
void UniformValue::convertFloats(float x, float y, float z, float w) {
    switch (type) {
    case UniformType::Int:
    case UniformType::Sampler:
        return set1i(truncate(x));
    case UniformType::Int2:
        return set2i(truncate(x), truncate(y));
    case UniformType::Int3:
        return set3i(truncate(x), truncate(y), truncate(z));
    case UniformType::Int4:
        return set4i(truncate(x), truncate(y), truncate(z), truncate(w));
    case UniformType::Float:
        return set1f(x);
    case UniformType::Float2:
        return set2f(x, y);
    case UniformType::Float3:
        return set3f(x, y, z);
    case UniformType::Float4:
        return set4f(x, y, z, w);
    case UniformType::Matrix2:
        return setMatrix2(glm::mat2(x, y, z, w));
    case UniformType::Matrix3:
        // x, y and z fill the first column and w starts the second; a lone set1f sets the corner
        // element and zeroes the rest, including the diagonal.
        return setMatrix3(glm::mat3(x, y, z, w, 0, 0, 0, 0, 0));
    case UniformType::Matrix4:
        return setMatrix4(glm::mat4(x, y, z, w, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    default:
        return;
    }
}

// The owning program has to be current, as glUniform has no program argument; ShaderProgram::apply
// sees to that.
void ShaderUniform::upload() {
    GLApi& g = gl();
    switch (type) {
    case UniformType::Int:
    case UniformType::Sampler:
        g.uniform1i(location, value[0].i);
        break;
    case UniformType::Int2:
        g.uniform2i(location, value[0].i, value[1].i);
        break;
    case UniformType::Int3:
        g.uniform3i(location, value[0].i, value[1].i, value[2].i);
        break;
    case UniformType::Int4:
        g.uniform4i(location, value[0].i, value[1].i, value[2].i, value[3].i);
        break;
    case UniformType::Float:
        g.uniform1f(location, value[0].f);
        break;
    case UniformType::Float2:
        g.uniform2f(location, value[0].f, value[1].f);
        break;
    case UniformType::Float3:
        g.uniform3f(location, value[0].f, value[1].f, value[2].f);
        break;
    case UniformType::Float4:
        g.uniform4f(location, value[0].f, value[1].f, value[2].f, value[3].f);
        break;
    case UniformType::Matrix2:
        // GL reads on from the address of value[0], so Word must be exactly the size of a float.
        g.uniformMatrix2fv(location, 1, GL_FALSE, &value[0].f);
        break;
    case UniformType::Matrix3:
        g.uniformMatrix3fv(location, 1, GL_FALSE, &value[0].f);
        break;
    case UniformType::Matrix4:
        if (isArray) {
            g.uniformMatrix4fv(location, static_cast<GLsizei>(matrices.size() / 16), GL_FALSE, matrices.data());
        } else {
            g.uniformMatrix4fv(location, 1, GL_FALSE, &value[0].f);
        }
        break;
    default:
        break;
    }
    dirty = false;
}

AttributeValue::AttributeValue(const std::string& name)
    : name(cutAtBracket(name)),
      constant{0.0f, 0.0f, 0.0f, 0.0f},
      buffer(nullptr),
      components(0),
      slots(0),
      stride(0),
      normalized(false),
      offset(0) {}

namespace {

// The locations an attribute occupies, within the record's range.
int lastLocation(int32_t location, int32_t slots) {
    // The result is one past the last location. slots of 0 and 1 both mean a single location;
    // location 3 with 4 slots gives 7, cut to the record's limit so that the loops stay inside its
    // flag array.
    const int count = slots > 1 ? slots : 1;
    const int end = location + count;
    return end < static_cast<int>(RendererRecord::MAX_VERTEX_ATTRIBS) ? end
                                                                      : static_cast<int>(RendererRecord::MAX_VERTEX_ATTRIBS);
}

} // namespace

void ShaderAttribute::enableArrays(RenderContext& context) {
    RendererRecord& record = *context.rendererRecord;
    if (record.attribArrayEnabled[location]) return;
    for (int i = location; i < lastLocation(location, slots); ++i) {
        gl().enableVertexAttribArray(static_cast<GLuint>(i));
        record.attribArrayEnabled[i] = true;
    }
}

void ShaderAttribute::disableArrays(RenderContext& context) {
    RendererRecord& record = *context.rendererRecord;
    if (!record.attribArrayEnabled[location]) return;
    for (int i = location; i < lastLocation(location, slots); ++i) {
        gl().disableVertexAttribArray(static_cast<GLuint>(i));
        record.attribArrayEnabled[i] = false;
    }
}

void ShaderAttribute::bind(RenderContext& context, bool useBufferObjects) {
    if (location < 0 || location >= static_cast<int32_t>(RendererRecord::MAX_VERTEX_ATTRIBS)) return;
    const GLuint index = static_cast<GLuint>(location);
    if (!buffer) {
        // GL uses the constant only while the array at that location is off.
        disableArrays(context);
        gl().vertexAttrib4f(index, constant[0], constant[1], constant[2], constant[3]);
        return;
    }
    enableArrays(context);
    RendererRecord& record = *context.rendererRecord;
    // offset counts floats: 3 becomes byte 12. stride goes to GL as it is, in bytes.
    const std::size_t byteOffset = static_cast<std::size_t>(offset) * 4;
    if (useBufferObjects) {
        // glVertexAttribPointer captures the buffer bound at the time of the call, so the bind
        // comes first.
        record.bindArrayBuffer(buffer->updateVBO(record));
        gl().vertexAttribPointer(index, components, GL_FLOAT, normalized, stride,
                                 reinterpret_cast<const void*>(byteOffset));
    } else {
        // With buffer 0 bound, GL takes the pointer as a client address and reads it at the draw,
        // so the data must stay alive and in place until then.
        record.bindArrayBuffer(0);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer->buffer->data());
        gl().vertexAttribPointer(index, components, GL_FLOAT, normalized, stride, data + byteOffset);
    }
}

} // namespace eng
