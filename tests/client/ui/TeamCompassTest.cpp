// The team compass on the level's HUD (GL window under a display, skipped without one): team mates
// are real character nodes of the level scene, the scene's camera is fixed so that a world point
// lands where a test wants it in normalised device coordinates, and the UI manager's frames run
// the arrows; positions and colours are read from the compass's components.
#include "client/ui/support/HudHarness.h"

#include "cgo/CharacterCGO.h"
#include "fx/FXContext.h"
#include "scene/node/CharacterNode.h"
#include "ui/TeamCompass.h"

#include "support/CaptureAppender.h"

#include <eng/Camera>
#include <eng/UIBackdrop>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace teamcompasstest {

using GameClient::CharacterNode;
using GameClient::TeamArrow;
using GameClient::TeamArrowPtr;
using GameClient::TeamCompass;

class TeamCompassTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The viewport of the examples: 1600 × 800 at scale 1.
        hudWindow->setSize(1600, 800);
        // A camera at the origin looking down -z whose projection is the identity: a world point
        // (x, y, z) lands on (x, y) with w 1.
        eng::Camera& camera = *kit->camera;
        camera.location = glm::vec3(0.0f);
        camera.left = glm::vec3(-1.0f, 0.0f, 0.0f);
        camera.up = glm::vec3(0.0f, 1.0f, 0.0f);
        camera.direction = glm::vec3(0.0f, 0.0f, -1.0f);
        camera.updateWorldPlanes();
        camera.setProjectionMatrix(glm::mat4(1.0f));
        makeUi();
        ui->onViewportChanged(1600, 800);
        compass = ui->getTeamCompass();
    }

    void TearDown() override {
        compass = nullptr;
        HudTest::TearDown();
    }

    // Clip w becomes -z, as a perspective projection has it (x and y unchanged).
    void perspectiveW() {
        glm::mat4 projection(1.0f);
        projection[2][3] = -1.0f;
        projection[3][3] = 0.0f;
        kit->camera->setProjectionMatrix(projection);
    }

    eng::Handle<CharacterNode> addMate(const std::string& id, const glm::vec3& position, int32_t team = 1,
                                       const std::string& hero = "character.knight.01") {
        eng::Handle<GameClient::CharacterCGO> definition(new GameClient::CharacterCGO());
        definition->name = hero;
        eng::Handle<CharacterNode> node(new CharacterNode(kit->scene, new eng::Node(id), id, id, definition));
        node->playerIndex = team;
        node->setPosition(position);
        kit->scene->addCharacter(node);
        kit->scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        return node;
    }

    TeamArrowPtr arrowOf(const std::string& id) const {
        const auto found = compass->getArrows().find(id);
        return found == compass->getArrows().end() ? TeamArrowPtr() : found->second;
    }

    static glm::ivec2 at(const eng::Handle<eng::UIPanel>& panel) { return glm::ivec2(panel->getX(), panel->getY()); }

    eng::Handle<TeamCompass> compass;
};

