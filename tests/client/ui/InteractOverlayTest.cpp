// The interact overlay of the level's HUD, with the level's camera fixed at (0, 2, 0) looking down
// -z: dead team mates found by the player control's interaction tracker in the scene (their arrows
// on and off screen, behind the camera and in its plane, the hint and the use key through the
// level's input), and usable and locked objects (a lever of the test's own, which the test hands
// to the overlay as the tracker would: only the scene's own interactives reach the tracker).
#include "client/ui/support/HudHarness.h"

#include "client/PlayerInteract.h"
#include "client/TriggerActions.h"
#include "scene/node/CharacterResurrect.h"
#include "ui/HudMaterial.h"
#include "ui/InteractOverlay.h"
#include "ui/TextureAtlas.h"

#include "support/CaptureAppender.h"

#include <eng/Camera>
#include <eng/InputConditions>
#include <eng/Key>
#include <eng/Node>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace InteractOverlayTest {

using namespace GameClient;
using eng::Handle;

const float PI = 3.14159265358979f;

// A usable object of the test's own: its answers are the test's.
class Lever : public Interactive {
public:
    explicit Lever(const Handle<SceneSpatial>& node) : node(node) {}
    float getInteractRange() const override { return 3.0f; }
    bool canInteract(bool) const override { return usable; }
    float getIconOffset() const override { return 0.5f; }
    std::string getPrompt() const override { return kind == 2 ? std::string() : std::string("Press 'E'"); }
    Handle<SceneSpatial> getNode() const override { return node; }
    int32_t getIconKind() const override { return kind; }
    void interact() override { ++uses; }

    Handle<SceneSpatial> node;
    int32_t kind = 1;
    bool usable = true;
    int uses = 0;
};

class InteractOverlayTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kit->camera->location = glm::vec3(0.0f, 2.0f, 0.0f);
        kit->camera->lookAt(glm::vec3(0.0f, 2.0f, -10.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        makeUi();
        overlay = ui->getInteractOverlay();
        ASSERT_TRUE(overlay->getHintLabel()) << "the HUD's overlay";
        control = level->control;
        control->mainCharacterChanged(kit->mainCharacter);
        // The use key, as the player input builds it, on the level's layer.
        TriggerActionArgs args;
        args.level = level.get();
        args.control = control;
        level->getLogicalLayer()->registerTrigger(new eng::InputTrigger(
            new eng::KeyPressedCondition(eng::KEY_E), triggerActionMaker()->make(TriggerActionKind::Use, args), ""));
        level->getLogicalLayer()->registerTrigger(
            new eng::InputTrigger(new eng::KeyReleasedCondition(eng::KEY_E),
                                  triggerActionMaker()->make(TriggerActionKind::UseRelease, args), ""));
    }

    // A dead team mate who may be resurrected.
    Handle<CharacterNode> fallen(const std::string& id, const glm::vec3& position) {
        const Handle<CharacterNode> node = kit->addCharacter(id, position);
        node->alive = false;
        node->resurrectable = true;
        node->getSpatial()->updateGeometricState(0.0f, true);
        return node;
    }

    // A lever at the position whose one flat mesh lies 2 above it.
    Handle<Lever> lever(const std::string& name, const glm::vec3& position) {
        const Handle<eng::Node> spatial(new eng::Node(name));
        spatial->setTranslation(position);
        testsupport::addFloor(spatial, name + ".mesh", -0.5f, -0.5f, 0.5f, 0.5f, 2.0f);
        return new Lever(new SceneSpatial(kit->scene, spatial));
    }

    // The tracker's look around (its repeated task), then a HUD frame.
    void scan() {
        control->interact->update(false);
        frame(0.0f);
    }

    // The frame's inset, where the overlay lies.
    UIManager::ScreenFrame::Rect inset() const { return ui->getScreenFrame().inset; }

    // The tip of an arrow: the middle of its image's right edge, turned by its angle.
    static glm::vec2 tipOf(const InteractArrow& arrow) {
        const float a = arrow.getAngle();
        const eng::UIComponent& c = *arrow.getArrow();
        const float w = static_cast<float>(c.width);
        const float h = static_cast<float>(c.height) / 2.0f;
        return glm::vec2(static_cast<float>(c.getX()) + w * std::cos(a) - h * std::sin(a),
                         static_cast<float>(c.getY()) + w * std::sin(a) + h * std::cos(a));
    }

    // The overlay alone drawn on black: the largest spread between the channels of a lit pixel of
    // the icon (0 = grey).
    int drawnSpread(const eng::UIComponent& icon) {
        std::vector<eng::UIComponent*> hidden;
        for (const eng::Handle<eng::Spatial>& child : ui->getHud()->getChildren()) {
            eng::UIComponent* component = dynamic_cast<eng::UIComponent*>(child.get());
            if (!component || component == overlay.get() || !component->visible) continue;
            component->setVisible(false);
            hidden.push_back(component);
        }
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
        for (eng::UIComponent* component : hidden) component->setVisible(true);
        const eng::EngTransform& world = icon.getWorldTransform();
        int spread = 0;
        int lit = 0;
        for (int y = static_cast<int>(world.translation.y) + 4; y < world.translation.y + icon.height - 4; ++y)
            for (int x = static_cast<int>(world.translation.x) + 4; x < world.translation.x + icon.width - 4; ++x) {
                const std::vector<int> p = target->pixel(x, y);
                if (p[0] + p[1] + p[2] < 60) continue;
                ++lit;
                spread = std::max(spread, *std::max_element(p.begin(), p.begin() + 3) -
                                              *std::min_element(p.begin(), p.begin() + 3));
            }
        EXPECT_GT(lit, 100) << "the icon drew";
        return spread;
    }

    InteractOverlayPtr overlay;
    hudtest::CountingPlayerControl* control = nullptr;
};

