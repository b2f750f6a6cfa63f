// Programs, techniques and materials on a real GL context (Mesa under a
// virtual display): compiling, linking, attribute locations, uniforms read
// back with glGetUniform, and pixels drawn off-screen.
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/Light>
#include <eng/LightManager>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using eng::Handle;
using eng::ShaderManager;
using eng::ShaderType;
using testsupport::floats;

// Declares eng_Position last; the program must still find it at location 0.
constexpr const char* POSITION_LAST_VERTEX = "attribute vec4 eng_Normal;\n"
                                             "attribute vec4 eng_Position;\n"
                                             "void main() { gl_Position = eng_Position + eng_Normal * 0.5; }\n";

// A triangle over the middle of the default camera's view at depth 1.5; the
// corners of the view stay clear.
void fillTriangle(eng::Mesh& mesh) {
    // Three xyz corners, counter-clockwise in x and y. The depth is positive because the default
    // camera looks along +z, and the shape covers the target's middle pixel (16, 16) while leaving
    // the corner (0, 31) on the clear colour.
    mesh.getMeshData()->setVertexBuffer(floats({-0.5f, -0.5f, 1.5f, 0.5f, -0.5f, 1.5f, 0, 0.5f, 1.5f}));
}

std::vector<float> uniformValues(GLuint program, const char* name, int count) {
    // Sixteen floats hold a whole mat4, the largest value read here, so glGetUniformfv cannot
    // write past the end. The -99 filler stays when the uniform is missing, which makes the
    // caller's comparison fail too instead of matching by chance. The count must not exceed 16, or
    // resize would pad with zeros.
    std::vector<float> values(16, -99.0f);
    const GLint location = eng::gl().getUniformLocation(program, name);
    // An EXPECT rather than an ASSERT, since googletest's fatal assertions cannot be used in a
    // function that returns a value; the read below is guarded separately.
    EXPECT_NE(-1, location) << name;
    if (location != -1) eng::gl().getUniformfv(program, location, values.data());
    values.resize(count);
    return values;
}

// Copies the leading components from the vector's contiguous storage, so the count may be at most
// 4. A count of 3 drops w, which suits positions compared with vec3 uniforms.
std::vector<float> componentsOf(const glm::vec4& v, int count) { return std::vector<float>(&v[0], &v[0] + count); }

void expectFloatsNear(const std::vector<float>& expected, const std::vector<float>& actual, const std::string& what) {
    // The size check has to be fatal because the loop indexes both vectors by the expected length.
    // It leaves this helper alone, and the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " [" << i << "]";
}

// Compares red, green and blue within 2 steps of 255 to allow for rounding in the driver and the
// target's format. Alpha is not compared, though the pixel must still have four components.
void expectPixel(const std::vector<int>& pixel, int r, int g, int b) {
    ASSERT_EQ(4u, pixel.size());
    EXPECT_LE(std::abs(pixel[0] - r), 2) << pixel[0];
    EXPECT_LE(std::abs(pixel[1] - g), 2) << pixel[1];
    EXPECT_LE(std::abs(pixel[2] - b), 2) << pixel[2];
}

// A render scope, an off-screen target and a renderer with the camera
// applied; the GL state the engine turned on is put back at the end, since
// the tests share one context. Programs and shaders stay, as the engine's
// caches keep theirs for the life of the context.
class RenderGLTest : public rendertest::OffscreenGLTest {
protected:
    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function but not from
        // this one. Without this check the lines below would run without a context or dereference
        // an empty scope.
        if (IsSkipped() || HasFatalFailure()) return;
        // Gives the target an opaque black background straight through GL, so a pixel the triangle
        // misses reads 0, 0, 0.
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        scope->camera->apply(renderer);
    }

    // The technique is selected by the name that rendertest::materialType gives it. Tests reach
    // the compiled program through currentTechnique, whose shader bundle they read after the mesh
    // has been rendered.
    Handle<eng::Material> material(const char* vertex, const char* fragment) {
        Handle<eng::Material> m(new eng::Material(rendertest::materialType(vertex, fragment)));
        m->setTechnique("default");
        return m;
    }

    eng::Renderer renderer;
};

