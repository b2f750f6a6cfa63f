// Screen-space ambient occlusion: an occlusion image computed from the scene's depth at the
// scaled size, blurred once, multiplied into the scene. Slot 0 of the chain.
#ifndef GAMECLIENT_CLIENT_POST_SSAORENDERER_H
#define GAMECLIENT_CLIENT_POST_SSAORENDERER_H

#include "client/post/PostEffectRenderer.h"

namespace eng {
class Material;
class MaterialUniform;
class TextureKey;
} // namespace eng

namespace GameClient {

class FogController;

class SSAORenderer : public PostEffect {
public:
    // The level's fog is read every frame; not owned. Null reads as a level without fog.
    explicit SSAORenderer(FogController* fogController);
    ~SSAORenderer() override;

    // Loads "random.png" (missing: the random unit stays unbound and the passes still run),
    // builds the "SSAO Quad" (scene depth and random vectors into pong) and the "Fullscreen
    // Blend Quad" (pong multiplied into the scene).
    void init() override;
    // Occlusion into pong, one blur pair, then the multiply into the scene.
    void render(eng::Renderer& renderer) override;

    // The smallest fog depth range the occlusion works with: equal fog distances would make
    // "fogDistanceInv" infinite.
    static const float MIN_FOG_RANGE;

    eng::Handle<eng::TextureKey> randomTexture;
    eng::Handle<eng::Material> ssaoMaterial;
    eng::Handle<eng::Quad> ssaoQuad;
    // The SSAO material's own values, written every frame.
    eng::MaterialUniform* projectionUniform;
    eng::MaterialUniform* invProjectionUniform;
    eng::MaterialUniform* fogDistanceInvUniform;
    eng::Handle<eng::Quad> blendQuad;
    FogController* fogController;
    int32_t blurIterations;
};

} // namespace GameClient

#endif
