// The main menu's tab bar on GL with the menu skin, clicked through the window's SDL input: equal
// tab widths and the tab row without hidden tabs; the joinable games asked for at once and every
// 30 s of the queue's clock while JOIN is selected and the menu shows.
#include "client/GWENScene.h"
#include "client/uires/UIResources.h"
#include "panels/MainMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/SubTexPanel.h"
#include "ui/TextureAtlas.h"

#include "client/client/GuiFixture.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/Clock>

#include <Ice/Properties.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace MainMenuGLTest {

using namespace GameClient;

class MainMenuGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Gwen::Input::ResetState();
        UIResources::styles = Ice::createProperties();
        UIResources::uiScale = 1.0f;
        clock = new eng::ManualClock();
        setUpdaterClock(clock);
        queueClock = new eng::ManualClock();
        queue = new GameTaskQueue(queueClock);
        scene = new GWENScene(nullptr, *window);
        hub = new MenuPanel(*scene, nullptr, *window);
        menu = new MainMenu(hub.get(), nullptr, nullptr);
        // The refresh runs on a queue of the test's clock.
        menu->getOnlineMenu()->getLevelsList()->refreshQueue = queue;
        menu->getOnlineMenu()->onRefresh.AddVoid(&refreshes, &Counter::count);
        bar = menu->getTabBar();
        // The pages' pictures draw through the menus' picture material.
        buildMenuMaterialType();
    }
    void TearDown() override {
        if (scope) {
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
            releaseMenuMaterialType();
            queue->destroy();
            hub = nullptr;
            scene = nullptr;
            setUpdaterClock(eng::Handle<eng::Clock>());
            UIResources::styles = nullptr;
        }
        GuiGLTest::TearDown();
    }

    // The queue's clock moves on by the seconds; due tasks run; the canvas lays out.
    void advance(double seconds) {
        queueClock->advance(IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6)));
        queue->run();
        window->getCanvas()->DoThink();
    }
    // One frame of the toolkit: the scene's step (input triggers), then the canvas's.
    void frame() {
        clock->advance(IceUtil::Time::microSeconds(16667));
        window->input.flush();
        scene->update(0.0f, 1.0f / 60.0f);
        window->getCanvas()->DoThink();
    }
    void mouse(Uint32 type, const Gwen::Point& at) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = at.x;
            event.motion.y = at.y;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = at.x;
            event.button.y = at.y;
        }
        window->input.handleEvent(event);
        frame();
    }
    // A left click at the control's centre through the window's SDL input.
    void click(Gwen::Controls::Base* control) {
        frame();
        ASSERT_TRUE(control->IsVisible());
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        mouse(SDL_MOUSEMOTION, at);
        mouse(SDL_MOUSEBUTTONDOWN, at);
        mouse(SDL_MOUSEBUTTONUP, at);
    }

    struct Counter : Gwen::Event::Handler {
        void count() { ++n; }
        int n = 0;
    } refreshes;
    eng::Handle<eng::ManualClock> clock;
    // The queue's own clock: the toolkit's frames do not move it.
    eng::Handle<eng::ManualClock> queueClock;
    eng::Handle<GameTaskQueue> queue;
    eng::Handle<GWENScene> scene;
    eng::Handle<MenuPanel> hub;
    MainMenu* menu = nullptr;
    MainMenuTabBar* bar = nullptr;
};

TEST_F(MainMenuGLTest, TabsAreAsWideAsTheWidestAndTheRowSkipsHiddenTabs) {
    // Without online play the shown menu hides JOIN: HEROES follows CREATE.
    menu->Show();
    window->getCanvas()->DoThink();
    ASSERT_TRUE(bar->joinTab->IsHidden());
    const int pad = 10;
    int widest = 0;
    for (MenuTab* tab : {bar->createTab, bar->joinTab, bar->socialTab, bar->heroesTab, bar->relicsTab, bar->storeTab})
        widest = std::max(widest, tab->Width());
    for (MenuTab* tab : {bar->createTab, bar->joinTab, bar->socialTab, bar->heroesTab, bar->relicsTab, bar->storeTab}) {
        EXPECT_EQ(widest, tab->Width()) << tab->GetText();
        EXPECT_EQ(bar->createTab->Height(), tab->Height()) << tab->GetText();
    }
    EXPECT_GT(widest, 0);
    EXPECT_EQ(bar->Height() / 2 + pad, bar->createTab->X());
    EXPECT_EQ(bar->createTab->Right() + pad, bar->heroesTab->X());
    EXPECT_EQ(bar->heroesTab->Right() + pad, bar->relicsTab->X());
    EXPECT_EQ(bar->Height() - bar->createTab->Height(), bar->createTab->Y());

    // The home content shows JOIN again: it takes its place between CREATE and HEROES.
    menu->showHome(false);
    window->getCanvas()->DoThink();
    ASSERT_FALSE(bar->joinTab->IsHidden());
    EXPECT_EQ(bar->createTab->Right() + pad, bar->joinTab->X());
    EXPECT_EQ(bar->joinTab->Right() + pad, bar->heroesTab->X());
    EXPECT_EQ(bar->createTab, bar->getSelectedTab());
}

