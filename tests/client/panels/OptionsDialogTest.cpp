// The options dialog on GL (Mesa under a virtual display), driven as a player drives it: SDL
// events into the window's input adapter, the GUI scene's triggers, the canvas's frame step.
// Settings are read from and written to "tqv.properties" in a temporary LOCALAPPDATA; sound goes
// through OpenAL Soft's null driver; the gamepad is a virtual SDL game controller.
#include "client/client/GuiFixture.h"
#include "client/client/SessionFixture.h"

#include "cgo/CreditsCGO.h"
#include "client/GWENScene.h"
#include "client/NetworkStats.h"
#include "client/PlayerInput.h"
#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "platform/PlatformService.h"
#include "client/uires/SoundHorizontalSlider.h"
#include "client/uires/UIResources.h"
#include "lua/ScriptingManager.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/MessageDialog.h"
#include "panels/OptionsDialog.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/GameTask.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>

#include <eng/BuiltInMaterials>
#include <eng/Clock>
#include <eng/GamepadState>
#include <eng/InputWrappers>
#include <eng/Key>
#include <eng/Logger>

#include <Ice/Properties.h>

#include "support/CaptureAppender.h"

#include <SDL2/SDL.h>

#include <fstream>
#include <sstream>

namespace OptionsDialogTest {

using namespace GameClient;

// The hub as far as the options use it: its canvas and its message dialog.
class TestHub : public MenuPanel {
public:
    // The skin goes into the member inherited from MenuPanel. The canvas is borrowed and belongs
    // to the window.
    TestHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }

private:
    Gwen::Controls::Canvas* canvas;
};

// The platform-neutral window with the desktop window's gamepad query, the display modes a test
// gives, and the hub and credits the client would give.
class OptionsWindow : public guitest::GuiWindow {
public:
    OptionsWindow(const GameWindowServices& services, int w, int h) : GuiWindow(services, w, h) {}
    // Asks the input adapter, whose view of the pad is refreshed by pollGamepad() in the fixture's
    // frame().
    bool isGamepadConnected() override { return input.isGamepadConnected(); }
    MenuPanel* getMenuHub() const override { return hub; }
    eng::Handle<CreditsCGO> getCredits() const override { return credits; }
    void setDisplayModes(const std::vector<std::pair<int32_t, int32_t> >& modes) { displayModes = modes; }

    // Not owned: the fixture's handle keeps the hub alive. Null until start() has built it,
    // because the hub needs the canvas of this very window.
    MenuPanel* hub = nullptr;
    // Empty unless a test loads the credits and puts them here.
    eng::Handle<CreditsCGO> credits;
};

// A scene that records what the video page asks of it.
class RecordingScene : public eng::Scene {
public:
    bool render(eng::Renderer&) override { return true; }
    void update(float, float) override {}
    // Notes the size as text, such as "1024x768", so that a test can compare both the number of
    // calls and their arguments.
    void reconfigure(int width, int height) override { calls.push_back(std::to_string(width) + "x" + std::to_string(height)); }
    std::vector<std::string> calls;
};

// Counts how the dialog was closed. It derives from Gwen's event handler because AddVoid takes
// member functions of such a class.
struct CloseRecorder : public Gwen::Event::Handler {
    void applied() { ++applies; }
    void reverted() { ++reverts; }
    int applies = 0;
    int reverts = 0;
};

// A test calls start() to build the window and the dialog over given settings, then show(), then
// acts through click(), key(), drag() or choose(), which run frames themselves. Results are read
// from the controls, from closes and, with stored(), from the settings file.
class OptionsDialogTest : public guitest::GuiGLTest {
protected:
    static const int WIDTH = 1024;
    static const int HEIGHT = 768;

    void SetUp() override {
        GuiGLTest::SetUp();
        // A skip or a fatal failure in the base's SetUp does not stop this function by itself, so
        // it has to leave before it touches what the base did not prepare.
        if (IsSkipped() || HasFatalFailure()) return;
        Gwen::Input::ResetState();
        // Gwen's input state and the UI styles are global, so whatever an earlier test left there
        // is replaced.
        UIResources::styles = Ice::createProperties();
        UIResources::uiScale = 1.0f;
        clock = new eng::ManualClock;
        setUpdaterClock(clock);
        // The video page previews gamma by writing to these globals. They are saved here and put
        // back in TearDown().
        gammaWas = eng::gamma;
        gammaEnabledWas = eng::gammaEnabled;
    }

    void TearDown() override {
        // The window is null when a test was skipped or did not call start(). Deleting a control
        // takes it off the canvas's list, so the loop ends; the dialog and the cover go this way,
        // while the window and its skin still exist.
        if (window) {
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
            // The scene was built on the window, so it is released before the base's TearDown
            // runs.
            scene = nullptr;
        }
        hub = nullptr;
        // The updaters must not keep using this test's clock, which stands still between frames.
        setUpdaterClock(eng::Handle<eng::Clock>());
        UIResources::styles = nullptr;
        eng::gamma = gammaWas;
        eng::gammaEnabled = gammaEnabledWas;
        GuiGLTest::TearDown();
    }

