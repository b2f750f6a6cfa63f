// The goals list on the level's in-level canvas, made as the in-level menus make it (the menu as
// parent, here the canvas, and the level), following goals of the level whose states the server
// sends: "No Goals", rows 10 apart in the goal table's order, shared descriptions, hidden goals,
// the marks, and a list destroyed while it still follows the goals.
#include "client/ui/support/HudHarness.h"

#include "cgo/GoalCGO.h"
#include "client/Goal.h"
#include "client/uires/UIResources.h"
#include "ui/GWENHud.h"
#include "ui/GoalsStatus.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>

#include <gtest/gtest.h>

namespace GoalsStatusTest {

using namespace GameClient;
using eng::Handle;

class GoalsStatusTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The global scale that the window's display mode sets (a menu test may have left another).
        UIResources::uiScale = 1.0f;
        makeUi();
        ASSERT_TRUE(ui->getGwenHud());
        canvas = ui->getGwenHud()->getCanvas();
    }

    void TearDown() override {
        delete status;
        status = nullptr;
        HudTest::TearDown();
    }

    // A goal of the level, keyed by its id in the goal table.
    GoalPtr goal(const std::string& id, const std::string& description, bool hidden = false) {
        const Handle<GoalCGO> definition(new GoalCGO());
        definition->name = id;
        definition->description = description;
        definition->outputDescriptor = "%d of %d";
        definition->hidden = hidden;
        const GoalPtr made(new Goal(kit->scene.get(), definition));
        level->goals[id] = made;
        return made;
    }

    // The server's goal state for the goal.
    static void serverSays(const GoalPtr& g, bool completed, bool failed, int progress, int total) {
        g->setGoalInfo(new GameContract::GoalInfo(g->getDefinition()->name, completed, failed, false, false,
                                                  static_cast<Ice::Short>(progress), static_cast<Ice::Short>(total)));
    }

    void makeList() {
        status = new GoalsStatus(canvas, level);
        status->SetBounds(10, 10, 220, 10);
    }

    // The toolkit's layout passes until the rows' sizes settle.
    void layOut() {
        for (int pass = 0; pass < 4; ++pass) status->RecurseLayout(status->GetSkin());
    }

    std::vector<Gwen::Controls::Base*> rows() {
        const Gwen::Controls::Base::List& children = status->GetChildren();
        return std::vector<Gwen::Controls::Base*>(children.begin(), children.end());
    }

    static GoalPanel* row(Gwen::Controls::Base* control) { return dynamic_cast<GoalPanel*>(control); }

    Gwen::Controls::Base* canvas = nullptr;
    GoalsStatus* status = nullptr;
};