TEST_F(InteractOverlayTest, ADeadTeamMatesArrowPointsDownOnScreenAndClingsToTheEdgeOffScreen) {
    const int hw = inset().width / 2;
    const int hh = inset().height / 2;
    struct Case {
        const char* name;
        glm::vec3 position;
        // On screen: the tip on the projected point and pointing down; else the expected angle (NaN:
        // not checked) and the tip on the edge.
        bool onScreen;
        float angle;
        float tipX;
        float tipY;
    };
    const Case cases[] = {
        // Straight ahead and below the eye: inside the inner box, pointing down at the body.
        {"ahead", glm::vec3(0.0f, 0.0f, -6.0f), true, -PI / 2.0f, 0.0f, 0.0f},
        // Behind the camera, to the right and below the eye: the tip in the lower right corner.
        {"behind", glm::vec3(5.0f, 0.0f, 3.0f), false, NAN, 2.0f * hw, 0.0f},
        // In the camera's plane at eye height (w = 0): off screen to its side, pointing right.
        {"camera plane", glm::vec3(5.0f, 2.0f, 0.0f), false, 0.0f, 2.0f * hw, static_cast<float>(hh)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle<CharacterNode> body = fallen(std::string("character.") + c.name, c.position);
        scan();
        const InteractIconPtr icon = overlay->findIcon(*body->resurrectInteraction);
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->visible) << "a dead team mate shows the arrow, not the icon";
        const InteractArrow& arrow = *icon->getArrow();
        EXPECT_TRUE(arrow.getArrow()->visible);
        EXPECT_TRUE(arrow.getSymbol()->visible);
        if (!std::isnan(c.angle)) { EXPECT_NEAR(c.angle, arrow.getAngle(), 1e-4f); }
        glm::vec2 expected(c.tipX, c.tipY);
        if (c.onScreen) {
            const glm::vec3 ndc = kit->camera->project(c.position + glm::vec3(0.0f, icon->getTopOffset(), 0.0f));
            expected = glm::vec2((ndc.x + 1.0f) * hw, (ndc.y + 1.0f) * hh);
        }
        const glm::vec2 tip = tipOf(arrow);
        EXPECT_NEAR(expected.x, tip.x, 2.0f);
        EXPECT_NEAR(expected.y, tip.y, 2.0f);
        // The symbol sits half the arrow's height back from the tip.
        const eng::UIComponent& symbol = *arrow.getSymbol();
        const float back = static_cast<float>(arrow.getArrow()->height) / 2.0f;
        EXPECT_NEAR(tip.x - back * std::cos(arrow.getAngle()), symbol.getX() + symbol.width / 2.0f, 2.0f);
        EXPECT_NEAR(tip.y - back * std::sin(arrow.getAngle()), symbol.getY() + symbol.height / 2.0f, 2.0f);
        body->alive = true;
        scan();
        EXPECT_FALSE(overlay->findIcon(*body->resurrectInteraction)) << "revived: gone from the overlay";
    }
}

