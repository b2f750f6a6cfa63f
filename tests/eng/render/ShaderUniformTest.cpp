// Shader uniforms and attributes against the recording GL stand-in: the
// change test before every upload, the conversions between type codes, and
// the cached attribute arrays.
#include <eng/BufferData>
#include <eng/GL>
#include <eng/RenderContext>
#include <eng/ShaderProgram>
#include <eng/ShaderUniform>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using eng::Handle;
using eng::ShaderUniform;
namespace UniformType = eng::UniformType;
using testsupport::glCall;
typedef std::vector<std::string> Calls;

// Installs the recorder before the render context is made and removes it after the context is
// gone, by the order in which the members are declared.
class ShaderUniformTest : public ::testing::Test {
protected:
    ShaderUniformTest() : scoped(&gl), context(new eng::RenderContext(Handle<eng::ContextCapabilities>())) {}

    // The program that holds the uniform, applied as a draw would.
    Calls uploaded(const Handle<ShaderUniform>& uniform) {
        // The program lives only for this call and has no shaders. The uniform is shared through
        // its handle, so its value and dirty flag carry over to the next call.
        eng::ShaderProgram program{Handle<eng::ShaderInstance>(), Handle<eng::ShaderInstance>()};
        program.programId = 1;
        program.uniforms.push_back(uniform);
        // Matching the program's id makes it look already current, so apply issues no useProgram
        // and the recorded calls are the uniform's uploads alone.
        context->currentProgram = 1;
        gl.clearCalls();
        program.apply(*context, false);
        return gl.calls();
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    Handle<eng::RenderContext> context;
};

TEST_F(ShaderUniformTest, UnchangedValuesAreNotUploaded) {
    Handle<ShaderUniform> f(new ShaderUniform("opacity", UniformType::Float, 5));
    f->set1f(0.5f);
    EXPECT_EQ((Calls{glCall("uniform1f", 5, 0.5f)}), uploaded(f));
    f->set1f(0.5f);
    // The upload cleared the flag, and setting an equal value does not raise it again.
    EXPECT_FALSE(f->dirty);
    EXPECT_TRUE(uploaded(f).empty());
    f->set1f(NAN);
    f->set1f(NAN);
    EXPECT_TRUE(f->dirty) << "NaN always differs";
}

TEST_F(ShaderUniformTest, ConversionsByTypeCode) {
    ShaderUniform i("i", UniformType::Int, 0);
    i.set1f(2.7f);
    EXPECT_EQ(2, i.getInt(0));
    EXPECT_TRUE(i.dirty);
    i.set1f(-2.7f);
    EXPECT_EQ(-2, i.getInt(0)) << "truncated towards zero";
    // 1e20 does not fit an int, and a plain C++ cast of it would be undefined. The conversion has
    // to stop at the largest int instead.
    i.set1f(1e20f);
    EXPECT_EQ(2147483647, i.getInt(0));

    ShaderUniform v("v", UniformType::Float4, 0);
    // A single float fills the first component and leaves the others at zero; it is not spread
    // over all four.
    v.set1f(2.7f);
    EXPECT_EQ((std::vector<float>{2.7f, 0, 0, 0}),
              (std::vector<float>{v.getFloat(0), v.getFloat(1), v.getFloat(2), v.getFloat(3)}));
    v.setVector3(glm::vec3(1, 2, 3));
    EXPECT_EQ(0.0f, v.getFloat(3));

    ShaderUniform m("m", UniformType::Matrix3, 0);
    // Four values go into the first four of the nine elements in storage order, and the remaining
    // five read as zero.
    m.set4i(1, 2, 3, 4);
    std::vector<float> elements;
    for (int k = 0; k < 9; ++k) elements.push_back(m.getFloat(k));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0, 0}), elements);

    ShaderUniform sampler("s", UniformType::Sampler, 3);
    sampler.set1i(2);
    EXPECT_EQ(2, sampler.getInt(0));
    ShaderUniform none("n", UniformType::None, 0);
    // A uniform whose type is None ignores what is set, so it never becomes dirty from this call.
    none.set4f(1, 2, 3, 4);
    EXPECT_FALSE(none.dirty);
    // GL reports an array uniform under the name of its first element; the suffix is cut off so
    // that the plain name finds it.
    EXPECT_EQ("n", ShaderUniform("n[0]", UniformType::Float, 0).name);
    EXPECT_EQ(UniformType::Matrix4, eng::uniformTypeFromGL(GL_FLOAT_MAT4));
    EXPECT_EQ(UniformType::Int, eng::uniformTypeFromGL(GL_BOOL));
    EXPECT_EQ(UniformType::Sampler, eng::uniformTypeFromGL(GL_SAMPLER_CUBE));
    EXPECT_EQ(UniformType::None, eng::uniformTypeFromGL(GL_DOUBLE));
}

