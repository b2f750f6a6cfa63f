// The store headless: labels on the store clock, the buttons' hearts, the purchase helpers'
// questions and answers, the catalogue paged by category, and the coin packs' popup.
#include "MenuFixture.h"

#include "cgo/CoinsCGO.h"
#include "client/uires/DescriptionLabel.h"
#include "cgo/ConsumableCGO.h"
#include "panels/CharacterConfigurator.h"
#include "panels/MenuPanel.h"
#include "panels/Notification.h"
#include "panels/StoreMenu.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceManager.h"

#include "support/CaptureAppender.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/ScrollBar.h>

#include <Ice/Ice.h>
#include <eng/Exception>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storemenutest {

using GameClient::PurchaseInfoList;

// A hub on the test canvas with the test's skin, a tutorial and the hero model.
class StoreHub : public GameClient::MenuPanel {
public:
    // The skin belongs to the panel base, so it is assigned in the body. The tutorial manager
    // receives this hub itself and is created last, once canvas and skin are set.
    StoreHub(GameClient::MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) {
        skin = menuSkin;
        tutorialManager = new GameClient::TutorialManager(this);
    }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    // Builds one roster entry per id with only sgoId filled in, and hands over the whole roster in
    // one call. Pass the complete list even when adding a single hero, as the ownership test does
    // before it refreshes the items.
    void own(const std::vector<std::string>& heroes) {
        GameContract::CharacterDescSeq roster;
        for (const std::string& id : heroes) {
            GameContract::CharacterDesc hero;
            hero.sgoId = id;
            roster.push_back(hero);
        }
        getCharacterConfigModel()->setCharacters(roster);
    }

private:
    Gwen::Controls::Canvas* canvas;
};

// Fills the fields that the purchase types have in common; callers add what is particular to a
// type. Each result starts as listed, since the catalogue drops unlisted entries. The title
// "Crown" also yields the description "Crown description".
template <class T>
IceInternal::Handle<T> info(const std::string& id, const std::string& title, int price) {
    IceInternal::Handle<T> made = new T();
    made->id = id;
    made->title = title;
    made->description = title + " description";
    made->price = price;
    made->listed = true;
    return made;
}

// The weight goes into sortOrder, where the higher value comes first in the store. The default
// price of 10 is the one quoted in the expected questions.
GameContract::LivesPurchaseInfoPtr lives(const std::string& id, int count, int weight = 0, int price = 10) {
    GameContract::LivesPurchaseInfoPtr made = info<GameContract::LivesPurchaseInfo>(id, "Lives", price);
    made->lives = count;
    made->sortOrder = weight;
    return made;
}

// Title and price are fixed because the expected questions quote "Bundle" and 300. The ids are
// stored as given, duplicates included.
GameContract::CharacterPurchaseInfoPtr heroes(const std::string& id, const std::vector<std::string>& ids) {
    GameContract::CharacterPurchaseInfoPtr made = info<GameContract::CharacterPurchaseInfo>(id, "Bundle", 300);
    made->characters = ids;
    return made;
}

// Joins the hub, the store tab and the drawn primitives for the tests below. The usual order is
// makeStore, then setPurchases on the inventory, then selectCategory, and only then a look at
// pages().
class StoreTest : public menutest::MenuTest {
protected:
    StoreTest() : hub(new StoreHub(menuSkin.get(), canvas)) {
        // Another test of this program may have loaded the shared transparent page, which holds
        // the store's pictures.
        renderer.textures["ui.atlas.common.nocompress.0.png"] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
    }
    // The store clock is set through a free function and so outlives a single test. Passing an
    // empty function here removes the fixed time a test installed, even when that test ended early
    // on a failed assertion.
    ~StoreTest() override { GameClient::setStoreClock(std::function<int64_t()>()); }

