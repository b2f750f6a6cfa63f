// The client as the executable builds it, with its own menu hub, on a window under the display and
// the local platform service in the test's per-user folder: SetUp goes through the intro and the
// opening story to the login screen and logs in with SINGLE PLAYER (SDL input in the window's
// pump) to the in-process server, or to a scripted session server when the fixture made one;
// TearDown logs out, shuts the client down and stops the in-process server. Fixtures hook in
// before the client is made (prepareClient) and before the login (beforeLogin), choose what ends
// the login (loggedIn) or log in themselves (logsInAtSetUp).
#ifndef THQ_TESTS_CLIENT_CLIENT_MENUCLIENTFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_MENUCLIENTFIXTURE_H

#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "panels/ConfirmDialog.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MessageDialog.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "ClientFixture.h"
#include "WindowDriver.h"
#include "client/support/ScriptedSession.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>

#include <SDL.h>

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace clienttest {

class MenuClientFixture : public ClientFixture, protected WindowDriver {
protected:
    // settle: every click waits two frames first, so that what it aims at is laid out.
    MenuClientFixture(int framesPerEvent, bool settle) : WindowDriver(framesPerEvent), settleBeforeClick(settle) {}

    GameClient::GameWindow* drivenWindow() override { return client->getWindow().get(); }

    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        services.platform = &platform;
        prepareClient();
        if (scriptedServer) services.localSessionPort = scriptedServer->port();
        // The program's own hub, as main installs it; it answers the login side too.
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, gameWindow));
            });
        client = new GameClient::Client(line.argc, argv.data(), services);
        hub = client->getMenu();
        ASSERT_TRUE(hub);
        beforeLogin();
        if (logsInAtSetUp()) logIn();
    }
    void TearDown() override {
        hub = nullptr;
        if (client) {
            client->logout();
            runUntil([this] { return !client->getSession(); }, 10);
            client->shutdown();
            client = nullptr;
        }
        GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
        LevelServer::stopCollocatedServer();
        platform.shutdown();
    }
    // True when the base SetUp skipped the test or failed: a fixture's own SetUp stops there.
    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    // Hooks: the services and the test's content before the client is made (a scripted session
    // server made here is the one the client logs in to); the client's state before the login.
    virtual void prepareClient() {}
    virtual void beforeLogin() {}
    virtual bool logsInAtSetUp() const { return true; }
    // What ends the login at SetUp.
    virtual bool loggedIn() const { return mainMenuCurrent(); }

    // Through the intro (which loads the definitions) and the story to the login screen, with the
    // keys a player presses to skip them.
    void reachLoginScreen() {
        focusWindow();
        ASSERT_TRUE(runUntil(
            [this] {
                if (loginCurrent()) return true;
                pressKey(SDL_SCANCODE_SPACE);
                return false;
            },
            60))
            << "the login screen never showed";
    }

    // The login screen, then SINGLE PLAYER.
    void logIn() {
        reachLoginScreen();
        if (::testing::Test::HasFatalFailure()) return;
        click(hub->getLoginDialog()->buttonBox->singlePlayerButton);
        ASSERT_TRUE(runUntil([this] { return loggedIn(); }, 30)) << "the login never completed";
    }

    // The player's left click at the control's centre.
    void click(Gwen::Controls::Base* control) {
        if (settleBeforeClick) ticks(2);
        WindowDriver::click(control);
    }

    bool loginCurrent() const {
        return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() &&
               hub->getLoginDialog()->IsVisible();
    }
    bool mainMenuCurrent() const {
        GameClient::MainMenu* menu = hub->getMainMenu();
        return menu && hub->getCurrentPanel() == menu && menu->IsVisible();
    }

    // The first visible control of the class under the control (a shown dialog sits in its modal
    // cover), depth first; none when there is none.
    template <class T>
    static T* findVisible(Gwen::Controls::Base* control) {
        for (Gwen::Controls::Base* child : control->GetChildren()) {
            if (child->IsHidden()) continue;
            if (T* found = dynamic_cast<T*>(child)) return found;
            if (T* found = findVisible<T>(child)) return found;
        }
        return nullptr;
    }
    // The visible question on the canvas, or the one with that title.
    GameClient::ConfirmDialog* question() const {
        return findVisible<GameClient::ConfirmDialog>(client->getWindow()->getCanvas());
    }
    GameClient::ConfirmDialog* question(const std::string& title) const {
        return findQuestion(client->getWindow()->getCanvas(), title);
    }
    static GameClient::ConfirmDialog* findQuestion(Gwen::Controls::Base* parent, const std::string& title) {
        for (Gwen::Controls::Base* child : parent->GetChildren()) {
            auto* dialog = dynamic_cast<GameClient::ConfirmDialog*>(child);
            if (dialog && dialog->IsVisible() && dialog->titleLabel->GetText() == title) return dialog;
            if (GameClient::ConfirmDialog* found = findQuestion(child, title)) return found;
        }
        return nullptr;
    }
    // The message dialog's "TITLE|message" while it shows; empty otherwise.
    std::string message() const {
        GameClient::MessageDialog* dialog = hub->getMessageDialog();
        if (!dialog || !dialog->IsVisible()) return std::string();
        return dialog->titleLabel->GetText() + "|" + dialog->messageLabel->GetText();
    }
    // A player action's event information: the player's account id as its text.
    static Gwen::Event::Information playerAction(const std::string& id) {
        Gwen::Event::Information info;
        info.String = id;
        return info;
    }

    testsupport::ScriptedSession& scripted() { return *scriptedServer; }

    struct Line {
        int argc = 1;
    } line;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    Platform::Service platform;
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
    eng::Handle<GameClient::MenuPanel> hub;
    // Made by the fixtures whose session server is the scripted one.
    std::unique_ptr<testsupport::ScriptedSession> scriptedServer;

private:
    const bool settleBeforeClick;
};

} // namespace clienttest

#endif
