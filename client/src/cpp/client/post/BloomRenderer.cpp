/*
 * Adds bloom by moving one image through the owner's buffers: scene to pong, to and fro between
 * ping and pong, then ping over the scene. The effect supplies just its bright-pass quad and
 * borrows the blur and blend quads of its PostEffectRenderer, which must be initialised first.
 */
#include "client/post/BloomRenderer.h"

#include "client/post/FullscreenPass.h"

#include <eng/GL>
#include <eng/Renderer>

namespace GameClient {

BloomRenderer::BloomRenderer() : blurIterations(5) {}

void BloomRenderer::init() {
    PostEffectRenderer& owner = *renderer;
    bloomQuad = post::newFullscreenQuad("BlurVBloomQuad", owner.width, owner.height);
    eng::Handle<eng::MaterialType> type =
        post::newPassType("default", PostEffectShaders::blurVerticalVertex, PostEffectShaders::bloomFragment);
    post::addIntUniform(*type, "scene", 0);
    eng::Handle<eng::Material> material = post::newPassMaterial(type, "default");
    eng::Technique& technique = *material->currentTechnique;
    post::setOverwriteSettings(*technique.renderSettings, true);
    post::sampleFrameBuffer(technique.textureSettings->units[0], owner.sceneFrameBuffer.colorTexture,
                            eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear);
    bloomQuad->setMaterial(material, true);
}

void BloomRenderer::render(eng::Renderer& r) {
    // Not initialised (its init failed): nothing to draw.
    if (!bloomQuad) return;
    PostEffectRenderer& owner = *renderer;
    eng::GLApi& g = eng::gl();
    post::bindFrameBuffer(owner.pongFrameBuffer.framebuffer);
    eng::Renderer::setViewport(0, 0, owner.pongFrameBuffer.width, owner.pongFrameBuffer.height);
    bloomQuad->render(r);
    // A round takes the image from pong and leaves it there again, so any count works, even 0.
    for (int32_t i = 0; i < blurIterations; ++i) {
        post::bindFrameBuffer(owner.pingFrameBuffer.framebuffer);
        g.flush();
        owner.blurHQuad->render(r);
        post::bindFrameBuffer(owner.pongFrameBuffer.framebuffer);
        g.flush();
        owner.blurVQuad->render(r);
    }
    // pingToScreenQuad samples ping, so the image has to end there. With 5 rounds this makes 6
    // blurs along each axis, counting the vertical one of the bright pass.
    post::bindFrameBuffer(owner.pingFrameBuffer.framebuffer);
    owner.blurHQuad->render(r);
    post::bindFrameBuffer(owner.sceneFrameBuffer.framebuffer);
    // Without the full-size viewport, ping would land in a scaled-down corner of the scene.
    eng::Renderer::setViewport(0, 0, static_cast<int>(owner.width), static_cast<int>(owner.height));
    owner.pingToScreenQuad->render(r);
}

} // namespace GameClient
