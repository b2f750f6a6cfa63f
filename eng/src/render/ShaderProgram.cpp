/*
 * Links a vertex and a fragment instance into a GL program, lists the attributes and uniforms GL
 * reports as active, and makes the program and its values current before a draw. link needs both
 * instances compiled and has to run once, before apply. The find methods then hand out the same
 * entries whose values apply sends.
 */
#include <eng/ShaderProgram>

#include <eng/Exception>
#include <eng/GL>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/ShaderNames>

static eng::Logger shaderProgramLogger("com.corvane.eng.ShaderProgram", __FILE__);

namespace eng {

namespace {

// Names longer than 63 characters are cut by the query.
const GLsizei NAME_BUFFER = 64;

template <class T>
Handle<T> findByName(const std::vector<Handle<T> >& list, const std::string& name) {
    // An empty handle means no match, which is normal for a name the GLSL compiler optimised away.
    for (const Handle<T>& entry : list) {
        if (entry && entry->name == name) return entry;
    }
    return Handle<T>();
}

} // namespace

ShaderProgram::ShaderProgram(const Handle<ShaderInstance>& vertexShader, const Handle<ShaderInstance>& fragmentShader)
    : vertexShader(vertexShader), fragmentShader(fragmentShader), programId(static_cast<unsigned>(-1)) {}

void ShaderProgram::link() {
    GLApi& g = gl();
    programId = g.createProgram();
    g.attachShader(programId, vertexShader->shaderId);
    g.attachShader(programId, fragmentShader->shaderId);
    // A location set by glBindAttribLocation takes effect only at the next link, so this has to
    // come first.
    g.bindAttribLocation(programId, 0, SHADER_POSITION);
    g.linkProgram(programId);
    GLint status = GL_FALSE;
    g.getProgramiv(programId, GL_LINK_STATUS, &status);
    if (!status) {
        GLint length = 0;
        g.getProgramiv(programId, GL_INFO_LOG_LENGTH, &length);
        std::string log;
        if (length > 0) {
            std::vector<GLchar> buffer(static_cast<std::size_t>(length) + 1, '\0');
            g.getProgramInfoLog(programId, length + 1, nullptr, buffer.data());
            log = buffer.data();
        }
        ENG_LOG_ERROR(shaderProgramLogger, "Shader link error: %s", log);
        throw Exception(__FILE__, __LINE__, formatString("Error linking GLSL shader: %s", log));
    }

    // The lists are only appended to, so a second link would enter the names twice.
    GLint count = 0;
    g.getProgramiv(programId, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar name[NAME_BUFFER] = {};
        GLint size = 0;
        GLenum type = 0;
        g.getActiveAttrib(programId, static_cast<GLuint>(i), NAME_BUFFER, nullptr, &size, &type, name);
        name[NAME_BUFFER - 1] = '\0';
        // GL reports an array with an index; cut at the bracket, lights[0] is stored as lights.
        // Without a bracket find returns npos and the whole name stays.
        const std::string base = std::string(name).substr(0, std::string(name).find('['));
        // Built-in gl_ inputs have no location and give -1, which ShaderAttribute::bind skips.
        const GLint location = g.getAttribLocation(programId, base.c_str());
        attributes.push_back(Handle<ShaderAttribute>(new ShaderAttribute(base, location)));
    }
    count = 0;
    g.getProgramiv(programId, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar name[NAME_BUFFER] = {};
        GLint size = 0;
        GLenum type = 0;
        g.getActiveUniform(programId, static_cast<GLuint>(i), NAME_BUFFER, nullptr, &size, &type, name);
        name[NAME_BUFFER - 1] = '\0';
        const std::string base = std::string(name).substr(0, std::string(name).find('['));
        const GLint location = g.getUniformLocation(programId, base.c_str());
        uniforms.push_back(Handle<ShaderUniform>(new ShaderUniform(base, uniformTypeFromGL(type), location)));
    }
}

Handle<ShaderAttribute> ShaderProgram::findAttribute(const std::string& name) const {
    return findByName(attributes, name);
}

Handle<ShaderUniform> ShaderProgram::findUniform(const std::string& name) const { return findByName(uniforms, name); }

void ShaderProgram::apply(RenderContext& context, bool useVBO) {
    if (context.currentProgram != static_cast<int>(programId)) {
        RendererRecord& record = *context.rendererRecord;
        // Arrays left on from the last program could make the draw read locations this one does
        // not use, so they go off here and bind turns on what is needed.
        for (unsigned i = 0; i < RendererRecord::MAX_VERTEX_ATTRIBS; ++i) {
            if (!record.attribArrayEnabled[i]) continue;
            gl().disableVertexAttribArray(i);
            record.attribArrayEnabled[i] = false;
        }
        gl().useProgram(programId);
        context.currentProgram = static_cast<int>(programId);
    }
    // Attributes are bound on each call because the arrays are shared between programs, while GL
    // keeps uniform values per program, so only changed ones are sent. Both follow useProgram,
    // since glUniform writes to the current program.
    for (const Handle<ShaderAttribute>& attribute : attributes) attribute->bind(context, useVBO);
    for (const Handle<ShaderUniform>& uniform : uniforms) {
        if (uniform->dirty) uniform->upload();
    }
}

} // namespace eng
