/*
 * Smooths edges in two full-size draws, because a pass cannot read the texture it is writing: the
 * luma pass moves the scene into a private buffer, and the FXAA pass reads that buffer and
 * overwrites the scene. Both quads are built in init and published together at its end, so render
 * sees either a complete effect or none.
 */
#include "client/post/FXAARenderer.h"

#include "client/post/FullscreenPass.h"

#include <eng/GL>
#include <eng/Renderer>

namespace GameClient {

FXAARenderer::FXAARenderer() {}

FXAARenderer::~FXAARenderer() {
    // The quads go before frameBuffer, whose texture the FXAA material samples.
    fxaaQuad = nullptr;
    lumaQuad = nullptr;
    // frameBuffer deletes its GL objects when it was created.
}

void FXAARenderer::init() {
    PostEffectRenderer& owner = *renderer;
    // The size must be set before create, which takes no size itself.
    frameBuffer.width = static_cast<int>(owner.width);
    frameBuffer.height = static_cast<int>(owner.height);
    // The format needs an alpha channel, since that is where luma travels between the two passes.
    frameBuffer.create(false, GL_RGBA);
    const eng::Handle<eng::ShaderSource> lumaFragment = post::loadShaderFile("scene.luma.frag");

    const float w = static_cast<float>(owner.width);
    const float h = static_cast<float>(owner.height);
    eng::Handle<eng::Quad> fxaa = post::newFullscreenQuad("FXAA Quad", owner.width, owner.height);
    eng::Handle<eng::MaterialType> fxaaType =
        post::newPassType("default", PostEffectShaders::passThroughVertex, PostEffectShaders::fxaaFragment);
    post::addIntUniform(*fxaaType, "tex", 0);
    // One pixel in texture coordinates: at 1280 × 720 this is about (0.00078, 0.00139).
    post::addFloat2Uniform(*fxaaType, "rcpFrame", 1.0f / w, 1.0f / h);
    // Two pixels, then half a pixel, on each axis: at 1280 × 720 about (0.00156, 0.00278, 0.00039,
    // 0.00069).
    post::addFloat4Uniform(*fxaaType, "rcpFrameOpt", glm::vec4(2.0f / w, 2.0f / h, 0.5f / w, 0.5f / h));
    eng::Handle<eng::Material> fxaaMaterial = post::newPassMaterial(fxaaType, "default");
    post::setOverwriteSettings(*fxaaMaterial->currentTechnique->renderSettings, true);
    post::sampleFrameBuffer(fxaaMaterial->currentTechnique->textureSettings->units[0], frameBuffer.colorTexture,
                            eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear);
    fxaa->setMaterial(fxaaMaterial, true);

    eng::Handle<eng::Quad> luma = post::newFullscreenQuad("Luma Quad", owner.width, owner.height);
    eng::Handle<eng::MaterialType> lumaType =
        post::newPassType("default", PostEffectShaders::passThroughVertex, lumaFragment);
    post::addIntUniform(*lumaType, "scene", 0);
    eng::Handle<eng::Material> lumaMaterial = post::newPassMaterial(lumaType, "default");
    post::setOverwriteSettings(*lumaMaterial->currentTechnique->renderSettings, true);
    post::sampleFrameBuffer(lumaMaterial->currentTechnique->textureSettings->units[0],
                            owner.sceneFrameBuffer.colorTexture, eng::MinificationFilter::BilinearNoMipMaps,
                            eng::MagnificationFilter::Bilinear);
    luma->setMaterial(lumaMaterial, true);

    // Assigned last, so that an exception above leaves both handles null and render returns early.
    fxaaQuad = fxaa;
    lumaQuad = luma;
}

void FXAARenderer::render(eng::Renderer& r) {
    // Not initialised (its init failed): nothing to draw.
    if (!fxaaQuad || !lumaQuad) return;
    PostEffectRenderer& owner = *renderer;
    // No viewport is set here: the pass relies on the full-size one that the bloom and SSAO
    // effects put back after their scaled passes.
    post::bindFrameBuffer(frameBuffer.framebuffer);
    lumaQuad->render(r);
    post::bindFrameBuffer(owner.sceneFrameBuffer.framebuffer);
    fxaaQuad->render(r);
}

} // namespace GameClient
