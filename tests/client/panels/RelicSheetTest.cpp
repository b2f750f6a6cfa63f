// The relic widgets headless on the recording renderer with the skin tool's UI atlas, their relics
// made in code in a resource manager's definition cache: the icon sheet's order, placeholders and
// rows; the button sheet's order, selection and unlocking; a relic button's looks; the details
// box's purchase button and closing; a relic icon locked and unlocked; the bonus box's locked look.
#include "MenuFixture.h"
#include "RelicFixture.h"

#include "panels/RelicSheet.h"
#include "panels/StoreMenu.h"
#include "panels/SubTexPanel.h"

#include "support/CaptureAppender.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Logger>
#include <eng/SubTex>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RelicSheetTest {

using namespace GameClient;

// Receiver for the widgets' Gwen events. Deriving from Handler lets its member functions be
// registered on an event; the id events keep info.String in order of arrival, so a test can
// compare a whole sequence, while closes and purchases are plain counts that also show a repeated
// report.
struct Events : public Gwen::Event::Handler {
    void selection(const Gwen::Event::Information& info) { selections.push_back(info.String); }
    void locked(const Gwen::Event::Information& info) { lockedPresses.push_back(info.String); }
    void closed() { ++closes; }
    void purchase() { ++purchases; }
    std::vector<std::string> selections;
    std::vector<std::string> lockedPresses;
    int closes = 0;
    int purchases = 0;
};

// Google Test builds a new fixture for each test, so relics a test adds to the shelf, such as the
// "relic.x" and "relic.y" series, are not there in the next one.
class RelicSheetTest : public menutest::MenuTest {
protected:
    // Ids and display names run in the same alphabetical order here, so a test proves sorting only
    // by passing the ids in another order. Relics a and b are in one collection, c and d in the
    // other, and the four icon names differ so that a picture can be traced to its relic.
    RelicSheetTest() {
        shelf.add("relic.a", "Amber", "Mall Collection", "sample");
        shelf.add("relic.b", "Bone", "Mall Collection", "mallLantern");
        shelf.add("relic.c", "Cinder", "Elite Collection", "eliteCrown");
        shelf.add("relic.d", "Dust", "Elite Collection", "eliteBanner");
    }

    // A template because the icon sheet and the button sheet have entry types of their own; the
    // one thing needed of an entry is a name member.
    template <class Entries>
    static std::vector<std::string> namesOf(const Entries& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.push_back(entry.name);
        return names;
    }
    // Whether the picture is the named sprite's rectangle.
    static bool isSprite(const eng::Handle<eng::SubTex>& image, const std::string& name) {
        // An empty image handle or a name the atlas doesn't know gives false instead of a crash.
        // The rectangles are compared, not the names or the texture, so two names cut from the
        // same place would count as equal.
        const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(name);
        return image && info && image->x == info->x && image->y == info->y && image->width == info->w &&
               image->height == info->h;
    }

    relictest::RelicShelf shelf;
    Events events;
};

