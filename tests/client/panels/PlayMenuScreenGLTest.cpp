// The play screen on GL (Mesa under a virtual display): the play menu alone, with its chat frame,
// drawn by the GUI renderer from the skin tool's UI atlas. The frames, the toggled CHANGE LEVEL,
// the green "Start Game", the disabled red "Cancel Party" and the chat entry each show the colour
// the tool painted into the cut they are drawn from.
#include "MenuGLFixture.h"

#include "panels/MenuInterface.h"
#include "panels/MenuSkin.h"
#include "panels/PlayMenu.h"
#include "panels/SubTexPanel.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Input.h>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace PlayMenuScreenGLTest {

using namespace GameClient;

struct PageAccepter : Gwen::Renderer::Base {
    void LoadTexture(Gwen::Texture* texture) override { texture->failed = false; }
};

class PlayMenuScreenGLTest : public menugltest::MenuGLTest {
protected:
    void SetUp() override {
        if (!TextureAtlas::isSetLoaded(TextureAtlas::Panels)) {
            eng::Handle<eng::ResourceLocator> textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR));
            eng::ResourceLocatorTool::addLocator(0, textures);
            PageAccepter accepter;
            TextureAtlas::load(&accepter, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
            eng::ResourceLocatorTool::removeLocator(0, textures);
        }
        MenuGLTest::SetUp();
    }
    void render() { MenuGLTest::render(0); }
};

TEST_F(PlayMenuScreenGLTest, ThePlayScreenDrawsItsFramesAndButtonsFromTheirCuts) {
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    ChatFrame* chat = new ChatFrame(nullptr, menuSkin.get(), canvas, "ChatFrame");
    PlayMenu* menu = new PlayMenu(canvas, chat, nullptr, nullptr, nullptr);
    chat->SetParent(menu);
    menu->SetBounds(0, 0, SIDE, SIDE);
    menu->setInGroup(false);
    render();

    // The frames: the level frame at the top left, the party frame right of it past its left
    // margin, the chat frame below the level frame.
    ASSERT_EQ(0, menu->getLevelFrame()->X());
    EXPECT_TRUE(near(pixelIn(menu->getLevelFrame(), 3, 3), painted("frame.main", 3, 3)));
    EXPECT_TRUE(near(pixelIn(menu->getPartyFrame(), 3, 3), painted("frame.main", 3, 3)));
    EXPECT_TRUE(near(pixelIn(chat, 3, 3), painted("frame.main", 3, 3)));
    // The leader's CHANGE LEVEL in its toggled look; alone, "Start Game" green and "Cancel Party"
    // disabled; the chat entry's inner frame.
    EXPECT_TRUE(near(pixelIn(menu->getLevelFrame()->getChangeButton(), 2, 2),
                     painted("button.black.normal.selected", 2, 2)));
    EXPECT_TRUE(near(pixelIn(menu->getPartyFrame()->getStartButton(), 2, 2), painted("button.green.normal", 2, 2)));
    EXPECT_TRUE(near(pixelIn(menu->getPartyFrame()->getLeaveButton(), 2, 2), painted("button.red.disable", 2, 2)));
    EXPECT_TRUE(near(pixelIn(chat->getInput(), 2, 2), painted("frame.inner", 2, 2)));
}

} // namespace PlayMenuScreenGLTest
