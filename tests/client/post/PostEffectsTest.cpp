// Bloom, FXAA and SSAO against the recording GL stand-in: what a frame of each binds, flushes and
// draws, the uniforms they feed their shaders, and how they sample.
#include "client/FogController.h"
#include "client/post/BloomRenderer.h"
#include "client/post/FXAARenderer.h"
#include "client/post/SSAORenderer.h"

#include "client/post/PostFixtures.h"

#include <eng/Exception>
#include <eng/Material>
#include <eng/Technique>
#include <eng/Texture>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>

#include <cmath>
#include <stdexcept>

namespace posteffectstest {

using eng::Handle;
using GameClient::PostEffect;
using GameClient::PostEffectRenderer;

// A frame as the sequence of frame buffers bound, flushes, viewports and draws.
std::vector<std::string> frameOutline(const std::vector<std::string>& calls) {
    // The outline keeps the order of the calls and drops those outside its four kinds, such as
    // uniform and texture calls, so a test can compare a whole frame without depending on them.
    std::vector<std::string> outline;
    for (const std::string& call : calls) {
        // A recorded call is a method name followed by its arguments in parentheses, so the split
        // is at the first parenthesis. An entry without one would make the second substr throw.
        const std::string method = call.substr(0, call.find('('));
        const std::string args = call.substr(call.find('('));
        if (method == "bindFramebufferEXT") {
            // Keeps the second argument, the frame buffer's name, without the closing parenthesis:
            // "(36160,2)" has its comma at 6 and length 9, so one character from index 7 gives "fb
            // 2".
            outline.push_back("fb " + args.substr(args.find(',') + 1, args.size() - args.find(',') - 2));
        } else if (method == "flush") {
            outline.push_back("flush");
        } else if (method == "viewport") {
            outline.push_back("viewport" + args);
        } else if (method == "drawElements" || method == "drawArrays") {
            outline.push_back("draw");
        }
    }
    return outline;
}

// Runs an effect chain against recorded GL calls. The member order matters: the recorder is
// installed before the scope and the renderer are made, and on the way out the renderer goes
// before the scope, whose destructor still deletes GL names through the recorder.
class PostEffectsTest : public ::testing::Test {
protected:
    PostEffectsTest(int width = 1280, int height = 720, bool withRandomTexture = true)
        : scoped(&gl), scope(width, height, withRandomTexture), post(new PostEffectRenderer) {
        // The factor sizes the ping and pong buffers: 1280 by 720 becomes 960 by 540, the smaller
        // viewport in the outlines below. The scene buffer keeps the full size.
        post->init(width, height, 0.75f);
    }

    // The material value of a uniform of the quad's material.
    eng::MaterialUniform& uniform(const Handle<eng::Quad>& quad, const char* name) {
        eng::MaterialUniform* u =
            quad->getMaterial()->getUniform(Handle<eng::MaterialUniformName>(new eng::MaterialUniformName(name)));
        // A missing uniform throws with its name, so the test fails with a readable message
        // instead of dereferencing null.
        if (!u) throw std::runtime_error(std::string("no uniform ") + name);
        return *u;
    }
    eng::Technique& technique(const Handle<eng::Quad>& quad) { return *quad->getMaterial()->currentTechnique; }

