// A GL stand-in for tests without a context: it records every call as text,
// hands out names, keeps the bytes given to buffer objects and answers
// glGetString from a table. Install it for a scope:
//
//     testsupport::RecordingGL gl;
//     eng::ScopedGLApi scoped(&gl);
//     ...
//     EXPECT_EQ(std::vector<std::string>{glCall("bindBuffer", GL_ARRAY_BUFFER, 1)}, gl.calls());
//
// A call is written as its method name and its arguments in parentheses,
// separated by commas: numbers in decimal, C strings in double quotes, other
// pointers as "null" or "0x..." hex (an offset into a bound buffer object
// reads as its number). Calls whose pointers would make the text differ from
// run to run are written without them, as described at each override.
#ifndef THQ_TEST_SUPPORT_RECORDINGGL_H
#define THQ_TEST_SUPPORT_RECORDINGGL_H

#include <eng/GL>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace testsupport {

namespace detail {
// By value, so that string literals and arrays decay to pointers.
template <class T>
void writeGLArgument(std::ostream& os, T value) {
    // Only const strings are inputs; a char* is an output buffer, written as a pointer.
    if constexpr (std::is_same<T, const char*>::value) {
        if (value) {
            os << '"' << value << '"';
        } else {
            os << "null";
        }
    } else if constexpr (std::is_pointer<T>::value) {
        if (value) {
            os << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(value) << std::dec;
        } else {
            os << "null";
        }
    } else if constexpr (std::is_same<T, unsigned char>::value || std::is_same<T, signed char>::value) {
        os << static_cast<int>(value);
    } else {
        os << value;
    }
}

inline void writeGLArguments(std::ostream&) {}
template <class A, class... R>
void writeGLArguments(std::ostream& os, const A& first, const R&... rest) {
    writeGLArgument(os, first);
    if (sizeof...(rest) > 0) os << ',';
    writeGLArguments(os, rest...);
}

template <class T>
T zeroValue() {
    return T();
}
} // namespace detail

// The text RecordingGL writes for a call: glCall("bindBuffer", GL_ARRAY_BUFFER, 5).
template <class... A>
std::string glCall(const char* method, const A&... args) {
    std::ostringstream os;
    os << method << '(';
    detail::writeGLArguments(os, args...);
    os << ')';
    return os.str();
}

template <class Tuple>
std::string glCallOfTuple(const char* method, const Tuple& args) {
    return std::apply([method](const auto&... a) { return glCall(method, a...); }, args);
}

// Records every call and answers zero; derive from it to change one call.
class RecordingGLBase : public eng::GLApi {
public:
    // Defined out of line so that the class's table and its many recording methods are compiled
    // once, in RecordingGL.cpp, rather than in every test that makes one.
    ~RecordingGLBase() override;

#define THQ_RECORDING_GL_METHOD(ret, method, entry, params, args) \
    ret method params override {                                  \
        record(glCallOfTuple(#method, std::make_tuple args));     \
        return detail::zeroValue<ret>();                          \
    }
    ENG_GL_FUNCTIONS(THQ_RECORDING_GL_METHOD)
#undef THQ_RECORDING_GL_METHOD

    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The calls of one method, in order.
    std::vector<std::string> callsOf(const std::string& method) const;

protected:
    void record(const std::string& call) { m_calls.push_back(call); }

private:
    std::vector<std::string> m_calls;
};

// Adds what code under test reads back from GL.
class RecordingGL : public RecordingGLBase {
public:
    RecordingGL();

    // Names count up from 1, one counter per kind; recorded as "genBuffers(n)".
    void genBuffers(GLsizei n, GLuint* buffers) override;
    void genTextures(GLsizei n, GLuint* textures) override;
    void genFramebuffersEXT(GLsizei n, GLuint* framebuffers) override;
    GLuint createShader(GLenum type) override;
    GLuint createProgram() override;
    // Recorded with the names: "deleteBuffers(2,[5,7])".
    void deleteBuffers(GLsizei n, const GLuint* buffers) override;
    void deleteTextures(GLsizei n, const GLuint* textures) override;
    void deleteFramebuffersEXT(GLsizei n, const GLuint* framebuffers) override;

    // Tracks the bindings; bufferData and bufferSubData keep the bytes of the
    // bound object and are recorded with the text "data" or null for the
    // pointer: bufferData(34962,48,"data",35044).
    void bindBuffer(GLenum target, GLuint buffer) override;
    void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) override;
    void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) override;
    void getBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) override;

    // From `strings`; null for a name not in it.
    const GLubyte* getString(GLenum name) override;
    // Compile and link status true, empty logs.
    void getShaderiv(GLuint shader, GLenum pname, GLint* params) override;
    void getProgramiv(GLuint program, GLenum pname, GLint* params) override;

    // The bytes last given to a buffer object (empty when none).
    std::vector<unsigned char> bufferBytes(GLuint buffer) const;
    GLuint boundBuffer(GLenum target) const;

    std::map<GLenum, std::string> strings;

private:
    GLuint m_nextBuffer;
    GLuint m_nextTexture;
    GLuint m_nextFramebuffer;
    GLuint m_nextShaderOrProgram;
    std::map<GLenum, GLuint> m_bindings;
    std::map<GLuint, std::vector<unsigned char> > m_bufferBytes;
};

} // namespace testsupport

#endif
