// The login screen on GL (Mesa under a virtual display) over a started local platform service:
// the logins its buttons choose, MULTIPLAYER only while logged on to the platform, the button
// column's layout, the pending join, and the host it hands the client. And the controller canvas
// driven by a virtual SDL game controller through the engine's SDL adapter and the GUI scene, as
// the window polls it each frame.
#include "client/client/GuiFixture.h"

#include "client/GWENScene.h"
#include "client/PersonaRegistry.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/ControllerCanvas.h"
#include "panels/LoginDialog.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "platform/PlatformService.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>

#include <eng/GamepadState>
#include <eng/InputWrappers>
#include <eng/Logger>

#include <Ice/Properties.h>

#include "support/CaptureAppender.h"

#include <SDL2/SDL.h>

#include <fstream>
#include <sstream>

namespace LoginDialogTest {

using namespace GameClient;

// What the platform services ask of the client: nothing these tests look at.
class QuietHost : public SteamWorksHost {
public:
    bool isOnline() const override { return false; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

// The hub as far as the login dialog and the panels use it.
class TestHub : public MenuPanel {
public:
    TestHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    MainMenu* getMainMenu() override { return nullptr; }
    LoadingPanel* getLoadingPanel() override { return nullptr; }
    PlayMenu* getPlayMenu() override { return nullptr; }
    FriendsFrame* getFriendsFrame() override { return nullptr; }
    FriendChatManager* getFriendChatManager() override { return nullptr; }
    CharacterConfigModel* getCharacterConfigModel() override { return nullptr; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    using MenuPanel::setCurrentPanel;
    void setCurrentPanel(MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq&, int) override {}
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}

private:
    Gwen::Controls::Canvas* canvas;
};

struct LoginRecorder : public Gwen::Event::Handler {
    void login(Gwen::Controls::Base* control) {
        choices.push_back(static_cast<LoginDialog*>(control)->isMultiplayer());
    }
    std::vector<bool> choices;
};

// The GUI of the GL fixture with the UI atlas, the menu skin over the window's skin and a hub.
class MenuGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Gwen::Input::ResetState();
        UIResources::styles = Ice::createProperties();
        UIResources::uiScale = 1.0f;
        menuSkin = new MenuSkin(&skin());
    }
    void TearDown() override {
        if (window)
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
        hub = nullptr;
        menuSkin = nullptr;
        UIResources::styles = nullptr;
        GuiGLTest::TearDown();
    }

    void render() {
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas(); // the canvas's frame step, then its drawing
    }

    eng::Handle<MenuSkin> menuSkin;
    eng::Handle<TestHub> hub;
};

class LoginDialogTest : public MenuGLTest {
protected:
    void TearDown() override {
        steam.reset();
        MenuGLTest::TearDown();
    }

    // The platform services (logged on unless told otherwise), then the dialog on the window's
    // canvas, shown.
    void start(std::vector<std::string> args = {"thornquill"}, bool loggedOn = true) {
        Platform::Settings settings;
        settings.folder = dir.path();
        service.failOn(Platform::Step::LoggedOn, !loggedOn);
        service.start(settings);
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        steam.reset(new SteamWorks(host, service, static_cast<int>(argv.size()), argv.data()));
        hub = new TestHub(menuSkin.get(), window->getCanvas());
        login = new LoginDialog(hub.get(), *window);
        login->onLogin.AddControl(&recorder, &LoginRecorder::login);
    }
    void show() {
        login->Show();
        render();
        render(); // the box's size reaches the dialog's layout
    }
    void press(Gwen::Controls::Base* button) {
        const Gwen::Point at = button->LocalPosToCanvas(Gwen::Point(button->Width() / 2, button->Height() / 2));
        Gwen::Controls::Canvas* canvas = window->getCanvas();
        canvas->InputMouseMoved(at.x, at.y, 0, 0);
        canvas->InputMouseButton(0, true);
        canvas->InputMouseButton(0, false);
    }