    // One frame's effects, recorded.
    std::vector<std::string> frame() {
        // Drops what construction, setEffect and earlier frames recorded, so the outline holds
        // this frame's calls alone.
        gl.clearCalls();
        post->applyEffects(scope.renderer);
        return frameOutline(gl.calls());
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    posttest::PostScope scope;
    Handle<PostEffectRenderer> post;
};

// The bright pass goes to pong at the reduced size, five blur pairs alternate between ping and
// pong, one more draw ends in ping, and the last draw adds that to the scene at full size. That
// makes 1 + 5 * 2 + 2 = 13 draws.
TEST_F(PostEffectsTest, BloomBlursFiveTimesWithFlushesAndAddsPingToTheScene) {
    Handle<GameClient::BloomRenderer> bloom(new GameClient::BloomRenderer);
    post->setEffect(bloom, 1);
    ASSERT_TRUE(bloom->bloomQuad);
    EXPECT_EQ("BlurVBloomQuad", bloom->bloomQuad->getName());
    EXPECT_EQ(0, uniform(bloom->bloomQuad, "scene").getInt());
    EXPECT_EQ(post->sceneFrameBuffer.colorTexture,
              technique(bloom->bloomQuad).textureSettings->units[0].texture->textureId);
    EXPECT_EQ(eng::CullFace::None, technique(bloom->bloomQuad).renderSettings->cullFace);

    // ping 1, pong 2, scene 3
    std::vector<std::string> expected{"fb 2", "viewport(0,0,960,540)", "draw"};
    for (int i = 0; i < 5; ++i) {
        // A flush stands between binding the target and drawing in both halves of a pair; SSAO's
        // blur pair further down has none.
        expected.insert(expected.end(), {"fb 1", "flush", "draw", "fb 2", "flush", "draw"});
    }
    // The closing "fb 3" has no draw after it. It comes from the end of applyEffects, which leaves
    // the scene buffer bound, and shows up even when an effect draws nothing.
    expected.insert(expected.end(), {"fb 1", "draw", "fb 3", "viewport(0,0,1280,720)", "draw", "fb 3"});
    EXPECT_EQ(expected, frame());
    // The second frame is the same; the viewport record makes no difference to it.
    EXPECT_EQ(expected, frame());
}

// A second size, whose reciprocals are easy to tell apart: 1 / 1600 = 0.000625 and 1 / 900 =
// 0.0011111.
class FXAATest : public PostEffectsTest {
protected:
    FXAATest() : PostEffectsTest(1600, 900) {}
};

// FXAA takes two passes: the luma quad reads the scene and writes the effect's own buffer, then
// the FXAA quad reads that buffer and writes back to the scene. The detour is needed because a
// pass can't sample the texture it is drawing into.
TEST_F(FXAATest, UniformsComeFromTheFullSizeAndTheFrameGoesThroughItsOwnFrameBuffer) {
    Handle<GameClient::FXAARenderer> fxaa(new GameClient::FXAARenderer);
    post->setEffect(fxaa, 2);
    ASSERT_TRUE(fxaa->frameBuffer.created);
    // The full size, not the 0.75 of ping and pong, which would give 1200 by 675. The buffer has
    // no depth texture, as its passes are flat quads.
    EXPECT_EQ(1600, fxaa->frameBuffer.width);
    EXPECT_EQ(900, fxaa->frameBuffer.height);
    EXPECT_EQ(0u, fxaa->frameBuffer.depthTexture);

    EXPECT_EQ("FXAA Quad", fxaa->fxaaQuad->getName());
    EXPECT_EQ(0, uniform(fxaa->fxaaQuad, "tex").getInt());
    eng::MaterialUniform& rcpFrame = uniform(fxaa->fxaaQuad, "rcpFrame");
    EXPECT_EQ(eng::UniformType::Float2, rcpFrame.type);
    EXPECT_FLOAT_EQ(0.000625f, rcpFrame.floats()[0]);
    EXPECT_NEAR(0.0011111f, rcpFrame.floats()[1], 1e-7f);
    eng::MaterialUniform& rcpFrameOpt = uniform(fxaa->fxaaQuad, "rcpFrameOpt");
    EXPECT_EQ(eng::UniformType::Float4, rcpFrameOpt.type);
    // Twice the reciprocal size, then half of it: 2 / 1600, 2 / 900, 0.5 / 1600 and 0.5 / 900.
    const float expectedOpt[] = {0.00125f, 0.0022222f, 0.0003125f, 0.00055556f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(expectedOpt[i], rcpFrameOpt.floats()[i], 1e-7f) << i;
    EXPECT_EQ(fxaa->frameBuffer.colorTexture, technique(fxaa->fxaaQuad).textureSettings->units[0].texture->textureId);

    EXPECT_EQ("Luma Quad", fxaa->lumaQuad->getName());
    EXPECT_EQ(0, uniform(fxaa->lumaQuad, "scene").getInt());
    EXPECT_EQ(post->sceneFrameBuffer.colorTexture,
              technique(fxaa->lumaQuad).textureSettings->units[0].texture->textureId);

    // Full size throughout: no viewport change.
    const std::string own = "fb " + std::to_string(fxaa->frameBuffer.framebuffer);
    EXPECT_EQ((std::vector<std::string>{own, "draw", "fb 3", "draw", "fb 3"}), frame());

    // The name is saved first because the effect is gone by the time it is compared. Both the
    // chain's handle and the test's own must be dropped before the frame buffer is released.
    const unsigned framebuffer = fxaa->frameBuffer.framebuffer;
    gl.clearCalls();
    post->effects.clear();
    fxaa = nullptr;
    EXPECT_EQ(std::vector<std::string>{"deleteFramebuffersEXT(1,[" + std::to_string(framebuffer) + "])"},
              gl.callsOf("deleteFramebuffersEXT"));
}

// The effect looks its shader up during init, so removing the locator after the fixture is built
// is enough to make setEffect throw.
TEST_F(FXAATest, WithoutTheLumaShaderInitFailsAndTheEffectDrawsNothing) {
    eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, scope.shaders);
    Handle<GameClient::FXAARenderer> fxaa(new GameClient::FXAARenderer);
    try {
        post->setEffect(fxaa, 2);
        FAIL() << "no exception";
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Unable to find shader scene.luma.frag", e.message());
    }
    // Registered again so that the scope's destructor finds the locator it is going to remove.
    eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, scope.shaders);
    // setEffect stores the effect before calling init, so a throw leaves it in the slot. Its
    // render must therefore cope with missing quads, and the frame holds just the final bind of
    // the scene buffer.
    ASSERT_EQ(fxaa.get(), post->effects[2].get()) << "in its slot, not initialised";
    EXPECT_EQ((std::vector<std::string>{"fb 3"}), frame());
}

// Adds a fog controller without a level to the fixture. The effect gets its address and reads the
// range again on each frame, which lets a test change start and end between frames.
class SSAOTest : public PostEffectsTest {
protected:
    explicit SSAOTest(bool withRandomTexture = true) : PostEffectsTest(1280, 720, withRandomTexture), fog(nullptr) {}

