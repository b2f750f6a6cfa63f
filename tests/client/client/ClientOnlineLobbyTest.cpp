// A lobby entered online: the client as the executable builds it logs in with the login screen's
// multiplayer button through the test's router over SSL, and starts a game from CREATE; alone in
// its lobby, the three team panels are free slots that read "Available Slot" in grey (local play
// reads "Offline" there), and friends read the lobby's level by its title in the player's presence.
#include "client/Client.h"
#include "client/GWENRenderer.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "panels/LobbyMenu.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenu.h"
#include "panels/SubTexPanel.h"
#include "platform/PlatformService.h"
#include "util/Utils.h"

#include "support/MachineLacks.h"
#include "support/AssetSupport.h"
#include "support/secure/SecureRouter.h"
#include "ClientFixture.h"
#include "WindowDriver.h"

#include <eng/ShaderManager>

#include <Gwen/Controls/Label.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace clientonlinelobby {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

// The colour override of the label's text.
Gwen::Color overrideOf(Gwen::Controls::Label* label) {
    for (Gwen::Controls::Base* child : label->GetChildren())
        if (auto* text = dynamic_cast<Gwen::ControlsInternal::Text*>(child)) return text->ColorOverride();
    return Gwen::Color(1, 2, 3, 4);
}

class ClientOnlineLobby : public ClientFixture, protected clienttest::WindowDriver {
protected:
    ClientOnlineLobby() : clienttest::WindowDriver(1) {}
    GameClient::GameWindow* drivenWindow() override { return client->getWindow().get(); }
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        Platform::Settings settings;
        settings.folder = dir.path() + "/" + folder();
        platform.start(settings);
        testsupport::SecureRouterHost::Options options;
        options.ownUserFolder = false;
        host.reset(new testsupport::SecureRouterHost(platform, options));
        ASSERT_TRUE(host->ready()) << host->output();
        // The multiplayer button logs in at the settings' host and port.
        writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "Production=0\nhost=127.0.0.1\nonlinePort=" +
                      std::to_string(host->port()) + "\n");
        // The run tree as the client's resources, with the authority the client trusts beside it.
        const std::string tree = dir.path() + "/resources";
        ASSERT_NO_FATAL_FAILURE(clienttest::linkRunTree(tree));
        GameClient::setResourcesPath(tree);
        // The GUI's material and the shader sources keep the paths they were read from: an
        // earlier case's resources folder is gone.
        GameClient::releaseGwenMaterialType();
        GameClient::releaseMenuMaterialType();
        eng::ShaderManager::clearCaches();
        host->writeAuthority(tree + "/prodca_cert.pem");
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& gameWindow) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, gameWindow));
            });
        services.platform = &platform;
        client = new GameClient::Client(argc, argv.data(), services);
        hub = client->getMenu();
    }
    void TearDown() override {
        hub = nullptr;
        if (client) {
            client->logout();
            runUntil([this] { return !client->getSession(); }, 5);
            client->shutdown();
            client = nullptr;
        }
        GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
        eng::ShaderManager::clearCaches();
        host.reset();
        platform.shutdown();
    }

    // As main does: the engine's asset reader on a communicator of its own (the host's server
    // builds the levels with it).
    testsupport::AssetReaderScope assetReader;
    int argc = 1;
    std::vector<char*> argv{const_cast<char*>("thornquill"), nullptr};
    Platform::Service platform;
    std::unique_ptr<testsupport::SecureRouterHost> host;
    GameClient::ClientServices services;
    GameClient::ClientPtr client;
    eng::Handle<GameClient::MenuPanel> hub;
};

TEST_F(ClientOnlineLobby, AloneInAnOnlineLobbyTheFreeSlotsReadAvailableSlotInGrey) {
    if (HasFatalFailure()) return;
    focusWindow();
    ASSERT_TRUE(runUntil(
        [this] {
            if (hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() &&
                hub->getLoginDialog()->IsVisible())
                return true;
            pressKey(SDL_SCANCODE_SPACE);
            return false;
        },
        60));
    click(hub->getLoginDialog()->buttonBox->multiplayerButton);
    ASSERT_TRUE(runUntil(
        [this] {
            GameClient::MainMenu* menu = hub->getMainMenu();
            return menu && hub->getCurrentPanel() == menu && menu->IsVisible();
        },
        30))
        << "the main menu never showed: " << host->output() << ::testing::PrintToString(host->refusals());
    ASSERT_TRUE(client->isOnline());

    // CREATE's "Start Game" opens a game of the chosen level.
    auto* play = dynamic_cast<GameClient::PlayMenu*>(hub->getMainMenu()->getPlayMenu());
    ASSERT_TRUE(play);
    ASSERT_TRUE(runUntil([&] { return play->IsVisible() && !play->getPartyFrame()->getStartButton()->IsDisabled(); }, 10))
        << "CREATE never offered Start Game";
    click(play->getPartyFrame()->getStartButton());
    const GameClient::SessionPtr session = client->getSession();
    GameClient::LobbyMenu* lobby = hub->getLobbyMenu();
    ASSERT_TRUE(runUntil([&] { return lobby->IsVisible() && session->getLobby(); }, 20))
        << "the lobby screen never showed: lobby " << static_cast<bool>(session->getLobby()) << ", shown "
        << lobby->IsVisible() << "\n" << log();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GameClient::TeamPlayerPanel* slot = lobby->getTeamFrame()->getTeamPanel(i);
        EXPECT_TRUE(slot->isEmptySlot());
        EXPECT_EQ("Available Slot", slot->getNameLabel()->GetText());
        const Gwen::Color grey = overrideOf(slot->getNameLabel());
        EXPECT_EQ(110, grey.r);
        EXPECT_EQ(110, grey.g);
        EXPECT_EQ(110, grey.b);
        EXPECT_EQ(255, grey.a);
    }

    // Friends read the lobby's level in the player's presence by the level's own title.
    const std::string title = "The Field (A flat square of eight units)";
    ASSERT_TRUE(runUntil([&] { return session->getLobbyLevel() == "field"; }, 10));
    EXPECT_EQ("In lobby for " + title, platform.getFriendRichPresence(platform.getUserId(), "status"));
    EXPECT_EQ("lobby", platform.getFriendRichPresence(platform.getUserId(), "location"));
    EXPECT_EQ(title, platform.getFriendRichPresence(platform.getUserId(), "level"));
}

} // namespace clientonlinelobby
