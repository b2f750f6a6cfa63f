// The FX that reach the HUD, the sound and the beings' stats: health meters, sounds, the task
// tracker, notifications and encounter prompts.
#include "cgo/fx/NotificationFXController.h"
#include "cgo/fx/PromptCGO.h"
#include "cgo/fx/QuadCGO.h"
#include "cgo/fx/StatHealthMeterCGO.h"
#include "cgo/fx/TaskTrackerCGO.h"

#include "scene/builder/BuilderFailure.h"

#include "FXKindWorld.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

namespace hudfxtest {

using namespace GameClient;
using eng::Handle;

// Runs the HUD effects from definition text to visible result: a test loads a definition through
// the world, builds it on a node, deploys it, and then reads the tracker, the notification area, a
// being's listeners or the scene. The notification test constructs its controllers directly
// instead. Tests move time with world.kit.step, so the expected texts follow from the sum of the
// steps taken so far. gtest makes a new fixture, and so a new world, for each fixture test, which
// is why none of them resets the HUD. PromptTest extends the fixture with a way to deploy a prompt
// and to find its picture.
class HudTest : public ::testing::Test {
protected:
    TaskTracker& tracker() { return *world.ui().getTaskTracker(); }
    fxkinds::KindWorld world;
};

// With a maximum of 90 and three segments, one segment stands for 30 points. At 75 the first two
// are full and the third holds 15 of its 30, so 0.5. The colours agree with red rising over the
// top third of health and green falling over the middle third: at 75 the missing share is 1/6, and
// three times that is the red of 0.5.
TEST(HealthMeter, SegmentsFadeAndTheColourFallsFromGreenToRed) {
    struct Case {
        float current;
        float fills[3];
        eng::ColorRGBA colour;
    } cases[] = {
        {90.0f, {1.0f, 1.0f, 1.0f}, eng::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)},
        {75.0f, {1.0f, 1.0f, 0.5f}, eng::ColorRGBA(0.5f, 1.0f, 0.0f, 1.0f)},
        {45.0f, {1.0f, 0.5f, 0.0f}, eng::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)},
        {20.0f, {20.0f / 30.0f, 0.0f, 0.0f}, eng::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        std::vector<float> fills;
        eng::ColorRGBA colour;
        StatHealthMeterCGO::meter(90.0f, c.current, 3, fills, colour);
        ASSERT_EQ(3u, fills.size());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.fills[k], fills[k], 1e-5f);
        EXPECT_NEAR(c.colour.r, colour.r, 1e-5f);
        EXPECT_NEAR(c.colour.g, colour.g, 1e-5f);
        EXPECT_NEAR(c.colour.b, colour.b, 1e-5f);
    }
    // No maximum: every segment empty and red, nothing divided by zero.
    std::vector<float> fills;
    eng::ColorRGBA colour;
    StatHealthMeterCGO::meter(0.0f, 10.0f, 3, fills, colour);
    EXPECT_EQ(std::vector<float>(3, 0.0f), fills);
    EXPECT_EQ(1.0f, colour.r);
    EXPECT_EQ(0.0f, colour.g);
    // The vector still holds three entries from the previous call, so an empty result also shows
    // that the old contents are replaced and not appended to.
    StatHealthMeterCGO::meter(90.0f, 10.0f, 0, fills, colour);
    EXPECT_TRUE(fills.empty());
}

