// The post effects on a real GL context (Mesa under a virtual display): the chain's shaders
// compile and link, and what they do to a scene drawn into the scene frame buffer.
#include "client/FogController.h"
#include "client/post/BloomRenderer.h"
#include "client/post/FXAARenderer.h"
#include "client/post/SSAORenderer.h"

#include "client/post/PostFixtures.h"

#include <eng/Camera>
#include <eng/GL>
#include <eng/Material>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderSettings>

#include "support/CaptureAppender.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace posteffectsgltest {

using eng::Handle;
using GameClient::PostEffect;

const int SIZE = 128;
// The white square drawn into the scene: 32 pixels wide, centred.
const int SQUARE_LOW = 48;
const int SQUARE_HIGH = 80;

class PostEffectsGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        if (IsSkipped()) return;
        scope.reset(new posttest::PostScope(SIZE, SIZE));
        post = new GameClient::PostEffectRenderer;
        post->init(SIZE, SIZE, 0.75f);
    }

    void TearDown() override {
        if (scope) {
            eng::GLApi& g = eng::gl();
            g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            g.useProgram(0);
            for (GLuint i = 0; i < 16; ++i) g.disableVertexAttribArray(i);
            g.bindBuffer(GL_ARRAY_BUFFER, 0);
            g.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST}) g.disable(cap);
            g.depthMask(GL_TRUE);
            g.blendFunc(GL_ONE, GL_ZERO);
            post = nullptr;
            scope.reset();
        }
        testsupport::GLContextTest::TearDown();
    }

    // The scene: cleared to `background` with depth 1, and a white square in the middle unless
    // the background is all there is.
    void drawScene(float background, bool square) {
        eng::gl().clearColor(background, background, background, 1.0f);
        post->beginScene(*scope->render.camera);
        if (square) drawWhite(SQUARE_LOW, SQUARE_LOW, SQUARE_HIGH, SQUARE_HIGH);
    }

    // A white rectangle from (x0, y0) up to (x1, y1), exclusive, into what is bound.
    void drawWhite(int x0, int y0, int x1, int y1) {
        eng::GLApi& g = eng::gl();
        g.enable(GL_SCISSOR_TEST);
        g.scissor(x0, y0, x1 - x0, y1 - y0);
        g.clearColor(1.0f, 1.0f, 1.0f, 1.0f);
        g.clear(GL_COLOR_BUFFER_BIT);
        g.disable(GL_SCISSOR_TEST);
    }

    // Red of the scene frame buffer, bottom row first.
    std::vector<int> sceneRed() {
        eng::GLApi& g = eng::gl();
        g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, post->sceneFrameBuffer.framebuffer);
        std::vector<unsigned char> pixels(SIZE * SIZE * 4);
        g.readPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<int> red(SIZE * SIZE);
        for (int i = 0; i < SIZE * SIZE; ++i) red[i] = pixels[4 * i];
        return red;
    }

    int at(const std::vector<int>& red, int x, int y) { return red[y * SIZE + x]; }

    // A grey, unculled mesh of the triangles (three corners each) with depth test and writes.
    Handle<eng::Mesh> greyMesh(const std::vector<float>& corners) {
        Handle<eng::Mesh> mesh(new eng::Mesh("grey"));
        mesh->getMeshData()->setVertexBuffer(testsupport::floats(corners));
        Handle<eng::MaterialType> type =
            rendertest::materialType(rendertest::VARIANT_VERTEX, rendertest::COLOR_FRAGMENT);
        Handle<eng::MaterialUniformName> color(new eng::MaterialUniformName("color"));
        type->addUniform(color)->setVec4(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
        Handle<eng::Material> material(new eng::Material(type));
        material->setTechnique("default");
        material->currentTechnique->renderSettings->cullFace = eng::CullFace::None;
        mesh->setMaterial(material, true);
        mesh->updateGeometricState(0.0f, true);
        return mesh;
    }

    // The pixel a world point projects to.
    glm::ivec2 pixelOf(const glm::vec3& point) {
        const glm::vec3 ndc = scope->render.camera->project(point);
        return glm::ivec2(static_cast<int>(std::floor((ndc.x + 1.0f) * 0.5f * SIZE)),
                          static_cast<int>(std::floor((ndc.y + 1.0f) * 0.5f * SIZE)));
    }

    std::unique_ptr<posttest::PostScope> scope;
    Handle<GameClient::PostEffectRenderer> post;
};

TEST_F(PostEffectsGLTest, AWhiteSquareOnBlackBloomsIntoItsNeighbours) {
    testsupport::CaptureAppender capture;
    drawScene(0.0f, true);
    post->applyEffects(scope->renderer);
    const std::vector<int> plain = sceneRed();
    ASSERT_EQ(255, at(plain, 64, 64));
    ASSERT_EQ(0, at(plain, SQUARE_HIGH + 2, 64)) << "no effect: the scene as drawn";

    post->setEffect(Handle<PostEffect>(new GameClient::BloomRenderer), 1);
    drawScene(0.0f, true);
    post->applyEffects(scope->renderer);
    EXPECT_EQ(GLenum(GL_NO_ERROR), eng::gl().getError());
    EXPECT_FALSE(capture.contains("error")) << capture.messages().front();
    const std::vector<int> bloomed = sceneRed();
    EXPECT_EQ(255, at(bloomed, 64, 64));
    // Just outside each side of the square the glow is clearly visible, and it fades outwards.
    for (const std::pair<int, int>& p : {std::make_pair(SQUARE_HIGH + 1, 64), std::make_pair(SQUARE_LOW - 2, 64),
                                         std::make_pair(64, SQUARE_HIGH + 1), std::make_pair(64, SQUARE_LOW - 2)}) {
        EXPECT_GT(at(bloomed, p.first, p.second), 40) << p.first << ", " << p.second;
    }
    EXPECT_GT(at(bloomed, SQUARE_HIGH + 1, 64), at(bloomed, SQUARE_HIGH + 8, 64));
    // Far from the square the scene stays black.
    EXPECT_LE(at(bloomed, 2, 2), 2);
    EXPECT_LE(at(bloomed, SIZE - 3, SIZE - 3), 2);
}

