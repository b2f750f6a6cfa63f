// The UI manager of a running level: its updaters, the game-menu triggers at the end of the input
// chain, the layout on a resize, the HUD root's hold on a press that began over it, the five
// ability icon managers and the heroes' tier ids, and a teardown after which the level's events
// find nothing of the HUD. GL window and real SDL events (skipped without a display).
#include "client/ui/support/HudHarness.h"

#include "ui/AbilityIconManager.h"
#include "ui/ClientHud.h"
#include "ui/FPSCounter.h"
#include "ui/GWENHud.h"
#include "ui/PlayerHUD.h"

#include "support/CaptureAppender.h"

#include <eng/Key>
#include <eng/Logger>
#include <eng/Pass>
#include <eng/UIComponent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace uimanagertest {

using GameClient::RemovableUpdater;
using GameClient::RemovableUpdaterPtr;
using GameClient::UIManager;

// An updater that runs a step of the test's and answers what it says.
class ScriptedUpdater : public RemovableUpdater {
public:
    // With no step given it answers false, which keeps it registered until somebody removes it.
    explicit ScriptedUpdater(std::function<bool()> step = [] { return false; }) : step(step) {}
    // addUpdater resets whatever it is given, even an updater already in the set, so this counts
    // registrations and not entries.
    void reset() override { ++resets; }
    bool update(float) override {
        // Counted before the step runs, so the count already stands when the step changes the
        // manager's set in the middle of a pass.
        ++updates;
        return step();
    }
    std::function<bool()> step;
    int resets = 0;
    int updates = 0;
};
typedef eng::Handle<ScriptedUpdater> ScriptedPtr;

// Five updaters go through two passes, and one of them removes another while one adds a sixth. The
// steps capture this test's locals by reference, so the updaters must not run after it returns.
TEST(UIManagerUpdaters, AnUpdaterThatAnswersTrueIsDroppedThatFrameAndThePassSurvivesChangesToTheSet) {
    const eng::Handle<UIManager> ui(new UIManager);
    const ScriptedPtr finished(new ScriptedUpdater([] { return true; }));
    const ScriptedPtr steady(new ScriptedUpdater);
    const ScriptedPtr victim(new ScriptedUpdater);
    const ScriptedPtr latecomer(new ScriptedUpdater);
    const ScriptedPtr remover(new ScriptedUpdater([&] {
        ui->removeUpdater(victim);
        return false;
    }));
    // Keeps the adder from registering the latecomer again on the second pass, which would also
    // reset it again. It is declared before the adder because the step holds a reference to it.
    bool added = false;
    const ScriptedPtr adder(new ScriptedUpdater([&] {
        if (!added) ui->addUpdater(latecomer);
        added = true;
        return false;
    }));
    for (const ScriptedPtr& u : {finished, steady, victim, remover, adder}) ui->addUpdater(u);
    ui->addUpdater(steady); // one entry, reset again
    EXPECT_EQ(5u, ui->updaters.size());
    EXPECT_EQ(2, steady->resets);

    ui->update(0.1f);
    EXPECT_EQ(1, finished->updates);
    EXPECT_EQ(1, steady->updates) << "the others still run in the frame an updater finished";
    EXPECT_EQ(0u, ui->updaters.count(finished));
    EXPECT_EQ(0u, ui->updaters.count(victim));
    EXPECT_EQ(0, latecomer->updates) << "an updater added during the pass runs from the next frame";
    EXPECT_EQ(1, latecomer->resets);
    // The test does not rely on the order of the pass: the victim ran once if it came before the
    // remover and not at all if it came after. Either is accepted, and the count is kept to show
    // that the second pass leaves it alone.
    const int victimUpdates = victim->updates;
    EXPECT_LE(victimUpdates, 1);

    // The second pass shows what lasts: finished stays at 1, steady goes from 1 to 2 and the
    // latecomer gets its first update.
    ui->update(0.1f);
    EXPECT_EQ(1, finished->updates);
    EXPECT_EQ(2, steady->updates);
    EXPECT_EQ(victimUpdates, victim->updates);
    EXPECT_EQ(1, latecomer->updates);
}

