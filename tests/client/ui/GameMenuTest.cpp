// The in-level game menu and its controls dialog, driven as a player does (Escape, gamepad Start,
// clicks, a virtual game controller): the slide in and out with the friends dock, the goal-state
// request, the turn of a slide, the column's rows, the quit confirmation, and the dialog's pages,
// bindings and content area. GL window and real SDL events (skipped without a display).
#include "client/ui/support/MenuHarness.h"

#include "client/Goal.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/OptionsDialog.h"
#include "panels/PlayMenus.h"
#include "ui/ControlsDialog.h"
#include "ui/GameMenu.h"
#include "ui/PlayerHUD.h"
#include "ui/SwapCharacterPanel.h"
#include "client/PlayerInput.h"

#include <Gwen/Input.h>

#include <eng/GamepadState>
#include <eng/Key>
#include <eng/UILabel>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gamemenutest {

using GameClient::ControlsDialog;
using GameClient::GameMenu;
using GameClient::MainGameMenu;
using GameClient::StandardButton;

bool focusIn(Gwen::Controls::Base* control) {
    for (Gwen::Controls::Base* c = Gwen::Input::GetKeyboardFocus(); c; c = c->GetParent())
        if (c == control) return true;
    return false;
}

class GameMenuTest : public menutest::MenuTest {
protected:
    MainGameMenu* menu() const { return ui->getGameMenu(); }
    int slideX() const { return menu()->getSlidePanel()->X(); }
    // Escape (or Start) has opened the menu and its slide has ended.
    void openByEscape() {
        press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        think(0.3);
        ASSERT_TRUE(menu()->isOpening());
        ASSERT_FALSE(menu()->isAnimating());
    }
    StandardButton* button(const std::string& text) const {
        for (StandardButton* b : menu()->getButtons())
            if (b->GetText() == text) return b;
        return nullptr;
    }
};

TEST_F(GameMenuTest, EscapeSlidesTheMenuAndTheDockInOverAQuarterSecondAndAsksForTheGoalStateOnce) {
    level->goals["1"] = GameClient::GoalPtr(new GameClient::Goal(kit->scene.get(), eng::Handle<GameClient::GoalCGO>()));
    makeUi();
    frame();
    ASSERT_TRUE(menu()->IsHidden());
    key(SDL_SCANCODE_ESCAPE, true, SDLK_ESCAPE);
    frame();
    EXPECT_TRUE(menu()->isAnimating());
    EXPECT_EQ(1, level->control->movementStops);
    thinkOnce(0.02); // the first frame only shows the menu
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_EQ(1, kit->facade->goalStateRequests);
    key(SDL_SCANCODE_ESCAPE, false, SDLK_ESCAPE);
    frame();

    // A quarter second each way: at 0.1 s the column is 40 % in, the dock 40 % in from the right.
    think(0.1, 0.05);
    EXPECT_NEAR(0.1f, menu()->getSlideProgress(), 1e-3f);
    const float t = menu()->getSlideProgress() * 4.0f;
    EXPECT_EQ(static_cast<int>(300.0f * t - 1024.0f), slideX());
    EXPECT_EQ(WIDTH - static_cast<int>(300.0f * t), menu()->getFriendsDock()->X());
    EXPECT_FALSE(menu()->getFriendsDock()->IsHidden());
    think(0.2, 0.05);
    EXPECT_FALSE(menu()->isAnimating());
    EXPECT_FLOAT_EQ(0.25f, menu()->getSlideProgress());
    EXPECT_EQ(300 - 1024, slideX());
    EXPECT_EQ(WIDTH - 300, menu()->getFriendsDock()->X());
    EXPECT_TRUE(focusIn(menu()));
    EXPECT_EQ(1, kit->facade->goalStateRequests) << "once per showing";

    // Escape now goes to the menu, which slides out; the level never sees it.
    const int levelKeys = level->keyPresses;
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(menu()->isOpening());
    think(0.3);
    EXPECT_TRUE(menu()->IsHidden());
    EXPECT_TRUE(menu()->getFriendsDock()->IsHidden());
    EXPECT_EQ(levelKeys, level->keyPresses);
    EXPECT_FALSE(focusIn(menu())) << "a hidden menu keeps no keyboard focus";

    // And Escape reaches the level's trigger again.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_TRUE(menu()->isOpening());
}