// The capture must exist before the compile so that it sees the log line. The wording after the
// prefix belongs to the driver, so the test asks that it is not empty and that the exception and
// the log carry the same text.
TEST_F(RenderGLTest, ABrokenShaderLogsAndThrowsTheDriversLog) {
    testsupport::CaptureAppender capture;
    Handle<eng::ShaderSource> broken = ShaderManager::sourceFromString(rendertest::BROKEN_FRAGMENT, ShaderType::Fragment);
    try {
        broken->getInstance(0);
        FAIL() << "compiled";
    } catch (const eng::Exception& e) {
        const std::string prefix = "Error compiling GLSL shader: ";
        // A find result of 0 means the message starts with the prefix, which also makes the substr
        // below valid.
        ASSERT_EQ(0u, e.message().find(prefix)) << e.message();
        const std::string log = e.message().substr(prefix.size());
        EXPECT_FALSE(log.empty());
        EXPECT_TRUE(capture.contains("Shader compile error: " + log)) << log;
    }
    // The failed default variant is kept: the failure is reported once.
    EXPECT_NO_THROW(broken->getInstance(0));
}

TEST_F(RenderGLTest, ProgramsBindPositionFirstAndFindArraysByBaseName) {
    Handle<eng::ShaderSource> vertex = ShaderManager::sourceFromString(POSITION_LAST_VERTEX, ShaderType::Vertex);
    Handle<eng::ShaderSource> white = ShaderManager::sourceFromString(rendertest::WHITE_FRAGMENT, ShaderType::Fragment);
    Handle<eng::ShaderProgram> program = ShaderManager::getProgram(vertex->getInstance(0), white->getInstance(0));
    ASSERT_TRUE(program->findAttribute("eng_Position"));
    EXPECT_EQ(0, program->findAttribute("eng_Position")->location);
    // Asks GL itself as well as the engine's attribute table, so a table that says 0 while the
    // linked program uses another location would still fail.
    EXPECT_EQ(0, eng::gl().getAttribLocation(program->programId, "eng_Position"));
    ASSERT_TRUE(program->findAttribute("eng_Normal"));
    EXPECT_NE(0, program->findAttribute("eng_Normal")->location);

    Handle<eng::ShaderSource> skinning = ShaderManager::sourceFromString(rendertest::SKINNING_VERTEX, ShaderType::Vertex);
    Handle<eng::ShaderProgram> skinned = ShaderManager::getProgram(skinning->getInstance(0), white->getInstance(0));
    // GL reports an active uniform array under the name of its first element, with [0] at the end.
    // The program files it under the bare name, so the lookup with the suffix below finds nothing.
    ASSERT_TRUE(skinned->findUniform("eng_MatrixPalette"));
    EXPECT_EQ(eng::UniformType::Matrix4, skinned->findUniform("eng_MatrixPalette")->type);
    EXPECT_FALSE(skinned->findUniform("eng_MatrixPalette[0]"));

    // Applying the program in use again makes no glUseProgram call.
    rendertest::CountingGL counting;
    // Routes eng::gl() through the counter until the end of the test. It is declared after the
    // counter so that it is destroyed first and the counter outlives its use.
    eng::ScopedGLApi scoped(&counting);
    skinned->apply(scope->context(), false);
    skinned->apply(scope->context(), false);
    // The first apply has to switch to the skinning program and makes the single call; the second
    // finds it current in the same render context.
    EXPECT_EQ(1, counting.counts["useProgram"]);
}