    // A window of 1024 x 768 over the stored settings `stored` (the file's text), with its menu
    // scene, a hub and the dialog (over `cover` when given).
    void start(const std::string& stored, bool withCover = false,
               const std::vector<std::pair<int32_t, int32_t> >& modes = {{1024, 768}, {1280, 720}, {1920, 1080}}) {
        // The file is written before anything else is built, so that the configuration, the window
        // and the dialog find these settings.
        dir.write(FILE, stored);
        GameWindowServices services;
        // The same object goes to the window and stays with the fixture, where tests read back
        // what the dialog set.
        services.configuration = configuration = new Configuration(Ice::createProperties());
        // The same window is held twice: options with its own type for the test's additions,
        // window with the type the base fixture uses.
        options = new OptionsWindow(services, WIDTH, HEIGHT);
        options->setDisplayModes(modes);
        window = options;
        window->createGui();
        scene = new GWENScene(nullptr, *window);
        scene->update(0.0f, 0.016f); // the first poll initialises the device wrappers
        // Comes after createGui(), which makes the skin and the canvas handed over here.
        hub = new TestHub(window->getMenuSkin(), window->getCanvas());
        options->hub = hub.get();
        if (withCover) {
            cover = new Gwen::Controls::Base(window->getCanvas(), "GameMenu");
            // Centred in the window, 1024 - 2 * 100 by 768 - 2 * 50. Being away from the corner,
            // it lets a test tell the cover's place from the canvas's.
            cover->SetBounds(100, 50, 824, 668);
        }
        // With a null cover this is the front-end dialog, and with a cover it is the game menu's.
        // The two differ in place and in how they treat Escape. The canvas owns the dialog, so the
        // pointer is valid until the canvas's children are deleted.
        dialog = new OptionsDialog(window->getMenuSkin(), window.get(), window->getCanvas(), cover);
        dialog->onApply.AddVoid(&closes, &CloseRecorder::applied);
        dialog->onRevert.AddVoid(&closes, &CloseRecorder::reverted);
    }

    // The frames after Show() let the layout settle, since the helpers compute click positions
    // from where the controls are.
    void show() {
        dialog->Show();
        frame();
        frame();
    }

    // One frame as the window runs it: the pad polled, the GUI scene's step (hub, input triggers,
    // task queues), the canvas's frame step and drawing; the updaters' clock a sixtieth further.
    void frame() {
        // The updaters read this clock, while the scene gets its step as an argument below. Both
        // must advance by the same sixtieth, or animations and input would drift apart.
        clock->advance(IceUtil::Time::microSeconds(16667));
        window->input.flush();
        // The pad is polled before the scene's step, so that the triggers see a button in the same
        // frame in which it was pressed.
        window->input.pollGamepad();
        scene->update(0.0f, 1.0f / 60.0f);
        scope->camera->apply(ownRenderer);
        // The canvas is drawn through the fixture's own renderer, on which the line above has just
        // set the camera.
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas();
    }

    void send(SDL_Event event) { window->input.handleEvent(event); }
    // Sends one mouse event and remembers the left button in leftDown. SDL motion events carry the
    // buttons held, so a motion between press and release has to say that the left one is down, as
    // it would in a real drag.
    void mouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = leftDown ? SDL_BUTTON_LMASK : 0;
        } else {
            // True for a press and false for a release, the two types used here besides motion.
            leftDown = type == SDL_MOUSEBUTTONDOWN;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
        }
        send(event);
    }
    // The middle of the control in canvas coordinates, which are those of the mouse events
    // whatever the control's parents are.
    Gwen::Point centre(Gwen::Controls::Base* control) {
        return control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
    }
    // Moves, presses and releases with a frame after each event, so hovering, pressing and
    // releasing are handled one after another. A click therefore takes three frames, which matters
    // to tests that count time.
    void clickAt(const Gwen::Point& at) {
        mouse(SDL_MOUSEMOTION, at.x, at.y);
        frame();
        mouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
        frame();
        mouse(SDL_MOUSEBUTTONUP, at.x, at.y);
        frame();
    }
    void click(Gwen::Controls::Base* control) {
        // A hidden control is not clicked. The assertion returns from this helper alone, and the
        // calling test goes on with a recorded failure.
        ASSERT_TRUE(control->IsVisible());
        clickAt(centre(control));
    }
    // Opens the drop-down list and clicks the item with the text.
    void choose(OptionsComboBox* combo, const std::string& text) {
        click(combo);
        for (Gwen::Controls::Base* child : combo->GetMenu()->GetChildren()) {
            // The cast gives null for a child that is not a menu item, and such children are
            // passed over.
            Gwen::Controls::MenuItem* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child);
            // The text must match exactly and the first match wins. The click on the item also
            // ends the search.
            if (item && item->GetText() == text) return click(item);
        }
        // Reached when no item matched. The failure is recorded, nothing is chosen, and the test
        // continues.
        ADD_FAILURE() << "no item " << text;
    }
    // A key as the keyboard sends it: the press, the character it types (0: none), the release.
    void key(SDL_Scancode code, char typed = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        // Just the scancode is filled in. The rest of the key symbol stays zero.
        event.key.keysym.scancode = code;
        send(event);
        // The character comes between press and release, as SDL delivers it. A key binder thus
        // gets both the key and the text, and has to bind once.
        if (typed) {
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            // The event was zeroed, so the byte after this one ends the string.
            text.text.text[0] = typed;
            send(text);
        }
        frame();
        // The same event serves for the release: press and release share SDL's keyboard structure,
        // so the scancode is still in place.
        event.type = SDL_KEYUP;
        send(event);
        frame();
    }
    // Drags the slider's handle to the fraction of its track.
    void drag(SoundHorizontalSlider* slider, float fraction) {
        Gwen::Controls::Base* handle = slider->GetBar();
        const Gwen::Point from = centre(handle);
        const Gwen::Point origin = slider->LocalPosToCanvas(Gwen::Point(0, 0));
        // The handle's centre can travel the slider's width less the handle's. For a slider 200
        // wide with a handle of 20, fraction 0 gives origin + 10 and fraction 1 gives origin + 10
        // + 180, where the handle touches the right end.
        const int x = origin.x + handle->Width() / 2 + static_cast<int>(fraction * (slider->Width() - handle->Width()));
        mouse(SDL_MOUSEMOTION, from.x, from.y);
        frame();
        mouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
        frame();
        // Sent while leftDown is true, so it counts as a drag and not as hovering.
        mouse(SDL_MOUSEMOTION, x, from.y);
        frame();
        mouse(SDL_MOUSEBUTTONUP, x, from.y);
        frame();
    }

    // Reads the file afresh at each call, so it shows what has really been written. A file that
    // cannot be opened gives an empty text.
    std::string stored() const {
        std::ifstream in(dir.path() + "/" + FILE);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines that begin with the prefix, in file order. The "=" belongs in the prefix for a
    // single key: "gamma=" leaves out "gammaCorrected=1", while "bind." gathers a whole group.
    std::vector<std::string> storedLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::istringstream in(stored());
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        return lines;
    }
    static std::string tooltipOf(Gwen::Controls::Base* control) {
        Gwen::Controls::Label* tip = dynamic_cast<Gwen::Controls::Label*>(control->GetToolTip());
        return tip ? tip->GetText() : std::string("<none>");
    }

    static constexpr const char* FILE = "Brindlemoor/Thornquill/tqv.properties";

    // Every show lists the sound devices: OpenAL Soft without a sound card.
    testsupport::ScopedEnv drivers{"ALSOFT_DRIVERS", "null"};

    eng::Handle<eng::ManualClock> clock;
    eng::Handle<Configuration> configuration;
    eng::Handle<OptionsWindow> options;
    eng::Handle<GWENScene> scene;
    eng::Handle<TestHub> hub;
    // Owned by the canvas, like the dialog. Null unless start() was asked for a cover.
    Gwen::Controls::Base* cover = nullptr;
    OptionsDialog* dialog = nullptr;
    CloseRecorder closes;
    bool leftDown = false;
    float gammaWas = 1.0f;
    bool gammaEnabledWas = false;
};

