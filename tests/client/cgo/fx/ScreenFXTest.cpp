// The FX on the screen: screen messages, count-down messages, screen overlays and comic overlays:
// where they stand, what they show and for how long.
#include "cgo/fx/ComicOverlayCGO.h"
#include "cgo/fx/CountDownMessageCGO.h"
#include "cgo/fx/ScreenMessageCGO.h"
#include "cgo/fx/ScreenOverlayCGO.h"
#include "fx/FormattedMessageFXContext.h"
#include "fx/SimpleTargetFXContext.h"
#include "fx/SpatialFXController.h"
#include "scene/node/GridNode.h"

#include "scene/builder/BuilderFailure.h"

#include "FXKindWorld.h"

#include <eng/BMText>
#include <eng/Quad>

#include <gtest/gtest.h>

namespace screenfxtest {

using namespace GameClient;
using eng::Handle;

// Builds screen FX from parameter text in a small kit world and checks what they show, where they
// stand and when they end. The fixture's helpers make a definition, build it on the main character
// with a context and find its text; a test then deploys the controller and steps the kit's clock
// between readings. Count-downs and overlays are looked for under the grid's world FX node, which
// shows whether a deploy put anything in the scene. A build has three outcomes to tell apart: a
// controller, a null handle for nothing to show, and a BuilderFailure.
class ScreenTest : public ::testing::Test {
protected:
    // The text node of a built screen FX (its node's spatial, or the text under it).
    static eng::BMText* textOf(const Handle<FXController>& fx) {
        const Handle<eng::Spatial>& spatial = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial();
        return dynamic_cast<eng::BMText*>(spatial.get());
    }
    Handle<ScreenMessageCGO> message(const std::string& parameters) {
        return world.make<ScreenMessageCGO>("cgo/fx/screenMessage", parameters);
    }
    Handle<FXController> build(const Handle<FXCGO>& definition, const Handle<FXContext>& context) {
        return definition->build(world.kit.scene, world.kit.mainCharacter, AttachmentType::worldRoot(), context);
    }
    // Where the text stands for the kit's camera.
    glm::vec3 placed(const Handle<FXController>& fx) {
        eng::BMText* text = textOf(fx);
        // The text is made to face the kit's camera first, so that the translation read next is
        // the one for that camera at this moment.
        text->faceCamera(*world.kit.camera);
        return text->getWorldTranslation();
    }

    fxkinds::KindWorld world;
};

TEST_F(ScreenTest, AScreenMessageShowsItsTextOrNothing) {
    // A zero count suppresses the message only where the text has a place for it: "%d" with 0
    // builds nothing, while "RESISTED" with 0 is shown. A literal "0" is suppressed whatever the
    // count. The second %d takes the context's second number, 7 throughout, and "%s" is left as it
    // stands.
    struct Case {
        const char* text;
        int32_t count;
        const char* shown; // null: nothing is built
    } cases[] = {{"%d", 0, nullptr}, {"%d", 12, "12"}, {"0", 5, nullptr}, {"%d and %d", 3, "3 and 7"},
                 {"100%s", 4, "100%s"}, {"RESISTED", 0, "RESISTED"}};
    // Declared outside the loop because the checks after it reuse the last case, "RESISTED", whose
    // text needs no number and so builds with an empty context.
    Handle<ScreenMessageCGO> definition;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        definition = message(std::string("text = \"") + c.text + "\"");
        ASSERT_TRUE(definition && definition->font) << "the default font is rendered by the build";
        Handle<FXController> fx = build(definition, new FormattedMessageFXContext(c.count, 7));
        if (!c.shown) {
            EXPECT_FALSE(fx);
            continue;
        }
        ASSERT_TRUE(fx);
        EXPECT_EQ(c.shown, textOf(fx)->getText());
    }
    EXPECT_EQ(eng::RenderBucketType::Ortho, textOf(build(definition, FXCGO::emptyContext()))->getSceneHints()->renderBucketType);
    // A null context is an error and throws, unlike the empty context, which is a real object and
    // is accepted above.
    EXPECT_THROW(build(definition, Handle<FXContext>()), BuilderFailure);
    // The definition is still made when its font cannot be loaded; the failure comes at build time
    // and names the font.
    Handle<ScreenMessageCGO> noFont = message("text = \"x\", fontName = \"no.such.font\"");
    try {
        build(noFont, FXCGO::emptyContext());
        ADD_FAILURE() << "built without a font";
    } catch (const BuilderFailure& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("cannot load font `no.such.font'"));
    }
}

