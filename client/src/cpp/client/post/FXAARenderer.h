// FXAA: the scene with its luma in alpha is written to the effect's own frame buffer, and the
// anti-aliased image is drawn from there back into the scene. Full size. Slot 2 of the chain.
#ifndef GAMECLIENT_CLIENT_POST_FXAARENDERER_H
#define GAMECLIENT_CLIENT_POST_FXAARENDERER_H

#include "client/post/PostEffectRenderer.h"

namespace GameClient {

class FXAARenderer : public PostEffect {
public:
    FXAARenderer();
    // Releases the quads; deletes the frame buffer when it was created.
    ~FXAARenderer() override;

    // Creates the frame buffer, loads "scene.luma.frag" (eng::Exception when the "Shader"
    // location lacks it: the effect then stays uninitialised and draws nothing), and builds the
    // "FXAA Quad" ("tex", "rcpFrame", "rcpFrameOpt" from the full size) and the "Luma Quad".
    void init() override;
    // Scene into the own frame buffer through the luma pass, then back through FXAA.
    void render(eng::Renderer& renderer) override;

    eng::FBO frameBuffer;
    eng::Handle<eng::Quad> fxaaQuad;
    eng::Handle<eng::Quad> lumaQuad;
};

} // namespace GameClient

#endif
