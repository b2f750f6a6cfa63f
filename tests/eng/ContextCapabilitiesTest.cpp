/*
 * Checks how the capabilities of a GL context are worked out from the strings it reports. A
 * recording GL stands in for the real one, so no context is needed: a test fills in the strings,
 * constructs ContextCapabilities and then reads its fields, the captured log or the recorded
 * calls. The constructor does the querying, so strings must be set before it runs.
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
    ContextCapabilitiesTest() : scoped(&gl) {
        gl.strings[GL_VENDOR] = "Corvane Labs";
        gl.strings[GL_RENDERER] = "softpipe";
        gl.strings[GL_SHADING_LANGUAGE_VERSION] = "1.20";
    }

    // The order of these members matters: gl is built before scoped, which takes its address, and
    // is destroyed after it.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    testsupport::CaptureAppender capture;
};

TEST_F(ContextCapabilitiesTest, FramebufferObjectsByVersionOrExtension) {
    // The flag fboExt marks that only the EXT extension offers framebuffer objects. A version of
    // 3.0 or more, or the ARB extension, takes precedence and leaves it false even if EXT is
    // listed too.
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
        eng::ContextCapabilities caps;
        EXPECT_EQ(c.fbo, caps.framebufferObjects);
        EXPECT_EQ(c.fboExt, caps.framebufferObjectsEXT);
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
    // Extensions are logged as name and value pairs, absent ones included, so a search for the
    // joined text also pins their order.
    EXPECT_EQ(1u, capture.count("GL_ARB_ES2_compatibility: false, GL_ARB_framebuffer_sRGB: false"));
    EXPECT_EQ(1u, capture.count("GL_ARB_multitexture: true"));
    EXPECT_EQ(1u, capture.count("GL_ARB_imaging: true"));
    EXPECT_EQ(1u, capture.count("GL_ARB_texture_buffer_object: false, GL_ARB_texture_compression: true"));
}

TEST_F(ContextCapabilitiesTest, NoExtensionStringQueriesNothingElse) {
    // Version 3.3 would normally be enough for framebuffer objects. With no extension string the
    // constructor stops after its first query, so the version is never read, the flag stays false
    // and nothing is logged.
    gl.strings[GL_VERSION] = "3.3";
    eng::ContextCapabilities caps;
    EXPECT_EQ((std::vector<std::string>{glCall("getString", GL_EXTENSIONS)}), gl.calls());
    EXPECT_TRUE(caps.version.empty());
    EXPECT_FALSE(caps.framebufferObjects);
    EXPECT_EQ(0u, capture.size());
}

} // namespace
