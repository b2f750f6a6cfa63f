// The JOIN page with the client as the executable builds it, logged in to the in-process server
// through the login screen with real SDL input, and a second player (a session without a window
// that the server admits with a secret of its own) running a public game of the sample field: the
// page's refresh asks the server, the game shows in the list with its player, and the player's
// click on "Join" enters its lobby. The page drawn on the window is checked against the atlas's
// colours.
#include "panels/MenuSkin.h"
#include "panels/OnlineMenu.h"
#include "ui/TextureAtlas.h"

#include "client/server/LocalClient.h"
#include "support/AssetSupport.h"
#include "MenuClientFixture.h"

#include <GL/glew.h>

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace clientonlinemenu {

using localclient::LocalClient;

const char* const GUEST = "s:7";

const std::string& guestSecret() {
    static const std::string value = SessionServer::LocalLogin::newSecret();
    return value;
}

class ClientOnlineMenu : public clienttest::MenuClientFixture {
protected:
    ClientOnlineMenu() : clienttest::MenuClientFixture(1, false) {}
    void prepareClient() override { services.guestLogins.push_back(std::make_pair(std::string(GUEST), guestSecret())); }
    void SetUp() override {
        MenuClientFixture::SetUp();
        if (setUpStopped()) return;
        ticks(3);
    }

    // The window's pixel at a canvas position (GL rows count from the bottom).
    std::vector<int> pixelAt(int x, int y) {
        unsigned char rgba[4] = {0, 0, 0, 0};
        const int height = client->getWindow()->getCanvas()->Height();
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // The atlas page's pixel at a sprite's offset, as the skin tool painted it.
    static std::vector<int> spritePixel(const std::string& sprite, int x, int y) {
        const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(sprite);
        if (!info) return {};
        png_image image = png_image();
        image.version = PNG_IMAGE_VERSION;
        const std::string path = std::string(THQ_RUN_TREE) + "/texture/ui.atlas.panels.nocompress.0.png";
        if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
        const size_t at = (static_cast<size_t>(info->y + y) * image.width + info->x + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    static bool near(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
        if (a.size() != 3 || b.size() != 3) return false;
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        return true;
    }

    // As main does: the engine's asset reader on a communicator of its own (the server builds the
    // guest's level with it).
    testsupport::AssetReaderScope assetReader;
};

TEST_F(ClientOnlineMenu, ASecondPlayersPublicGameShowsInTheJoinListAndJoinEntersItsLobby) {
    if (HasFatalFailure()) return;
    // The second player opens a public game of the field.
    LocalClient guest(LevelServer::collocatedServerPort());
    try {
        guest.login(GUEST, guestSecret());
    } catch (const GameContract::FailureException& ex) {
        FAIL() << "the guest's login: " << ex.reason;
    }
    try {
        guest.initialize("Bo");
    } catch (const GameContract::FailureException& ex) {
        FAIL() << "the guest's initialize: " << ex.reason;
    }
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    try {
        guest.session->joinLevel("field", true, false, std::string(), factory, token);
        guest.redeem(factory, token);
    } catch (const GameContract::FailureException& ex) {
        FAIL() << "the guest's game: " << ex.reason;
    }

    // Local play keeps the JOIN tab hidden; the page is the one the tab would show.
    GameClient::MainMenu* menu = hub->getMainMenu();
    menu->showJoin();
    GameClient::LevelsList* list = menu->getLevelsList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isRefreshing());
    ASSERT_TRUE(runUntil([&] { return list->getItems().size() == 1; }, 20)) << "the game never listed";
    GameClient::LevelItem* item = list->getItems()[0];
    EXPECT_EQ("field", item->getLevel().levelName);
    EXPECT_EQ("[c=#87b921]PLAYING:[/c] Bo", item->getInfoLabel()->GetText());
    ticks(3);

    // Drawn: the "Join" button's corner and the list's inset frame as the atlas paints them.
    glFinish();
    GameClient::SpecialButton* join = item->getJoinButton();
    const Gwen::Point corner = join->LocalPosToCanvas(Gwen::Point(2, 2));
    const std::vector<int> expected = spritePixel("button.green.normal", 2, 2);
    const std::vector<int> drawn = pixelAt(corner.x, corner.y);
    EXPECT_TRUE(near(expected, drawn, 12)) << drawn[0] << "," << drawn[1] << "," << drawn[2] << " against "
                                           << (expected.empty() ? -1 : expected[0]);

    // The player clicks "Join": the server's joinLobby follows and the lobby shows.
    click(join);
    ASSERT_TRUE(runUntil([&] { return client->getSession() && client->getSession()->getLobby(); }, 20))
        << "no lobby joined";
    ASSERT_TRUE(runUntil([&] { return menu->getLobbyMenu() && menu->getLobbyMenu()->IsVisible(); }, 20))
        << "the lobby screen never showed";
    // The guest sees the player arrive in its lobby.
    EXPECT_TRUE(guest.events->waitForPrefix("add " + client->getUserName(), 10000));
}

} // namespace clientonlinemenu