TEST_F(RenderGLTest, LightsReachTheUniformsInOrder) {
    Handle<eng::Material> lit = material(rendertest::LIGHTING_VERTEX, rendertest::SHADE_FRAGMENT);
    std::vector<Handle<eng::Light> > directional, point;
    for (int i = 0; i < 3; ++i) {
        Handle<eng::Light> light(new eng::Light);
        light->type = eng::Light::Directional;
        light->direction = glm::normalize(glm::vec3(1, -1.0f - i, 0.5f));
        light->diffuse = eng::ColorRGBA(0.1f * (i + 1), 0.2f, 0.3f, 1);
        eng::LightManager::addLight(light);
        directional.push_back(light);
    }
    // Sits between the directional and the point lights and keeps its default type, as the point
    // lights below do. If it were counted it would take the first point slot and shift the
    // positions checked later by one.
    Handle<eng::Light> disabled(new eng::Light);
    disabled->enabled = false;
    eng::LightManager::addLight(disabled);
    // Six point lights compete for four shader slots. The first four added are expected in them,
    // and the values depend on i so that a swapped slot shows: light 2 stands at (2, 4, 5) with
    // linear term 0.2.
    for (int i = 0; i < 6; ++i) {
        Handle<eng::Light> light(new eng::Light);
        light->setTranslation(glm::vec3(i, 2 * i, 3 + i));
        // Brings the world transform up to date with the translation just set, since the expected
        // positions are computed from getWorldTranslation.
        light->updateGeometricState(0, true);
        light->diffuse = eng::ColorRGBA(0.5f, 0.05f * i, 0, 1);
        light->constant = 1.0f + i;
        light->linear = 0.1f * i;
        light->quadratic = 0.01f * i;
        eng::LightManager::addLight(light);
        point.push_back(light);
    }

    Handle<eng::Mesh> mesh(new eng::Mesh);
    fillTriangle(*mesh);
    mesh->setMaterial(lit, true);
    mesh->render(renderer);

    const GLuint program = lit->currentTechnique->shaderBundle->program->programId;
    const glm::mat4 view = scope->camera->getViewMatrix();
    // The shader receives view-space values. A direction is transformed with w = 0, so the
    // camera's translation does not affect it, while the point positions below use w = 1. Of the
    // three directional lights the first added fills the uniforms.
    expectFloatsNear(componentsOf(view * glm::vec4(directional[0]->direction, 0), 4), uniformValues(program, "eng_dlDirection", 4),
               "direction");
    expectFloatsNear({0.1f, 0.2f, 0.3f, 1}, uniformValues(program, "eng_dlDiffuse", 4), "directional diffuse");
    const char* positions[] = {"eng_plPosition", "eng_pl2Position", "eng_pl3Position", "eng_pl4Position"};
    const char* diffuse[] = {"eng_plDiffuse", "eng_pl2Diffuse", "eng_pl3Diffuse", "eng_pl4Diffuse"};
    const char* atten1[] = {"eng_plAtten1", "eng_pl2Atten1", "eng_pl3Atten1", "eng_pl4Atten1"};
    for (int n = 0; n < 4; ++n) {
        const eng::Light& light = *point[n];
        expectFloatsNear(componentsOf(view * glm::vec4(light.getWorldTranslation(), 1), 3), uniformValues(program, positions[n], 3),
                   positions[n]);
        // The expected numbers repeat the formulas of the setup loop: for n = 3 the green part is
        // 0.05 * 3 = 0.15 and the linear term checked next is 0.3.
        expectFloatsNear({0.5f, 0.05f * n, 0, 1}, uniformValues(program, diffuse[n], 4), diffuse[n]);
        expectFloatsNear({0.1f * n}, uniformValues(program, atten1[n], 1), atten1[n]);
    }

    // With one point light the other three slots hold the neutral values.
    eng::LightManager::reset();
    // Light 5 had no slot in the first render, so finding its constant term, 1 + 5 = 6, in the
    // first slot shows that the uniforms were written again for the new list.
    eng::LightManager::addLight(point[5]);
    mesh->render(renderer);
    expectFloatsNear({5.0f + 1}, uniformValues(program, "eng_plAtten0", 1), "the one light's constant term");
    // Slots 2 to 4 held real lights in the previous render, so values left over from it would fail
    // here. For n = 1 the names begin with eng_pl2.
    for (int n = 1; n < 4; ++n) {
        const std::string pl = n == 0 ? "eng_pl" : "eng_pl" + std::to_string(n + 1);
        expectFloatsNear({0, 0, 0}, uniformValues(program, (pl + "Position").c_str(), 3), pl);
        expectFloatsNear({0, 0, 0, 1}, uniformValues(program, (pl + "Ambient").c_str(), 4), pl);
        expectFloatsNear({0, 0, 0, 1}, uniformValues(program, (pl + "Diffuse").c_str(), 4), pl);
        expectFloatsNear({0}, uniformValues(program, (pl + "Atten0").c_str(), 1), pl);
        expectFloatsNear({1}, uniformValues(program, (pl + "Atten1").c_str(), 1), pl);
        expectFloatsNear({1}, uniformValues(program, (pl + "Atten2").c_str(), 1), pl);
    }
    // The material colours come from the technique's render settings.
    expectFloatsNear({0.8f, 0.8f, 0.8f, 1}, uniformValues(program, "eng_matDiffuse", 4), "material diffuse");
}

