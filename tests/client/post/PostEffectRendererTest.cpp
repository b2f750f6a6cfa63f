// The post effect renderer against the recording GL stand-in: its frame buffers and quads, the
// slots of its effect list, and what a frame binds.
#include "client/post/PostEffectRenderer.h"

#include "client/post/PostFixtures.h"

#include <eng/Camera>
#include <eng/Exception>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/Technique>
#include <eng/Texture>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

namespace posteffectrenderertest {

using eng::Handle;
using GameClient::PostEffectRenderer;
using posttest::SpyEffect;
using testsupport::glCall;

// Typed as a pointer to const void, so glCall is handed a pointer for the pixels argument and not
// a bare nullptr or an integer 0.
const void* const NO_PIXELS = nullptr;

class PostEffectRendererTest : public ::testing::Test {
protected:
    PostEffectRendererTest() : scoped(&gl), scope(1280, 720), post(new PostEffectRenderer) {}

    // Follows the quad's material down to texture unit 0 without null checks, so the quad must be
    // set. The reference points into the material and must not outlive it.
    const eng::TextureUnitSettings& unit0(const Handle<eng::Quad>& quad) {
        return quad->getMaterial()->currentTechnique->textureSettings->units[0];
    }
    const eng::RenderSettings& settings(const Handle<eng::Quad>& quad) {
        return *quad->getMaterial()->currentTechnique->renderSettings;
    }

