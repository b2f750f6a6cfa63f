// The control listing a scripted player reads: whether the screen is at rest, name paths through
// named ancestors only, window rectangles, label texts on one line, the flags of what never stands
// still, hidden subtrees left out, the scene's entities where they show, and the file replaced
// whole only when its text changed or when asked.
#include "MenuFixture.h"

#include "client/ControlListing.h"
#include "cgo/CharacterCGO.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Label.h>

#include <fstream>

#include <sys/stat.h>

namespace ControlListingTest {

using menutest::MenuTest;
using namespace GameClient;

class ControlListingTest : public MenuTest {};

TEST_F(ControlListingTest, ListsNamedVisibleControlsByPathWithWindowRectanglesAndFlags) {
    Gwen::Controls::Base* dialog = new Gwen::Controls::Base(canvas, "LoginDialog");
    dialog->SetBounds(100, 50, 400, 300);
    Gwen::Controls::Base* unnamed = new Gwen::Controls::Base(dialog, "");
    unnamed->SetBounds(10, 20, 300, 200);
    SpecialButton* button = new SpecialButton(menuSkin.get(), unnamed, true);
    button->setText("single\tplayer");
    button->SetBounds(5, 6, 120, 40);
    button->setPulsing(true);
    BusyIndicator* busy = new BusyIndicator(unnamed, "");
    busy->SetBounds(200, 0, 32, 32);
    Gwen::Controls::Base* hidden = new Gwen::Controls::Base(canvas, "Hidden");
    new Gwen::Controls::Base(hidden, "Inside");
    hidden->Hide();
    frame();

    const std::string text = ControlListing::describe(canvas);
    EXPECT_EQ("#settled\t1\n"
              "LoginDialog\t\t100\t50\t400\t300\t-\n"
              "LoginDialog/SpecialButton\tSINGLE PLAYER\t115\t76\t120\t40\tpulsing\n"
              "LoginDialog/SpecialButton/Label\tSINGLE PLAYER\t" +
                  std::to_string(115 + button->getLabel()->X()) + "\t" +
                  std::to_string(76 + button->getLabel()->Y()) + "\t" +
                  std::to_string(button->getLabel()->Width()) + "\t" +
                  std::to_string(button->getLabel()->Height()) + "\t-\n"
                  "LoginDialog/BusyIndicator\t\t310\t70\t32\t32\tspinner\n",
              text);

    // A render scale turns canvas units into window pixels.
    canvas->SetRenderScale(2.0f);
    EXPECT_EQ(0u, ControlListing::describe(canvas).find("#settled\t1\nLoginDialog\t\t200\t100\t800\t600\t-\n"));
}

// The hovered control's tooltip is listed where it is drawn (just above the control), under the
// control's path: a text tooltip with its text, a composed one with its named parts; none while
// nothing is hovered.
TEST_F(ControlListingTest, ListsTheHoveredControlsTooltipWhereItShows) {
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Relic");
    panel->SetBounds(100, 200, 300, 200);
    Gwen::Controls::Base* cell = new Gwen::Controls::Base(panel, "");
    cell->SetBounds(10, 50, 40, 40);
    cell->SetMouseInputEnabled(true);
    cell->SetToolTip("Complete goals in the Mall");
    Gwen::Controls::Base* composed = new Gwen::Controls::Base(panel, "Hero");
    composed->SetBounds(100, 50, 40, 40);
    composed->SetMouseInputEnabled(true);
    Gwen::Controls::Base* details = new Gwen::Controls::Base(composed, "Details");
    details->SetSize(120, 30);
    Gwen::Controls::Label* name = new Gwen::Controls::Label(details, "NameLabel");
    name->SetText("Squire");
    name->SetBounds(4, 5, 60, 12);
    composed->SetToolTip(details);
    frame();
    EXPECT_EQ(std::string::npos, ControlListing::describe(canvas).find("ToolTip"));

    moveTo(125, 265);
    frame();
    Gwen::Controls::Base* tip = cell->GetToolTip();
    const std::string hint = "Relic/ToolTip\tComplete goals in the Mall\t110\t" +
                             std::to_string(250 - tip->Height() - 2) + "\t" + std::to_string(tip->Width()) + "\t" +
                             std::to_string(tip->Height()) + "\t-\n";
    EXPECT_NE(std::string::npos, ControlListing::describe(canvas).find(hint)) << ControlListing::describe(canvas);

    moveTo(215, 265);
    frame();
    const std::string text = ControlListing::describe(canvas);
    EXPECT_EQ(std::string::npos, text.find("Complete goals")) << "the cell's tooltip went with the pointer";
    EXPECT_NE(std::string::npos, text.find("Relic/Hero/ToolTip\t\t200\t218\t120\t30\t-\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Relic/Hero/ToolTip/NameLabel\tSquire\t204\t223\t60\t12\t-\n")) << text;
}

// A level's HUD is a canvas of its own, drawn under the window's: its controls (the start
// menu's START among them) come first; a hidden HUD lists nothing.
TEST_F(ControlListingTest, ListsALevelsHudCanvasBeforeTheWindowsOwn) {
    Gwen::Controls::Base* results = new Gwen::Controls::Base(canvas, "EndGamePanel");
    results->SetBounds(10, 20, 300, 200);
    Gwen::Controls::Canvas hud(&skin);
    hud.SetSize(1280, 720);
    Gwen::Controls::Base* menu = new Gwen::Controls::Base(&hud, "GameMenu");
    menu->SetBounds(0, 0, 300, 720);
    SpecialButton* start = new SpecialButton(menuSkin.get(), menu, true);
    start->setText("START");
    start->SetBounds(20, 552, 210, 26);
    frame();
    hud.DoThink();

    const std::string text = ControlListing::describe(canvas, std::vector<ListedEntity>(), &hud);
    EXPECT_EQ(0u, text.find("#settled\t1\n"
                            "GameMenu\t\t0\t0\t300\t720\t-\n"
                            "GameMenu/SpecialButton\tSTART\t20\t552\t210\t26\t-\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\nEndGamePanel\t\t10\t20\t300\t200\t-\n")) << text;
    EXPECT_LT(text.find("GameMenu/SpecialButton"), text.find("EndGamePanel")) << text;

    hud.Hide();
    EXPECT_EQ(ControlListing::describe(canvas), ControlListing::describe(canvas, std::vector<ListedEntity>(), &hud));
}

TEST_F(ControlListingTest, WritesTheFileOnlyWhenItChangedOrWhenAsked) {
    testsupport::TempDir dir;
    ControlListing listing(dir.file("controls.txt"));
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "MainMenu");
    panel->SetBounds(0, 0, 10, 10);
    frame();

    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("#settled\t1\nMainMenu\t\t0\t0\t10\t10\t-\n", dir.read("controls.txt"));
    EXPECT_FALSE(listing.update(canvas));
    EXPECT_TRUE(listing.update(canvas, true));
    // The copy that stays with a screenshot.
    ASSERT_TRUE(listing.writeScreenshotCopy());
    EXPECT_EQ(dir.read("controls.txt"), dir.read("controls.txt.screenshot"));