TEST(UIManagerUpdaters, DestroyWarnsOfAnUpdaterLeftRegisteredAndDropsIt) {
    // Opens the manager's logger for this scope, so that a configured threshold cannot swallow the
    // warning counted below.
    testsupport::ScopedLogLevel open("com.corvane.client.ui.UIManager", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const eng::Handle<UIManager> ui(new UIManager);
    const ScriptedPtr leaked(new ScriptedUpdater);
    // Its step answers false and nothing removes it, so it is still in the set when destroy runs.
    ui->addUpdater(leaked);
    ui->destroy();
    EXPECT_EQ(1u, capture.count("UIManager::destroy - something leaked an updater"));
    EXPECT_TRUE(ui->updaters.empty());
}

class UIManagerTest : public hudtest::HudTest {};

TEST_F(UIManagerTest, EscapeAndGamepadStartToggleTheGameMenuUnlessTheDeathOrSpawnMenuShows) {
    makeUi();
    frame();
    key(SDL_SCANCODE_ESCAPE, true, SDLK_ESCAPE);
    frame();
    EXPECT_TRUE(ui->getGameMenu()->isOpening());
    // Opening the menu also halts the hero and resets the ability state, once each.
    EXPECT_EQ(1, level->control->movementStops);
    EXPECT_EQ(1, level->control->abilityStateResets);
    key(SDL_SCANCODE_ESCAPE, false, SDLK_ESCAPE);
    frame();
    frame();
    EXPECT_TRUE(ui->getGameMenu()->isOpening()) << "held and released: one toggle";

    pad({{eng::XBOX_BUTTON_START, 1.0f}});
    frame();
    EXPECT_FALSE(ui->getGameMenu()->isOpening());
    // Start has to be seen released for a frame. The next pad call would otherwise set the same
    // state again, with no new press in it, and the refusal checked below would prove nothing.
    pad({});
    frame();

    // The gamepad's Start reaches the level's trigger whatever has the keyboard focus.
    ui->getGameOverMenu()->Show();
    pad({{eng::XBOX_BUTTON_START, 1.0f}});
    frame();
    EXPECT_FALSE(ui->getGameMenu()->isOpening());
    pad({});
    frame();
    // The death menu goes away first, so that the next refusal can only come from the spawn menu.
    ui->getGameOverMenu()->Hide();

    ui->getSpawnMenu()->Show();
    pad({{eng::XBOX_BUTTON_START, 1.0f}});
    frame();
    EXPECT_FALSE(ui->getGameMenu()->isOpening());
    // Still the 1 from the first opening: neither closing the menu nor the two refused presses
    // stopped the hero again.
    EXPECT_EQ(1, level->control->movementStops);
}

// A top-level element that counts its layouts.
class CountingElement : public eng::UIComponent {
public:
    void doLayout() override { ++layouts; }
    int layouts = 0;
};

TEST_F(UIManagerTest, AResizeReadsTheWindowAndLaysOutEveryTopLevelElement) {
    makeUi();
    // Held by reference, so its values are checked before the resize and not compared afterwards.
    const UIManager::ScreenFrame& start = ui->getScreenFrame();
    // EXPECT_EQ takes its arguments by reference. The plus makes a temporary of the constant,
    // which then needs no definition of its own.
    EXPECT_EQ(+SIDE, start.windowWidth);
    EXPECT_EQ(+SIDE, start.viewport.width);
    // The inset frame keeps 10 pixels free on each side: a viewport 256 wide leaves 256 - 20 =
    // 236.
    EXPECT_EQ(10, start.inset.x);
    EXPECT_EQ(SIDE - 20, start.inset.width);
    EXPECT_EQ(1.0f, start.scale);

    const eng::Handle<CountingElement> first(new CountingElement), second(new CountingElement);
    ui->getHud()->addComponent(first);
    ui->getHud()->addComponent(second);
    // The window takes its new size before the scene is told, so anything the resize reads from
    // the window is already current.
    hudWindow->setSize(300, 200);
    kit->scene->resize(300, 200);
    // Exactly 1 means that adding the element did not lay it out and that the resize did so a
    // single time.
    EXPECT_EQ(1, first->layouts);
    EXPECT_EQ(1, second->layouts);
    const UIManager::ScreenFrame& resized = ui->getScreenFrame();
    EXPECT_EQ(300, resized.windowWidth);
    EXPECT_EQ(200, resized.windowHeight);
    EXPECT_EQ(resized.viewport.y + 10, resized.inset.y);
    EXPECT_EQ(resized.viewport.height - 20, resized.inset.height);
    EXPECT_EQ(300, ui->hudViewport.width) << "the FX read the same viewport";
}

TEST_F(UIManagerTest, APressBegunOnAPickableElementStaysTheHudsUntilReleased) {
    makeUi();
    // The player HUD lies over the bottom of this small window: out of the way of the element.
    ui->getPlayerHud()->setVisible(false);
    // Engine coordinates: the element covers x 0..99 and y 0..49 from the bottom left.
    const eng::Handle<eng::UIComponent> element(new eng::UIComponent("bar"));
    element->setSize(100, 50);
    ui->getHud()->addComponent(element);
    // Brings the new element's place in the scene up to date before the first pointer event, so
    // the hit test works on its 100 x 50 box.
    ui->getHud()->updateGeometricState(0.0f, true);
    // SDL counts y downward and the engine upward. In a window 256 high this is 246, about 10
    // above the bottom and so inside the element's 50.
    const int bottom = SIDE - 10; // window y (down) of engine y 10

    motion(20, bottom);
    frame();
    mouseButton(SDL_BUTTON_LEFT, true, 20, bottom);
    frame();
    EXPECT_TRUE(ui->pressStartedOverHud);
    // An SDL motion event carries its own button state. Without the mask this would look like a
    // move with the button already released, and not like a drag.
    motion(200, 40, SDL_BUTTON_LMASK); // off the element, button still held
    frame();
    // A second frame without any new event: the hold must not lapse just because the pointer
    // rests.
    frame();
    EXPECT_TRUE(ui->pointerOverHud);
    mouseButton(SDL_BUTTON_LEFT, false, 200, 40);
    frame();
    EXPECT_EQ(0, level->leftPresses) << "neither the press nor the drag reached the level";

    // The release ended the hold, so this move is judged by position alone and lands off the
    // element.
    motion(210, 40);
    frame();
    EXPECT_FALSE(ui->pointerOverHud);
    mouseButton(SDL_BUTTON_LEFT, true, 210, 40);
    frame();
    EXPECT_EQ(1, level->leftPresses) << "a press off the HUD goes on";

    // A hidden element takes nothing.
    mouseButton(SDL_BUTTON_LEFT, false, 210, 40);
    // The release gets a frame of its own, so that the click below is a new press and not the old
    // one continued.
    frame();
    element->setVisible(false);
    motion(20, bottom);
    frame();
    mouseButton(SDL_BUTTON_LEFT, true, 20, bottom);
    frame();
    // The press at (210, 40) and this one. The same spot kept the first press from the level while
    // the element was visible.
    EXPECT_EQ(2, level->leftPresses);
}

TEST_F(UIManagerTest, TheRootsAreDrawnByOnePassOfTheSceneHudFirst) {
    makeUi();
    ASSERT_TRUE(ui->getUiPass());
    ASSERT_TRUE(ui->getGwenHud());
    // The pass lists its roots in drawing order, so the positions matter here as well as the
    // contents.
    const auto& spatials = ui->getUiPass()->spatials;
    ASSERT_EQ(2u, spatials.size());
    EXPECT_EQ(static_cast<eng::Spatial*>(ui->getHud().get()), spatials[0].get());
    EXPECT_EQ(static_cast<eng::Spatial*>(ui->getGwenHud().get()), spatials[1].get());
    const auto& passes = kit->scene->getPassManager()->passes;
    // Exactly one entry: a pass registered twice with the scene would draw both roots twice a
    // frame.
    EXPECT_EQ(1, std::count(passes.begin(), passes.end(), eng::Handle<eng::Pass>(ui->getUiPass())));
    // The FPS counter is a hidden top-level element.
    ASSERT_TRUE(ui->getFpsCounter());
    EXPECT_FALSE(ui->getFpsCounter()->visible);
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), ui->getFpsCounter()->getParent());
}