    Handle<GameClient::SSAORenderer> addSSAO() {
        Handle<GameClient::SSAORenderer> ssao(new GameClient::SSAORenderer(&fog));
        post->setEffect(ssao, 0);
        return ssao;
    }

    GameClient::FogController fog;
};

// The capture has to exist before the effect is added, since the random texture is loaded, and its
// message logged, during init. The sampler uniforms 0 and 1 are indices into the texture units
// checked after them.
TEST_F(SSAOTest, SamplesDepthUnfilteredAndRandomVectorsRepeated) {
    testsupport::CaptureAppender capture;
    Handle<GameClient::SSAORenderer> ssao = addSSAO();
    EXPECT_TRUE(capture.contains("Loading uncompressed image"));
    ASSERT_TRUE(ssao->randomTexture);
    EXPECT_FALSE(ssao->randomTexture->flip);

    EXPECT_EQ("SSAO Quad", ssao->ssaoQuad->getName());
    EXPECT_EQ(ssao->ssaoMaterial.get(), ssao->ssaoQuad->getMaterial().get());
    EXPECT_EQ(0, uniform(ssao->ssaoQuad, "scene").getInt());
    EXPECT_EQ(1, uniform(ssao->ssaoQuad, "randomTex").getInt());
    const eng::TextureUnitSettings* units = technique(ssao->ssaoQuad).textureSettings->units;
    // Depth is read unfiltered because a blend of two depths across an edge would describe a
    // surface that isn't there. The random vectors repeat, so a small texture can cover the
    // screen.
    EXPECT_EQ(post->sceneFrameBuffer.depthTexture, units[0].texture->textureId);
    EXPECT_EQ(eng::MinificationFilter::NearestNeighborNoMipMaps, units[0].minificationFilter);
    EXPECT_EQ(eng::MagnificationFilter::NearestNeighbor, units[0].magnificationFilter);
    EXPECT_EQ(eng::MinificationFilter::NearestNeighborNoMipMaps, units[0].texture->appliedMinificationFilter);
    EXPECT_EQ(eng::WrapMode::EdgeClamp, units[0].wrapS);
    EXPECT_EQ(ssao->randomTexture.get(), units[1].texture.get());
    EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, units[1].minificationFilter);
    EXPECT_EQ(eng::MagnificationFilter::Bilinear, units[1].magnificationFilter);
    EXPECT_EQ(eng::WrapMode::Repeat, units[1].wrapS);
    EXPECT_EQ(eng::WrapMode::Repeat, units[1].wrapT);

    EXPECT_EQ("Fullscreen Blend Quad", ssao->blendQuad->getName());
    eng::Technique& blend = technique(ssao->blendQuad);
    EXPECT_EQ("Blend", blend.techniqueType->name);
    EXPECT_EQ(0, uniform(ssao->blendQuad, "scene").getInt());
    // Pong is where the blur pair ends, so the blend quad must read from there.
    EXPECT_EQ(post->pongFrameBuffer.colorTexture, blend.textureSettings->units[0].texture->textureId);
    EXPECT_TRUE(blend.renderSettings->blend);
    // Source factor zero and destination factor source colour multiply the scene by the quad: a
    // scene value of 0.5 under an occlusion value of 0.8 becomes 0.5 * 0 + 0.5 * 0.8 = 0.4.
    EXPECT_EQ(eng::BlendSourceFactor::Zero, blend.renderSettings->sourceRGB);
    EXPECT_EQ(eng::BlendDestinationFactor::SourceColor, blend.renderSettings->destinationRGB);
    EXPECT_EQ(eng::BlendSourceFactor::Zero, blend.renderSettings->sourceAlpha);
    EXPECT_EQ(eng::BlendDestinationFactor::SourceColor, blend.renderSettings->destinationAlpha);
    EXPECT_EQ(eng::RenderSettings().cullFace, blend.renderSettings->cullFace);
}

