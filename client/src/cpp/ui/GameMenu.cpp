/*
 * Runs the in-level menu, a column that slides in from the left with the level title, the goals
 * and a stack of buttons, plus the main menu built on it. Opening and closing only set a direction
 * and start an animation, which calls slideStep each frame until the slide reaches its end. The
 * sliding panel's position is the shared state: slideStep moves it and Layout derives the place of
 * everything in the column from its right edge. SetHidden does the work tied to showing and
 * hiding, such as focus, scale, goal refresh and dropping an open question. The main menu adds
 * dialogs beside the column and a dock that slides in from the right.
 */
#include "ui/GameMenu.h"

#include "cgo/LevelCGO.h"
#include "client/GameWindow.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "panels/ConfirmDialog.h"
#include "panels/LevelTitle.h"
#include "panels/OptionsDialog.h"
#include "resource/ResourceManager.h"
#include "ui/ControlsDialog.h"
#include "ui/GoalsStatus.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

namespace {

// A slide takes this long each way.
const float kMenuSlideSeconds = 0.25f;
// The column's width and the friends dock's at scale 1.
const float kMenuColumnWidth = 300.0f;
// The button block reserves at least this many rows, so a menu of four buttons has its title
// header as high as one of six.
const int kMenuMinButtonRows = 6;

// Drives one slide of its menu, frame by frame on the toolkit clock, and lays the column out
// again after each step.
class GameMenuAnimation : public UpdateAnimation {
public:
    // One animation can serve several changes of direction: open and close during a slide only
    // flip the menu's flag, and this object carries on from the progress reached.
    explicit GameMenuAnimation(GameMenu* menu) : menu(menu), done(false) {}
    void update(float dt, float) override {
        if (menu->isAnimating()) menu->slideStep(dt);
        menu->Invalidate();
    }
    // The flag keeps the closing steps, the last layout and the focus, to a single run if the
    // toolkit asks again after the end.
    bool Finished() override {
        if (done) return true;
        if (menu->isAnimating()) return false;
        done = true;
        menu->Invalidate();
        if (menu->isOpening()) menu->Focus();
        return true;
    }

private:
    // The animation belongs to the menu's animation list, which goes with the menu.
    GameMenu* menu;
    bool done;
};

// Walks from the focused control up through its parents, so focus on a button inside the menu
// counts as the menu's. With no focus at all the answer is false.
bool menuHoldsFocus(Gwen::Controls::Base* control) {
    for (Gwen::Controls::Base* c = Gwen::Input::GetKeyboardFocus(); c; c = c->GetParent())
        if (c == control) return true;
    return false;
}

} // namespace

// Header

GameMenu::Header::Header(Gwen::Controls::Base* parent, const std::string& text, const std::string& image)
    : Gwen::Controls::ImagePanel(parent, "Header") {
    const eng::Handle<eng::SubTex> texture = TextureAtlas::getTexture(image, std::string());
    if (texture && texture->texture) UIResources::setImageFromSubTex(this, texture, false, false);
    label = new Gwen::Controls::Label(this, "Label");
    label->SetText(text);
    UIResources::applyStyle(label);
    label->SetDock(Gwen::Pos::Fill);
    // Ten pixels on the left only (the toolkit's padding lists top, bottom, left, right).
    label->SetPadding(Gwen::Padding(0, 0, 10, 0));
    label->SizeToContents();
    SetHeight(label->Height());
}

// The header has no height of its own: it follows the label, which is measured again at each
// layout and so picks up a changed scale.
void GameMenu::Header::Layout(Gwen::Skin::Base*) {
    label->SizeToContents();
    if (Height() != label->Height()) SetHeight(label->Height());
}

// GameMenu