// A source that is not a quad is tolerated at load and at build, and is reported and skipped at
// deploy. The second round shows that a withdrawn meter can be used again without doubling its
// segments or its listener.
TEST_F(HudTest, AMeterBuildsItsQuadsSkipsOtherKindsAndCanBeDeployedAgain) {
    for (const char* id : {"fx.segment.1", "fx.segment.2"}) world.define(id, "cgo/fx/quad", "scaleX = 1, scaleZ = 0.2, attachmentTypeOverride = { kind = \"Local\" }");
    world.define("fx.not.a.quad", "cgo/fx/node", "");
    Handle<StatHealthMeterCGO> definition = world.make<StatHealthMeterCGO>(
        "cgo/fx/statHealthMeter",
        "source = { [1] = { effect = \"fx.segment.1\" }, [2] = { effect = \"fx.not.a.quad\" }, [3] = { effect = \"fx.segment.2\" } }");
    ASSERT_TRUE(definition);
    ASSERT_EQ(3u, definition->source.size());
    Handle<BeingNode> wolf = world.kit.addMonster("monster.wolf", glm::vec3(3, 0, 0));
    wolf->maxHealth = 90.0f;
    wolf->health = 90.0f;
    Handle<FXController> meter = definition->build(world.kit.scene, wolf);
    ASSERT_TRUE(meter);
    // Created after the build, so the count at the end covers the two rounds alone: one message
    // per deploy for the middle source, two in all.
    testsupport::CaptureAppender errors;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The first deploy has to return true. In the second round the return value is left open,
        // and the segment and listener counts below decide.
        EXPECT_TRUE(meter->deploy() || round == 1);
        size_t segments = 0;
        // Counts deployed children and not the length of the list, so a child left over from an
        // earlier round would not distort the result.
        for (const Handle<FXController>& child : meter->getChildren()) segments += child->isDeployed() ? 1 : 0;
        EXPECT_EQ(2u, segments) << "one per quad, built anew each deploy";
        EXPECT_EQ(1u, wolf->healthListeners.size());
        // Changes the health while the meter is listening, so its update path runs on deployed
        // segments: 90 - 45 leaves 45.
        wolf->changeHealth(-45.0f, false);
        meter->withdraw(false);
        // A listener left behind here would make the count in the next round 2.
        EXPECT_TRUE(wolf->healthListeners.empty());
        wolf->setHealth(90.0f, false);
    }
    EXPECT_EQ(2u, errors.count("HEALTH METER currently only uses quads."));
    // A plain node has no health to follow, so the build throws instead of returning an empty
    // handle.
    EXPECT_THROW(definition->build(world.kit.scene, world.kit.makeNode("plain")), BuilderFailure);
}

TEST_F(HudTest, ATaskTrackerFXSetsTheTrackerAndEndsTheNextFrame) {
    Handle<TaskTrackerCGO> definition =
        world.make<TaskTrackerCGO>("cgo/fx/taskTracker", "category = \"Wolves\", value = \"3 left\", final = true");
    Handle<FXController> fx = definition->build(world.kit.scene, world.kit.mainCharacter);
    fx->deploy();
    EXPECT_EQ("Wolves", tracker().getCategory());
    EXPECT_EQ("3 left", tracker().getValue());
    EXPECT_FALSE(tracker().IsHidden());
    EXPECT_TRUE(tracker().isRegistered());
    // One frame is enough to end the effect, since it has nothing to do after setting the tracker
    // on deploy.
    world.kit.step(0.016f);
    EXPECT_FALSE(fx->isDeployed());
    // Without a category and a value the effect hides the tracker. It gets an id of its own so
    // that it does not share a name with the first definition.
    Handle<TaskTrackerCGO> empty = world.make<TaskTrackerCGO>("cgo/fx/taskTracker", "", "fx.empty");
    empty->build(world.kit.scene, world.kit.mainCharacter)->deploy();
    EXPECT_TRUE(tracker().IsHidden());
}

TEST_F(HudTest, ANotificationGoesWithItsControllerButNotAtTeardown) {
    NotificationArea& area = *world.ui().getNotificationArea();
    Handle<NotificationFXController> note(new NotificationFXController(
        world.kit.scene, WithdrawType::createTime(5.0f), "Failed: the wolf", eng::FontStyle("ui", 16, true, false)));
    note->deploy();
    ASSERT_EQ(1u, area.notifications.size());
    EXPECT_EQ("Failed: the wolf", area.notifications.begin()->second.text);
    // Two steps of 2.5 s add up to the 5 s of the withdraw time, so the controller ends by itself
    // and takes its entry with it.
    world.kit.step(2.5f, 2);
    EXPECT_TRUE(area.notifications.empty());

    // An external withdraw has no time limit, so destroyAll is what ends this controller. That
    // path must leave the entry in the area.
    Handle<NotificationFXController> left(new NotificationFXController(
        world.kit.scene, WithdrawType::external(), "still here", eng::FontStyle()));
    left->deploy();
    world.kit.fx().destroyAll();
    EXPECT_EQ(1u, area.notifications.size()) << "the area goes with the level";
}

