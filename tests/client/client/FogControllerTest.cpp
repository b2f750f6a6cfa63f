// The level's fog: no fog, level fogs in the order added, and location fogs that thicken toward
// their centre as the camera's ground position comes near and fade in from their first use.
#include "client/FogController.h"
#include "scene/node/LevelScene.h"

#include "support/scene/SceneKit.h"

#include <eng/Camera>

#include <gtest/gtest.h>

namespace FogControllerTest {

using namespace GameClient;
using eng::Handle;

class FogControllerTest : public ::testing::Test {
protected:
    FogControllerTest() : fog(kit.scene->fogController) { cameraAt(0.0f, 0.0f); }
    void cameraAt(float x, float z, float height = 10.0f) { kit.camera->location = glm::vec3(x, height, z); }
    void expectNoFog() {
        EXPECT_EQ(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), fog->color);
        EXPECT_FLOAT_EQ(1000.0f, fog->start);
        EXPECT_FLOAT_EQ(1001.0f, fog->end);
    }

    testsupport::SceneKit kit;
    Handle<FogController> fog;
    const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};
};

TEST_F(FogControllerTest, LevelFogsHoldInTheOrderAddedUntilRemoved) {
    fog->updateTime(0.1f);
    expectNoFog();
    const FogPtr first = fog->addFog(0.0f, 0.0f, 0.0f, glm::vec3(0.0f), grey, 10.0f, 50.0f);
    const FogPtr second = fog->addFog(0.0f, -1.0f, 5.0f, glm::vec3(0.0f), red, 20.0f, 60.0f);
    fog->updateTime(0.1f);
    EXPECT_EQ(grey, fog->color);
    EXPECT_FLOAT_EQ(10.0f, fog->start);
    EXPECT_FLOAT_EQ(50.0f, fog->end);
    EXPECT_FALSE(fog->dirty);
    // Left alone until something changes.
    fog->color = glm::vec4(0.0f);
    fog->updateTime(0.1f);
    EXPECT_EQ(glm::vec4(0.0f), fog->color);

    fog->removeFog(first);
    fog->updateTime(0.1f);
    EXPECT_EQ(red, fog->color);
    EXPECT_FLOAT_EQ(60.0f, fog->end);
    // A handle already removed changes nothing after the recomputation.
    fog->removeFog(first);
    fog->updateTime(0.1f);
    EXPECT_EQ(red, fog->color);
    fog->removeFog(second);
    fog->updateTime(0.1f);
    expectNoFog();
}

TEST_F(FogControllerTest, ALocationFogFadesInOverItsTransitionFromItsFirstApplication) {
    fog->updateTime(5.0f);
    fog->addFog(2.0f, 1.0f, 10.0f, glm::vec3(0.0f), red, 0.0f, 100.0f);
    // The camera straight above the centre counts as at the centre's distance on the ground.
    cameraAt(0.0f, 0.0f, 40.0f);
    fog->updateTime(0.0f);
    expectNoFog();
    EXPECT_TRUE(fog->dirty);
    fog->updateTime(1.0f);
    EXPECT_FLOAT_EQ(0.5f, fog->color.r);
    EXPECT_FLOAT_EQ(500.0f, fog->start);
    fog->updateTime(1.0f);
    // At the centre, inside the minimum radius, the fog is reached and never passed.
    EXPECT_EQ(red, fog->color);
    EXPECT_FLOAT_EQ(0.0f, fog->start);
    EXPECT_FLOAT_EQ(100.0f, fog->end);
}

TEST_F(FogControllerTest, ALocationFogWeighsBySquaredDistanceBetweenItsRadii) {
    fog->addFog(0.0f, 2.0f, 4.0f, glm::vec3(10.0f, 3.0f, 0.0f), red, 0.0f, 100.0f);
    struct Case {
        const char* name;
        float x;
        float weight;
    };
    // The reference stands at height 0, 3 below the centre: d2 = dx^2 + 9, between the squared
    // radii 4 and 16 the weight falls linearly.
    const Case cases[] = {
        {"outside the maximum", 20.0f, 0.0f},
        {"under the centre", 10.0f, 1.0f - (9.0f - 4.0f) / 12.0f},
        {"half way in squared distance", 11.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cameraAt(c.x, 0.0f);
        fog->updateTime(0.1f);
        EXPECT_NEAR(c.weight, fog->color.r, 1e-5f);
        EXPECT_NEAR(1000.0f * (1.0f - c.weight), fog->start, 1e-2f);
    }
}

} // namespace FogControllerTest