TEST_F(PostEffectsGLTest, TheWholeChainLeavesAFlatSceneWithoutGeometryAsItWas) {
    testsupport::CaptureAppender capture;
    GameClient::FogController fog(nullptr);
    post->setEffect(Handle<PostEffect>(new GameClient::SSAORenderer(&fog)), 0);
    post->setEffect(Handle<PostEffect>(new GameClient::BloomRenderer), 1);
    post->setEffect(Handle<PostEffect>(new GameClient::FXAARenderer), 2);
    // Grey stays below the bloom threshold, depth 1 is no surface to occlude, and FXAA finds no
    // edge in a flat image.
    drawScene(0.5f, false);
    post->applyEffects(scope->renderer);
    EXPECT_EQ(GLenum(GL_NO_ERROR), eng::gl().getError());
    EXPECT_FALSE(capture.contains("compile")) << capture.messages().front();
    EXPECT_FALSE(capture.contains("link")) << capture.messages().front();
    const std::vector<int> red = sceneRed();
    int mismatches = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            if (std::abs(at(red, x, y) - 128) > 2 && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << at(red, x, y);
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

TEST_F(PostEffectsGLTest, AmbientOcclusionDarkensACreaseAndLeavesOpenSurfaces) {
    // A floor at y = -1 meeting a wall at z = -8, seen from above the floor.
    eng::Camera& camera = *scope->render.camera;
    camera.setFrustumPerspective(60.0f, 1.0f, 1.0f, 50.0f);
    camera.location = glm::vec3(0.0f, 1.5f, 0.0f);
    camera.lookAt(glm::vec3(0.0f, -1.0f, -8.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    camera.apply(scope->renderer);
    Handle<eng::Mesh> floor = greyMesh({-20, -1, 0, 20, -1, 0, 20, -1, -8, -20, -1, 0, 20, -1, -8, -20, -1, -8});
    Handle<eng::Mesh> wall = greyMesh({-20, -1, -8, 20, -1, -8, 20, 20, -8, -20, -1, -8, 20, 20, -8, -20, 20, -8});
    GameClient::FogController fog(nullptr);
    post->setEffect(Handle<PostEffect>(new GameClient::SSAORenderer(&fog)), 0);

    drawScene(0.0f, false);
    floor->render(scope->renderer);
    wall->render(scope->renderer);
    post->applyEffects(scope->renderer);
    EXPECT_EQ(GLenum(GL_NO_ERROR), eng::gl().getError());
    const std::vector<int> red = sceneRed();

    const glm::ivec2 crease = pixelOf(glm::vec3(0.0f, -1.0f, -8.0f));
    const glm::ivec2 openFloor = pixelOf(glm::vec3(0.0f, -1.0f, -3.0f));
    const glm::ivec2 openWall = pixelOf(glm::vec3(0.0f, 2.5f, -8.0f));
    ASSERT_GT(crease.y, openFloor.y);
    ASSERT_LT(crease.y, openWall.y);
    ASSERT_LT(openWall.y, SIZE);
    // Open surfaces keep nearly all their light; the crease loses a clear part of it.
    EXPECT_GE(at(red, openFloor.x, openFloor.y), 115);
    EXPECT_GE(at(red, openWall.x, openWall.y), 115);
    const int creaseLight = std::min(at(red, crease.x, crease.y + 1), at(red, crease.x, crease.y - 1));
    EXPECT_LT(creaseLight, 105) << "crease at " << crease.x << ", " << crease.y;
}

TEST_F(PostEffectsGLTest, TheFullscreenQuadCopiesTheSceneToTheWindowUpright) {
    drawScene(0.0f, false);
    // Low and to the left.
    drawWhite(4, 8, 20, 40);
    post->applyEffects(scope->renderer);
    testsupport::OffscreenTarget window(SIZE, SIZE);
    ASSERT_TRUE(window.complete());
    eng::gl().clearColor(0.0f, 0.0f, 1.0f, 1.0f);
    eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scope->renderer.beginOrtho(false);
    post->fullscreenQuad->render(scope->renderer);
    scope->renderer.endOrtho();
    const std::vector<int> white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(white, window.pixel(10, 30));
    EXPECT_EQ(white, window.pixel(5, 9));
    EXPECT_EQ(white, window.pixel(18, 38));
    EXPECT_EQ(black, window.pixel(10, SIZE - 30)) << "flipped vertically";
    EXPECT_EQ(black, window.pixel(SIZE - 10, 30)) << "flipped horizontally";
    EXPECT_EQ(black, window.pixel(64, 64));
}

} // namespace posteffectsgltest