class PromptTest : public HudTest {
protected:
    // Loads, builds and deploys in one go. An empty handle means that the definition did not load
    // or that nothing was built, so callers assert on the result before relying on it. The id
    // stays known to the manager, and a test can build a second controller from it.
    Handle<FXController> prompt(const std::string& parameters, const std::string& id) {
        Handle<PromptCGO> definition = world.make<PromptCGO>("cgo/fx/prompt", parameters, id);
        if (!definition) return Handle<FXController>();
        Handle<FXController> fx = definition->build(world.kit.scene, world.kit.mainCharacter);
        if (fx) fx->deploy();
        return fx;
    }
    // Looks at the last child of the world FX node, so with several prompts it finds the newest
    // picture. The result is null when that node has no children, which is how a test sees that
    // the picture has left the scene.
    eng::Spatial* splash() {
        const Handle<eng::Node>& worldFX = world.kit.grid->getWorldFXNode();
        if (worldFX->getChildren().size() == 0) return nullptr;
        eng::Node* node = worldFX->getChildren().back()->asNode();
        return node ? node->findChild("PromptSplash").get() : nullptr;
    }
};

TEST_F(PromptTest, AHurryPromptShowsItsPictureThenCountsDownInTheTracker) {
    Handle<FXController> fx = prompt("promptType = \"Hurry\", duration = 10", "fx.hurry");
    ASSERT_TRUE(fx);
    ASSERT_TRUE(splash());
    world.kit.step(0.5f, 4);
    EXPECT_NE(eng::CullHint::Always, splash()->getSceneHints()->cullHint) << "the picture shows for 2 s";
    EXPECT_TRUE(tracker().IsHidden());
    // The fifth half second brings the clock to 2.5 s, past the picture's 2 s. Of the 10 s, 7.5
    // remain, and the text drops the fraction: "0:07".
    world.kit.step(0.5f);
    EXPECT_EQ(eng::CullHint::Always, splash()->getSceneHints()->cullHint);
    EXPECT_EQ("Hurry", tracker().getCategory());
    EXPECT_EQ("0:07", tracker().getValue());
    // Fifteen more half seconds are 7.5 s, which completes the duration of 10 s. Ending this way
    // hides the tracker, unlike the teardown in the next test.
    world.kit.step(0.5f, 15);
    EXPECT_FALSE(fx->isDeployed());
    EXPECT_TRUE(tracker().IsHidden());
    EXPECT_EQ(nullptr, splash()) << "out of the scene";
}

TEST_F(PromptTest, PromptsCountMinutesShareNoPictureAndLeaveTheTrackerAtTeardown) {
    EXPECT_EQ("1:12", promptCountDownText(75.0f - 3.0f));
    // No promptType is given, so the "Survive" expected below is the default.
    Handle<FXController> first = prompt("duration = 75", "fx.survive");
    world.kit.step(1.0f, 3);
    EXPECT_EQ("Survive", tracker().getCategory());
    EXPECT_EQ("1:12", tracker().getValue());
    // Builds again from the same definition at a moment when the first picture is already hidden.
    // If the two controllers shared one picture, the check below would meet its hidden state.
    Handle<FXController> second =
        world.manager->getCGO<PromptCGO>("fx.survive")->build(world.kit.scene, world.kit.mainCharacter);
    second->deploy();
    EXPECT_NE(eng::CullHint::Always, splash()->getSceneHints()->cullHint) << "a later prompt shows its own picture";
    world.kit.fx().destroyAll();
    EXPECT_FALSE(tracker().IsHidden()) << "the HUD goes with the level";
}

} // namespace hudfxtest
