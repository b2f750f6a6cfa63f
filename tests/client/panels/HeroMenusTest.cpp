// The hero menus headless on the recording renderer with the skin tool's UI atlas, over a hub's
// hero model and definitions made by the test through the resource manager: the upgrade marks and
// tip, the hero bar, portraits and stats, the hero choice, relic choice and upgrade dialogs, and
// the heroes page with its details popup. Slides run on the test's manual clock.
#include "MenuFixture.h"

#include "cgo/CharacterCGO.h"
#include "client/ControlListing.h"
#include "lua/ScriptingManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/CharactersPage.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/RelicSheet.h"
#include "panels/StoreMenu.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"

#include "support/CaptureAppender.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Controls/ScrollBar.h>

#include <eng/SubTex>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace HeroMenusTest {

using namespace GameClient;

class TestHub : public MenuPanel {
public:
    // The skin is a member of the base class and is set in the body. With it and the canvas in
    // place the menus can use this hub without a window.
    TestHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }

private:
    Gwen::Controls::Canvas* canvas;
};

// Listens to the menus' events and keeps what they carried. An empty id is stored like the others,
// so a cleared selection reads {""} and differs from {}, where nothing was announced.
struct Recorder : Gwen::Event::Handler {
    void text(const Gwen::Event::Information& information) { texts.push_back(information.String); }
    void number(const Gwen::Event::Information& information) { numbers.push_back(information.Integer); }
    void pressed() { ++presses; }
    std::vector<std::string> texts;
    std::vector<int> numbers;
    int presses = 0;
};

// A hero definition of the menus: its sheet and the stats the stats panel reads.
std::string heroText(const std::string& name, int health = 120, const std::string& attack = "ability.test.slash",
                     const std::string& extra = "") {
    // The extra text is pasted between other parameters, so it must end with a comma, as "
    // isAltCharacter = true," does. The numbers lead to the expected stats: with the slash's
    // duration of 0.8, a damage of 24 makes 24 / 0.8 = 30 per second.
    return "{ script = \"cgo/character\", parameters = { health = " + std::to_string(health) +
           ", speed = 6.5, primaryDamage = 24, damageReduction = 0.2," + extra +
           " abilityTable = { primaryAbility = { defaultAbility = \"" + attack +
           "\" } }, energyConfig = { energyCapacity = 10 }, characterSheet = { name = \"" + name +
           "\", description = \"A sword fighter who holds the line.\", technicalDescription = \"Melee.\","
           " primaryAbility = { name = \"Slash\", description = \"A sweeping cut.\", iconName = \"ability.knight.slash\" },"
           " secondaryAbility = { name = \"Guard\", description = \"Raises the shield.\", iconName = "
           "\"ability.knight.guard\" } } } }";
}

// Attack comes before health, so owned(id, 2, 1) is attack level 2 and health level 1.
GameContract::CharacterDesc owned(const std::string& id, int attack = 0, int health = 0, bool dead = false) {
    GameContract::CharacterDesc desc;
    desc.sgoId = id;
    desc.attackUpgrade = attack;
    desc.healthUpgrade = health;
    desc.dead = dead;
    return desc;
}

// Sets up real definitions in a resource manager and a hub whose hero model the menus share. Tests
// change the model and watch the controls follow, or press controls and read the model.
class HeroMenusTest : public menutest::MenuTest {
protected:
    HeroMenusTest() {
        canvas->SetSize(1280, 720);
        // The services are filled in before the manager is built from them.
        services.mainQueue = new GameTaskQueue;
        services.definitions = new ScriptingManager();
        manager = new ResourceManager(services);
        ResourceLoaderBucketPtr bucket = manager->createBucket();
        // Besides plain heroes there are special ones: an alternate form, one without a name, one
        // whose attack lasts no time, and one whose attack id is not defined. The letters a to e
        // give ids with an obvious sort order.
        const std::pair<std::string, std::string> definitions[] = {
            {"ability.test.slash",
             "{ script = \"cgo/ability/meleeAttack\", parameters = { performDuration = 0.8, busySpeed = 0.5 } }"},
            {"ability.test.still", "{ script = \"cgo/ability/meleeAttack\", parameters = { performDuration = 0 } }"},
            {"character.knight.01", heroText("Knight")},
            {"character.squire.01", heroText("Squire", 90)},
            {"character.knight.alt.01", heroText("Raging Knight", 150, "ability.test.slash", " isAltCharacter = true,")},
            {"character.nameless.01", heroText("")},
            {"character.still.01", heroText("Still", 50, "ability.test.still")},
            {"character.lost.01", heroText("Lost", 50, "ability.test.missing")},
            {"character.a.01", heroText("Archer")},
            {"character.b.01", heroText("Bard")},
            {"character.c.01", heroText("Cleric")},
            {"character.d.01", heroText("Druid")},
            {"character.e.01", heroText("Exile")},
            {"relic.test.lantern", "{ script = \"cgo/relic\", parameters = { name = \"Lantern\" } }"},
            {"relic.test.coupon", "{ script = \"cgo/relic\", parameters = { name = \"Coupon\" } }"},
            {"relic.test.seal", "{ script = \"cgo/relic\", parameters = { name = \"Seal\" } }"}};
        for (const auto& definition : definitions)
            EXPECT_TRUE(manager->addCGO(bucket, definition.first, definition.second)) << definition.first;
        // Enough relics for several rows of the relic list.
        for (int i = 1; i <= 12; ++i)
            EXPECT_TRUE(manager->addCGO(bucket, "relic.test.r" + std::to_string(i),
                                        "{ script = \"cgo/relic\", parameters = { name = \"R" +
                                            std::to_string(100 + i) + "\" } }"));
        // The bucket is processed before the menus are given the manager, so the definitions can
        // be found when the first control asks for them.
        bucket->process(false);
        // The menus look heroes up through this shared setting, which is why the tests can pass
        // null to findHeroDefinition.
        setHeroMenuResources(manager);
        hub = new TestHub(menuSkin.get(), canvas);
        model = hub->getCharacterConfigModel();
        // Entry n is the price of going from level n to n + 1. The percentages below are totals
        // and not increments: health level 4 gives 45 % in all, not 45 % on top of level 3.
        model->upgradeCosts = {100, 200, 300, 400, 500};
        model->upgradePercents["health"] = {0.1f, 0.2f, 0.3f, 0.45f, 0.6f};
        model->upgradePercents["attack"] = {0.05f, 0.1f, 0.15f, 0.2f, 0.3f};
    }
    ~HeroMenusTest() override {
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        // The controls were deleted just before, while the hub and the model they work with still
        // existed. The shared resource setting is then cleared, so it does not carry this test's
        // manager into the next one.
        hub = nullptr;
        setHeroMenuResources(eng::Handle<ResourceManager>());
        services.mainQueue->destroy();
    }

