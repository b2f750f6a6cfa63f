// The player HUD on the level's HUD under a display (skipped without one): the UI manager builds it
// over the harness's level, whose scene already holds the main character; the character's stats
// and lives are changed as the server's updates change them, frames and the window's main-thread
// queue run on the harness's manual clock, and the warning's plays are counted by the audio fake.
// The warning sound comes through the level's resources, as the level's loading requests them.
#include "ui/AbilityIconManager.h"
#include "ui/ClientHud.h"
#include "ui/PlayerHUD.h"
#include "ui/PlayerStatusBar.h"
#include "ui/PowerUpIconManager.h"
#include "ui/PowerUpPanel.h"
#include "ui/RelicAbilityPanel.h"
#include "ui/SwapCharacterPanel.h"
#include "ui/TextureAtlas.h"
#include "ui/TextureComponent.h"
#include "ui/UIIcon.h"

#include "client/ui/support/HudHarness.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "support/GLContext.h"

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <string>

namespace PlayerHUDTest {

using GameClient::PlayerHUD;

class PlayerHUDTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The HUD root drawn from the start, as when the level skips its spawn menu.
        session->setReloading(true);
        // The player's pair of heroes.
        loadout.primaryCharacterId = "character.knight.01";
        loadout.secondaryCharacterId = "character.squire.01";
        main = kit->mainCharacter;
        main->maxHealth = 100.0f;
        main->setHealth(100.0f, false);
        main->energyCapacity = 100.0f;
    }

    void TearDown() override {
        main = nullptr;
        if (sounds) eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        HudTest::TearDown();
        if (level) level->resourceManager = nullptr;
        resources = nullptr;
    }

    // The level's resources as its loading leaves them: the HUD's own requested from the
    // generated sounds.
    void loadLevelResources() {
        sounds = new eng::DirectoryResourceLocator(std::string(THQ_SAMPLE_CONTENT_DIR) + "/sound");
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        GameClient::ResourceServices services;
        services.audioManager = audio;
        resources = new GameClient::ResourceManager(services);
        GameClient::UIManager::requestResources(*resources->createBucket());
        level->resourceManager = resources.get();
    }

    PlayerHUD& hud() { return *ui->getPlayerHud(); }
    // Time on the manual clock, then the main-thread queue runs (the warning's repetitions).
    void wait(double seconds) {
        advance(seconds);
        hudWindow->getMainQueue()->run();
    }

    eng::Handle<GameClient::MainCharacterNode> main;
    eng::Handle<GameClient::ResourceManager> resources;
    eng::Handle<eng::ResourceLocator> sounds;
};

TEST_F(PlayerHUDTest, TheHudSitsCentredOnTheViewportsBottomEdge) {
    makeUi();
    ASSERT_TRUE(ui->getPlayerHud());
    // The plate sets the HUD's size; an odd difference is halved toward zero.
    struct Case {
        int window;
        int plate;
        int x;
    };
    for (const Case c : {Case{1280, 800, 240}, Case{1280, 801, 239}, Case{256, 801, -272}}) {
        hudWindow->setSize(c.window, 256);
        hud().getBackground()->setOuterWidth(c.plate);
        kit->scene->resize(c.window, 256);
        EXPECT_EQ(c.x, hud().getX()) << c.window << " " << c.plate;
        EXPECT_EQ(0, hud().getY());
        EXPECT_EQ(c.plate, hud().getOuterWidth());
        EXPECT_EQ(hud().getBackground()->getOuterHeight(), hud().getOuterHeight());
    }

    // Drawn into a 1280-wide picture: the plate's left edge is the first lit column.
    hudWindow->setSize(1280, 256);
    hud().getBackground()->setOuterWidth(800);
    kit->scene->resize(1280, 256);
    testsupport::OffscreenTarget wide(1280, 256);
    ASSERT_TRUE(wide.complete());
    eng::Handle<eng::Camera> camera(new eng::Camera(1280, 256));
    camera->apply(ownRenderer);
    eng::gl().clearColor(0, 0, 0, 1);
    eng::gl().clear(GL_COLOR_BUFFER_BIT);
    ui->getHud()->updateGeometricState(0.0f, true);
    ui->getHud()->onDraw(ownRenderer);
    const auto lit = [](const std::vector<int>& p) { return p[0] + p[1] + p[2] > 30; };
    for (int y : {2, 60}) {
        EXPECT_FALSE(lit(wide.pixel(239, y))) << "left of the plate, row " << y;
        EXPECT_TRUE(lit(wide.pixel(240, y))) << "the plate's left edge, row " << y;
        EXPECT_TRUE(lit(wide.pixel(1039, y))) << "the plate's right edge, row " << y;
        EXPECT_FALSE(lit(wide.pixel(1040, y))) << "right of the plate, row " << y;
    }
}

