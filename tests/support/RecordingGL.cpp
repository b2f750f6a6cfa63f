/*
 * Stands in for OpenGL in tests: calls are logged as text, and just enough state is kept for
 * buffer contents to be read back. Generated names come from counters, bindBuffer notes which
 * buffer a target holds, and the buffer data calls look up that binding to find the bytes they
 * work on. Tests can then inspect the log through callsOf and the contents through bufferBytes.
 */
#include "support/RecordingGL.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

std::string nameList(GLsizei n, const GLuint* names) {
    std::ostringstream os;
    os << '[';
    for (GLsizei i = 0; i < n; ++i) {
        if (i) os << ',';
        os << names[i];
    }
    os << ']';
    return os.str();
}

// Logs the count and the names themselves: deleting buffers 3 and 4 gives
// "deleteBuffers(2,[3,4])".
std::string listCall(const char* method, GLsizei n, const GLuint* names) {
    std::ostringstream os;
    os << method << '(' << n << ',' << nameList(n, names) << ')';
    return os.str();
}

// Addresses differ from run to run, so the log says only whether data was passed.
const char* dataText(const void* data) { return data ? "data" : "null"; }

} // namespace

RecordingGLBase::~RecordingGLBase() = default;

std::vector<std::string> RecordingGLBase::callsOf(const std::string& method) const {
    std::vector<std::string> out;
    // The parenthesis makes the whole method name match: "getShader" does not pick up calls of
    // getShaderiv.
    const std::string prefix = method + "(";
    for (const std::string& call : m_calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    }
    return out;
}

// Names start at 1 because 0 means no object in GL. Shaders and programs share one counter, as
// they share one name space in GL. Counters only go up, so a deleted name is not handed out again.
RecordingGL::RecordingGL() : m_nextBuffer(1), m_nextTexture(1), m_nextFramebuffer(1), m_nextShaderOrProgram(1) {}

void RecordingGL::genBuffers(GLsizei n, GLuint* buffers) {
    // Logged before the names exist, so the entry carries the count alone.
    record(glCall("genBuffers", n));
    for (GLsizei i = 0; i < n; ++i) buffers[i] = m_nextBuffer++;
}

void RecordingGL::genTextures(GLsizei n, GLuint* textures) {
    record(glCall("genTextures", n));
    for (GLsizei i = 0; i < n; ++i) textures[i] = m_nextTexture++;
}

void RecordingGL::genFramebuffersEXT(GLsizei n, GLuint* framebuffers) {
    record(glCall("genFramebuffersEXT", n));
    for (GLsizei i = 0; i < n; ++i) framebuffers[i] = m_nextFramebuffer++;
}

GLuint RecordingGL::createShader(GLenum type) {
    record(glCall("createShader", type));
    return m_nextShaderOrProgram++;
}

GLuint RecordingGL::createProgram() {
    record(glCall("createProgram"));
    return m_nextShaderOrProgram++;
}

void RecordingGL::deleteBuffers(GLsizei n, const GLuint* buffers) {
    record(listCall("deleteBuffers", n, buffers));
    for (GLsizei i = 0; i < n; ++i) {
        m_bufferBytes.erase(buffers[i]);
        // As in GL, deleting a bound buffer resets its binding to 0. One buffer may be bound to
        // several targets, so every binding is checked.
        for (auto& binding : m_bindings) {
            if (binding.second == buffers[i]) binding.second = 0;
        }
    }
}

void RecordingGL::deleteTextures(GLsizei n, const GLuint* textures) { record(listCall("deleteTextures", n, textures)); }

void RecordingGL::deleteFramebuffersEXT(GLsizei n, const GLuint* framebuffers) {
    record(listCall("deleteFramebuffersEXT", n, framebuffers));
}

void RecordingGL::bindBuffer(GLenum target, GLuint buffer) {
    record(glCall("bindBuffer", target, buffer));
    m_bindings[target] = buffer;
}

void RecordingGL::bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    record(glCall("bufferData", target, size, dataText(data), usage));
    std::vector<unsigned char>& bytes = m_bufferBytes[boundBuffer(target)];
    // Replaces the old store completely. Without data the new one is zero-filled, where GL would
    // leave its contents undefined, so tests read predictable bytes.
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (data && size > 0) std::memcpy(bytes.data(), data, static_cast<std::size_t>(size));
}

// The call is logged even when the range is then rejected. In a store of 8 bytes, offset 4 with
// size 4 ends at 8 and is copied; size 5 is not.
void RecordingGL::bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    record(glCall("bufferSubData", target, offset, size, dataText(data)));
    std::vector<unsigned char>& bytes = m_bufferBytes[boundBuffer(target)];
    // Like GL, a range outside the object's store changes nothing.
    if (!data || offset < 0 || size < 0 || static_cast<std::size_t>(offset + size) > bytes.size()) return;
    std::memcpy(bytes.data() + offset, data, static_cast<std::size_t>(size));
}

void RecordingGL::getBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    record(glCall("getBufferSubData", target, offset, size));
    const std::vector<unsigned char>& bytes = m_bufferBytes[boundBuffer(target)];
    // A range outside the store leaves the caller's memory untouched.
    if (offset < 0 || size < 0 || static_cast<std::size_t>(offset + size) > bytes.size()) return;
    std::memcpy(data, bytes.data() + offset, static_cast<std::size_t>(size));
}

// Answers from the strings table, and with null for a name it does not hold. The pointer refers to
// the stored string, so it lasts only until that entry is changed or removed.
const GLubyte* RecordingGL::getString(GLenum name) {
    record(glCall("getString", name));
    auto it = strings.find(name);
    if (it == strings.end()) return nullptr;
    return reinterpret_cast<const GLubyte*>(it->second.c_str());
}

// Each shader reports successful compilation. Other queries give 0, so an info log length reads as
// empty.
void RecordingGL::getShaderiv(GLuint shader, GLenum pname, GLint* params) {
    record(glCall("getShaderiv", shader, pname));
    *params = pname == GL_COMPILE_STATUS ? GL_TRUE : 0;
}

// Linking likewise succeeds for each program, and every other query gives 0.
void RecordingGL::getProgramiv(GLuint program, GLenum pname, GLint* params) {
    record(glCall("getProgramiv", program, pname));
    *params = pname == GL_LINK_STATUS ? GL_TRUE : 0;
}

// Returns a copy, empty for a name without a store as well as for a store of size 0.
std::vector<unsigned char> RecordingGL::bufferBytes(GLuint buffer) const {
    auto it = m_bufferBytes.find(buffer);
    return it == m_bufferBytes.end() ? std::vector<unsigned char>() : it->second;
}

// Gives 0 both for a target never bound and for one whose buffer was unbound or deleted.
GLuint RecordingGL::boundBuffer(GLenum target) const {
    auto it = m_bindings.find(target);
    return it == m_bindings.end() ? 0 : it->second;
}

} // namespace testsupport