TEST_F(InteractOverlayTest, ArrowsTurnFromDownTowardTheEdgeThroughTheLowerLeftInTheUpperHalf) {
    const Handle<CharacterNode> body = fallen("character.b", glm::vec3(0.0f, 0.0f, -6.0f));
    scan();
    InteractArrow& arrow = *overlay->findIcon(*body->resurrectInteraction)->getArrow();
    // Along the upper half from the centre to the left edge: down inside the inner box; outside it
    // the arrow turns from down (as 3 pi / 2) through the lower left toward the clamped point's
    // direction, never through "right" (0).
    const int hw = inset().width / 2;
    const float bx = static_cast<float>(hw - arrow.getArrow()->width / 2) / static_cast<float>(hw);
    float last = 3.0f * PI / 2.0f;
    bool turned = false;
    for (int i = 0; i <= 20; ++i) {
        const float nx = i == 20 ? -1.0f : -0.5f - 0.025f * static_cast<float>(i);
        arrow.update(nx, 0.5f, kit->scene.get());
        const float angle = arrow.getAngle();
        if (-nx <= bx) {
            EXPECT_NEAR(-PI / 2.0f, angle, 1e-4f) << nx << ": inside the inner box";
            continue;
        }
        turned = true;
        EXPECT_LE(angle, last + 1e-4f) << nx;
        EXPECT_GT(angle, PI / 2.0f) << nx;
        last = angle;
    }
    EXPECT_TRUE(turned);
    EXPECT_NEAR(std::atan2(0.5f, -bx), last, 1e-3f) << "at the edge it points out to the clamped point";
}

TEST_F(InteractOverlayTest, TheTargetsHintShowsAndTheUseKeyHidesItWhileTheResurrectionIsHeld) {
    const Handle<CharacterNode> body = fallen("character.b", glm::vec3(1.0f, 0.0f, -1.0f));
    scan();
    const InteractIconPtr icon = overlay->getCurrentIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(body->resurrectInteraction.get(), icon->getInteractive().get());
    EXPECT_TRUE(icon->isSelected());
    EXPECT_TRUE(body->isHighlighted());
    EXPECT_EQ("Press and Hold 'E' to Resurrect character.b.", overlay->getHintLabel()->getText());
    EXPECT_TRUE(overlay->getHintLabel()->visible);
    EXPECT_TRUE(overlay->getHintBackdrop()->visible);
    // The hint is centred near the top with its box 5 to the left and 2 below it.
    const eng::UILabel& label = *overlay->getHintLabel();
    EXPECT_EQ((overlay->width - label.width) / 2, label.getX());
    EXPECT_EQ(overlay->height - 2 * label.height, label.getY());
    EXPECT_EQ(label.getX() - 5, overlay->getHintBackdrop()->getX());
    EXPECT_EQ(label.getY() - 2, overlay->getHintBackdrop()->getY());
    EXPECT_EQ(label.width + 10, overlay->getHintBackdrop()->width);

    key(SDL_SCANCODE_E, true, SDLK_e);
    frame(0.0f);
    EXPECT_EQ((std::vector<std::string>{"character.b"}), kit->facade->resurrectsStarted);
    EXPECT_TRUE(icon->isHidden());
    EXPECT_FALSE(overlay->getHintLabel()->visible);
    EXPECT_FALSE(icon->getArrow()->getArrow()->visible) << "hidden while the resurrection is held";
    key(SDL_SCANCODE_E, false, SDLK_e);
    frame(0.0f);
    EXPECT_FALSE(icon->isHidden());
    EXPECT_TRUE(overlay->getHintLabel()->visible);
    EXPECT_TRUE(icon->getArrow()->getArrow()->visible);

    // Revived: out of range, no target; the highlight goes with the selection.
    body->alive = true;
    scan();
    EXPECT_FALSE(overlay->getCurrentIcon());
    EXPECT_FALSE(body->isHighlighted());
    EXPECT_FALSE(overlay->getHintLabel()->visible);
}