    // Gives the layout several passes, since one control's new size can change another's in the
    // next frame. It does not call advance, so use run for anything that slides.
    void settle(int frames = 4) {
        for (int i = 0; i < frames; ++i) frame();
    }
    // Frames of the given length on the manual clock, which the slides read.
    void run(double seconds, double step = 0.02) {
        // The small margin absorbs rounding in the repeated addition: 0.1 seconds in steps of 0.02
        // must be five frames, even if the sum ends slightly below 0.1.
        for (double t = 0; t < seconds - 1e-9; t += step) {
            advance(step);
            frame();
        }
    }
    // Counts the visible modal covers directly on the canvas. A hidden cover is left out, as it no
    // longer blocks input.
    int modalCovers() const {
        int covers = 0;
        for (Gwen::Controls::Base* child : canvas->GetChildren())
            if (dynamic_cast<Gwen::ControlsInternal::Modal*>(child) && !child->IsHidden()) ++covers;
        return covers;
    }

    ResourceServices services;
    eng::Handle<ResourceManager> manager;
    eng::Handle<TestHub> hub;
    // Borrowed from the hub, so it must not be used once the hub has been released.
    CharacterConfigModel* model = nullptr;
    Recorder recorder;
};

// Upgrade marks and the upgrade tip

TEST_F(HeroMenusTest, UpgradeMarksShowLevelAndHighlightAndSitSpreadOrPacked) {
    UpgradeGroup* group = new UpgradeGroup(model, "health", canvas);
    // F full, H highlighted, E empty, mark 0 first.
    const struct {
        // Highlighting fills the marks from the level up to the highlight level, and both are held
        // between 0 and 5. Level 1 with highlight 3 gives one full mark, two highlighted and two
        // empty; a level of 7 counts as 5 and one of -2 as 0.
        int level, highlight;
        const char* marks;
    } cases[] = {{3, 5, "FFFHH"}, {7, 0, "FFFFF"}, {-2, 0, "EEEEE"}, {1, 3, "FHHEE"}, {2, 9, "FFHHH"}};
    for (const auto& c : cases) {
        // A plain field that redraws nothing by itself, so it is set before setLevel, which brings
        // the marks up to date.
        group->highlightLevel = c.highlight;
        group->setLevel(c.level);
        std::string shown;
        for (int i = 0; i < 5; ++i) {
            const eng::Handle<eng::SubTex>& image = group->getMarkImage(i);
            shown += image == group->getFullImage() ? 'F' : image == group->getHighlightImage() ? 'H' : 'E';
        }
        EXPECT_EQ(c.marks, shown) << c.level << " / " << c.highlight;
    }

    group->SetBounds(0, 0, 130, 20);
    settle(1);
    // A mark is as wide as the group is high. The spare 130 - 5 × 20 = 30 pixels are divided over
    // four gaps, 7 each after rounding down, so the marks start 27 apart.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Gwen::Rect(27 * i, 0, 20, 20), group->getMark(i)->GetBounds()) << i;
    group->packed = true;
    // Writing the field does not ask for a new layout, so the test does. Packed marks touch each
    // other and are centred: (130 - 100) / 2 = 15 on the left.
    group->Invalidate();
    settle(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Gwen::Rect(15 + 20 * i, 0, 20, 20), group->getMark(i)->GetBounds()) << i;

    // Touches come only through the hook: a release presses the group.
    group->onPressed.AddVoid(&recorder, &Recorder::pressed);
    group->OnTouch(1, 5, 5, true);
    group->OnTouch(1, 5, 5, false);
    // The touch down and the release together count as one press.
    EXPECT_EQ(1, recorder.presses);
}

// The owned level is the index into the table. With three entries, level 2 still finds 300, while
// level 3 lies past the end and gets INT_MAX, a price no smaller amount of experience can meet.
TEST_F(HeroMenusTest, TheNextUpgradeCostComesFromTheModelsTableWithinItsLength) {
    model->upgradeCosts = {100, 200, 300};
    UpgradeGroup* group = new UpgradeGroup(model, "attack", canvas);
    // An empty model handle must be handled like a table without entries and not be followed.
    UpgradeGroup* alone = new UpgradeGroup(eng::Handle<CharacterConfigModel>(), "attack", canvas);
    const struct {
        int level, cost;
    } cases[] = {{0, 100}, {1, 200}, {2, 300}, {3, INT_MAX}, {5, INT_MAX}};
    for (const auto& c : cases) {
        group->setLevel(c.level);
        EXPECT_EQ(c.cost, group->getNextCost()) << c.level;
    }
    EXPECT_EQ(INT_MAX, alone->getNextCost()) << "no model prices nothing";
}

TEST_F(HeroMenusTest, AnUpgradeTipWithA14PixelNameSettlesAt153WideOnItsSecondLayout) {
    CharacterUpgradeTip* tip = new CharacterUpgradeTip(menuSkin.get(), canvas, true);
    // The fixture's default font is 10 high; four pixels of padding make the name 14.
    tip->getNameLabel()->SetPadding(Gwen::Padding(0, 4, 0, 0));
    // The attack level is passed before the health level. Health 4 therefore fills the mark with
    // index 3, and attack 2 leaves the mark with index 2 empty.
    tip->setCharacter(findHeroDefinition(nullptr, "character.knight.01"), 2, 4);
    EXPECT_EQ("Knight", tip->getNameLabel()->GetText());
    EXPECT_TRUE(tip->getAbilityIcon()->IsVisible());
    // The first layout measures the name and the second one uses that height for the rows, so the
    // width is checked only after both.
    tip->Layout(&skin);
    EXPECT_EQ(14, tip->getLabelHeight());
    tip->Layout(&skin);
    // The sum is 43 for the icon, 3 × 5 = 15 for the gaps and 5 × 19 = 95 for the marks, 153 in
    // total.
    EXPECT_EQ(153, tip->Width()) << "icon 43, three gaps of 5, marks of 19";
    EXPECT_EQ(43, tip->getAbilityIcon()->Width());
    EXPECT_EQ(19, tip->getHealthGroup()->Height());
    EXPECT_EQ(tip->getHealthGroup()->getFullImage(), tip->getHealthGroup()->getMarkImage(3));
    EXPECT_EQ(tip->getAttackGroup()->getEmptyImage(), tip->getAttackGroup()->getMarkImage(2));

    // Without a hero only the rows stay.
    tip->setCharacter(eng::Handle<CharacterCGO>(), 1, 0);
    EXPECT_TRUE(tip->getAbilityIcon()->IsHidden());
    // Hiding the name and the icon keeps the last hero from staying on a tip that no longer has
    // one, while the levels passed in are still shown.
    EXPECT_TRUE(tip->getNameLabel()->IsHidden());
    EXPECT_EQ(1, tip->getAttackGroup()->getLevel());
}