    // Must stay ahead of scoped, which is given its address and has to be destroyed before it.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    posttest::PostScope scope;
    // Outlives the renderer, whose effects write into it as they go.
    std::vector<std::string> log;
    Handle<PostEffectRenderer> post;
};

// With scale 0.75 the ping and pong textures are 1280 * 0.75 = 960 by 720 * 0.75 = 540, while the
// scene keeps the full 1280 by 720.
TEST_F(PostEffectRendererTest, InitMakesScaledPingPongAndAFullSizeSceneWithDepth) {
    gl.clearCalls();
    post->init(1280, 720, 0.75f);
    EXPECT_EQ(1280u, post->width);
    EXPECT_EQ(720u, post->height);
    // Made in this order, the scene last, and only the scene with a depth texture.
    EXPECT_EQ((std::vector<std::string>{
                  glCall("texImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 960, 540, 0, GL_RGBA, GL_UNSIGNED_BYTE, NO_PIXELS),
                  glCall("texImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 960, 540, 0, GL_RGBA, GL_UNSIGNED_BYTE, NO_PIXELS),
                  glCall("texImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, NO_PIXELS),
                  glCall("texImage2D", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, 1280, 720, 0, GL_DEPTH_COMPONENT,
                         GL_FLOAT, NO_PIXELS)}),
              gl.callsOf("texImage2D"));
    EXPECT_EQ(1u, post->pingFrameBuffer.framebuffer);
    EXPECT_EQ(2u, post->pongFrameBuffer.framebuffer);
    EXPECT_EQ(3u, post->sceneFrameBuffer.framebuffer);
    EXPECT_EQ(0u, post->pingFrameBuffer.depthTexture);
    EXPECT_EQ(0u, post->pongFrameBuffer.depthTexture);
    EXPECT_NE(0u, post->sceneFrameBuffer.depthTexture);

    // Each quad covers the full view and reads its frame buffer's colour through a key that
    // records bilinear, edge-clamped sampling as applied already.
    struct Expected {
        // The blur quads read crosswise: the horizontal one samples pong and the vertical one
        // samples ping.
        Handle<eng::Quad> quad;
        const char* name;
        unsigned texture;
    } const quads[] = {{post->fullscreenQuad, "FullscreenQuad", post->sceneFrameBuffer.colorTexture},
                       {post->blurHQuad, "Blur H Quad", post->pongFrameBuffer.colorTexture},
                       {post->blurVQuad, "Blur V Quad", post->pingFrameBuffer.colorTexture},
                       {post->pingToScreenQuad, "Ping to Screen", post->pingFrameBuffer.colorTexture}};
    for (const Expected& e : quads) {
        SCOPED_TRACE(e.name);
        // An ASSERT, since the lines below dereference the quad and a null one has to end the test
        // here.
        ASSERT_TRUE(e.quad);
        EXPECT_EQ(e.name, e.quad->getName());
        EXPECT_EQ(1280.0f, e.quad->width);
        EXPECT_EQ(720.0f, e.quad->height);
        // The translation is the centre of the view, 1280 / 2 = 640 and 720 / 2 = 360. Quads are
        // sized to the view even where the texture they read is the scaled 960 by 540.
        EXPECT_EQ(glm::vec3(640, 360, 0), e.quad->getTranslation());
        EXPECT_EQ(eng::DataMode::VBO, e.quad->getMeshData()->dataMode);
        const eng::TextureUnitSettings& unit = unit0(e.quad);
        ASSERT_TRUE(unit.texture);
        EXPECT_EQ(e.texture, unit.texture->textureId);
        EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, unit.minificationFilter);
        EXPECT_EQ(eng::MagnificationFilter::Bilinear, unit.magnificationFilter);
        EXPECT_EQ(eng::WrapMode::EdgeClamp, unit.wrapS);
        EXPECT_EQ(eng::WrapMode::EdgeClamp, unit.wrapT);
        EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, unit.texture->appliedMinificationFilter);
        EXPECT_EQ(eng::MagnificationFilter::Bilinear, unit.texture->appliedMagnificationFilter);
        EXPECT_EQ(eng::WrapMode::EdgeClamp, unit.texture->appliedWrapS);
        EXPECT_EQ(eng::WrapMode::EdgeClamp, unit.texture->appliedWrapT);
    }

    const eng::RenderSettings defaults;
    EXPECT_TRUE(settings(post->fullscreenQuad).depthTest);
    EXPECT_EQ(defaults.cullFace, settings(post->fullscreenQuad).cullFace);
    for (const Handle<eng::Quad>& blur : {post->blurHQuad, post->blurVQuad}) {
        EXPECT_FALSE(settings(blur).blend);
        EXPECT_FALSE(settings(blur).depthTest);
        EXPECT_FALSE(settings(blur).depthWrite);
    }
    const eng::RenderSettings& screen = settings(post->pingToScreenQuad);
    EXPECT_TRUE(screen.blend);
    EXPECT_FALSE(screen.depthTest);
    EXPECT_FALSE(screen.depthWrite);
    // Together with a destination factor of One this is a screen blend: source * (1 - destination)
    // + destination. A source of 0.5 over 0.5 gives 0.5 * 0.5 + 0.5 = 0.75, so for inputs from 0
    // to 1 the sum brightens without passing 1.
    EXPECT_EQ(eng::BlendSourceFactor::OneMinusDestinationColor, screen.sourceRGB);
    EXPECT_EQ(eng::BlendDestinationFactor::One, screen.destinationRGB);
    EXPECT_EQ(eng::BlendSourceFactor::OneMinusDestinationColor, screen.sourceAlpha);
    EXPECT_EQ(eng::BlendDestinationFactor::One, screen.destinationAlpha);
}

TEST_F(PostEffectRendererTest, DestructionDeletesTheFrameBuffersSceneLast) {
    post->init(64, 32, 0.5f);
    gl.clearCalls();
    // Drops the only handle, which destroys the renderer. The deletes come as pong 2, ping 1,
    // scene 3, which is neither the order of creation nor its exact reverse.
    post = nullptr;
    EXPECT_EQ((std::vector<std::string>{"deleteFramebuffersEXT(1,[2])", "deleteFramebuffersEXT(1,[1])",
                                        "deleteFramebuffersEXT(1,[3])"}),
              gl.callsOf("deleteFramebuffersEXT"));
}

TEST_F(PostEffectRendererTest, SetEffectGrowsTheListAndApplyRunsOnlyFilledSlots) {
    post->init(1280, 720, 0.75f);
    // Slot 2 of an empty list makes it three long, with null handles in slots 0 and 1.
    post->setEffect(Handle<GameClient::PostEffect>(new SpyEffect("fxaa", &log)), 2);
    ASSERT_EQ(3u, post->effects.size());
    EXPECT_FALSE(post->effects[0]);
    EXPECT_FALSE(post->effects[1]);
    EXPECT_EQ(post.get(), post->effects[2]->renderer);
    EXPECT_EQ(2, post->effects[2]->slot);

    // Filled after slot 2 but rendered before it: inits follow the order of the setEffect calls,
    // renders follow the slot order. Slot 1 stays null and is skipped.
    post->setEffect(Handle<GameClient::PostEffect>(new SpyEffect("ssao", &log)), 0);
    gl.clearCalls();
    post->applyEffects(scope.renderer);
    EXPECT_EQ((std::vector<std::string>{"fxaa init in slot 2", "ssao init in slot 0", "ssao render in ortho",
                                        "fxaa render in ortho"}),
              log);
    EXPECT_FALSE(scope.renderer.orthoMode);
}

TEST_F(PostEffectRendererTest, ReplacingAnEffectReleasesTheFormerOneBeforeTheNewInit) {
    post->init(1280, 720, 0.75f);
    post->setEffect(Handle<GameClient::PostEffect>(new SpyEffect("old", &log)), 1);
    // The list held the last handle to the old effect, so overwriting slot 1 destroys it. The log
    // shows this happening before the new effect's init, and the size stays 2 because the slot is
    // reused.
    post->setEffect(Handle<GameClient::PostEffect>(new SpyEffect("new", &log)), 1);
    EXPECT_EQ((std::vector<std::string>{"old init in slot 1", "old gone", "new init in slot 1"}), log);
    EXPECT_EQ(2u, post->effects.size());
}

TEST_F(PostEffectRendererTest, ANullEffectClearsTheSlotAndThrows) {
    post->init(1280, 720, 0.75f);
    post->setEffect(Handle<GameClient::PostEffect>(new SpyEffect("bloom", &log)), 1);
    // The slot is overwritten before the throw, so the caller gets the exception and the former
    // effect is gone too. The list keeps its length of 2.
    EXPECT_THROW(post->setEffect(Handle<GameClient::PostEffect>(), 1), eng::NullHandleException);
    EXPECT_EQ((std::vector<std::string>{"bloom init in slot 1", "bloom gone"}), log);
    ASSERT_EQ(2u, post->effects.size());
    EXPECT_FALSE(post->effects[1]);
}

TEST_F(PostEffectRendererTest, AnEffectOutlivingItsRendererNoLongerPointsToIt) {
    post->init(64, 64, 0.75f);
    // This second handle keeps the effect alive past the renderer, which must reset the effect's
    // back pointer on destruction or it would dangle.
    Handle<GameClient::PostEffect> kept(new SpyEffect("kept", &log));
    post->setEffect(kept, 0);
    post = nullptr;
    EXPECT_EQ(nullptr, kept->renderer);
}

TEST_F(PostEffectRendererTest, WithoutEffectsAFrameStillLeavesOrthoWithTheSceneBound) {
    post->init(1280, 720, 0.75f);
    const glm::mat4 projection = scope.renderer.projection;
    gl.clearCalls();
    post->applyEffects(scope.renderer);
    EXPECT_EQ((std::vector<std::string>{glCall("bindFramebufferEXT", GL_FRAMEBUFFER_EXT, 3)}), gl.calls());
    EXPECT_FALSE(scope.renderer.orthoMode);
    EXPECT_EQ(projection, scope.renderer.projection);
    // An empty stack shows that each projection pushed for the frame was popped again.
    EXPECT_TRUE(scope.renderer.projectionStack.empty());

    // Already in orthographic mode: the frame runs in it and leaves it.
    scope.renderer.beginOrtho(false);
    post->applyEffects(scope.renderer);
    EXPECT_FALSE(scope.renderer.orthoMode);
    EXPECT_EQ(projection, scope.renderer.projection);
}

TEST_F(PostEffectRendererTest, AThrowingEffectStillLeavesOrthoWithTheSceneBound) {
    // Its init does nothing, so setEffect succeeds and the exception first arises inside
    // applyEffects.
    struct Throwing : GameClient::PostEffect {
        void init() override {}
        void render(eng::Renderer&) override { throw eng::Exception(__FILE__, __LINE__, "broken"); }
    };
    post->init(64, 64, 0.75f);
    post->setEffect(Handle<GameClient::PostEffect>(new Throwing), 0);
    gl.clearCalls();
    // The exception still reaches the caller, but only after orthographic mode has been left and
    // the scene frame buffer bound.
    EXPECT_THROW(post->applyEffects(scope.renderer), eng::Exception);
    EXPECT_FALSE(scope.renderer.orthoMode);
    EXPECT_EQ((std::vector<std::string>{glCall("bindFramebufferEXT", GL_FRAMEBUFFER_EXT, 3)}), gl.calls());
}

TEST_F(PostEffectRendererTest, BeginSceneCopiesTheCameraAndClearsTheSceneFrameBuffer) {
    post->init(1280, 720, 0.75f);
    eng::Camera& camera = *scope.render.camera;
    camera.setFrustumPerspective(60.0f, 16.0f / 9.0f, 1.0f, 500.0f);
    camera.location = glm::vec3(1, 2, 3);
    camera.updateWorldPlanes();
    // Depth writes left off by the last pass of a frame must not keep depth from being cleared.
    scope.render.context().currentSettings->depthWrite = false;
    gl.clearCalls();
    post->beginScene(camera);
    EXPECT_EQ(camera.getProjectionMatrix(), post->projection);
    EXPECT_EQ(camera.getViewMatrix(), post->view);
    // Rules out a match between two identity matrices, which would pass without the camera having
    // been copied.
    EXPECT_NE(glm::mat4(1.0f), post->projection);
    // The order matters. The bind directs the clear at the scene frame buffer, and glClear leaves
    // depth untouched while the depth mask is off, so the mask has to be turned on before it.
    const std::vector<std::string> expected{glCall("bindFramebufferEXT", GL_FRAMEBUFFER_EXT, 3),
                                            glCall("depthMask", 1),
                                            glCall("clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)};
    EXPECT_EQ(expected, gl.calls());
}

// A plain TEST without the fixture, as the loader is static and needs no renderer object.
TEST(PostEffectShaders, AMissingShaderFileIsNamedAtStartUp) {
    // No locator for shaders at all.
    try {
        PostEffectRenderer::loadBloomShader();
        // Reached only if nothing was thrown. An exception of a type other than eng::Exception is
        // not caught here and fails the test as well.
        FAIL() << "no exception";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Unable to find shader scene.blurv_bloom.frag", e.message());
    }
}

} // namespace posteffectrenderertest
