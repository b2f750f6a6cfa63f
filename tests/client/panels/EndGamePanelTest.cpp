// The results of a level headless, on the recording renderer with the skin tool's UI atlas and
// definitions made by the test: the payouts the rewards are grouped into, the statistics table,
// the goals panel, the presentations run on the manual clock, and the popup's buttons.
#include "MenuFixture.h"

#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "client/Goal.h"
#include "client/PersonaRegistry.h"
#include "lua/ScriptingManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/ConfirmDialog.h"
#include "panels/EndGamePanel.h"
#include "panels/LevelTitle.h"
#include "panels/MenuPanel.h"
#include "panels/MessageDialog.h"
#include "panels/StoreMenu.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace EndGamePanelTest {

using namespace GameClient;

// The local player in these tests. Rewards and rows of other players are treated differently, so
// most cases name one of these two ids.
const std::string ME = "s:1";
const std::string OTHER = "s:2";

// The amounts default to zero, so a call gives only the kind of reward it is about. An empty item
// means a pure amount; the source is a goal id, a level id or a collection's name.
GameContract::RewardInfoPtr reward(const std::string& player, const std::string& source, const std::string& item,
                                   int xp = 0, int coins = 0, int lives = 0) {
    GameContract::RewardInfoPtr made = new GameContract::RewardInfo();
    made->playerId = player;
    made->source = source;
    made->reward = item;
    made->xp = xp;
    made->coins = coins;
    made->lives = lives;
    return made;
}

// The values are listed by player and then by statistic, so values[1][0] is the second player's
// figure in the first column.
GameContract::LevelStatsPtr stats(const Ice::StringSeq& players, const Ice::StringSeq& names,
                                  const std::vector<std::vector<int> >& values) {
    GameContract::LevelStatsPtr made = new GameContract::LevelStats();
    made->players = players;
    made->statNames = names;
    made->statValues = values;
    return made;
}

// A hub on the test canvas that records what the results' buttons ask of it.
class RecordingHub : public MenuPanel {
public:
    RecordingHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    // Only notes the level, so a test can check which one was asked for and how often.
    void selectLevel(const std::string& levelId) override { selected.push_back(levelId); }
    // Counts the request and reports success without contacting anything.
    bool leaveLobby() override {
        ++leaves;
        return true;
    }
    std::vector<std::string> selected;
    int leaves = 0;

private:
    Gwen::Controls::Canvas* canvas;
};

struct Recorder : Gwen::Event::Handler {
    void hidden() { ++hides; }
    int hides = 0;
};

class EndGameTest : public menutest::MenuTest {
protected:
    // The canvas size is the basis for the popup position that a later test works out. The
    // services are filled in before the resource manager is built from them.
    EndGameTest() {
        canvas->SetSize(1280, 720);
        services.mainQueue = new GameTaskQueue;
        services.definitions = new ScriptingManager();
        manager = new ResourceManager(services);
        ResourceLoaderBucketPtr bucket = manager->createBucket();
        // Each definition is the text of a Lua table, parsed like a real one. Only the first goal
        // names a reward icon.
        const std::pair<std::string, std::string> definitions[] = {
            {"goal.test.a", "{ script = \"cgo/goal\", parameters = { description = \"Find the key.\", rewardIconName = "
                            "\"icon.goal.xp\" } }"},
            {"goal.test.b", "{ script = \"cgo/goal\", parameters = { description = \"Open the gate.\" } }"},
            {"goal.test.c", "{ script = \"cgo/goal\", parameters = { description = \"Leave.\" } }"},
            {"level.field", "{ script = \"cgo/level\", parameters = { levelName = \"The Field\", levelSubName = "
                            "\"A flat square\", conclusionMessage = \"The field is yours.\" } }"},
            {"relic.test.lantern",
             "{ script = \"cgo/relic\", parameters = { name = \"Lantern\", iconName = \"lantern\" } }"}};
        // A non-fatal check, because gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        for (const auto& definition : definitions)
            EXPECT_TRUE(manager->addCGO(bucket, definition.first, definition.second)) << definition.first;
        // Done after the loop, so one pass covers the whole set of definitions before a test asks
        // the manager for them.
        bucket->process(false);
        // Shared beyond this fixture, which is why the destructor sets it back to an empty handle.
        setHeroMenuResources(manager);
        names->setName(ME, "Alice");
        // Longer than twelve characters on purpose: the statistics test checks that the row header
        // cuts it.
        names->setName(OTHER, "Bartholomew the Long");
    }
    ~EndGameTest() override {
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        // The controls are deleted by the loop above first, while the resources they may use are
        // still set; a deleted child leaves the canvas's list, which is what ends that loop. The
        // queue is destroyed last.
        setHeroMenuResources(eng::Handle<ResourceManager>());
        services.mainQueue->destroy();
    }

    // A hidden results panel for the local player ME, filled.
    EndGamePanel* makePanel(const GameContract::RewardInfoSeq& rewards, const std::string& nextLevel = "field",
                            int xpStart = 100, const Ice::StringSeq& players = {ME}) {
        // The canvas owns the panel. A test may delete it early; otherwise the fixture's
        // destructor does.
        EndGamePanel* panel = new EndGamePanel(menuSkin.get(), canvas, nullptr);
        // Set before setResults, which groups the rewards by whose they are; a later change would
        // come too late for the payouts.
        panel->getPopup().getResultsArea()->localPlayerId = ME;
        panel->getPopup().setLevel(manager->getCGO<LevelCGO>("level.field"));
        // Each player gets a single figure of 1 under "Kills", just enough for a valid table.
        panel->setResults(stats(players, {"Kills"}, std::vector<std::vector<int> >(players.size(), {1})), rewards,
                          LevelGoals(), nextLevel, xpStart);
        return panel;
    }
    static RewardsPanel* strip(EndGamePanel* panel) { return panel->getPopup().getResultsArea()->getRewardsPanel(); }

