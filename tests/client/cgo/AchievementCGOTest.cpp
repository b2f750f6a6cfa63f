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
#include "client/fx/FXFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace achievementcgotest {

using definitiontexts::defineKind;
using eng::Handle;
using GameClient::FXContext;
using GameClient::GoalCGO;
using GameClient::GoalCGOPtr;

// A banner that records the sounds it was asked to play.
class RecordingBanner : public GameClient::Achievement {
public:
    void playSound(int mode) override { sounds.push_back(mode); }
    std::vector<int> sounds;
};

class AchievementPopups : public ::testing::Test {
protected:
    AchievementPopups() : banner(new RecordingBanner) {
        level.scene->uiManager = new GameClient::UIManager(banner);
    }

    GoalCGOPtr goal(const std::string& name) {
        return definitiontexts::define<GoalCGO>(
            "{ script = \"cgo/goal\", parameters = { presentationText = \"" + name + " begins\", updateText = \"" +
                name + ": %d of %d\", failText = \"" + name + " lost 100%d\", completedText = \"" + name + " done\" } }",
            "goal." + name);
    }
    void frame(float dt) { level.manager().updateTime(dt); }

    fxtest::LevelFixture level;
    Handle<RecordingBanner> banner;
    Handle<FXContext> context;
};

TEST_F(AchievementPopups, PopupsOfOneFrameShowOneAfterTheOther) {
    const GoalCGOPtr wolf = goal("wolf");
    const GoalCGOPtr gold = goal("gold");
    wolf->showPresentation(level.scene, context);
    gold->showPresentation(level.scene, context);
    EXPECT_TRUE(banner->showing);
    EXPECT_EQ("wolf begins", banner->text);
    EXPECT_EQ("goals/goals.challenge", banner->icon);
    EXPECT_EQ(2u, banner->queue.size());
    EXPECT_EQ(std::vector<int>{0}, banner->sounds);

    frame(0.1f);
    frame(4.8f);
    EXPECT_EQ("wolf begins", banner->text);
    frame(0.2f);
    EXPECT_EQ("gold begins", banner->text) << "the first shows for 5 s, then the next";
    EXPECT_EQ(1u, banner->queue.size());
    EXPECT_EQ((std::vector<int>{0, 0}), banner->sounds);
    frame(4.9f);
    EXPECT_TRUE(banner->showing);
    frame(0.2f);
    EXPECT_FALSE(banner->showing);
    EXPECT_TRUE(banner->queue.empty());
    EXPECT_EQ(1, banner->animationsStarted) << "the banner stayed up between the two";
}

TEST_F(AchievementPopups, APopupOfTheShownDefinitionReplacesIt) {
    const GoalCGOPtr wolf = goal("wolf");
    Handle<FXContext> counts(new GameClient::FormattedMessageFXContext(1, 3));
    wolf->showProgress(level.scene, context, counts);
    EXPECT_EQ("wolf: 1 of 3", banner->text);
    EXPECT_EQ("goals/goals.progress", banner->icon);
    frame(2.0f);
    wolf->showProgress(level.scene, context, Handle<FXContext>(new GameClient::FormattedMessageFXContext(2, 3)));
    EXPECT_EQ("wolf: 2 of 3", banner->text);
    EXPECT_EQ(1u, banner->queue.size());
    frame(4.0f);
    EXPECT_TRUE(banner->showing) << "the new pop-up has its own 5 s";
    frame(1.1f);
    EXPECT_FALSE(banner->showing);

    wolf->showFailed(level.scene, context);
    EXPECT_EQ("wolf lost 100%d", banner->text) << "a failure text is never formatted";
    EXPECT_EQ("goals/goals.fail", banner->icon);
    wolf->showCompleted(level.scene, context, counts);
    frame(5.1f);
    EXPECT_EQ("wolf done", banner->text);
    EXPECT_EQ("goals/goals.complete", banner->icon);
    EXPECT_EQ((std::vector<int>{1, 1, 3, 2}), banner->sounds);
}

TEST_F(AchievementPopups, ADisabledBannerDropsThem) {
    banner->disabled = true;
    goal("wolf")->showPresentation(level.scene, context);
    frame(0.1f);
    EXPECT_FALSE(banner->showing);
    EXPECT_TRUE(banner->queue.empty());
    EXPECT_TRUE(banner->sounds.empty());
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