// The dialog

TEST_F(OptionsDialogTest, TheHubsDialogOpensOnVideoWithFourTabsInFivePlacesAndIgnoresEscape) {
    start("");
    show();
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_TRUE(dialog->videoTab->GetToggleState());
    EXPECT_TRUE(dialog->videoPage->IsVisible());
    EXPECT_FALSE(dialog->gamepadTab->IsVisible()) << "no gamepad is connected";

    // Video, Audio, Controls and About in the first four places; the row keeps five places.
    const int t = dialog->videoTab->Width();
    const int x = dialog->videoTab->X();
    // The gap in pixels between neighbouring tabs. A place and its gap make one step of t + g.
    const int g = 7;
    EXPECT_EQ(x + (t + g), dialog->audioTab->X());
    EXPECT_EQ(x + 2 * (t + g), dialog->controlsTab->X());
    // About moves up into the fourth place because the gamepad tab is hidden.
    EXPECT_EQ(x + 3 * (t + g), dialog->aboutTab->X());
    // The cancel button ends where the fifth place ends, though that place is empty. With tabs 100
    // wide this is x + 500 + 28.
    EXPECT_EQ(x + 5 * t + 4 * g, dialog->cancelButton->X() + dialog->cancelButton->Width());
    EXPECT_EQ(dialog->videoPage->GetBounds(), dialog->audioPage->GetBounds());
    EXPECT_EQ(x, dialog->videoPage->X());

    click(dialog->aboutTab);
    EXPECT_TRUE(dialog->creditsPage->IsVisible());
    EXPECT_FALSE(dialog->videoPage->IsVisible());
    EXPECT_TRUE(dialog->aboutTab->GetToggleState());

    key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(dialog->IsVisible()) << "the front-end dialog ignores Escape";
    EXPECT_EQ(0, closes.reverts);

    click(dialog->okButton);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(1, closes.applies);
    // The dialog was closed on About, so this show proves that the page is chosen anew and not
    // remembered.
    show();
    EXPECT_TRUE(dialog->videoPage->IsVisible()) << "every show starts on Video";
    EXPECT_FALSE(dialog->creditsPage->IsVisible());
}

TEST_F(OptionsDialogTest, OverTheGameMenusCoverAreaEscapeCancels) {
    start("", true);
    show();
    ASSERT_TRUE(dialog->IsVisible());
    // Compared in canvas coordinates, because the dialog and the cover have different parents.
    EXPECT_EQ(cover->LocalPosToCanvas(Gwen::Point(0, 0)), dialog->LocalPosToCanvas(Gwen::Point(0, 0)));
    EXPECT_EQ(cover->GetSize(), dialog->GetSize());
    EXPECT_NE(window->getCanvas(), dialog->GetParent()) << "shown in a modal cover";

    // Escape while a key binder waits: the press reaches the dialog, which cancels as a whole.
    click(dialog->controlsTab);
    KeyBindingButton* dash = dialog->controlsPage->bindings[PlayerAction::DASH];
    click(dash);
    ASSERT_TRUE(dash->GetToggleState());
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(1, closes.reverts) << "press and release cancel once";
    // The binder was waiting when Escape came, and the key it was to replace is unchanged.
    EXPECT_EQ(eng::KEY_SPACE, dash->key);
    EXPECT_EQ(0, closes.applies);
    // The parent is checked after one more frame, which gives the modal cover time to go.
    frame();
    EXPECT_EQ(window->getCanvas(), dialog->GetParent()) << "the modal cover is gone";
    show();
    EXPECT_TRUE(dialog->IsVisible()) << "the game menu keeps its dialog and shows it again";
}