TEST_F(GameMenuTest, OpeningDuringTheSlideOutTurnsItRoundFromWhereItIsWithoutASecondAnimation) {
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openByEscape());
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    think(0.15, 0.05);
    ASSERT_NEAR(0.1f, menu()->getSlideProgress(), 1e-4f) << "t = 0.4 of the slide-out";
    // Gamepad Start reaches the level's trigger: the menu opens again.
    pad({{eng::XBOX_BUTTON_START, 1.0f}});
    frame();
    pad({});
    frame();
    EXPECT_TRUE(menu()->isOpening());
    thinkOnce(0.05);
    EXPECT_NEAR(0.15f, menu()->getSlideProgress(), 1e-3f) << "one animation steps the slide";
    think(0.1, 0.05);
    EXPECT_FALSE(menu()->isAnimating());
    EXPECT_FALSE(menu()->IsHidden());
}

// A menu of the test's with the given buttons.
class ButtonsMenu : public GameMenu {
public:
    ButtonsMenu(const eng::Handle<GameClient::Level>& level, GameClient::UIManager* ui, GameClient::MenuSkin* skin,
                Gwen::Controls::Base* parent, const std::vector<std::string>& texts)
        : GameMenu("Test Menu", false, level, ui, skin, parent) {
        for (const std::string& text : texts) addButton(text);
        SetHidden(true);
    }
};

TEST_F(GameMenuTest, TheColumnReservesSixRowsAHiddenButtonLeavesNoGapAndButtonsAreAtLeastSevenTenthsWide) {
    makeUi();
    struct Case {
        std::vector<std::string> texts;
        int hidden;
    };
    const Case cases[] = {{{"A", "B"}, -1}, {{"A", "B", "C", "D", "E", "F"}, -1}, {{"A", "B", "C"}, 1}};
    std::vector<int> titleY;
    for (const Case& c : cases) {
        ButtonsMenu* m = new ButtonsMenu(eng::Handle<GameClient::Level>(level.get()), ui.get(),
                                         hudWindow->getMenuSkin(), canvas(), c.texts);
        if (c.hidden >= 0) m->getButtons()[c.hidden]->SetHidden(true);
        m->open();
        think(0.3);
        ASSERT_FALSE(m->isAnimating());
        // At scale 1: the column is 300 wide at the left edge, margins 20, gaps 10.
        const int step = 10 + m->getButtons()[0]->Height();
        titleY.push_back(m->getTitleHeader()->Y());
        EXPECT_EQ(HEIGHT - 6 * step - 10 - m->getTitleHeader()->Height(), m->getTitleHeader()->Y());
        EXPECT_EQ(0, m->getTitleHeader()->X());
        EXPECT_EQ(300, m->getTitleHeader()->Width());
        // Both banners' texts start 10 pixels in, and each banner is as tall as its text.
        for (GameMenu::Header* header : {m->getTitleHeader(), m->getGoalsHeader()}) {
            EXPECT_EQ(10, header->getLabel()->TextX()) << header->getLabel()->GetText();
            EXPECT_EQ(0, header->getLabel()->TextY()) << header->getLabel()->GetText();
            EXPECT_EQ(header->getLabel()->TextHeight(), header->Height()) << header->getLabel()->GetText();
        }
        int expectedY = m->getTitleHeader()->Bottom() + 10;
        for (StandardButton* b : m->getButtons()) {
            if (b->IsHidden()) continue;
            EXPECT_EQ(20, b->X());
            EXPECT_GE(b->Width(), 210);
            EXPECT_EQ(expectedY, b->Y()) << b->GetText();
            expectedY += step;
        }
        m->DelayedDelete();
        canvas()->DoThink();
    }
    EXPECT_EQ(titleY[0], titleY[1]) << "two buttons reserve as many rows as six";
}

TEST_F(GameMenuTest, QuitLevelAsksOnceNoKeepsTheMenuAndYesLeavesTheLevel) {
    session->holdLevel(GameClient::LevelPtr(level.get()));
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openByEscape());
    StandardButton* quit = button("QUIT LEVEL");
    ASSERT_TRUE(quit);
    click(quit);
    canvas()->DoThink();
    EXPECT_EQ(1, confirmations());
    // The second press lands on the confirmation's cover.
    click(quit);
    canvas()->DoThink();
    EXPECT_EQ(1, confirmations());

    ASSERT_TRUE(menu()->getConfirmation());
    click(menu()->getConfirmation()->cancelButton);
    canvas()->DoThink();
    EXPECT_EQ(0, confirmations());
    EXPECT_FALSE(menu()->IsHidden());
    EXPECT_TRUE(menu()->isOpening());
    EXPECT_FALSE(session->isLeavingLevel());

    click(quit);
    canvas()->DoThink();
    ASSERT_TRUE(menu()->getConfirmation());
    click(menu()->getConfirmation()->okButton);
    canvas()->DoThink();
    EXPECT_EQ(0, confirmations());
    EXPECT_TRUE(menu()->IsHidden());
    EXPECT_TRUE(session->isLeavingLevel());
    session->holdLevel(GameClient::LevelPtr());
}

