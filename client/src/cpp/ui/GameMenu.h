// The in-level menus that slide in from the left edge over the running level: the game menu
// (MainGameMenu, "GAME MENU"), the death menu (GameOverMenu) and the start menu (SpawnMenu).
//
// The base lays out one column at the left of the canvas: the level's name and part, "LEVEL
// GOALS" with the goals list, and at the bottom the menu's title above its buttons (at least six
// rows are reserved, hidden buttons count but leave no gap). It slides the column in or out in
// 0.25 s (an open during a slide-out reverses it from where it is), asks the server for the goal
// state whenever it shows in a level with goals, maps typed letters and arrow keys to the gamepad
// focus navigation, and offers "QUIT LEVEL" and "LOGOUT" with a confirmation (one at a time).
//
// The menus are controls of the in-level canvas, which owns them; the UI manager keeps plain
// pointers. Main thread only.
#ifndef GAMECLIENT_UI_GAMEMENU_H
#define GAMECLIENT_UI_GAMEMENU_H

#include "panels/MenuInterface.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

class ConfirmDialog;
class ControlsDialog;
class GoalsStatus;
class Level;
class LevelTitle;
class MenuSkin;
class OptionsDialog;
class StandardButton;
class UIManager;

class GameMenu : public Gwen::Controls::Base {
public:
    // A banner: the atlas image of that name, whole, with one styled label "Label" over it. The
    // banner keeps its width and takes the label's height.
    class Header : public Gwen::Controls::ImagePanel {
    public:
        Header(Gwen::Controls::Base* parent, const std::string& text, const std::string& image);
        void Layout(Gwen::Skin::Base* skin) override;
        Gwen::Controls::Label* getLabel() const { return label; }

    private:
        Gwen::Controls::Label* label;
    };

    // Hidden by the subclasses once they have added their buttons. `modal` menus (game and start
    // menu) cover the canvas with an invisible backdrop that takes the pointer and the keyboard.
    GameMenu(const std::string& title, bool modal, const eng::Handle<Level>& level, UIManager* uiManager,
             MenuSkin* skin, Gwen::Controls::Base* parent);
    ~GameMenu() override;

    // Start the slide in or out; an open during a slide-out turns it round without a second
    // animation, and the other way round.
    virtual void open();
    virtual void close();
    // A toggled standard button appended to the column; the caller attaches its press handler.
    StandardButton* addButton(const std::string& text);
    StandardButton* addQuitLevelButton();
    StandardButton* addLogoutButton();

    void SetHidden(bool hidden) override;
    bool OnChar(char character) override;
    bool OnKeyRelease(int key) override;
    void Layout(Gwen::Skin::Base* skin) override;

    // One frame of the slide; false once it has ended.
    void slideStep(float dt);

    void confirmQuitLevel();
    void confirmLogout();
    void quitLevel();
    void logout();

    // While the menu opens or is open.
    bool isOpening() const { return opening; }
    bool isAnimating() const { return animating; }
    float getSlideProgress() const { return slideProgress; }
    const eng::Handle<Level>& getLevel() const { return level; }
    GoalsStatus* getGoalsStatus() const { return goalsStatus; }
    // Lets go of the level: the goals status stops following it and is forgotten, the level handle
    // is released. The menu is not shown again afterwards.
    void releaseLevel();
    ConfirmDialog* getConfirmation() const { return confirmation; }
    LevelTitle* getLevelTitle() const { return levelTitle; }
    Gwen::Controls::Rectangle* getSlidePanel() const { return slidePanel; }
    Gwen::Controls::Rectangle* getBackdrop() const { return backdrop; }
    Header* getGoalsHeader() const { return goalsHeader; }
    Header* getTitleHeader() const { return titleHeader; }
    const std::vector<StandardButton*>& getButtons() const { return buttons; }
    MenuSkin* getMenuSkin() const { return skin; }
    UIManager* getUIManager() const { return uiManager; }

protected:
    // The slide's fraction, 0 closed to 1 open.
    virtual void onSlide(float t) {}
    // The slide-in has ended (the menu has the keyboard focus).
    virtual void onOpened() {}
    // The slide-out has ended (the menu is hidden).
    virtual void onClosed() {}
    // The global UI scale on every child (and each child's own scale).
    void applyUiScale();
    // A new goals status under "LEVEL GOALS" (after the old one was let go).
    void makeGoalsStatus();
    // Where the column's controls go; the confirmation's handlers.
    void onConfirmCancelled();

    eng::Handle<Level> level;
    UIManager* uiManager;
    MenuSkin* skin;
    GoalsStatus* goalsStatus;
    ConfirmDialog* confirmation;
    LevelTitle* levelTitle;
    Gwen::Controls::Rectangle* slidePanel;
    Gwen::Controls::Base* spacer;
    Gwen::Controls::Rectangle* backdrop;
    Header* goalsHeader;
    Header* titleHeader;
    std::vector<StandardButton*> buttons;
    bool opening;
    bool animating;
    bool modal;
    float slideProgress;
    // The column's width of the last layout (the slide places the panel by it).
    int columnWidth;
};

// The game menu of Escape and gamepad Start: "CONTROLS", "OPTIONS", "QUIT LEVEL", "LOGOUT", with
// the friends dock sliding in from the right edge while the column slides in from the left. The
// two dialogs open over the free area right of the column; a click there (while neither shows) or
// Escape closes the menu.
class MainGameMenu : public GameMenu {
public:
    // The free area right of the column, owner of both dialogs.
    class ControlsBase : public Gwen::Controls::Base {
    public:
        explicit ControlsBase(MainGameMenu* menu);
        void OnMouseClickLeft(int x, int y, bool down) override;
        void OnTouch(unsigned int touchId, int x, int y, bool down) override;

    private:
        MainGameMenu* menu;
    };

    MainGameMenu(const eng::Handle<Level>& level, UIManager* uiManager, MenuSkin* skin, Gwen::Controls::Base* parent);

    void showControls();
    void showOptions();
    // Both dialogs hidden, the friends dock back, the menu focused.
    void closeDialogs();
    bool OnKeyEscape(bool down) override;
    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    // The menu that opens once this one has slid out (the death menu, when the player died while
    // this menu was open); may be null.
    void setMenuToOpenAfterClosing(GameMenu* menu) { menuToOpenAfterClosing = menu; }
    GameMenu* getMenuToOpenAfterClosing() const { return menuToOpenAfterClosing; }
    ControlsDialog* getControlsDialog() const { return controlsDialog; }
    OptionsDialog* getOptionsDialog() const { return optionsDialog; }
    Gwen::Controls::Rectangle* getFriendsDock() const { return friendsDock; }
    ControlsBase* getControlsArea() const { return controlsArea; }

protected:
    void onSlide(float t) override;
    void onClosed() override;

private:
    void onDialogClosed();

    OptionsDialog* optionsDialog;
    ControlsDialog* controlsDialog;
    GameMenu* menuToOpenAfterClosing;
    Gwen::Controls::Rectangle* friendsDock;
    ControlsBase* controlsArea;
};

} // namespace GameClient

#endif
