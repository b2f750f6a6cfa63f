// Materials on a real GL context (Mesa under a virtual display): a quad drawn with material
// definitions over a test texture, and the shader precompile file worked off through a bucket.
#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "cgo/MaterialTypes.h"

#include "client/cgo/MaterialFixtures.h"
#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"

#include <eng/CanvasRenderer>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Quad>
#include <eng/Renderer>
#include <eng/ShaderManager>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace materialgltest {

using eng::Handle;
using GameClient::MaterialCGOPtr;
using materialtest::MaterialScope;

// Compares red, green and blue only, each within the tolerance inclusive: a wanted 76 accepts 70
// to 82. Alpha is ignored, but a reading without exactly four channels counts as no match, which
// also guards the indexing.
bool near(const std::vector<int>& pixel, int r, int g, int b, int tolerance = 6) {
    return pixel.size() == 4 && std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

std::string pixelText(const std::vector<int>& pixel) {
    std::ostringstream out;
    for (int c : pixel) out << c << " ";
    return out.str();
}

// Builds a level window and a material scope on top of the offscreen context, and draws one quad
// at a time for the tests to read back. The scope's constructor clears the shader caches, so
// program counts start afresh for each test.
class MaterialGLTest : public rendertest::OffscreenGLTest {
protected:
    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or fatal failure in the base only leaves the base's own function, so it has to be
        // checked here before any GL call.
        if (IsSkipped() || HasFatalFailure()) return;
        level.reset(new materialtest::LevelWindow);
        // The scope receives the window as a raw pointer, so the level window is created first and
        // goes last.
        materials.reset(new MaterialScope(level->window.get()));
        // Blue is the background that the tests look for wherever nothing was drawn.
        eng::gl().clearColor(0, 0, 1, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scope->camera->apply(renderer);
    }
    // Reverse of SetUp: the quad lets go of its material before the scope releases the material
    // types, and the window outlives the scope. After an early return from SetUp the pointers are
    // null and the resets do nothing.
    void TearDown() override {
        quad = nullptr;
        materials.reset();
        level.reset();
        rendertest::OffscreenGLTest::TearDown();
    }

    // A quad over the middle of the view with the definition's material, updated and drawn.
    std::vector<int> draw(const MaterialCGOPtr& definition) {
        quad = new eng::Quad("quad", 1.0f, 1.0f, eng::QuadOrientation::XY, false);
        quad->setTranslation(glm::vec3(0.0f, 0.0f, 1.5f));
        quad->updateGeometricState(0.0f, true);
        definition->applyToMesh(quad);
        // Nothing else runs the updaters here, so a changed scene value such as greyscaleFade
        // reaches the material only through this call. Tests therefore set it before draw().
        quad->getMaterial()->updateUpdaters(*quad, 0.016f);
        // Wipes the previous draw; otherwise a quad that leaves no colour would show the old pixel
        // instead of blue.
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        quad->render(renderer);
        return target->pixel(16, 16);
    }

    // Goes into the scope's folder, which is its Texture locator, so it must be written before a
    // definition naming "red" is loaded.
    void writeRedTexture() {
        const std::vector<unsigned char> png = testsupport::rgbaPng({"RRRR", "RRRR", "RRRR", "RRRR"});
        materials->dir.write("red.png", std::string(png.begin(), png.end()));
    }

    eng::Renderer renderer;
    std::unique_ptr<materialtest::LevelWindow> level;
    std::unique_ptr<MaterialScope> materials;
    Handle<eng::Quad> quad;
};

TEST_F(MaterialGLTest, ASceneMaterialDrawsItsTextureAndGreysOut) {
    writeRedTexture();
    // Full ambient light, so that the texture's own colour reaches the screen.
    const std::string parameters = "baseTexture = { baseName = \"red\" }, otherSettings = { ambient = { 1, 1, 1, 1 } }";
    MaterialCGOPtr scene = materials->defineKind("cgo/sceneMaterial", parameters);
    ASSERT_TRUE(scene);
    std::vector<int> pixel = draw(scene);
    EXPECT_TRUE(near(pixel, 255, 0, 0)) << pixelText(pixel);
    EXPECT_TRUE(near(target->pixel(0, 31), 0, 0, 255)) << "outside the quad: the clear colour";

    level->scene->greyscaleFade = 1.0f;
    pixel = draw(scene);
    // Full fade turns pure red into equal channels: 76 of 255 means red weighs about 0.3 in the
    // grey.
    EXPECT_TRUE(near(pixel, 76, 76, 76)) << pixelText(pixel);

    level->scene->greyscaleFade = 0.0f;
    MaterialCGOPtr invisible = materials->defineKind("cgo/material/invisible");
    pixel = draw(invisible);
    EXPECT_TRUE(near(pixel, 0, 0, 255)) << pixelText(pixel);
}

// No precompile.xml is written to the test folder, so the lookup falls through to the one in the
// shader folder. The two counts below follow that file's entries and change with it.
TEST_F(MaterialGLTest, TheSamplePrecompileFileLinksEveryProgram) {
    // Through the window's canvas, which the programs are drawn with once.
    level->window->getCanvasRenderer()->setCanvas(eng::Canvas{32, 32, false});
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    GameClient::MaterialCGO::precompileShaders(materials->bucket.get());
    // With the level at warnings, every captured message is a problem and fails the test with its
    // own text.
    for (const std::string& message : capture.messages()) ADD_FAILURE() << message;
    EXPECT_EQ(15u, GameClient::precompiledShaders().size());
    EXPECT_EQ(9u, eng::ShaderManager::programCount());
    scope->camera->apply(renderer);
}

TEST_F(MaterialGLTest, APrecompileFileIsReadShadersFirst) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.cgo", eng::LEVEL_WARN);
    // The first program precedes the shaders it refers to, so it can link only if all shaders are
    // read before the programs. The remaining entries cover a repeated id, absent attributes, an
    // unknown define, a foreign element and a reference to an undeclared id.
    materials->dir.write("precompile.xml",
                         "<precompile>\n"
                         "  <program vertex=\"0\" fragment=\"1\" />\n"
                         "  <shader id=\"0\" name=\"scene.object.vert\"><define name=\"SKINNED\" /></shader>\n"
                         "  <shader id=\"0\" name=\"particle.vert\" />\n"
                         "  <shader name=\"particle.frag\" />\n"
                         "  <shader id=\"1\" name=\"scene.object.frag\" />\n"
                         "  <shader id=\"2\" name=\"scene.object.vert\"><define name=\"NOPE\" /></shader>\n"
                         "  <shader id=\"3\" name=\"depth.object.vert\" />\n"
                         "  <other id=\"4\" name=\"scene.object.vert\" />\n"
                         "  <program vertex=\"0\" fragment=\"7\" />\n"
                         "  <program vertex=\"0\" />\n"
                         "</precompile>\n");
    GameClient::MaterialCGO::precompileShaders(materials->bucket.get());

    const std::map<int32_t, GameClient::PrecompiledShader>& shaders = GameClient::precompiledShaders();
    // Ids 0 and 1 remain; 2, 3 and 4 leave no entry.
    ASSERT_EQ(2u, shaders.size());
    const GameClient::PrecompiledShader& first = shaders.at(0);
    EXPECT_EQ(GameClient::MaterialTypes::source("scene.object.vert"), first.source) << "the first of id 0 stays";
    EXPECT_EQ(std::vector<std::string>({"SKINNED"}), first.defines);
    const std::vector<std::string>& declared = first.source->defineNames;
    // A define's position in defineNames is its bit in the instance mask: position 2 would give 1u
    // << 2 = 4. If the name is absent the position equals the size, which the assertion stops
    // before the shift.
    const size_t skinned = std::find(declared.begin(), declared.end(), "SKINNED") - declared.begin();
    ASSERT_LT(skinned, declared.size());
    EXPECT_EQ(first.source->getInstance(1u << skinned), first.instance);
    EXPECT_EQ(1u, eng::ShaderManager::programCount()) << "the program listed first links";

    EXPECT_TRUE(capture.contains("NOPE: not in defines"));
    // The message names the fragment id first: vertex 0 with fragment 7 reads "7,0".
    EXPECT_TRUE(capture.contains("7,0: missing shader pair"));
    EXPECT_EQ(2u, capture.count("skipped")) << "the shader without id and the program without fragment";
}

TEST_F(MaterialGLTest, ABrokenOrMissingPrecompileFileQueuesNothing) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.cgo", eng::LEVEL_WARN);
    // The shader element is never closed, so the XML is malformed and parsing fails as a whole.
    materials->dir.write("precompile.xml", "<precompile><shader id=\"0\" name=\"particle.vert\"></precompile>");
    GameClient::MaterialCGO::precompileShaders(materials->bucket.get());
    EXPECT_TRUE(capture.contains("Parsing the meta data failed"));
    EXPECT_TRUE(GameClient::precompiledShaders().empty());

    // Well-formed this time, but under a different root element, so its shader entry is not taken
    // up.
    materials->dir.write("precompile.xml", "<other><shader id=\"0\" name=\"particle.vert\" /></other>");
    GameClient::MaterialCGO::precompileShaders(materials->bucket.get());
    EXPECT_TRUE(GameClient::precompiledShaders().empty());
}

} // namespace materialgltest