    // Frames of `step` seconds on the manual clock until the test says stop (true) or the time is up.
    bool runUntil(const std::function<bool()>& done, double seconds, double step = 0.05) {
        // The condition is asked before each step and once more after the last, so it also sees
        // the state at the very end. If it already holds, no time passes. At the default step, one
        // second is about twenty frames.
        for (double t = 0; t < seconds; t += step) {
            if (done()) return true;
            advance(step);
            frame();
        }
        return done();
    }
    void run(double seconds, double step = 0.05) {
        // A condition that never holds makes runUntil use up the whole time.
        runUntil([] { return false; }, seconds, step);
    }
    // The payouts in presentation order (the strip presents from its end).
    static std::vector<std::string> presentationOrder(RewardsPanel* rewards) {
        std::vector<std::string> texts;
        // Walks from the back, because the list is stored in the reverse of the order on screen.
        for (auto it = rewards->getPayouts().rbegin(); it != rewards->getPayouts().rend(); ++it) texts.push_back(it->text);
        return texts;
    }

    ResourceServices services;
    eng::Handle<ResourceManager> manager;
    eng::Handle<PersonaRegistry> names{new PersonaRegistry()};
};

// Payouts

TEST_F(EndGameTest, RewardsGroupIntoPayoutsAsTheLocalPlayerSeesThem) {
    // Warnings have to pass this logger for the two counts at the end of the test.
    testsupport::ScopedLogLevel open("com.corvane.client.panels.EndGamePanel", eng::LEVEL_WARN);
    testsupport::CaptureAppender warnings;
    // Eleven rewards go in and seven come out, in six payouts. Dropped are the other player's
    // level unlock, their coins for goal b, the reward of the unknown goal and the one from the
    // unknown collection. The other player's coins for completing the level stay.
    const GoalPayoutMap payouts = groupPayouts(
        {reward(ME, "goal.test.a", "", 50), reward(ME, "goal.test.a", "relic.test.lantern"),
         reward(OTHER, "level.t1", "level.t2"), reward(OTHER, "goal.test.b", "", 0, 30),
         reward(OTHER, "goal.test.b", "relic.test.lantern"), reward(ME, "level.field", "level.next"),
         reward(OTHER, "level.field", "", 0, 20), reward(ME, "mall COLLECTION", "", 10),
         reward(ME, "Mall Collection", "", 5), reward(ME, "goal.missing", "", 5), reward(ME, "Attic Collection", "", 5)},
        ME, [](const std::string& id, std::string& text) {
            // The lookup's false is what marks a goal as unknown; its reward is then left out with
            // a warning.
            if (id == "goal.missing") return false;
            text = "text of " + id;
            return true;
        });

    // Listed in the map's key order, which compares bytes: the empty key first, then capitals,
    // then small letters. The two spellings of the mall collection are both recognised, yet stay
    // separate payouts under the spelling they came with.
    const struct {
        const char* key;
        int order;
        const char* text;
        size_t rewards;
    } expected[] = {{"", 3, "Next level unlocked!", 1},
                    {"Mall Collection", 1, "Complete the Mall Collection", 1},
                    {"goal.test.a", 0, "text of goal.test.a", 2},
                    {"goal.test.b", 0, "text of goal.test.b", 1},
                    {"level.field", 2, "Complete the level.", 1},
                    {"mall COLLECTION", 1, "Complete the mall COLLECTION", 1}};
    // Asserted, since the loop below indexes the expected list by the number of payouts and would
    // run past its end if there were more.
    ASSERT_EQ(sizeof expected / sizeof expected[0], payouts.size());
    size_t i = 0;
    for (const auto& entry : payouts) {
        const auto& want = expected[i++];
        EXPECT_EQ(want.key, entry.first);
        EXPECT_EQ(want.order, entry.second.order) << want.key;
        EXPECT_EQ(want.text, entry.second.text) << want.key;
        EXPECT_EQ(want.rewards, entry.second.rewards.size()) << want.key;
    }
    // The other player's relic stays, their coins of the same goal do not.
    EXPECT_EQ("relic.test.lantern", payouts.at("goal.test.b").rewards[0]->reward);
    // A dropped reward is reported exactly once, naming the goal or the source.
    EXPECT_EQ(1u, warnings.count("Received a reward with an unknown goal \"goal.missing\""));
    EXPECT_EQ(1u, warnings.count("Received a reward for an unknown source \"Attic Collection\""));
}

// The order numbers are 3 for the unlocked level, 2 for completing the level, 1 for collections
// and 0 for goals. The three goals tie at 0, so their keys decide, running from goal.test.c down
// to goal.test.a.
TEST_F(EndGameTest, PayoutsArePresentedHighestOrderFirstAndEqualOrdersByDescendingKey) {
    EndGamePanel* panel =
        makePanel({reward(ME, "goal.test.a", "", 10), reward(ME, "goal.test.c", "", 10), reward(ME, "goal.test.b", "", 10),
                   reward(ME, "Bunker Collection", "", 10), reward(ME, "level.field", "", 10),
                   reward(ME, "level.field", "level.field")});
    EXPECT_EQ((std::vector<std::string>{"Next level unlocked!", "Complete the level.", "Complete the Bunker Collection",
                                        "Leave.", "Open the gate.", "Find the key."}),
              presentationOrder(strip(panel)));

    // Nothing left to present: done at once when shown.
    EndGamePanel* empty = makePanel({reward(OTHER, "goal.test.a", "", 10)});
    // The other player's goal XP does not count for the local player, so no payout is left. Even
    // then the flag is set by Show, not by setResults.
    EXPECT_FALSE(empty->getPopup().getResultsArea()->presentationsDone);
    empty->Show();
    EXPECT_TRUE(empty->getPopup().getResultsArea()->presentationsDone);
}

// Statistics and goals