// The pages keep the 1024 x 768 proportions: centred across a wide window, and in a window narrower
// than that (5:4) as wide as the panel and centred down, never past its sides.
TEST_F(MainMenuGLTest, ThePagesKeepTheirProportionsAndStayInsideWideAndNarrowWindows) {
    menu->Show();
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    double aspect = 0;
    for (const Gwen::Point& size : {Gwen::Point(1024, 768), Gwen::Point(1920, 1080), Gwen::Point(1280, 1024)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        canvas->SetSize(size.x, size.y);
        canvas->DoThink();
        canvas->DoThink();
        Gwen::Controls::Base* panel = menu->getPlayPanel();
        ASSERT_FALSE(panel->GetChildren().empty());
        Gwen::Controls::Base* page = panel->GetChildren().front();
        const Gwen::Point at = page->LocalPosToCanvas(Gwen::Point(0, 0));
        EXPECT_GE(at.x, 0);
        EXPECT_LE(at.x + page->Width(), size.x);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.y + page->Height(), size.y);
        const double shape = static_cast<double>(page->Width()) / page->Height();
        if (aspect == 0) aspect = shape;
        EXPECT_NEAR(aspect, shape, 0.01) << "the 1024 x 768 screen's proportions";
        // Centred across: as much room on either side, give or take the panel's padding.
        const int left = page->X(), right = panel->Width() - page->Right();
        EXPECT_NEAR(left, right, 12);
    }
}

TEST_F(MainMenuGLTest, JoinRefreshesAtOnceAndKeepsOneRefreshTaskUntilAnotherTabOrTheMenuHides) {
    LevelsList* list = menu->getOnlineMenu()->getLevelsList();
    menu->Show();
    menu->showHome(false);
    click(bar->joinTab);
    ASSERT_EQ(bar->joinTab, bar->getSelectedTab());
    EXPECT_TRUE(menu->getOnlinePanel()->IsVisible());
    EXPECT_TRUE(menu->getPlayPanel()->IsHidden());
    EXPECT_EQ(1, refreshes.n) << "at once";
    ASSERT_TRUE(list->isRefreshing());
    const GameTaskPtr first = list->getRefreshTask();
    advance(90.0);
    EXPECT_EQ(first, list->getRefreshTask()) << "the period's runs keep the task";

    // Another tab stops it.
    click(bar->heroesTab);
    EXPECT_EQ(bar->heroesTab, bar->getSelectedTab());
    EXPECT_TRUE(menu->getHeroesPanel()->IsVisible());
    EXPECT_FALSE(list->isRefreshing());

    // Hiding the menu stops it too; showing it again on JOIN asks at once and starts anew.
    click(bar->joinTab);
    EXPECT_EQ(2, refreshes.n);
    EXPECT_TRUE(list->isRefreshing());
    EXPECT_NE(first, list->getRefreshTask());
    menu->Hide();
    EXPECT_FALSE(list->isRefreshing());
    menu->Show();
    EXPECT_EQ(3, refreshes.n);
    // Offline, the shown menu hides JOIN, and hiding the selected JOIN selects CREATE.
    EXPECT_TRUE(bar->joinTab->IsHidden());
    EXPECT_EQ(bar->createTab, bar->getSelectedTab());
    EXPECT_FALSE(list->isRefreshing());
}

// Every tab shows its caption; the unselected ones in grey (110, 110, 110), which must stand out
// from the tab under it: clearly brighter or darker.
TEST_F(MainMenuGLTest, UnselectedTabsCaptionsStandOutFromTheirTabs) {
    menu->Show();
    window->getCanvas()->DoThink();
    auto render = [this] {
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas();
        window->getCanvas()->RenderCanvas(); // laid out by the first
    };
    auto luminance = [](const std::vector<int>& p) { return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]; };
    // Inside the tab's frame: its fill is the most common colour, and the caption's pixels are
    // the fill blended towards the grey. Answers the largest difference in luminance between
    // such a pixel and the fill (0 when there is none).
    auto captionContrast = [&](MenuTab* tab) {
        const Gwen::Point at = tab->LocalPosToCanvas(Gwen::Point(0, 0));
        std::map<std::vector<int>, int> counts;
        std::vector<std::vector<int>> inside;
        for (int y = at.y + 6; y < at.y + tab->Height() - 6; ++y)
            for (int x = at.x + 6; x < std::min(SIDE, at.x + tab->Width() - 6); ++x) {
                inside.push_back(pixelAt(x, y));
                ++counts[inside.back()];
            }
        std::vector<int> fill;
        int most = 0;
        for (const auto& c : counts)
            if (c.second > most) {
                most = c.second;
                fill = c.first;
            }
        const double grey[3] = {110, 110, 110};
        double towards[3], length = 0.0;
        for (int i = 0; i < 3; ++i) {
            towards[i] = grey[i] - fill[i];
            length += towards[i] * towards[i];
        }
        double contrast = 0.0;
        for (const std::vector<int>& p : inside) {
            double t = 0.0;
            for (int i = 0; i < 3; ++i) t += (p[i] - fill[i]) * towards[i];
            t = length > 0.0 ? t / length : 0.0;
            if (t < 0.3 || t > 1.05) continue;
            bool onTheWay = true;
            for (int i = 0; i < 3; ++i) onTheWay = onTheWay && std::fabs(p[i] - (fill[i] + t * towards[i])) <= 10.0;
            if (onTheWay) contrast = std::max(contrast, std::fabs(luminance(p) - luminance(fill)));
        }
        return contrast;
    };
    ASSERT_LE(bar->heroesTab->Right(), SIDE) << "the HEROES tab lies within the window";
    render();
    EXPECT_GE(captionContrast(bar->heroesTab), 30.0) << "HEROES, not selected";

    click(bar->heroesTab);
    render();
    EXPECT_GE(captionContrast(bar->createTab), 30.0) << "CREATE, not selected";
}

} // namespace MainMenuGLTest