// The hero bar

TEST_F(HeroMenusTest, HeroesAddedOutOfOrderStandSortedAndTheBarIsAtMostSixButtonsWide) {
    CharacterBar* bar = new CharacterBar(menuSkin.get(), nullptr, canvas);
    bar->SetBounds(0, 0, 1000, 160);
    // The last id repeats the second one. A hero added twice must keep a single button.
    for (const char* id : {"character.c.01", "character.a.01", "character.b.01", "character.a.01"})
        bar->characterAdded(id, false);
    CharacterScrollControl* list = bar->getList();
    EXPECT_EQ((std::vector<std::string>{"character.a.01", "character.b.01", "character.c.01"}), list->getHeroIds());
    settle();
    // A reference to the list's own vector, so after the later additions it shows the new buttons
    // as well.
    const std::vector<CharacterButton*>& buttons = list->getButtons();
    ASSERT_EQ(3u, buttons.size());
    EXPECT_LT(buttons[0]->X(), buttons[1]->X());
    EXPECT_EQ(buttons[0]->Right() + 3, buttons[1]->X()) << "a gap of 3";
    // Three buttons with two gaps of 3 between them; there is no gap at the outer edges.
    EXPECT_EQ(3 * buttons[0]->Width() + 2 * 3, list->Width());
    EXPECT_EQ("Archer", buttons[0]->GetToolTip() ? static_cast<Gwen::Controls::Label*>(buttons[0]->GetToolTip())->GetText()
                                                 : std::string());
    EXPECT_TRUE(bar->getLeftArrow()->IsDisabled());
    EXPECT_TRUE(bar->getRightArrow()->IsDisabled()) << "everything fits";

    for (const char* id : {"character.d.01", "character.e.01", "character.knight.01", "character.squire.01"})
        bar->characterAdded(id, false);
    settle();
    // Seven heroes are listed now, but the width stops at six buttons and their five gaps, which
    // leaves one button to scroll to.
    EXPECT_EQ(6 * buttons[0]->Width() + 5 * 3, list->Width()) << "six of seven show";
    EXPECT_TRUE(bar->getLeftArrow()->IsDisabled());
    EXPECT_FALSE(bar->getRightArrow()->IsDisabled());
    const int before = list->GetInnerPanel()->X();
    bar->getRightArrow()->OnPress();
    settle();
    // One hidden button is the whole scroll range, so a single press moves the scroll amount from
    // 0 to 1 and swaps which arrow is disabled.
    EXPECT_FLOAT_EQ(1.0f, list->GetHScroll()->GetScrolledAmount()) << "one button of one to spare";
    // The scroll position is kept as a fraction of the range, so the distance in pixels may be off
    // by a little rounding.
    EXPECT_NEAR(before - (buttons[0]->Width() + 3), list->GetInnerPanel()->X(), 2) << "moved by one button";
    EXPECT_TRUE(bar->getRightArrow()->IsDisabled());
    EXPECT_FALSE(bar->getLeftArrow()->IsDisabled());
}

// A player reading the control listing tells the heroes' buttons apart: each is listed under its
// hero's id, at the button's own rectangle.
TEST_F(HeroMenusTest, TheControlListingNamesEachHerosButtonAfterItsHero) {
    CharacterBar* bar = new CharacterBar(menuSkin.get(), nullptr, canvas);
    bar->SetBounds(0, 0, 1000, 160);
    for (const char* id : {"character.squire.01", "character.knight.01"}) bar->characterAdded(id, false);
    settle();
    const std::string listing = ControlListing::describe(canvas);
    ASSERT_EQ(2u, bar->getList()->getButtons().size());
    for (CharacterButton* button : bar->getList()->getButtons()) {
        // The listing uses canvas positions, while the button's own position is relative to the
        // panel that scrolls.
        const Gwen::Point at = button->LocalPosToCanvas(Gwen::Point(0, 0));
        // Name, x, y and width are compared as one piece of text, because two separate finds could
        // match the name on one line and the numbers on another.
        EXPECT_NE(std::string::npos, listing.find(button->getCharacter() + "\t\t" + std::to_string(at.x) + "\t" +
                                                  std::to_string(at.y) + "\t" + std::to_string(button->Width()) +
                                                  "\t"))
            << button->getCharacter() << " in\n" << listing;
    }
}

// Listeners hear about a change of selection and not about each call. Removing the selected hero
// announces the empty id, so that listeners drop their reference while the button is being taken
// out.
TEST_F(HeroMenusTest, SelectingAnnouncesOnlyChangesAndRemovingTheSelectedHeroClearsItFirst) {
    CharacterScrollControl* list = new CharacterScrollControl(menuSkin.get(), nullptr, canvas);
    list->onCharacterSelected.AddInfoNoData(&recorder, &Recorder::text);
    list->addCharacter("character.a.01", false);
    list->addCharacter("character.b.01", false);
    // The steps build on each other. Choosing a again announces nothing; an id the list does not
    // have clears the selection and is announced as empty, not under the unknown id.
    const struct {
        const char* select;
        std::vector<std::string> announced;
    } steps[] = {{"", {}},
                 {"character.a.01", {"character.a.01"}},
                 {"character.a.01", {}},
                 {"character.b.01", {"character.b.01"}},
                 {"character.none.01", {""}},
                 {"character.b.01", {"character.b.01"}},
                 {"", {""}}};
    for (const auto& step : steps) {
        recorder.texts.clear();
        list->selectCharacter(step.select);
        EXPECT_EQ(step.announced, recorder.texts) << step.select;
    }
    // A click on a button selects it and marks it.
    CharacterButton* a = list->getButtons()[0];
    // A click goes through the same selection as the calls above and also switches on the button's
    // toggle state and mark.
    a->OnPress();
    EXPECT_EQ("character.a.01", list->getSelectedCharacter());
    EXPECT_TRUE(a->GetToggleState());
    EXPECT_FALSE(a->getSelectionMark()->IsHidden());

    recorder.texts.clear();
    list->removeCharacter("character.a.01");
    EXPECT_EQ((std::vector<std::string>{""}), recorder.texts) << "the selection goes before its button";
    EXPECT_EQ(nullptr, list->getSelectedButton());
    EXPECT_EQ((std::vector<std::string>{"character.b.01"}), list->getHeroIds());
    // Removing a hero that is not listed must leave the remaining button alone.
    list->removeCharacter("character.none.01");
    EXPECT_EQ(1u, list->getButtons().size());
    settle(); // the removed button is deleted by the canvas, after the event
}