TEST_F(SSAOTest, AFrameFeedsTheCameraProjectionAndTheFogRange) {
    Handle<GameClient::SSAORenderer> ssao = addSSAO();
    // An invertible perspective matrix, given column by column, with near plane -4 / -2.5 = 1.6
    // and far plane -4 / -0.5 = 8. It stays in place because frame() doesn't begin a scene.
    post->projection = glm::mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1.5f, -1, 0, 0, -4, 0);

    // One blur pair without flushes, then the multiply at full size.
    EXPECT_EQ((std::vector<std::string>{"fb 2", "viewport(0,0,960,540)", "draw", "fb 1", "draw", "fb 2", "draw",
                                        "fb 3", "viewport(0,0,1280,720)", "draw", "fb 3"}),
              frame());
    EXPECT_EQ(post->projection, glm::make_mat4(ssao->projectionUniform->floats()));
    EXPECT_EQ(glm::inverse(post->projection), glm::make_mat4(ssao->invProjectionUniform->floats()));
    // The fog of a level without fog: 1000 to 1001.
    EXPECT_EQ(1.0f, ssao->fogDistanceInvUniform->getFloat());

    // The uniform is one over the fog range, with the range held to at least 0.001: 0 to 100 gives
    // 0.01, while an empty or reversed range gives 1 / 0.001 = 1000. Comparisons with NaN are
    // false, so the limit has to be written such that NaN falls to the minimum too.
    struct Case {
        float start, end, expected;
    } const cases[] = {{0.0f, 100.0f, 0.01f},
                       // No range at all, or an end before the start: the smallest range.
                       {50.0f, 50.0f, 1000.0f},
                       {60.0f, 50.0f, 1000.0f},
                       {0.0f, std::nanf(""), 1000.0f}};
    for (const Case& c : cases) {
        fog.start = c.start;
        fog.end = c.end;
        // The uniform is written while rendering, so the new range shows up after a frame has run.
        frame();
        EXPECT_FLOAT_EQ(c.expected, ssao->fogDistanceInvUniform->getFloat()) << c.start << " to " << c.end;
    }
}

// The texture folder isn't registered here, so looking up the random texture finds nothing.
class SSAOWithoutRandomTextureTest : public SSAOTest {
protected:
    SSAOWithoutRandomTextureTest() : SSAOTest(false) {}
};

TEST_F(SSAOWithoutRandomTextureTest, TheRandomUnitStaysEmptyAndThePassesRun) {
    Handle<GameClient::SSAORenderer> ssao = addSSAO();
    EXPECT_FALSE(ssao->randomTexture);
    EXPECT_FALSE(technique(ssao->ssaoQuad).textureSettings->units[1].texture);
    const std::vector<std::string> outline = frame();
    // The same four draws as with the texture: occlusion, two blur passes and the multiply. A
    // missing texture doesn't make the effect skip itself.
    EXPECT_EQ(4, std::count(outline.begin(), outline.end(), "draw"));
}

TEST_F(PostEffectsTest, TheChainRunsInSlotOrder) {
    GameClient::FogController fog(nullptr);
    // Added from the last slot to the first, so running in order of insertion would give a
    // different frame.
    post->setEffect(Handle<PostEffect>(new GameClient::FXAARenderer), 2);
    post->setEffect(Handle<PostEffect>(new GameClient::BloomRenderer), 1);
    post->setEffect(Handle<PostEffect>(new GameClient::SSAORenderer(&fog)), 0);
    const std::vector<std::string> outline = frame();
    // SSAO's 4 draws, bloom's 13, FXAA's 2.
    EXPECT_EQ(19, std::count(outline.begin(), outline.end(), "draw"));
    // SSAO ends with its multiply into the scene, FXAA starts by binding its own frame buffer.
    const std::vector<std::string> ssaoEnd{"fb 3", "viewport(0,0,1280,720)", "draw", "fb 2"};
    EXPECT_TRUE(std::search(outline.begin(), outline.end(), ssaoEnd.begin(), ssaoEnd.end()) != outline.end());
    EXPECT_EQ("fb 3", outline.back());
}

} // namespace posteffectstest
