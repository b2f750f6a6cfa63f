// The renderer's viewport and submit operations against the recording GL
// stand-in.
#include <eng/BufferData>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/GL>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/RendererUtil>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using eng::Handle;
using eng::Renderer;
using testsupport::glCall;
typedef std::vector<std::string> Calls;

// The static Renderer functions work on the current context, so the fixture installs a fresh one
// for each test. Its records start out new, which the exact call lists below depend on.
class RendererTest : public ::testing::Test {
protected:
    // Members are initialised before the body runs, so the recorder is already in place when the
    // context is created.
    RendererTest() : scoped(&gl) {
        eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
    }
    // The body runs before the members are destroyed, so the context is given up while the
    // recorder still takes GL calls.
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
    // Both calls are logged but only one reaches GL: the record spares the GL call, not the log
    // line.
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
    // Without indices there is a log message and no draw: the log of GL calls was cleared just
    // before, and after the next draw it holds exactly one.
    Renderer::drawElements(Handle<eng::IndexBufferData>(), 0);
    EXPECT_TRUE(capture.contains("Missing indices for drawElements call without VBO"));
    Handle<eng::IndexBufferData> indices(new eng::IndexBufferData(6, 3));
    Renderer::drawElements(indices, 1);
    ASSERT_EQ(1u, gl.calls().size());
    // The numbers are GL_TRIANGLE_STRIP, 6 indices and GL_UNSIGNED_BYTE. The last argument is an
    // address in client memory that differs from run to run, so only the text up to it is
    // compared.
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

// Compares bytes, not values: this tells -0.0 from 0.0 and allows no rounding. It relies on the 16
// floats of the matrix lying next to each other.
bool sameMatrixBits(const glm::mat4& a, const glm::mat4& b) { return std::memcmp(&a[0][0], &b[0][0], sizeof(a)) == 0; }

// Sends a point at depth 0 through the combined matrix. An orthographic projection leaves w at 1,
// so the result can be read directly as device coordinates from -1 to 1.
glm::vec4 orthoClipOf(const Renderer& renderer, float x, float y) { return renderer.viewProjection * glm::vec4(x, y, 0, 1); }

TEST_F(RendererTest, OrthographicModeSwitchesOnceAndRestoresBitForBit) {
    Handle<eng::Camera> camera(new eng::Camera(800, 600));
    // beginOrtho takes its extent from the current camera, here 800 by 600.
    eng::Camera::setCurrentCamera(camera);
    Renderer renderer;
    renderer.projection = camera->getProjectionMatrix();
    // Values such as 0.1 and -0.3 have no exact float form, so undoing the orthographic matrices
    // by arithmetic could change bits. Only matrices kept aside and put back pass the comparisons
    // below.
    renderer.modelView = glm::mat4(1.5f);
    renderer.modelView[3] = glm::vec4(0.1f, -0.3f, 7.0f, 1.0f);
    renderer.viewProjection = renderer.projection * renderer.modelView;
    const glm::mat4 projection = renderer.projection, modelView = renderer.modelView, product = renderer.viewProjection;

    try {
        renderer.endOrtho();
        FAIL() << "ended without beginning";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Not in Orthographic mode.", e.message());
    }
    // The refused call must leave the matrices as they were.
    EXPECT_TRUE(sameMatrixBits(projection, renderer.projection));

    renderer.beginOrtho(false);
    EXPECT_TRUE(renderer.orthoMode);
    // The origin lands exactly in the lower left corner although the model view above has a
    // translation, so beginOrtho replaces the model view as well as the projection.
    EXPECT_EQ(glm::vec4(-1, -1, 0, 1), orthoClipOf(renderer, 0, 0));
    EXPECT_EQ(glm::vec4(1, 1, 0, 1), orthoClipOf(renderer, 800, 600));
    const glm::mat4 ortho = renderer.projection;
    try {
        renderer.beginOrtho(true);
        FAIL() << "began twice";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Already in Orthographic mode.", e.message());
    }
    EXPECT_TRUE(sameMatrixBits(ortho, renderer.projection)) << "the first orthographic state stays";
    // The refused second begin must not push either, or the one endOrtho below would bring back
    // the orthographic matrices and not the original ones.
    EXPECT_EQ(1u, renderer.projectionStack.size());

    renderer.endOrtho();
    EXPECT_FALSE(renderer.orthoMode);
    EXPECT_TRUE(sameMatrixBits(projection, renderer.projection));
    EXPECT_TRUE(sameMatrixBits(modelView, renderer.modelView));
    EXPECT_TRUE(sameMatrixBits(product, renderer.viewProjection));
    EXPECT_TRUE(renderer.projectionStack.empty());
    EXPECT_TRUE(renderer.modelViewStack.empty());

    // Top-down: the origin is the upper left corner. The viewport's share of
    // the camera's pixels sets the extent.
    renderer.beginOrtho(true);
    // Only y is turned round: 0 goes to 1 and 600 to -1, while x runs as before.
    EXPECT_EQ(glm::vec4(-1, 1, 0, 1), orthoClipOf(renderer, 0, 0));
    EXPECT_EQ(glm::vec4(1, -1, 0, 1), orthoClipOf(renderer, 800, 600));
    // The depth translation has to carry a minus sign even when it is zero. Comparing with ==
    // cannot tell -0.0 from 0.0, so the sign bit is asked for directly.
    EXPECT_TRUE(std::signbit(renderer.projection[3][2]));
    renderer.endOrtho();
    // Half of 800 pixels makes the extent 400 wide, so x = 400 now reaches the right edge; the
    // height stays 600.
    camera->viewportRight = 0.5f;
    renderer.beginOrtho(false);
    EXPECT_EQ(glm::vec4(1, 1, 0, 1), orthoClipOf(renderer, 400, 600));
}

TEST_F(RendererTest, ClearingTurnsTheWriteMasksOfClearedBuffersBackOn) {
    eng::RenderContext& context = *eng::RenderContext::current();
    // This is the context's record of the settings GL holds. The test writes to it directly to act
    // as if earlier drawing had changed the masks.
    eng::RenderSettings& cached = *context.currentSettings;
    // Released GL objects are deleted before the frame is cleared.
    eng::RendererUtil::flushExpired(); // what earlier tests released
    gl.clearCalls();
    eng::RendererUtil::bufferExpired(9);
    Renderer::clear(2);
    EXPECT_EQ((Calls{"deleteBuffers(1,[9])", glCall("clear", GL_DEPTH_BUFFER_BIT)}), gl.calls());

    cached.depthWrite = false; // as a technique that draws without depth writes leaves it
    cached.frontStencilWriteMask = 0x0F;
    // The rows build on each other and must run in this order. Bit 1 clears colour, 2 depth and 8
    // stencil, while 4 and 16 add nothing. GL's clear obeys the write masks, so a mask that is off
    // has to be turned on first. The first row clears colour alone and leaves the other masks be;
    // the second turns depth writes on, so the third needs no mask call. 11 is 1 + 2 + 8 and
    // restores the stencil mask, so 8 alone then sends just the clear.
    const struct {
        int flags;
        Calls calls;
    } cases[] = {
        {1, {glCall("clear", GL_COLOR_BUFFER_BIT)}},
        {2 | 4 | 16, {glCall("depthMask", 1), glCall("clear", GL_DEPTH_BUFFER_BIT)}},
        {2, {glCall("clear", GL_DEPTH_BUFFER_BIT)}},
        {11, {glCall("stencilMask", ~0u), glCall("clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}},
        {8, {glCall("clear", GL_STENCIL_BUFFER_BIT)}},
        {0, {glCall("clear", 0)}},
    };
    for (const auto& c : cases) {
        gl.clearCalls();
        Renderer::clear(c.flags);
        EXPECT_EQ(c.calls, gl.calls()) << c.flags;
    }
    // The record has to follow the masks sent to GL, or the next apply would compare with stale
    // values. The one stencilMask call covers both faces, so both fields change.
    EXPECT_TRUE(cached.depthWrite);
    EXPECT_EQ(~0u, cached.frontStencilWriteMask);
    EXPECT_EQ(~0u, cached.backStencilWriteMask);
}

TEST_F(RendererTest, ClipRectanglesScissorTheTopOfTheStack) {
    eng::RendererRecord& record = *eng::RenderContext::current()->rendererRecord;
    Renderer::pushClipRect(eng::ClipRect{10, 20, 100, 50});
    Renderer::pushClipRect(eng::ClipRect{30, 40, 0, 70}); // nothing wide: clips everything away
    // A rectangle without width is stored with its height at 0 too, although 70 was pushed. Zero
    // is not the same as unbounded: scissoring stays on with an empty box, so nothing is drawn.
    EXPECT_EQ((eng::ClipRect{30, 40, 0, 0}), record.clipStack.back());
    Renderer::popClipRect();
    Renderer::popClipRect();
    EXPECT_EQ((Calls{glCall("enable", GL_SCISSOR_TEST), glCall("scissor", 10, 20, 100, 50),
                     glCall("scissor", 30, 40, 0, 0), glCall("scissor", 10, 20, 100, 50),
                     glCall("disable", GL_SCISSOR_TEST)}),
              gl.calls());

    testsupport::CaptureAppender capture;
    gl.clearCalls();
    // One pop too many is only logged; the stack stays empty and GL hears nothing.
    Renderer::popClipRect();
    EXPECT_TRUE(capture.contains("popClipRect on an empty clip stack"));
    EXPECT_TRUE(gl.calls().empty());
}

} // namespace
