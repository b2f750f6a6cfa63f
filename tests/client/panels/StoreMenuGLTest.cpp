// One screen of the store on GL (Mesa under a virtual display), drawn by the GUI renderer from the
// skin tool's UI atlases: each probe shows the colour the tool painted into the sprite drawn there,
// within a small tolerance.
#include "client/client/GuiFixture.h"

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

#include "support/PngSupport.h"

#include <png.h>

#include <cstdlib>
#include <fstream>

namespace StoreMenuGLTest {

using namespace GameClient;

class StoreCanvasHub : public MenuPanel {
public:
    StoreCanvasHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }

private:
    Gwen::Controls::Canvas* canvas;
};

class StoreMenuGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        Gwen::Input::ResetState();
        UIResources::styles = Ice::createProperties();
        UIResources::uiScale = 1.0f;
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        buildMenuMaterialType();
        sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
        hub = new StoreCanvasHub(window->getMenuSkin(), window->getCanvas());
    }
    void TearDown() override {
        if (window) {
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
            hub = nullptr;
            releaseMenuMaterialType();
        }
        UIResources::styles = nullptr;
        GuiGLTest::TearDown();
    }
    skintool::Rgba painted(const std::string& name, int px, int py) const {
        for (size_t i = 0; i < sprites.size(); ++i)
            if (sprites[i].name == name) return skintool::atlasPixelColour(sprites[i], static_cast<int>(i), px, py);
        ADD_FAILURE() << name << " is not in the sprite list";
        return skintool::Rgba{0, 0, 0, 0};
    }
    std::vector<int> at(Gwen::Controls::Base* control, int x, int y) const {
        const Gwen::Point p = control->LocalPosToCanvas(Gwen::Point(x, y));
        return pixelAt(p.x, p.y);
    }
    static std::string text(const std::vector<int>& pixel) {
        return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
    }
    void render() {
        for (int i = 0; i < 3; ++i) window->getCanvas()->DoThink();
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas();
        window->getCanvas()->RenderCanvas();
        if (const char* keep = getenv("THQ_KEEP_SHOT")) {
            std::vector<unsigned char> px = target->readPixels();
            std::vector<unsigned char> flipped(px.size());
            for (int y = 0; y < SIDE; ++y)
                std::copy(px.begin() + (SIDE - 1 - y) * SIDE * 4, px.begin() + (SIDE - y) * SIDE * 4,
                          flipped.begin() + y * SIDE * 4);
            const std::vector<unsigned char> png = testsupport::encodePng(SIDE, SIDE, PNG_COLOR_TYPE_RGBA, 8, flipped);
            std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        }
    }

    std::vector<skintool::AtlasSprite> sprites;
    eng::Handle<StoreCanvasHub> hub;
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
    EXPECT_TRUE(near(at(featured, featured->Width() / 2, 1), painted("button.black.normal.selected", 10, 1)))
        << text(at(featured, featured->Width() / 2, 1));
    EXPECT_TRUE(near(at(all, all->Width() / 2, 1), painted("button.black.normal", 10, 1)))
        << text(at(all, all->Width() / 2, 1));
    StandardButton* buy = store->getBuyButton();
    EXPECT_TRUE(near(at(buy, buy->Width() / 2, 1), painted("button.black.normal.selected", 10, 1)))
        << text(at(buy, buy->Width() / 2, 1));
    // A store item as the pages show it, whole on the small window: its frame's corner and left edge.
    StoreItem* item = new StoreItem(lives, hub.get(), window->getCanvas(), "Item");
    item->setItemWidth(110);
    item->SetPos(140, 20);
    store->Hide();
    render();
    EXPECT_TRUE(near(at(item, 1, 8), painted("frame.goal.description", 1, 10))) << text(at(item, 1, 8));
    EXPECT_TRUE(near(at(item, 1, 1), painted("frame.goal.description", 1, 1))) << text(at(item, 1, 1));
}

} // namespace StoreMenuGLTest