TEST_F(EndGameTest, TheStatisticsHighlightEachColumnsBestValue) {
    // The first column has a tie, to show that both players with the best value are highlighted.
    StatsPanel* table = new StatsPanel(menuSkin.get(), canvas);
    table->setStats(stats({ME, OTHER, "s:3"}, {"Kills", "Deaths", "deaths"}, {{5, 2, 2}, {5, 0, 1}, {3, 1, 0}}), ME);
    // Which end is best depends on the exact name. Under "Deaths" the figures 2, 0, 1 mark the 0;
    // under "deaths" the figures 2, 1, 0 mark the 2, because that spelling is treated like an
    // ordinary column where more is better.
    const char* const best[3][3] = {{"y", "", "y"}, {"y", "y", ""}, {"", "", ""}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The green part of the override is enough to tell the two apart: 230 for a
            // highlighted figure, 0 where none is set.
            const Gwen::Color colour = table->getValues()[i][j]->GetTextControl()->ColorOverride();
            EXPECT_EQ(best[i][j][0] == 'y' ? 230 : 0, colour.g) << i << "," << j;
        }
    std::vector<std::string> headers;
    for (StatsLabel* header : table->getColumnHeaders()) headers.push_back(header->GetText());
    // Headers are shown in capitals, so the two spellings look alike on screen although they are
    // ranked differently.
    EXPECT_EQ((std::vector<std::string>{"KILLS", "DEATHS", "DEATHS"}), headers);
    EXPECT_EQ("Alice", table->getRowHeaders()[0]->GetText());
    EXPECT_EQ("Bartholomew ", table->getRowHeaders()[1]->GetText()) << "cut to twelve characters";
    EXPECT_EQ(StatsPanel::LOCAL_NAME, table->getRowHeaders()[0]->GetTextControl()->ColorOverride());
    // An alpha of zero means no override: only the local player's name gets a colour of its own.
    EXPECT_EQ(0, table->getRowHeaders()[1]->GetTextControl()->ColorOverride().a);

    // Reused for one player: one name row, the table keeps four row frames.
    table->setStats(stats({OTHER}, {"Kills"}, {{7}}), ME);
    // Setting new statistics replaces the old rows and columns; nothing of the three-player table
    // may remain.
    EXPECT_EQ(1u, table->getRowHeaders().size());
    EXPECT_EQ(1u, table->getColumnHeaders().size());
    ASSERT_EQ(1u, table->getValues().size());
    EXPECT_EQ("7", table->getValues()[0][0]->GetText());
    table->fitToWidth(400);
    table->SetPos(0, 0);
    frame();
    // A frame is recognised by its top left corner piece, the first 6 by 6 pixels of the sprite.
    // It draws that piece once, so the number of corners is the number of frames, including those
    // of rows without a player.
    int frames = 0;
    for (const gwentest::Primitive& p : textured())
        if (uvOf(p) == spriteUV("frame.goal.description", 0, 0, 6, 6)) ++frames;
    EXPECT_EQ(4, frames) << "four row frames, one corner each";
    // The rows share the height of the first one and stand 5 apart.
    for (int i = 1; i < StatsPanel::ROWS; ++i)
        EXPECT_EQ(table->getRowRect(i - 1).y + table->getRowRect(0).h + 5, table->getRowRect(i).y);

    // More players than rows: the first four are shown.
    table->setStats(stats({"a", "b", "c", "d", "e"}, {"Kills"}, {{1}, {2}, {3}, {4}, {5}}), ME);
    // The fifth player is left out of both the names and the figures, so the two lists stay the
    // same length.
    EXPECT_EQ(4u, table->getRowHeaders().size());
    EXPECT_EQ(4u, table->getValues().size());
}

// The paddings as the results give them (the toolkit lists top, bottom, left, right): the results
// area and the popup's content keep 25 on the sides and 10 above and below, so the two tables
// stand as far from the popup's sides; a figure ends 5 before its column's right edge and a
// column header 5 before its own and starts 5 or more after its left one, so the last column's
// figure and header stay off the frames' edges; a goal row's icon sits 10 in and 3 down.
TEST_F(EndGameTest, TheResultsKeepTheirPaddingsSoTheLastColumnStaysOffTheFrameEdges) {
    // Built by hand instead of with makePanel, because the test needs three columns and a goal.
    // There are no rewards, so nothing is presented over the results.
    EndGamePanel* panel = new EndGamePanel(menuSkin.get(), canvas, nullptr);
    LevelGoals goals;
    goals["goal.test.a"] = new Goal(nullptr, manager->getCGO<GoalCGO>("goal.test.a"));
    panel->setResults(stats({ME}, {"Strikes", "Hits", "Deaths"}, {{1, 1, 0}}), {}, goals, "", 0);
    panel->Show();
    frame();
    frame();

    EndGamePopup& popup = panel->getPopup();
    EndGameResults* results = popup.getResultsArea();
    // The popup's content: the buttons in its lower corners, the title at its top.
    Gwen::Controls::Base* content = popup.getLeftButton()->GetParent();
    EXPECT_EQ(25, popup.getLeftButton()->X());
    EXPECT_EQ(25, content->Width() - popup.getRightButton()->Right());
    EXPECT_EQ(10, content->Height() - popup.getLeftButton()->Bottom());
    EXPECT_EQ(10, popup.getTitle()->Y());
    // The area's own bounds serve for the right and bottom margins: its width or height minus the
    // child's far edge.
    const Gwen::Rect area = results->GetRenderBounds();
    GoalsPanel* goalsPanel = results->getGoalsPanel();
    StatsPanel* table = results->getStatsPanel();
    RewardsPanel* rewards = results->getRewardsPanel();
    EXPECT_EQ(25, goalsPanel->X());
    EXPECT_EQ(10, goalsPanel->Y());
    EXPECT_EQ(25, area.w - table->Right());
    EXPECT_EQ(25, rewards->X());
    EXPECT_EQ(25, area.w - rewards->Right());
    EXPECT_EQ(10, area.h - rewards->Bottom());

    ASSERT_EQ(3u, table->getColumnHeaders().size());
    ASSERT_EQ(1u, table->getValues().size());
    for (size_t j = 0; j < 3; ++j) {
        StatsLabel* value = table->getValues()[0][j];
        const Gwen::Controls::Base* figure = value->GetTextControl();
        SCOPED_TRACE(value->GetText());
        // The figure's text control is measured, not its label, since the label fills the column
        // while the text inside it is aligned.
        EXPECT_EQ(value->Width() - 5, figure->Right()) << "right-aligned 5 before the column's edge";
    }
    // Every column is wide enough for its header, "STRIKES" wider than "PLAYER" and the figures:
    // each header keeps its 5 on the left as well, off the column before it.
    for (StatsLabel* header : table->getColumnHeaders()) {
        SCOPED_TRACE(header->GetText());
        EXPECT_GE(header->GetTextControl()->X(), 5);
        EXPECT_EQ(header->Width() - 5, header->GetTextControl()->Right());
    }
    StatsLabel* deaths = table->getColumnHeaders()[2];
    ASSERT_EQ("DEATHS", deaths->GetText());
    // Together with the 5 inside the label, the last header's text ends 15 before the table's
    // right edge.
    EXPECT_EQ(table->Width() - 10, deaths->Right()) << "the last column ends at the table's padding";
    EXPECT_EQ(deaths->Width() - 5, deaths->GetTextControl()->Right());
    EXPECT_EQ(5, table->getCornerLabel()->GetTextControl()->X()) << "left padding 5";
    EXPECT_EQ(table->getCornerLabel()->GetTextControl()->Height() + 4, table->getCornerLabel()->Height())
        << "2 above and 2 below";

    GoalItem* item = goalsPanel->getItem(0);
    EXPECT_EQ(10, item->getIcon()->X());
    EXPECT_EQ(3, item->getIcon()->Y());
}