TEST_F(PlayerHUDTest, PanelsFollowOneAnotherOverlappingByTwoPixelsAboveThePlate) {
    makeUi();
    ASSERT_TRUE(ui->getPlayerHud());
    const int plateHeight = hud().getBackground()->getOuterHeight();
    eng::UIComponent* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        const GameClient::RelicAbilityPanel& panel = *hud().getRelicPanel(i);
        EXPECT_EQ(plateHeight - panel.getOuterHeight() + 12, panel.getY()) << i;
        if (previous) EXPECT_EQ(previous->getX() + previous->getOuterWidth() - 2, panel.getX()) << i;
        else EXPECT_EQ(164, panel.getX());
        previous = hud().getRelicPanel(i).get();
    }
    const GameClient::PowerUpPanel& powerUp = *hud().getPowerUpPanel();
    EXPECT_EQ(previous->getX() + previous->getOuterWidth() - 2, powerUp.getX());
    EXPECT_EQ(115, hud().getSwapPanel()->getX());
    EXPECT_EQ(370, hud().getSecondaryIndicator()->getX());
    EXPECT_EQ(plateHeight - 100 - 22, hud().getSecondaryIndicator()->getY());
    EXPECT_EQ(plateHeight - hud().getHealthBar()->getOuterHeight() - 59, hud().getHealthBar()->getY());
    EXPECT_EQ(5 * hud().getSwapPanel()->getOuterWidth() - 14, hud().getStrip()->getOuterWidth());

    // The UI manager's icon managers fill the HUD's holders.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hud().getRelicPanel(i).get(), ui->getRelicIconManagers()[static_cast<std::size_t>(i)]->getSlot());
    EXPECT_EQ(hud().getPrimaryIndicator().get(), ui->getPrimaryIconManager()->getSlot());
    EXPECT_EQ(hud().getSecondaryIndicator().get(), ui->getSecondaryIconManager()->getSlot());
    EXPECT_TRUE(hud().getPrimaryIndicator()->getIcon()) << "the manager's icon sits in the indicator";
    EXPECT_EQ(hud().getPowerUpPanel().get(), ui->getPowerUpIconManager()->getSlot());
}

TEST_F(PlayerHUDTest, LowHealthRepeatsTheWarningEveryTwoAndAHalfSecondsUntilItRecovers) {
    loadLevelResources();
    ASSERT_TRUE(resources->getAudioData()) << "the level's loading brought the warning sound";
    makeUi();
    ASSERT_EQ(main.get(), hud().getCharacter()) << "bound to the main character already in the scene";
    EXPECT_EQ(0, audio->plays);

    main->setHealth(35.0f, false);
    EXPECT_EQ(1, audio->plays) << "at once";
    main->setHealth(30.0f, false);
    EXPECT_EQ(1, audio->plays) << "a further change neither restarts nor doubles it";
    wait(2.4);
    EXPECT_EQ(1, audio->plays);
    wait(0.1);
    EXPECT_EQ(2, audio->plays);
    wait(2.5);
    EXPECT_EQ(3, audio->plays);

    main->setHealth(36.0f, false);
    EXPECT_FALSE(hud().isWarningLowHealth());
    wait(5.0);
    EXPECT_EQ(3, audio->plays) << "36 of 100 stops it";

    main->setHealth(35.0f, false);
    EXPECT_EQ(4, audio->plays);
    main->setHealth(0.0f, false);
    EXPECT_FALSE(hud().isWarningLowHealth()) << "0 stops it";
    wait(5.0);
    EXPECT_EQ(4, audio->plays);

    main->setHealth(20.0f, false);
    EXPECT_EQ(5, audio->plays);
    // The hero comes back with a maximum of 0 (as an add-character update can bring it).
    kit->scene->removeCharacter(main);
    main->maxHealth = 0.0f;
    kit->scene->addCharacter(main);
    EXPECT_FALSE(hud().isWarningLowHealth()) << "a maximum of 0 stops it";
    wait(5.0);
    EXPECT_EQ(5, audio->plays);
}

TEST_F(PlayerHUDTest, TheWarningIsSilentWithoutItsSoundAndEndsWithTheHud) {
    // No level resources: nothing to play, nothing scheduled.
    makeUi();
    main->setHealth(10.0f, false);
    EXPECT_FALSE(hud().isWarningLowHealth());
    wait(5.0);
    EXPECT_EQ(0, audio->plays);
    destroyUi();

    // With the sound, a warning still repeating when the HUD goes is cancelled with it.
    loadLevelResources();
    main->setHealth(100.0f, false);
    makeUi();
    main->setHealth(10.0f, false);
    EXPECT_EQ(1, audio->plays);
    const eng::Handle<PlayerHUD> kept = ui->getPlayerHud();
    destroyUi();
    EXPECT_FALSE(kept->isWarningLowHealth());
    EXPECT_FALSE(kept->getCharacter()) << "unbound";
    wait(10.0);
    EXPECT_EQ(1, audio->plays);
    main->setHealth(20.0f, false);
    EXPECT_EQ(1, audio->plays) << "the character no longer reaches the HUD";
}