TEST_F(TeamCompassTest, AMateOffScreenGetsTheArrowAndPortraitOnTheBorderInItsDirection) {
    ASSERT_TRUE(compass);
    EXPECT_EQ(1600, compass->getOuterWidth());
    EXPECT_EQ(800, compass->getOuterHeight());
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 0.0f), kit->camera->project(glm::vec3(2.0f, 0.0f, -1.0f)) * glm::vec3(1, 1, 0))
        << "the fixed camera";

    const eng::Handle<CharacterNode> right = addMate("mate.right", glm::vec3(2.0f, 0.0f, -1.0f));
    const eng::Handle<CharacterNode> top = addMate("mate.top", glm::vec3(0.5f, 0.95f, -1.0f));
    frame();

    const TeamArrowPtr toRight = arrowOf("mate.right");
    ASSERT_TRUE(toRight);
    EXPECT_TRUE(toRight->getArrow()->visible);
    EXPECT_TRUE(toRight->getPortrait()->visible);
    EXPECT_EQ(90, toRight->getArrow()->getOuterWidth());
    EXPECT_EQ(42, toRight->getPortrait()->getOuterWidth());
    EXPECT_FLOAT_EQ(0.6f, toRight->getArrow()->opacity);
    EXPECT_EQ(glm::ivec2(1505, 355), at(toRight->getArrow())) << "centred on (1550, 400), pointing right";
    EXPECT_EQ(glm::ivec2(1529, 379), at(toRight->getPortrait()));
    EXPECT_NEAR(1.0f, toRight->getArrow()->getRotation().w, 1e-6f);

    // ny clamped to 0.875: the border point (1200, 750), turned by atan2(0.875, 0.5).
    const TeamArrowPtr toTop = arrowOf("mate.top");
    ASSERT_TRUE(toTop);
    EXPECT_EQ(glm::ivec2(1179, 729), at(toTop->getPortrait()));
    const float theta = std::atan2(0.875f, 0.5f);
    EXPECT_NEAR(std::sin(theta / 2.0f), toTop->getArrow()->getRotation().z, 1e-5f);
    // The arrow's centre (its corner plus the turned half size) lies on the border point.
    const glm::vec3 centre = toTop->getArrow()->getRotation() * glm::vec3(45.0f, 45.0f, 0.0f);
    EXPECT_NEAR(1200.0f, toTop->getArrow()->getX() + centre.x, 1.0f);
    EXPECT_NEAR(750.0f, toTop->getArrow()->getY() + centre.y, 1.0f);

    // Within the 50-pixel margins on both axes: nothing shows.
    right->setPosition(glm::vec3(0.9f, -0.85f, -1.0f));
    kit->scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    frame();
    EXPECT_FALSE(toRight->getArrow()->visible);
    EXPECT_FALSE(toRight->getPortrait()->visible);
    EXPECT_TRUE(toTop->getArrow()->visible);
}

TEST_F(TeamCompassTest, DeadGoneAndLocalCharactersShowNoArrow) {
    EXPECT_TRUE(compass->getArrows().empty()) << "the local player's hero was in the scene before the HUD";
    const eng::Handle<CharacterNode> mate = addMate("mate", glm::vec3(-3.0f, 0.0f, -1.0f));
    const eng::Handle<CharacterNode> other = addMate("other", glm::vec3(0.0f, -3.0f, -1.0f));
    frame();
    const TeamArrowPtr arrow = arrowOf("mate");
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->getArrow()->visible);
    EXPECT_EQ(std::size_t(2), compass->getArrows().size());

    // Dead, though still off screen: hidden at once.
    mate->createDeathController(eng::Handle<GameClient::Animation>(), eng::Handle<GameClient::FXContext>(), 0.0f);
    frame();
    EXPECT_FALSE(arrow->getArrow()->visible);
    EXPECT_FALSE(arrow->getPortrait()->visible);

    // Gone from the scene: its components leave the compass and it is no updater any more.
    const TeamArrowPtr otherArrow = arrowOf("other");
    kit->scene->removeCharacter(other);
    EXPECT_FALSE(arrowOf("other"));
    EXPECT_EQ(nullptr, otherArrow->getArrow()->getParent());
    EXPECT_EQ(0u, ui->updaters.count(otherArrow));
    // A second notice of the same name changes nothing.
    compass->addArrow(mate);
    EXPECT_EQ(arrow, arrowOf("mate"));
}

TEST_F(TeamCompassTest, TeamColoursTintTheArrowAndAnIndexOutsideTheTableLeavesItWhiteWithOneWarning) {
    struct Case {
        int32_t team;
        eng::ColorRGBA colour;
        bool warned;
    };
    const Case cases[] = {
        {0, eng::ColorRGBA(1, 1, 0, 1), false}, {1, eng::ColorRGBA(0, 1, 1, 1), false},
        {2, eng::ColorRGBA(0, 1, 0, 1), false}, {3, eng::ColorRGBA(1, 0, 1, 1), false},
        {7, eng::ColorRGBA(1, 1, 1, 1), true},  {-1, eng::ColorRGBA(1, 1, 1, 1), true},
    };
    testsupport::ScopedLogLevel warnings("com.corvane.client.ui.TeamCompass", eng::LEVEL_WARN);
    for (const Case& c : cases) {
        const std::string id = "mate." + std::to_string(c.team);
        testsupport::CaptureAppender capture;
        addMate(id, glm::vec3(3.0f, 0.0f, -1.0f), c.team);
        for (int i = 0; i < 3; ++i) frame();
        const TeamArrowPtr arrow = arrowOf(id);
        ASSERT_TRUE(arrow) << c.team;
        const eng::ImageBackdrop* backdrop = dynamic_cast<const eng::ImageBackdrop*>(arrow->getArrow()->backdrop.get());
        ASSERT_TRUE(backdrop) << c.team;
        EXPECT_EQ("team.arrow.foreground", backdrop->name);
        EXPECT_EQ(c.colour, backdrop->imageColour) << c.team;
        const std::string warning = "Team character index out of bounds: " + std::to_string(c.team);
        EXPECT_EQ(c.warned ? 1u : 0u, capture.count(warning)) << c.team;
    }
}