    Platform::Service service;
    QuietHost host;
    PersonaRegistry registry;
    std::unique_ptr<SteamWorks> steam;
    LoginDialog* login = nullptr;
    LoginRecorder recorder;
};

TEST_F(LoginDialogTest, TheButtonsChooseTheLogin) {
    start();
    show();
    EXPECT_TRUE(login->IsVisible());
    EXPECT_TRUE(recorder.choices.empty()) << "nothing chosen before a press";
    press(login->buttonBox->singlePlayerButton);
    press(login->buttonBox->multiplayerButton);
    press(login->buttonBox->singlePlayerButton);
    EXPECT_EQ((std::vector<bool>{false, true, false}), recorder.choices);
    EXPECT_FALSE(login->isMultiplayer());

    // Hidden, the dialog holds no picture.
    EXPECT_EQ("background.login.png", login->background->GetImageName());
    login->Hide();
    EXPECT_EQ("", login->background->GetImageName());
}

TEST_F(LoginDialogTest, LoggedOffThePlatformOnlySinglePlayerIsOpen) {
    start({"thornquill"}, false);
    show();
    EXPECT_TRUE(login->buttonBox->multiplayerButton->IsDisabled());
    EXPECT_FALSE(login->buttonBox->singlePlayerButton->IsDisabled());
    press(login->buttonBox->multiplayerButton);
    EXPECT_TRUE(recorder.choices.empty());
    press(login->buttonBox->singlePlayerButton);
    EXPECT_EQ(std::vector<bool>{false}, recorder.choices);
}

TEST_F(LoginDialogTest, TheColumnLiesTenPixelsInsideItsBoxAndTheBoxNearTheBottomLeft) {
    start();
    show();
    const ButtonBox* box = login->buttonBox;
    const Gwen::Rect padded = UIResources::getPaddedBounds(box->content);
    const SpecialButton* column[] = {box->multiplayerButton, box->singlePlayerButton, box->optionsButton,
                                     box->exitButton};
    EXPECT_EQ(padded.x + 10, column[0]->X());
    EXPECT_EQ(padded.y, column[0]->Y());
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(column[0]->X(), column[i]->X()) << i;
        EXPECT_EQ(column[i - 1]->Y() + column[i - 1]->Height() + 10, column[i]->Y()) << i;
        EXPECT_EQ(column[0]->GetSize(), column[i]->GetSize()) << i;
    }
    EXPECT_EQ(box->singlePlayerButton->Width() + 20, box->Width());
    // The picture fills the height with its aspect, centred: bands or cut sides by the window.
    Gwen::Controls::ImagePanel* background = login->background;
    const int side = SIDE;
    ASSERT_GT(background->TextureHeight(), 0) << "background.login.png";
    EXPECT_EQ(Gwen::Rect(0, 0, side, side), login->GetBounds());
    EXPECT_EQ(side, background->Height());
    EXPECT_EQ(static_cast<int>(static_cast<float>(background->TextureWidth()) / background->TextureHeight() * side),
              background->Width());
    EXPECT_NEAR((side - background->Width()) / 2.0, background->X(), 1.0);
    // 2u from the left edge, its bottom 2u above the window's.
    EXPECT_EQ(20, box->X());
    EXPECT_EQ(SIDE - 20, box->Y() + box->Height());
}

TEST_F(LoginDialogTest, APendingJoinOfAnAccountLogsInAsMultiplayerUnasked) {
    start({"thornquill", "-join=76561198000000001"});
    ASSERT_EQ("s:76561198000000001", steam->getPendingJoin());
    show();
    EXPECT_EQ(std::vector<bool>{true}, recorder.choices);
    EXPECT_EQ("s:76561198000000001", steam->getPendingJoin()) << "the hub carries the join out";
}

