// Scene texts drawn for real: a damage number behind a wall shows over the wall (the texts draw
// after the scene without the depth test) and is gone once its flight of 0.75 s has ended, the
// level scene's frames alone moving it.
#include "client/cgo/fx/support/FXStage.h"

#include "client/ClientConstants.h"
#include "resource/ResourceLoader.h"
#include "scene/node/LevelScene.h"
#include "ui/FlyingDamageText.h"
#include "ui/SceneTextController.h"

#include <eng/Camera>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Quad>
#include <eng/ShaderManager>
#include <eng/Technique>

#include <gtest/gtest.h>

#include <cstdlib>

namespace scenetextgltest {

using namespace GameClient;
using eng::Handle;

const int SIZE = 96;
const int TOLERANCE = 24;

// A flat grey material: the wall.
Handle<eng::Material> wallMaterial() {
    Handle<eng::MaterialType> type(new eng::MaterialType);
    Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
    technique->vertexSource = eng::ShaderManager::sourceFromString(
        "attribute vec4 eng_Position;\n"
        "uniform mat4 eng_WorldViewProjectionMatrix;\n"
        "void main() { gl_Position = eng_WorldViewProjectionMatrix * eng_Position; }\n",
        eng::ShaderType::Vertex);
    technique->fragmentSource = eng::ShaderManager::sourceFromString(
        "void main() { gl_FragColor = vec4(0.3, 0.3, 0.3, 1.0); }\n", eng::ShaderType::Fragment);
    type->techniques.push_back(technique);
    type->updateDefines();
    Handle<eng::Material> material(new eng::Material(type));
    material->setTechnique("default");
    return material;
}

// Pixels that differ by more than the tolerance in some channel.
int differing(const fxstage::Picture& a, const fxstage::Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::vector<int> p = a.pixel(x, y), q = b.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > TOLERANCE) {
                    ++n;
                    break;
                }
        }
    return n;
}

class SceneTextGLTest : public fxstage::FXStageGLTest {
protected:
    void SetUp() override {
        fxstage::FXStageGLTest::SetUp();
        if (IsSkipped()) return;
        fxstage::FXStage::Options options;
        options.realGL = true;
        options.width = options.height = SIZE;
        stage.reset();
        stage.reset(new fxstage::FXStage(options));
        // The scene's text fonts, as the client's loader gives them.
        const Handle<FontLibrary>& fonts = stage->bucket->getManager()->getLoader()->getFontLibrary();
        ASSERT_TRUE(fonts);
        const eng::FontStyle style(SCENE_TEXT_FONT.name, SCENE_TEXT_FONT.size, false, false);
        texts = stage->scene->sceneTextController.get();
        ASSERT_TRUE(texts);
        texts->damageFont = texts->messageFont = fonts->getFont(style);
        ASSERT_TRUE(texts->damageFont);
        // The camera looks down at the origin from (0, 6, 8); a wall stands between it and the
        // origin.
        eng::Camera& camera = *stage->scene->getCamera();
        camera.location = glm::vec3(0.0f, 6.0f, 8.0f);
        camera.lookAt(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.update();
        wall = new eng::Quad("wall", 8.0f, 8.0f, eng::QuadOrientation::XY, false);
        wall->setMaterial(wallMaterial(), true);
        wall->setTranslation(glm::vec3(0.0f, 1.0f, 2.0f));
        stage->scene->getSceneNodeRoot()->attachChild(wall);
    }
    void TearDown() override {
        wall = nullptr;
        fxstage::FXStageGLTest::TearDown();
    }

    SceneTextController* texts = nullptr;
    Handle<eng::Quad> wall;
};

TEST_F(SceneTextGLTest, ADamageNumberDrawsOverAWallAndIsGoneAfterItsFlight) {
    const fxstage::Picture bare = stage->render();
    const std::vector<int> middle = bare.pixel(SIZE / 2, SIZE / 2);
    ASSERT_NEAR(77, middle[0], TOLERANCE) << "the wall fills the middle of the view";

    // Behind the wall, straight up and down (no horizontal direction), white.
    texts->addText(new FlyingDamageText(50, glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f),
                                        eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
    stage->frame(0.1f);
    const fxstage::Picture shown = stage->render();
    EXPECT_GT(differing(shown, bare), 10) << "the number shows through the wall";

    // It fades from 0.5 s and is gone after 0.75 s (the frame past it, in float arithmetic): it
    // left the controller, and the picture is the wall again.
    for (int i = 0; i < 6; ++i) stage->frame(0.1f);
    EXPECT_EQ(1u, texts->getTexts().size()) << "still fading at 0.7 s";
    stage->frame(0.1f);
    EXPECT_TRUE(texts->getTexts().empty());
    EXPECT_EQ(0, differing(stage->render(), bare));
}

} // namespace scenetextgltest