TEST_F(TeamCompassTest, AProjectionOnTheCamerasPlaneGoesToTheEdgeAndBehindTheCameraKeepsItsSide) {
    // Straight projections first: w near 0 is off screen in the direction of x and y, never NaN.
    struct Case {
        float x, y, w;
        bool shown;
        glm::vec2 direction;
    };
    const Case cases[] = {
        {0.3f, 0.0f, 0.0f, true, glm::vec2(1, 0)},     {-0.2f, 0.1f, 1e-9f, true, glm::vec2(-1, 0.5f)},
        {0.0f, 0.0f, 0.0f, true, glm::vec2(0, -1)},    {1.0f, 0.5f, -2.0f, true, glm::vec2(1, 0.5f)},
        {NAN, 0.0f, 1.0f, false, glm::vec2(0)},        {0.0f, 1.0f, NAN, false, glm::vec2(0)},
    };
    for (const Case& c : cases) {
        glm::vec2 ndc(0.0f);
        ASSERT_EQ(c.shown, TeamArrow::projectToScreen(c.x, c.y, c.w, ndc)) << c.x << " " << c.y << " " << c.w;
        if (!c.shown) continue;
        EXPECT_TRUE(std::isfinite(ndc.x) && std::isfinite(ndc.y));
        const glm::vec2 unit = glm::normalize(c.direction);
        EXPECT_NEAR(unit.x, glm::normalize(ndc).x, 1e-4f) << c.x << " " << c.y << " " << c.w;
        EXPECT_NEAR(unit.y, glm::normalize(ndc).y, 1e-4f) << c.x << " " << c.y << " " << c.w;
    }

    // Through the scene: a mate on the camera's plane lands on the right edge, one behind the
    // camera on the left stays on the left.
    perspectiveW();
    addMate("beside", glm::vec3(0.3f, 0.0f, 0.0f));
    addMate("behind", glm::vec3(-4.0f, 0.0f, 2.0f));
    frame();
    const TeamArrowPtr beside = arrowOf("beside");
    ASSERT_TRUE(beside);
    EXPECT_TRUE(beside->getPortrait()->visible);
    EXPECT_EQ(glm::ivec2(1550 - 21, 400 - 21), at(beside->getPortrait()));
    const TeamArrowPtr behind = arrowOf("behind");
    ASSERT_TRUE(behind);
    EXPECT_EQ(glm::ivec2(50 - 21, 400 - 21), at(behind->getPortrait()));
}

TEST_F(TeamCompassTest, ASwapRefreshesThePortraitAndDetachLeavesTheScene) {
    const eng::Handle<CharacterNode> mate = addMate("mate", glm::vec3(3.0f, 0.0f, -1.0f));
    const TeamArrowPtr arrow = arrowOf("mate");
    ASSERT_TRUE(arrow);
    EXPECT_EQ("team.arrow.portrait", arrow->getPortrait()->backdrop->name);
    kit->scene->swapInCharacter(mate);
    EXPECT_EQ("team.portrait", arrow->getPortrait()->backdrop->name);

    const eng::Handle<TeamCompass> kept = compass;
    destroyUi();
    EXPECT_TRUE(kept->getArrows().empty());
    // The scene outlives the HUD: its notices reach the compass no more.
    addMate("late", glm::vec3(3.0f, 0.0f, -1.0f));
    EXPECT_TRUE(kept->getArrows().empty());
}

} // namespace teamcompasstest