TEST_F(GameMenuTest, TheControlsDialogOpensOnTheKeyboardPageWithTheBindingsAndEscapeClosesOnlyIt) {
    hudWindow->getConfiguration()->getProperties()->setProperty("bind.DASH", eng::Key::name(eng::KEY_Q));
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openByEscape());
    click(button("CONTROLS"));
    think(0.04);
    ControlsDialog* dialog = menu()->getControlsDialog();
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_TRUE(dialog->getGamepadTab()->IsHidden()) << "no gamepad is connected";
    EXPECT_TRUE(dialog->getKeyboardTab()->GetToggleState());
    EXPECT_TRUE(dialog->getKeyboardPage()->IsVisible());
    EXPECT_TRUE(menu()->getFriendsDock()->IsHidden());
    EXPECT_EQ("Q", dialog->getKeyboardPage()->findRow("Dash")->box->GetText());
    EXPECT_EQ("ESC", dialog->getKeyboardPage()->findRow("Game Menu")->box->GetText());
    EXPECT_EQ("W", dialog->getKeyboardPage()->findRow("Move Up")->box->GetText());

    // At scale 1 the content is 5 tab widths plus 28 wide and 530 high, centred in the area right
    // of the column.
    const Gwen::Rect area = menu()->getControlsArea()->GetRenderBounds();
    const Gwen::Point areaAt = menu()->getControlsArea()->LocalPosToCanvas(Gwen::Point(0, 0));
    EXPECT_EQ(300, areaAt.x);
    StandardButton* tab = dialog->getKeyboardTab();
    const int contentWidth = 5 * tab->Width() + 28;
    EXPECT_EQ(area.x + (area.w - contentWidth) / 2, tab->X());
    EXPECT_EQ(area.y + (area.h - 530) / 2, tab->Y());

    // A click outside the dialog lands on its cover: nothing closes.
    clickAt(5, 5);
    canvas()->DoThink();
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_TRUE(menu()->isOpening());

    // Escape closes only the dialog; the dock comes back and the menu has the focus.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    canvas()->DoThink();
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_TRUE(menu()->isOpening());
    EXPECT_FALSE(menu()->getFriendsDock()->IsHidden());
    EXPECT_TRUE(focusIn(menu()));
    // A second Escape slides the menu out, the dock out to the right.
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    think(0.3);
    EXPECT_TRUE(menu()->IsHidden());
    EXPECT_TRUE(menu()->getFriendsDock()->IsHidden());
}

// The player's input of a level, which keeps no triggers of its own.
class IdleInput : public GameClient::PlayerInput {
public:
    void setupTriggers(GameClient::Level*, GameClient::PlayerControl*) override { ++rebuilds; }
    int rebuilds = 0;
};

TEST_F(GameMenuTest, ANewSwapKeyFromTheOptionsShowsOnTheHudOnceApplied) {
    // The level reads its bindings where the options dialog writes them, and its session is the
    // window's, as in the running client.
    level->configuration = hudWindow->getConfiguration();
    const eng::Handle<IdleInput> input(new IdleInput);
    level->setPlayerInput(input);
    session->holdLevel(level.get());
    hudWindow->setSession(session.get());
    makeUi();
    frame();
    ASSERT_TRUE(ui->getPlayerHud());
    const eng::Handle<eng::UILabel>& caption = ui->getPlayerHud()->getSwapPanel()->getKeyLabel();
    const std::string before = caption->getText();
    ASSERT_NE(eng::Key::shortName(eng::KEY_G), before);

    ASSERT_NO_FATAL_FAILURE(openByEscape());
    click(button("OPTIONS"));
    think(0.04);
    GameClient::OptionsDialog* dialog = menu()->getOptionsDialog();
    ASSERT_TRUE(dialog->IsVisible());
    click(dialog->controlsTab);
    GameClient::KeyBindingButton* swap = dialog->controlsPage->bindings[GameClient::PlayerAction::SWAP];
    click(swap);
    ASSERT_TRUE(swap->GetToggleState()) << "the binder waits for a key";
    // The key as the keyboard sends it: the press, the character it types, the release.
    key(SDL_SCANCODE_G, true, SDLK_g);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.text[0] = 'g';
    send(typed);
    frame();
    key(SDL_SCANCODE_G, false, SDLK_g);
    frame();
    ASSERT_EQ(eng::KEY_G, swap->key);
    EXPECT_EQ(before, caption->getText()) << "nothing changes before the options are applied";
    click(dialog->okButton);
    EXPECT_EQ(2, input->rebuilds) << "the controls and the gamepad pages build the triggers again";
    EXPECT_EQ(eng::Key::shortName(eng::KEY_G), caption->getText());

    hudWindow->setSession(nullptr);
    session->holdLevel(GameClient::LevelPtr());
    level->setPlayerInput(eng::Handle<GameClient::PlayerInput>());
}

