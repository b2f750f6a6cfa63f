// The lobby screen on GL (Mesa under a virtual display), drawn by the GUI renderer from the skin
// tool's UI atlas: a lobby of the local player and three others, one in the lobby, one launched and
// one disconnected. Each probe shows the colour the tool painted into the sprite drawn there: the
// member frames by state, the level and team frames, "Enter Level" green and "Leave Lobby" red.
#include "MenuGLFixture.h"

#include "cgo/CharacterCGO.h"
#include "client/uires/UIResources.h"
#include "lua/ScriptingManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/PlayMenu.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/Clock>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace LobbyMenuGLTest {

using namespace GameClient;

GameContract::PlayerInfo member(const std::string& id, GameContract::LobbyPlayerState state) {
    GameContract::PlayerInfo player;
    player.userId = id;
    player.characterId = "character.knight.01";
    player.alternateCharacterId = "character.squire.01";
    player.state = state;
    return player;
}

class LobbyMenuGLTest : public menugltest::HeroMenuGLTest {
protected:
    LobbyMenuGLTest() : HeroMenuGLTest(0.5f) {}
    void SetUp() override {
        HeroMenuGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameContract::CharacterDesc knight, squire;
        knight.sgoId = "character.knight.01";
        squire.sgoId = "character.squire.01";
        hub->getCharacterConfigModel()->setCharacters({knight, squire});
    }
    void addDefinitions(const ResourceLoaderBucketPtr& bucket) override {
        manager->addCGO(bucket, "character.knight.01",
                        "{ script = \"cgo/character\", parameters = { characterSheet = { name = \"Knight\" } } }");
        manager->addCGO(bucket, "character.squire.01",
                        "{ script = \"cgo/character\", parameters = { characterSheet = { name = \"Squire\" } } }");
    }
    void render() { HeroMenuGLTest::render(4); }
};

TEST_F(LobbyMenuGLTest, TheLobbyDrawsItsMemberFramesByStateItsLevelAndItsButtons) {
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    ChatFrame* chat = new ChatFrame(nullptr, window->getMenuSkin(), canvas, "ChatFrame");
    LobbyMenu* lobby = new LobbyMenu(canvas, chat, nullptr, nullptr, hub.get());
    chat->SetParent(lobby);
    lobby->SetBounds(0, 0, SIDE, SIDE);
    lobby->setLocalPlayerId("s:1");
    GameContract::LobbyInfo info;
    info.level = "t1.p1.q1.1";
    info.players = {member("s:1", GameContract::LobbyPlayerStateInLobby),
                    member("s:2", GameContract::LobbyPlayerStateInLobby),
                    member("s:3", GameContract::LobbyPlayerStateLaunched),
                    member("s:4", GameContract::LobbyPlayerStateDisconnected)};
    lobby->initialize(info);
    lobby->Show();
    render();

    TeamFrame* team = lobby->getTeamFrame();
    const struct {
        int slot;
        const char* frame;
    } frames[] = {{0, "frame.player.gray"}, {1, "frame.player.green"}, {2, "frame.player.red"}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.slot);
        TeamPlayerPanel* panel = team->getTeamPanel(f.slot);
        ASSERT_GT(panel->Width(), 8);
        const std::vector<int> band = pixelIn(panel, panel->Width() / 2, 1);
        EXPECT_TRUE(near(band, painted(f.frame, 12, 1))) << text(band);
    }
    // The level frame and the team frame on the main frame.
    EXPECT_TRUE(near(pixelIn(lobby->getLevelFrame(), 3, 3), painted("frame.main", 3, 3)))
        << text(pixelIn(lobby->getLevelFrame(), 3, 3));
    EXPECT_TRUE(near(pixelIn(team, 3, 3), painted("frame.main", 3, 3))) << text(pixelIn(team, 3, 3));
    EXPECT_TRUE(near(pixelIn(team->getEnterButton(), 2, 2), painted("button.green.normal", 2, 2)))
        << text(pixelIn(team->getEnterButton(), 2, 2));
    EXPECT_TRUE(near(pixelIn(team->getLeaveButton(), 2, 2), painted("button.red.normal", 2, 2)))
        << text(pixelIn(team->getLeaveButton(), 2, 2));
}

} // namespace LobbyMenuGLTest