    panel->SetBounds(4, 0, 10, 10);
    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("#settled\t1\nMainMenu\t\t4\t0\t10\t10\t-\n", dir.read("controls.txt"));
    EXPECT_EQ("#settled\t1\nMainMenu\t\t0\t0\t10\t10\t-\n", dir.read("controls.txt.screenshot"))
        << "later frames leave the screenshot's copy alone";

    // An empty path writes nothing.
    ControlListing none("");
    EXPECT_FALSE(none.update(canvas, true));
}

TEST_F(ControlListingTest, AFailedWriteIsTriedAgainAndKeepsNoHalfFile) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("sub");
    ControlListing listing(folder + "/controls.txt");
    new Gwen::Controls::Base(canvas, "Panel");
    frame();
    EXPECT_FALSE(listing.update(canvas));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    EXPECT_TRUE(listing.update(canvas));
    EXPECT_EQ("#settled\t1\nPanel\t\t0\t0\t10\t10\t-\n", dir.read("sub/controls.txt"));
}

// A slide or fade of a visible control unsettles the screen until it ends; the spinner, a pulse
// and anything moving on a hidden control do not.
TEST_F(ControlListingTest, TheScreenIsSettledOnlyWhileNoVisibleControlIsOnItsWay) {
    Gwen::Controls::Base* panel = new Gwen::Controls::Base(canvas, "Panel");
    panel->SetBounds(0, 0, 100, 100);
    SpecialButton* button = new SpecialButton(menuSkin.get(), panel, true);
    button->setPulsing(true);
    new BusyIndicator(panel, "");
    Gwen::Controls::Base* hidden = new Gwen::Controls::Base(canvas, "Hidden");
    hidden->Hide();
    hidden->AnimateHeightIn(0.5f);
    frame();
    EXPECT_EQ(0u, ControlListing::describe(canvas).find("#settled\t1\n"));

    panel->AnimateHeightIn(0.5f);
    frame();
    EXPECT_EQ(0u, ControlListing::describe(canvas).find("#settled\t0\n"));
    // The toolkit's clock moves by at most a step per reading.
    for (int i = 0; i < 10; ++i) {
        advance(0.1);
        frame();
    }
    EXPECT_EQ(0u, ControlListing::describe(canvas).find("#settled\t1\n")) << "the slide has ended";
}

