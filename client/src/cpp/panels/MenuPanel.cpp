#include <eng/Logger>

#include <string>

namespace {

eng::Logger menuPanelLogger("com.corvane.client.panels.MenuPanel", "..\\src\\cpp\\panels\\MenuPanel.cpp");

// The story shown once after the intro.
const std::string menuPanelIntroNarrative("narrative.gameIntro");

} // namespace

#include "panels/MenuPanel.h"

#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "panels/LoginDialog.h"
#include "panels/MessageDialog.h"

#include <Gwen/Controls/Canvas.h>

namespace GameClient {

MenuPanel::MenuPanel()
    : skin(nullptr),
      client(nullptr),
      window(nullptr),
      loginDialog(nullptr),
      messageDialog(nullptr),
      busyDialog(nullptr),
      currentPanel(nullptr),
      resetGroupOnLobbyExit(true) {}

MenuPanel::MenuPanel(GWENScene& menuScene, Client* owner, GameWindow& gameWindow)
    : skin(gameWindow.getMenuSkin()),
      scene(&menuScene),
      client(owner),
      window(&gameWindow),
      loginDialog(nullptr),
      messageDialog(nullptr),
      busyDialog(nullptr),
      currentPanel(nullptr),
      resetGroupOnLobbyExit(true) {}

MenuPanel::~MenuPanel() {}

Gwen::Controls::Canvas* MenuPanel::getCanvas() const { return window ? window->getCanvas() : nullptr; }

void MenuPanel::createDialogs() {
    if (!messageDialog) messageDialog = new MessageDialog(skin, this);
    if (!busyDialog) {
        busyDialog = new BusyDialog(skin, getCanvas());
        busyDialog->Hide();
    }
}

void MenuPanel::setCurrentPanel(Gwen::Controls::Base* panel) {
    if (panel == currentPanel) {
        // A dialog's show brings it to the front again.
        if (panel) panel->Show();
    } else {
        if (Gwen::Controls::Base* previous = currentPanel) {
            previous->Hide();
            // The login dialog is made anew whenever it is needed; its events may still run.
            if (previous == loginDialog) {
                loginDialog->DelayedDelete();
                loginDialog = nullptr;
            }
        }
        currentPanel = panel;
        if (panel) {
            panel->Show();
            if (panel == loginDialog) onLoginShown.Call(getCanvas());
        }
    }
    // A message stays in front of every panel change.
    if (messageDialog && messageDialog->IsVisible()) messageDialog->Show();
}

void MenuPanel::showBusy(const std::string& text) {
    createDialogs();
    busyDialog->setText(text);
    busyDialog->Show();
    // A message replaces the busy dialog.
    messageDialog->onShown.Remove(busyDialog);
    messageDialog->onShown.AddVoid(busyDialog, &BusyDialog::Hide);
}

} // namespace GameClient
