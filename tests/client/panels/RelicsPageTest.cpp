// The relics page headless on the recording renderer, its relics made in code: which collection or
// bonus box a collection name places a relic in (letter case matters for three bonuses only),
// unlock marks, a second update leaving nothing of the first, and the columns' places.
#include "MenuFixture.h"
#include "RelicFixture.h"

#include "panels/RelicSheet.h"
#include "panels/RelicsPage.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace RelicsPageTest {

using namespace GameClient;

// Each test gets a page that starts without relics. The page is built in the constructor body,
// after shelf, because it takes the shelf's manager. Tests may add relics later: the page learns
// which ones to show only through updateCollections, by id.
class RelicsPageTest : public menutest::MenuTest {
protected:
    RelicsPageTest() { page = new RelicsPage(canvas, shelf.manager, menuSkin.get()); }

    // The relic names each collection's sheet holds, placeholders left out.
    std::vector<std::string> members(int collection) {
        // Placeholders fill a sheet up to whole rows and carry no relic, so getRelic tells them
        // apart; the names come back in the sheet's own order.
        std::vector<std::string> names;
        for (const IconRelicSheet::Entry& e : page->getEntries()[collection].collection->getSheet()->getEntries())
            if (e.icon->getRelic()) names.push_back(e.name);
        return names;
    }
    BonusDetails* bonus(int collection) { return page->getEntries()[collection].bonus; }

    relictest::RelicShelf shelf;
    RelicsPage* page;
};

TEST_F(RelicsPageTest, TheCollectionNamePlacesARelicAndOnlyTheEliteBonusIgnoresLetterCase) {
    // collection is an index into the page's entries. member says whether the relic belongs in the
    // sheet or, when false, in the bonus box; with -1 no column matches, so every sheet and box
    // must stay without it.
    struct Case {
        const char* collectionName;
        int collection; // -1: nowhere
        bool member;
    };
    const Case cases[] = {
        {"Mall Collection", 0, true},
        {"MALL COLLECTION", 0, true},
        {"mall collection", 0, true},
        {"Hobo Colony Collection", 1, true},
        {"bunker collection", 2, true},
        {"Elite Collection", 3, true},
        {"Mall Collection Bonus", 0, false},
        {"Bunker Collection Bonus", 2, false},
        {"elite collection bonus", 3, false},
        {"mall collection bonus", -1, false},
        {"HOBO COLONY COLLECTION BONUS", -1, false},
        {"UNKNOWN COLLECTION", -1, false},
    };
    // A fresh shelf and page for each name, so that a relic placed by an earlier case cannot
    // satisfy a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collectionName);
        relictest::RelicShelf fresh;
        eng::Handle<RelicCGO> relic = fresh.add("relic.one", "One", c.collectionName);
        RelicsPage* own = new RelicsPage(canvas, fresh.manager, menuSkin.get());
        own->updateCollections({}, {"relic.one"});
        for (int k = 0; k < 4; ++k) {
            const std::vector<IconRelicSheet::Entry>& entries = own->getEntries()[k].collection->getSheet()->getEntries();
            // With a single relic on the shelf, looking at the first entry is enough, since
            // placeholders come after the real ones.
            const bool holds = !entries.empty() && entries[0].id == "relic.one";
            // Both checks run for all four columns, so a relic shown in a second place fails too.
            // For "elite collection bonus" only k = 3 expects the relic in its bonus box, and no k
            // expects it in a sheet.
            EXPECT_EQ(c.member && k == c.collection, holds) << k;
            EXPECT_EQ(!c.member && k == c.collection, own->getEntries()[k].bonus->getRelic() == relic) << k;
        }
        // Deleted before fresh goes out of scope, because the page was given that shelf's manager.
        delete own;
    }
}