TEST_F(ShaderUniformTest, MatrixArrays) {
    Handle<ShaderUniform> palette(new ShaderUniform("eng_MatrixPalette", UniformType::Matrix4, 9));
    palette->setMatrix4Array({glm::mat4(1.0f), glm::mat4(2.0f), glm::mat4(3.0f)});
    const Calls calls = uploaded(palette);
    ASSERT_EQ(1u, calls.size());
    // The prefix pins location 9, a count of 3 and no transposing. The matrix data that follows in
    // the recorded call is left out of the comparison.
    EXPECT_EQ(0u, calls[0].find("uniformMatrix4fv(9,3,0,")) << calls[0];

    // The same matrices again still upload: GL is not asked what it holds.
    palette->setMatrix4Array({glm::mat4(1.0f), glm::mat4(2.0f), glm::mat4(3.0f)});
    EXPECT_EQ(1u, uploaded(palette).size());

    // Back to one matrix: the array form ends, even with the value held before.
    palette->setMatrix4(glm::mat4(0.0f));
    EXPECT_FALSE(palette->isArray);
    const Calls single = uploaded(palette);
    ASSERT_EQ(1u, single.size());
    EXPECT_EQ(0u, single[0].find("uniformMatrix4fv(9,1,0,")) << single[0];
}

TEST_F(ShaderUniformTest, AttributeArraysAreEnabledOnce) {
    Handle<eng::FloatBufferData> data(new eng::FloatBufferData(16, 4));
    // The attribute starts at location 2 and takes four slots, so binding it concerns locations 2
    // to 5.
    eng::ShaderAttribute joints("eng_JointIndex", 2);
    joints.buffer = data.get();
    joints.components = 4;
    joints.slots = 4;
    gl.clearCalls();
    joints.bind(*context, false);
    // The context remembers which arrays are enabled and which buffer is bound, so the second bind
    // repeats neither. The pointer is sent again each time, giving two calls for two binds.
    joints.bind(*context, false);
    EXPECT_EQ((Calls{glCall("enableVertexAttribArray", 2), glCall("enableVertexAttribArray", 3),
                     glCall("enableVertexAttribArray", 4), glCall("enableVertexAttribArray", 5)}),
              gl.callsOf("enableVertexAttribArray"));
    EXPECT_EQ(1u, gl.callsOf("bindBuffer").size()) << "client memory: array buffer 0, once";
    EXPECT_EQ(2u, gl.callsOf("vertexAttribPointer").size());

    // Without a buffer: the arrays go off once, the constant goes out at every bind.
    joints.buffer = nullptr;
    // The constant's other three components are still zero, which gives the (0, 0, 0, 1) expected
    // below.
    joints.constant[3] = 1.0f;
    gl.clearCalls();
    joints.bind(*context, false);
    joints.bind(*context, false);
    // One call for each of the four slots, all from the first bind; the second finds them already
    // off.
    EXPECT_EQ(4u, gl.callsOf("disableVertexAttribArray").size());
    EXPECT_EQ((Calls{glCall("vertexAttrib4f", 2, 0.0f, 0.0f, 0.0f, 1.0f), glCall("vertexAttrib4f", 2, 0.0f, 0.0f, 0.0f, 1.0f)}),
              gl.callsOf("vertexAttrib4f"));

    // With buffer objects the data is uploaded once and pointed at by offset.
    eng::ShaderAttribute position("eng_Position", 0);
    position.buffer = data.get();
    position.components = 3;
    position.stride = 16;
    // The offset counts floats while the stride is in bytes: an offset of 1 becomes byte address 4
    // in the pointer call, and the stride of 16 goes through unchanged.
    position.offset = 1;
    gl.clearCalls();
    position.bind(*context, true);
    position.bind(*context, true);
    EXPECT_EQ(1u, gl.callsOf("bufferData").size());
    EXPECT_EQ((Calls{glCall("vertexAttribPointer", 0, 3, GL_FLOAT, 0, 16, reinterpret_cast<const void*>(4)),
                     glCall("vertexAttribPointer", 0, 3, GL_FLOAT, 0, 16, reinterpret_cast<const void*>(4))}),
              gl.callsOf("vertexAttribPointer"));

    // GL's own attributes have no location; they are left alone.
    eng::ShaderAttribute builtIn("gl_Vertex", -1);
    gl.clearCalls();
    builtIn.bind(*context, false);
    EXPECT_TRUE(gl.calls().empty());
}

TEST_F(ShaderUniformTest, SwitchingProgramsDisablesTheArrays) {
    // Set directly in the context's record, as if an earlier program had left arrays 1 and 6 on;
    // no GL call is made for it.
    context->rendererRecord->attribArrayEnabled[1] = true;
    context->rendererRecord->attribArrayEnabled[6] = true;
    eng::ShaderProgram program{Handle<eng::ShaderInstance>(), Handle<eng::ShaderInstance>()};
    program.programId = 3;
    gl.clearCalls();
    program.apply(*context, false);
    // The whole call list is compared, so the order counts too: the leftover arrays go off before
    // the new program is made current. An array left on would have later draws fetch from whatever
    // pointer it was last given.
    EXPECT_EQ((Calls{glCall("disableVertexAttribArray", 1), glCall("disableVertexAttribArray", 6), glCall("useProgram", 3)}),
              gl.calls());
}

} // namespace
