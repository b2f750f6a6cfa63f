// The trip-zone arrow on the HUD of a running level, made and removed by the trip-zone arrow
// controller as a position effect deploys and ends it. The kit's camera is fixed (at (0, 0, 10),
// looking down -z with a 90 degree square frustum), so a zone's screen point is known; the UI
// manager's frames place the arrow and its picture on the 256 x 256 HUD.
#include "client/ui/support/HudHarness.h"

#include "contract/PositionEffectI.h"
#include "ui/ClientHud.h"
#include "ui/TripzoneArrow.h"

#include <eng/Camera>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace tripzonearrowtest {

using GameClient::TripzoneArrow;
using GameClient::TripzoneArrowController;

const float PI = 3.14159265f;

class TripzoneArrowTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kit->camera->location = glm::vec3(0.0f, 0.0f, 10.0f);
        kit->camera->lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        kit->camera->setFrustumPerspective(90.0f, 1.0f, 1.0f, 1000.0f);
        makeUi();
    }
    void TearDown() override {
        if (controller) controller->destroy();
        controller = nullptr;
        HudTest::TearDown();
    }

    // The controller a position effect on the player's hero deploys, then one frame.
    eng::Handle<TripzoneArrow> show(const glm::vec3& zone) {
        controller = new TripzoneArrowController(kit->scene, zone);
        controller->deploy();
        frame();
        return controller->getArrow();
    }
    // Where the arrow's tip lies: the middle of the picture's right edge, turned with it about its
    // bottom-left corner.
    static glm::vec2 tip(const TripzoneArrow& arrow) {
        const eng::UIComponent& picture = *arrow.getArrow();
        const glm::vec3 edge = picture.getRotation() * glm::vec3(picture.width, picture.height / 2, 0.0f);
        return glm::vec2(picture.getX() + edge.x, picture.getY() + edge.y);
    }
    static glm::vec2 iconCentre(const TripzoneArrow& arrow) {
        const eng::UIComponent& icon = *arrow.getWaitingIcon();
        return glm::vec2(icon.getX() + icon.getOuterWidth() / 2, icon.getY() + icon.getOuterHeight() / 2);
    }

    eng::Handle<TripzoneArrowController> controller;
};

TEST_F(TripzoneArrowTest, AtTheCentreTheArrowPointsDownWithThePictureAboveItsTip) {
    const eng::Handle<TripzoneArrow> arrow = show(glm::vec3(0.0f));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), arrow->getArrow()->getParent());
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), arrow->getWaitingIcon()->getParent());
    EXPECT_EQ(90, arrow->getArrow()->width);
    EXPECT_EQ(42, arrow->getWaitingIcon()->getOuterWidth());

    EXPECT_NEAR(-PI / 2.0f, arrow->getAngle(), 1e-5f) << "straight down";
    EXPECT_EQ(128 - 45, arrow->getArrow()->getX());
    EXPECT_EQ(128 + 90, arrow->getArrow()->getY());
    const glm::vec2 point = tip(*arrow);
    EXPECT_NEAR(128.0f, point.x, 1.0f);
    EXPECT_NEAR(128.0f, point.y, 1.0f);
    EXPECT_EQ(glm::vec2(128.0f, 128.0f + 45.0f), iconCentre(*arrow)) << "45 pixels above the tip";
}

TEST_F(TripzoneArrowTest, OffScreenTheTipSitsOnTheEdgeTowardTheZone) {
    struct Case {
        const char* name;
        glm::vec3 zone;
        float angle;
        glm::vec2 point;
    } cases[] = {
        {"far right at mid height", glm::vec3(100.0f, 0.0f, 0.0f), 0.0f, glm::vec2(256.0f, 128.0f)},
        {"lower left", glm::vec3(-100.0f, -100.0f, 0.0f), -0.75f * PI, glm::vec2(0.0f, 0.0f)},
        // In the camera's plane the projection divides by 0: the zone counts as off screen
        // toward its projected coordinates.
        {"beside the camera", glm::vec3(5.0f, 0.0f, 10.0f), 0.0f, glm::vec2(256.0f, 128.0f)},
        // Behind the camera the signs of the projected coordinates after the division by |w|.
        {"behind, to the left", glm::vec3(-50.0f, 0.0f, 20.0f), PI, glm::vec2(0.0f, 128.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::Handle<TripzoneArrow> arrow = show(c.zone);
        EXPECT_NEAR(c.angle, arrow->getAngle(), 1e-4f);
        const glm::vec2 point = tip(*arrow);
        EXPECT_NEAR(c.point.x, point.x, 1.0f);
        EXPECT_NEAR(c.point.y, point.y, 1.0f);
        // The picture half an arrow height behind the tip, on the arrow's axis.
        const glm::vec2 back = iconCentre(*arrow) - point;
        EXPECT_NEAR(45.0f, std::sqrt(back.x * back.x + back.y * back.y), 1.5f);
        controller->destroy();
        controller = nullptr;
    }
}

TEST_F(TripzoneArrowTest, NearTheEdgeTheArrowTurnsTowardTheZone) {
    // Just inside the right edge: between pointing down and pointing right.
    const eng::Handle<TripzoneArrow> arrow = show(glm::vec3(9.5f, 0.0f, 0.0f));
    EXPECT_LT(arrow->getAngle(), 0.0f);
    EXPECT_GT(arrow->getAngle(), -PI / 2.0f);
    EXPECT_NEAR(128.0f + 0.95f * 128.0f, tip(*arrow).x, 1.0f) << "the tip still on the zone";
}

TEST_F(TripzoneArrowTest, AResizeIsFollowedOnTheNextFrameAndTheEndTakesTheArrowAway) {
    const eng::Handle<TripzoneArrow> arrow = show(glm::vec3(0.0f));
    hudWindow->setSize(200, 100);
    ui->onViewportChanged(200, 100);
    frame();
    EXPECT_NEAR(100.0f, tip(*arrow).x, 1.0f);
    EXPECT_NEAR(50.0f, tip(*arrow).y, 1.0f);

    EXPECT_EQ(1u, ui->updaters.count(GameClient::RemovableUpdaterPtr(arrow.get())));
    controller->destroy();
    controller = nullptr;
    EXPECT_EQ(0u, ui->updaters.count(GameClient::RemovableUpdaterPtr(arrow.get())));
    EXPECT_FALSE(arrow->getArrow()->getParent());
    EXPECT_FALSE(arrow->getWaitingIcon()->getParent());
}

} // namespace tripzonearrowtest