TEST_F(RelicsPageTest, UnlockedRelicsAndBonusesAreMarkedAndASecondUpdateKeepsNothingOfTheFirst) {
    // Added out of order, so the sheet's order cannot be the order of adding. Ids and names sort
    // alike here, so this data does not show which of the two decides.
    shelf.add("relic.mall.c", "Coupon");
    shelf.add("relic.mall.a", "Anchor");
    shelf.add("relic.mall.b", "Bell");
    shelf.add("relic.elite.a", "Crown", "Elite Collection");
    shelf.add("relic.elite.bonus", "Seal", "Elite Collection Bonus");
    shelf.add("relic.mall.bonus", "Patron", "Mall Collection Bonus");
    const std::set<std::string> all = {"relic.elite.a", "relic.elite.bonus", "relic.mall.a",
                                       "relic.mall.b",  "relic.mall.bonus",  "relic.mall.c"};
    // relic.other is unlocked but not among all relics: its sheet holds no icon for it.
    page->updateCollections({"relic.mall.b", "relic.elite.bonus", "relic.other"}, all);

    EXPECT_EQ((std::vector<std::string>{"Anchor", "Bell", "Coupon"}), members(0));
    const std::vector<IconRelicSheet::Entry>& mall = page->getEntries()[0].collection->getSheet()->getEntries();
    // Three relics are rounded up to 2 x 2 entries, which leaves index 3 as the placeholder.
    ASSERT_EQ(4u, mall.size()) << "two rows of two";
    EXPECT_EQ("Unknown Relic", mall[3].name);
    EXPECT_FALSE(mall[0].icon->isUnlocked());
    EXPECT_TRUE(mall[1].icon->isUnlocked());
    EXPECT_EQ("Complete goals in the Mall to unlock this Relic.", mall[0].icon->getLockedText());
    EXPECT_EQ(6u, page->getEntries()[1].collection->getSheet()->getEntries().size()) << "placeholders only";
    // One relic, yet eight entries: the size of a sheet does not follow from its number of members
    // alone.
    EXPECT_EQ(8u, page->getEntries()[3].collection->getSheet()->getEntries().size());
    EXPECT_TRUE(bonus(3)->isUnlocked());
    EXPECT_EQ("Seal", bonus(3)->getNameLabel()->GetText());
    EXPECT_FALSE(bonus(0)->isUnlocked()) << "shown, not earned";
    EXPECT_EQ("Unknown Relic", bonus(0)->getNameLabel()->GetText());

    // The same relics with nothing unlocked: Bell stays at index 1 and must lose its mark, as must
    // the elite bonus.
    page->updateCollections({}, all);
    EXPECT_FALSE(page->getEntries()[0].collection->getSheet()->getEntries()[1].icon->isUnlocked());
    EXPECT_FALSE(bonus(3)->isUnlocked());
    page->updateCollections({}, {});
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(members(k).empty());
        EXPECT_FALSE(bonus(k)->getRelic());
    }
}

TEST_F(RelicsPageTest, AtAPaddedWidthOf1000TheCollectionsStartEvery250Pixels) {
    // Padding of 5 on both sides turns 1010 into 1000, which makes four columns of 250. A box of
    // 210 starting at 20 leaves 20 free on either side of its column.
    page->SetPadding(Gwen::Padding(5, 5, 5, 5));
    page->SetBounds(0, 0, 1010, 700);
    frame();
    const std::vector<RelicsPage::Entry>& entries = page->getEntries();
    const int starts[] = {20, 270, 520, 770};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        RelicCollection* box = entries[k].collection;
        EXPECT_EQ(5 + starts[k], box->X());
        EXPECT_EQ(210, box->Width());
        EXPECT_EQ(5, box->Y());
        // The arrow, half the column wide, overlaps the box by a third of its height; the bonus
        // box, wider than the column, is centred under it and overlaps the arrow the same way.
        Gwen::Controls::ImagePanel* arrow = entries[k].arrow;
        EXPECT_EQ(105, arrow->Width());
        // Integer division: (210 - 105) / 2 is 52, so the first arrow starts at 25 + 52 = 77.
        EXPECT_EQ(box->X() + (210 - 105) / 2, arrow->X());
        EXPECT_EQ(box->Bottom() - arrow->Height() / 3, arrow->Y());
        EXPECT_EQ(244, entries[k].bonus->Width());
        // The difference is negative here: (210 - 244) / 2 = -17, so the first bonus box runs from
        // 8 to 252 and the next starts at 258, leaving 6 pixels between neighbours.
        EXPECT_EQ(box->X() + (210 - 244) / 2, entries[k].bonus->X());
        EXPECT_EQ(arrow->Bottom() - arrow->Height() / 3, entries[k].bonus->Y());
    }
    EXPECT_EQ("MALL COLLECTION", entries[0].collection->getTitleLabel()->GetText());
    EXPECT_EQ("ELITE COLLECTION", entries[3].collection->getTitleLabel()->GetText());
}

} // namespace RelicsPageTest
