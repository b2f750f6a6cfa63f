// One screen of the store on GL (Mesa under a virtual display), drawn by the GUI renderer from the
// skin tool's UI atlases: each probe shows the colour the tool painted into the sprite drawn there,
// within a small tolerance.
#include "MenuGLFixture.h"

#include "client/uires/UIResources.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/StoreMenu.h"
#include "panels/SubTexPanel.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace StoreMenuGLTest {

using namespace GameClient;

class StoreMenuGLTest : public menugltest::MenuGLTest {
protected:
    void SetUp() override {
        MenuGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        hub = new menugltest::CanvasHub(window->getMenuSkin(), window->getCanvas());
    }
    void releaseMenuResources() override { hub = nullptr; }

    eng::Handle<menugltest::CanvasHub> hub;
};

TEST_F(StoreMenuGLTest, TheStoreDrawsItsCategoriesBuyButtonAndItems) {
    StoreMenu* store = new StoreMenu(hub.get(), nullptr, window->getCanvas());
    store->SetBounds(0, 0, SIDE, SIDE);
    GameContract::LivesPurchaseInfoPtr lives = new GameContract::LivesPurchaseInfo();
    lives->id = "purchase.lives.02";
    lives->title = "Two Lives";
    lives->lives = 2;
    lives->price = 30;
    lives->featured = 1;
    lives->listed = true;
    lives->iconName = "store.lives";
    store->getInventory()->setPurchases({lives});
    render();

    // The selected category (FEATURED) on the selected black frame, the next one on the plain one;
    // each probe on the frame's top edge, clear of its label.
    StandardButton* featured = store->getCategories()->getButtons()[0];
    StandardButton* all = store->getCategories()->getButtons()[1];
    EXPECT_TRUE(near(pixelIn(featured, featured->Width() / 2, 1), painted("button.black.normal.selected", 10, 1)))
        << text(pixelIn(featured, featured->Width() / 2, 1));
    EXPECT_TRUE(near(pixelIn(all, all->Width() / 2, 1), painted("button.black.normal", 10, 1)))
        << text(pixelIn(all, all->Width() / 2, 1));
    StandardButton* buy = store->getBuyButton();
    EXPECT_TRUE(near(pixelIn(buy, buy->Width() / 2, 1), painted("button.black.normal.selected", 10, 1)))
        << text(pixelIn(buy, buy->Width() / 2, 1));
    // A store item as the pages show it, whole on the small window: its frame's corner and left edge.
    StoreItem* item = new StoreItem(lives, hub.get(), window->getCanvas(), "Item");
    item->setItemWidth(110);
    item->SetPos(140, 20);
    store->Hide();
    render();
    EXPECT_TRUE(near(pixelIn(item, 1, 8), painted("frame.goal.description", 1, 10))) << text(pixelIn(item, 1, 8));
    EXPECT_TRUE(near(pixelIn(item, 1, 1), painted("frame.goal.description", 1, 1))) << text(pixelIn(item, 1, 1));
}

} // namespace StoreMenuGLTest