    // The store tab over the whole canvas, without a client.
    GameClient::StoreMenu* makeStore() {
        // The canvas is the parent, so the fixture keeps a plain pointer and does not delete the
        // store.
        store = new GameClient::StoreMenu(hub.get(), nullptr, canvas);
        // The expected page sizes, such as ten items on a full page, are checked at these bounds.
        store->SetBounds(0, 0, 1280, 720);
        return store;
    }
    GameClient::StoreInventory* inventory() { return store->getInventory(); }
    // Calls the button's press handler directly, so no mouse position is involved, then runs a
    // frame so that the new pages are laid out before a test reads them. Needs makeStore first.
    void selectCategory(int index) {
        store->getCategories()->getButtons()[index]->OnPress();
        frame();
    }
    // The purchase ids on each page, in grid order.
    std::vector<std::vector<std::string> > pages() {
        // Reads the ids back from the controls on the pages rather than from the inventory's list,
        // so it shows what the paging really placed. An item that takes no slot is absent here
        // although getItems() still counts it.
        std::vector<std::vector<std::string> > all;
        for (GameClient::StoreItemsPage* page : inventory()->getPages()) {
            std::vector<std::string> ids;
            // Each child is cast to StoreItem without a check, so any other control added to a
            // page would break this helper.
            for (Gwen::Controls::Base* child : page->GetChildren())
                ids.push_back(static_cast<GameClient::StoreItem*>(child)->getInfo()->id);
            all.push_back(ids);
        }
        return all;
    }
    // Finds the first text primitive that matches exactly, or null. The result points into the
    // renderer's own list, so use it before the next frame changes that list.
    const gwentest::Primitive* textDrawn(const std::string& text) {
        for (const gwentest::Primitive& p : renderer.primitives)
            if (p.kind == gwentest::Primitive::Text && p.text == text) return &p;
        return nullptr;
    }

    eng::Handle<StoreHub> hub;
    // Null until makeStore runs; inventory() and selectCategory() dereference it without a check.
    GameClient::StoreMenu* store = nullptr;
};

// These values index the category buttons, so their order must match the order in which the store
// creates them.
enum { FEATURED, ALL, LIVES, BOOSTERS, HEROES, RELICS };

