// The static level drawn by the level scene on a real GL context (Mesa under a virtual display):
// a field of two 4-unit tiles built through the grid and tile builders and focused at the start,
// seen from above. Its ground shows where the tiles project and the fog colour elsewhere, with
// the post effects off and on; the navigation overlay draws white over it; a slow frame is
// reported.
#include "cgo/MaterialTypes.h"
#include "client/post/PostEffectRenderer.h"
#include "resource/ResourceLocation.h"
#include "scene/builder/GridBuilder.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/EntityNode.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/GLContext.h"
#include "support/scene/SceneKit.h"
#include "client/scene/SceneStandIns.h"
#include "util/Configuration.h"

#include <eng/BoundingBox>
#include <eng/BuiltInMaterials>
#include <eng/Buffer>
#include <eng/Camera>
#include <eng/Clock>
#include <eng/ContextCapabilities>
#include <eng/ResourceLocator>
#include <eng/GL>
#include <eng/LightManager>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Pass>
#include <eng/RenderContext>
#include <eng/RenderSettings>
#include <eng/Renderer>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/Technique>
#include <eng/TextureManager>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace staticlevelgltest {

using namespace GameClient;
using scenestandins::groundQuad;
using scenestandins::PickableStandIn;

const int SIZE = 64;

// A tile member as the static model builder makes it: a visible ground quad and its navigation
// quad, both at the builder's transform.
class GroundBuilder : public AbstractSceneNodeBuilder {
public:
    explicit GroundBuilder(const std::string& id) : AbstractSceneNodeBuilder(nullptr, id) {}
    void build(const eng::Handle<LevelScene>&, const eng::Handle<TileBuilder>&) override {
        eng::Handle<eng::Node> visible(new eng::Node);
        visible->attachChild(groundQuad(getId() + ".ground", 4.0f, eng::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)));
        setNode(visible);
        getNavNode()->attachChild(groundQuad(getId() + ".nav", 4.0f, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
    }
    void validate() override {}
};

class StaticLevelGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        if (IsSkipped()) return;
        eng::ShaderManager::clearCaches();
        eng::LightManager::reset();
        eng::RenderContext::setCurrent(new eng::RenderContext(new eng::ContextCapabilities));
        shaders = new eng::DirectoryResourceLocator(THQ_SHADER_DIR);
        textures = new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR);
        eng::ResourceLocatorTool::addLocator(ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::addLocator(0, textures);
        PostEffectRenderer::loadBlurShaders();
        PostEffectRenderer::loadBloomShader();
        PostEffectRenderer::loadFXAAShaders();
        PostEffectRenderer::loadSSAOShader();
        target.reset(new testsupport::OffscreenTarget(SIZE, SIZE));
    }

    void TearDown() override {
        if (!IsSkipped()) {
            kit.reset();
            target.reset();
            eng::ResourceLocatorTool::removeLocator(ResourceLocation::Shader.kind, shaders);
            eng::ResourceLocatorTool::removeLocator(0, textures);
            eng::TextureManager::clear();
            eng::RenderContext::setCurrent(eng::Handle<eng::RenderContext>());
            eng::ShaderManager::clearCaches();
            eng::LightManager::reset();
            eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            // The tests share one context, and the next one's fresh render context assumes
            // OpenGL's defaults.
            rendertest::restoreDefaultGLState();
        }
        testsupport::GLContextTest::TearDown();
    }

    // The kit's level on the test's renderer and a camera 20 units above the field, looking down
    // on (4, 0, 2); the scene made for it with the post effects named ("SSAO", ...).
    void makeScene(const std::vector<std::string>& effects) {
        kit.reset(new testsupport::SceneKit);
        camera = new eng::Camera(SIZE, SIZE);
        camera->setFrustumPerspective(2.0f * glm::degrees(std::atan(8.0f / 20.0f)), 1.0f, 1.0f, 100.0f);
        // Tilted a little towards the north, so that no camera here looks straight along its up.
        camera->location = glm::vec3(4.0f, 20.0f, 6.0f);
        camera->lookAt(glm::vec3(4.0f, 0.0f, 2.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera->apply(renderer);
        GameClient::Level& level = *kit->level;
        level.renderer = &renderer;
        level.mainCamera = camera;
        level.windowWidth = SIZE;
        level.windowHeight = SIZE;
        level.configuration = new Configuration(Ice::createProperties());
        for (const std::string& effect : effects) level.configuration->getProperties()->setProperty(effect, "1");
        scene = new LevelScene(&level);
        level.scene = scene;

        GridBuilderPtr grid(new GridBuilder(nullptr));
        grid->tileSize = 4.0f;
        grid->tileWindow = 7;
        for (float column : {0.0f, 1.0f}) {
            TileBuilderPtr tile(new TileBuilder(nullptr, "tile", TileKey(column, 0.0f), ProjectionMap()));
            eng::Handle<GroundBuilder> ground(new GroundBuilder(column == 0.0f ? "west" : "east"));
            ground->transform.translation = glm::vec3(column * 4.0f, 0.0f, 0.0f);
            tile->addChild(ground);
            grid->addTile(tile);
        }
        grid->build(scene, eng::Handle<TileBuilder>());
        grid->destroy();
        scene->getGridNode()->setFocus(glm::vec3(1.0f, 0.0f, 1.0f));
        scene->fogController->color = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    }

    // One frame as the window draws it: the update, the clear, the scene.
    bool frame() {
        scene->update(0.0f, 1.0f / 30.0f);
        target.reset(new testsupport::OffscreenTarget(SIZE, SIZE));
        const glm::vec4 fog = scene->backgroundColour;
        eng::gl().clearColor(fog.r, fog.g, fog.b, fog.a);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->apply(renderer);
        return scene->render(renderer);
    }

    // The pixel under a ground point, read where the frame ended: the scene's own target, or the
    // default frame buffer that the post effects present on.
    std::vector<int> at(const glm::vec3& point, bool presented) {
        const glm::vec3 ndc = camera->project(point);
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * SIZE);
        const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * SIZE);
        if (!presented) return target->pixel(x, y);
        std::vector<unsigned char> rgba(4);
        eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        eng::gl().readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return std::vector<int>(rgba.begin(), rgba.end());
    }

    static void expectNear(const std::vector<int>& expected, const std::vector<int>& actual, const std::string& what) {
        ASSERT_EQ(4u, actual.size());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], 24) << what << " channel " << i;
    }

    eng::Renderer renderer;
    eng::Handle<eng::Camera> camera;
    std::unique_ptr<testsupport::SceneKit> kit;
    eng::Handle<LevelScene> scene;
    std::unique_ptr<testsupport::OffscreenTarget> target;
    eng::Handle<eng::ResourceLocator> shaders;
    eng::Handle<eng::ResourceLocator> textures;
};

