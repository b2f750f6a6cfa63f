// Buffer objects on a real GL context (Mesa under a virtual display).
#include <eng/BufferData>
#include <eng/ContextCapabilities>
#include <eng/GL>
#include <eng/IndexBufferData>
#include <eng/RendererRecord>
#include <eng/RendererUtil>
#include <eng/ShaderNames>

#include "support/GLContext.h"
#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using testsupport::floats;

// Binds straight through GL without telling the RendererRecord. The tests read back the buffer
// they have just uploaded, which the record already holds as bound, so the two stay in step;
// reading another buffer would leave the record out of date.
std::vector<float> readFloats(GLuint buffer, int count) {
    std::vector<float> out(count);
    eng::gl().bindBuffer(GL_ARRAY_BUFFER, buffer);
    eng::gl().getBufferSubData(GL_ARRAY_BUFFER, 0, count * sizeof(float), out.data());
    return out;
}

class BufferUploadGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        // A skip in the base class does not end this function, and the flush below needs a current
        // context. It removes names queued by earlier tests before new objects are created.
        if (IsSkipped()) return;
        eng::RendererUtil::flushExpired();
    }

    GLuint compile(GLenum kind, const char* text) {
        eng::GLApi& gl = eng::gl();
        const std::string prefix = eng::buildShaderPrefix("", "");
        const GLchar* strings[] = {prefix.c_str(), text};
        GLuint shader = gl.createShader(kind);
        // GL joins the two strings in order, so the prefix's defines come before the text. Null
        // lengths mean that both strings end at their terminating zero.
        gl.shaderSource(shader, 2, strings, nullptr);
        gl.compileShader(shader);
        GLint status = 0;
        gl.getShaderiv(shader, GL_COMPILE_STATUS, &status);
        EXPECT_EQ(GL_TRUE, status) << text;
        return shader;
    }

    // Green when the target defines were compiled ahead of the text, red otherwise.
    GLuint program() {
        eng::GLApi& gl = eng::gl();
        GLuint p = gl.createProgram();
        gl.attachShader(p, compile(GL_VERTEX_SHADER, "attribute vec4 eng_Position;\n"
                                                     "void main() { gl_Position = vec4(eng_Position.xyz, 1.0); }\n"));
        gl.attachShader(p, compile(GL_FRAGMENT_SHADER,
                                   "#ifdef KVX_TARGET_DESKTOP\n"
                                   "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                   "#else\n"
                                   "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n"
                                   "#endif\n"));
        // Attribute locations take effect only at link time, so this must come before linkProgram.
        // Slot 0 is the one the drawing test enables and points at its corners.
        gl.bindAttribLocation(p, 0, eng::SHADER_POSITION);
        gl.linkProgram(p);
        GLint status = 0;
        gl.getProgramiv(p, GL_LINK_STATUS, &status);
        EXPECT_EQ(GL_TRUE, status);
        return p;
    }

    eng::RendererRecord record;
};

// Allows a difference of 2 per channel for rounding and ignores alpha. The size check leaves this
// helper before a short pixel could be indexed.
void expectColor(const std::vector<int>& pixel, int r, int g, int b) {
    ASSERT_EQ(4u, pixel.size());
    EXPECT_LE(std::abs(pixel[0] - r), 2) << pixel[0];
    EXPECT_LE(std::abs(pixel[1] - g), 2) << pixel[1];
    EXPECT_LE(std::abs(pixel[2] - b), 2) << pixel[2];
}

TEST_F(BufferUploadGLTest, VertexBufferReadsBackAndGrowsIntoANewObject) {
    eng::FloatBufferData data(floats({1, 2, 3, 4, 5, 6}), 3);
    const GLuint first = data.updateVBO(record);
    ASSERT_NE(0u, first);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), readFloats(first, 6));

    (*data.buffer)[1] = 20;
    data.dirty = true;
    // Same capacity, so the object is refreshed and keeps its name. Nine floats below need 36
    // bytes instead of 24 and get a new object.
    EXPECT_EQ(first, data.updateVBO(record));
    EXPECT_EQ((std::vector<float>{1, 20, 3, 4, 5, 6}), readFloats(first, 6));

    data.buffer = floats({9, 8, 7, 6, 5, 4, 3, 2, 1});
    data.dirty = true;
    const GLuint grown = data.updateVBO(record);
    // The first object still exists here, so GL cannot hand out its name again and the two must
    // differ.
    EXPECT_NE(first, grown);
    EXPECT_EQ((std::vector<float>{9, 8, 7, 6, 5, 4, 3, 2, 1}), readFloats(grown, 9));
    // The old object lives until the GL thread flushes the queue.
    EXPECT_EQ(GL_TRUE, eng::gl().isBuffer(first));
    eng::RendererUtil::flushExpired();
    EXPECT_EQ(GL_FALSE, eng::gl().isBuffer(first));
    EXPECT_EQ(GLenum(GL_NO_ERROR), eng::gl().getError());
}

