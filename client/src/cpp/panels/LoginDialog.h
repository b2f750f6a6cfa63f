// The login screen and the busy popup.
//
// LoginDialog: a full-screen background picture ("background.login.png") with a framed column of
// four buttons, MULTIPLAYER, SINGLE PLAYER, OPTIONS and EXIT. It is also the LoginAssistant
// through which the client's connect handler asks which login was chosen. Every time it is shown
// it loads its picture, starts the first menu music and, when the platform layer holds a pending
// join of the account-id form, logs in as multiplayer by itself; hidden, it releases the picture.
//
// BusyDialog: a small modal popup with a spinner and one line of text, which the menu hub shows
// while a request runs ("LOGGING IN - PLEASE WAIT").
//
// Main thread only.
#ifndef GAMECLIENT_PANELS_LOGINDIALOG_H
#define GAMECLIENT_PANELS_LOGINDIALOG_H

#include "panels/MenuInterface.h"
#include "util/Configuration.h"

#include <Gwen/Events.h>

#include <eng/Handle>

#include <string>

namespace Gwen {
namespace Controls {
class ImagePanel;
}
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class GameWindow;
class LoginDialog;
class MenuPanel;

class LoginAssistant {
public:
    virtual ~LoginAssistant() {}
    // The player chose to connect to a server rather than play locally.
    virtual bool isMultiplayer() = 0;
    // The server host to connect to outside production: the configured "host".
    virtual std::string getHost() = 0;

    // Unless the configuration is in production mode, the host becomes its "host"; the
    // properties file is written only when that changed it.
    void storeSettings(const eng::Handle<Configuration>& configuration) {
        if (!configuration || configuration->isProduction()) return;
        configuration->setHost(getHost());
        configuration->save();
    }
};

// The framed column of the login buttons: only the main frame is drawn.
class ButtonBox : public DefaultFrame {
public:
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(ButtonBox* box);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        ButtonBox* box;
    };

    ButtonBox(MenuSkin* skin, LoginDialog* dialog);

    // MULTIPLAYER, SINGLE PLAYER, OPTIONS, EXIT top to bottom, 10 scaled pixels apart and from
    // the left; the box sized around them.
    void layoutContent(Gwen::Controls::Base* content);

    SpecialButton* multiplayerButton;
    SpecialButton* singlePlayerButton;
    SpecialButton* optionsButton;
    SpecialButton* exitButton;
};

class LoginDialog : public Gwen::Controls::Base, public LoginAssistant {
public:
    // On the window's canvas, filling it; hidden.
    LoginDialog(MenuPanel* hub, GameWindow& window);

    bool isMultiplayer() override { return multiplayer; }
    std::string getHost() override;

    void OnSinglePlayer();
    void OnMultiplayer();
    void OnOptions();
    void OnExit();

    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;

    Gwen::Event::HandlerList onLogin;
    Gwen::Event::HandlerList onOptions;
    Gwen::Event::HandlerList onQuit;
    Gwen::Event::HandlerList onShown;
    Gwen::Event::HandlerList onHidden;

    MenuPanel* hub;
    Gwen::Controls::ImagePanel* background;
    ButtonBox* buttonBox;
    bool multiplayer;

private:
    // A pending platform join of the account-id form logs in as multiplayer; any other target is
    // dropped.
    void takePendingJoin();

    GameWindow& window;
};

class BusyDialog : public PopupFrame {
public:
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(BusyDialog* dialog);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        BusyDialog* dialog;
    };

    // Neither sized nor hidden here: its creator hides it.
    BusyDialog(MenuSkin* skin, Gwen::Controls::Base* parent);
    ~BusyDialog() override;

    void setText(const std::string& text);
    void SetHidden(bool hidden) override;
    // The spinner, then the text; at least 300 scaled pixels wide; centred on the canvas.
    void layoutContent(Gwen::Controls::Base* content);

    Gwen::Controls::Label* messageLabel;
    Gwen::ControlsInternal::Modal* modal;
    BusyIndicator* busyIndicator;
    bool deleteOnHide;
};

} // namespace GameClient

#endif