TEST_F(RelicSheetTest, AnIconSheetSortsItsRelicsByNameAndFillsItsMinimumRowsWithPlaceholders) {
    // At least 2 rows of 4 columns, so the sheet below must show 8 cells: three relics that have a
    // definition and five placeholders.
    IconRelicSheet* sheet = new IconRelicSheet(menuSkin.get(), shelf.manager, canvas, 2, 4);
    // Level and capture have to be in place before setRelics, because the missing definition of
    // "relic.none" is logged during that call.
    testsupport::ScopedLogLevel level("com.corvane.client.panels.RelicScrollControl", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    sheet->setRelics({"relic.d", "relic.none", "relic.a", "relic.c"}, "Locked");
    EXPECT_EQ(1u, capture.count("No RelicCGO found for \"relic.none\""));
    EXPECT_EQ((std::vector<std::string>{"Amber", "Cinder", "Dust", "Unknown Relic", "Unknown Relic", "Unknown Relic",
                                        "Unknown Relic", "Unknown Relic"}),
              namesOf(sheet->getEntries()));
    // Covers the placeholders too: they are as locked as the real relics and carry the same text.
    for (const IconRelicSheet::Entry& entry : sheet->getEntries()) {
        EXPECT_FALSE(entry.icon->isUnlocked());
        EXPECT_EQ("Locked", entry.icon->getLockedText());
    }

    // Ten relics: three rows of four, no placeholder, and the sheet as high as three cells.
    for (int k = 0; k < 6; ++k) shelf.add("relic.x" + std::to_string(k), "X" + std::to_string(k));
    // The added names X0 to X5 sort behind Amber, Bone, Cinder and Dust, so sorting leaves this
    // list's order as it is and index 9 is X5.
    std::vector<std::string> ten = {"relic.a", "relic.b", "relic.c", "relic.d"};
    for (int k = 0; k < 6; ++k) ten.push_back("relic.x" + std::to_string(k));
    // The height of 10 is deliberately too small for the content; the frame step below has to
    // bring the sheet to the height of its rows.
    sheet->SetBounds(0, 0, 430, 10);
    sheet->setRelics(ten, "Locked");
    frame();
    ASSERT_EQ(10u, sheet->getEntries().size());
    // Four columns have three gaps of 10 between them: (430 - 30) / 4 = 100 pixels a cell. The
    // height then follows from the width through the widgets' own helper.
    const int w = (430 - 3 * 10) / 4;
    const int h = relicCellHeightForWidth(w);
    EXPECT_EQ(Gwen::Rect(0, 0, w, h), sheet->getEntries()[0].icon->GetBounds());
    // Index 9 is 2 * 4 + 1, so it lies in the third row, second column: x = 100 + 10 = 110 and y =
    // two cells and two gaps down.
    EXPECT_EQ(Gwen::Rect(w + 10, 2 * (h + 10), w, h), sheet->getEntries()[9].icon->GetBounds());
    EXPECT_EQ(3 * h + 2 * 10, sheet->Height());
    EXPECT_EQ(Gwen::Point(430, 3 * h + 2 * 10), sheet->getSizeForWidth(430));

    // A relic added later takes its sorted place unlocked; a removed one is gone.
    sheet->removeRelic("relic.b");
    // Bone comes back between Amber and Cinder, at index 1, and the count returns to ten, so the
    // removal really took the old entry out.
    sheet->addRelic("relic.b");
    EXPECT_EQ("Bone", sheet->getEntries()[1].name);
    EXPECT_EQ(10u, sheet->getEntries().size());
}

TEST_F(RelicSheetTest, AButtonSheetShowsTheUnlockedRelicsSortedThenTheLockedOnesAsGiven) {
    ButtonRelicSheet* sheet = new ButtonRelicSheet(menuSkin.get(), shelf.manager, canvas, 3);
    // Both lists are given against the alphabet, which tells the two rules apart: the unlocked
    // pair gets turned round, the locked pair stays Dust before Cinder.
    sheet->setRelics({"relic.b", "relic.a"}, {"relic.d", "relic.c"});
    EXPECT_EQ((std::vector<std::string>{"Amber", "Bone"}), namesOf(sheet->getUnlockedEntries()));
    EXPECT_EQ((std::vector<std::string>{"Dust", "Cinder"}), namesOf(sheet->getLockedEntries()));
    sheet->SetBounds(0, 0, 300, 10);
    frame();
    const int gap = 3;
    // Five columns with four gaps of 3: 288 / 5 gives 57 in whole pixels. The cells therefore step
    // by 60, and the locked entries, third and fourth in the row, start at 120 and 180. Four
    // entries fit in one row, so the sheet is one cell high.
    const int w = (300 - 4 * gap) / 5;
    // One grid: the locked entries continue the row of the unlocked ones.
    EXPECT_EQ(0, sheet->getUnlockedEntries()[0].button->X());
    EXPECT_EQ(2 * (w + gap), sheet->getLockedEntries()[0].button->X());
    EXPECT_EQ(3 * (w + gap), sheet->getLockedEntries()[1].button->X());
    EXPECT_EQ(relicCellHeightForWidth(w), sheet->Height());
}

TEST_F(RelicSheetTest, PressingSelectsAnUnlockedRelicPressingAgainClearsItAndALockedOneOnlyReportsItself) {
    ButtonRelicSheet* sheet = new ButtonRelicSheet(menuSkin.get(), shelf.manager, canvas, 3);
    sheet->onSelectionChanged.AddInfoNoData(&events, &Events::selection);
    sheet->onLockedRelicPressed.AddInfoNoData(&events, &Events::locked);
    sheet->setRelics({"relic.b", "relic.a"}, {"relic.d", "relic.c"});
    sheet->SetBounds(0, 0, 300, 10);
    frame();
    // Clicks the middle of a control through the canvas, as a player would, then runs a frame. The
    // control needs its final place first, which is why the sheet gets its bounds and a frame
    // before the first click.
    auto clickOn = [this](Gwen::Controls::Base* control) {
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        click(at.x, at.y);
        frame();
    };
    // Entry 0 is Amber because the unlocked relics are sorted. The same pointer serves both
    // clicks, so selecting must not rebuild the buttons.
    RelicButton* amber = sheet->getUnlockedEntries()[0].button;
    clickOn(amber);
    EXPECT_EQ("relic.a", sheet->getSelectedId());
    EXPECT_TRUE(amber->getSelectionOverlay()->IsVisible());
    clickOn(amber);
    EXPECT_EQ("", sheet->getSelectedId());
    clickOn(sheet->getLockedEntries()[0].button);
    // Clearing the selection is reported as an empty id, and the press on the locked Dust adds
    // nothing to the selections.
    EXPECT_EQ((std::vector<std::string>{"relic.a", ""}), events.selections);
    EXPECT_EQ((std::vector<std::string>{"relic.d"}), events.lockedPresses);

    // The owner may select a locked relic; unlocking it moves it to its sorted place, and its old
    // button, which was selected, leaves the selection first.
    sheet->selectRelic("relic.c");
    EXPECT_EQ("relic.c", sheet->getSelectedId());
    sheet->unlockRelic("relic.c");
    EXPECT_EQ((std::vector<std::string>{"Amber", "Bone", "Cinder"}), namesOf(sheet->getUnlockedEntries()));
    EXPECT_EQ((std::vector<std::string>{"Dust"}), namesOf(sheet->getLockedEntries()));
    EXPECT_EQ("", sheet->getSelectedId());
    // A selection made by code raises the same event as a press, and unlocking adds the empty id
    // as the selected button goes away.
    EXPECT_EQ((std::vector<std::string>{"relic.a", "", "relic.c", ""}), events.selections);

    // Twelve entries in at most two rows: two cells and a gap high; none: one cell.
    for (int k = 0; k < 8; ++k) shelf.add("relic.y" + std::to_string(k), "Y" + std::to_string(k));
    std::vector<std::string> twelve = {"relic.a", "relic.b", "relic.c", "relic.d"};
    for (int k = 0; k < 8; ++k) twelve.push_back("relic.y" + std::to_string(k));
    sheet->setRelics(twelve, {});
    // The cell is 57 wide as before. Twelve entries in five columns would take three rows, so the
    // limit of 2 passed below is what yields two cells and one gap.
    const int h = relicCellHeightForWidth((300 - 12) / 5);
    EXPECT_EQ(Gwen::Point(300, 2 * h + 3), sheet->getSizeForWidth(300, 2));
    sheet->clear();
    EXPECT_EQ(Gwen::Point(300, h), sheet->getSizeForWidth(300, 0));
}

// One button goes through the cases in turn, so each starts from the state the previous one left.
// The order matters for the last case, which must undo the colour, tooltip and details that the
// unlocked cases set.
TEST_F(RelicSheetTest, ARelicButtonsLookFollowsItsRelicAndState) {
    RelicButton* button = new RelicButton(menuSkin.get(), canvas);
    struct Case {
        bool relic, unlocked, disabled;
        const char* frame;
        float saturation;
        bool tooltip;
    };
    // Without a relic the disabled button shows the normal frame, neither the empty nor the
    // disabled one; the disabled frame appears for an unlocked relic.
    const Case cases[] = {
        {false, false, false, "button.relic.empty.normal", 0.0f, false},
        {false, false, true, "button.relic.normal", 0.0f, false},
        {true, true, false, "button.relic.normal", 1.0f, true},
        {true, true, true, "button.relic.disable", 1.0f, true},
        // Locked after having been unlocked: grey and without the details.
        {true, false, false, "button.relic.normal", 0.0f, false},
    };
    const eng::Handle<RelicCGO> amber = shelf.manager->getCGO<RelicCGO>("relic.a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // Set before setRelic, so that the frame chosen there already takes the disabled state
        // into account.
        button->SetDisabled(c.disabled);
        button->setRelic(c.relic ? amber : eng::Handle<RelicCGO>(), c.unlocked);
        EXPECT_TRUE(isSprite(button->getShownFrame(), c.frame));
        EXPECT_EQ(c.relic, button->getPicture()->IsVisible());
        // Without a relic the picture is hidden and its saturation means nothing, so the 0 in
        // those rows is not compared.
        if (c.relic) {
            EXPECT_EQ(c.saturation, button->getPicture()->getSaturation());
        }
        EXPECT_EQ(c.tooltip, button->GetToolTip() != nullptr);
        EXPECT_EQ(c.tooltip, button->getDetails() != nullptr);
    }
    // Still set after the last case: locking a relic hides its details but the button keeps its
    // id.
    EXPECT_EQ("relic.a", button->getRelicId());
}

TEST_F(RelicSheetTest, TheDetailsBoxShowsTheTechnicalAndCollectionNamesInCapitalsAndKeepsAnUnchangedPrice) {
    RelicDetails* details = new RelicDetails(menuSkin.get(), canvas);
    details->onClosed.AddVoid(&events, &Events::closed);
    details->onPurchase.AddVoid(&events, &Events::purchase);
    // The handle refers to the relic on the shelf, so its technical name can still be changed
    // here, as long as that happens before setRelic fills the labels.
    eng::Handle<RelicCGO> relic = shelf.add("relic.m", "Mixed Case", "Elite Collection", "eliteCrown");
    relic->technicalName = "Quick Step";
    details->setRelic(relic);
    EXPECT_EQ("Mixed Case", details->getNameLabel()->GetText());
    EXPECT_EQ("QUICK STEP", details->getTechnicalNameLabel()->GetText());
    EXPECT_EQ("ELITE COLLECTION", details->getCollectionLabel()->GetText());
    EXPECT_EQ("Mixed Case description", details->getDescriptionLabel()->GetText());

    // Without purchase information the price is 0 ("BUY").
    details->setPurchase(GameContract::PurchaseInfoPtr(), false);
    ASSERT_TRUE(details->getCoinsButton());
    EXPECT_EQ(0, details->getCoinsButton()->coinsLabel->getCoins());
    GameContract::PurchaseInfoPtr info = new GameContract::PurchaseInfo();
    info->price = 250;
    details->setPurchase(info, false);
    // Kept to compare the button's identity: setting 250 again must leave this very object in
    // place, which the press further down also relies on.
    CoinsButton* priced = details->getCoinsButton();
    EXPECT_EQ(250, priced->coinsLabel->getCoins());
    details->setPurchase(info, false);
    EXPECT_EQ(priced, details->getCoinsButton()) << "the same price keeps its button";
    priced->OnPress();
    EXPECT_EQ(1, events.purchases);
    // With true as the second argument there is no button at all, even though the price is
    // unchanged.
    details->setPurchase(info, true);
    EXPECT_EQ(nullptr, details->getCoinsButton());

    // Every hide is reported, not only a change.
    details->Hide();
    details->Hide();
    EXPECT_EQ(2, events.closes);
}

TEST_F(RelicSheetTest, ADetailsDialogIsModalWhileShownAndOkClosesIt) {
    RelicDetails* details = new RelicDetails(menuSkin.get(), canvas);
    details->onClosed.AddVoid(&events, &Events::closed);
    details->setRelic(shelf.manager->getCGO<RelicCGO>("relic.a"));
    // This Hide is already reported as a close, so together with the OK button's the count at the
    // end is 2.
    details->Hide();
    details->addOkButton();
    details->Show();
    frame();
    EXPECT_TRUE(details->getModal());
    EXPECT_EQ("OK", details->getOkButton()->GetText());
    // Centred on the canvas.
    EXPECT_EQ((canvas->Width() - details->Width()) / 2, details->X());
    details->getOkButton()->OnPress();
    EXPECT_FALSE(details->IsVisible());
    EXPECT_FALSE(details->getModal());
    EXPECT_EQ(2, events.closes);
}

TEST_F(RelicSheetTest, ALockedIconIsGreyWithItsHintAndIgnoresTouchesUntilItIsUnlocked) {
    struct Selects : Gwen::Event::Handler {
        void on(const Gwen::Event::Information& info) { ids.push_back(info.String); }
        std::vector<std::string> ids;
    } selects;
    RelicIcon* icon = new RelicIcon(menuSkin.get(), canvas);
    icon->onSelect.AddInfoNoData(&selects, &Selects::on);
    icon->setRelic(shelf.manager->getCGO<RelicCGO>("relic.b"), "Complete goals");
    EXPECT_TRUE(isSprite(icon->getPicture()->getTexture(), "unknown"));
    EXPECT_EQ(0.0f, icon->getPicture()->getSaturation());
    ASSERT_TRUE(icon->GetToolTip());
    // The cast holds only while the icon is locked and its tooltip is a text label; once unlocked,
    // the tooltip is the details box.
    EXPECT_EQ("Complete goals", static_cast<Gwen::Controls::Label*>(icon->GetToolTip())->GetText());
    icon->OnTouch(0, 1, 1, false);
    EXPECT_TRUE(selects.ids.empty());

    icon->setUnlocked();
    // The sprite's name is "relic." followed by the icon name the fixture gave Bone, mallLantern.
    EXPECT_TRUE(isSprite(icon->getPicture()->getTexture(), "relic.mallLantern"));
    EXPECT_EQ(1.0f, icon->getPicture()->getSaturation());
    EXPECT_EQ(icon->getDetails(), icon->GetToolTip());
    icon->OnTouch(0, 1, 1, true);
    icon->OnTouch(0, 1, 1, false);
    // A press and its release together select once, not twice.
    EXPECT_EQ(std::vector<std::string>{"relic.b"}, selects.ids);

    // No locked text: no tooltip at all.
    RelicIcon* bare = new RelicIcon(menuSkin.get(), canvas);
    bare->setRelic(shelf.manager->getCGO<RelicCGO>("relic.b"), "");
    EXPECT_EQ(nullptr, bare->GetToolTip());
}

TEST_F(RelicSheetTest, ABonusBoxWithoutARelicReadsUnknownWithTheHintAndHidesItsEmptyBand) {
    BonusDetails* box = new BonusDetails(menuSkin.get(), false, canvas);
    // The box works out its own height for a width, so its bounds are set from that before the
    // frame lays out the labels.
    const Gwen::Point size = box->getSizeForWidth(240);
    box->SetBounds(0, 0, size.x, size.y);
    frame();
    EXPECT_EQ("Unknown Relic", box->getNameLabel()->GetText());
    EXPECT_EQ("To unlock this relic, you have to unlock all previous relics in the tree.",
              box->getDescriptionLabel()->GetText());
    EXPECT_EQ("", box->getTechnicalNameLabel()->GetText());
    EXPECT_FALSE(box->getCollectionLabel()->IsVisible());

    // Earned: the relic's texts in full colour; a new relic starts unearned again.
    box->setRelic(shelf.manager->getCGO<RelicCGO>("relic.c"));
    EXPECT_EQ("Unknown Relic", box->getNameLabel()->GetText()) << "shown but not earned";
    // The order counts: setRelic drops the earned state, so setUnlocked comes after it, and
    // refresh then brings the texts up to date.
    box->setUnlocked();
    box->refresh();
    frame();
    EXPECT_EQ("Cinder", box->getNameLabel()->GetText());
    EXPECT_EQ("ELITE COLLECTION", box->getCollectionLabel()->GetText());
    EXPECT_TRUE(box->getCollectionLabel()->IsVisible());
    EXPECT_EQ(1.0f, box->getIcon()->getIconLayer()->getSaturation());
    box->setRelic(shelf.manager->getCGO<RelicCGO>("relic.d"));
    EXPECT_FALSE(box->isUnlocked());
    EXPECT_EQ(0.0f, box->getIcon()->getIconLayer()->getSaturation());

    // Made without descriptions, the box leaves both out of its height.
    BonusDetails* plain = new BonusDetails(menuSkin.get(), true, canvas);
    // Both boxes get the same relic and the same steps, so the constructor's flag alone can
    // account for the difference in height.
    plain->setRelic(shelf.manager->getCGO<RelicCGO>("relic.c"));
    plain->setUnlocked();
    plain->refresh();
    BonusDetails* full = new BonusDetails(menuSkin.get(), false, canvas);
    full->setRelic(shelf.manager->getCGO<RelicCGO>("relic.c"));
    full->setUnlocked();
    full->refresh();
    EXPECT_FALSE(plain->getDescriptionLabel()->IsVisible());
    EXPECT_LT(plain->getSizeForWidth(240).y, full->getSizeForWidth(240).y);
}

} // namespace RelicSheetTest