// A front end that lends its pieces: no window of its own, one friend chat manager.
class LendingChats : public GameClient::FriendChatManager {
public:
    void showMessage(const std::string&, const std::string&) override {}
};
class LendingHub : public GameClient::MenuPanel {
public:
    GameClient::FriendChatManager* getFriendChatManager() override { return &chats; }
    LendingChats chats;
};

TEST_F(GameMenuTest, TheFrontEndLendsItsDockAndFriendChatsToTheGameMenuAndGetsThemBackAtTheTeardown) {
    const eng::Handle<LendingHub> hub(new LendingHub);
    level->menuPanel = hub.get();
    makeUi();
    frame();
    EXPECT_EQ(menu()->getFriendsDock(), hub->getFriendsDock());
    EXPECT_EQ(menu(), hub->chats.getParent());
    ASSERT_NO_FATAL_FAILURE(openByEscape());
    EXPECT_EQ(ui.get(), menu()->getOptionsDialog()->uiManager) << "the options dialog knows the level's UI";
    destroyUi();
    EXPECT_EQ(nullptr, hub->getFriendsDock());
    EXPECT_EQ(nullptr, hub->chats.getParent());
    level->menuPanel = nullptr;
}

// With a virtual SDL game controller attached to the window.
class ControlsPadTest : public GameMenuTest {
protected:
    void SetUp() override {
        GameMenuTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        padStarted = true;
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
            if (joystick) SDL_JoystickClose(joystick);
            if (index >= 0) SDL_JoystickDetachVirtual(index);
            if (hudWindow) hudWindow->input.pollGamepad();
        }
        GameMenuTest::TearDown();
        if (padStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    bool padStarted = false;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(ControlsPadTest, WithAGamepadItsTabShowsTwoBoundButtonsReadTogetherAndTheDialogReopensOnTheKeyboard) {
    hudWindow->getConfiguration()->getProperties()->setProperty(
        "controller.DASH", eng::GamepadState::controlName(eng::XBOX_BUTTON_A) + "|" +
                               eng::GamepadState::controlName(eng::XBOX_BUTTON_B));
    makeUi();
    frame();
    ASSERT_NO_FATAL_FAILURE(openByEscape());
    click(button("CONTROLS"));
    think(0.04);
    ControlsDialog* dialog = menu()->getControlsDialog();
    ASSERT_FALSE(dialog->getGamepadTab()->IsHidden()) << "a virtual game controller is connected";
    click(dialog->getGamepadTab());
    think(0.04);
    EXPECT_TRUE(dialog->getGamepadPage()->IsVisible());
    EXPECT_FALSE(dialog->getKeyboardPage()->IsVisible());
    EXPECT_EQ("A, B", dialog->getGamepadPage()->findRow("Dash")->box->GetText());
    // The left stick moves the hero, the right one aims.
    EXPECT_EQ("L_THUMB", dialog->getGamepadPage()->findRow("Move")->box->GetText());
    EXPECT_EQ("R_THUMB", dialog->getGamepadPage()->findRow("Primary Ability")->box->GetText());
    EXPECT_EQ("L_SH", dialog->getGamepadPage()->findRow("Swap Hero")->box->GetText());

    // "OK" closes it; shown again it opens on the keyboard page.
    click(dialog->getGamepadPage()->getOkButton());
    canvas()->DoThink();
    EXPECT_FALSE(dialog->IsVisible());
    click(button("CONTROLS"));
    think(0.04);
    EXPECT_TRUE(dialog->getKeyboardPage()->IsVisible());
    EXPECT_FALSE(dialog->getGamepadPage()->IsVisible());
}

} // namespace gamemenutest
