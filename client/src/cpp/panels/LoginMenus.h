// What the client's connection control asks of the menu hub beyond what the session asks of it
// (MenuPanel.h): the login dialog, the menu scene, the message box and the set-up after a login.
// The menu hub implements both; tests record.
#ifndef GAMECLIENT_PANELS_LOGINMENUS_H
#define GAMECLIENT_PANELS_LOGINMENUS_H

#include <functional>
#include <string>

namespace GameClient {

class LoginMenus {
public:
    virtual ~LoginMenus() {}
    // Resets the menu GUI scene's input and makes it the window's current scene.
    virtual void activateScene() = 0;
    // Creates the login dialog when there is none and makes it the current panel.
    virtual void showLogin() = 0;
    // The message box in front of the menus (MessageDialog::show); onClose, when set, runs when
    // the box is closed.
    virtual void showMessage(const std::string& title, const std::string& message, const std::string& details,
                             const std::function<void()>& onClose) = 0;
    // The avatar id given to an account without a valid one.
    virtual std::string defaultAvatar(const std::string& accountName) = 0;
    // The main menu's player-name text, when the main menu exists.
    virtual void setPlayerName(const std::string& name) = 0;
    // The pair of strings of the initialise answer, kept by the hub.
    virtual void setLoginStrings(const std::string& first, const std::string& second) = 0;
    // The post-login set-up: upgrades configuration, main menu, rejoin prompt.
    virtual void loggedIn() = 0;
    // A friend asked to join through the platform: acted on when the hub can.
    virtual void onJoinRequested() = 0;
};

} // namespace GameClient

#endif
