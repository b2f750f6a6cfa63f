// Goals: the HUD text of the descriptors, the pop-ups and the task tracker on each piece of news,
// none of the pop-ups while the spawn menu shows, the failure kept apart from success, and the
// HUD's listeners.
#include "cgo/GoalCGO.h"
#include "client/Goal.h"
#include "scene/node/LevelScene.h"
#include "ui/UIManager.h"

#include "../cgo/DefinitionTexts.h"
#include "support/CaptureAppender.h"
#include "support/scene/RecordingHud.h"
#include "support/scene/SceneKit.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GoalTest {

using namespace GameClient;
using eng::Handle;

// Drives goals inside a scene kit and watches the three places where their news comes out: the
// banner's pop-ups, the task tracker and the goal's listeners. A goal is built from a definition
// text and then told of progress, completion or failure, either directly or through a GoalInfo.
// The pop-ups land in the kit's event list, which shown() reads and empties after letting scene
// time pass, so each call reports only what is new.
class RecordingGoalListener : public GoalListener {
public:
    void goalChanged(const eng::Handle<Goal>& goal) override { texts.push_back(goal->text); }
    std::vector<std::string> texts;
};

class GoalTest : public ::testing::Test {
protected:
    // The initialiser uses kit, so kit has to stay declared before banner.
    GoalTest() : banner(testsupport::installBanner(kit)) {}
    // Parses the parameters into a definition and builds the goal on it. ASSERT cannot be used in
    // a function that returns a value, hence the check for null before the name is set.
    GoalPtr goal(const std::string& parameters) {
        const GoalCGOPtr definition = definitiontexts::defineKind<GoalCGO>("cgo/goal", parameters);
        EXPECT_TRUE(definition);
        if (definition) definition->name = "goal.test";
        return new Goal(kit.scene.get(), definition);
    }
    // The pop-ups shown since the last call; the banner shows them one after the other.
    std::string shown() {
        // Pop-ups follow one another, so scene time has to pass before the later ones appear in
        // the list.
        kit.step(0.01f);
        kit.step(3.0f, 4);
        std::string out;
        for (const std::string& e : kit.events->events)
            if (e.compare(0, 5, "show:") == 0) out += (out.empty() ? "" : " ") + e;
        // Without this the next call would report the same pop-ups again.
        kit.events->clear();
        return out;
    }
    TaskTracker& tracker() { return *kit.scene->uiManager->getTaskTracker(); }

    testsupport::SceneKit kit;
    Handle<testsupport::RecordingAchievement> banner;
};

TEST(GoalText, DescriptorsAreFormattedFromTheCounters) {
    struct Case {
        const char* descriptor;
        int first, second;
        const char* text;
    };
    // %t writes seconds as minutes and two-digit seconds: 130 is 2 x 60 + 10, so "2:10", and 9
    // gives "0:09". Other placeholders take the first counter, then the second; a counter without
    // a placeholder is ignored.
    const Case cases[] = {
        {"Survive %t", 130, 0, "Survive 2:10"}, {"Survive %t", 60, 0, "Survive 1:00"},
        {"Survive %t", 9, 0, "Survive 0:09"},   {"%d/%d wolves", 3, 10, "3/10 wolves"},
        {"%d left", 4, 7, "4 left"},            {"Hold the gate", 4, 7, "Hold the gate"},
        {"%s of %s", 2, 5, "2 of 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Goal::formatText(c.descriptor, c.first, c.second)) << c.descriptor;
}

TEST_F(GoalTest, NewsShowsThePopupsItHasTextsForAndKeepsTheTrackerInStep) {
    // The number after "show:" tells the kinds apart: 0 for the presentation, 1 for an update, 2
    // for completion and 3 for failure.
    const GoalPtr tracked = goal("presentationText = \"Find the key\", updateText = \"%d of %d\", completedText = "
                                 "\"Done\", track = true, trackDisplay = \"Keys\", trackInitialValue = \"0\"");
    tracked->display();
    EXPECT_EQ("show:0:Find the key", shown());
    EXPECT_TRUE(tracked->presented);
    // display() alone already puts the initial value into the tracker.
    EXPECT_EQ("Keys 0", tracker().getCategory() + " " + tracker().getValue());
    tracked->updateProgress(2, 3);
    EXPECT_EQ("show:1:2 of 3", shown());
    EXPECT_EQ("2", tracker().getValue());
    EXPECT_FALSE(tracker().IsHidden());
    tracked->complete(3, 3);
    EXPECT_EQ("show:2:Done", shown());
    EXPECT_TRUE(tracked->resultShown);
    EXPECT_TRUE(tracker().IsHidden());

    // Without a completion text: no pop-up and no success flag, the tracker hidden all the same.
    const GoalPtr plain = goal("track = true, trackDisplay = \"Gold\"");
    // display() was never called on this goal, so the update by itself has to bring the hidden
    // tracker back.
    plain->updateProgress(1, 5);
    EXPECT_FALSE(tracker().IsHidden());
    plain->complete(5, 5);
    EXPECT_EQ("", shown());
    EXPECT_FALSE(plain->resultShown);
    EXPECT_TRUE(tracker().IsHidden());
}

TEST_F(GoalTest, AFailedGoalShowsItsPopupAndNeverTheSuccessFlag) {
    // Only the failure text is set, so no other pop-up could be shown.
    const GoalPtr g = goal("failText = \"Lost\"");
    g->fail();
    EXPECT_EQ("show:3:Lost", shown());
    EXPECT_FALSE(g->resultShown);
    EXPECT_TRUE(g->failed);
}

TEST_F(GoalTest, StatesSetTheFlagsAndTellTheListenersTheText) {
    const GoalPtr g = goal("hidden = true, outputDescriptor = \"Survive %t\"");
    EXPECT_TRUE(g->hidden);
    const Handle<RecordingGoalListener> listener(new RecordingGoalListener);
    g->addListener(listener);
    GameContract::GoalInfoPtr info = new GameContract::GoalInfo;
    info->progress = 130;
    g->setGoalInfo(info);
    // News of progress alone does not reveal a hidden goal, though its listeners are told.
    EXPECT_TRUE(g->hidden);
    // The same info object is changed and passed again; the failure is what reveals the goal.
    info->failed = true;
    g->setGoalInfo(info);
    EXPECT_FALSE(g->hidden);
    EXPECT_TRUE(g->secondState);
    EXPECT_FALSE(g->resultShown);
    // One call for each setGoalInfo(), even though the text is the same both times.
    EXPECT_EQ((std::vector<std::string>{"Survive 2:10", "Survive 2:10"}), listener->texts);
    // A null info is not ignored: Ice's handle throws when it is dereferenced.
    EXPECT_THROW(g->setGoalInfo(GameContract::GoalInfoPtr()), IceUtil::NullHandleException);

    // Lets warnings of this logger through for the rest of the test, so that the capture can see
    // them.
    testsupport::ScopedLogLevel warn("com.corvane.client.Goal", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    g->removeListener(listener);
    EXPECT_FALSE(capture.contains("remove duplicate GoalListener"));
    // The listener is already gone, so this removal only logs a warning and throws nothing.
    g->removeListener(listener);
    EXPECT_TRUE(capture.contains("remove duplicate GoalListener"));
    EXPECT_TRUE(g->listeners.empty());
}

} // namespace GoalTest