GameMenu::GameMenu(const std::string& title, bool isModal, const eng::Handle<Level>& owner, UIManager* manager,
                   MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "GameMenu"),
      level(owner),
      uiManager(manager),
      skin(menuSkin),
      goalsStatus(nullptr),
      confirmation(nullptr),
      levelTitle(nullptr),
      opening(false),
      animating(false),
      modal(isModal),
      slideProgress(0.0f),
      columnWidth(static_cast<int>(kMenuColumnWidth)) {
    SetDock(Gwen::Pos::Fill);
    SetShouldDrawBackground(false);
    // The menu takes the keyboard focus once it has slid in (letters and arrows drive it).
    SetKeyboardInputEnabled(true);

    // Only the right-hand strip of this panel, one column wide, ever shows. It starts wholly off
    // screen at x -1024 with its right edge at 0, and a finished slide at scale 1 puts it at -724,
    // which shows 300 pixels.
    slidePanel = new Gwen::Controls::Rectangle(this, "");
    slidePanel->SetSize(1024, 768);
    slidePanel->SetColor(Gwen::Color(0, 0, 0, 128));
    slidePanel->SetPos(-slidePanel->Width(), 0);

    // Holds the column's room on the left, so that a control docked to fill the menu begins beside
    // the column. Layout narrows it to the column's width.
    spacer = new Gwen::Controls::Base(this, "");
    spacer->SetDock(Gwen::Pos::Left);
    spacer->SetWidth(slidePanel->Width());

    // Fully transparent. In a modal menu it is there to take mouse and keyboard input; otherwise
    // it is hidden.
    backdrop = new Gwen::Controls::Rectangle(this, "");
    backdrop->SetColor(Gwen::Color(0, 0, 0, 0));
    backdrop->SetMouseInputEnabled(modal);
    backdrop->SetKeyboardInputEnabled(modal);
    if (!modal) backdrop->SetHidden(true);

    levelTitle = new LevelTitle(this);
    if (level && level->resourceManager) {
        const eng::Handle<LevelCGO> definition = level->resourceManager->getCGO<LevelCGO>("level." + level->levelId);
        if (definition) levelTitle->setText(definition->levelName, definition->levelSubName);
    }

    goalsHeader = new Header(this, "LEVEL GOALS", "header.gradient.yellow");
    makeGoalsStatus();
    titleHeader = new Header(this, toUpper(title), "header.gradient.green");
    applyUiScale();
}

GameMenu::~GameMenu() {
    buttons.clear();
    level = nullptr;
}

// Needs goalsHeader to exist already, since the status is put next to it among the children.
void GameMenu::makeGoalsStatus() {
    goalsStatus = new GoalsStatus(this, level);
    goalsStatus->BringNextToControl(goalsHeader, false);
}

// Reaches only the children present at the time of the call. That is why addButton scales its own
// button, the main menu calls this again after adding its controls, and SetHidden calls it
// whenever the menu appears.
void GameMenu::applyUiScale() {
    for (Gwen::Controls::Base* child : GetChildren()) {
        UIResources::applyScaleRecursive(child, false, UIResources::uiScale);
        child->SetScale(UIResources::uiScale);
    }
}

// The order of the calls is the order of the buttons from top to bottom. The list holds plain
// pointers to child controls.
StandardButton* GameMenu::addButton(const std::string& text) {
    StandardButton* button = new StandardButton(skin, this, "StandardButton");
    button->setText(text);
    button->SetIsToggle(true);
    button->SetToggleState(true);
    button->SetScale(UIResources::uiScale);
    UIResources::applyScaleRecursive(button, false, UIResources::uiScale);
    button->SizeToContents();
    buttons.push_back(button);
    Invalidate();
    return button;
}

StandardButton* GameMenu::addQuitLevelButton() {
    StandardButton* button = addButton("QUIT LEVEL");
    button->pressEvent.AddVoid(this, &GameMenu::confirmQuitLevel);
    return button;
}

StandardButton* GameMenu::addLogoutButton() {
    StandardButton* button = addButton("LOGOUT");
    button->pressEvent.AddVoid(this, &GameMenu::confirmLogout);
    return button;
}

// The direction is set before the check, so a call during a closing slide turns that slide round
// without a second animation. On a menu already fully open, the new slide ends in its first step
// and onOpened runs again.
void GameMenu::open() {
    opening = true;
    if (animating) return;
    animating = true;
    Gwen::Anim::Add(this, new GameMenuAnimation(this));
}

void GameMenu::close() {
    opening = false;
    // A closed menu stays closed: the slide would show it for a frame.
    if (animating || IsHidden()) return;
    animating = true;
    Gwen::Anim::Add(this, new GameMenuAnimation(this));
}