// The goals are put in as c, a, b, so the expected order can only come from sorting by id. There
// are three goals for four rows: the last keeps an empty text and a hidden icon.
TEST_F(EndGameTest, TheGoalsPanelShowsGoalsInIdOrderAndEmptiesTheRest) {
    GoalsPanel* panel = new GoalsPanel(menuSkin.get(), canvas);
    LevelGoals goals;
    const char* const ids[] = {"goal.test.c", "goal.test.a", "goal.test.b"};
    for (const char* id : ids) {
        goals[id] = new Goal(nullptr, manager->getCGO<GoalCGO>(id));
        // The goal's own text is its progress and appears as the row's score; the description
        // comes from its definition.
        goals[id]->text = std::string("progress of ") + id;
    }
    // Set before the panel is given the goals, so the row starts out with this outcome.
    goals["goal.test.a"]->completed = true;
    panel->setGoals(goals);
    const char* const shown[] = {"Find the key.", "Open the gate.", "Leave.", ""};
    for (int i = 0; i < GoalsPanel::ITEMS; ++i) {
        EXPECT_EQ(shown[i], panel->getItem(i)->getDescription()->GetText()) << i;
        EXPECT_EQ(i == 3, panel->getItem(i)->getIcon()->IsHidden()) << i;
    }
    EXPECT_EQ("progress of goal.test.b", panel->getItem(1)->getScore()->GetText());
    EXPECT_TRUE(panel->getItem(0)->isCompleted());
    EXPECT_FALSE(panel->getItem(1)->isCompleted());

    panel->fitToWidth(500);
    panel->SetPos(0, 0);
    frame();
    // Item frames by outcome: success, fail, fail, plain.
    const char* const frameOf[] = {"frame.goal.description.success", "frame.goal.description.fail",
                                   "frame.goal.description.fail", "frame.goal.description"};
    // Both place and picture have to match: a corner piece drawn exactly at the item's own corner
    // on the canvas. Looking for the picture alone would not tell which of the rows drew it.
    for (int i = 0; i < GoalsPanel::ITEMS; ++i) {
        const Gwen::Point corner = panel->getItem(i)->LocalPosToCanvas(Gwen::Point(0, 0));
        bool found = false;
        for (const gwentest::Primitive& p : textured())
            if (p.rect.x + p.offset.x == corner.x && p.rect.y + p.offset.y == corner.y && uvOf(p) == spriteUV(frameOf[i], 0, 0, 6, 6)) found = true;
        EXPECT_TRUE(found) << frameOf[i];
    }
}

// Presentations

TEST_F(EndGameTest, AnXPRewardCountsDownWhileTheLocalTotalCountsUpByTheSameSteps) {
    // The local player's goal XP, and another player's coins for completing the level.
    const struct {
        // The reward to present, then the first and last text of its countdown, and the popup's XP
        // total once it has run. The other player's coins leave that total at its start of 100.
        GameContract::RewardInfoPtr reward;
        const char* first;
        const char* last;
        int totalAfter;
    } cases[] = {{reward(ME, "goal.test.a", "", 2500), "XP 2,500", "XP 0", 2600},
                 {reward(OTHER, "level.field", "", 0, 1200), "Coins 1,200", "Coins 0", 100}};
    for (const auto& c : cases) {
        EndGamePanel* panel = makePanel({c.reward});
        EndGameResults* area = panel->getPopup().getResultsArea();
        XPLabel* xp = panel->getPopup().getXPLabel();
        // The start figure shows at once, before the panel is visible.
        EXPECT_EQ(100, xp->getValue()) << "the popup starts from the level's figure";
        panel->Show();
        // The goal or level is announced first and the amount follows, so the presentation has to
        // be waited for. The assert guards the pointer taken on the next line.
        ASSERT_TRUE(runUntil([&] { return strip(panel)->getMoneyPresentation(); }, 2.0)) << c.first;
        MoneyPresentation* money = strip(panel)->getMoneyPresentation();
        // The number appears some time after the presentation is created; its text is checked only
        // once it can be seen.
        ASSERT_TRUE(runUntil([&] { return money->value->IsVisible(); }, 1.0));
        EXPECT_EQ(c.first, money->value->GetText());

        // While it counts, what is left on screen and the popup's total always add up. The amount is
        // kept: the presentation is deleted when the next one takes its place, which ends the run.
        const int amount = money->amount;
        int countingFrames = 0;
        std::string shown;
        runUntil(
            [&] {
                // This comparison has to come before the presentation is read: once the strip
                // holds a different one or none, this pointer may refer to a deleted object.
                if (strip(panel)->getMoneyPresentation() != money) return true;
                // The amount is counted in state 4. The frames spent in it are added up to check
                // the speed afterwards.
                if (money->state == 4) {
                    ++countingFrames;
                    const int left = money->amount - money->counted;
                    // For example, once 50 of the 2,500 are counted the label reads "XP 2,450" and
                    // the total 150. What leaves one side must appear on the other in the same
                    // frame.
                    if (c.reward->playerId == ME) EXPECT_EQ(100 + money->counted, xp->getValue());
                    else EXPECT_EQ(100, xp->getValue());
                    EXPECT_EQ(formatNumber(left, c.reward->xp ? "XP " : "Coins "), money->value->GetText());
                }
                // Noted on each frame, because the control can no longer be asked for its last
                // text when the run has ended.
                shown = money->value->GetText();
                return false;
            },
            8.0);
        EXPECT_EQ(c.last, shown);
        // 2,500 at 1000 a second and 0.05 seconds a frame makes 50 frames, 1,200 makes 24. The
        // tolerance of 2 allows for partly used frames at either end.
        EXPECT_NEAR(amount / 1000.0 / 0.05, countingFrames, 2) << "1000 a second";
        // The area's stored total and the label on screen are separate, so both are checked.
        EXPECT_EQ(c.totalAfter, area->xpTotal);
        EXPECT_EQ(c.totalAfter, xp->getValue());
        // Presentations stand on the canvas and end on the frame after their panel has gone. The
        // extra frame clears them before the next case starts.
        delete panel;
        frame();
    }
}

