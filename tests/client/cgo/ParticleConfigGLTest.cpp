// The sample spark definition drawn on a real GL context (Mesa under a virtual display): every
// particle it shows lies inside its emitter's sphere.
#include "cgo/ParticleSystemConfigCGO.h"

#include "DefinitionTexts.h"
#include "eng/render/RenderFixtures.h"
#include "eng/render/ShaderFixtures.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Camera>
#include <eng/Material>
#include <eng/ParticleController>
#include <eng/ParticleSystem>
#include <eng/Random>
#include <eng/Renderer>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace particleconfiggltest {

using eng::Handle;

// Side of the square offscreen target in pixels. The pixel scan and the pixels-per-unit figure
// both derive from it, so the bound follows a change here.
const int SIDE = 64;

class ParticleConfigGLTest : public rendertest::OffscreenGLTest {
protected:
    ParticleConfigGLTest() : rendertest::OffscreenGLTest(SIDE) {}
    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before the first GL call.
        if (IsSkipped() || HasFatalFailure()) return;
        eng::globalRandom().setSeed(11);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // 60 degrees of view over 0.1 to 20 units ahead.
        scope->camera->setFrustumPerspective(60.0f, 1.0f, 0.1f, 20.0f);
        scope->camera->update();
        scope->camera->apply(renderer);
    }
    void TearDown() override {
        // The member would otherwise live until the fixture's destructor, which runs after the
        // base TearDown.
        system = Handle<eng::ParticleSystem>();
        rendertest::OffscreenGLTest::TearDown();
    }

    eng::Renderer renderer;
    Handle<eng::ParticleSystem> system;
};

TEST_F(ParticleConfigGLTest, TheSparkDrawsInsideItsSphere) {
    std::ifstream file(std::string(THQ_SAMPLE_CGO_DIR) + "/particle.spark");
    std::ostringstream text;
    // A file that did not open leaves the text empty, since the stream then has nothing to insert.
    text << file.rdbuf();
    const GameClient::ParticleSystemConfigCGOPtr spark =
        definitiontexts::define<GameClient::ParticleSystemConfigCGO>(text.str(), "particle.spark");
    ASSERT_TRUE(spark);
    Handle<eng::ParticleSystemManager> manager(new eng::ParticleSystemManager("sparks", false));
    system = spark->createParticleSystem(manager.get(), Handle<GameClient::SceneSpatial>());
    Handle<eng::Material> material(
        new eng::Material(rendertest::materialType(rendertest::SHADE_VERTEX, rendertest::SHADE_FRAGMENT)));
    material->setTechnique("default");
    system->setMaterial(material, true);
    const float distance = 4.0f;
    system->setTranslation(glm::vec3(0, 0, distance));
    system->updateGeometricState(0, true);
    // Five steps of 0.1 let the controller release and move particles before the single draw.
    for (int i = 0; i < 5; ++i) system->getController()->update(0.1f, system);
    renderer.drawingQueue = true;
    system->draw(renderer);

    // The sphere's radius seen from the camera, in pixels, with the particles' own size and the
    // way they travel in their short lives as a margin.
    const float pixelsPerUnit = (SIDE / 2.0f) / (distance * std::tan(glm::radians(30.0f)));
    // At distance 4 a unit covers 32 / (4 * 0.5774) = 13.86 pixels, so the bound is 0.7 * 13.86 +
    // 1.5, about 11.2 pixels from the middle.
    const float allowed = (0.5f + 0.2f) * pixelsPerUnit + 1.5f;
    int lit = 0;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const std::vector<int> pixel = target->pixel(x, y);
            // The target was cleared to black, so a pixel whose channels add up to less than 60
            // counts as background.
            if (pixel[0] + pixel[1] + pixel[2] < 60) continue;
            ++lit;
            // Measured from the pixel's centre: columns 31 and 32 lie at -0.5 and 0.5, which keeps
            // the distance symmetric.
            const float dx = x + 0.5f - SIDE / 2.0f;
            const float dy = y + 0.5f - SIDE / 2.0f;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), allowed) << "a lit pixel at " << x << ", " << y;
        }
    }
    // Without this an empty picture would pass, for the loop checks lit pixels only.
    EXPECT_GT(lit, 3) << "the sparks show";
}

} // namespace particleconfiggltest
