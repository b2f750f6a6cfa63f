// The results of a level on GL (Mesa under a virtual display), drawn by the GUI renderer from the
// skin tool's UI atlases: the popup's frame and its two stars (the right one mirrored), the goals
// panel's frames by outcome and the statistics table's header strip and row frames, each probe
// within a small tolerance of the colour the tool painted there.
#include "MenuGLFixture.h"

#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "client/Goal.h"
#include "client/uires/UIResources.h"
#include "panels/EndGamePanel.h"
#include "panels/MenuSkin.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace EndGameGLTest {

using namespace GameClient;

class EndGameGLTest : public menugltest::MenuGLTest {};

TEST_F(EndGameGLTest, ThePopupDrawsItsFrameAndTheStarsMirrored) {
    EndGamePopup* popup = new EndGamePopup(window->getMenuSkin(), window->getCanvas(), nullptr);
    popup->setLevel(eng::Handle<LevelCGO>());
    popup->SetBounds(0, 0, SIDE, SIDE);
    popup->Show();
    render();

    EXPECT_TRUE(near(pixelIn(popup, 2, 2), painted("frame.popup.green", 2, 2))) << text(pixelIn(popup, 2, 2));
    // The star's left half is one colour, its right half another: the right star shows them swapped.
    Gwen::Controls::ImagePanel* left = popup->getLeftStar();
    Gwen::Controls::ImagePanel* right = popup->getRightStar();
    ASSERT_GT(left->Width(), 8);
    const int y = left->Height() / 2;
    const int quarter = left->Width() / 4;
    EXPECT_TRUE(near(pixelIn(left, quarter, y), painted("icon.goal.stars", 6, 10))) << text(pixelIn(left, quarter, y));
    EXPECT_TRUE(near(pixelIn(right, quarter, y), painted("icon.goal.stars", 18, 10)))
        << text(pixelIn(right, quarter, y));
    EXPECT_TRUE(near(pixelIn(right, right->Width() - 1 - quarter, y), painted("icon.goal.stars", 6, 10)))
        << text(pixelIn(right, right->Width() - 1 - quarter, y));
}

TEST_F(EndGameGLTest, TheGoalsAndStatisticsDrawTheirFrames) {
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    GoalsPanel* goals = new GoalsPanel(window->getMenuSkin(), canvas);
    LevelGoals shown;
    shown["goal.a"] = new Goal(nullptr, new GoalCGO());
    shown["goal.a"]->completed = true;
    shown["goal.b"] = new Goal(nullptr, new GoalCGO());
    goals->setGoals(shown);
    goals->fitToWidth(SIDE);
    goals->SetPos(0, 0);
    render();
    // Each item's left edge, halfway down: success, fail, then the plain frame of an empty row.
    const char* const frames[] = {"frame.goal.description.success", "frame.goal.description.fail",
                                  "frame.goal.description"};
    for (int i = 0; i < 3; ++i) {
        GoalItem* item = goals->getItem(i);
        EXPECT_TRUE(near(pixelIn(item, 1, item->Height() / 2), painted(frames[i], 1, 10)))
            << frames[i] << " " << text(pixelIn(item, 1, item->Height() / 2));
    }
    goals->Hide();

    StatsPanel* table = new StatsPanel(window->getMenuSkin(), canvas);
    GameContract::LevelStatsPtr stats = new GameContract::LevelStats();
    stats->players = {"s:1"};
    stats->statNames = {"Hits"};
    stats->statValues = {{3}};
    table->setStats(stats, "s:1");
    table->fitToWidth(SIDE);
    table->SetPos(0, 0);
    render();
    const Gwen::Rect header = table->getHeaderRect();
    EXPECT_TRUE(near(pixelIn(table, header.x + header.w - 2, header.y + 1), painted("button.green.down", 18, 1)))
        << text(pixelIn(table, header.x + header.w - 2, header.y + 1));
    // An empty fourth row keeps its frame.
    const Gwen::Rect row = table->getRowRect(3);
    EXPECT_TRUE(near(pixelIn(table, row.x + 1, row.y + row.h / 2), painted("frame.goal.description", 1, 10)))
        << text(pixelIn(table, row.x + 1, row.y + row.h / 2));
}

} // namespace EndGameGLTest