TEST_F(OptionsDialogTest, CancelAfterDraggingGammaRestoresItAndOkWritesGammaAndEveryBinding) {
    start("gamma=1.0\n");
    show();
    // Taken after the dialog is shown, so that the comparison after Cancel covers just what
    // dragging and cancelling did.
    const std::string before = stored();
    SoundHorizontalSlider* slider = dialog->videoPage->gammaSlider;
    // The slider runs against gamma, which is 1.5 less the slider's value: 0.5 gives 1.0, the
    // right end gives 0.5 and the left end 1.5.
    EXPECT_NEAR(0.5f, slider->GetFloatValue(), 1e-4f);
    drag(slider, 1.0f);
    // The tolerance allows for the mouse moving in whole pixels.
    EXPECT_NEAR(1.0f, slider->GetFloatValue(), 0.02f);
    EXPECT_NEAR(0.5f, eng::gamma, 0.02f) << "gamma is previewed while dragging";

    click(dialog->cancelButton);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, eng::gamma) << "the live gamma is restored";
    EXPECT_EQ(before, stored());

    show();
    drag(slider, 0.0f);
    click(dialog->okButton);
    EXPECT_EQ((std::vector<std::string>{"gamma=1.5000"}), storedLines("gamma="));
    // The stored text held nothing but gamma, so these lines come from Ok, which writes the
    // bindings even when none was changed.
    EXPECT_EQ(16u, storedLines("bind.").size()) << stored();
    EXPECT_EQ(12u, storedLines("controller.").size()) << "gamepad bindings are stored without a gamepad too";
}

// The video page