TEST_F(ScreenTest, AScreenMessageDriftsWithItsAccelerationAndEndsAfterFiveSeconds) {
    Handle<ScreenMessageCGO> definition = message("text = \"hit\", theta = 0, speed = 0, accel = 10");
    // The acceleration counts without the usual half: 10 × 0.5² = 2.5 and 10 × 1² = 10, where ½at²
    // would give 1.25 and 5.
    EXPECT_FLOAT_EQ(2.5f, definition->driftAt(0.5f));
    EXPECT_FLOAT_EQ(10.0f, definition->driftAt(1.0f));
    Handle<FXController> fx = build(definition, FXCGO::emptyContext());
    fx->deploy();
    const glm::vec3 start = placed(fx);
    world.kit.step(0.5f);
    glm::vec3 now = placed(fx);
    EXPECT_NEAR(2.5f, now.y - start.y, 1e-3f);
    EXPECT_NEAR(0.0f, now.x - start.x, 1e-3f);
    world.kit.step(0.5f);
    EXPECT_NEAR(10.0f, placed(fx).y - start.y, 1e-3f);
    // The steps so far add up to 4.9 s, just short of the five; the next one passes it at 5.1 s.
    world.kit.step(3.9f);
    EXPECT_TRUE(fx->isDeployed());
    world.kit.step(0.2f);
    EXPECT_FALSE(fx->isDeployed());

    Handle<FXController> right = build(message("text = \"hit\", theta = 90, accel = 10"), FXCGO::emptyContext());
    right->deploy();
    const glm::vec3 from = placed(right);
    world.kit.step(1.0f);
    EXPECT_NEAR(10.0f, placed(right).x - from.x, 0.05f) << "90 degrees drifts to the right";
    EXPECT_NEAR(0.0f, placed(right).y - from.y, 0.05f);
}

TEST_F(ScreenTest, AScreenMessageStaysAtItsScreenPosition) {
    // The fractional offsets are taken of this viewport: 0.5 × 1280 = 640 and 0.5 × 720 = 360. The
    // second that passes before the reading shows that such a message does not drift.
    world.ui().hudViewport = UIManager::Rect{0, 0, 1280, 720};
    Handle<FXController> fx = build(
        message("text = \"x\", screenPositions = true, offsetIsPercentage = true, offset = { 0.5, 0.5 }"),
        FXCGO::emptyContext());
    fx->deploy();
    world.kit.step(1.0f);
    const glm::vec3 at = placed(fx);
    EXPECT_FLOAT_EQ(640.0f, at.x);
    EXPECT_FLOAT_EQ(360.0f, at.y);
}

TEST_F(ScreenTest, AViewDistanceKeepsTheTextOnScreenOnlyNearTheHero) {
    Handle<ScreenMessageCGO> definition = message("text = \"far away\", viewDistance = 30");
    // An anchor well off the left of the screen.
    Handle<BeingNode> wolf = world.kit.addMonster("monster.wolf", glm::vec3(-60.0f, 0.0f, 0.0f));
    world.kit.step(0.0f);
    // Gives the left edge of the text, its centre less half its scaled width, for a hero at the
    // given place. The wolf stays at x = -60, so heroes at -40 and -20 are 20 and 40 units away,
    // either side of the viewDistance of 30.
    auto placeFor = [&](const glm::vec3& hero) {
        world.kit.mainCharacter->setPosition(hero);
        // Setting the position changes the node's own transform; this brings its world transform
        // up to date before the distance is measured.
        world.kit.mainCharacter->getSpatial()->updateGeometricState(0.0f, true);
        Handle<FXController> fx = definition->build(world.kit.scene, wolf, AttachmentType::worldRoot(), FXCGO::emptyContext());
        fx->deploy();
        eng::BMText* text = textOf(fx);
        const glm::vec3 at = placed(fx);
        const float halfWidth = text->getWidth() * text->getWorldScale().x * 0.5f;
        return at.x - halfWidth;
    };
    EXPECT_NEAR(10.0f, placeFor(glm::vec3(-40.0f, 0.0f, 0.0f)), 1e-3f) << "20 units away: clamped 10 px inside";
    EXPECT_LT(placeFor(glm::vec3(-20.0f, 0.0f, 0.0f)), 10.0f) << "40 units away: where the anchor is";
}