TEST_F(UIManagerTest, RelicSlotsAlwaysHaveManagersAndOnlyAnUnknownRelicIsAnError) {
    testsupport::ScopedLogLevel open("com.corvane.client.ui.UIManager", eng::LEVEL_ALL);
    struct Case {
        const char* what;
        bool hasList;
        std::vector<std::string> relics;
        std::size_t errors;
    } cases[] = {
        {"no relic list", false, {}, 0},
        {"three empty ids", true, {"", "", ""}, 0},
        {"an unknown relic", true, {"", "relic.nothing", ""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The level points at this same loadout, so it has to be filled before makeUi builds the
        // icon managers from it.
        loadout.hasRelicList = c.hasList;
        loadout.relics = c.relics;
        // A fresh appender per case starts its count at zero. It is in place before makeUi because
        // the errors are expected while the manager is being built.
        testsupport::CaptureAppender capture;
        makeUi();
        ASSERT_EQ(3u, ui->getRelicIconManagers().size());
        // Naming the hero changes the hero's icons. The relic slots must stay without an icon name
        // in all three cases, the unknown relic included.
        level->abilityListModel->setCharacterName("knight");
        for (const auto& manager : ui->getRelicIconManagers()) EXPECT_EQ("", manager->getIconName());
        EXPECT_EQ(c.errors, capture.count("Failed to get relic CGO for id \"relic.nothing\""));
        // Counts error lines of this logger whatever their text, so an extra error with another
        // message fails the case too.
        std::size_t errors = 0;
        for (const testsupport::CapturedLine& line : capture.lines())
            errors += line.level == eng::LEVEL_ERROR && line.logger == "ui.UIManager";
        EXPECT_EQ(c.errors, errors);
        // The next round's makeUi replaces the ui handle, and TearDown destroys only the last
        // manager, so each case has to end its own.
        destroyUi();
    }
}

TEST_F(UIManagerTest, TheHeroSlotsNameTheirIconsAndTheHeroIdsTakeTheAttackTier) {
    loadout.primaryCharacterId = "character.knight.01";
    loadout.secondaryCharacterId = "character.squire.01";
    // The first number is the attack level, and it raises the id's tier: 01 with level 2 becomes
    // 03. The second number, 1, leaves the id alone. The squire has no entry and stays at 01.
    loadout.upgrades["character.knight.01"] = std::make_pair(2, 1);
    makeUi();
    const std::vector<std::string> ids = {"character.knight.03", "character.squire.01"};
    EXPECT_EQ(ids, ui->getCharacterIds()) << "an unknown hero counts as attack level 0";
    const auto& primary = *ui->getPrimaryIconManager();
    // A hero slot counts as ready from the start without following an ability, unlike the relic
    // slot checked below.
    EXPECT_FALSE(primary.followsAbility);
    EXPECT_FALSE(primary.modeActive);
    EXPECT_TRUE(primary.abilityReady);
    EXPECT_TRUE(ui->getRelicIconManagers()[0]->followsAbility);

    // The hero's two abilities, as the scene fills the list before it names the hero.
    for (int slot : {0, 1}) level->abilityListModel->setAbility(slot, new GameClient::AbilityObject());
    ui->characterNameChanged("knight");
    EXPECT_EQ("tablet.button.icon.knight.primary", ui->getPrimaryIconManager()->getIconName());
    EXPECT_EQ("tablet.button.icon.knight.secondary", ui->getSecondaryIconManager()->getIconName());
}

TEST_F(UIManagerTest, AfterDestroyTheLevelsEventsAndKeysFindNothingOfTheHud) {
    makeUi();
    const ScriptedPtr updater(new ScriptedUpdater);
    ui->addUpdater(updater);
    // Taken out again before the teardown, so destroy finds no leftover of this test's.
    ui->removeUpdater(updater);
    const eng::Handle<eng::LogicalLayer> layer = level->getLogicalLayer();
    // Counted while the HUD is still attached, so the number includes its two menu triggers.
    const std::size_t triggers = layer->getTriggers().size();
    destroyUi();
    EXPECT_EQ(triggers - 2, layer->getTriggers().size()) << "the two menu triggers went with the HUD";

    // The level goes on after its HUD: characters and monsters come and go, their health
    // changes, and Escape reaches the level's layer.
    const auto squire = kit->addCharacter("character.squire.01", glm::vec3(2, 0, 0));
    const auto wolf = kit->addMonster("monster.wolf", glm::vec3(4, 0, 0));
    squire->setHealth(5.0f, false);
    wolf->changeHealth(-100.0f, false);
    kit->scene->removeCharacter(squire);
    kit->scene->removeMonster(wolf);
    kit->step(0.1f, 2);
    // frame() updates the manager, which is null by now, so the key press is built by hand and
    // given straight to the layer's applier.
    eng::KeyMap escape;
    escape[eng::KEY_ESCAPE] = eng::KeyRecord{eng::KEY_ESCAPE, true};
    const eng::Handle<eng::InputState> none = eng::InputState::initial();
    const eng::Handle<eng::InputState> pressed(new eng::InputState(
        new eng::KeyboardState(escape, eng::KeyEvent{eng::KEY_ESCAPE, 0, 27}), none->getMouse(), none->getTouch(),
        none->getGamepad()));
    // The step goes from no key to Escape held, which makes it a fresh press for the conditions.
    layer->getApplier()->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(none, pressed), 0.0f);
    // The level's own any-key trigger fired once, and with the menu trigger gone nothing stopped
    // the hero.
    EXPECT_EQ(1, level->keyPresses);
    EXPECT_EQ(0, level->control->movementStops);
}

} // namespace uimanagertest