TEST_F(BufferUploadGLTest, ObjectsReleasedOnAWorkerAreDeletedOnTheGLThread) {
    eng::Handle<eng::FloatBufferData> vertices(new eng::FloatBufferData(floats({0, 0, 0}), 3));
    eng::Handle<eng::IndexBufferData> indices(new eng::IndexBufferData(3, 2));
    const GLuint vbo = vertices->updateVBO(record);
    const GLuint ibo = indices->uploadToVBO(record);

    // The worker drops the last handles without a current GL context, so nothing can be deleted
    // there. Both ids were saved beforehand, and the join makes sure both names are queued before
    // the flush.
    std::thread worker([&] {
        vertices = nullptr;
        indices = nullptr;
    });
    worker.join();
    EXPECT_EQ(GL_TRUE, eng::gl().isBuffer(vbo));
    EXPECT_EQ(GL_TRUE, eng::gl().isBuffer(ibo));
    eng::RendererUtil::flushExpired();
    EXPECT_EQ(GL_FALSE, eng::gl().isBuffer(vbo));
    EXPECT_EQ(GL_FALSE, eng::gl().isBuffer(ibo));
}

// A full-target quad drawn through an element buffer first holding one
// triangle, then grown to two: the grown indices reach a new object and the
// whole target turns green.
TEST_F(BufferUploadGLTest, GrownIndexBufferDrawsFromItsNewObject) {
    testsupport::OffscreenTarget target(8, 8);
    ASSERT_TRUE(target.complete());
    eng::GLApi& gl = eng::gl();
    gl.useProgram(program());

    // The corners lie at -1 and 1 in clip space and cover the whole target. Vertex 3, the upper
    // right, is used only after the index buffer has grown.
    eng::FloatBufferData corners(floats({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}), 3);
    corners.updateVBO(record);
    record.setAttribArrayEnabled(0, true);
    // The null pointer is an offset into the bound array buffer, so the corners must have been
    // uploaded just before.
    gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);

    eng::IndexBufferData indices(3, 3);
    const int lowerLeft[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) indices.put(i, lowerLeft[i]);
    const GLuint first = indices.uploadToVBO(record);

    gl.clearColor(0, 0, 0, 1);
    gl.clear(GL_COLOR_BUFFER_BIT);
    indices.drawRangeElements(GL_TRIANGLES, indices.getCount(), 0);
    expectColor(target.pixel(0, 0), 0, 255, 0);
    // The centre of this pixel lies above the diagonal, outside the lower left triangle, so it
    // keeps the clear colour.
    expectColor(target.pixel(7, 7), 0, 0, 0);

    indices.resize(6, 3);
    // The second triangle shares the edge 1-2 and turns the same way as the first. Six indices no
    // longer fit the object made for three, so the upload has to create another.
    const int quad[] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) indices.put(i, quad[i]);
    const GLuint grown = indices.uploadToVBO(record);
    EXPECT_NE(first, grown);

    gl.clear(GL_COLOR_BUFFER_BIT);
    indices.drawRangeElements(GL_TRIANGLES, indices.getCount(), 0);
    expectColor(target.pixel(0, 0), 0, 255, 0);
    expectColor(target.pixel(7, 7), 0, 255, 0);
    // This pixel's centre lies exactly on the shared diagonal, so it also shows that there is no
    // gap between the triangles.
    expectColor(target.pixel(7, 0), 0, 255, 0);

    // Leaves no attribute array enabled and no program in use in the context.
    record.disableAllAttribArrays();
    gl.useProgram(0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gl.getError());
}

// Uses the GL fixture because the capabilities are those of the current context. Only facts that
// do not depend on the driver's exact strings are checked.
TEST_F(BufferUploadGLTest, CapabilitiesOfTheContext) {
    eng::ContextCapabilities caps;
    EXPECT_FALSE(caps.version.empty());
    EXPECT_FALSE(caps.renderer.empty());
    EXPECT_TRUE(caps.framebufferObjects);
}

} // namespace