TEST_F(PlayerHUDTest, TheSecondaryIndicatorIsEnabledWhileTheEnergyReachesItsNeed) {
    main->secondaryEnergyNeed = 40.0f;
    makeUi();
    EXPECT_EQ(40.0f, ui->getSecondaryIconManager()->energyRequiredOverride) << "the hero's need goes to its manager";
    const GameClient::PlayerAbilityIndicator& secondary = *hud().getSecondaryIndicator();
    EXPECT_FALSE(secondary.isActive());
    main->setEnergy(40.0f);
    EXPECT_TRUE(secondary.isActive()) << "equal to the need";
    EXPECT_EQ(40.0f, hud().getEnergyBar()->getCurrent());
    main->setEnergy(39.0f);
    EXPECT_FALSE(secondary.isActive()) << "one less";
    main->setEnergy(80.0f);
    EXPECT_TRUE(secondary.isActive());
}

TEST_F(PlayerHUDTest, TheHudFollowsTheMainCharacterInAndOutOfTheScene) {
    makeUi();
    EXPECT_EQ(main.get(), hud().getCharacter());
    EXPECT_EQ(100.0f, hud().getHealthBar()->getMaximum());
    kit->scene->removeCharacter(main);
    EXPECT_FALSE(hud().getCharacter());
    main->setHealth(50.0f, false);
    EXPECT_EQ(100.0f, hud().getHealthBar()->getCurrent()) << "an unbound HUD hears nothing";
    kit->scene->addCharacter(main);
    EXPECT_EQ(main.get(), hud().getCharacter());
    EXPECT_EQ(50.0f, hud().getHealthBar()->getCurrent()) << "binding reports the present values";
}

// The hero of the pair that is not in the scene shows in the swap panel; a character that is
// neither hero (a transformation) leaves the pair as it was, and coming back only forgets it. The
// server names the heroes at their tier ("character.squire.01"); the pair is known without it.
TEST_F(PlayerHUDTest, TheSwapPanelShowsTheOtherHeroOfThePair) {
    makeUi();
    auto hero = [this](const std::string& id) {
        eng::Handle<GameClient::CharacterCGO> definition(new GameClient::CharacterCGO);
        definition->name = id;
        eng::Handle<GameClient::MainCharacterNode> node(new GameClient::MainCharacterNode(
            kit->scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id, definition));
        node->maxHealth = 100.0f;
        node->setHealth(60.0f, false);
        return node;
    };
    kit->scene->removeCharacter(main);
    EXPECT_FALSE(hud().getCharacter());

    const eng::Handle<GameClient::MainCharacterNode> squire = hero("character.squire.01");
    kit->scene->addCharacter(squire);
    EXPECT_EQ(squire.get(), hud().getCharacter());
    EXPECT_TRUE(hud().isActiveHero2()) << "the squire is the second hero: the knight shows";
    EXPECT_TRUE(hud().isHero1Alive());
    EXPECT_EQ(60.0f, hud().getPartnerHealth()) << "the partner's health starts from the bar's";
    EXPECT_TRUE(hud().getOtherCharacterId().empty());
    kit->scene->removeCharacter(squire);

    const eng::Handle<GameClient::MainCharacterNode> beast = hero("character.beast.01");
    kit->scene->addCharacter(beast);
    EXPECT_EQ("character.beast.01", hud().getOtherCharacterId());
    EXPECT_TRUE(hud().isActiveHero2()) << "the pair stays as it was";
    kit->scene->removeCharacter(beast);

    const eng::Handle<GameClient::MainCharacterNode> knight = hero("character.knight.01");
    kit->scene->addCharacter(knight);
    EXPECT_TRUE(hud().getOtherCharacterId().empty()) << "back to a hero: the other id is forgotten";
    EXPECT_TRUE(hud().isActiveHero2()) << "and nothing else changes on that step";
    kit->scene->removeCharacter(knight);
    kit->scene->addCharacter(knight);
    EXPECT_FALSE(hud().isActiveHero2()) << "the next binding of the knight shows the squire";
    kit->scene->removeCharacter(knight);
    for (const auto& node : {squire, beast, knight}) node->destroy();
    kit->scene->addCharacter(main);
}

} // namespace PlayerHUDTest
