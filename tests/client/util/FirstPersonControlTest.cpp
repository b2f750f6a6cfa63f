// The free-flying camera control: moves along the camera's axes, yaws about the world's up axis
// and pitches about the camera's left axis, within the pitch limit when it is set.
#include "util/FirstPersonControl.h"

#include <eng/Camera>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace firstpersoncontroltest {

using GameClient::FirstPersonControl;

const float DEGREES = 180.0f / 3.1415927f;

// Degrees of the camera's view above the horizontal plane.
float elevation(const eng::Camera& camera) {
    return 90.0f - std::acos(glm::dot(glm::normalize(camera.direction), glm::vec3(0.0f, 1.0f, 0.0f))) * DEGREES;
}

void expectUprightFrame(const eng::Camera& camera) {
    EXPECT_NEAR(0.0f, glm::dot(camera.up, camera.left), 1e-4f);
    EXPECT_NEAR(0.0f, glm::dot(camera.up, camera.direction), 1e-4f);
    EXPECT_GT(camera.up.y, 0.0f);
}

TEST(FirstPersonControl, MovesAlongTheCamerasAxes) {
    eng::Camera camera(64, 64);
    FirstPersonControl control;
    camera.updateFlags = 0;
    control.move(0.0f, 0.0f, camera);
    EXPECT_EQ(glm::vec3(0.0f), camera.location);
    EXPECT_EQ(0, camera.updateFlags); // no update either

    control.move(1.0f, 2.0f, camera);
    EXPECT_EQ(glm::vec3(50.0f, 0.0f, 100.0f), camera.location);
    EXPECT_NE(0, camera.updateFlags & eng::Camera::ViewChanged);
}

TEST(FirstPersonControl, YawTurnsAboutTheWorldUpAxisOnly) {
    eng::Camera camera(64, 64);
    camera.lookAt(glm::vec3(0.0f, 1.0f, 2.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    FirstPersonControl control;
    const float before = elevation(camera);
    const glm::vec3 startDirection = camera.direction;
    for (int i = 0; i < 40; ++i) control.rotate(30.0f, 0.0f, camera);
    EXPECT_NEAR(before, elevation(camera), 0.01f);
    EXPECT_NEAR(0.0f, camera.left.y, 1e-5f);
    EXPECT_LT(glm::dot(startDirection, camera.direction), 0.9f); // it did turn
    expectUprightFrame(camera);
}

TEST(FirstPersonControl, PitchStopsAtTheLimit) {
    // Mouse-sized steps of about 1.5 degrees. The correction turns by the parabolic sine too, a
    // little more than the excess, so the view stops just short of the limit, never beyond it.
    for (float step : {-4.0f, 4.0f}) { // upward, then downward
        SCOPED_TRACE(step);
        eng::Camera camera(64, 64);
        FirstPersonControl control;
        control.limitPitch = true;
        for (int i = 0; i < 200; ++i) {
            control.rotate(0.0f, step, camera);
            ASSERT_LE(std::fabs(elevation(camera)), 60.001f) << "step " << i;
        }
        EXPECT_NEAR(step < 0 ? 60.0f : -60.0f, elevation(camera), 0.5f);
        expectUprightFrame(camera);
        EXPECT_NEAR(1.0f, glm::length(camera.left), 1e-5f);
    }

    // Without the limit the view goes on up.
    eng::Camera camera(64, 64);
    FirstPersonControl control;
    for (int i = 0; i < 12; ++i) control.rotate(0.0f, -20.0f, camera);
    EXPECT_GT(elevation(camera), 70.0f);
    EXPECT_NEAR(0.0f, glm::dot(camera.up, camera.direction), 1e-4f);
}

} // namespace firstpersoncontroltest
