// The hero menus on GL (Mesa under a virtual display), drawn by the GUI renderer from the skin
// tool's UI atlas: hero portraits alive and dead, and one screen of each hero dialog and of the
// heroes page, each probe showing the colour the tool painted into the sprite drawn there (a dead
// portrait grey). Slides run on a manual clock until they rest.
#include "MenuGLFixture.h"

#include "cgo/CharacterCGO.h"
#include "client/uires/UIResources.h"
#include "lua/ScriptingManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/CharactersPage.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/RelicSheet.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/GameTask.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Input.h>

#include <eng/Clock>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

namespace HeroMenusGLTest {

using namespace GameClient;

// Builds the Lua text of a hero. The attack id in its ability table must match the ability that
// addDefinitions registers, and the name goes into the sheet that the menus show.
std::string hero(const std::string& name) {
    return "{ script = \"cgo/character\", parameters = { health = 120, speed = 6.5, abilityTable = { primaryAbility"
           " = { defaultAbility = \"ability.test.slash\" } }, characterSheet = { name = \"" +
           name + "\", description = \"Holds the line.\", primaryAbility = { name = \"Slash\", description = \"A cut.\","
                  " iconName = \"ability.knight.slash\" } } } }";
}

// The attack level comes before the health level, so owned(id, 1, 2) means attack 1 and health 2;
// swapped arguments would still compile.
GameContract::CharacterDesc owned(const std::string& id, int attack, int health, bool dead = false) {
    GameContract::CharacterDesc desc;
    desc.sgoId = id;
    desc.attackUpgrade = attack;
    desc.healthUpgrade = health;
    desc.dead = dead;
    return desc;
}

class HeroMenusGLTest : public menugltest::HeroMenuGLTest {
protected:
    void SetUp() override {
        HeroMenuGLTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked here before the hub is used.
        if (IsSkipped() || HasFatalFailure()) return;
        model = hub->getCharacterConfigModel();
        // The index is the level already owned: going from level 2 to 3 costs entry 2, which is
        // 30. The percentages are fractions, 0.2 meaning +20 %.
        model->upgradeCosts = {10, 20, 30, 40, 50};
        model->upgradePercents["health"] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
        model->upgradePercents["attack"] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
        model->setExperience(1000);
        // The knight has room for further upgrades, and the squire is dead so that its pictures
        // can be checked for grey.
        model->setCharacters({owned("character.knight.01", 1, 2), owned("character.squire.01", 0, 0, true)});
    }
    // Registers the attack that both heroes name as their primary ability, then the heroes and one
    // relic. Their ids are the ones the tests select by.
    void addDefinitions(const ResourceLoaderBucketPtr& bucket) override {
        manager->addCGO(bucket, "ability.test.slash",
                        "{ script = \"cgo/ability/meleeAttack\", parameters = { performDuration = 0.8 } }");
        manager->addCGO(bucket, "character.knight.01", hero("Knight"));
        manager->addCGO(bucket, "character.squire.01", hero("Squire"));
        manager->addCGO(bucket, "relic.test.lantern", "{ script = \"cgo/relic\", parameters = { name = \"Lantern\" } }");
    }

    // The colour at the centre of a control, as the canvas places it.
    std::vector<int> centreOf(Gwen::Controls::Base* control) const {
        return pixelIn(control, control->Width() / 2, control->Height() / 2);
    }
    // Frames of 20 ms on the manual clock until the slides rest, then a drawn frame.
    void render(int frames = 12) { HeroMenuGLTest::render(frames); }
    // Grey means neighbouring channels differ by at most 4, which leaves room for rounding: (90,
    // 92, 89) passes. The last condition rejects black, so a portrait that was not drawn can't
    // pass as a grey one.
    static bool grey(const std::vector<int>& pixel) {
        return std::abs(pixel[0] - pixel[1]) <= 4 && std::abs(pixel[1] - pixel[2]) <= 4 && pixel[0] > 20;
    }

