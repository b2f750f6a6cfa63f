/*
 * Compiles one variant of a shader source, its text preceded by a preamble built from a version
 * and define lines, and throws with the GL log when compilation fails.
 */
#include <eng/ShaderProgram>

#include <eng/Exception>
#include <eng/GL>
#include <eng/Logger>
#include <eng/PrecompileDB>
#include <eng/ShaderManager>
#include <eng/ShaderNames>

static eng::Logger shaderInstanceLogger("com.corvane.eng.ShaderInstance", __FILE__);

namespace eng {

ShaderInstance::ShaderInstance(ShaderType kind, ShaderSource* source, const std::string& defines,
                               const std::string& version)
    : kind(kind), source(source), preamble(buildShaderPrefix(version, defines)), shaderId(static_cast<unsigned>(-1)) {}

void ShaderInstance::compile() {
    const ByteBufferHandle text = source->resource->readAll(true);
    GLApi& g = gl();
    shaderId = g.createShader(glShaderType(kind));
    PrecompileDB& database = PrecompileDB::global();
    // The recording happens before the compile result is known, so it includes shaders that fail.
    if (database.isRecording()) database.addShader(Handle<ShaderInstance>(this), source->resource, preamble);
    // #version must come before any other code, so the preamble goes first. Null lengths make GL
    // read each string up to its terminating zero.
    const GLchar* strings[] = {preamble.c_str(), reinterpret_cast<const GLchar*>(text->data())};
    g.shaderSource(shaderId, 2, strings, nullptr);
    g.compileShader(shaderId);
    GLint status = GL_FALSE;
    g.getShaderiv(shaderId, GL_COMPILE_STATUS, &status);
    if (status) return;

    GLint length = 0;
    g.getShaderiv(shaderId, GL_INFO_LOG_LENGTH, &length);
    std::string log;
    if (length > 0) {
        // The spare zeroed element keeps the log terminated.
        std::vector<GLchar> buffer(static_cast<std::size_t>(length) + 1, '\0');
        g.getShaderInfoLog(shaderId, length + 1, nullptr, buffer.data());
        log = buffer.data();
    }
    ENG_LOG_ERROR(shaderInstanceLogger, "Shader compile error: %s %s", log, source->resource);
    throw Exception(__FILE__, __LINE__, formatString("Error compiling GLSL shader: %s", log));
}

} // namespace eng