// The other player's lives are shown like the local player's but not added to the total. An
// unlocked level is presented by its name, while its item in the strip reads "Next Level".
TEST_F(EndGameTest, LivesAndLevelRewardsShowTheirTextsAndDropIntoTheStrip) {
    const struct {
        GameContract::RewardInfoPtr reward;
        const char* presented;
        const char* item;
        int lives;
        bool levelTip;
    } cases[] = {{reward(ME, "goal.test.a", "", 0, 0, 1), "+1 Life", "+1 Life", 1, false},
                 {reward(OTHER, "level.field", "", 0, 0, 3), "+3 Lives", "+3 Lives", 0, false},
                 {reward(ME, "level.field", "level.field"), "The Field", "Next Level", 0, true}};
    for (const auto& c : cases) {
        EndGamePanel* panel = makePanel({c.reward});
        panel->Show();
        // Waits for the reward's own presentation, which comes after that of the goal or level it
        // belongs to.
        ASSERT_TRUE(runUntil([&] { return strip(panel)->getRewardPresentation(); }, 2.0)) << c.presented;
        EXPECT_EQ(c.presented, strip(panel)->getRewardPresentation()->rewardName->GetText());
        EXPECT_EQ(0, panel->getPopup().getResultsArea()->livesTotal) << "counted only when the item drops";
        // The item appears in the strip when its presentation drops it there, and the lives are
        // added at the same point, so the total is read after this wait.
        ASSERT_TRUE(runUntil([&] { return !strip(panel)->getItems().empty(); }, 4.0)) << c.presented;
        RewardItem* item = strip(panel)->getItems()[0];
        EXPECT_EQ(c.item, item->getRewardName()->GetText());
        EXPECT_EQ(c.lives, panel->getPopup().getResultsArea()->livesTotal) << c.presented;
        // The cast gives null for other kinds of tooltip as well as for none, so this checks that
        // only the level reward carries the level's tip.
        LevelToolTip* tip = dynamic_cast<LevelToolTip*>(item->GetToolTip());
        EXPECT_EQ(c.levelTip, tip != nullptr);
        if (tip) { EXPECT_EQ("THE FIELD", tip->getTitle()->getName()); }
        ASSERT_TRUE(runUntil([&] { return panel->getPopup().getResultsArea()->presentationsDone; }, 3.0));
        delete panel;
        frame();
    }
}

// Rewards of one payout are taken from the back, so the eight of them count down from 8 lives to
// 1. Seven items fill a row: after "+2 Lives" the strip is full, and "+1 Life" clears it and
// starts again at the left.
TEST_F(EndGameTest, APayoutPresentsItsRewardsLastFirstAndTheEighthItemStartsANewRow) {
    GameContract::RewardInfoSeq rewards;
    // Each reward gives a different number of lives, so its text identifies it and the total is
    // unmistakable.
    for (int i = 1; i <= 8; ++i) rewards.push_back(reward(ME, "goal.test.a", "", 0, 0, i));
    testsupport::CaptureAppender errors;
    // Put in front of the "+5 Lives" reward, so its turn comes between the fives and the fours, in
    // the middle of a run.
    rewards.insert(rewards.begin() + 4, reward(ME, "goal.test.a", "potion.small"));
    EndGamePanel* panel = makePanel(rewards);
    panel->Show();
    std::vector<std::string> order;
    int goalPresentations = 0;
    GoalPresentation* lastGoal = nullptr;
    RewardPresentation* lastReward = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            // A change of pointer marks a new presentation. The goal is announced once for the
            // whole payout, not again for each of its rewards.
            if (GoalPresentation* goal = strip(panel)->getGoalPresentation()) {
                if (goal != lastGoal) ++goalPresentations;
                lastGoal = goal;
            }
            RewardPresentation* shown = strip(panel)->getRewardPresentation();
            if (shown && shown != lastReward) order.push_back(shown->rewardName->GetText());
            // Stores null too when nothing is shown, so a later presentation is noticed even if it
            // gets the address of an earlier one.
            lastReward = shown;
            return panel->getPopup().getResultsArea()->presentationsDone;
        },
        40.0));
    EXPECT_EQ((std::vector<std::string>{"+8 Lives", "+7 Lives", "+6 Lives", "+5 Lives", "+4 Lives", "+3 Lives",
                                        "+2 Lives", "+1 Life"}),
              order)
        << "the unknown item is skipped in the same frame";
    EXPECT_EQ(1, goalPresentations);
    EXPECT_TRUE(errors.contains("No reward presentation support for CGO: potion.small"));
    ASSERT_EQ(1u, strip(panel)->getItems().size()) << "the eighth item cleared the strip";
    EXPECT_EQ("+1 Life", strip(panel)->getItems()[0]->getRewardName()->GetText());
    // The sum of 1 to 8: clearing the strip removes the items, not the lives already counted.
    EXPECT_EQ(36, panel->getPopup().getResultsArea()->livesTotal);
    frame();
    const Gwen::Rect inner = UIResources::getPaddedBounds(strip(panel));
    EXPECT_EQ(inner.x, strip(panel)->getItems()[0]->X()) << "at the left";
    // Seven equal items with six gaps of 5 between them, 30 in all: an inner width of 730 gives
    // items 100 wide.
    EXPECT_EQ((inner.w - 30) / 7, strip(panel)->getItems()[0]->Width());
}

