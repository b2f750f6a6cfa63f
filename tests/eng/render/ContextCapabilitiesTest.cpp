/*
 * Checks what eng::ContextCapabilities learns from GL while it is being constructed, and what it
 * logs about it. Each test first fills the recorder's string table, then constructs the object,
 * and finally reads its fields, the captured log lines or the recorded calls. The order matters,
 * because the strings are queried in the constructor and later changes to the table would not be
 * seen. The extension string is asked for first, and without it the object stays empty and silent.
 */
#include <eng/ContextCapabilities>
#include <eng/GL>
#include <eng/Logger>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::glCall;

namespace {

class ContextCapabilitiesTest : public ::testing::Test {
protected:
    // Sets the strings that are the same for all tests. GL_VERSION and GL_EXTENSIONS are left to
    // each test, since the results under test depend on them.
    ContextCapabilitiesTest() : scoped(&gl) {
        gl.strings[GL_VENDOR] = "Corvane Labs";
        gl.strings[GL_RENDERER] = "softpipe";
        gl.strings[GL_SHADING_LANGUAGE_VERSION] = "1.20";
    }

    // Must be declared before scoped, which is built with its address and has to be destroyed
    // first.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    testsupport::CaptureAppender capture;
};

TEST_F(ContextCapabilitiesTest, FramebufferObjectsByVersionOrExtension) {
    // fbo is expected from version 3.0 on, or below that when either extension is listed. fboExt
    // is narrower: it holds only if the EXT extension is the sole source. So "2.1" with both
    // extensions gives true and false, and "3.0 Mesa" with the EXT one gives the same.
    struct Case {
        const char* version;
        const char* extensions;
        bool fbo;
        bool fboExt;
    } cases[] = {
        {"2.1 Mesa 22.3.6", "GL_ARB_multitexture GL_EXT_framebuffer_object", true, true},
        {"2.1", "GL_ARB_framebuffer_object GL_EXT_framebuffer_object", true, false},
        {"3.0 Mesa", "GL_EXT_framebuffer_object", true, false},
        {"4.5 (Compatibility Profile) Mesa", "", true, false},
        {"2.1", "GL_ARB_multitexture", false, false},
        // Names are whole pieces between spaces, never parts of a longer name.
        {"2.1", "GL_EXT_framebuffer_object_extra", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + std::string(" / ") + c.extensions);
        gl.strings[GL_VERSION] = c.version;
        gl.strings[GL_EXTENSIONS] = c.extensions;
        // Constructed anew for each case, after both strings are in place.
        eng::ContextCapabilities caps;
        EXPECT_EQ(c.fbo, caps.framebufferObjects);
        EXPECT_EQ(c.fboExt, caps.framebufferObjectsEXT);
        // The version is kept as the whole string, including text after the number such as " Mesa
        // 22.3.6".
        EXPECT_EQ(c.version, caps.version);
        EXPECT_EQ("Corvane Labs", caps.vendor);
        EXPECT_EQ("softpipe", caps.renderer);
        EXPECT_EQ("1.20", caps.shadingLanguageVersion);
    }
}

TEST_F(ContextCapabilitiesTest, ReportsIdentificationAndExtensions) {
    gl.strings[GL_VERSION] = "2.1";
    gl.strings[GL_EXTENSIONS] = "GL_ARB_multitexture GL_ARB_texture_compression GL_ARB_imaging";
    eng::ContextCapabilities caps;
    EXPECT_TRUE(capture.contains("Vendor: `Corvane Labs'"));
    EXPECT_TRUE(capture.contains("Renderer: `softpipe'"));
    EXPECT_TRUE(capture.contains("Version: `2.1'"));
    EXPECT_TRUE(capture.contains("Shading Lang: `1.20'"));
    // The text spans two neighbouring entries, so it also pins the ", " between them and shows
    // that missing extensions are reported as false rather than left out.
    EXPECT_EQ(1u, capture.count("GL_ARB_ES2_compatibility: false, GL_ARB_framebuffer_sRGB: false"));
    EXPECT_EQ(1u, capture.count("GL_ARB_multitexture: true"));
    EXPECT_EQ(1u, capture.count("GL_ARB_imaging: true"));
    EXPECT_EQ(1u, capture.count("GL_ARB_texture_buffer_object: false, GL_ARB_texture_compression: true"));
}

// The report names the same 45 extensions in the same order on every machine,
// so that reports from players' machines can be compared line by line.
TEST_F(ContextCapabilitiesTest, ReportListsEveryWatchedExtensionInOrder) {
    const char* const reported[] = {
        "GL_ARB_ES2_compatibility", "GL_ARB_framebuffer_sRGB", "GL_ARB_framebuffer_object",
        "GL_EXT_framebuffer_sRGB", "GL_ARB_vertex_array_object", "GL_ARB_vertex_buffer_object",
        "GL_ARB_compatibility", "GL_ARB_color_buffer_float", "GL_ARB_copy_buffer", "GL_ARB_depth_buffer_float",
        "GL_ARB_depth_clamp", "GL_ARB_depth_texture", "GL_ARB_draw_buffers", "GL_ARB_draw_buffers_blend",
        "GL_ARB_draw_elements_base_vertex", "GL_ARB_draw_instanced", "GL_ARB_fragment_coord_conventions",
        "GL_ARB_fragment_program", "GL_ARB_fragment_program_shadow", "GL_ARB_fragment_shader",
        "GL_ARB_geometry_shader4", "GL_ARB_half_float_pixel", "GL_ARB_half_float_vertex", "GL_ARB_imaging",
        "GL_ARB_instanced_arrays", "GL_ARB_map_buffer_range", "GL_ARB_matrix_palette", "GL_ARB_multisample",
        "GL_ARB_multitexture", "GL_ARB_occlusion_query", "GL_ARB_pixel_buffer_object", "GL_ARB_point_parameters",
        "GL_ARB_point_sprite", "GL_ARB_provoking_vertex", "GL_ARB_sample_shading", "GL_ARB_seamless_cube_map",
        "GL_ARB_shader_objects", "GL_ARB_shading_language_100", "GL_ARB_shader_texture_lod", "GL_ARB_shadow",
        "GL_ARB_shadow_ambient", "GL_ARB_sync", "GL_ARB_texture_border_clamp", "GL_ARB_texture_buffer_object",
        "GL_ARB_texture_compression",
    };
    gl.strings[GL_VERSION] = "2.1";
    // Listed in another order than the report's, with GL_ARB_sync first, so a report that followed
    // the driver's order would not match.
    gl.strings[GL_EXTENSIONS] = "GL_ARB_sync GL_ARB_ES2_compatibility GL_ARB_shadow";
    eng::ContextCapabilities caps;

    std::string expected;
    for (const char* name : reported) {
        const std::string n(name);
        const bool held = n == "GL_ARB_sync" || n == "GL_ARB_ES2_compatibility" || n == "GL_ARB_shadow";
        // Builds the whole line with a separator before each entry but the first:
        // "GL_ARB_ES2_compatibility: true, GL_ARB_framebuffer_sRGB: false, ...".
        expected += (expected.empty() ? "" : ", ") + n + ": " + (held ? "true" : "false");
    }
    std::vector<testsupport::CapturedLine> report;
    for (const testsupport::CapturedLine& line : capture.lines()) {
        // Position 0 is required, so only a line that starts with the first reported extension
        // counts as the report.
        if (line.message.find("GL_ARB_ES2_compatibility: ") == 0) report.push_back(line);
    }
    // Fatal on purpose, because report[0] is read next.
    ASSERT_EQ(1u, report.size());
    EXPECT_EQ(expected, report[0].message);
    EXPECT_EQ(eng::LEVEL_OUTPUT, report[0].level);
    for (const testsupport::CapturedLine& line : capture.lines()) {
        if (line.message.find("Vendor: ") == 0) {
            EXPECT_EQ(eng::LEVEL_OUTPUT, line.level);
        }
    }
}

// GL_EXTENSIONS is given no entry here. Version 3.3 would by itself be enough for
// framebufferObjects, so the false below shows that the version was never looked at.
TEST_F(ContextCapabilitiesTest, NoExtensionStringQueriesNothingElse) {
    gl.strings[GL_VERSION] = "3.3";
    eng::ContextCapabilities caps;
    // Compares the complete list of calls, so one further getString would fail the test.
    EXPECT_EQ((std::vector<std::string>{glCall("getString", GL_EXTENSIONS)}), gl.calls());
    EXPECT_TRUE(caps.version.empty());
    EXPECT_FALSE(caps.framebufferObjects);
    EXPECT_EQ(0u, capture.size());
}

} // namespace
