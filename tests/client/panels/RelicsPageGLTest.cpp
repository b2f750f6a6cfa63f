// One screen of the relics page on GL (Mesa under a virtual display) at half scale, drawn from the
// skin tool's UI atlas: an unlocked relic's icon shows its picture in the colour the tool painted,
// a locked one the "unknown" picture in grey, the collections their frames and the golden arrows
// the arrow's colour.
#include "MenuGLFixture.h"

#include "RelicFixture.h"

#include "panels/MenuSkin.h"
#include "panels/RelicSheet.h"
#include "panels/RelicsPage.h"
#include "panels/SubTexPanel.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

#include <algorithm>
#include <cstdlib>

namespace RelicsPageGLTest {

using namespace GameClient;

class RelicsPageGLTest : public menugltest::MenuGLTest {
protected:
    void render() {
        for (int i = 0; i < 3; ++i) {
            eng::gl().clearColor(0, 0, 0, 1);
            eng::gl().clear(GL_COLOR_BUFFER_BIT);
            gui().setEngineRenderer(&ownRenderer);
            window->getCanvas()->RenderCanvas();
        }
    }
    static Gwen::Point centre(Gwen::Controls::Base* control) {
        return control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
    }
};

TEST_F(RelicsPageGLTest, UnlockedIconsShowTheirPictureInColourLockedOnesTheUnknownPictureInGrey) {
    relictest::RelicShelf shelf;
    shelf.add("relic.sample", "Traveller's Charm", "Mall Collection", "sample");
    shelf.add("relic.mall.lantern", "Lantern of the Stalls", "Mall Collection", "mallLantern");
    shelf.add("relic.mall.coupon", "Crumpled Coupon", "Mall Collection", "mallCoupon");
    shelf.add("relic.elite.crown", "Ashen Crown", "Elite Collection", "eliteCrown");
    shelf.add("relic.mall.bonus", "Patron's Seal", "Mall Collection Bonus", "mallSeal");
    RelicsPage* page = new RelicsPage(window->getCanvas(), shelf.manager, window->getMenuSkin());
    UIResources::applyScaleRecursive(page, true, 0.5f);
    page->SetBounds(0, 0, SIDE, SIDE);
    page->updateCollections({"relic.mall.lantern", "relic.elite.crown"},
                            {"relic.sample", "relic.mall.lantern", "relic.mall.coupon", "relic.elite.crown",
                             "relic.mall.bonus"});
    render();

    const std::vector<IconRelicSheet::Entry>& mall = page->getEntries()[0].collection->getSheet()->getEntries();
    ASSERT_EQ(4u, mall.size());
    ASSERT_EQ("Lantern of the Stalls", mall[1].name);
    const Gwen::Point lantern = centre(mall[1].icon->getPicture());
    const skintool::Rgba colour = painted("relic.mallLantern", 32, 32);
    EXPECT_TRUE(near(pixelAt(lantern.x, lantern.y), colour)) << lantern.x << "," << lantern.y;
    const std::vector<IconRelicSheet::Entry>& elite = page->getEntries()[3].collection->getSheet()->getEntries();
    const Gwen::Point crown = centre(elite[0].icon->getPicture());
    EXPECT_TRUE(near(pixelAt(crown.x, crown.y), painted("relic.eliteCrown", 32, 32)));

    // The locked coupon and a placeholder: the unknown picture, grey.
    for (const IconRelicSheet::Entry* entry : {&mall[0], &mall[3]}) {
        const Gwen::Point at = centre(entry->icon->getPicture());
        const std::vector<int> grey = pixelAt(at.x, at.y);
        SCOPED_TRACE(entry->name);
        EXPECT_LE(std::abs(grey[0] - grey[1]), 4);
        EXPECT_LE(std::abs(grey[1] - grey[2]), 4);
        EXPECT_GT(grey[0], 10);
    }

    // Each collection on its frame, each arrow in the arrow's colour.
    RelicCollection* box = page->getEntries()[2].collection;
    const Gwen::Point corner = box->LocalPosToCanvas(Gwen::Point(2, 2));
    EXPECT_TRUE(near(pixelAt(corner.x, corner.y), painted("frame.goal.description", 2, 2)));
    const Gwen::Point arrow = centre(page->getEntries()[1].arrow);
    EXPECT_TRUE(near(pixelAt(arrow.x, arrow.y), painted("arrow.golden", 24, 16)));
}

// The arrow at the game's scale and page width (one collection in the window): it is drawn as the
// atlas's arrow, clear around its shape, so beside it the collection's and the bonus box's frames
// show through, and no pixel of it lies on the bonus box's name.
TEST_F(RelicsPageGLTest, TheArrowLetsTheFramesShowBesideItAndLeavesTheBonusNameClear) {
    relictest::RelicShelf shelf;
    shelf.add("relic.mall.lantern", "Lantern of the Stalls", "Mall Collection", "mallLantern");
    RelicsPage* page = new RelicsPage(window->getCanvas(), shelf.manager, window->getMenuSkin());
    UIResources::applyScaleRecursive(page, true, 1.0f);
    // The page of a 1024-pixel window, shifted so that the Mall's arrow and bonus box are in view.
    page->SetBounds(-10, -200, 1004, 678);
    page->updateCollections({}, {"relic.mall.lantern"});
    menugltest::MenuGLTest::render();

    const RelicsPage::Entry& mall = page->getEntries()[0];
    Gwen::Controls::ImagePanel* arrow = mall.arrow;
    BonusDetails* box = mall.bonus;
    const Gwen::Point at = arrow->LocalPosToCanvas(Gwen::Point(0, 0));
    ASSERT_GE(at.x, 0);
    ASSERT_LE(at.y + arrow->Height(), SIDE) << "the arrow lies in the window";
    ASSERT_GT(arrow->Height(), 40) << "at scale 1 the arrow is large enough to probe";
    Gwen::Controls::Label* name = box->getNameLabel();
    ASSERT_EQ("Unknown Relic", name->GetText());
    const Gwen::Point nameAt = name->LocalPosToCanvas(Gwen::Point(0, 0));
    ASSERT_LT(nameAt.y, at.y + arrow->Height()) << "the name lies under the arrow's lower third";

    const skintool::Rgba fill = painted("arrow.golden", 24, 16);
    const skintool::Rgba outline = painted("arrow.golden", 24, 8);
    // Beside the shaft the collection's frame, beside the tip the bonus box's frame.
    const std::vector<int> besideShaft = pixelIn(arrow, 2, arrow->Height() / 6);
    const std::vector<int> besideTip = pixelIn(arrow, 2, arrow->Height() - 3);
    for (const std::vector<int>& probe : {besideShaft, besideTip}) {
        EXPECT_FALSE(near(probe, fill)) << text(probe);
        EXPECT_FALSE(near(probe, outline)) << text(probe);
        EXPECT_GT(probe[0] + probe[1] + probe[2], 30) << "a frame shows, not the black behind the page";
    }
    // No pixel of the arrow on the name.
    int covered = 0;
    for (int y = nameAt.y; y < nameAt.y + name->Height(); ++y)
        for (int x = std::max(nameAt.x, at.x); x < std::min({nameAt.x + name->Width(), at.x + arrow->Width(), int(SIDE)}); ++x) {
            const std::vector<int> p = pixelAt(x, y);
            if (near(p, fill) || near(p, outline)) ++covered;
        }
    EXPECT_EQ(0, covered) << "pixels of the arrow over the bonus box's name";
}

} // namespace RelicsPageGLTest
