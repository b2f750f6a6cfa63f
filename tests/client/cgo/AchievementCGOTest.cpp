// Achievement and goal definitions: their texts and conditions, and their pop-ups, which wait in
// the HUD's banner queue and show one at a time on the FX manager's frame steps.
#include "cgo/AchievementCGO.h"
#include "cgo/GoalCGO.h"
#include "fx/FXControllerManager.h"
#include "fx/FormattedMessageFXContext.h"
#include "scene/node/LevelScene.h"
#include "ui/Achievement.h"
#include "ui/UIManager.h"

#include "DefinitionTexts.h"
#include "support/scene/RecordingHud.h"
#include "support/scene/SceneKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace achievementcgotest {

using definitiontexts::defineKind;
using eng::Handle;
using GameClient::FXContext;
using GameClient::GoalCGO;
using GameClient::GoalCGOPtr;

class AchievementPopups : public ::testing::Test {
protected:
    AchievementPopups() : banner(testsupport::installBanner(kit)) {}

    GoalCGOPtr goal(const std::string& name) {
        GoalCGOPtr goal = definitiontexts::define<GoalCGO>(
            "{ script = \"cgo/goal\", parameters = { presentationText = \"" + name + " begins\", updateText = \"" +
                name + ": %d of %d\", failText = \"" + name + " lost 100%d\", completedText = \"" + name + " done\" } }",
            "goal." + name);
        // The loader names what it loads; read straight from text, the test does. The banner tells
        // pop-ups apart by it.
        if (goal) goal->name = "goal." + name;
        return goal;
    }
    // The sounds the banner played, in order.
    std::vector<std::string> sounds() const {
        std::vector<std::string> played;
        for (const std::string& event : kit.events->events) {
            if (event.compare(0, 6, "sound:") == 0) played.push_back(event.substr(6));
        }
        return played;
    }

    testsupport::SceneKit kit;
    Handle<testsupport::RecordingAchievement> banner;
    Handle<FXContext> context;
};

TEST_F(AchievementPopups, PopupsOfOneFrameShowOneAfterTheOther) {
    const GoalCGOPtr wolf = goal("wolf");
    const GoalCGOPtr gold = goal("gold");
    wolf->showPresentation(kit.scene, context);
    gold->showPresentation(kit.scene, context);
    EXPECT_EQ("show:0:wolf begins sound:0", kit.events->joined());
    EXPECT_TRUE(banner->showing);
    EXPECT_EQ("wolf begins", banner->text);
    EXPECT_EQ("goals/goals.challenge", banner->icon);
    EXPECT_EQ(2u, banner->queue.size());
    EXPECT_EQ(std::vector<std::string>{"0"}, sounds());

    kit.step(0.1f);
    kit.step(4.8f);
    EXPECT_EQ("wolf begins", banner->text);
    kit.step(0.2f);
    EXPECT_EQ("gold begins", banner->text) << "the first shows for 5 s, then the next";
    EXPECT_EQ(1u, banner->queue.size());
    EXPECT_EQ((std::vector<std::string>{"0", "0"}), sounds());
    // The next one's time already runs in the frame that deployed it (the manager's timed walk
    // visits what it adds): 5 s counted from the start of that 0.2 s frame.
    kit.step(4.7f);
    EXPECT_TRUE(banner->showing);
    kit.step(0.2f);
    EXPECT_FALSE(banner->showing);
    EXPECT_TRUE(banner->queue.empty());
    EXPECT_EQ(1, banner->animationsStarted) << "the banner stayed up between the two";
}

TEST_F(AchievementPopups, APopupOfTheShownDefinitionReplacesIt) {
    const GoalCGOPtr wolf = goal("wolf");
    Handle<FXContext> counts(new GameClient::FormattedMessageFXContext(1, 3));
    wolf->showProgress(kit.scene, context, counts);
    EXPECT_EQ("wolf: 1 of 3", banner->text);
    EXPECT_EQ("goals/goals.progress", banner->icon);
    kit.step(2.0f);
    wolf->showProgress(kit.scene, context, Handle<FXContext>(new GameClient::FormattedMessageFXContext(2, 3)));
    EXPECT_EQ("wolf: 2 of 3", banner->text);
    EXPECT_EQ(1u, banner->queue.size());
    kit.step(4.0f);
    EXPECT_TRUE(banner->showing) << "the new pop-up has its own 5 s";
    kit.step(1.1f);
    EXPECT_FALSE(banner->showing);

    wolf->showFailed(kit.scene, context);
    EXPECT_EQ("wolf lost 100%d", banner->text) << "a failure text is never formatted";
    EXPECT_EQ("goals/goals.fail", banner->icon);
    wolf->showCompleted(kit.scene, context, counts);
    kit.step(5.1f);
    EXPECT_EQ("wolf done", banner->text);
    EXPECT_EQ("goals/goals.complete", banner->icon);
    EXPECT_EQ((std::vector<std::string>{"1", "1", "3", "2"}), sounds());
}

TEST_F(AchievementPopups, ATornDownBannerDropsThem) {
    banner->teardown();
    goal("wolf")->showPresentation(kit.scene, context);
    kit.step(0.1f);
    EXPECT_FALSE(banner->showing);
    EXPECT_TRUE(banner->queue.empty());
    EXPECT_TRUE(sounds().empty());
}

TEST(GoalCGO, ConditionsAndTexts) {
    const GoalCGOPtr goal = defineKind<GoalCGO>(
        "cgo/goal", "conditions = { goldCollected = { quantity = 500 } }, hidden = true, track = \"true\", "
                    "trackDisplay = \"COUNT\", outputDescriptor = { }, withdrawType = { self = { } }");
    EXPECT_EQ(500, goal->conditions.goldCollected.quantity);
    EXPECT_EQ(0, goal->conditions.completionTime.time);
    EXPECT_TRUE(goal->hidden && goal->track);
    EXPECT_EQ("COUNT", goal->trackDisplay);
    EXPECT_EQ("%s count", goal->outputDescriptor) << "a table keeps the default";
    EXPECT_EQ(GameClient::WithdrawType::Self, goal->withdrawType->kind);
}

// Goal texts come from definitions: only "%d" takes the counts, and only in a text of one or two
// percent signs.
TEST(FormattedMessageFXContext, OnlyCountsReplaceTheirPlaces) {
    const GameClient::FormattedMessageFXContext counts(3, 5);
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"%d of %d", "3 of 5"},      {"%d left", "3 left"},      {"%s count", "%s count"},
        {"%x and %d", "%x and 3"},   {"%d of %s", "3 of %s"},    {"%d %d %d", "%d %d %d"},
        {"%d%%", "%d%%"},            {"no counts", "no counts"}, {"100%", "100%"},
        {"%", "%"},                  {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, counts.format(c.text)) << c.text;
    EXPECT_EQ("1 of 2", GameClient::FormattedMessageFXContext(1, 2).clone()->format("%d of %d"));
}

} // namespace achievementcgotest