TEST_F(LoginDialogTest, APendingJoinOfAnotherFormIsDroppedWithAWarning) {
    start();
    testsupport::ScopedLogLevel warnings("com.corvane.client.panels.LoginDialog", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const char* const targets[] = {"s:12ab", "../s:1", "s:", "s:123456789012345678901"};
    for (const char* target : targets) {
        steam->setPendingJoin(SteamWorks::JOIN_PLAYER, target);
        login->Hide();
        capture.clear();
        show();
        EXPECT_TRUE(recorder.choices.empty()) << target;
        EXPECT_EQ("", steam->getPendingJoin()) << target;
        EXPECT_EQ(1u, capture.count("Dropped a pending join")) << target;
    }
}

TEST_F(LoginDialogTest, OutsideProductionTheConfiguredHostStaysAndIsNotWrittenAgain) {
    start();
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    configuration->getProperties()->setProperty(Configuration::PRODUCTION, "0");
    configuration->setHost("play.example.test");
    configuration->save();
    const std::string file = dir.path() + "/Brindlemoor/Thornquill/tqv.properties";
    std::stringstream saved;
    saved << std::ifstream(file).rdbuf();
    ASSERT_NE(std::string::npos, saved.str().find("play.example.test"));
    ASSERT_EQ(0, std::remove(file.c_str()));

    EXPECT_EQ("play.example.test", login->getHost());
    login->storeSettings(configuration);
    EXPECT_EQ("play.example.test", configuration->getHost());
    EXPECT_FALSE(std::ifstream(file).good()) << "an unchanged host is not written";
}

// The controller canvas through a virtual game controller.

class ControllerPadGLTest : public MenuGLTest {
protected:
    void SetUp() override {
        MenuGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        // No window of the virtual display has the focus, and SDL drops joystick input of an
        // application in the background unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        padStarted = true;
        pad = window->replaceCanvas<ControllerCanvas>();
        scene = new GWENScene(nullptr, *window);
        scene->update(0.0f, 0.016f); // the first poll initialises the device wrappers

        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_TRUE(joystick);
    }
    void TearDown() override {
        if (padStarted) {
            eng::ExternalGamepadWrapper::setState(new eng::GamepadState(std::vector<float>(20, 0.0f)));
            if (joystick) SDL_JoystickClose(joystick);
            if (index >= 0) SDL_JoystickDetachVirtual(index);
            window->input.pollGamepad(); // lets go of the detached controller
            scene = nullptr;
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
        MenuGLTest::TearDown();
    }

    // One frame as the window runs it: the pad polled, the GUI scene's step, the canvas drawn.
    void frame() {
        window->input.flush();
        window->input.pollGamepad();
        scene->update(0.0f, 1.0f / 60.0f);
        render();
    }

    bool padStarted = false;
    ControllerCanvas* pad = nullptr;
    eng::Handle<GWENScene> scene;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(ControllerPadGLTest, AStickHeldRightMovesTheFocusOnceAndTheFocusFollowsTheDialog) {
    // A dialog with three buttons in a row.
    Gwen::Controls::Base* dialog = new Gwen::Controls::Base(pad, "Dialog");
    dialog->SetBounds(20, 20, 200, 60);
    dialog->SetNavigationRoot(true);
    StandardButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new StandardButton(menuSkin.get(), dialog, "Button" + std::to_string(i));
        buttons[i]->SetBounds(10 + i * 60, 10, 50, 30);
    }
    buttons[0]->Focus();

    int moves = 0;
    Gwen::Controls::Base* last = Gwen::Input::GetKeyboardFocus();
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    for (int i = 0; i < 120; ++i) { // two seconds of frames
        frame();
        if (Gwen::Input::GetKeyboardFocus() != last) ++moves;
        last = Gwen::Input::GetKeyboardFocus();
    }
    EXPECT_EQ(1, moves);
    EXPECT_EQ(buttons[1], Gwen::Input::GetKeyboardFocus());
    EXPECT_TRUE(pad->isControllerMode());
    EXPECT_EQ(2, pad->getHeldStickDirection());
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame();
    EXPECT_EQ(0, pad->getHeldStickDirection());

    // Disabled under the focus: the next frame hands it to the dialog's first control.
    buttons[1]->SetDisabled(true);
    frame();
    EXPECT_EQ(buttons[0], Gwen::Input::GetKeyboardFocus());

    // The pointer ends controller mode: a focus that is disabled now stays.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 5;
    motion.motion.y = 5;
    window->input.handleEvent(motion);
    frame();
    EXPECT_FALSE(pad->isControllerMode());
    buttons[0]->SetDisabled(true);
    frame();
    frame();
    EXPECT_NE(buttons[2], Gwen::Input::GetKeyboardFocus());
}

} // namespace LoginDialogTest