TEST_F(ScreenTest, ACountDownCountsWholeSeconds) {
    Handle<CountDownMessageCGO> definition =
        world.make<CountDownMessageCGO>("cgo/fx/countDownMessage", "text = \"%d s, %d\", duration = 3.7");
    ASSERT_TRUE(definition && definition->font);
    world.kit.level->screenRect = Level::ScreenRect{0, 0, 1920, 1080};
    Handle<FXController> fx = definition->build(world.kit.scene, world.kit.mainCharacter, FXCGO::emptyContext());
    ASSERT_TRUE(fx);
    eng::BMText* text = nullptr;
    fx->deploy();
    const Handle<eng::Node>& worldFX = world.kit.grid->getWorldFXNode();
    // The message is reached through the scene, not the controller: the deploy must have added one
    // node here, with the text as its first child.
    ASSERT_EQ(1u, worldFX->getChildren().size());
    eng::Node* message = worldFX->getChildren().front()->asNode();
    ASSERT_TRUE(message);
    text = dynamic_cast<eng::BMText*>(message->getChildren().front().get());
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(960.0f, text->getTranslation().x);
    EXPECT_FLOAT_EQ(873.0f, text->getTranslation().y);
    std::vector<std::string> shown;
    // The text is read before each step, so an entry shows what the step before it set: the
    // fourth, read at 1.5 s, was set by the step that began at 1 s and says 2. The count ends on 1
    // without showing 0.
    for (int frame = 0; frame < 9; ++frame) {
        shown.push_back(text->getText());
        world.kit.step(0.5f);
    }
    // Each frame shows the whole seconds left when it began.
    EXPECT_EQ((std::vector<std::string>{"3 s, %d", "3 s, %d", "3 s, %d", "2 s, %d", "2 s, %d", "1 s, %d", "1 s, %d",
                                        "1 s, %d", "1 s, %d"}),
              shown)
        << "three seconds: the first %d only";
    EXPECT_FALSE(fx->isDeployed());
    EXPECT_EQ(0u, worldFX->getChildren().size());

    Handle<CountDownMessageCGO> zero = world.make<CountDownMessageCGO>("cgo/fx/countDownMessage", "fontSize = 0", "fx.zero");
    try {
        zero->build(world.kit.scene, world.kit.mainCharacter, FXCGO::emptyContext());
        ADD_FAILURE() << "built with no font size";
    } catch (const BuilderFailure& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("invalid font size `0'"));
    }
}

TEST_F(ScreenTest, AnOverlayCoversTheScreenUnlessItIsFarFromTheHero) {
    // A square takes both sides from the screen's width: 0.5 × 1280 = 640, where half the height
    // would be 360. Either kind is centred on the screen.
    struct Case {
        const char* parameters;
        float width, height;
    } cases[] = {{"", 1280.0f, 720.0f}, {"type = \"Square\", scale = { 0.5, 0.5 }", 640.0f, 640.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Handle<ScreenOverlayCGO> overlay = world.make<ScreenOverlayCGO>("cgo/fx/screenOverlay", c.parameters);
        ASSERT_TRUE(overlay);
        overlay->makePrototype(1280, 720);
        eng::Quad* quad = dynamic_cast<eng::Quad*>(overlay->prototype.get());
        ASSERT_TRUE(quad);
        EXPECT_FLOAT_EQ(c.width, quad->width);
        EXPECT_FLOAT_EQ(c.height, quad->height);
        EXPECT_EQ(glm::vec3(640.0f, 360.0f, 0.0f), quad->getTranslation());
    }
    Handle<ScreenOverlayCGO> near = world.make<ScreenOverlayCGO>("cgo/fx/screenOverlay", "maxDistance = 10", "fx.near");
    Handle<BeingNode> wolf = world.kit.addMonster("monster.wolf", glm::vec3(12.0f, 0.0f, 0.0f));
    world.kit.step(0.0f);
    Handle<FXController> far = near->build(world.kit.scene, wolf, AttachmentType::worldRoot(), FXCGO::emptyContext());
    ASSERT_TRUE(far) << "a monster passes the main-character rule";
    // Distance does not stop the build; it is judged at the deploy, which leaves the world FX node
    // empty because 12 exceeds the maxDistance of 10.
    far->deploy();
    EXPECT_EQ(0u, world.kit.grid->getWorldFXNode()->getChildren().size()) << "12 units from the hero: not shown";
    Handle<CharacterNode> other = world.kit.addCharacter("character.other", glm::vec3(1, 0, 0));
    // This character stands 1 unit away, well within maxDistance, so the null handle comes from
    // the main-character rule and not from the distance.
    EXPECT_FALSE(near->build(world.kit.scene, other)) << "another player's hero";
}

TEST(ComicOverlay, ThePictureFitsTheViewportKeepingItsAspect) {
    // The smaller of the two ratios sets the size. For 1280 x 720 they are 1280 / 1024 = 1.25 and
    // 720 / 512 = 1.41; for 1280 x 1024 the second is 2. Width binds both times, giving 1280 x
    // 640.
    struct Case {
        float viewportWidth, viewportHeight;
    } cases[] = {{1280.0f, 720.0f}, {1280.0f, 1024.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(glm::vec2(1280.0f, 640.0f),
                  ComicOverlayCGO::fitPicture(glm::vec2(1024.0f, 512.0f), c.viewportWidth, c.viewportHeight));
}

} // namespace screenfxtest
