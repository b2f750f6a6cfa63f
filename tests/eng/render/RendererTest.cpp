// The renderer's viewport and submit operations against the recording GL
// stand-in.
#include <eng/BufferData>
#include <eng/GL>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Renderer>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

namespace {

using eng::Handle;
using eng::Renderer;
using testsupport::glCall;
typedef std::vector<std::string> Calls;

class RendererTest : public ::testing::Test {
protected:
    RendererTest() : scoped(&gl) {
        eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
    }
    ~RendererTest() override { eng::RenderContext::setCurrent(Handle<eng::RenderContext>()); }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
};

TEST_F(RendererTest, ViewportIsSentWhenItChanges) {
    testsupport::ScopedLogLevel level("com.corvane.eng.Renderer", eng::LEVEL_TRACE);
    testsupport::CaptureAppender capture;
    Renderer::setViewport(0, 0, 64, 32);
    Renderer::setViewport(0, 0, 64, 32);
    EXPECT_EQ((Calls{glCall("viewport", 0, 0, 64, 32)}), gl.calls());
    EXPECT_EQ(2u, capture.count("setViewport 0 0 64 32"));
}

TEST_F(RendererTest, SubmitOperations) {
    // Whole tuples of the vertex data; an index mode out of range draws triangles.
    eng::FloatBufferData interleaved(eng::createFloatBuffer(25), 8);
    Renderer::drawArrays(interleaved, 9);
    Renderer::drawArrays(interleaved, 5);
    EXPECT_EQ((Calls{glCall("drawArrays", GL_TRIANGLES, 0, 3), glCall("drawArrays", GL_LINE_LOOP, 0, 3)}),
              gl.calls());

    testsupport::CaptureAppender capture;
    gl.clearCalls();
    Renderer::drawElements(Handle<eng::IndexBufferData>(), 0);
    EXPECT_TRUE(capture.contains("Missing indices for drawElements call without VBO"));
    Handle<eng::IndexBufferData> indices(new eng::IndexBufferData(6, 3));
    Renderer::drawElements(indices, 1);
    ASSERT_EQ(1u, gl.calls().size());
    EXPECT_EQ(0u, gl.calls()[0].find("drawElements(5,6,5121,0x")) << gl.calls()[0];

    // From the element buffer: uploaded and bound once, drawn from offset 0.
    gl.clearCalls();
    Renderer::drawElementsVBO(*indices, 0);
    Renderer::drawElementsVBO(*indices, 0);
    EXPECT_EQ(1u, gl.callsOf("bindBuffer").size());
    EXPECT_EQ(1u, gl.callsOf("bufferData").size());
    EXPECT_EQ((Calls{glCall("drawElements", GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, static_cast<const void*>(nullptr)),
                     glCall("drawElements", GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, static_cast<const void*>(nullptr))}),
              gl.callsOf("drawElements"));
}

} // namespace