    // Borrowed from the hub in SetUp; it stays null when the test is skipped before that.
    CharacterConfigModel* model = nullptr;
};

// The portraits stand at known places, so a canvas pixel maps straight to a sprite pixel. For the
// knight at (10, 10), canvas (40, 50) is sprite (30, 40); for the squire at (100, 10), canvas
// (130, 50) is the same point.
TEST_F(HeroMenusGLTest, APortraitShowsItsPictureAndADeadOneIsGreyInsideTheDeadBand) {
    Gwen::Controls::Canvas* canvas = window->getCanvas();
    CharacterPortrait* alive = new CharacterPortrait(0, canvas);
    alive->setCharacter("character.knight.01");
    alive->SetBounds(10, 10, 60, 80);
    CharacterPortrait* dead = new CharacterPortrait(0, canvas);
    dead->setCharacter("character.squire.01");
    dead->SetBounds(100, 10, 60, 80);
    dead->setDead(true);
    // Nothing slides in this test, so a single frame is enough.
    render(1);
    EXPECT_TRUE(near(pixelAt(40, 50), painted("character.knight.full", 30, 40))) << text(pixelAt(40, 50));
    const std::vector<int> inside = pixelAt(130, 50);
    EXPECT_TRUE(grey(inside)) << text(inside);
    EXPECT_FALSE(near(inside, painted("character.squire.full", 30, 40)));
    // Two pixels from the portrait's left edge the band itself shows, while the probe at the
    // centre saw the picture through it.
    EXPECT_TRUE(near(pixelAt(102, 50), painted("overlay.dead.full", 2, 40))) << text(pixelAt(102, 50));
    // Reviving must bring the colours back as well as remove the band, so the pixel that was grey
    // is compared again.
    dead->setDead(false);
    render(1);
    EXPECT_TRUE(near(pixelAt(130, 50), painted("character.squire.full", 30, 40))) << text(pixelAt(130, 50));
}

TEST_F(HeroMenusGLTest, TheHeroChoiceDialogShowsTheChosenHeroBesideItsBarButtons) {
    // Half the menus' size, so that the dialog's layout fits the test's window.
    UIResources::uiScale = 0.5f;
    CharacterConfigurator* dialog = new CharacterConfigurator(hub.get(), window->getCanvas());
    // Gwen controls start visible. Hiding the dialog first makes the later Show a real opening,
    // from hidden to shown.
    dialog->Hide();
    dialog->SetBounds(0, 0, SIDE, SIDE);
    dialog->Show();
    dialog->bar->getList()->selectCharacter("character.knight.01");
    // Choosing a hero starts a slide of a tenth of a second. The default twelve frames of 20 ms
    // make 240 ms, so the portrait is at rest when it is probed.
    render();
    CharacterPortrait* knight = dialog->slide.find("character.knight.01");
    ASSERT_FALSE(knight->IsHidden());
    EXPECT_TRUE(near(centreOf(knight), painted("character.knight.full", 30, 40))) << text(centreOf(knight));
    EXPECT_TRUE(near(pixelAt(2, 2), painted("frame.popup.green", 2, 2))) << text(pixelAt(2, 2));
    // The bar's buttons: the squire's cropped portrait grey under its dead band, the knight's
    // selected with the selection band over its frame.
    const std::vector<CharacterButton*>& buttons = dialog->bar->getList()->getButtons();
    // The bar sorts by id, so the knight is button 0 and the squire button 1, whatever order the
    // roster had.
    ASSERT_EQ(2u, buttons.size());
    CharacterButton* squire = buttons[1];
    EXPECT_TRUE(grey(centreOf(squire))) << text(centreOf(squire));
    // The knight's right edge: in this small window the bar is narrower than its arrows and list,
    // and clips the first button's left edge.
    const Gwen::Point corner =
        buttons[0]->LocalPosToCanvas(Gwen::Point(buttons[0]->Width() - 2, buttons[0]->Height() / 2));
    EXPECT_TRUE(near(pixelAt(corner.x, corner.y), painted("button.character.selected", 46, 32)))
        << text(pixelAt(corner.x, corner.y));
}

// The knight owns health level 2 and one more is chosen. Marks 0 and 1 are therefore full, mark 2
// is highlighted and mark 3 is empty; the probes cover each of the three pictures.
TEST_F(HeroMenusGLTest, TheUpgradeDialogShowsOwnedAndChosenLevelsAsFullAndHighlightedMarks) {
    UIResources::uiScale = 0.4f;
    UpgradeConfigurator* dialog = new UpgradeConfigurator(window->getMenuSkin(), nullptr, model, window->getCanvas());
    dialog->Hide();
    dialog->setCharacter("character.knight.01");
    dialog->Show();
    // Calls the handler directly. The step costs 30 of the 1000 experience, so it is accepted.
    dialog->OnHealthPlus();
    render();
    UpgradeGroup* health = dialog->healthGroup;
    // A mark without a size would put its centre on whatever lies beside it, and the colour checks
    // would then say nothing.
    ASSERT_GT(health->getMark(0)->Width(), 2);
    EXPECT_TRUE(near(centreOf(health->getMark(1)), painted("icon.health.full", 8, 8))) << text(centreOf(health->getMark(1)));
    EXPECT_TRUE(near(centreOf(health->getMark(2)), painted("icon.health.highlight", 8, 8)))
        << text(centreOf(health->getMark(2)));
    EXPECT_TRUE(near(centreOf(health->getMark(3)), painted("icon.health.empty", 8, 8)));
    EXPECT_TRUE(near(centreOf(dialog->image), painted("character.knight.full", 30, 40))) << text(centreOf(dialog->image));
    // The minus button shows its normal picture because a level was just added; at the owned level
    // it would be disabled.
    EXPECT_TRUE(near(centreOf(dialog->healthMinus), painted("button.icon.minus.normal", 10, 10)));
}

TEST_F(HeroMenusGLTest, TheRelicChoiceDialogShowsItsSlotsInTheRelicButtonFrames) {
    UIResources::uiScale = 0.5f;
    RelicConfigurator* dialog = new RelicConfigurator(window->getMenuSkin(), nullptr, model, window->getCanvas());
    dialog->Hide();
    // The relics are unlocked and the model filled before the slot is opened, because opening it
    // loads the model's relics into the dialog.
    dialog->setUnlockedRelics({"relic.test.lantern"});
    model->setRelics({"relic.test.lantern", "", ""});
    dialog->openSlot(1);
    dialog->Show();
    render();
    ASSERT_GT(dialog->Width(), 100);
    // The dialog chooses its own place on the canvas, so the corner is converted from its local
    // position and not assumed to be at the origin.
    const Gwen::Point corner = dialog->LocalPosToCanvas(Gwen::Point(2, 2));
    EXPECT_TRUE(near(pixelAt(corner.x, corner.y), painted("frame.popup.green", 2, 2))) << text(pixelAt(corner.x, corner.y));
    EXPECT_EQ("relic.test.lantern", dialog->getRelics()[0]);
    EXPECT_FALSE(near(centreOf(dialog->slotButtons[2]), skintool::Rgba{0, 0, 0, 255})) << "the empty slot draws";
}

TEST_F(HeroMenusGLTest, TheHeroesPageShowsOwnedHeroesInFullAndOthersUnknownAndOpensAHerosDetails) {
    UIResources::uiScale = 0.5f;
    CharactersPage* page = new CharactersPage(hub.get(), window->getCanvas());
    page->SetBounds(0, 0, SIDE, SIDE);
    // Replaces the roster from SetUp: the squire is no longer owned, so its tile must use the
    // unknown picture instead of a dead one.
    model->setCharacters({owned("character.knight.01", 1, 2)});
    page->addCharacters({"character.knight.01", "character.squire.01"});
    render(1);
    CharacterIcon* knight = page->getIcons().at("character.knight.01");
    CharacterIcon* squire = page->getIcons().at("character.squire.01");
    EXPECT_TRUE(near(centreOf(knight->getPortrait()), painted("character.knight.full", 30, 40)))
        << text(centreOf(knight->getPortrait()));
    EXPECT_TRUE(near(centreOf(squire->getPortrait()), painted("character.squire.unknown", 30, 40)))
        << text(centreOf(squire->getPortrait()));

    // The knight's tile opens its details over the page, its portrait slid in.
    knight->OnPress();
    // The first render needed one frame because tiles do not slide; the details' portrait does, so
    // the full run of frames follows the press.
    render();
    CharacterPageDetails* details = page->getDetails();
    ASSERT_FALSE(details->IsHidden());
    // The popup starts ten pixels below the top of the page, so canvas row 12 is row 2 of its
    // frame.
    EXPECT_TRUE(near(pixelAt(2, 12), painted("frame.popup.green", 2, 2))) << text(pixelAt(2, 12));
    CharacterPortrait* portrait = details->slide.find("character.knight.01");
    ASSERT_FALSE(portrait->IsHidden());
    const Gwen::Point inside = portrait->LocalPosToCanvas(Gwen::Point(portrait->Width() / 2, 4));
    EXPECT_TRUE(near(pixelAt(inside.x, inside.y), painted("character.knight.full", 30, 4)))
        << text(pixelAt(inside.x, inside.y));
}

} // namespace HeroMenusGLTest