TEST_F(HeroMenusTest, ADeadPortraitIsGreyUnderTheOverlayOfItsKindUntilItLivesAgain) {
    CharacterPortrait* portrait = new CharacterPortrait(1, canvas);
    portrait->setCharacter("character.knight.01");
    // Kind 1 selects the cropped picture, recognised here by the width of its atlas entry.
    EXPECT_EQ(TextureAtlas::findInfo("character.knight.crop.01")->w, portrait->getTexture()->width);
    // In this square the band, 40 × 52 in the atlas, is scaled to a height of 80 and a width of 80
    // × 40 / 52 = 61. The remaining 19 pixels leave 9 on the left after rounding down.
    portrait->SetBounds(0, 0, 80, 80);
    portrait->setDead(true);
    Gwen::Controls::ImagePanel* overlay = portrait->getOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(0.0f, portrait->getSaturation());
    settle(1);
    EXPECT_FALSE(overlay->IsHidden());
    // overlay.dead.crop.01 is 40 × 52: as high as the square, centred.
    EXPECT_EQ(Gwen::Rect(9, 0, 61, 80), overlay->GetBounds());
    // A second call must keep the same overlay control; making another would stack two bands on
    // the portrait.
    portrait->setDead(true);
    EXPECT_EQ(overlay, portrait->getOverlay()) << "dead again changes nothing";
    portrait->setDead(false);
    EXPECT_EQ(nullptr, portrait->getOverlay());
    EXPECT_EQ(1.0f, portrait->getSaturation());
    settle(1);
}

// Stats

