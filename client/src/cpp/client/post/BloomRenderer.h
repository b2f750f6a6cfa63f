// Bloom: the bright parts of the scene, blurred at the scaled size, added over the scene as a
// screen blend. Slot 1 of the chain.
#ifndef GAMECLIENT_CLIENT_POST_BLOOMRENDERER_H
#define GAMECLIENT_CLIENT_POST_BLOOMRENDERER_H

#include "client/post/PostEffectRenderer.h"

namespace GameClient {

class BloomRenderer : public PostEffect {
public:
    BloomRenderer();

    // The bright-pass quad ("BlurVBloomQuad": scene into pong, blurred along y).
    void init() override;
    // Bright pass into pong, five horizontal and vertical blur pairs between ping and pong (with
    // glFlush before each), one more horizontal blur into ping, then ping over the scene.
    void render(eng::Renderer& renderer) override;

    eng::Handle<eng::Quad> bloomQuad;
    int32_t blurIterations;
};

} // namespace GameClient

#endif
