// The players' actions of the menu hub with the client as the executable builds it, logged in to
// the in-process server through the login screen with real SDL input: a friend's message opens
// its chat window, removing the friend from that window asks first and then opens the platform's
// overlay, from the friends frame it opens the overlay at once; Escape in local play leaves the
// friend chat overlay shut; empty ids open nothing, and an empty unblock or mute id warns.
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"
#include "client/SessionInstance.h"
#include "util/Configuration.h"
#include "panels/ConfirmDialog.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/Notification.h"
#include "panels/SimpleChatWindow.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"

#include "ClientFixture.h"
#include "WindowDriver.h"
#include "support/CaptureAppender.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace clientmenuactions {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

class ClientMenuActions : public ClientFixture, protected clienttest::WindowDriver {
protected:
    ClientMenuActions() : clienttest::WindowDriver(1) {}
    GameClient::GameWindow* drivenWindow() override { return client->getWindow().get(); }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        services.platform = &platform;
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, gameWindow));
            });
        client = new GameClient::Client(line.argc, argv.data(), services);
        hub = client->getMenu();
        logIn();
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

    bool loginCurrent() const {
        return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() &&
               hub->getLoginDialog()->IsVisible();
    }
    bool mainMenuCurrent() const {
        GameClient::MainMenu* menu = hub->getMainMenu();
        return menu && hub->getCurrentPanel() == menu && menu->IsVisible();
    }
    // Through the intro and the story to the login screen, then SINGLE PLAYER.
    void logIn() {
        SDL_Event focus = SDL_Event();
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = windowId();
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        pushEvent(focus);
        ticks(2);
        ASSERT_TRUE(runUntil(
            [this] {
                if (loginCurrent()) return true;
                pressKey(SDL_SCANCODE_SPACE);
                return false;
            },
            60));
        click(hub->getLoginDialog()->buttonBox->singlePlayerButton);
        ASSERT_TRUE(runUntil([this] { return mainMenuCurrent(); }, 30)) << "the main menu never showed";
    }
    // The visible question with that title anywhere on the canvas (a shown dialog sits in its
    // modal cover).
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
    static Gwen::Event::Information playerAction(const std::string& id) {
        Gwen::Event::Information info;
        info.String = id;
        return info;
    }
    std::vector<std::string> overlayDialogs() const {
        std::vector<std::string> dialogs;
        for (const Platform::OverlayRequest& request : platform.overlayRequests())
            dialogs.push_back(request.dialog + " " + std::to_string(request.user));
        return dialogs;
    }

    struct Line {
        int argc = 1;
    } line;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    Platform::Service platform;
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
    eng::Handle<GameClient::MenuPanel> hub;
};

TEST_F(ClientMenuActions, RemovingAFriendFromAChatWindowAsksFirstAndFromTheFriendsFrameAtOnce) {
    if (HasFatalFailure()) return;
    GameClient::FriendChatManager* chats = hub->getFriendChatManager();
    ASSERT_TRUE(chats);
    // The session's callback, as the client's servant posts it.
    hub->friendChat("s:1234", "hello there");
    ASSERT_EQ(1u, chats->getWindows().size());
    GameClient::SimpleChatWindow* window = chats->getWindows().at("s:1234");
    const float scale = window->GetScale();
    EXPECT_EQ(static_cast<int>(50 * scale), window->X());
    EXPECT_EQ(static_cast<int>(75 * scale), window->Y());
    EXPECT_EQ(1, hub->getNotificationManager()->getCount()) << "the overlay is hidden: a notification offers it";

    window->onRemoveFriend.CallWithInfo(window, playerAction("s:1234"));
    ticks(1);
    GameClient::ConfirmDialog* ask = question("REMOVE FRIEND");
    ASSERT_TRUE(ask) << "a chat window asks before the friend goes";
    EXPECT_TRUE(overlayDialogs().empty());
    click(ask->okButton);
    EXPECT_EQ(std::vector<std::string>{"friendremove 1234"}, overlayDialogs());

    // The friends frame's remove is its own confirmation: the overlay opens at once.
    hub->OnRemoveFriendConfirmed(playerAction("s:77"));
    EXPECT_EQ((std::vector<std::string>{"friendremove 1234", "friendremove 77"}), overlayDialogs());
    // Empty ids open nothing.
    hub->OnAddFriend(playerAction(""));
    hub->OnRemoveFriendConfirmed(playerAction(""));
    EXPECT_EQ(2u, overlayDialogs().size());
    // Unblock, mute and unmute warn about an empty id with the same words.
    testsupport::CaptureAppender capture;
    hub->OnUnblock(playerAction(""));
    hub->OnMute(playerAction(""));
    hub->OnUnmute(playerAction(""));
    EXPECT_EQ(3u, capture.count("Empty unblock id."));
}

TEST_F(ClientMenuActions, EscapeInLocalPlayLeavesTheFriendChatOverlayShut) {
    if (HasFatalFailure()) return;
    GameClient::FriendChatManager* chats = hub->getFriendChatManager();
    ASSERT_TRUE(chats);
    hub->friendChat("s:1234", "hello");
    hub->getMainMenu()->Focus();
    pressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(chats->isOverlayShown());
}

TEST_F(ClientMenuActions, ASelectedLevelIsStoredWithoutItsPrefixAsTheLastLevel) {
    if (HasFatalFailure()) return;
    const struct {
        const char* selected;
        const char* stored;
    } cases[] = {{"level.field", "field"}, {"field", "field"}, {"levelfield", "levelfield"}, {"level.", ""}};
    for (const auto& c : cases) {
        hub->selectLevel(c.selected);
        EXPECT_EQ(c.stored, client->getConfiguration()->getLastLevel()) << c.selected;
    }
}

} // namespace clientmenuactions
