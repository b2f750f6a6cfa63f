// A particle system drawn on a real GL context (Mesa under a virtual display).
#include <eng/Material>
#include <eng/Mesh>
#include <eng/ParticleAnimation>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/ParticleSystem>
#include <eng/Random>
#include <eng/Renderer>
#include <eng/RendererUtil>

#include "eng/render/RenderFixtures.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace particlegltest {

using eng::Handle;

class ParticleGLTest : public rendertest::OffscreenGLTest {
protected:
    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        eng::globalRandom().setSeed(7);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        scope->camera->apply(renderer);
    }
    void TearDown() override {
        system = Handle<eng::ParticleSystem>();
        rendertest::OffscreenGLTest::TearDown();
    }

    // An additive billboard system of `pool` particles of half-width 0.05 at `at`, drawn with
    // vertex colours, its controller run once.
    void build(const char* name, int pool, const glm::vec3& at) {
        Handle<eng::ParticleRamp> ramp(new eng::ParticleRamp);
        ramp->validate();
        ramp->compile();
        Handle<eng::ParticleAnimation> animation(new eng::ParticleAnimation);
        animation->validate();
        Handle<eng::ParticleController> controller(new eng::ParticleController);
        system = Handle<eng::ParticleSystem>(new eng::ParticleSystem(
            nullptr, name, pool, 1.0f / 60, Handle<eng::ParticleEmitter>(new eng::PointEmitter),
            eng::ParticleRenderMode::Billboard, eng::ParticleBlendMode::Additive, eng::ParticleProjectionMode::None, 0,
            ramp, animation, false, false, false, 0, 0, 0.05f, 0.05f, 0, 0, 1000, 1000, 0, 0, 0, false, 0, 0, false,
            false, false, 1, 1, false, 1, 1, glm::vec3(0), controller));
        Handle<eng::Material> material(
            new eng::Material(rendertest::materialType(rendertest::SHADE_VERTEX, rendertest::SHADE_FRAGMENT)));
        material->setTechnique("default");
        system->setMaterial(material, true);
        system->setTranslation(at);
        system->updateGeometricState(0, true);
        controller->update(0.1f, system);
    }

    eng::Renderer renderer;
    Handle<eng::ParticleSystem> system;
};

bool lit(const std::vector<int>& pixel) { return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200; }

TEST_F(ParticleGLTest, TheWholePoolIsOneDrawCall) {
    // Six particles of half-width 0.05 in front of the camera, which looks along +z.
    build("sparks", 6, glm::vec3(0, 0, 1.5f));
    // Spread them along x; the last one dies and must not show.
    for (int i = 0; i < 6; ++i) {
        system->particles[i].position = glm::vec3(-0.6f + 0.25f * i, 0, 0);
        system->particles[i].flags |= eng::Particle::WorldPositionStale;
    }
    system->particles[5].kill(*system);

    rendertest::CountingGL counting;
    {
        eng::ScopedGLApi scoped(&counting);
        renderer.drawingQueue = true;
        system->draw(renderer);
    }
    EXPECT_EQ(1, counting.counts["drawElements"] + counting.counts["drawRangeElements"] + counting.counts["drawArrays"]);

    // Each living particle shows at its place: columns from left to right on screen.
    int litColumns = 0;
    bool wasLit = false;
    for (int x = 0; x < 32; ++x) {
        const bool on = lit(target->pixel(x, 16));
        if (on && !wasLit) ++litColumns;
        wasLit = on;
    }
    EXPECT_EQ(5, litColumns);
    EXPECT_FALSE(lit(target->pixel(16, 2))) << "nothing above or below the row";
}

// A pool of 0 has a mesh without buffers: drawing it must neither fail nor
// issue a draw call.
TEST_F(ParticleGLTest, AnEmptyPoolDrawsNothing) {
    build("none", 0, glm::vec3(0));

    rendertest::CountingGL counting;
    {
        eng::ScopedGLApi scoped(&counting);
        renderer.drawingQueue = true;
        EXPECT_NO_THROW(system->draw(renderer));
    }
    EXPECT_EQ(0, counting.counts["drawElements"] + counting.counts["drawRangeElements"] + counting.counts["drawArrays"]);
}

} // namespace particlegltest