TEST_F(InteractOverlayTest, AnIconPulsesWithItsLowerEdgeOnTheObjectsTopAndANewTargetGreysTheOld) {
    const Handle<Lever> first = lever("lever.1", glm::vec3(0.0f, 0.0f, -5.0f));
    const Handle<Lever> second = lever("lever.2", glm::vec3(2.0f, 0.0f, -5.0f));
    overlay->added({first, second});
    const InteractIconPtr one = overlay->findIcon(*first);
    const InteractIconPtr two = overlay->findIcon(*second);
    ASSERT_TRUE(one && two);
    EXPECT_FLOAT_EQ(2.5f, one->getTopOffset()) << "the mesh's top 2 above the node, plus the lever's 0.5";
    EXPECT_TRUE(one->visible);
    EXPECT_FALSE(one->getArrow()->getArrow()->visible);

    // The size pulses 64, 48, 64 over each second; the lower edge stays on the projected top.
    const glm::vec3 ndc = kit->camera->project(glm::vec3(0.0f, 2.5f, -5.0f));
    const float sizes[] = {64, 56, 48, 56, 64};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) frame(0.25f);
        EXPECT_EQ(sizes[step], one->width);
        EXPECT_EQ(one->width, one->height);
        EXPECT_EQ(static_cast<int>((ndc.x + 1.0f) * inset().width / 2.0f - one->height / 2.0f), one->getX());
        EXPECT_EQ(static_cast<int>((ndc.y + 1.0f) * inset().height / 2.0f), one->getY());
    }

    overlay->targetChanged(first);
    EXPECT_TRUE(one->isSelected());
    EXPECT_FLOAT_EQ(1.0f, one->getSaturation());
    EXPECT_TRUE(first->node->isHighlighted());
    EXPECT_EQ("Press 'E'", overlay->getHintLabel()->getText());
    overlay->targetChanged(second);
    EXPECT_FALSE(one->isSelected());
    EXPECT_FLOAT_EQ(0.0f, one->getSaturation()) << "the old icon is grey again";
    EXPECT_FALSE(first->node->isHighlighted()) << "its highlight popped";
    EXPECT_TRUE(second->node->isHighlighted());
    EXPECT_EQ("Press 'E'", overlay->getHintLabel()->getText());
    EXPECT_TRUE(overlay->getHintLabel()->visible);

    overlay->targetChanged(InteractivePtr());
    EXPECT_FALSE(second->node->isHighlighted());
    EXPECT_FALSE(overlay->getHintLabel()->visible);
    EXPECT_FALSE(overlay->getHintBackdrop()->visible);
}

TEST_F(InteractOverlayTest, TheTargetsIconDrawsInColourAndTheOthersInGrey) {
    // The HUD root drawn from the start, as when the level skips its spawn menu.
    destroyUi();
    session->setReloading(true);
    makeUi();
    overlay = ui->getInteractOverlay();
    const Handle<Lever> first = lever("lever.1", glm::vec3(0.0f, 0.0f, -5.0f));
    overlay->added({first});
    const InteractIconPtr icon = overlay->findIcon(*first);
    ASSERT_TRUE(icon);
    overlay->targetChanged(first);
    EXPECT_GT(drawnSpread(*icon), 40) << "in colour";
    overlay->targetChanged(InteractivePtr());
    EXPECT_LT(drawnSpread(*icon), 8) << "grey";
}