TEST_F(OptionsDialogTest, ResolutionsFollowTheAspectRatioTheDisplayModeAndTheDisplaysModes) {
    // A case gives the display's modes, the two choices made in the dialog, the resolutions
    // expected in order, and whether "Other" is among the aspect ratios.
    struct Case {
        std::vector<std::pair<int32_t, int32_t> > modes;
        const char* mode;
        const char* aspect;
        std::vector<std::string> listed;
        bool other;
    } cases[] = {
        {{{1024, 768}, {1280, 720}, {1920, 1080}}, "Window", "4:3",
         {"1024x768", "1152x864", "1280x960", "1400x1050"}, false},
        // 768 x 1.7777778 truncates to 1365: the standard 1366 x 768 is never listed for a window.
        {{{1024, 768}, {1280, 720}, {1920, 1080}}, "Window", "16:9", {"1280x720", "1600x900", "1920x1080"}, false},
        {{{1024, 768}, {1280, 720}, {1920, 1080}}, "Window", "16:10", {"1280x800", "1440x900", "1680x1050"}, false},
        // Full screen lists the display's own modes of the ratio.
        {{{1024, 768}, {1280, 720}, {1920, 1080}}, "Fullscreen", "16:9", {"1280x720", "1920x1080"}, false},
        // A display mode of no standard ratio is offered under "Other".
        {{{1024, 768}, {1366, 768}}, "Window", "Other", {"1366x768"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.aspect);
        // Each round builds a new window. The controls of the previous one are deleted at the end
        // of its round, because TearDown() clears just the window that is current then.
        start("displaymode=WINDOWED\n", false, c.modes);
        show();
        VideoOptionsPage* video = dialog->videoPage;
        // Read before anything is chosen: whether "Other" is offered depends on the display's
        // modes, not on the choices below.
        const std::vector<std::string> aspects = video->aspectRatioBox->itemTexts();
        EXPECT_EQ(c.other, std::find(aspects.begin(), aspects.end(), "Other") != aspects.end());
        // The resolution list depends on both boxes, so it is read after the second choice.
        choose(video->displayModeBox, c.mode);
        choose(video->aspectRatioBox, c.aspect);
        EXPECT_EQ(c.listed, video->resolutionBox->itemTexts());
        // After the choices the first resolution of the new list is the one selected.
        EXPECT_EQ(c.listed.front(), video->resolutionBox->selectedText());
        while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
    }
}

TEST_F(OptionsDialogTest, AWindowResizedFromOutsideShowsAndKeepsTheStoredSize) {
    // A 5:4 desktop, whose window manager made the 1024 x 768 window fill it.
    start("displaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\naspectratio=4:3\n", false,
          {{1024, 768}, {1280, 1024}});
    // Changes the window's size behind the dialog's back: 1280 x 1024 is 5:4, while the stored
    // settings say 4:3.
    window->resizeDrawable(1280, 1024);
    // If the resize had no effect, the checks below would pass without testing anything.
    ASSERT_EQ(1280, window->getWidth());
    show();
    VideoOptionsPage* video = dialog->videoPage;
    EXPECT_EQ("4:3", video->aspectRatioBox->selectedText());
    EXPECT_EQ("1024x768", video->resolutionBox->selectedText());
    click(dialog->okButton);
    // There may be no message dialog at all, or a hidden one. Either way no message is on screen.
    EXPECT_FALSE(hub->getMessageDialog() && hub->getMessageDialog()->IsVisible()) << "nothing to restart for";
    // Ok writes the size the page shows, not the one the window happens to have, so the outside
    // resize does not reach the settings.
    EXPECT_EQ((std::vector<std::string>{"screenwidth=1024"}), storedLines("screenwidth="));
    EXPECT_EQ((std::vector<std::string>{"screenheight=768"}), storedLines("screenheight="));
}

TEST_F(OptionsDialogTest, VsyncAsksForARestartWhileBloomAloneRebuildsTheScenesRendering) {
    // The size, ratio and mode are stored to match the window, so the box clicked below is the one
    // difference Ok finds.
    start("displaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\naspectratio=4:3\n");
    eng::Handle<RecordingScene> recording = new RecordingScene;
    // The window's scene is what the page asks to reconfigure. The fixture's own GUI scene still
    // drives the frames.
    window->setScene(recording.get());
    show();
    // The dialog draws through the canvas; the recording scene only hears the page.
    click(dialog->videoPage->bloomBox);
    ASSERT_TRUE(dialog->videoPage->bloomBox->GetToggleState());
    click(dialog->okButton);
    // One call with the unchanged window size: the scene rebuilds its rendering for bloom although
    // nothing was resized.
    EXPECT_EQ((std::vector<std::string>{"1024x768"}), recording->calls);
    EXPECT_FALSE(hub->getMessageDialog() && hub->getMessageDialog()->IsVisible()) << "bloom needs no restart";
    EXPECT_EQ((std::vector<std::string>{"bloom=1"}), storedLines("bloom="));
    EXPECT_FALSE(dialog->displaySettingsChanged()) << "cleared once Ok has been handled";

    show();
    click(dialog->videoPage->vsyncBox);
    click(dialog->okButton);
    // Vsync also reconfigures the scene, on top of asking for a restart, which makes the second
    // call.
    EXPECT_EQ(2u, recording->calls.size());
    ASSERT_TRUE(hub->getMessageDialog());
    EXPECT_TRUE(hub->getMessageDialog()->IsVisible());
    EXPECT_EQ("RESTART REQUIRED", hub->getMessageDialog()->titleLabel->GetText());
    // Nothing about vsync was stored and one click turned it off, so it was on by default.
    EXPECT_EQ((std::vector<std::string>{"vsync=0"}), storedLines("vsync="));
}

TEST_F(OptionsDialogTest, AStoredGammaOfTwoPutsTheSliderAtZero) {
    start("gamma=2.0\ngammaCorrected=1\n");
    show();
    // 1.5 - 2.0 would be -0.5, below the slider's range, so the slider stops at 0. The live gamma
    // follows the slider and becomes 1.5, not the stored 2.0.
    EXPECT_FLOAT_EQ(0.0f, dialog->videoPage->gammaSlider->GetFloatValue());
    // The tooltip shows the slider's value and not the gamma it stands for.
    EXPECT_EQ("Gamma 0.00", tooltipOf(dialog->videoPage->gammaSlider->GetBar()));
    EXPECT_FLOAT_EQ(1.5f, eng::gamma);
    EXPECT_TRUE(eng::gammaEnabled) << "the correction flag follows the stored box";
}

// The audio page

TEST_F(OptionsDialogTest, TheAudioPageShowsVolumesAndListsOpenALsDevices) {
    // The stored device is one the null driver does not list, so showing the page has to fall back
    // to the default.
    start("audio.device=Gone Device\naudio.music.gain=0.25\n");
    show();
    click(dialog->audioTab);
    AudioOptionsPage* audio = dialog->audioPage;
    EXPECT_FLOAT_EQ(0.25f, audio->musicSlider->GetFloatValue());

    audio->masterSlider->SetFloatValue(0.456f);
    // The percentage is cut off and not rounded: 45.6 gives 45.
    EXPECT_EQ("Volume 45%", tooltipOf(audio->masterSlider->GetBar()));

    const std::vector<std::string> devices = audio->deviceBox->itemTexts();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ("Default Device", devices.front());
    EXPECT_EQ("Default Device", audio->deviceBox->selectedText());
    // The default device is stored as an empty name, while the list shows it as "Default Device".
    EXPECT_EQ("", configuration->getAudioDevice()) << "a stored device no longer listed is reset";
    EXPECT_FALSE(audio->deviceBox->IsDisabled()) << "not in a level";
}

TEST_F(OptionsDialogTest, ADeviceNameWithALineBreakLeavesTheDefaultDeviceWithAWarning) {
    start("");
    show();
    click(dialog->audioTab);
    // Lets warnings of this logger through whatever level the test run uses. Both helpers end with
    // the test.
    testsupport::ScopedLogLevel level("com.corvane.client.panels.OptionsDialog", eng::LEVEL_WARN);
    testsupport::CaptureAppender warnings;
    AudioOptionsPage* audio = dialog->audioPage;
    // As if the library listed such a device.
    audio->deviceBox->AddItem("Bad\nDevice", "");
    choose(audio->deviceBox, "Bad\nDevice");
    // The choice is undone in the box as well as kept out of the configuration. The settings file
    // holds one setting per line, so a name with a line break would not fit into it.
    EXPECT_EQ("Default Device", audio->deviceBox->selectedText());
    EXPECT_EQ("", configuration->getAudioDevice());
    EXPECT_EQ(1u, warnings.count("line break"));
}

// The voice chat of an online login on the local platform service.
class VoiceHost : public SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

TEST_F(OptionsDialogTest, PushToTalkOffAndOkStartsVoiceRecording) {
    Platform::Service service;
    Platform::Settings settings;
    // The service keeps its files below the test's temporary folder.
    settings.folder = dir.path() + "/player";
    service.start(settings);
    VoiceHost host;
    const char* argv[] = {"thornquill"};
    // The host and the service are passed by reference and declared earlier, so they outlive this
    // object.
    SteamWorks steam(host, service, 1, argv);
    // The statistics arrive through callbacks, so the service is pumped until they are loaded, at
    // most ten times so that the test cannot hang here.
    for (int i = 0; i < 10 && steam.getStatsState() != SteamWorks::STATS_LOADED; ++i) service.runCallbacks();
    steam.beginLogin();
    VOIP* voice = steam.getVoice();
    // The voice object is asked for after the login has begun, and the rest of the test depends on
    // it.
    ASSERT_TRUE(voice);
    // Sets the starting point, so that the change seen after Ok must come from the page.
    voice->setPushToTalk(true);

    start("");
    show();
    click(dialog->audioTab);
    ASSERT_TRUE(dialog->audioPage->pushToTalkBox->GetToggleState()) << "push-to-talk is on by default";
    click(dialog->audioPage->pushToTalkBox);
    // The box has changed but the voice chat has not: the page applies its values on Ok.
    EXPECT_FALSE(voice->isRecording()) << "nothing changes before Ok";
    click(dialog->okButton);
    EXPECT_FALSE(voice->isPushToTalk());
    EXPECT_TRUE(voice->isRecording());
    EXPECT_EQ((std::vector<std::string>{"pushToTalk=0"}), storedLines("pushToTalk="));
    // Stops the recording that Ok started before the service and the host go out of scope.
    voice->setRecording(false);
}

// The controls page

TEST_F(OptionsDialogTest, DashGivenMoveUpsKeySwapsThemAndOkWritesBoth) {
    start("");
    show();
    click(dialog->controlsTab);
    ControlOptionsPage* controls = dialog->controlsPage;
    KeyBindingButton* dash = controls->bindings[PlayerAction::DASH];
    KeyBindingButton* up = controls->bindings[PlayerAction::MOVE_UP];
    ASSERT_EQ(eng::KEY_SPACE, dash->key);
    ASSERT_EQ(eng::KEY_W, up->key);

    click(dash);
    EXPECT_TRUE(dash->GetToggleState()) << "drawn pressed while the binder waits";
    // The binder is a child of the dialog while it waits for a key, and tests find it by its name.
    ASSERT_TRUE(dialog->FindChildByName("Binder"));
    key(SDL_SCANCODE_W, 'w');
    EXPECT_EQ(eng::KEY_W, dash->key);
    // W already belonged to moving up, so the two actions trade keys. No key is bound twice and no
    // action is left without one.
    EXPECT_EQ(eng::KEY_SPACE, up->key);
    EXPECT_FALSE(dash->GetToggleState());
    // The button shows a display name, while the file stores the key's constant name, as in the
    // lines checked below.
    EXPECT_EQ(eng::Key::displayName(eng::KEY_W), dash->GetText());

    click(dialog->okButton);
    const std::vector<std::string> dashLine = storedLines("bind.DASH=");
    const std::vector<std::string> upLine = storedLines("bind.MOVE_UP=");
    EXPECT_EQ((std::vector<std::string>{"bind.DASH=KEY_W"}), dashLine);
    EXPECT_EQ((std::vector<std::string>{"bind.MOVE_UP=KEY_SPACE"}), upLine);
}

TEST_F(OptionsDialogTest, TypingBindsItsKeyWhileEscapeOrAClickElsewhereCancels) {
    start("");
    show();
    click(dialog->controlsTab);
    ControlOptionsPage* controls = dialog->controlsPage;
    // The button of MOVE_LEFT, whatever the variable's name suggests.
    KeyBindingButton* use = controls->bindings[PlayerAction::MOVE_LEFT];

    click(use);
    key(SDL_SCANCODE_Q, 'q');
    EXPECT_EQ(eng::KEY_Q, use->key);

    click(use);
    // In the front-end dialog Escape ends the waiting binder and leaves the dialog open. Over the
    // game menu the same press closes the whole dialog.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(eng::KEY_Q, use->key);
    EXPECT_FALSE(use->GetToggleState());
    EXPECT_TRUE(dialog->IsVisible());

    click(use);
    ASSERT_TRUE(use->GetToggleState());
    clickAt(Gwen::Point(5, 5)); // the header, outside the binder
    EXPECT_EQ(eng::KEY_Q, use->key);
    EXPECT_FALSE(use->GetToggleState());
    // The binder ends its wait on the click, and the test allows a further frame for its deletion
    // before looking for it.
    frame();
    EXPECT_EQ(nullptr, dialog->FindChildByName("Binder")) << "the binder deleted itself";
}

// In a level

// The player's input, counting how often its triggers are built.
class RecordingInput : public PlayerInput {
public:
    // Counts the call without building any triggers, so the test needs no real level or player
    // control.
    void setupTriggers(Level*, PlayerControl*) override { ++rebuilds; }
    int rebuilds = 0;
};

class InputLevel : public sessiontest::StandInLevel {
public:
    InputLevel(sessiontest::Log& log, RecordingInput* input) : StandInLevel(log) { playerInput = input; }
};

class LevelClient : public sessiontest::RecordingClient {
public:
    using RecordingClient::RecordingClient;
    // Called when the session enters a level. Level and client share one input, so the test can
    // read the count through the client.
    LevelPtr makeLevel(Session*) override { return new InputLevel(log, input.get()); }
    eng::Handle<RecordingInput> input = new RecordingInput;
};

TEST_F(OptionsDialogTest, InALevelTheDeviceListIsDisabledAndOkRebuildsThePlayersTriggers) {
    start("");
    // A session that entered a level of its lobby, logged in over the connection layer to scripted
    // servants on 127.0.0.1.
    sessiontest::Servers servers;
    sessiontest::Log log;
    LevelClient client(log, window, configuration);
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Ice hands its callbacks to the window's main queue, so none of them runs until the test
    // pumps that queue.
    init.dispatcher = new DispatcherI(window->getMainQueue());
    eng::Handle<sessiontest::HelperEvents> events = new sessiontest::HelperEvents;
    const eng::Handle<SessionFactoryHelper> factory = new SessionFactoryHelper(init, events);
    Ice::Identity router;
    router.name = "router";
    router.category = "Game.Glacier2";
    factory->setRouterIdentity(router);
    factory->setSecure(false);
    factory->setHost("127.0.0.1");
    factory->setPort(servers.port);
    // Returns before the login is complete. The outcome arrives later as an event, which the test
    // waits for below.
    SessionHelperPtr helper = factory->connect("s:42", "secret");
    // Runs the main queue on the test's thread until the condition holds, for at most 15000 * 2
    // ms, about 30 s. The condition is tested once more at the end, and that result is returned.
    const auto pumpUntil = [this](const std::function<bool()>& condition) {
        for (int i = 0; i < 15000 && !condition(); ++i) {
            window->getMainQueue()->run();
            IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(2));
        }
        return condition();
    };
    ASSERT_TRUE(pumpUntil([&] { return events->count("connected") > 0; })) << "no login";
    // An unchecked cast makes no remote call, so nothing has to be pumped for it.
    SessionPtr session = new Session(&client, "s:42", helper, GameContract::SessionPrx::uncheckedCast(helper->session()),
                                     new NetworkStats);
    client.session = session;
    window->setSession(session);
    // The answer is scripted before joinLevel() is called, so it is ready when the request reaches
    // the servant.
    servers.session->script("joinLevel", sessiontest::answer([&servers](Ice::OutputStream& out) {
                                out.write(servers.factoryProxy);
                                out.write(Ice::ByteSeq{7, 1, 9});
                            }));
    session->joinLevel("level.t1.p1.q1", true, false, "");
    ASSERT_TRUE(pumpUntil([&] { return bool(session->getLobby()); })) << "no lobby";
    // The lobby is launched before the level is entered, in the order a game goes through them.
    session->getLobby()->launch();
    // Making the proxy contacts nobody, so no servant has to listen at this endpoint.
    session->enterLevel(GameContract::LevelFacadePrx::uncheckedCast(
        servers.communicator->stringToProxy("facade:tcp -h 127.0.0.1 -p 1")));
    ASSERT_TRUE(session->getLevel());

    show();
    click(dialog->audioTab);
    EXPECT_TRUE(dialog->audioPage->deviceBox->IsDisabled()) << "the output cannot change in a level";
    click(dialog->videoTab);
    // Vsync is the setting that asks for a restart in the front end, so the missing message below
    // is due to the level.
    click(dialog->videoPage->vsyncBox);
    click(dialog->okButton);
    EXPECT_EQ(2, client.input->rebuilds) << "the controls and the gamepad pages build the triggers again";
    EXPECT_EQ((std::vector<std::string>{"vsync=0"}), storedLines("vsync="));
    EXPECT_FALSE(hub->getMessageDialog() && hub->getMessageDialog()->IsVisible()) << "no restart message in a level";

    // The window lets go of the session before it is destroyed, so nothing the window does
    // afterwards can reach it.
    window->setSession(nullptr);
    session->destroy();
    helper->destroy();
    // The disconnect comes through the main queue, too. It is pumped here while the client, the
    // events and the servers still exist.
    pumpUntil([&] { return events->count("disconnected") > 0; });
    client.session = nullptr;
}