TEST_F(RenderGLTest, AMeshWithoutColoursFeedsItsDefaultColour) {
    Handle<eng::Mesh> mesh(new eng::Mesh);
    fillTriangle(*mesh);
    mesh->setMaterial(material(rendertest::SHADE_VERTEX, rendertest::SHADE_FRAGMENT), true);
    // SHADE_FRAGMENT scales by 1000: a thousandth of green.
    mesh->defaultColor = eng::ColorRGBA(0.0f, 0.001f, 0.0f, 0.001f);
    mesh->render(renderer);
    // The green part 0.001 times 1000 is 1.0, which is 255 in the target. The mesh has no colour
    // buffer, so this value can come from the default colour alone.
    expectPixel(target->pixel(16, 16), 0, 255, 0);
}

TEST_F(RenderGLTest, AMaterialDrawsItsColour) {
    Handle<eng::MaterialUniformName> color(new eng::MaterialUniformName("color"));
    Handle<eng::MaterialType> type = rendertest::materialType(rendertest::VARIANT_VERTEX, rendertest::COLOR_FRAGMENT);
    // The value is set on the material type, and the material made from it below draws with it
    // until it is given its own.
    type->addUniform(color)->setVec4(glm::vec4(0.2f, 0.4f, 0.8f, 1.0f));
    Handle<eng::Material> flat(new eng::Material(type));
    flat->setTechnique("default");

    Handle<eng::Mesh> mesh(new eng::Mesh);
    fillTriangle(*mesh);
    mesh->setMaterial(flat, true);
    mesh->render(renderer);
    // The colour scaled to bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.8 * 255 = 204.
    expectPixel(target->pixel(16, 16), 51, 102, 204);
    expectPixel(target->pixel(0, 31), 0, 0, 0); // outside the triangle

    flat->getUniform(color)->setVec4(glm::vec4(1, 1, 0, 1));
    mesh->render(renderer);
    expectPixel(target->pixel(16, 16), 255, 255, 0);

    // The same from buffer objects, through indices.
    eng::MeshData& data = *mesh->getMeshData();
    data.dataMode = eng::DataMode::VBO;
    Handle<eng::Buffer<unsigned short> > order(new eng::Buffer<unsigned short>(3));
    // Indices 0, 1, 2 draw the same triangle as before. The colour changes again below, so a draw
    // that did nothing would leave yellow behind and fail.
    for (unsigned short i = 0; i < 3; ++i) (*order)[i] = i;
    data.setIndexBuffer(order);
    flat->getUniform(color)->setVec4(glm::vec4(0, 1, 1, 1));
    mesh->render(renderer);
    expectPixel(target->pixel(16, 16), 0, 255, 255);
    // Non-zero ids show that both the vertices and the indices were uploaded to buffer objects
    // during the render.
    EXPECT_NE(0u, data.vertexBuffer->getVBOId());
    EXPECT_NE(0u, data.indexBuffer->getVBOId());
}