TEST_F(StoreTest, ABoostersTimeLeftReadsTheStoreClockInItsLargestUnits) {
    const int64_t now = 1700000000;
    // With the clock standing still, the time left is exactly the offset a case adds to now,
    // however slowly the test runs.
    GameClient::setStoreClock([now] { return now; });
    eng::Handle<GameClient::ConsumableCGO> luck = new GameClient::ConsumableCGO();
    luck->name = "consumable.luck";
    luck->type = GameClient::ConsumableCGO::PowerUp;
    luck->iconName = "icon.coins";
    GameClient::ConsumableLabel* label = new GameClient::ConsumableLabel(luck, canvas, "ConsumableLabel");
    EXPECT_EQ("LUCK", label->getLabel()->GetText()) << "the power-up type reads as luck";
    EXPECT_EQ("consumable.luck", label->consumableId);

    // The cases sit on both sides of each change of unit. Smaller units are cut off, not rounded:
    // 86399 seconds are 23 hours, 59 minutes and 59 seconds and read "23H 59M", while 90061
    // seconds are a day, an hour, a minute and a second and read "1D 1H".
    struct Case {
        int64_t left;
        const char* text;
    } cases[] = {{59, "< 1M"},        {60, "1M"},          {3599, "59M"},      {3600, "1H 0M"}, {86399, "23H 59M"},
                 {86400, "1D 0H"},    {90061, "1D 1H"},    {0, "EXPIRED"},     {-5, "EXPIRED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // The expiry is an absolute time on the store clock, so the case of -5 lies five seconds
        // in the past.
        label->expiry = now + c.left;
        // The text must be renewed before the label is sized to it, and the frame must come last,
        // since the colour is read from what was drawn.
        label->updateRemainingTime();
        label->sizeToContents();
        frame();
        EXPECT_EQ(c.text, label->getDetails()->GetText());
        const gwentest::Primitive* drawn = textDrawn(c.text);
        ASSERT_TRUE(drawn);
        // The colour is taken from the drawn primitive. Red must appear for the expired cases and
        // for no other, so 59 seconds left is still not red.
        const bool red = drawn->color.r == 183 && drawn->color.g == 38 && drawn->color.b == 38;
        EXPECT_EQ(c.left <= 0, red);
    }
    // No expiry known at all reads as expired as well.
    label->expiry = 0;
    label->updateRemainingTime();
    EXPECT_EQ("EXPIRED", label->getDetails()->GetText());

    eng::Handle<GameClient::ConsumableCGO> unset = new GameClient::ConsumableCGO();
    // Level and appender must be in place before the next label is built, because the message is
    // logged during its construction.
    testsupport::ScopedLogLevel storeLog("com.corvane.client.panels.StoreMenu", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    GameClient::ConsumableLabel* none = new GameClient::ConsumableLabel(unset, canvas, "ConsumableLabel");
    EXPECT_EQ("", none->getLabel()->GetText());
    EXPECT_TRUE(capture.contains("Unset consumable type!"));
    // The null handle is refused in the constructor itself, so no half-built label is left behind.
    EXPECT_THROW(GameClient::ConsumableLabel(eng::Handle<GameClient::ConsumableCGO>(), canvas, ""),
                 eng::NullHandleException);
}

TEST_F(StoreTest, CoinsShowTheirAlternativeTextForNothingAndGroupThousands) {
    GameClient::CoinsLabel* buy = new GameClient::CoinsLabel(canvas, "CoinsLabel");
    buy->alternative = "BUY";
    GameClient::CoinsLabel* plain = new GameClient::CoinsLabel(canvas, "CoinsLabel");
    // The alternative stands in for zero and for negative amounts alike: -3 reads "BUY" with it
    // and "-3" without. Positive amounts ignore it, so 1500 reads "1,500" on both labels.
    struct Case {
        int coins;
        const char* withAlternative;
        const char* without;
    } cases[] = {{0, "BUY", "0"}, {-3, "BUY", "-3"}, {1500, "1,500", "1,500"}, {1234567, "1,234,567", "1,234,567"}};
    for (const Case& c : cases) {
        buy->setCoins(c.coins);
        plain->setCoins(c.coins);
        EXPECT_EQ(c.withAlternative, buy->getLabel()->GetText()) << c.coins;
        EXPECT_EQ(c.without, plain->getLabel()->GetText()) << c.coins;
    }

    // A coins button reads BUY until its label gets a price.
    GameClient::CoinsButton* button = new GameClient::CoinsButton(menuSkin.get(), canvas, "CoinsButton");
    EXPECT_EQ("BUY", button->coinsLabel->getLabel()->GetText());
    button->coinsLabel->setCoins(250);
    EXPECT_EQ("250", button->coinsLabel->getLabel()->GetText());
    // Going back to zero shows that a price hides the alternative text but does not discard it.
    button->coinsLabel->setCoins(0);
    EXPECT_EQ("BUY", button->coinsLabel->getLabel()->GetText());

    // With its details hidden a label is as tall as the larger of icon and one line.
    plain->sizeToContents();
    EXPECT_EQ(std::max(plain->getImage()->Height(), plain->getLabel()->Height()), plain->Height());
}

TEST_F(StoreTest, HeartsTakeTheLargestSizeOfTheirAspectThatFitsTheirBox) {
    // The purchase choice's heart box is four fifths of the 64 × 64 heart (or of the 64 × 64
    // fallback picture, where the shared transparent page is not loaded).
    GameClient::PurchaseLivesButton* choice = new GameClient::PurchaseLivesButton(menuSkin.get(), canvas);
    // Four fifths of 64 is 51.2, cut to 51 on both sides.
    EXPECT_EQ(Gwen::Point(51, 51), choice->getHeartBox());
    choice->setLives(3);
    EXPECT_EQ("+3", choice->getLivesLabel()->GetText());

    // A heart twice as wide as tall on a button 30 high: box 45, 45 × 22, odd width rounded up.
    menuSkin->buttonMinHeight = 30;
    // The skin's minimum height is changed before the button is built and sized, so both steps see
    // 30.
    GameClient::SpendLivesButton* revive = new GameClient::SpendLivesButton(menuSkin.get(), canvas, "SpendLivesButton");
    revive->setText("REVIVE HERO");
    // Half the texture's height at its full width makes the square picture twice as wide as tall.
    // In the box of 45 that gives 45 by 22.5; the height is cut to 22 and the odd width goes up to
    // 46.
    revive->getHeart()->SetUV(0.0f, 0.0f, 1.0f, 0.5f);
    revive->sizeToContents();
    EXPECT_EQ(30, revive->Height());
    EXPECT_EQ(46, revive->getHeart()->Width());
    EXPECT_EQ(22, revive->getHeart()->Height());
    // The cost of one life is shown without any call that sets it.
    EXPECT_EQ("-1", revive->getLivesLabel()->GetText());
    EXPECT_FALSE(revive->ShouldClip()) << "the heart overhangs the button";
    // The heart sits left of the centred title, the lives on it.
    revive->SetPos(100, 100);
    // Positions are settled by the layout in this frame, so the comparisons below have to follow
    // it.
    frame();
    // The heart's right edge ends 7 pixels before the title, so its left edge lies 7 + 46 = 53
    // pixels before the title's.
    EXPECT_EQ(revive->getTitleLabel()->X() - 7 - 46, revive->getHeart()->X());
    EXPECT_EQ(revive->getHeart()->GetBounds(), revive->getLivesLabel()->GetBounds());
}

TEST_F(StoreTest, HelpersAskAndAnswerWithTheHubsHeroesAndRelics) {
    hub->own({"character.a.01", "character.b.01"});
    hub->updateUnlockedRelics({"relic.owned"});
    GameContract::RelicPurchaseInfoPtr ownedRelic = info<GameContract::RelicPurchaseInfo>("r1", "Crown", 70);
    ownedRelic->relic = "relic.owned";
    GameContract::RelicPurchaseInfoPtr newRelic = info<GameContract::RelicPurchaseInfo>("r2", "Lantern", 80);
    newRelic->relic = "relic.new";
    // The kinds are 0 for lives, 1 for consumables, 2 for heroes and 3 for relics. Lives take the
    // plural only from two on, so 0 reads "life". Owned heroes are counted per entry: h3 names
    // character.a.01 twice and still reads 3 of 3. A bundle stops being buyable only when every
    // entry is owned, so h1 with 1 of 3 remains for sale.
    struct Case {
        GameContract::PurchaseInfoPtr info;
        int kind;
        const char* text;
        bool buyable;
    } cases[] = {
        {lives("l0", 0), 0, "Purchase 0 additional life for 10 coins?", true},
        {lives("l1", 1), 0, "Purchase 1 additional life for 10 coins?", true},
        {lives("l2", 2), 0, "Purchase 2 additional lives for 10 coins?", true},
        {info<GameContract::ConsumablePurchaseInfo>("c", "Speed", 5), 1, "Purchase \"Speed\" for 5 coins?", true},
        {heroes("h0", {"character.c.01", "character.d.01"}), 2, "Purchase \"Bundle\" for 300 coins?", true},
        {heroes("h1", {"character.a.01", "character.c.01", "character.d.01"}), 2,
         "Purchase \"Bundle\" for 300 coins? You already own 1 of the 3 heroes in this bundle.", true},
        {heroes("h3", {"character.a.01", "character.b.01", "character.a.01"}), 2,
         "Purchase \"Bundle\" for 300 coins? You already own 3 of the 3 heroes in this bundle.", false},
        {heroes("h11", {"character.b.01"}), 2,
         "Purchase \"Bundle\" for 300 coins? You already own 1 of the 1 heroes in this bundle.", false},
        {ownedRelic, 3, "Purchase \"Crown\" relic for 70 coins?", false},
        {newRelic, 3, "Purchase \"Lantern\" relic for 80 coins?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info->id);
        const GameClient::PurchaseHelperPtr helper = GameClient::createPurchaseHelper(c.info);
        // Stops here on null, since the checks below dereference the helper.
        ASSERT_TRUE(helper);
        EXPECT_EQ(c.kind, helper->kind);
        EXPECT_EQ(c.text, helper->getConfirmationText(hub.get()));
        // The static function must give the same question as the helper, so both ways of asking
        // stay in step.
        EXPECT_EQ(c.text, GameClient::StoreMenu::getPurchaseConfirmationText(hub.get(), c.info));
        EXPECT_EQ(c.buyable, helper->canPurchase(hub.get()));
        // Owned purchases are not hidden, only no longer buyable; the store goes on showing them
        // with a mark.
        EXPECT_FALSE(helper->isHidden(hub.get()));
    }
    // Of no known kind: no helper and the plain question.
    const GameContract::PurchaseInfoPtr plain = info<GameContract::PurchaseInfo>("p", "Thing", 9);
    // A purchase of the plain base class and a null handle both yield a null helper, so callers
    // have to test the result. The question for the base class still works without one.
    EXPECT_FALSE(GameClient::createPurchaseHelper(plain));
    EXPECT_FALSE(GameClient::createPurchaseHelper(GameContract::PurchaseInfoPtr()));
    EXPECT_EQ("Purchase \"Thing\" for 9 coins?", GameClient::StoreMenu::getPurchaseConfirmationText(hub.get(), plain));
    // The notice of a hero purchase shows the single hero's picture, else the bundle's.
    EXPECT_EQ("character.x.crop.02", GameClient::StoreMenu::heroNoticeImage({"character.x.02"}));
    // An id without a number at its end leads to the same picture as the one ending in 02.
    EXPECT_EQ("character.x.crop.02", GameClient::StoreMenu::heroNoticeImage({"character.x"}));
    EXPECT_EQ("icon.characterBundle", GameClient::StoreMenu::heroNoticeImage({"character.x.02", "character.y.02"}));
    // Without a client there is no level to restore: hidden and not for sale.
    const GameClient::PurchaseHelperPtr restore =
        GameClient::createPurchaseHelper(info<GameContract::RestorePurchaseInfo>("rs", "Restore", 20));
    EXPECT_TRUE(restore->isHidden(hub.get()));
    EXPECT_FALSE(restore->canPurchase(hub.get()));
}

// 23 purchases of every kind, some featured, plus entries the store leaves out.
PurchaseInfoList catalogue() {
    // Holds 27 entries: 8 lives, 6 boosters, 5 heroes and 4 relics make the 23, and four special
    // ones follow. The paging test depends on these counts and on the order within each kind.
    PurchaseInfoList list;
    // Odd indexes get weight 1 and even ones 0, so the sorted order is 1, 3, 5, 7, 0, 2, 4, 6 and
    // differs from the order of insertion.
    for (int i = 0; i < 8; ++i) list.push_back(lives("lives." + std::to_string(i), i + 1, i % 2));
    for (int i = 0; i < 6; ++i) {
        GameContract::PurchaseInfoPtr booster = info<GameContract::ConsumablePurchaseInfo>(
            "boost." + std::to_string(i), "Boost " + std::to_string(i), 20 + i);
        // Only this booster, with 5, and one hero, with 2, have a rank above zero, so FEATURED
        // must show exactly these two.
        booster->featured = i == 2 ? 5 : 0;
        list.push_back(booster);
    }
    for (int i = 0; i < 5; ++i) {
        // Each hero has an id of its own that no test adds to the roster, so none of them counts
        // as owned.
        GameContract::PurchaseInfoPtr hero = heroes("hero." + std::to_string(i), {"character.h" + std::to_string(i) + ".01"});
        hero->title = "Hero " + std::to_string(i);
        hero->featured = i == 1 ? 2 : 0;
        list.push_back(hero);
    }
    for (int i = 0; i < 4; ++i) {
        GameContract::RelicPurchaseInfoPtr relic =
            info<GameContract::RelicPurchaseInfo>("relic." + std::to_string(i), "Relic " + std::to_string(i), 90);
        relic->relic = "relic.r" + std::to_string(i);
        list.push_back(relic);
    }
    // Hidden without a level to restore, unlisted, of the base class, and a null entry.
    list.push_back(info<GameContract::RestorePurchaseInfo>("restore", "Restore", 20));
    // A valid lives purchase in all but the flag, so its absence can only come from listed being
    // false.
    GameContract::PurchaseInfoPtr unlisted = lives("unlisted", 9);
    unlisted->listed = false;
    list.push_back(unlisted);
    list.push_back(info<GameContract::PurchaseInfo>("base", "Base", 1));
    list.push_back(GameContract::PurchaseInfoPtr());
    return list;
}

TEST_F(StoreTest, TheCatalogueLeavesOutWhatItCannotShowAndPagesTheRestByCategory) {
    makeStore();
    testsupport::ScopedLogLevel storeLog("com.corvane.client.panels.StoreMenu", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    EXPECT_NO_THROW(inventory()->setPurchases(catalogue()));
    // Of the 27 entries the unlisted one, the base class one and the null one are dropped, which
    // leaves 24.
    EXPECT_EQ(24u, inventory()->getItems().size()) << "23 and the restore, which takes no slot";
    EXPECT_TRUE(capture.contains("A null entry in the purchase list is skipped."));
    EXPECT_TRUE(capture.contains("Purchase \"base\" is of no known kind"));
    EXPECT_FALSE(inventory()->findItem("unlisted"));
    frame();

    // FEATURED (the first category): rank 5 before rank 2, nothing of rank 0.
    EXPECT_EQ((std::vector<std::vector<std::string> >{{"boost.2", "hero.1"}}), pages());
    EXPECT_EQ(1u, store->getPagesIndicator()->getDots().size());

    // ALL: by kind, then weight; the restore without a level takes no slot: 10, 10, 3.
    selectCategory(ALL);
    const std::vector<std::vector<std::string> > all = pages();
    // The lines below index up to the third page, so a wrong page count has to end the test here.
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(10u, all[0].size());
    EXPECT_EQ(10u, all[1].size());
    EXPECT_EQ(3u, all[2].size());
    EXPECT_EQ(3u, store->getPagesIndicator()->getDots().size());
    EXPECT_EQ("lives.1", all[0][0]) << "weight 1 first, fewer lives first";
    EXPECT_EQ("lives.7", all[0][3]);
    EXPECT_EQ("lives.0", all[0][4]);
    // The position follows from the counts before it: 8 lives fill slots 0 to 7 and the first
    // booster takes slot 8. The featured rank of boost.2 does not move it ahead in this category.
    EXPECT_EQ("boost.0", all[0][8]);
    // 8 lives and 6 boosters make 14 items ahead, so the first hero is the fifth item on the
    // second page.
    EXPECT_EQ("hero.0", all[1][4]);
    // 19 items come before the relics, which puts the first in the last slot of the second page
    // and the other three on the third.
    EXPECT_EQ("relic.0", all[1][9]);
    EXPECT_EQ("relic.3", all[2][2]);
    EXPECT_EQ(inventory()->getPages()[0]->Width(), inventory()->getPages()[2]->Width());
    EXPECT_EQ(inventory()->getPages()[0]->Height(), inventory()->getPages()[2]->Height()) << "the last page keeps the full grid";

    // LIVES: four pages become one, scrolled back to the first.
    const int sorted = inventory()->getSortCount();
    selectCategory(LIVES);
    EXPECT_EQ((std::vector<std::vector<std::string> >{
                  {"lives.1", "lives.3", "lives.5", "lives.7", "lives.0", "lives.2", "lives.4", "lives.6"}}),
              pages());
    // ALL and LIVES share one order, so changing between them only filters. Sorting again would
    // give the same result at extra cost.
    EXPECT_EQ(sorted, inventory()->getSortCount()) << "the same ordering family is not sorted again";
    EXPECT_EQ(1u, store->getPagesIndicator()->getDots().size());
    // The selected category pressed again re-pages without sorting.
    selectCategory(LIVES);
    EXPECT_EQ(sorted, inventory()->getSortCount());
    selectCategory(RELICS);
    EXPECT_EQ(4u, pages()[0].size());
    selectCategory(FEATURED);
    // FEATURED orders by rank instead of by kind and weight, so this change needs exactly one new
    // sort.
    EXPECT_EQ(sorted + 1, inventory()->getSortCount());

    // A second list replaces the items on the pages and off them alike.
    selectCategory(LIVES);
    inventory()->setPurchases(catalogue());
    // Still 24 and not 48: the earlier items are gone, including those of categories that were not
    // on a page.
    EXPECT_EQ(24u, inventory()->getItems().size());
    // The selected category survives the new list, and the pages are rebuilt at once, without a
    // press or a frame.
    EXPECT_EQ(8u, pages()[0].size());
}

TEST_F(StoreTest, OwnedItemsShowTheMarkAndOnlyBuyableOnesAskForAPurchase) {
    hub->own({"character.a.01", "character.b.01"});
    makeStore();
    // The three entries cover a bundle owned in full, one owned by half, and a purchase that
    // cannot be owned.
    PurchaseInfoList list = {heroes("owned", {"character.a.01", "character.b.01"}),
                             heroes("partly", {"character.a.01", "character.c.01"}), lives("lives", 1)};
    inventory()->setPurchases(list);
    selectCategory(ALL);
    GameClient::StoreItem* owned = inventory()->findItem("owned");
    GameClient::StoreItem* partly = inventory()->findItem("partly");
    ASSERT_TRUE(owned && partly);
    EXPECT_TRUE(owned->getPurchasedMark()->IsVisible());
    EXPECT_TRUE(owned->getPriceLabel()->IsHidden());
    EXPECT_TRUE(owned->getPictureButton()->IsDisabled());
    EXPECT_TRUE(partly->getPurchasedMark()->IsHidden());
    EXPECT_FALSE(partly->getPictureButton()->IsDisabled());
    EXPECT_EQ(3, inventory()->findItem("lives")->getDescription()->maxLines) << "no details: three lines";

    std::vector<std::string> requested;
    // Deriving from the event handler class is what lets the member function be registered. The
    // event's String carries the purchase id.
    struct Listener : Gwen::Event::Handler {
        std::vector<std::string>* out;
        void on(const Gwen::Event::Information& i) { out->push_back(i.String); }
    } listener;
    listener.out = &requested;
    inventory()->onPurchaseRequested.AddInfoNoData(&listener, &Listener::on);
    // Both items get the same touch, so the difference in the result comes from ownership alone.
    owned->OnTouch(0, 5, 5, false);
    EXPECT_TRUE(requested.empty()) << "an owned item raises nothing";
    partly->OnTouch(0, 5, 5, false);
    EXPECT_EQ(std::vector<std::string>{"partly"}, requested);

    // The hero model changes: the hub refreshes the hero items.
    hub->own({"character.a.01", "character.b.01", "character.c.01"});
    // The items are updated in place: the pointer fetched before the roster changed is still used
    // afterwards and shows the new state.
    inventory()->refreshHeroItems();
    EXPECT_TRUE(partly->getPurchasedMark()->IsVisible());
    // The listener lives on this function's stack while the inventory lives on, so it must be
    // taken off before the function returns.
    inventory()->onPurchaseRequested.Remove(&listener);
}

TEST_F(StoreTest, PageDotsFollowThePagesAndScrollTheInventory) {
    makeStore();
    inventory()->setPurchases(catalogue());
    selectCategory(ALL);
    frame();
    GameClient::StorePagesIndicator* dots = store->getPagesIndicator();
    // Page numbers out of range are clamped, not refused: with three pages -1 becomes 0 and 7
    // becomes 2.
    dots->setCurrentPage(-1);
    EXPECT_EQ(0, dots->getCurrentPage());
    dots->setCurrentPage(7);
    EXPECT_EQ(2, dots->getCurrentPage());
    // Exactly the current page's dot is to be lit, so the first one must have gone out.
    EXPECT_TRUE(dots->getDots()[2]->GetToggleState());
    EXPECT_FALSE(dots->getDots()[0]->GetToggleState());

    // The second dot scrolls to the second page: one step of the bar.
    dots->getDots()[1]->OnPress();
    frame();
    EXPECT_EQ(1, inventory()->getCurrentPage());
    Gwen::Controls::HorizontalScrollBar* bar = inventory()->GetHScroll();
    // The scrolled amount runs from 0 to 1 over the two steps between three pages, so the second
    // page lies at 0.5.
    EXPECT_FLOAT_EQ(bar->GetNudgeAmount(), bar->GetScrolledAmount());
    // Each page is as wide as the inventory, so showing the second moves the inner panel left by
    // one full width.
    EXPECT_EQ(-inventory()->Width(), inventory()->GetInnerPanel()->X());
    // Scrolled on to the last page (as a touch would), the dots follow.
    bar->SetScrolledAmount(1.0f, true);
    frame();
    EXPECT_EQ(2, inventory()->getCurrentPage());
    EXPECT_EQ(2, dots->getCurrentPage());
}

TEST_F(StoreTest, CoinPacksLieInRowsOfThreeByTheirCoinsAndCannotBeChosen) {
    eng::Handle<GameClient::ResourceManager> resources = new GameClient::ResourceManager(GameClient::ResourceServices());
    GameClient::PurchaseCoinsPopup* popup = new GameClient::PurchaseCoinsPopup(resources, menuSkin.get(), canvas);
    std::vector<eng::Handle<GameClient::CoinsCGO> > packs;
    // Given out of order so that the sorting shows; each pack gets only coins and a store id, no
    // price.
    for (int coins : {50, 10, 250, 120}) {
        eng::Handle<GameClient::CoinsCGO> pack = new GameClient::CoinsCGO();
        pack->coins = coins;
        pack->storeId = "coins." + std::to_string(coins);
        packs.push_back(pack);
    }
    popup->addPacks(packs);
    popup->Show();
    frame();
    frame();
    const std::vector<GameClient::CoinsPanel*>& shown = popup->getPacks();
    ASSERT_EQ(4u, shown.size());
    std::vector<int> coins;
    for (GameClient::CoinsPanel* pack : shown) coins.push_back(pack->getCoinsLabel()->getCoins());
    EXPECT_EQ((std::vector<int>{10, 50, 120, 250}), coins);
    // The first and third pack share a row, which together with the fourth starting a new one
    // fixes the row length at three.
    EXPECT_EQ(shown[0]->Y(), shown[2]->Y());
    EXPECT_EQ(shown[0]->Right() + 20, shown[1]->X()) << "20 pixels apart at scale 1";
    EXPECT_EQ(shown[0]->X(), shown[3]->X()) << "the fourth starts the second row";
    EXPECT_EQ(shown[0]->Bottom() + 20, shown[3]->Y());
    // CANCEL on the second row's line, centred.
    GameClient::StandardButton* cancel = popup->getCancelButton();
    // The second row holds a single pack at its left, which leaves the middle of that row free for
    // the button.
    EXPECT_EQ(shown[3]->Y(), cancel->Y());
    const Gwen::Rect content = popup->content->GetBounds();
    // The button's position is relative to the content, so only the content's width counts. One
    // pixel of tolerance absorbs the halving of odd widths.
    EXPECT_NEAR(content.w / 2, cancel->X() + cancel->Width() / 2, 1);
    for (GameClient::CoinsPanel* pack : shown) {
        // No price was supplied for these packs, so the button says so and stays disabled instead
        // of offering a purchase.
        EXPECT_EQ("N/A", pack->getPriceButton()->GetText());
        EXPECT_TRUE(pack->getPriceButton()->IsDisabled());
    }
    // A pack without a "coins" entry holds 1.
    EXPECT_EQ(1, GameClient::CoinsCGO().coins);

    int cancels = 0;
    struct Counter : Gwen::Event::Handler {
        int* n;
        void on() { ++*n; }
    } counter;
    counter.n = &cancels;
    popup->onCancel.AddVoid(&counter, &Counter::on);
    // Press and release together must raise one cancel, not one each.
    popup->OnKeyEscape(true);
    popup->OnKeyEscape(false);
    EXPECT_EQ(1, cancels);
    // The counter is a local as well, so it has to leave the popup's event before it goes out of
    // scope.
    popup->onCancel.Remove(&counter);
}

} // namespace storemenutest