TEST_F(StaticLevelGLTest, TheGroundShowsWhereTheTilesProjectAndTheFogElsewhere) {
    makeScene({});
    EXPECT_FALSE(scene->getPostEffectRenderer() && !scene->getPostEffectRenderer()->effects.empty());
    ASSERT_TRUE(frame());
    const std::vector<int> green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    expectNear(green, at(glm::vec3(1.0f, 0.0f, 1.0f), false), "west tile");
    expectNear(green, at(glm::vec3(7.0f, 0.0f, 3.0f), false), "east tile");
    expectNear(blue, at(glm::vec3(4.0f, 0.0f, 6.0f), false), "south of the field");
    expectNear(blue, at(glm::vec3(-2.0f, 0.0f, -1.0f), false), "north-west of the field");

    scene->showNavGridOverlay(true, false);
    ASSERT_TRUE(frame());
    const std::vector<int> white{255, 255, 255, 255};
    expectNear(white, at(glm::vec3(1.0f, 0.0f, 1.0f), false), "the overlay over the west tile");
    expectNear(blue, at(glm::vec3(4.0f, 0.0f, 6.0f), false), "no overlay off the field");
    scene->showNavGridOverlay(false, false);
    EXPECT_EQ(glm::vec3(0.0f), scene->getNavGridNode()->getTranslation());
}

TEST_F(StaticLevelGLTest, ThePostEffectsPresentTheSameFieldOnTheWindow) {
    makeScene({"SSAO", "bloom", "FXAA"});
    ASSERT_TRUE(scene->getPostEffectRenderer());
    ASSERT_EQ(3u, scene->getPostEffectRenderer()->effects.size());
    ASSERT_TRUE(frame());
    const std::vector<int> green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    expectNear(green, at(glm::vec3(1.0f, 0.0f, 1.0f), true), "west tile");
    expectNear(blue, at(glm::vec3(4.0f, 0.0f, 6.0f), true), "south of the field");
}

// Moves the scene's clock on while it draws.
class SlowPass : public eng::Pass {
public:
    explicit SlowPass(const eng::Handle<eng::ManualClock>& clock, int ms) : clock(clock), ms(ms) {}
    void render(eng::Renderer&) override { clock->advance(IceUtil::Time::milliSeconds(ms)); }
    eng::Handle<eng::ManualClock> clock;
    int ms;
};

TEST_F(StaticLevelGLTest, AFrameOverFiftyMillisecondsIsReported) {
    makeScene({});
    eng::Handle<eng::ManualClock> clock(new eng::ManualClock);
    scene->setClock(clock);
    eng::Handle<SlowPass> slow(new SlowPass(clock, 40));
    scene->addPass(slow);
    scene->addPass(slow);
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.LevelScene", eng::LEVEL_WARN);
    ASSERT_TRUE(frame());
    EXPECT_EQ(0u, capture.count("scene rendering took"));
    slow->ms = 60;
    ASSERT_TRUE(frame());
    EXPECT_EQ(1u, capture.count("scene rendering took"));
}

TEST_F(StaticLevelGLTest, ThePickerAnswersTheEntityUnderTheCursorAndNothingOverEmptyGround) {
    makeScene({});
    ASSERT_TRUE(scene->getColorPicker());
    eng::Handle<PickableStandIn> standIn(new PickableStandIn(scene, PickableStandIn::model()));
    EXPECT_EQ(511u, scene->getColorPicker()->addEntity(standIn));
    kit->level->cursorPosition = glm::vec2(SIZE / 2, SIZE / 2);
    // The picker looks about every 0.1 s: three frames of 1/30 s.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(standIn, scene->getColorPicker()->getPickedEntity());
    kit->level->cursorPosition = glm::vec2(2.0f, 2.0f);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_FALSE(scene->getColorPicker()->getPickedEntity());
    scene->getColorPicker()->removeEntity(standIn);
}

} // namespace staticlevelgltest