TEST_F(RenderGLTest, InvisibleTechniquesAndUnusedDefinesShareNothingWithGL) {
    Handle<eng::Material> flat = material(rendertest::VARIANT_VERTEX, rendertest::COLOR_FRAGMENT);
    Handle<eng::Mesh> mesh(new eng::Mesh);
    fillTriangle(*mesh);
    mesh->setMaterial(flat, true);
    mesh->render(renderer);

    eng::TechniqueType& technique = *flat->currentTechnique->techniqueType;
    // Bits of names that neither source tests pick the same variant.
    EXPECT_EQ(technique.getShaderBundle(0), technique.getShaderBundle(1u << 20));
    // Bit 0 stands for the define A, which the sources do test, so it yields a second bundle. With
    // the default one that makes two, and the request with bit 20 added none.
    EXPECT_NE(technique.getShaderBundle(0), technique.getShaderBundle(1u)) << "A";
    EXPECT_EQ(2u, technique.bundles.size());

    flat->currentTechnique->renderSettings->invisible = true;
    // Installed after the first render, so the calls that compiled, linked and drew are not in the
    // count. The invisible technique must then bring about no GL call whatsoever, state changes
    // included.
    rendertest::CountingGL counting;
    eng::ScopedGLApi scoped(&counting);
    mesh->render(renderer);
    EXPECT_EQ(0, counting.total());
}

TEST_F(RenderGLTest, TheSkinningPaletteIsThePosesMatrices) {
    std::vector<eng::Joint> joints(2);
    joints[0].name = "root";
    joints[0].index = 0;
    joints[0].parentIndex = eng::Joint::NO_PARENT;
    joints[1].name = "arm";
    joints[1].index = 1;
    joints[1].parentIndex = 0;
    // The inverse bind moves the arm's joint from (0, 1, 0) to the origin. The pose below turns
    // the arm by 0.5 radians and puts it back at height 1, so the two palette matrices differ from
    // each other.
    joints[1].inverseBind.translation = glm::vec3(0, -1, 0);
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(Handle<eng::Skeleton>(new eng::Skeleton("s", joints))));
    pose->localTransforms[0].translation = glm::vec3(0.25f, 0, 0);
    pose->localTransforms[1].rotation = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
    pose->localTransforms[1].translation = glm::vec3(0, 1, 0);
    // Recomputes the skin matrices from the local transforms, so it must follow the changes above
    // and come before the render that uploads them.
    pose->update();

    Handle<eng::SkinnedMesh> mesh(new eng::SkinnedMesh);
    fillTriangle(*mesh);
    eng::MeshData& data = *mesh->getMeshData();
    // Four joint indices and four weights per vertex. The first vertex follows joint 0, the second
    // is shared half and half by joints 0 and 1, and the third follows joint 1; each vertex's
    // weights add up to 1.
    data.jointIndexBuffer = new eng::FloatBufferData(floats({0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}), 4);
    data.jointWeightBuffer = new eng::FloatBufferData(floats({1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0}), 4);
    mesh->setCurrentPose(pose);
    Handle<eng::Material> skinning = material(rendertest::SKINNING_VERTEX, rendertest::WHITE_FRAGMENT);
    mesh->setMaterial(skinning, true);
    mesh->render(renderer);

    const GLuint program = skinning->currentTechnique->shaderBundle->program->programId;
    for (int k = 0; k < 2; ++k) {
        const glm::mat4& m = pose->getSkinMatrices()[k];
        // GL accepts an element's index in the name, so each matrix is read back on its own, for
        // example eng_MatrixPalette[1] for the arm.
        const std::string name = "eng_MatrixPalette[" + std::to_string(k) + "]";
        // glm stores a matrix as sixteen contiguous floats, column by column, the same order in
        // which glGetUniformfv returns it, so no transposing is needed.
        expectFloatsNear(std::vector<float>(&m[0][0], &m[0][0] + 16), uniformValues(program, name.c_str(), 16), name);
    }
}

} // namespace
