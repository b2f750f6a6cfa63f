/*
 * Darkens the scene by an occlusion image computed from its depth texture. The image is drawn into
 * pong at the scaled size, blurred through ping and back with the owner's quads, then multiplied
 * into the scene. Values that can change between frames, the projection and the fog range, are
 * written to cached uniforms at the start of each render. The camera matrices must therefore have
 * been recorded by beginScene before the chain runs.
 */
#include "client/post/SSAORenderer.h"

#include "client/FogController.h"
#include "client/post/FullscreenPass.h"

#include <eng/Renderer>
#include <eng/Texture>
#include <eng/TextureManager>

#include <glm/matrix.hpp>

namespace GameClient {

// Keeps the division in render finite: the inverse fog distance can be at most about 1 / 0.001 =
// 1000.
const float SSAORenderer::MIN_FOG_RANGE = 0.001f;

// The fog controller may be null, which selects a fixed range. Otherwise it is read at every
// render and must still exist then. The uniform pointers are null until init looks them up.
SSAORenderer::SSAORenderer(FogController* fogController)
    : projectionUniform(nullptr),
      invProjectionUniform(nullptr),
      fogDistanceInvUniform(nullptr),
      fogController(fogController),
      blurIterations(1) {}

SSAORenderer::~SSAORenderer() {}

void SSAORenderer::init() {
    PostEffectRenderer& owner = *renderer;
    randomTexture = eng::TextureManager::loadTextureWarnUncompressed("random.png");

    eng::Handle<eng::Quad> quad = post::newFullscreenQuad("SSAO Quad", owner.width, owner.height);
    eng::Handle<eng::MaterialType> type =
        post::newPassType("default", PostEffectShaders::passThroughVertex, PostEffectShaders::ssaoFragment);
    // The two sampler values match the units filled below: depth in unit 0, the random texture in
    // unit 1.
    post::addIntUniform(*type, "scene", 0);
    post::addIntUniform(*type, "randomTex", 1);
    // These are starting values; render overwrites both matrices and the fog value before each
    // draw.
    post::addMatrix4Uniform(*type, "projection", owner.projection);
    post::addMatrix4Uniform(*type, "invProjection", glm::inverse(owner.projection));
    post::addFloatUniform(*type, "fogDistanceInv", 0.0f);
    eng::Handle<eng::Material> material = post::newPassMaterial(type, "default");
    // Taken from the material, since render must change the values this quad draws with and not
    // the type's templates.
    projectionUniform = post::uniformOf(*material, "projection");
    invProjectionUniform = post::uniformOf(*material, "invProjection");
    fogDistanceInvUniform = post::uniformOf(*material, "fogDistanceInv");
    eng::Technique& technique = *material->currentTechnique;
    post::setOverwriteSettings(*technique.renderSettings, true);
    // Depth is not interpolated: neighbouring depths blended across an edge are no surface.
    post::sampleFrameBuffer(technique.textureSettings->units[0], owner.sceneFrameBuffer.depthTexture,
                            eng::MinificationFilter::NearestNeighborNoMipMaps,
                            eng::MagnificationFilter::NearestNeighbor);
    eng::TextureUnitSettings& random = technique.textureSettings->units[1];
    random.minificationFilter = eng::MinificationFilter::BilinearNoMipMaps;
    random.magnificationFilter = eng::MagnificationFilter::Bilinear;
    random.setTexture(randomTexture);
    // Repeats, unlike the frame-buffer textures, so coordinates beyond 1 tile the texture over the
    // view.
    random.wrapS = eng::WrapMode::Repeat;
    random.wrapT = eng::WrapMode::Repeat;
    quad->setMaterial(material, true);

    eng::Handle<eng::Quad> blend = post::newFullscreenQuad("Fullscreen Blend Quad", owner.width, owner.height);
    eng::Handle<eng::MaterialType> blendType =
        post::newPassType("Blend", PostEffectShaders::passThroughVertex, PostEffectShaders::sceneCopyFragment);
    post::addIntUniform(*blendType, "scene", 0);
    eng::Handle<eng::Material> blendMaterial = post::newPassMaterial(blendType, "Blend");
    // The scene times the occlusion image.
    post::setBlendSettings(*blendMaterial->currentTechnique->renderSettings, eng::BlendSourceFactor::Zero,
                           eng::BlendDestinationFactor::SourceColor);
    // Samples pong because the blur loop ends there.
    post::sampleFrameBuffer(blendMaterial->currentTechnique->textureSettings->units[0],
                            owner.pongFrameBuffer.colorTexture, eng::MinificationFilter::BilinearNoMipMaps,
                            eng::MagnificationFilter::Bilinear);
    blend->setMaterial(blendMaterial, true);

    // Keeping the material keeps the cached uniform pointers valid. The quads are assigned last,
    // so a failed init leaves them null and render never touches those pointers.
    ssaoMaterial = material;
    ssaoQuad = quad;
    blendQuad = blend;
}

void SSAORenderer::render(eng::Renderer& r) {
    // Not initialised (its init failed): nothing to draw.
    if (!ssaoQuad || !blendQuad) return;
    PostEffectRenderer& owner = *renderer;
    post::bindFrameBuffer(owner.pongFrameBuffer.framebuffer);
    eng::Renderer::setViewport(0, 0, owner.pongFrameBuffer.width, owner.pongFrameBuffer.height);

    projectionUniform->setMatrix4(owner.projection);
    invProjectionUniform->setMatrix4(glm::inverse(owner.projection));
    float range = 1.0f; // no fog: 1000 to 1001
    // Fog from 100 to 300 gives a range of 200 and an inverse of 0.005. Equal start and end give
    // 0, which the limit below raises to 0.001.
    if (fogController) range = fogController->end - fogController->start;
    // Also catches NaN and an end before the start.
    if (!(range >= MIN_FOG_RANGE)) range = MIN_FOG_RANGE;
    fogDistanceInvUniform->setFloat(1.0f / range);
    ssaoQuad->render(r);

    // A round starts and ends in pong, so the blend quad finds the image there for any count,
    // including 0.
    for (int32_t i = 0; i < blurIterations; ++i) {
        post::bindFrameBuffer(owner.pingFrameBuffer.framebuffer);
        owner.blurHQuad->render(r);
        post::bindFrameBuffer(owner.pongFrameBuffer.framebuffer);
        owner.blurVQuad->render(r);
    }
    post::bindFrameBuffer(owner.sceneFrameBuffer.framebuffer);
    // The multiply has to cover the whole scene, so the viewport returns to full size first.
    eng::Renderer::setViewport(0, 0, static_cast<int>(owner.width), static_cast<int>(owner.height));
    // An occlusion value of 1 leaves a pixel unchanged, and 0.5 halves its colour.
    blendQuad->render(r);
}

} // namespace GameClient