// The level scene's fade to or from grey (its start menu, a hero's death) unsettles the screen
// until the fade has reached its end, whichever way it goes.
TEST_F(ControlListingTest, TheScreenIsNotSettledWhileTheLevelFadesToOrFromGrey) {
    testsupport::SceneKit kit;
    GameClient::LevelScene& scene = *kit.scene;
    const struct {
        bool target;
        float fade;
        const char* settled;
    } cases[] = {
        {false, 0.0f, "#settled\t1\n"}, {false, 0.4f, "#settled\t0\n"}, {true, 0.4f, "#settled\t0\n"},
        {true, 1.0f, "#settled\t1\n"},  {true, 0.0f, "#settled\t0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.fade);
        scene.greyscaleTarget = c.target;
        scene.greyscaleFade = c.fade;
        EXPECT_EQ(0u, ControlListing::describe(canvas, std::vector<ListedEntity>(), nullptr, &scene).find(c.settled));
    }
    // On the way back to colour the frames bring it to rest.
    scene.greyscaleTarget = false;
    scene.greyscaleFade = 1.0f;
    for (int i = 0; i < 30 && scene.isGreyscaleFading(); ++i) kit.step(0.05f);
    EXPECT_EQ(0u, ControlListing::describe(canvas, std::vector<ListedEntity>(), nullptr, &scene).find("#settled\t1\n"));
}

// Entities where their origins project in a window of the given size, those behind the camera
// left out; taken only when asked, so that the file does not churn with every step they take.
TEST_F(ControlListingTest, ListsTheSceneEntitiesWhereTheyShowWhenAsked) {
    testsupport::SceneKit kit;
    kit.addMonster("wolf.1", glm::vec3(0, 0, 0));
    kit.addMonster("behind", glm::vec3(0, 30, 30));
    kit.addCharacter("s:7", glm::vec3(3, 0, 0));
    eng::Handle<GameClient::CharacterCGO> squire(new GameClient::CharacterCGO);
    squire->name = "character.squire.01";
    eng::Handle<GameClient::CharacterNode> hero(new GameClient::CharacterNode(
        kit.scene, eng::Handle<eng::Spatial>(new eng::Node("s:8")), "s:8", "s:8", squire));
    hero->setPosition(glm::vec3(-3, 0, 0));
    kit.scene->addCharacter(hero);
    kit.step(0.0f);

    const std::vector<ListedEntity> found = ControlListing::locateEntities(kit.scene.get(), 1000, 800);
    auto at = [&found](const std::string& id) -> const ListedEntity* {
        for (const ListedEntity& e : found)
            if (e.id == id) return &e;
        return nullptr;
    };
    ASSERT_TRUE(at("wolf.1"));
    EXPECT_EQ("wolf.1", at("wolf.1")->name);
    // The camera looks at the origin: it shows at the window's centre.
    EXPECT_NEAR(500, at("wolf.1")->x, 1);
    EXPECT_NEAR(400, at("wolf.1")->y, 1);
    ASSERT_TRUE(at("s:7"));
    EXPECT_GT(at("s:7")->x, 500) << "to the right of the centre";
    EXPECT_NEAR(400, at("s:7")->y, 1);
    EXPECT_EQ("", at("s:7")->hero) << "a character without its definition";
    ASSERT_TRUE(at("s:8"));
    EXPECT_EQ("character.squire.01", at("s:8")->hero);
    EXPECT_EQ("", at("wolf.1")->hero) << "a monster is no hero";
    EXPECT_FALSE(at("behind")) << "behind the camera";
    EXPECT_TRUE(ControlListing::locateEntities(nullptr, 1000, 800).empty());

    testsupport::TempDir dir;
    ControlListing listing(dir.file("controls.txt"));
    EXPECT_FALSE(listing.hasRequest());
    std::ofstream(dir.file("controls.txt.request")).put('\n');
    EXPECT_TRUE(listing.hasRequest());
    listing.removeRequest();
    EXPECT_FALSE(listing.hasRequest()) << "one answer per request";

    listing.setEntities(found);
    new Gwen::Controls::Base(canvas, "Hud");
    frame();
    ASSERT_TRUE(listing.update(canvas));
    const std::string text = dir.read("controls.txt");
    EXPECT_NE(std::string::npos, text.find("\n#entity\twolf.1\twolf.1\t500\t400\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\ts:8\t" + std::to_string(at("s:8")->x) + "\t" +
                                           std::to_string(at("s:8")->y) + "\tcharacter.squire.01\n"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("behind")) << text;
}

} // namespace ControlListingTest