// The popup

TEST_F(EndGameTest, TheButtonsWaitForTheNextLobbyAndThePresentations) {
    // With a next level: both wait, the dots move, whichever of the two comes last enables them.
    EndGamePanel* panel = makePanel({reward(ME, "goal.test.a", "", 300)}, "field", 0, {ME, OTHER});
    // With a next level and a second player in the group, the left button offers to leave the
    // group.
    EndGamePopup& popup = panel->getPopup();
    EXPECT_EQ("Leave Group", popup.getLeftButton()->GetText());
    panel->Show();
    std::vector<std::string> dots;
    runUntil(
        [&] {
            // Notes a text only when it differs from the last one, so the list shows the sequence
            // of texts whatever the number of frames each one lasted.
            if (dots.empty() || dots.back() != popup.getRightButton()->GetText()) dots.push_back(popup.getRightButton()->GetText());
            return false;
        },
        1.5);
    // The dots grow to four on each side and shrink again, a cycle of eight texts. The time of 1.5
    // seconds ends the run just before "Loading" comes round again.
    EXPECT_EQ((std::vector<std::string>{"Loading", ".Loading.", "..Loading..", "...Loading...", "....Loading....",
                                        "...Loading...", "..Loading..", ".Loading."}),
              dots);
    EXPECT_TRUE(popup.getLeftButton()->IsDisabled());
    EXPECT_TRUE(popup.getRightButton()->IsDisabled());
    // The lobby's name changes the text at once, but the button stays disabled until the other
    // condition is met as well.
    panel->setLobbyId("lobby-7");
    EXPECT_EQ("lobby-7", panel->getLobbyId());
    EXPECT_EQ("Next Level", popup.getRightButton()->GetText());
    EXPECT_TRUE(popup.getRightButton()->IsDisabled()) << "the presentations still run";
    ASSERT_TRUE(runUntil([&] { return popup.getResultsArea()->presentationsDone; }, 10.0));
    EXPECT_FALSE(popup.getLeftButton()->IsDisabled());
    EXPECT_FALSE(popup.getRightButton()->IsDisabled());
    // Long enough for the dots to have changed the text several times, had they still been moving.
    run(1.0);
    EXPECT_EQ("Next Level", popup.getRightButton()->GetText()) << "the dots have stopped";

    // Done first, then the lobby: still waiting until it is named.
    EndGamePanel* waiting = makePanel({}, "field");
    // Without rewards the presentations are done as soon as the panel is shown, so only the lobby
    // is waited for.
    waiting->Show();
    EXPECT_TRUE(waiting->getPopup().getResultsArea()->presentationsDone);
    run(0.5);
    EXPECT_TRUE(waiting->getPopup().getLeftButton()->IsDisabled());
    EXPECT_TRUE(waiting->getPopup().getRightButton()->IsDisabled());
    // What counts is that the lobby was set, not what it is called.
    waiting->setLobbyId("");
    EXPECT_FALSE(waiting->getPopup().getRightButton()->IsDisabled()) << "an empty id only marks the level ready";

    // Without a next level only "Main Menu", enabled once the presentations are done.
    EndGamePanel* last = makePanel({reward(ME, "goal.test.a", "", 200)}, "");
    EXPECT_EQ("Main Menu", last->getPopup().getLeftButton()->GetText());
    EXPECT_TRUE(last->getPopup().getRightButton()->IsHidden());
    // With no level to wait for, the popup counts as ready from the start and only the
    // presentations hold the button back.
    EXPECT_TRUE(last->getPopup().isNextLevelReady());
    last->Show();
    EXPECT_TRUE(last->getPopup().getLeftButton()->IsDisabled());
    ASSERT_TRUE(runUntil([&] { return last->getPopup().getResultsArea()->presentationsDone; }, 10.0));
    EXPECT_FALSE(last->getPopup().getLeftButton()->IsDisabled());
}