TEST_F(GoalsStatusTest, ALevelWithoutGoalsShowsNoGoalsAsHighAsTheLabel) {
    makeList();
    status->activate();
    layOut();
    ASSERT_EQ(1u, rows().size());
    Gwen::Controls::Label* label = dynamic_cast<Gwen::Controls::Label*>(rows()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ("NoGoalsLabel", label->GetName());
    EXPECT_EQ("No Goals", label->GetText());
    EXPECT_EQ(220, label->Width()) << "stretched to the list's width";
    EXPECT_GT(label->Height(), 0);
    EXPECT_EQ(label->Height(), status->Height());
}

TEST_F(GoalsStatusTest, VisibleGoalsMakeRowsTenApartInTableOrderAndSharedDescriptionsShareARow) {
    const GoalPtr kill = goal("goal.a", "Defeat the wolves");
    const GoalPtr save = goal("goal.b", "Save the miller");
    const GoalPtr time = goal("goal.c", "Beat the clock");
    const GoalPtr secret = goal("goal.d", "A secret", true);
    const GoalPtr twin = goal("goal.e", "Defeat the wolves");
    makeList();
    status->activate();
    serverSays(kill, false, false, 3, 10);
    layOut();

    const std::vector<Gwen::Controls::Base*> list = rows();
    ASSERT_EQ(3u, list.size()) << "the hidden goal is left out; the twin shares the first row";
    const char* const descriptions[] = {"Defeat the wolves", "Save the miller", "Beat the clock"};
    int sum = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(row(list[i]));
        EXPECT_EQ(descriptions[i], row(list[i])->getDescriptionLabel()->GetText());
        EXPECT_EQ(220, list[i]->Width());
        if (i > 0) { EXPECT_EQ(list[i - 1]->Y() + list[i - 1]->Height() + 10, list[i]->Y()); }
        sum += list[i]->Height();
        EXPECT_GE(list[i]->Height(), row(list[i])->getDescriptionLabel()->Height() +
                                         row(list[i])->getScoreLabel()->Height());
    }
    EXPECT_EQ(sum + 20, status->Height());
    EXPECT_EQ("3 of 10", row(list[0])->getScoreLabel()->GetText());
    // The mark in the top right corner, a third of its image's size.
    const Gwen::Controls::ImagePanel* mark = row(list[0])->getIconPanel();
    const TextureAtlas::SubTextureInfo* image = TextureAtlas::findInfo("icon.goal.fail");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w / 3, mark->Width());
    EXPECT_EQ(220 - mark->Width(), mark->X());
    EXPECT_LE(row(list[0])->getDescriptionLabel()->Width(), mark->X());

    // The twin's update takes the shared row over; the hidden goal appears once presented.
    serverSays(twin, false, false, 7, 9);
    EXPECT_EQ("7 of 9", row(list[0])->getScoreLabel()->GetText());
    secret->presented = true;
    serverSays(secret, false, false, 0, 1);
    layOut();
    ASSERT_EQ(4u, rows().size());
    EXPECT_EQ("A secret", row(rows()[3])->getDescriptionLabel()->GetText());
}

TEST_F(GoalsStatusTest, ARunningGoalShowsTheFailMarkAndACompletingStateSwitchesItToSuccess) {
    const GoalPtr kill = goal("goal.a", "Defeat the wolves");
    makeList();
    status->activate();
    GoalPanel* only = row(rows().at(0));
    ASSERT_TRUE(only);
    EXPECT_EQ("icon.goal.fail", only->getMarkName());
    serverSays(kill, false, false, 5, 10);
    EXPECT_EQ("icon.goal.fail", only->getMarkName());
    serverSays(kill, true, false, 10, 10);
    EXPECT_EQ("icon.goal.success", only->getMarkName());
    EXPECT_EQ("10 of 10", only->getScoreLabel()->GetText());
    // A state that says failed shows the fail mark again.
    serverSays(kill, false, true, 4, 10);
    EXPECT_EQ("icon.goal.fail", only->getMarkName());
}

TEST_F(GoalsStatusTest, ALongDescriptionWrapsAndTheRowGrowsWithIt) {
    const GoalPtr brief = goal("goal.a", "Short");
    const GoalPtr longer = goal("goal.b", "Carry every sack of flour from the mill to the village before dusk falls");
    makeList();
    status->activate();
    layOut();
    GoalPanel* one = row(rows().at(0));
    GoalPanel* two = row(rows().at(1));
    ASSERT_TRUE(one && two);
    EXPECT_FALSE(one->getDescriptionLabel()->Wrap());
    EXPECT_TRUE(two->getDescriptionLabel()->Wrap());
    EXPECT_GT(two->getDescriptionLabel()->Height(), one->getDescriptionLabel()->Height());
    EXPECT_GT(two->Height(), one->Height());
}

TEST_F(GoalsStatusTest, DeactivatingOrDestroyingAnActiveListStopsTheUpdates) {
    const GoalPtr kill = goal("goal.a", "Defeat the wolves");
    makeList();
    status->activate();
    EXPECT_EQ(1u, kill->listeners.size());
    status->deactivate();
    EXPECT_TRUE(kill->listeners.empty());
    serverSays(kill, true, false, 1, 1);
    EXPECT_EQ("icon.goal.fail", row(rows().at(0))->getMarkName()) << "no longer following";

    // The death menu's list is never deactivated: destroyed while active, it leaves the goals.
    GoalsStatus* death = new GoalsStatus(canvas, level);
    death->activate();
    EXPECT_EQ(1u, kill->listeners.size());
    delete death;
    EXPECT_TRUE(kill->listeners.empty());
    serverSays(kill, false, true, 0, 1);
}

} // namespace GoalsStatusTest