TEST_F(HeroMenusTest, StatRowsShowTheirValueAndAColouredBonus) {
    CharacterStatsPanel* panel = new CharacterStatsPanel(menuSkin.get(), nullptr, canvas);
    CharacterStatsPanel::BaseStat* row = panel->health;
    // Values below 10 are shown with one decimal and larger ones as whole numbers with the rest
    // cut off, so 123.9 reads 123. The bonus takes the same form as its value: 3.7 beside 40 reads
    // +3, and -2.24 beside 5.0 reads -2.2. A tiny bonus such as 0.0005 is hidden.
    const struct {
        float value, delta;
        const char* shown;
        const char* bonus; // "" hidden
        bool red;
    } cases[] = {{9.96f, 0, "10.0", "", false},      {10.0f, 0, "10", "", false},
                 {123.9f, 0, "123", "", false},      {5.0f, 0.0005f, "5.0", "", false},
                 {5.0f, -2.24f, "5.0", "-2.2", true}, {40.0f, 3.7f, "40", "+3", false}};
    for (const auto& c : cases) {
        row->baseValue = c.value;
        row->bonusDelta = c.delta;
        // The three fields are plain numbers, and the labels change only when refresh is called.
        row->refresh();
        EXPECT_EQ(c.shown, row->valueLabel->GetText()) << c.value;
        EXPECT_EQ(c.bonus, row->bonusLabel->GetText()) << c.value;
        EXPECT_EQ(std::string(c.bonus).empty(), row->bonusLabel->IsHidden()) << c.value;
        if (*c.bonus) {
            // A loss is red and a gain green, set as an override of the text colour.
            const Gwen::Color colour = row->bonusLabel->GetTextControl()->ColorOverride();
            EXPECT_EQ(c.red ? 255 : 0, colour.r) << c.value;
            EXPECT_EQ(c.red ? 0 : 255, colour.g) << c.value;
        }
    }
    // The factor raises the shown value to 100 × (1 + 0.5) = 150, while the delta goes to its own
    // label and is zero here.
    row->bonusFactor = 0.5f;
    row->baseValue = 100.0f;
    row->bonusDelta = 0.0f;
    row->refresh();
    EXPECT_EQ("150", row->valueLabel->GetText()) << "the owned bonus counts in the value";

    // The five pips hold the level between 0 and 5, so 7 fills them and -1 empties them.
    panel->healthUpgrade->setLevel(7);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(panel->healthUpgrade->fullImage, panel->healthUpgrade->getPipImage(i));
    panel->healthUpgrade->setLevel(-1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(panel->healthUpgrade->emptyImage, panel->healthUpgrade->getPipImage(i));
}

TEST_F(HeroMenusTest, AHerosStatsComeFromItsDefinitionAndPrimaryAttack) {
    CharacterStatsPanel* panel = new CharacterStatsPanel(menuSkin.get(), nullptr, canvas);
    panel->setCharacter(findHeroDefinition(nullptr, "character.knight.01"));
    // Three rows are calculated: combat speed is 6.5 × 0.5 = 3.25, shown as 3.2; damage per second
    // is 24 / 0.8 = 30; and defense is the reduction of 0.2 as a percentage.
    const struct {
        CharacterStatsPanel::BaseStat* row;
        const char* shown;
    } knight[] = {{panel->health, "120"},     {panel->energy, "10"}, {panel->moveSpeed, "6.5"},
                  {panel->combatSpeed, "3.2"}, {panel->dps, "30"},    {panel->defense, "20"}};
    for (const auto& c : knight) EXPECT_EQ(c.shown, c.row->valueLabel->GetText()) << c.row->nameLabel->GetText();

    // This attack has a duration of 0. The division must be avoided, and the other rows still show
    // the hero's numbers.
    panel->setCharacter(findHeroDefinition(nullptr, "character.still.01"));
    EXPECT_EQ("0.0", panel->dps->valueLabel->GetText()) << "an attack without duration has no DPS";
    EXPECT_EQ("50", panel->health->valueLabel->GetText());

    // The capture must exist before the hero is set, as the message is logged during that call.
    testsupport::CaptureAppender capture;
    panel->setCharacter(findHeroDefinition(nullptr, "character.lost.01"));
    EXPECT_TRUE(capture.contains("Failed to get attack CGO using id \"ability.test.missing\""));
    // Without its attack the hero counts as not loaded: health reads 0.0 too, although the
    // definition says 50. Nothing from the previous hero may stay in the rows.
    EXPECT_EQ("0.0", panel->health->valueLabel->GetText());
    panel->setCharacter(eng::Handle<CharacterCGO>());
    EXPECT_EQ("0.0", panel->defense->valueLabel->GetText());
}

TEST_F(HeroMenusTest, AHeroWithoutATechnicalDescriptionShowsItsAbilitiesRightBelowTheDescription) {
    CharacterDetails* details = new CharacterDetails(menuSkin.get(), canvas);
    // The height of 10 is far too small on purpose; the layout has to grow the block down to its
    // last ability.
    details->SetBounds(0, 0, 400, 10);
    details->setCharacter(findHeroDefinition(nullptr, "character.knight.01"));
    settle();
    EXPECT_EQ("Guard", details->getSecondary()->getNameLabel()->GetText());
    // With a technical description the abilities start 15 below it. Without one, as after the null
    // hero below, they move up to 15 below the main description.
    EXPECT_EQ(details->getTechnicalLabel()->Bottom() + 15, details->getPrimary()->Y());
    EXPECT_EQ(details->getSecondary()->Bottom(), details->Height()) << "the block grows to its content";
    details->setCharacter(eng::Handle<CharacterCGO>());
    settle();
    EXPECT_EQ("", details->getDescriptionLabel()->GetText());
    EXPECT_TRUE(details->getPrimary()->getIcon()->IsHidden());
    EXPECT_EQ(details->getDescriptionLabel()->Bottom() + 15, details->getPrimary()->Y());
}

// The hero choice dialog

class HeroDialogTest : public HeroMenusTest {
protected:
    // The roster is set before the dialog is built, so the dialog must pick up the heroes that are
    // already in the model. Two of the four are there to be left out of the portraits.
    HeroDialogTest() {
        model->setCharacters({owned("character.knight.01", 2, 1), owned("character.squire.01", 0, 0, true),
                              owned("character.knight.alt.01"), owned("character.nameless.01")});
        dialog = new CharacterConfigurator(hub.get(), canvas);
        dialog->Hide();
        dialog->SetBounds(100, 50, 1000, 600);
    }
    // The canvas owns the dialog and deletes it while the base fixture is torn down.
    CharacterConfigurator* dialog;
};

// Portraits and bar buttons follow different rules: the alternate form and the hero without a name
// have buttons but no portrait. Code that goes from a selected button to a portrait must expect to
// find none.
TEST_F(HeroDialogTest, OnlyNamedHeroesThatAreNoAlternateFormGetAPortrait) {
    EXPECT_EQ(2u, dialog->slide.portraits.size());
    EXPECT_TRUE(dialog->slide.find("character.knight.01"));
    EXPECT_TRUE(dialog->slide.find("character.squire.01"));
    EXPECT_EQ(4u, dialog->bar->getList()->getButtons().size()) << "the bar lists every hero";
    EXPECT_EQ(0.0f, dialog->slide.find("character.squire.01")->getSaturation()) << "the squire is dead";
}

TEST_F(HeroDialogTest, AnUnownedHeroShowsBuyAndDisablesOkWhileAnOwnedOneSlidesInOverATenthOfASecond) {
    dialog->Show();
    settle();
    dialog->bar->getList()->selectCharacter("character.knight.01");
    EXPECT_EQ("KNIGHT", dialog->nameLabel->GetText());
    EXPECT_TRUE(dialog->coinsButton->IsHidden());
    EXPECT_FALSE(dialog->okButton->IsDisabled());
    EXPECT_EQ(2, dialog->stats->attackUpgrade == nullptr ? -1 : 2);
    // Pip 1 is full only from level 2 on, which shows that the owned attack level has reached the
    // stats panel.
    EXPECT_EQ(dialog->stats->attackUpgrade->fullImage, dialog->stats->attackUpgrade->getPipImage(1));
    // The owned bonus is part of the value itself: 120 × 1.1 = 132.
    EXPECT_EQ("132", dialog->stats->health->valueLabel->GetText()) << "120 with the level 1 health bonus";

    CharacterPortrait* knight = dialog->slide.find("character.knight.01");
    // Two frames of 20 ms are less than half of the slide, so the portrait is visible but has not
    // reached its place.
    run(0.04);
    EXPECT_FALSE(knight->IsHidden());
    EXPECT_LT(knight->X(), 40) << "on its way in";
    run(0.1);
    EXPECT_EQ(40, knight->X()) << "40 × scale from the left";
    // The marker for the running slide is cleared when it ends; a slide that never ended would
    // block the next one.
    EXPECT_EQ(nullptr, dialog->slide.slidingPortrait);

    // Without an owned hero the dialog offers BUY, and OK is disabled so that the owner can't
    // receive an empty choice.
    dialog->clearSelection();
    EXPECT_EQ("", dialog->getSelectedCharacter());
    EXPECT_FALSE(dialog->coinsButton->IsHidden());
    EXPECT_EQ("BUY", dialog->coinsButton->coinsLabel->getLabel()->GetText());
    EXPECT_TRUE(dialog->okButton->IsDisabled());
    run(0.2);
    EXPECT_TRUE(knight->IsHidden()) << "slid out";

    // Changing the hero while one slides out starts no second slide: the running one carries on.
    dialog->bar->getList()->selectCharacter("character.knight.01");
    run(0.2);
    dialog->bar->getList()->selectCharacter("character.squire.01");
    // This stops while the knight is still sliding out for the squire, so that the next selection
    // arrives in the middle of a slide.
    run(0.04);
    dialog->bar->getList()->selectCharacter("character.knight.01");
    // Long enough for the running slide to end and the following ones to finish. In the end the
    // hero selected last must be the one standing in place.
    run(0.3);
    EXPECT_EQ(40, knight->X());
    EXPECT_FALSE(knight->IsHidden());
    EXPECT_TRUE(dialog->slide.find("character.squire.01")->IsHidden());
}

TEST_F(HeroDialogTest, ShowingTwiceMakesOneCoverAndOkHidesItBeforeTellingTheOwner) {
    dialog->onOk.AddVoid(&recorder, &Recorder::pressed);
    dialog->Show();
    // The second Show must find the dialog already open. Another cover would be left on the canvas
    // when OK closes one of them, and would go on blocking the menus.
    dialog->Show();
    settle();
    EXPECT_EQ(1, modalCovers());
    EXPECT_EQ(dialog->getModal(), dialog->GetParent());
    // The squire is dead but owned, which is enough to confirm the choice.
    dialog->bar->getList()->selectCharacter("character.squire.01");
    dialog->okButton->OnPress();
    EXPECT_EQ(1, recorder.presses);
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_EQ(nullptr, dialog->getModal());
    settle();
    EXPECT_EQ(0, modalCovers());
    // Closing keeps the selection, because the owner reads it after being told about OK.
    EXPECT_EQ("character.squire.01", dialog->getSelectedCharacter());
}

TEST_F(HeroDialogTest, ARosterChangeAddsAndRemovesPortraitsAndButtons) {
    dialog->bar->getList()->selectCharacter("character.knight.01");
    // One change covers three cases: the selected knight is lost, the squire comes back to life
    // and a new hero arrives.
    model->setCharacters({owned("character.squire.01"), owned("character.a.01")});
    EXPECT_FALSE(dialog->slide.find("character.knight.01"));
    // The dialog must let go of the portrait it was showing before that portrait is removed, or
    // the pointer would dangle.
    EXPECT_EQ(nullptr, dialog->slide.currentPortrait);
    EXPECT_TRUE(dialog->slide.find("character.a.01"));
    EXPECT_EQ("", dialog->getSelectedCharacter()) << "the lost hero's button took the selection with it";
    EXPECT_EQ(1.0f, dialog->slide.find("character.squire.01")->getSaturation()) << "alive again";
    settle();
}

// The upgrade dialog

class UpgradeDialogTest : public HeroMenusTest {
protected:
    // With 500 experience the knight can afford one step of health from level 3, for 400, or two
    // steps of attack from level 1, for 200 + 300.
    UpgradeDialogTest() {
        model->setCharacters({owned("character.knight.01", 1, 3)});
        model->setExperience(500);
        dialog = new UpgradeConfigurator(menuSkin.get(), nullptr, model, canvas);
        dialog->Hide();
    }
    UpgradeConfigurator* dialog;
};

// The dialog works on its own levels and experience, so a press changes the preview and not the
// model. What a plus takes from the available amount the matching minus gives back.
TEST_F(UpgradeDialogTest, PlusAndMinusSpendAndReturnExperienceAgainstTheCostTable) {
    dialog->setCharacter("character.knight.01");
    dialog->Show();
    settle();
    EXPECT_EQ("XP 400", dialog->healthCostLabel->GetText());
    EXPECT_FALSE(dialog->healthPlus->IsDisabled());
    // The owned level is the lower limit; experience spent earlier can't be taken back.
    EXPECT_TRUE(dialog->healthMinus->IsDisabled());
    EXPECT_EQ("XP 500", dialog->availableValue->GetText());

    dialog->healthPlus->OnPress();
    EXPECT_EQ("XP 100", dialog->availableValue->GetText());
    EXPECT_EQ("XP 400", dialog->totalValue->GetText());
    // The label now shows the price of level 5, entry 4 of the table. With 100 left the button is
    // disabled, although there is still a level to buy.
    EXPECT_EQ("XP 500", dialog->healthCostLabel->GetText());
    EXPECT_TRUE(dialog->healthPlus->IsDisabled()) << "100 is below 500";
    EXPECT_FALSE(dialog->healthMinus->IsDisabled());
    EXPECT_EQ(4, dialog->healthLevel);
    EXPECT_EQ(400, dialog->healthCost);
    // Level 4 of health is +45 % against the owned +30 % of 120.
    EXPECT_EQ("+18", dialog->stats->health->bonusLabel->GetText());

    dialog->healthMinus->OnPress();
    EXPECT_EQ("XP 500", dialog->availableValue->GetText());
    EXPECT_EQ("XP 0", dialog->totalValue->GetText());
    EXPECT_TRUE(dialog->healthMinus->IsDisabled()) << "never below the owned level";

    // Attack from level 1 to 3: mark 0 full, marks 1 and 2 highlighted.
    dialog->attackPlus->OnPress();
    dialog->attackPlus->OnPress();
    EXPECT_EQ(3, dialog->attackLevel);
    // The second attack step takes exactly what is left: 500 - 200 - 300 = 0. A price equal to the
    // available amount must still be accepted.
    EXPECT_EQ("XP 0", dialog->availableValue->GetText());
    UpgradeGroup* marks = dialog->attackGroup;
    EXPECT_EQ(marks->getFullImage(), marks->getMarkImage(0));
    EXPECT_EQ(marks->getHighlightImage(), marks->getMarkImage(1));
    EXPECT_EQ(marks->getHighlightImage(), marks->getMarkImage(2));
    EXPECT_EQ(marks->getEmptyImage(), marks->getMarkImage(3));

    // Cancel leaves the model as it was; the next opening starts from it again.
    dialog->cancelButton->OnPress();
    int attack = -1, health = -1;
    model->getUpgrades("character.knight.01", attack, health);
    EXPECT_EQ(1, attack);
    EXPECT_EQ(500, model->getExperience());
    // Setting the hero again reloads levels and experience from the model, so nothing of the
    // cancelled preview is left.
    dialog->setCharacter("character.knight.01");
    EXPECT_EQ(1, dialog->attackLevel);
    EXPECT_EQ("XP 500", dialog->availableValue->GetText());
}

// Two different ends are checked. Attack has reached level 5 and reads Maximum; health at level 2
// has levels to go but no price in a table of two entries, so it shows INT_MAX and can't be
// bought.
TEST_F(UpgradeDialogTest, TheLastLevelReadsMaximumAndAShortTableOffersNothingPastItsEnd) {
    model->setCharacters({owned("character.knight.01", 5, 2)});
    model->upgradeCosts = {100, 200};
    // With one entry the percentage for health level 2 lies past the end and must count as no
    // bonus instead of being read.
    model->upgradePercents["health"] = {0.1f};
    dialog->setCharacter("character.knight.01");
    EXPECT_EQ("Maximum", dialog->attackCostLabel->GetText());
    EXPECT_TRUE(dialog->attackPlus->IsDisabled());
    EXPECT_EQ("XP 2,147,483,647", dialog->healthCostLabel->GetText());
    EXPECT_TRUE(dialog->healthPlus->IsDisabled());
    // Past the tables a press changes nothing and the preview has no bonus.
    dialog->OnHealthPlus();
    dialog->OnAttackPlus();
    // The handlers were called directly, past the disabled buttons, so they have to check the
    // price themselves.
    EXPECT_EQ(2, dialog->healthLevel);
    EXPECT_EQ(500, dialog->available);
    EXPECT_TRUE(dialog->stats->health->bonusLabel->IsHidden());
}

// A slide time of -1 means that no slide is running. Setting a hero on the hidden dialog leaves it
// at that; showing the dialog starts the slide from the beginning, and the second round proves
// that closing resets it.
TEST_F(UpgradeDialogTest, ThePictureSlidesInOverATenthOfASecondOnEveryOpening) {
    dialog->setCharacter("character.knight.01");
    EXPECT_EQ(-1.0f, dialog->slideTime) << "hidden since it was made";
    for (int opening = 0; opening < 2; ++opening) {
        dialog->Show();
        // The clock has not moved since Show, so the picture must still be left of its resting
        // place at 20.
        frame();
        EXPECT_LT(dialog->image->X(), 20) << opening;
        run(0.16);
        EXPECT_EQ(20, dialog->image->X()) << opening;
        EXPECT_EQ(-1.0f, dialog->slideTime);
        dialog->okButton->OnPress();
        frame();
        EXPECT_EQ(0, modalCovers());
    }
}

// The relic choice dialog

class RelicDialogTest : public HeroMenusTest {
protected:
    RelicDialogTest() {
        dialog = new RelicConfigurator(menuSkin.get(), nullptr, model, canvas);
        dialog->Hide();
        // The coupon is unlocked but worn in no slot, the other two are worn, and the third slot
        // is empty: one relic for each state that a list entry can show.
        dialog->setUnlockedRelics({"relic.test.coupon", "relic.test.lantern", "relic.test.seal"});
        model->setRelics({"relic.test.lantern", "relic.test.seal", ""});
    }
    // Finds the list's button by relic id. An unknown id is recorded as a failure under its name,
    // and null is returned to the caller.
    RelicButton* entryOf(const std::string& id) {
        for (const ButtonRelicSheet::Entry& entry : dialog->relicList->getSheet()->getUnlockedEntries())
            if (entry.id == id) return entry.button;
        ADD_FAILURE() << id;
        return nullptr;
    }
    RelicConfigurator* dialog;
};

TEST_F(RelicDialogTest, OpeningASlotLoadsTheModelsRelicsAndMarksTheOthersTaken) {
    // Lets warnings of this logger through for the length of the test. If they were filtered out,
    // the check that no warning was logged would pass without proving anything.
    testsupport::ScopedLogLevel warnings("com.corvane.client.panels.RelicScrollControl", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // Slots are counted from 0 and shown from 1, so slot 1 has the title RELIC 2. Opening it loads
    // the model's relics before the dialog is shown.
    dialog->openSlot(1);
    dialog->Show();
    settle();
    EXPECT_FALSE(capture.contains("No RelicCGO")) << "the empty third slot is no relic to look for";
    EXPECT_EQ("RELIC 2", dialog->titleLabel->GetText());
    EXPECT_EQ((std::vector<std::string>{"relic.test.lantern", "relic.test.seal", ""}), dialog->getRelics());
    EXPECT_EQ("relic.test.seal", dialog->relicList->getSheet()->getSelectedId());
    EXPECT_EQ("1", entryOf("relic.test.lantern")->getSlotLabel()->GetText());
    EXPECT_EQ("2", entryOf("relic.test.seal")->getSlotLabel()->GetText());
    EXPECT_EQ("", entryOf("relic.test.coupon")->getSlotLabel()->GetText());
    EXPECT_EQ(nullptr, dialog->slotButtons[2]->getRelic().get()) << "the empty id leaves slot 3 empty";
    // A relic can sit in one slot at a time, so those held by other slots are disabled, while the
    // relic of the slot being edited is marked as selected.
    EXPECT_TRUE(entryOf("relic.test.lantern")->IsDisabled()) << "held by slot 1";
    EXPECT_FALSE(entryOf("relic.test.coupon")->IsDisabled());
    EXPECT_TRUE(dialog->slotButtons[1]->GetToggleState());
    EXPECT_FALSE(dialog->slotButtons[0]->GetToggleState());

    // The coupon goes into the edited slot.
    entryOf("relic.test.coupon")->OnPress();
    // The choice replaces the seal in slot index 1 and leaves the other two as they were.
    EXPECT_EQ((std::vector<std::string>{"relic.test.lantern", "relic.test.coupon", ""}), dialog->getRelics());
    // Slot 3 is edited next: the slot's title follows.
    dialog->slotButtons[2]->OnPress();
    EXPECT_EQ("RELIC 3", dialog->titleLabel->GetText());
    EXPECT_EQ(2, dialog->selectedSlot);
    // The coupon was free to choose a moment ago; it is disabled now because slot index 1 holds it
    // and another slot is being edited.
    EXPECT_TRUE(entryOf("relic.test.coupon")->IsDisabled());

    dialog->okButton->OnPress();
    // With -1 no slot is being edited. A late choice has to be ignored, since -1 would otherwise
    // be used as an index into the relics.
    EXPECT_EQ(-1, dialog->selectedSlot);
    // A choice that arrives while the dialog is closed changes nothing.
    Gwen::Event::Information information;
    information.String = "relic.test.seal";
    dialog->relicList->onRelicSelected.CallWithInfo(dialog->relicList, information);
    EXPECT_EQ((std::vector<std::string>{"relic.test.lantern", "relic.test.coupon", ""}), dialog->getRelics());
}

TEST_F(RelicDialogTest, TheDialogStaysCentredAsItsListGrowsOrShrinks) {
    // Thirteen relics fill several rows, which makes the dialog clearly taller than with the
    // single one it gets later.
    std::set<std::string> many{"relic.test.coupon"};
    for (int i = 1; i <= 12; ++i) many.insert("relic.test.r" + std::to_string(i));
    dialog->setUnlockedRelics(many);
    dialog->openSlot(0);
    dialog->Show();
    settle(6);
    // The centre is noted while the list is long; the dialog has to move its top edge as it
    // shrinks to keep that point in place.
    const int centre = dialog->Y() + dialog->Height() / 2;
    const int height = dialog->Height();
    dialog->setUnlockedRelics({"relic.test.coupon"});
    settle(6);
    EXPECT_LT(dialog->Height(), height);
    // Halving an odd height rounds down, so the centre may shift by one pixel.
    EXPECT_NEAR(centre, dialog->Y() + dialog->Height() / 2, 1);
    EXPECT_EQ((1280 - dialog->Width()) / 2, dialog->X());
}

// The heroes page

class HeroesPageTest : public HeroMenusTest {
protected:
    // Two of the heroes in the catalogue are owned. The page gets the roster from the hub's model
    // and the catalogue from the call, and a tile combines both.
    HeroesPageTest() {
        model->setCharacters({owned("character.knight.01", 2, 1), owned("character.squire.01")});
        page = new CharactersPage(hub.get(), canvas);
        page->SetBounds(0, 0, 900, 507);
        // The last two ids are the alternate form and the hero without a name, which must not get
        // a tile.
        page->addCharacters({"character.a.01", "character.b.01", "character.c.01", "character.knight.01",
                             "character.squire.01", "character.knight.alt.01", "character.nameless.01"});
    }
    CharacterIcon* icon(const std::string& id) { return page->getIcons().at(id); }
    CharactersPage* page;
};

// Tiles are filled row by row in ascending order of id, with the upper row taking the extra one of
// five. Whether a hero is owned does not affect its place.
TEST_F(HeroesPageTest, FiveHeroesStandThreeAboveAndTwoBelowInAscendingOrder) {
    settle();
    ASSERT_EQ(5u, page->getIcons().size()) << "no tile for the alternate form or the nameless hero";
    const struct {
        const char* id;
        int row, column;
    } cells[] = {{"character.a.01", 0, 0},
                 {"character.b.01", 0, 1},
                 {"character.c.01", 0, 2},
                 {"character.knight.01", 1, 0},
                 {"character.squire.01", 1, 1}};
    for (const auto& c : cells) {
        EXPECT_EQ(c.row, icon(c.id)->getRow()) << c.id;
        EXPECT_EQ(c.column, icon(c.id)->getColumn()) << c.id;
        // A third of the page's 900 pixels is 300, so columns start at 0, 300 and 600.
        EXPECT_EQ(c.column * 300, icon(c.id)->X()) << c.id;
    }
    EXPECT_LT(icon("character.a.01")->Bottom(), icon("character.knight.01")->Y());
    EXPECT_EQ("KNIGHT", icon("character.knight.01")->getNameLabel()->GetText());
    EXPECT_TRUE(icon("character.knight.01")->getTip());
    EXPECT_EQ("", icon("character.a.01")->getNameLabel()->GetText());
    EXPECT_FALSE(icon("character.a.01")->isKnown());
}

TEST_F(HeroesPageTest, ALostHeroKeepsItsPlaceAsAnUnknownTileWithoutNameOrTip) {
    settle();
    const Gwen::Rect before = icon("character.squire.01")->GetBounds();
    // The squire dies before it is lost, so its tile has a dead band and no colour to get rid of
    // when it becomes unknown.
    model->setCharacters({owned("character.knight.01", 2, 1), owned("character.squire.01", 0, 0, true)});
    EXPECT_EQ(0.0f, icon("character.squire.01")->getPortrait()->getSaturation()) << "dead";
    model->setCharacters({owned("character.knight.01", 2, 1)});
    settle();
    CharacterIcon* squire = icon("character.squire.01");
    EXPECT_FALSE(squire->isKnown());
    EXPECT_EQ(TextureAtlas::findInfo("character.squire.unknown")->w, squire->getPortrait()->getTexture()->width);
    EXPECT_EQ("", squire->getNameLabel()->GetText());
    EXPECT_EQ(nullptr, squire->getTip());
    EXPECT_EQ(nullptr, squire->getPortrait()->getOverlay()) << "a hero not owned is not shown dead";
    EXPECT_EQ(1.0f, squire->getPortrait()->getSaturation());
    // The place depends on the catalogue and not on the roster, so the tiles around it do not move
    // either.
    EXPECT_EQ(before.x, squire->X());

    // Neither a catalogue nor an upgrade touches a tile that already shows what it should.
    page->addCharacters({"character.knight.01"});
    EXPECT_TRUE(icon("character.knight.01")->isKnown());
    // An upgrade for a hero that is not owned must not give the unknown tile a tip.
    model->setUpgrades("character.squire.01", 3, 3);
    EXPECT_EQ(nullptr, squire->getTip());
}

// The popup reuses one portrait per hero. Pressing a tile slides a new hero in, the same hero
// again is shown at once, and a change of the roster is followed while the popup is open.
TEST_F(HeroesPageTest, PressingAnOwnedTileOpensItsDetailsWithoutBuyOrRevive) {
    settle();
    icon("character.knight.01")->OnPress();
    CharacterPageDetails* details = page->getDetails();
    EXPECT_FALSE(details->IsHidden());
    EXPECT_EQ(details->getModal(), details->GetParent());
    // The popup is as wide as the page and leaves ten pixels free above and below: 507 - 2 × 10 =
    // 487.
    EXPECT_EQ(Gwen::Rect(0, 10, 900, 487), details->GetBounds());
    EXPECT_EQ("KNIGHT", details->nameLabel->GetText());
    EXPECT_TRUE(details->coinsButton->IsHidden());
    EXPECT_FALSE(details->okButton->IsDisabled());
    run(0.2);
    CharacterPortrait* portrait = details->slide.find("character.knight.01");
    EXPECT_FALSE(portrait->IsHidden());
    details->okButton->OnPress();
    EXPECT_TRUE(details->IsHidden());
    // Closing hides the portrait together with the popup, so the next opening does not start with
    // an old picture.
    EXPECT_TRUE(portrait->IsHidden());

    // The same hero again: the portrait shows at once, without a slide.
    icon("character.knight.01")->OnPress();
    EXPECT_FALSE(portrait->IsHidden());
    // Nothing has changed between the two openings, so there is no slide to run.
    EXPECT_EQ(nullptr, details->slide.slidingPortrait);
    details->okButton->OnPress();

    // A hero the player does not own reads BUY; it turns owned while shown and BUY goes.
    details->setCharacter("character.a.01");
    details->Show();
    EXPECT_FALSE(details->coinsButton->IsHidden());
    // Here OK just closes the details, so it stays enabled for a hero that is not owned, unlike in
    // the hero choice dialog.
    EXPECT_FALSE(details->okButton->IsDisabled());
    // The hero arrives owned and dead in one step: BUY must go, but neither the revive button nor
    // the grey picture may appear.
    model->setCharacters({owned("character.knight.01", 2, 1), owned("character.a.01", 0, 0, true)});
    EXPECT_TRUE(details->coinsButton->IsHidden());
    EXPECT_TRUE(details->reviveButton->IsHidden());
    EXPECT_EQ(1.0f, details->slide.find("character.a.01")->getSaturation()) << "never shown dead";

    // A tile without a hero does nothing.
    recorder.texts.clear();
    // The listener is connected to an unknown tile, so an id sent by the press would be recorded.
    // The list must stay empty.
    icon("character.b.01")->onClicked.AddInfoNoData(&recorder, &Recorder::text);
    icon("character.b.01")->OnPress();
    EXPECT_TRUE(recorder.texts.empty());
}

} // namespace HeroMenusTest