TEST_F(InteractOverlayTest, ALockedObjectShowsTheLockAndShakesForHalfASecondWhenUsed) {
    const Handle<Lever> door = lever("door.1", glm::vec3(0.0f, 0.0f, -5.0f));
    overlay->added({door});
    const InteractIconPtr icon = overlay->findIcon(*door);
    const eng::UIQuad& quad = *icon->getQuad();
    const float usableLeft = HudMaterial::uvRect(*TextureAtlas::getTexture("tablet.icon.interact")).left;
    const float lockedLeft = HudMaterial::uvRect(*TextureAtlas::getTexture("tablet.interact.locked")).left;
    ASSERT_NE(usableLeft, lockedLeft);
    EXPECT_FLOAT_EQ(usableLeft, quad.getULeft());

    // The scene object's lock changed: the overlay shows the locked image.
    door->kind = 2;
    overlay->refreshInteractive(door);
    EXPECT_FLOAT_EQ(lockedLeft, quad.getULeft());

    overlay->targetChanged(door);
    EXPECT_TRUE(overlay->getHintLabel()->getText().empty()) << "a locked door has no hint";
    frame(0.0f);
    const int rest = icon->getX();
    overlay->useStarted(door);
    EXPECT_TRUE(icon->isShaking());
    EXPECT_FALSE(icon->isHidden()) << "a use complete at its press hides nothing";
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        frame(0.04f);
        moved = moved || icon->getX() != rest;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(icon->isShaking()) << "0.4 s in";
    frame(0.11f);
    EXPECT_FALSE(icon->isShaking()) << "over after 0.5 s";
}

TEST_F(InteractOverlayTest, AnUnknownTypeShowsTheUsableImagesWithAWarnAndANodeWithoutMeshesAnchorsAtItself) {
    const Handle<Lever> odd = lever("odd.1", glm::vec3(0.0f, 0.0f, -5.0f));
    odd->kind = 7;
    testsupport::ScopedLogLevel warnings("com.corvane.client.ui.InteractOverlay", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    overlay->added({odd});
    EXPECT_TRUE(capture.contains("Unknown interactive type 7")) << ::testing::PrintToString(capture.messages());
    const InteractIconPtr icon = overlay->findIcon(*odd);
    ASSERT_TRUE(icon);
    EXPECT_FLOAT_EQ(HudMaterial::uvRect(*TextureAtlas::getTexture("tablet.icon.interact")).left,
                    icon->getQuad()->getULeft());

    const Handle<Lever> bare(new Lever(kit->makeNode("bare.1")));
    bare->node->setPosition(glm::vec3(0.0f, 1.0f, -5.0f));
    bare->node->getSpatial()->updateGeometricState(0.0f, true);
    overlay->added({bare});
    EXPECT_FLOAT_EQ(0.5f, overlay->findIcon(*bare)->getTopOffset()) << "0 above the node, plus its own offset";
}

TEST_F(InteractOverlayTest, TeardownLeavesTheTrackerAndTheUpdatersAndMayRunTwice) {
    const Handle<CharacterNode> body = fallen("character.b", glm::vec3(1.0f, 0.0f, -1.0f));
    scan();
    const Handle<UIManager> manager = ui;
    EXPECT_EQ(1u, manager->updaters.count(overlay));
    overlay->teardown();
    EXPECT_EQ(0u, manager->updaters.count(overlay));
    // The UI manager's destroy tears it down again.
    destroyUi();
    body->alive = true;
    control->interact->update(false);
    EXPECT_EQ(1u, overlay->getIcons().size()) << "no longer told what leaves the range";
}

} // namespace InteractOverlayTest
