/*
 * Owns the off-screen buffers and shared quads of the post effects and drives the effects through
 * a frame. The static loaders fill the shared shader handles first, then init makes buffers and
 * quads, and setEffect attaches effects that build on both. In each frame beginScene records the
 * camera matrices and directs drawing into the scene buffer, and applyEffects runs the chain on
 * it. Blur passes alternate between ping and pong, each quad reading one buffer while the other is
 * the target.
 */
#include "client/post/PostEffectRenderer.h"

#include "client/post/FullscreenPass.h"

#include <eng/Camera>
#include <eng/GL>
#include <eng/Renderer>
#include <eng/ShaderManager>

namespace GameClient {

// The handles are shared by all renderers and effects. A pass takes the handle that is current
// when it is built, so loading again does not reach quads already made.
eng::Handle<eng::ShaderSource> PostEffectShaders::passThroughVertex;
eng::Handle<eng::ShaderSource> PostEffectShaders::sceneCopyFragment;
eng::Handle<eng::ShaderSource> PostEffectShaders::blurFragment;
eng::Handle<eng::ShaderSource> PostEffectShaders::blurVerticalVertex;
eng::Handle<eng::ShaderSource> PostEffectShaders::blurHorizontalVertex;
eng::Handle<eng::ShaderSource> PostEffectShaders::bloomFragment;
eng::Handle<eng::ShaderSource> PostEffectShaders::fxaaFragment;
eng::Handle<eng::ShaderSource> PostEffectShaders::fxaaVertex;
eng::Handle<eng::ShaderSource> PostEffectShaders::ssaoFragment;

namespace {

// The shader manager keeps the pointers of string sources: these live as long as the process.
const char* const PASS_THROUGH_VERTEX_TEXT =
    "attribute vec4 eng_Position;\n"
    "uniform mat4 eng_WorldViewProjectionMatrix;\n"
    "attribute vec2 eng_TexCoord0;\n"
    "varying vec2 outTexture0;\n"
    "void main() {"
    "    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1);\n"
    "    outTexture0 = eng_TexCoord0; \n"
    "}\n";

// GLSL ES gives fragment shaders no default float precision, hence the guarded line. Preprocessor
// directives need lines of their own, so those line breaks must stay.
const char* const SCENE_COPY_FRAGMENT_TEXT = "#ifdef GL_ES\n"
                                             "precision highp float;\n"
                                             "#endif\n"
                                             "varying vec2 outTexture0;\n"
                                             "uniform sampler2D scene;"
                                             "void main() { gl_FragColor = texture2D(scene, outTexture0); }";

// Names the technique both when the type is made and when the material selects it; the two must
// match.
const char* const DEFAULT_TECHNIQUE = "default";

// A quad of the renderer's full size whose one texture unit samples a frame buffer's colour.
eng::Handle<eng::Quad> newCopyQuad(const std::string& name, unsigned width, unsigned height,
                                   const eng::Handle<eng::ShaderSource>& vertex,
                                   const eng::Handle<eng::ShaderSource>& fragment, const eng::FBO& source,
                                   void (*settings)(eng::RenderSettings&)) {
    eng::Handle<eng::Quad> quad = post::newFullscreenQuad(name, width, height);
    eng::Handle<eng::MaterialType> type = post::newPassType(DEFAULT_TECHNIQUE, vertex, fragment);
    eng::Handle<eng::Material> material = post::newPassMaterial(type, DEFAULT_TECHNIQUE);
    eng::Technique& technique = *material->currentTechnique;
    // Called without a null check, so a caller with nothing to change passes keepDefaults.
    settings(*technique.renderSettings);
    // No sampler uniform is declared for these quads: GL starts samplers at 0, which is the unit
    // set here.
    post::sampleFrameBuffer(technique.textureSettings->units[0], source.colorTexture,
                            eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear);
    quad->setMaterial(material, true);
    return quad;
}

void keepDefaults(eng::RenderSettings&) {}

// Fits the two-argument helper to the one-argument callback of newCopyQuad, leaving the culling as
// it is.
void blurSettings(eng::RenderSettings& settings) { post::setOverwriteSettings(settings, false); }

// Screen blend: the ping image brightens what is below without saturating it at once.
void screenSettings(eng::RenderSettings& settings) {
    // The result is drawn × (1 - stored) + stored: 0.5 over 0.5 gives 0.75, and 0.5 over 0.9 gives
    // 0.95, so values within 0 to 1 never pass 1.
    post::setBlendSettings(settings, eng::BlendSourceFactor::OneMinusDestinationColor,
                           eng::BlendDestinationFactor::One);
}

void createFrameBuffer(eng::FBO& fbo, unsigned width, unsigned height, bool withDepth) {
    fbo.width = static_cast<int>(width);
    fbo.height = static_cast<int>(height);
    fbo.create(withDepth, GL_RGBA);
}

} // namespace

// Both values are placeholders until setEffect fills them in, just before it calls init.
PostEffect::PostEffect() : renderer(nullptr), slot(0) {}

// Also makes the pass-through vertex source that the FXAA and SSAO passes use, so those effects
// depend on this loader too. If a file is lacking, the handles assigned before it stay replaced
// and the later ones keep their former values.
void PostEffectRenderer::loadBlurShaders() {
    PostEffectShaders::blurFragment = post::loadShaderFile("scene.blur.frag");
    PostEffectShaders::blurVerticalVertex = post::loadShaderFile("scene.blurv.vert");
    PostEffectShaders::blurHorizontalVertex = post::loadShaderFile("scene.blurh.vert");
    PostEffectShaders::passThroughVertex =
        eng::ShaderManager::sourceFromString(PASS_THROUGH_VERTEX_TEXT, eng::ShaderType::Vertex);
    PostEffectShaders::sceneCopyFragment =
        eng::ShaderManager::sourceFromString(SCENE_COPY_FRAGMENT_TEXT, eng::ShaderType::Fragment);
}

void PostEffectRenderer::loadBloomShader() {
    PostEffectShaders::bloomFragment = post::loadShaderFile("scene.blurv_bloom.frag");
}

void PostEffectRenderer::loadFXAAShaders() {
    PostEffectShaders::fxaaVertex = post::loadShaderFile("scene.fxaa.vert");
    PostEffectShaders::fxaaFragment = post::loadShaderFile("scene.fxaa.frag");
}

void PostEffectRenderer::loadSSAOShader() {
    PostEffectShaders::ssaoFragment = post::loadShaderFile("scene.ssao.frag");
}

PostEffectRenderer::PostEffectRenderer() : width(0), height(0), projection(1.0f), view(1.0f) {}

PostEffectRenderer::~PostEffectRenderer() {
    // An effect that someone else still holds must not reach back into a renderer that is gone.
    for (const eng::Handle<PostEffect>& effect : effects) {
        if (effect) effect->renderer = nullptr;
    }
    // The effects go before the quads and frame buffers, since their materials sample those
    // buffers' textures.
    effects.clear();
    fullscreenQuad = nullptr;
    blurHQuad = nullptr;
    blurVQuad = nullptr;
    pingToScreenQuad = nullptr;
    // The frame buffers delete their GL objects as members go, in reverse order: the scene last.
}

void PostEffectRenderer::init(unsigned width, unsigned height, float scale) {
    this->width = width;
    this->height = height;
    // Truncated, not rounded: a width of 1366 at scale 0.25 is 341.5 and becomes 341.
    const unsigned scaledWidth = static_cast<unsigned>(static_cast<float>(width) * scale);
    const unsigned scaledHeight = static_cast<unsigned>(static_cast<float>(height) * scale);
    // The buffers must exist before the quads, which take over their texture names.
    createFrameBuffer(pingFrameBuffer, scaledWidth, scaledHeight, false);
    createFrameBuffer(pongFrameBuffer, scaledWidth, scaledHeight, false);
    createFrameBuffer(sceneFrameBuffer, width, height, true);

    using S = PostEffectShaders;
    fullscreenQuad = newCopyQuad("FullscreenQuad", width, height, S::passThroughVertex, S::sceneCopyFragment,
                                 sceneFrameBuffer, keepDefaults);
    // Each blur quad samples the buffer the other one draws into, so the caller must bind ping for
    // the horizontal pass and pong for the vertical. The quads are full size even for the smaller
    // targets: the viewport scales them down.
    blurHQuad = newCopyQuad("Blur H Quad", width, height, S::blurHorizontalVertex, S::blurFragment, pongFrameBuffer,
                            blurSettings);
    blurVQuad = newCopyQuad("Blur V Quad", width, height, S::blurVerticalVertex, S::blurFragment, pingFrameBuffer,
                            blurSettings);
    pingToScreenQuad = newCopyQuad("Ping to Screen", width, height, S::passThroughVertex, S::sceneCopyFragment,
                                   pingFrameBuffer, screenSettings);
}

void PostEffectRenderer::setEffect(const eng::Handle<PostEffect>& effect, unsigned slot) {
    if (slot < effects.size()) {
        effects[slot] = nullptr;
    } else {
        // Setting slot 2 in an empty list gives three entries, with 0 and 1 null; applyEffects
        // skips those.
        effects.resize(static_cast<std::size_t>(slot) + 1);
    }
    // Stored before init runs, so an effect whose init throws stays in its slot. applyEffects
    // still calls it, and its render has to cope with missing quads.
    effects[slot] = effect;
    PostEffect& e = *effect;
    e.slot = static_cast<int32_t>(slot);
    // Must precede init, which reads sizes and buffers through this pointer.
    e.renderer = this;
    e.init();
}

void PostEffectRenderer::beginScene(eng::Camera& camera) {
    // Kept because the effects run after the scene is drawn and do not get the camera; the SSAO
    // effect reads the projection from here.
    projection = camera.getProjectionMatrix();
    view = camera.getViewMatrix();
    // Bound before the clear, which acts on whatever frame buffer is bound.
    post::bindFrameBuffer(sceneFrameBuffer.framebuffer);
    // Through the engine's clear: a pass that left depth writes off would otherwise keep the
    // depth buffer from being cleared.
    eng::Renderer::clear(1 | 2);
}

void PostEffectRenderer::applyEffects(eng::Renderer& renderer) {
    if (!renderer.orthoMode) renderer.beginOrtho(false);
    // Also when an effect throws: the scene frame buffer is bound again and the renderer leaves
    // orthographic mode before the exception goes on.
    struct Finish {
        PostEffectRenderer& owner;
        eng::Renderer& renderer;
        ~Finish() {
            post::bindFrameBuffer(owner.sceneFrameBuffer.framebuffer);
            // Checked again, since an effect may itself have left orthographic mode.
            if (renderer.orthoMode) renderer.endOrtho();
        }
    } finish{*this, renderer};
    // By index: an effect may set or clear slots while it renders.
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // The local handle keeps the effect alive while it renders, even if it clears its own
        // slot. The size is read anew each round, so a slot appended meanwhile still runs in this
        // frame.
        eng::Handle<PostEffect> effect = effects[i];
        if (effect) effect->render(renderer);
    }
}

} // namespace GameClient
