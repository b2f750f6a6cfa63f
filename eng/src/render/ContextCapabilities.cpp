/*
 * Reads the identification strings and the extension list of the current GL context and derives
 * from them whether framebuffer objects can be used, and whether through the EXT extension. The
 * constructor does all of this, so the context must be current before an object is made. The
 * findings are also logged, including a yes or no for each name in a fixed table.
 */
#include <eng/ContextCapabilities>

#include <eng/GL>
#include <eng/Logger>

#include <locale>
#include <set>
#include <sstream>

static eng::Logger contextCapabilitiesLogger("com.corvane.eng.ContextCapabilities", __FILE__);

namespace eng {

namespace {

// The extensions reported at start-up, in report order.
const char* const reportedExtensions[] = {
    "GL_ARB_ES2_compatibility",       "GL_ARB_framebuffer_sRGB",
    "GL_ARB_framebuffer_object",      "GL_EXT_framebuffer_sRGB",
    "GL_ARB_vertex_array_object",     "GL_ARB_vertex_buffer_object",
    "GL_ARB_compatibility",           "GL_ARB_color_buffer_float",
    "GL_ARB_copy_buffer",             "GL_ARB_depth_buffer_float",
    "GL_ARB_depth_clamp",             "GL_ARB_depth_texture",
    "GL_ARB_draw_buffers",            "GL_ARB_draw_buffers_blend",
    "GL_ARB_draw_elements_base_vertex", "GL_ARB_draw_instanced",
    "GL_ARB_fragment_coord_conventions", "GL_ARB_fragment_program",
    "GL_ARB_fragment_program_shadow", "GL_ARB_fragment_shader",
    "GL_ARB_geometry_shader4",        "GL_ARB_half_float_pixel",
    "GL_ARB_half_float_vertex",       "GL_ARB_imaging",
    "GL_ARB_instanced_arrays",        "GL_ARB_map_buffer_range",
    "GL_ARB_matrix_palette",          "GL_ARB_multisample",
    "GL_ARB_multitexture",            "GL_ARB_occlusion_query",
    "GL_ARB_pixel_buffer_object",     "GL_ARB_point_parameters",
    "GL_ARB_point_sprite",            "GL_ARB_provoking_vertex",
    "GL_ARB_sample_shading",          "GL_ARB_seamless_cube_map",
    "GL_ARB_shader_objects",          "GL_ARB_shading_language_100",
    "GL_ARB_shader_texture_lod",      "GL_ARB_shadow",
    "GL_ARB_shadow_ambient",          "GL_ARB_sync",
    "GL_ARB_texture_border_clamp",    "GL_ARB_texture_buffer_object",
    "GL_ARB_texture_compression",
};

// GL may answer with null, from which no std::string can be built; an empty string stands for it.
std::string glString(GLenum name) {
    const GLubyte* s = gl().getString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// Every piece between single spaces, an empty last piece included.
std::set<std::string> splitExtensions(const std::string& s) {
    std::set<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type space = s.find(' ', start);
        if (space == std::string::npos) {
            names.insert(s.substr(start));
            return names;
        }
        names.insert(s.substr(start, space - start));
        start = space + 1;
    }
}

// The number the text begins with ("3.0 Mesa 22.3.6" is 3), read in the
// classic locale whatever the process's locale is; 0 when there is none.
double leadingNumber(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0.0;
    // A text that starts with letters fails to parse and counts as 0, which leaves the choice in
    // the constructor to the extension names.
    if (!(in >> v)) return 0.0;
    return v;
}

} // namespace

ContextCapabilities::ContextCapabilities() : framebufferObjects(false), framebufferObjectsEXT(false) {
    const GLubyte* extensionString = gl().getString(GL_EXTENSIONS);
    // Without an extension string the object keeps both flags false and its four strings empty,
    // and nothing is logged.
    if (!extensionString) return;
    const std::string extensionText(reinterpret_cast<const char*>(extensionString));
    ENG_LOG_TRACE(contextCapabilitiesLogger, "GL_EXTENSIONS: `%s'", extensionText);
    const std::set<std::string> extensions = splitExtensions(extensionText);

    vendor = glString(GL_VENDOR);
    ENG_LOG_OUTPUT(contextCapabilitiesLogger, "Vendor: `%s'", vendor);
    renderer = glString(GL_RENDERER);
    ENG_LOG_OUTPUT(contextCapabilitiesLogger, "Renderer: `%s'", renderer);
    version = glString(GL_VERSION);
    ENG_LOG_OUTPUT(contextCapabilitiesLogger, "Version: `%s'", version);
    shadingLanguageVersion = glString(GL_SHADING_LANGUAGE_VERSION);
    ENG_LOG_OUTPUT(contextCapabilitiesLogger, "Shading Lang: `%s'", shadingLanguageVersion);

    const double v = leadingNumber(version);
    // Framebuffer objects are core from GL 3.0 on, and the ARB extension uses the same unsuffixed
    // entry points, so neither case sets the EXT flag. The order matters: a context listing both
    // extensions takes the ARB branch, and framebufferObjectsEXT is true only when EXT is the sole
    // way.
    if (v >= 3.0) {
        framebufferObjects = true;
    } else if (extensions.count("GL_ARB_framebuffer_object")) {
        framebufferObjects = true;
    } else if (extensions.count("GL_EXT_framebuffer_object")) {
        framebufferObjects = true;
        framebufferObjectsEXT = true;
    }

    std::ostringstream report;
    bool first = true;
    // Each table entry is reported whether present or not, joined into one log record such as
    // "GL_ARB_sync: true, GL_ARB_shadow: false".
    for (const char* name : reportedExtensions) {
        if (!first) report << ", ";
        first = false;
        report << name << ": " << (extensions.count(name) ? "true" : "false");
    }
    ENG_LOG_OUTPUT(contextCapabilitiesLogger, "%s", report.str());
}

} // namespace eng