// Advances the slide by one frame. With progress at 0.1 s, t is 0.4, and at scale 1 with the
// viewport at x 0 the panel goes to 120 - 1024 = -904, showing 120 pixels of the column.
void GameMenu::slideStep(float dt) {
    // The first step of an opening slide only shows the menu and lets its time go, so movement
    // begins with the next frame.
    if (IsHidden()) {
        SetHidden(false);
        return;
    }
    slideProgress += opening ? dt : -dt;
    const float t = std::min(1.0f, std::max(0.0f, slideProgress * (1.0f / kMenuSlideSeconds)));
    const int hudX = uiManager ? uiManager->getScreenFrame().viewport.x : 0;
    const int width = static_cast<int>(slidePanel->GetScale() * kMenuColumnWidth);
    slidePanel->SetPos(static_cast<int>(static_cast<float>(width + hudX) * t - static_cast<float>(slidePanel->Width())),
                       Y());
    onSlide(t);
    // The clamp yields exactly 1 or 0 at the ends, which makes these comparisons reliable.
    // Progress is set back to the end value, so the next slide starts without the overshoot of the
    // last frame.
    if (opening && t == 1.0f) {
        animating = false;
        slideProgress = kMenuSlideSeconds;
        Focus();
        onOpened();
    } else if (!opening && t == 0.0f) {
        animating = false;
        slideProgress = 0.0f;
        // Hidden first, so that onClosed can open another menu when this one is already gone from
        // view.
        SetHidden(true);
        onClosed();
    }
}

void GameMenu::SetHidden(bool hidden) {
    // The question lives on the canvas, not under this menu, so hiding the menu would not take it
    // along. The member is cleared before Hide because the dialog is set to be deleted when it
    // hides.
    if (confirmation) {
        ConfirmDialog* dialog = confirmation;
        confirmation = nullptr;
        dialog->Hide();
    }
    const bool wasHidden = IsHidden();
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden) {
        // A focus left on a hidden menu would keep taking the player's keys.
        if (!wasHidden && menuHoldsFocus(this)) Gwen::Input::SetKeyboardFocus(nullptr);
        return;
    }
    // The rest is for a real change from hidden to shown; calling this on a visible menu must not
    // take the focus or request the goals again.
    if (!wasHidden) return;
    BringToFront();
    // In a modal menu the backdrop holds the focus only during the slide; slideStep gives it to
    // the menu at the end.
    if (modal)
        backdrop->Focus();
    else
        Focus();
    applyUiScale();
    if (goalsStatus && !goalsStatus->isActive()) goalsStatus->activate();
    if (level && !level->goals.empty()) {
        if (LevelFacade* facade = level->getLevelFacade()) facade->getGoalState();
    }
}

// Lets letters and brackets stand in for gamepad buttons, using the toolkit's numbering in which A
// is 1. True is returned for every character, so typing is used up by the menu even where it does
// nothing.
bool GameMenu::OnChar(char character) {
    int button = 0;
    switch (character) {
    case 'A':
    case 'a': button = 1; break;
    case 'B':
    case 'b': button = 2; break;
    case 'X':
    case 'x': button = 3; break;
    case 'Y':
    case 'y': button = 4; break;
    case '[': button = 7; break;
    case ']': button = 8; break;
    default: break;
    }
    if (button) OnGamepadButton(button, true);
    return true;
}

// Arrow keys act when released and are passed on as a d-pad press. Direction 0 means no arrow, and
// other keys are used up without effect.
bool GameMenu::OnKeyRelease(int key) {
    int direction = 0;
    switch (key) {
    case Gwen::Key::Left: direction = Gwen::DPad::Left; break;
    case Gwen::Key::Right: direction = Gwen::DPad::Right; break;
    case Gwen::Key::Up: direction = Gwen::DPad::Up; break;
    case Gwen::Key::Down: direction = Gwen::DPad::Down; break;
    default: break;
    }
    if (direction) OnGamepadDPad(direction, true);
    return true;
}