// The hidden event belongs to a real change from visible to hidden, and a second Show must not
// start the presentations over. The run ends by deleting the panel in the middle of one.
TEST_F(EndGameTest, ThePanelStartsThePresentationsOnceAndCentresThePopup) {
    EndGamePanel* panel = makePanel({reward(ME, "goal.test.a", "", 100)});
    Recorder recorder;
    panel->onHidden.AddVoid(&recorder, &Recorder::hidden);
    // The panel is created hidden, so this call changes nothing and must stay silent.
    panel->Hide();
    EXPECT_EQ(0, recorder.hides) << "it was not visible";
    panel->Show();
    frame();
    // Kept to compare after the panel has been hidden and shown again: the same object means that
    // the presentation carried on.
    GoalPresentation* first = strip(panel)->getGoalPresentation();
    ASSERT_TRUE(first);
    EXPECT_EQ("Find the key.", first->label->GetText());
    EndGamePopup& popup = panel->getPopup();
    // On the 1280 by 720 canvas this puts the popup at 150, 20.
    EXPECT_EQ(Gwen::Rect((1280 - 980) / 2, (720 - 680) / 2, 980, 680), popup.GetBounds());
    EXPECT_EQ("YOU WIN!", popup.getTitle()->GetText());
    EXPECT_EQ("The field is yours.", popup.getDescription()->GetText());
    // The stars touch the title on either side, without a gap.
    EXPECT_EQ(popup.getTitle()->X(), popup.getLeftStar()->Right());
    EXPECT_EQ(popup.getTitle()->Right(), popup.getRightStar()->X());
    // Both stars draw the one picture, the right one mirrored.
    frame();
    const std::vector<float> star = spriteUV("icon.goal.stars");
    // The values are left, top, right, bottom in the picture; swapping the first and third draws
    // it mirrored from left to right.
    const std::vector<float> mirrored = {star[2], star[1], star[0], star[3]};
    int plain = 0, flipped = 0;
    for (const gwentest::Primitive& p : textured()) {
        if (uvOf(p) == star) ++plain;
        if (uvOf(p) == mirrored) ++flipped;
    }
    EXPECT_EQ(1, plain);
    EXPECT_EQ(1, flipped);
    panel->Hide();
    EXPECT_EQ(1, recorder.hides);
    panel->Show();
    EXPECT_EQ(first, strip(panel)->getGoalPresentation()) << "not started again";

    // Gone mid-presentation: the presentation ends on its next frame without calling back.
    delete panel;
    run(0.5);
    // The canvas's children are searched because a presentation is not a child of the panel and so
    // is not deleted along with it.
    int left_ = 0;
    for (Gwen::Controls::Base* child : canvas->GetChildren())
        if (dynamic_cast<GoalPresentation*>(child)) ++left_;
    EXPECT_EQ(0, left_);
}

