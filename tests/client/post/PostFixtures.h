// Scaffolding of the post-effect tests: the shader and texture folders registered as the
// client's locators, the chain's shaders loaded, a render context with a camera applied to a
// renderer; afterwards the texture cache is emptied and the released GL names are deleted.
// Destroy the post effect renderer before the scope.
#ifndef THQ_TESTS_CLIENT_POST_POSTFIXTURES_H
#define THQ_TESTS_CLIENT_POST_POSTFIXTURES_H

#include "client/post/PostEffectRenderer.h"
#include "resource/ResourceLocation.h"

#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/ResourceLocatorTool>
#include <eng/TextureManager>

#include "eng/render/RenderFixtures.h"

#include <string>
#include <vector>

namespace posttest {

class PostScope {
public:
    PostScope(int width, int height, bool withRandomTexture = true)
        : render(width, height),
          shaders(new eng::DirectoryResourceLocator(THQ_SHADER_DIR)),
          textures(withRandomTexture ? new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR) : nullptr) {
        eng::TextureManager::clear();
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        if (textures) eng::ResourceLocatorTool::addLocator(0, textures);
        GameClient::PostEffectRenderer::loadBlurShaders();
        GameClient::PostEffectRenderer::loadBloomShader();
        GameClient::PostEffectRenderer::loadFXAAShaders();
        GameClient::PostEffectRenderer::loadSSAOShader();
        render.camera->apply(renderer);
    }
    ~PostScope() {
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        if (textures) eng::ResourceLocatorTool::removeLocator(0, textures);
        eng::TextureManager::clear();
        // Through the GL the test installed: names of a stand-in must never reach a real context.
        eng::RendererUtil::flushExpired();
    }
    PostScope(const PostScope&) = delete;
    PostScope& operator=(const PostScope&) = delete;

    rendertest::RenderScope render;
    eng::Renderer renderer;
    eng::Handle<eng::ResourceLocator> shaders;
    // Null without the random texture: no texture is found then.
    eng::Handle<eng::ResourceLocator> textures;
};

// Records what the chain does with it.
class SpyEffect : public GameClient::PostEffect {
public:
    SpyEffect(const std::string& name, std::vector<std::string>* log) : name(name), log(log) {}
    ~SpyEffect() override { log->push_back(name + " gone"); }

    void init() override { log->push_back(name + " init in slot " + std::to_string(slot)); }
    void render(eng::Renderer& renderer) override {
        log->push_back(name + (renderer.orthoMode ? " render in ortho" : " render"));
    }

    std::string name;
    std::vector<std::string>* log;
};

} // namespace posttest

#endif