// Places the title and goals downward from the top of the viewport, and the button block upward
// from its bottom. Both hang on the sliding panel's right edge, so each layout during a slide
// carries the whole column along.
void GameMenu::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int m20 = static_cast<int>(s * 20.0f);
    const int m10 = static_cast<int>(s * 10.0f);
    backdrop->SetBounds(GetRenderBounds());
    backdrop->SendToBack();

    const int width = static_cast<int>(slidePanel->GetScale() * kMenuColumnWidth);
    columnWidth = width;
    const int x = slidePanel->X() + slidePanel->Width() - width;
    UIManager::ScreenFrame::Rect hud = UIManager::ScreenFrame::Rect{0, 0, Width(), Height()};
    if (uiManager) hud = uiManager->getScreenFrame().viewport;

    spacer->SetWidth(width);
    slidePanel->SetHeight(Height());

    int y = hud.y + m10;
    if (levelTitle && !levelTitle->IsHidden()) {
        levelTitle->setWidth(width - 2 * m20);
        levelTitle->SetBounds(x + m20, hud.y + m10, width - 2 * m20, levelTitle->Height());
        y = levelTitle->Bottom() + m10;
    }
    goalsHeader->SetBounds(x, y, width, goalsHeader->Height());
    if (goalsStatus)
        goalsStatus->SetBounds(x + m20, goalsHeader->Bottom() + m10, width - 2 * m20, goalsStatus->Height());

    // Visible buttons share one size: the tallest height, and the widest width but at least 70
    // percent of the column, 210 of 300 pixels.
    int buttonWidth = static_cast<int>(0.7f * static_cast<float>(width));
    int buttonHeight = 0;
    for (StandardButton* button : buttons) {
        if (button->IsHidden()) continue;
        button->SizeToContents();
        buttonWidth = std::max(buttonWidth, button->Width());
        buttonHeight = std::max(buttonHeight, button->Height());
    }
    // Hidden buttons are counted here although they get no place below, so hiding one closes the
    // gap in the list but leaves the header where it is.
    const int rows = std::max(kMenuMinButtonRows, static_cast<int>(buttons.size()));
    const int step = m10 + buttonHeight;
    // With a viewport 768 high at y 0, scale 1, buttons 40 high and a header of 30, six rows of 50
    // put the header at 768 - 300 - 10 - 30 = 428 and the first button at 468.
    titleHeader->SetBounds(x, hud.y + hud.height - rows * step - m10 - titleHeader->Height(), width,
                           titleHeader->Height());
    int buttonY = titleHeader->Bottom() + m10;
    for (StandardButton* button : buttons) {
        if (button->IsHidden()) continue;
        button->SetBounds(x + m20, buttonY, buttonWidth, buttonHeight);
        buttonY += step;
    }
}

void GameMenu::confirmQuitLevel() {
    // A question still open is replaced, so at most one belongs to the menu at a time.
    if (confirmation) {
        ConfirmDialog* dialog = confirmation;
        confirmation = nullptr;
        dialog->Hide();
    }
    confirmation = new ConfirmDialog(skin, GetCanvas(), false);
    confirmation->deleteOnHide = true;
    confirmation->onOk.AddVoid(this, &GameMenu::quitLevel);
    confirmation->onCancel.AddVoid(this, &GameMenu::onConfirmCancelled);
    confirmation->show("Quit Level", "Are you sure you want to quit the level?", "Yes", "No");
}

void GameMenu::confirmLogout() {
    if (confirmation) {
        ConfirmDialog* dialog = confirmation;
        confirmation = nullptr;
        dialog->Hide();
    }
    confirmation = new ConfirmDialog(skin, GetCanvas(), false);
    confirmation->deleteOnHide = true;
    confirmation->onOk.AddVoid(this, &GameMenu::logout);
    confirmation->onCancel.AddVoid(this, &GameMenu::onConfirmCancelled);
    confirmation->show("Logout", "Are you sure you want to leave the level and logout?", "Yes", "No");
}

// Forgetting the pointer is enough, and needed: a later SetHidden would otherwise call Hide on a
// dialog that has deleted itself.
void GameMenu::onConfirmCancelled() { confirmation = nullptr; }

// Runs inside the dialog's accept handlers. Clearing the member first keeps the SetHidden call
// below from hiding, and so deleting, the dialog under them.
void GameMenu::quitLevel() {
    // The dialog hides (and goes) by itself once its accept handlers have run.
    confirmation = nullptr;
    Session* session = level ? level->session : nullptr;
    if (session && session->getLevel()) session->leaveLevel();
    SetHidden(true);
}

void GameMenu::logout() {
    confirmation = nullptr;
    if (level && level->session) level->session->logout();
    SetHidden(true);
}

// Lets go of the level while the menu itself may live on. Layout, SetHidden, quitLevel and logout
// test these members for null and skip their level work afterwards.
void GameMenu::releaseLevel() {
    if (goalsStatus) {
        goalsStatus->deactivate();
        goalsStatus = nullptr;
    }
    level = nullptr;
}

// MainGameMenu

MainGameMenu::ControlsBase::ControlsBase(MainGameMenu* owner) : Gwen::Controls::Base(owner, ""), menu(owner) {}

// A press on the free area beside the column acts like Escape and closes the menu; the release
// that follows is ignored.
void MainGameMenu::ControlsBase::OnMouseClickLeft(int, int, bool down) {
    if (down) menu->OnKeyEscape(true);
}

void MainGameMenu::ControlsBase::OnTouch(unsigned int, int, int, bool down) {
    if (down) menu->OnKeyEscape(true);
}

