// Full-screen post effects over the level scene.
//
// The level scene is drawn into the renderer's off-screen scene frame buffer; a chain of effects,
// each in a numbered slot, then reads that frame buffer and leaves its result in it; finally the
// caller copies it to the window with the "FullscreenQuad". A frame:
//
//     post->beginScene(camera);          // scene frame buffer bound and cleared
//     ... draw the scene ...
//     post->applyEffects(renderer);      // slot order; the scene frame buffer is bound again
//     ... draw what the effects must not touch ...
//     eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
//     renderer.beginOrtho(false); post->fullscreenQuad->render(renderer); renderer.endOrtho();
//
// Effects and blurs work on the two scaled frame buffers (ping and pong) and switch the viewport
// to their size and back. A renderer serves one view size: a new size needs a new renderer and
// new effects. The shaders are loaded once at start-up (the static loaders) and shared by every
// renderer. Rendering (GL) thread only.
#ifndef GAMECLIENT_CLIENT_POST_POSTEFFECTRENDERER_H
#define GAMECLIENT_CLIENT_POST_POSTEFFECTRENDERER_H

#include <eng/FBO>
#include <eng/Handle>
#include <eng/Quad>

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

namespace eng {
class Camera;
class Renderer;
class ShaderSource;
} // namespace eng

namespace GameClient {

class PostEffectRenderer;

// One effect of the chain.
class PostEffect : public EngObject {
public:
    PostEffect();

    // Builds the effect's quads and materials from its renderer's sizes and frame buffers;
    // called by setEffect, once.
    virtual void init() = 0;
    // Draws the effect's passes for one frame, reading the scene frame buffer and leaving the
    // result in it. Called in orthographic mode.
    virtual void render(eng::Renderer& renderer) = 0;

    // The renderer holding the effect; not owned (the renderer owns its effects).
    PostEffectRenderer* renderer;
    int32_t slot;
};

// The chain's shader sources, loaded by the renderer's start-up loaders. Empty before.
struct PostEffectShaders {
    static eng::Handle<eng::ShaderSource> passThroughVertex;
    static eng::Handle<eng::ShaderSource> sceneCopyFragment;
    static eng::Handle<eng::ShaderSource> blurFragment;
    static eng::Handle<eng::ShaderSource> blurVerticalVertex;
    static eng::Handle<eng::ShaderSource> blurHorizontalVertex;
    static eng::Handle<eng::ShaderSource> bloomFragment;
    static eng::Handle<eng::ShaderSource> fxaaFragment;
    // Loaded with the others; no pass draws with it.
    static eng::Handle<eng::ShaderSource> fxaaVertex;
    static eng::Handle<eng::ShaderSource> ssaoFragment;
};

class PostEffectRenderer : public EngObject {
public:
    // No frame buffers, no quads, no effects; identity matrices.
    PostEffectRenderer();
    // Clears the effects' renderer pointers and drops them, releases the quads and deletes the
    // frame buffers that were created.
    ~PostEffectRenderer() override;

    PostEffectRenderer(const PostEffectRenderer&) = delete;
    PostEffectRenderer& operator=(const PostEffectRenderer&) = delete;

    // The client's start-up, in this order, after the resource locators are registered and
    // before any renderer exists. Each replaces the handles it loads. A shader file that the
    // "Shader" location lacks throws eng::Exception naming it.
    static void loadBlurShaders();
    static void loadBloomShader();
    static void loadFXAAShaders();
    static void loadSSAOShader();

    // Makes the frame buffers (ping and pong at width × height × scale, truncated; the scene at
    // width × height with a depth texture) and the four quads. Once per renderer.
    void init(unsigned width, unsigned height, float scale);
    // Puts the effect into the slot (growing the list with empty slots), releasing the slot's
    // former effect first, and initialises it. A null effect clears the slot and then throws
    // eng::NullHandleException. Only after init.
    void setEffect(const eng::Handle<PostEffect>& effect, unsigned slot);
    // Copies the camera's projection and view (brought up to date), binds the scene frame
    // buffer and clears its colour and depth.
    void beginScene(eng::Camera& camera);
    // Runs every effect in slot order in orthographic mode, then binds the scene frame buffer
    // again and leaves orthographic mode, also when the renderer was in it before the call.
    void applyEffects(eng::Renderer& renderer);

    // Indexed by slot; empty slots hold null.
    std::vector<eng::Handle<PostEffect> > effects;
    unsigned width;
    unsigned height;
    eng::FBO sceneFrameBuffer;
    eng::FBO pingFrameBuffer;
    eng::FBO pongFrameBuffer;
    // Copies the scene frame buffer to whatever is bound ("FullscreenQuad").
    eng::Handle<eng::Quad> fullscreenQuad;
    // Blur pong into ping along x ("Blur H Quad") and ping into pong along y ("Blur V Quad").
    eng::Handle<eng::Quad> blurHQuad;
    eng::Handle<eng::Quad> blurVQuad;
    // Adds ping to what is bound, as a screen blend ("Ping to Screen").
    eng::Handle<eng::Quad> pingToScreenQuad;
    // The scene camera's, as of the last beginScene.
    glm::mat4 projection;
    glm::mat4 view;
};

} // namespace GameClient

#endif