// A box the player is to answer, shown as the results come (the game's notice that the win could
// not be saved, an invitation): the presentations that follow are built on the canvas after it, full
// screen, yet the box stays over them, and a click on its OK answers it while the XP still counts.
TEST_F(EndGameTest, ABoxShownAsTheResultsComeTakesTheClickOnItsOkWhileThePresentationsRun) {
    // The hub is needed for its message box; the results panel itself is made without one.
    const eng::Handle<RecordingHub> hub(new RecordingHub(menuSkin.get(), canvas));
    hub->createDialogs();
    struct Answers : Gwen::Event::Handler {
        void answered() { ++count; }
        int count = 0;
    } answers;
    // Declared outside the table because both lambdas of the second case use it: one creates the
    // dialog, the other asks whether it still shows.
    ConfirmDialog* ask = nullptr;
    const struct {
        const char* what;
        // Shows the box; its OK button.
        std::function<StandardButton*()> show;
        std::function<bool()> shown;
    } boxes[] = {
        {"the hub's message box",
         [&] {
             hub->showMessage("Notice", "Your progress cannot be saved.", "", [&] { answers.answered(); });
             return hub->getMessageDialog()->okButton;
         },
         [&] { return hub->getMessageDialog()->IsVisible(); }},
        {"a question",
         [&] {
             ask = new ConfirmDialog(menuSkin.get(), canvas, false);
             // The dialog deletes itself after it is answered, so its pointer is good only until
             // the next frame. The loop asks box.shown() before that.
             ask->deleteOnHide = true;
             ask->onOk.AddVoid(&answers, &Answers::answered);
             ask->show("Friend Request", "Alice would like to add you as a friend.", "Yes", "No");
             return ask->okButton;
         },
         // Deleted at the frame after it hides.
         [&] { return ask->IsVisible(); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.what);
        answers.count = 0;
        EndGamePanel* panel = makePanel({reward(ME, "goal.test.a", "", 500)});
        panel->Show();
        frame();
        // Shown after the panel has started, but before the XP presentation is created on the
        // canvas, so the later control would cover the box if nothing kept the box in front.
        StandardButton* ok = box.show();
        frame();
        // The click must come while the amount is being presented; earlier there would be nothing
        // in its way.
        ASSERT_TRUE(runUntil([&] { return strip(panel)->getMoneyPresentation(); }, 2.0));
        frame();
        ASSERT_TRUE(box.shown());
        // OK lies in the box's content, the box in its cover.
        Gwen::Controls::Base* cover = ok->GetParent()->GetParent()->GetParent();
        // Gwen draws children from front to back of the list, so the last one lies on top and is
        // the first to be hit by the pointer.
        EXPECT_EQ(cover, canvas->GetChildren().back()) << "the cover is drawn last";
        const Gwen::Point centre = ok->LocalPosToCanvas(Gwen::Point(ok->Width() / 2, ok->Height() / 2));
        click(centre.x, centre.y);
        // Answering the box must not end or skip the presentation beneath it.
        EXPECT_TRUE(strip(panel)->getMoneyPresentation()) << "the XP still counts";
        // Read for the failure message only: it names the control that got the click in place of
        // the button.
        Gwen::Controls::Base* reached = Gwen::Input::GetHoveredControl();
        EXPECT_FALSE(box.shown()) << "the click at " << centre.x << "," << centre.y << " on OK reached "
                                  << (reached ? reached->GetName() + " (" + reached->GetTypeName() + ")" : "nothing");
        // Exactly one answer: the click neither got lost nor fired the event twice.
        EXPECT_EQ(1, answers.count);
        delete panel;
        frame();
    }
}

// Gives, for example, "150,20 980x680". Bounds are compared through it so that a failure prints
// readable figures.
std::string rectText(const Gwen::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// Each shown control under `parent` lies within it, and so is drawn whole: the toolkit clips what
// a control draws to its parent's bounds. `path` names the parent in the failures.
void expectWithin(Gwen::Controls::Base* parent, const std::string& path) {
    // Both corners are taken in canvas coordinates, so parent and child can be compared directly
    // at whatever depth they stand.
    const Gwen::Point origin = parent->LocalPosToCanvas(Gwen::Point(0, 0));
    for (Gwen::Controls::Base* child : parent->GetChildren()) {
        // Skips the control together with its children, which are not drawn either.
        if (child->IsHidden()) continue;
        // The text of a label is added to its name, since many controls have no name and would be
        // hard to find from the path alone.
        Gwen::Controls::Label* label = dynamic_cast<Gwen::Controls::Label*>(child);
        const std::string name =
            path + "/" + (child->GetName().empty() ? "-" : child->GetName()) + (label ? " \"" + label->GetText() + "\"" : "");
        const Gwen::Point at = child->LocalPosToCanvas(Gwen::Point(0, 0));
        // Touching the edge is allowed. In a parent from 100 to 300, a child at 250 may be 50
        // wide, but not 51.
        EXPECT_TRUE(at.x >= origin.x && at.y >= origin.y && at.x + child->Width() <= origin.x + parent->Width() &&
                    at.y + child->Height() <= origin.y + parent->Height())
            << name << " at " << rectText(Gwen::Rect(at.x, at.y, child->Width(), child->Height())) << " outside "
            << rectText(Gwen::Rect(origin.x, origin.y, parent->Width(), parent->Height()));
        // The child's own path is passed on, so a failure deep inside shows the whole way down to
        // it.
        expectWithin(child, name);
    }
}

// The results at each window size the video options offer, at the UI scale the window takes for
// it: the popup at its size for that scale, centred, and everything in it drawn whole (the
// buttons, the column headers "STRIKES", "HITS", "DEATHS" and "GOALS", the reward item in the
// strip). A window made smaller from outside keeps its scale: the popup takes that window.
TEST_F(EndGameTest, TheResultsFitTheWindowAtEverySizeTheVideoOptionsOffer) {
    // The last entry is the window made smaller from outside: at 1.25 the popup would be 1225 by
    // 850, more than 1024 by 768, so it takes the full window and starts at 0, 0.
    const struct {
        int width, height;
        float scale; // 0: the window's own for its size
    } sizes[] = {{800, 600, 0},  {1024, 768, 0},  {1280, 1024, 0}, {1280, 720, 0},
                 {1366, 768, 0}, {1280, 800, 0},  {1920, 1080, 0}, {1024, 768, 1.25f}};
    for (const auto& size : sizes) {
        const float scale = size.scale > 0 ? size.scale : UIResources::scaleForWindow(size.width, size.height);
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " at scale " << scale);
        // Set before the panel is built, and a new panel is built for each size, so nothing laid
        // out at the previous scale is carried over.
        UIResources::uiScale = scale;
        canvas->SetSize(size.width, size.height);
        EndGamePanel* panel = new EndGamePanel(menuSkin.get(), canvas, nullptr);
        panel->getPopup().getResultsArea()->localPlayerId = ME;
        panel->getPopup().setLevel(manager->getCGO<LevelCGO>("level.field"));
        LevelGoals goals;
        goals["goal.test.a"] = new Goal(nullptr, manager->getCGO<GoalCGO>("goal.test.a"));
        panel->setResults(stats({ME, OTHER}, {"Strikes", "Hits", "Deaths"}, {{3, 3, 1}, {12, 9, 0}}),
                          {reward(ME, "goal.test.a", "relic.test.lantern")}, goals, "field", 0);
        panel->Show();
        // With the lobby named and the presentations done, the popup is in its final state, with
        // both buttons in use and the reward item in the strip.
        panel->setLobbyId("lobby-1");
        ASSERT_TRUE(runUntil([&] { return panel->getPopup().getResultsArea()->presentationsDone; }, 15.0));
        frame();
        frame();

        EndGamePopup& popup = panel->getPopup();
        // The scaled size is cut to whole pixels first and then limited to the window, width and
        // height separately.
        const int w = std::min(static_cast<int>(980 * scale), size.width);
        const int h = std::min(static_cast<int>(680 * scale), size.height);
        EXPECT_EQ(rectText(Gwen::Rect((size.width - w) / 2, (size.height - h) / 2, w, h)),
                  rectText(popup.GetBounds()));
        EXPECT_EQ(1u, strip(panel)->getItems().size());
        EXPECT_FALSE(popup.getRightButton()->IsHidden());
        EXPECT_EQ(3u, popup.getResultsArea()->getStatsPanel()->getColumnHeaders().size());
        // Starts at the canvas, so it covers the popup's own position as well as what lies inside
        // it.
        expectWithin(canvas, "canvas");
        // Removed before the next size, or that round's walk over the canvas would check this
        // panel too.
        delete panel;
        frame();
    }
}

// The hub is passed to the panel as the receiver of the buttons' requests. With no rewards and the
// lobby already named, both conditions for the buttons are met at once.
TEST_F(EndGameTest, WithoutASessionTheButtonsOnlySelectTheNextLevelAndReturn) {
    eng::Handle<RecordingHub> hub(new RecordingHub(menuSkin.get(), canvas));
    EndGamePanel* panel = new EndGamePanel(menuSkin.get(), canvas, nullptr, hub.get());
    panel->setResults(stats({ME}, {}, {}), {}, LevelGoals(), "field", 0);
    panel->Show();
    panel->setLobbyId("lobby-1");
    frame();
    // Clicks through the canvas at the button's centre, so the button has to be enabled and not
    // covered; calling its event directly would prove neither.
    auto press = [&](Gwen::Controls::Base* button) {
        const Gwen::Point centre = button->LocalPosToCanvas(Gwen::Point(button->Width() / 2, button->Height() / 2));
        click(centre.x, centre.y);
        frame();
    };
    press(panel->getPopup().getRightButton());
    EXPECT_EQ((std::vector<std::string>{"field"}), hub->selected);
    // Cleared beforehand, so that the check at the end shows that the left button sets the flag
    // again.
    hub->setGroupFlag(false);
    press(panel->getPopup().getLeftButton());
    // The left button selects the level as well, which adds a second entry next to the one from
    // the right button.
    EXPECT_EQ((std::vector<std::string>{"field", "field"}), hub->selected);
    EXPECT_EQ(0, hub->leaves) << "no lobby request without a session";
    EXPECT_TRUE(hub->isGroupFlag());
    // Deleted here, while the hub it was given is still alive.
    delete panel;
}

} // namespace EndGamePanelTest