MainGameMenu::MainGameMenu(const eng::Handle<Level>& owner, UIManager* manager, MenuSkin* menuSkin,
                           Gwen::Controls::Base* parent)
    : GameMenu("GAME MENU", true, owner, manager, menuSkin, parent), menuToOpenAfterClosing(nullptr) {
    GameWindow* window = owner ? owner->getWindow() : nullptr;
    controlsArea = new ControlsBase(this);
    controlsArea->SetDock(Gwen::Pos::Fill);

    controlsDialog = new ControlsDialog(window ? window->getConfiguration() : eng::Handle<Configuration>(), skin,
                                        window, this, controlsArea);
    controlsDialog->closedEvent.AddVoid(this, &MainGameMenu::closeDialogs);

    friendsDock = new Gwen::Controls::Rectangle(this, "FriendsDock");
    friendsDock->SetColor(Gwen::Color(0, 0, 0, 128));
    friendsDock->SetWidth(static_cast<int>(kMenuColumnWidth));
    friendsDock->SetHidden(true);

    // The options dialog's style keys must not start with this menu's name.
    SetName("");
    optionsDialog = new OptionsDialog(skin, window, this, controlsArea);
    SetName("GameMenu");
    optionsDialog->onApply.AddVoid(this, &MainGameMenu::closeDialogs);
    optionsDialog->onRevert.AddVoid(this, &MainGameMenu::closeDialogs);

    addButton("CONTROLS")->pressEvent.AddVoid(this, &MainGameMenu::showControls);
    addButton("OPTIONS")->pressEvent.AddVoid(this, &MainGameMenu::showOptions);
    addQuitLevelButton();
    addLogoutButton();
    // The dialogs' area and the dock were added after the base constructor had scaled its
    // children, so the scale is applied once more.
    applyUiScale();
    SetHidden(true);
}

void MainGameMenu::showControls() {
    friendsDock->SetHidden(true);
    controlsDialog->Show();
    controlsDialog->BringToFront();
    controlsDialog->Focus();
}

void MainGameMenu::showOptions() {
    friendsDock->SetHidden(true);
    optionsDialog->Show();
    optionsDialog->BringToFront();
    optionsDialog->Focus();
}

// Returns from a dialog to the menu, which stays open, unlike on Escape. The focus comes back so
// that letters and arrows drive the menu again.
void MainGameMenu::closeDialogs() {
    controlsDialog->Hide();
    optionsDialog->Hide();
    friendsDock->SetHidden(false);
    Focus();
}

bool MainGameMenu::OnKeyEscape(bool down) {
    // The release of the key that closed a dialog arrives here too: only a press counts.
    if (!down) return true;
    // One press takes down the dialogs and starts closing the menu. The dock is shown again first
    // so that it can slide out with the column.
    controlsDialog->Hide();
    optionsDialog->Hide();
    friendsDock->SetHidden(false);
    Focus();
    close();
    return true;
}

void MainGameMenu::SetHidden(bool hidden) {
    // Read before the base call, which changes it. The options dialog is handed the UI manager
    // each time the menu goes from hidden to shown.
    const bool wasHidden = IsHidden();
    GameMenu::SetHidden(hidden);
    if (wasHidden && !hidden && optionsDialog) optionsDialog->uiManager = uiManager;
}

void MainGameMenu::Layout(Gwen::Skin::Base* skin) {
    GameMenu::Layout(skin);
    const Gwen::Rect& bounds = GetRenderBounds();
    // Only the vertical extent and the scaled width are set here; the dock keeps its x, which
    // belongs to onSlide.
    friendsDock->SetBounds(friendsDock->X(), bounds.y, static_cast<int>(kMenuColumnWidth * friendsDock->GetScale()),
                           bounds.h);
}

// Mirrors the column on the right edge. On a canvas 1280 wide with a dock of 300, t 0.4 puts it at
// 1160, and t 0 at 1280, just outside, where it is hidden.
void MainGameMenu::onSlide(float t) {
    const int canvasWidth = GetCanvas() ? GetCanvas()->Width() : Width();
    friendsDock->SetPos(canvasWidth - static_cast<int>(static_cast<float>(friendsDock->Width()) * t), Y());
    if (friendsDock->IsHidden() && t != 0.0f)
        friendsDock->SetHidden(false);
    else if (!friendsDock->IsHidden() && t == 0.0f)
        friendsDock->SetHidden(true);
}

void MainGameMenu::onClosed() {
    if (GameMenu* next = menuToOpenAfterClosing) {
        // Cleared before the next menu opens, so the request counts for one closing only.
        menuToOpenAfterClosing = nullptr;
        next->open();
    }
}

} // namespace GameClient
