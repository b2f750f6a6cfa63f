// The hub's first screens on GL (Mesa under a virtual display) with the menu scene as the program
// has it: the intro's timing against the preload, and a real SDL key press that reaches the
// intro's skip trigger through the scene's logical input layer; the intro then gives way to the
// login screen (no story without the client's definitions). One manual clock drives the intro.
#include "client/GWENScene.h"
#include "client/uires/UIResources.h"
#include "panels/IntroMenu.h"
#include "panels/LoginDialog.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "ui/TextureAtlas.h"

#include "client/client/GuiFixture.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Input.h>

#include <eng/Clock>
#include <eng/LogicalLayer>

#include <Ice/Properties.h>

#include <SDL.h>

#include <gtest/gtest.h>

namespace MenuFlowGLTest {

using namespace GameClient;

class MenuFlowGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Gwen::Input::ResetState();
        UIResources::styles = Ice::createProperties();
        UIResources::uiScale = 1.0f;
        clock = new eng::ManualClock();
        setUpdaterClock(clock);
        scene = new GWENScene(nullptr, *window);
        hub = new MenuPanel(*scene, nullptr, *window);
        // The first poll initialises the device wrappers.
        scene->update(0.0f, 0.016f);
    }
    void TearDown() override {
        if (scope) {
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
            hub = nullptr;
            scene = nullptr;
            setUpdaterClock(eng::Handle<eng::Clock>());
            UIResources::styles = nullptr;
        }
        GuiGLTest::TearDown();
    }

    // One frame of the given length: the scene's step (hub, input triggers, task queues), then the
    // canvas's (animations, deletions, layout).
    void frame(double seconds) {
        clock->advance(IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6)));
        window->input.flush();
        scene->update(0.0f, static_cast<float>(seconds));
        window->getCanvas()->DoThink();
    }
    // Frames of a quarter second until the intro's clock has reached `seconds`.
    void runIntroUntil(float seconds) {
        while (hub->getIntroMenu() && hub->getIntroMenu()->getElapsed() < seconds) frame(0.25);
    }
    void key(SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        window->input.handleEvent(event);
    }
    bool loginShows() const {
        return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() && !hub->getIntroMenu();
    }

    eng::Handle<eng::ManualClock> clock;
    eng::Handle<GWENScene> scene;
    eng::Handle<MenuPanel> hub;
};

TEST_F(MenuFlowGLTest, TheIntroEndsEightSecondsInOrOneSecondAfterALatePreload) {
    const struct {
        float preloadAt;
        float endsAt;
    } cases[] = {{2.0f, 8.0f}, {10.0f, 11.0f}};
    for (const auto& c : cases) {
        hub->showIntro();
        IntroMenu* intro = hub->getIntroMenu();
        ASSERT_TRUE(intro);
        runIntroUntil(c.preloadAt);
        // The "Loading" line shows while the preload runs.
        EXPECT_TRUE(intro->getLoadingLabel()->IsVisible()) << c.preloadAt;
        hub->preloadComplete();
        EXPECT_FALSE(intro->getLoadingLabel()->IsVisible());
        EXPECT_EQ(c.endsAt, intro->getEndTime());
        runIntroUntil(c.endsAt);
        EXPECT_EQ(intro, hub->getIntroMenu()) << "still on screen at " << c.endsAt;
        // Fading out over the last second: nearly transparent just before the end.
        EXPECT_LT(intro->getLogo()->GetDrawColor().a, 10);
        frame(0.25);
        frame(0.25);
        EXPECT_TRUE(loginShows()) << c.preloadAt;
        // The next intro starts from a fresh hub state.
        hub->setCurrentPanel(static_cast<Gwen::Controls::Base*>(nullptr));
        window->getCanvas()->DoThink();
    }
}

TEST_F(MenuFlowGLTest, AKeyBeforeThePreloadDoesNothingAfterItTheIntroEndsAtOnce) {
    hub->showIntro();
    runIntroUntil(1.5f);
    key(SDL_SCANCODE_SPACE, true);
    frame(0.25);
    key(SDL_SCANCODE_SPACE, false);
    frame(0.25);
    EXPECT_TRUE(hub->getIntroMenu());
    EXPECT_FALSE(hub->getLoginDialog());

    hub->preloadComplete();
    frame(0.25);
    EXPECT_TRUE(hub->getIntroMenu());
    key(SDL_SCANCODE_Q, true);
    frame(0.25);
    EXPECT_TRUE(loginShows());
    key(SDL_SCANCODE_Q, false);
    frame(0.25);
    EXPECT_TRUE(loginShows());
}

TEST_F(MenuFlowGLTest, TheLoadingDotsCycleAQuarterSecondAStepAndThePreloadStartsOnce) {
    struct Recorder : Gwen::Event::Handler {
        void preload() { ++count; }
        int count = 0;
    } recorder;
    hub->showIntro();
    IntroMenu* intro = hub->getIntroMenu();
    intro->onPreload.AddVoid(&recorder, &Recorder::preload);
    std::vector<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        frame(0.1);
        const std::string text = intro->getLoadingLabel()->GetText();
        if (intro->getLoadingLabel()->IsVisible() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    }
    EXPECT_EQ(1, recorder.count);
    const std::vector<std::string> expected = {"Loading",         "Loading . ",   "Loading . . ", "Loading . . . ",
                                               "Loading . . ",    "Loading . ",   "Loading ",     "Loading . "};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(seen.begin(), seen.begin() + expected.size()));
}

TEST_F(MenuFlowGLTest, HidingTheIntroTwiceFiresOnHiddenOnceAndTakesTheTriggerAway) {
    struct Recorder : Gwen::Event::Handler {
        void hidden() { ++count; }
        int count = 0;
    } recorder;
    hub->showIntro();
    IntroMenu* intro = hub->getIntroMenu();
    intro->onHidden.AddVoid(&recorder, &Recorder::hidden);
    hub->preloadComplete();
    const size_t withTrigger = scene->getInputLayer()->getTriggers().size();
    intro->Hide();
    intro->Hide();
    EXPECT_EQ(1, recorder.count);
    EXPECT_EQ(withTrigger - 1, scene->getInputLayer()->getTriggers().size());
}

} // namespace MenuFlowGLTest
