// The loading panel headless on the recording renderer, over a window that only holds the
// settings: the launch button's reveal on the manual clock, "autolaunch", hiding, and the level
// pictures it will and will not name.
#include "MenuFixture.h"

#include "client/GameWindow.h"
#include "panels/LoadingPanel.h"
#include "util/Configuration.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <eng/Logger>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <string>

namespace LoadingPanelTest {

using namespace GameClient;

// The settings and the task queues of a window, nothing else.
class SettingsWindow : public GameWindow {
public:
    explicit SettingsWindow(const GameWindowServices& services) : GameWindow(nullptr, services) {}
    // The desktop has the same 1280 by 720 size that the fixture gives the canvas.
    int getDesktopWidth() override { return 1280; }
    int getDesktopHeight() override { return 720; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}
};

// Counts events instead of setting flags, so a test can tell an event fired once from one fired
// twice. It derives from Gwen's Handler because AddVoid binds member functions of such objects.
struct PanelRecorder : public Gwen::Event::Handler {
    void loaded() { ++loads; }
    void continued() { ++continues; }
    void hidden() { ++hides; }
    int loads = 0;
    int continues = 0;
    int hides = 0;
};

class LoadingPanelTest : public menutest::MenuTest {
protected:
    LoadingPanelTest() {
        canvas->SetSize(1280, 720);
        GameWindowServices services;
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        // No property is set here, so a test that leaves "autolaunch" alone runs with it unset and
        // expects "LAUNCH".
        services.configuration = new Configuration(Ice::createProperties());
        window = new SettingsWindow(services);
        panel = new LoadingPanel(menuSkin.get(), *window, canvas);
        panel->onLoaded.AddVoid(&recorder, &PanelRecorder::loaded);
        panel->onContinue.AddVoid(&recorder, &PanelRecorder::continued);
        panel->onHidden.AddVoid(&recorder, &PanelRecorder::hidden);
    }
    void setAutolaunch(const char* value) {
        window->getConfiguration()->getProperties()->setProperty("autolaunch", value);
    }
    // The clock moves before the frame runs, so that frame sees the new time; tick(0.0) runs a
    // frame with no time passing.
    void tick(double seconds) {
        advance(seconds);
        frame();
    }

    testsupport::TempDir dir;
    // Members initialise in declaration order, so this must stay below dir, whose path it reads.
    // Both are ready before the constructor body builds the Configuration.
    testsupport::ScopedEnv home{"LOCALAPPDATA", dir.path()};
    eng::Handle<SettingsWindow> window;
    LoadingPanel* panel;
    PanelRecorder recorder;
};

TEST_F(LoadingPanelTest, TheLaunchButtonSlidesUpInHalfASecondThenIsEnabledAndPulses) {
    panel->Show();
    tick(0.0);
    SpecialButton* button = panel->getLaunchButton();
    EXPECT_EQ("LAUNCH", button->GetText());
    EXPECT_EQ(720, button->Y()) << "below the screen's edge";
    EXPECT_TRUE(button->IsDisabled());
    // The loaded count is checked before the next tick, so the event has to fire inside this call
    // and not on a later frame.
    panel->loadingComplete();
    EXPECT_EQ(1, recorder.loads);
    tick(0.25);
    // At rest the button leaves 10 pixels beneath it: a height of 50 would put its top at 720 - 60
    // = 660.
    const int top = 720 - (button->Height() + 10);
    // A quarter second is half the slide, so half the distance is covered. The division is
    // integral: a height of 45 gives a travel of 55, half of it 27, and a Y of 693.
    EXPECT_EQ(720 - (button->Height() + 10) / 2, button->Y());
    EXPECT_TRUE(button->IsDisabled());
    tick(0.25);
    EXPECT_EQ(top, button->Y());
    EXPECT_FALSE(button->IsDisabled());
    EXPECT_TRUE(button->isPulsing());

    // The player's press hides the panel, then the hub hears continue.
    button->OnPress();
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(1, recorder.continues);
    EXPECT_EQ(1, recorder.hides);
    panel->Hide();
    EXPECT_EQ(1, recorder.hides) << "hiding twice fires once";
}

TEST_F(LoadingPanelTest, WithAutolaunchTheButtonSaysSo) {
    // "2" shows that the setting is not compared with 1 alone, and "0" after "1" shows that the
    // text changes back on the next Show.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"1", "AUTOLAUNCH"}, {"0", "LAUNCH"}, {"2", "AUTOLAUNCH"}};
    for (const auto& c : cases) {
        setAutolaunch(c.value);
        panel->Show();
        EXPECT_EQ(c.text, panel->getLaunchButton()->GetText()) << c.value;
        panel->Hide();
    }
}

TEST_F(LoadingPanelTest, OnlyASafeLevelIdNamesAPictureUnderLevels) {
    // The one picture registered here, so "swamp" is an acceptable id with nothing to show:
    // hidden, but without a warning.
    renderer.textures["levels/field.png"] = Gwen::Point(128, 96);
    panel->Show();
    testsupport::ScopedLogLevel open("com.corvane.client.panels.LoadingPanel", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const struct {
        const char* id;
        bool shown;
        bool warned;
    } cases[] = {{"field", true, false},       {"../field", false, true}, {"a/field", false, true},
                 {"field\\x", false, true},    {"fi..eld", false, true},  {"swamp", false, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        // Drops the previous case's messages, or a refusal there would count as a warning here.
        capture.clear();
        panel->setTexture(c.id);
        EXPECT_EQ(c.shown, panel->getLevelImage()->IsVisible()) << c.id;
        EXPECT_EQ(c.warned, capture.contains("Refusing level picture")) << c.id;
        EXPECT_TRUE(panel->getLevelTitle()->IsVisible()) << c.id;
    }
    panel->setTexture("field");
    EXPECT_EQ("levels/field.png", panel->getLevelImage()->GetImageName());
}

} // namespace LoadingPanelTest