// The gamepad page

class OptionsPadTest : public OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Both hints are set before the subsystem starts. The second lets the pad's events arrive
        // although the test's window may not have the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        // Set as soon as the subsystem runs, so that TearDown() undoes it even if a later step
        // here fails.
        padStarted = true;
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // The virtual pad has all the axes and buttons of SDL's game controller, so its numbers
        // agree with the controller constants used in padButton().
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        // Setting a virtual button needs an open joystick, not just its index.
        joystick = SDL_JoystickOpen(index);
        ASSERT_TRUE(joystick);
    }
    void TearDown() override {
        if (padStarted) {
            // The gamepad state is shared beyond this window. A neutral one keeps a held button or
            // axis from reaching the next test.
            eng::ExternalGamepadWrapper::setState(new eng::GamepadState(std::vector<float>(20, 0.0f)));
            if (joystick) SDL_JoystickClose(joystick);
            // The joystick is closed before its device is detached.
            if (index >= 0) SDL_JoystickDetachVirtual(index);
            // The window notices that the pad is gone, and must do so before the base's TearDown
            // takes the window away.
            if (window) window->input.pollGamepad();
        }
        OptionsDialogTest::TearDown();
        // Comes last, so the subsystem still runs while the base's TearDown releases the window
        // and its input.
        if (padStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Press and release get a frame each, because the pad is read by polling: without a frame in
    // between the press would go unseen.
    void padButton(SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(joystick, button, 1);
        frame();
        SDL_JoystickSetVirtualButton(joystick, button, 0);
        frame();
    }

    bool padStarted = false;
    // Negative means that no virtual pad is attached, which is also what SDL returns on failure.
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(OptionsPadTest, AGivenToDashLeavesHelpWithXAndTheGamepadTabShowsWithThePad) {
    // HELP starts with two controls, stored by name and joined with "|". Controls 8 and 10 are the
    // ones the button shows as A and X.
    start("controller.HELP=" + eng::GamepadState::controlName(8) + "|" + eng::GamepadState::controlName(10) + "\n");
    show();
    ASSERT_TRUE(dialog->gamepadTab->IsVisible()) << "a virtual game controller is connected";
    // With a pad connected, the gamepad tab takes the fourth place, which About has otherwise.
    EXPECT_EQ(dialog->controlsTab->X() + dialog->controlsTab->Width() + 7, dialog->gamepadTab->X());
    click(dialog->gamepadTab);
    ControllerOptionsPage* pad = dialog->gamepadPage;
    ControllerBindingButton* help = pad->bindings[PlayerAction::HELP];
    ControllerBindingButton* dash = pad->bindings[PlayerAction::DASH];
    EXPECT_EQ("A, X", help->GetText());

    click(dash);
    ASSERT_TRUE(dialog->FindChildByName("Binder"));
    padButton(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ((std::vector<int32_t>{8}), dash->buttons);
    // Unlike the keyboard, where keys are swapped, the pad takes A away from HELP and leaves it
    // the rest. DASH's former buttons are not handed over.
    EXPECT_EQ((std::vector<int32_t>{10}), help->buttons);
    EXPECT_EQ("X", help->GetText());
    EXPECT_FALSE(dash->GetToggleState());

    click(dialog->okButton);
    EXPECT_EQ((std::vector<std::string>{"controller.DASH=" + eng::GamepadState::controlName(8)}),
              storedLines("controller.DASH="));
    EXPECT_EQ((std::vector<std::string>{"controller.HELP=" + eng::GamepadState::controlName(10)}),
              storedLines("controller.HELP="));
}

// The credits

TEST_F(OptionsDialogTest, OpeningAboutTwiceStartsFromTheTopAfterASecondEachTime) {
    start("");
    {
        // The sample's "config.credits" through the resource manager, as the client reads it.
        eng::Handle<eng::ResourceLocator> cgo(new eng::DirectoryResourceLocator(std::string(THQ_SHADER_DIR) + "/../cgo"));
        // The locator is registered just for this load and removed below, so later tests do not
        // find the sample's files.
        eng::ResourceLocatorTool::addLocator(ResourceLocation::CGO.kind, cgo);
        ResourceServices services;
        services.mainQueue = new GameTaskQueue;
        services.definitions = new ScriptingManager();
        eng::Handle<ResourceManager> manager(new ResourceManager(services));
        eng::Handle<ResourceLoaderBucket> bucket = manager->createBucket();
        // The handle in options keeps the credits alive after the manager and the bucket are gone
        // at the end of this block.
        options->credits = bucket->loadCGO<CreditsCGO>("config.credits");
        // The bucket is processed before the locator is removed, since the load needs it.
        bucket->process(false);
        eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, cgo);
        services.mainQueue->destroy();
    }
    ASSERT_TRUE(options->credits);
    show();
    // The second round would start in mid-scroll if the page kept its position or its pause from
    // the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        click(dialog->aboutTab);
        CreditsScroller* scroller = dialog->creditsPage->scroller;
        EXPECT_EQ(0, scroller->panel->Y());
        // The click may already have used up to three frames, so at most 53 sixtieths have passed,
        // about 0.88 s.
        for (int i = 0; i < 50; ++i) frame(); // under a second
        EXPECT_EQ(0, scroller->panel->Y()) << "the pause";
        // Now at least 80 frames have passed, about 1.33 s, so the panel has scrolled for a third
        // of a second or slightly more: it has moved, but by less than 30 pixels.
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_LT(scroller->panel->Y(), 0);
        EXPECT_GT(scroller->panel->Y(), -30);
        click(dialog->videoTab);
        EXPECT_FALSE(scroller->panel->IsVisible());
    }
    // Two groups, the second of them software: its member labels are named "Software".
    CreditsScroller::CreditsPanel* panel = dialog->creditsPage->scroller->panel;
    // A section pairs its heading with the labels of its members, which are read through second.
    ASSERT_EQ(2u, panel->sections.size());
    EXPECT_EQ(9u, panel->sections[1].second.size()) << "every software line of the sample reads";
    EXPECT_EQ("Software", panel->sections[1].second.front()->GetName());
    EXPECT_EQ("", panel->sections[0].second.front()->GetName());
    EXPECT_EQ("THORNQUILL", panel->headerLabel->GetText());
    EXPECT_EQ("THANKS FOR PLAYING", panel->footerLabel->GetText());
}

} // namespace OptionsDialogTest
