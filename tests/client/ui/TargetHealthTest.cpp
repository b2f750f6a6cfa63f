// The target panel on the HUD of a running level: bosses enter and leave the kit's level scene on
// real monster nodes whose definitions ask (or not) for the health bar, their health changes as the
// level observer sets it, and the UI manager's frames run the fade, the drain and the pulse. The
// portrait is drawn on GL under a display (skipped without one) and its pixels compared with the
// sprite list's colours.
#include "client/ui/support/HudHarness.h"

#include "cgo/MonsterCGO.h"
#include "contract/LevelObserverImpl.h"
#include "contract/StateChange.h"
#include "scene/node/MonsterNode.h"
#include "ui/BossPortrait.h"
#include "ui/ClientHud.h"
#include "ui/TargetHealth.h"

#include <eng/Node>
#include <eng/SubTex>
#include <eng/UILabel>

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace targethealthtest {

using GameClient::BossPortrait;
using GameClient::MonsterNode;
using GameClient::TargetHealth;

// A monster definition as the Lua reader would leave it.
class BossDefinition : public GameClient::MonsterCGO {
public:
    BossDefinition(bool healthBar, const std::string& portrait) {
        showHealthBar = healthBar;
        portraitName = portrait;
    }
};

skintool::Rgba spriteFill(const std::string& name) {
    const std::vector<skintool::AtlasSprite> sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
    for (std::size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].name == name) return skintool::spriteFill(sprites[i], static_cast<int>(i));
    ADD_FAILURE() << name << " is not in the sprite list";
    return skintool::Rgba{0, 0, 0, 0};
}

class TargetHealthTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The HUD root drawn from the start, as when the level skips its spawn menu.
        session->setReloading(true);
        makeUi();
        panel = ui->getTargetHealth();
        ASSERT_TRUE(panel->getPortrait()) << "the level's HUD has the full panel";
    }
    void TearDown() override {
        panel = nullptr;
        HudTest::TearDown();
    }

    // A monster entering the scene with the given health, as the level observer adds one.
    eng::Handle<MonsterNode> addMonster(const std::string& id, const std::string& name, bool healthBar, float maximum,
                                        float health, const std::string& portrait = std::string()) {
        eng::Handle<MonsterNode> node(new MonsterNode(kit->scene, eng::Handle<eng::Spatial>(new eng::Node(id)), name,
                                                      name, eng::Handle<GameClient::MonsterCGO>(new BossDefinition(healthBar, portrait))));
        node->maxHealth = maximum;
        node->health = health;
        kit->scene->addMonster(node);
        return node;
    }
    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i) frame(dt);
    }

    void draw() {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
    }
    // The pixel at (x, y) of the panel's plate, counted from its top-left corner.
    std::vector<int> plate(int x, int y) const {
        return target->pixel(panel->getX() + x, panel->getY() + panel->getOuterHeight() - 1 - y);
    }
    static bool near(const std::vector<int>& p, int r, int g, int b, int tolerance = 6) {
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    static bool near(const std::vector<int>& p, const skintool::Rgba& c, int tolerance = 6) {
        return near(p, c.r, c.g, c.b, tolerance);
    }

    eng::Handle<TargetHealth> panel;
};

TEST_F(TargetHealthTest, DamageDrainsTheFillLinearlyOverOneSecond) {
    const eng::Handle<MonsterNode> boss = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    EXPECT_EQ(boss, eng::Handle<MonsterNode>(dynamic_cast<MonsterNode*>(panel->getTarget().get())));
    frame(0.1f);
    EXPECT_FLOAT_EQ(1.0f, panel->getDisplayedFraction());

    boss->setHealth(750.0f, false); // 250 damage, as the level observer applies it
    const float expected[] = {0.975f, 0.95f, 0.925f, 0.9f, 0.875f, 0.85f, 0.825f, 0.8f, 0.775f, 0.75f};
    for (float value : expected) {
        frame(0.1f);
        EXPECT_NEAR(value, panel->getDisplayedFraction(), 1e-4f);
        EXPECT_FLOAT_EQ(panel->getDisplayedFraction(), panel->getPortrait()->getPercent()) << "the portrait draws it";
    }
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.75f, panel->getDisplayedFraction()) << "it stays at the target";
}

TEST_F(TargetHealthTest, LowHealthPulsesThePortraitUntilHealed) {
    const eng::Handle<MonsterNode> boss = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 250.0f);
    frame(0.1f);
    EXPECT_FALSE(panel->isLowHealth());
    boss->setHealth(150.0f, false);
    EXPECT_TRUE(panel->isLowHealth());

    // A frame shows the pulse of its start: the k-th frame of 0.1 s that of 0.1 (k - 1) s.
    std::vector<float> seen;
    for (int i = 0; i < 13; ++i) {
        frame(0.1f);
        seen.push_back(panel->getPortrait()->getPortraitOpacity());
    }
    EXPECT_NEAR(1.0f, seen[0], 1e-4f) << "the pulse starts at 1.0";
    EXPECT_NEAR(0.7f, seen[3], 1e-4f);
    EXPECT_NEAR(0.4f, seen[6], 1e-4f) << "0.4 at 0.6 s";
    EXPECT_NEAR(0.7f, seen[9], 1e-4f);
    EXPECT_NEAR(1.0f, seen[12], 1e-4f) << "1.0 again at 1.2 s";

    boss->setHealth(200.0f, false);
    EXPECT_TRUE(panel->isLowHealth()) << "0.2 is still low";
    boss->setHealth(201.0f, false);
    EXPECT_FALSE(panel->isLowHealth());
    EXPECT_FLOAT_EQ(1.0f, panel->getPulse()) << "healing stops the pulse at 1.0";
    frames(3, 0.1f);
    EXPECT_FLOAT_EQ(1.0f, panel->getPortrait()->getPortraitOpacity());
}

TEST_F(TargetHealthTest, ANewTargetJumpsTheFillAndNamesTheLabelInCapitals) {
    addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    frame(0.1f);
    EXPECT_EQ("OGRE CHIEF", panel->getNameLabel()->getText());

    addMonster("monster.boss.02", "Queen of Thorns", true, 1000.0f, 400.0f);
    EXPECT_FLOAT_EQ(0.4f, panel->getDisplayedFraction()) << "at once, no drain";
    EXPECT_EQ("QUEEN OF THORNS", panel->getNameLabel()->getText());
    frame(0.1f);
    EXPECT_FLOAT_EQ(0.4f, panel->getDisplayedFraction());

    // Still centred at the top of the inset rectangle with the longer name.
    const GameClient::UIManager::ScreenFrame& frameRect = ui->getScreenFrame();
    EXPECT_EQ((frameRect.inset.width - panel->getOuterWidth()) / 2 + frameRect.inset.x, panel->getX());
    EXPECT_EQ(frameRect.inset.height + frameRect.inset.y - panel->getOuterHeight(), panel->getY());
}

TEST_F(TargetHealthTest, OnlyMonstersThatAskForTheBarBecomeTheTarget) {
    const eng::Handle<MonsterNode> wolf = addMonster("monster.wolf.01", "Wolf", false, 100.0f, 100.0f);
    EXPECT_FALSE(panel->getTarget()) << "no \"showHealthBar\"";
    EXPECT_FALSE(panel->isActive());

    const eng::Handle<MonsterNode> first = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    const eng::Handle<MonsterNode> second = addMonster("monster.boss.02", "Queen of Thorns", true, 800.0f, 800.0f);
    EXPECT_EQ(second.get(), dynamic_cast<MonsterNode*>(panel->getTarget().get())) << "the newer boss";
    EXPECT_EQ(0u, first->healthListeners.count(GameClient::StatListenerPtr(panel.get()))) << "the old one is let go";

    kit->scene->removeMonster(wolf);
    EXPECT_EQ(second.get(), dynamic_cast<MonsterNode*>(panel->getTarget().get())) << "another monster leaving";
    kit->scene->removeMonster(second);
    EXPECT_FALSE(panel->getTarget()) << "cleared, not back to the first";
    EXPECT_FALSE(panel->isActive());
}

TEST_F(TargetHealthTest, ThePanelFadesInAndOutAndTheSameTargetChangesNothing) {
    EXPECT_FALSE(panel->visible);
    const eng::Handle<MonsterNode> boss = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    frames(6, 0.1f);
    EXPECT_TRUE(panel->visible);
    EXPECT_NEAR(0.5f, panel->getPortrait()->opacity, 1e-4f) << "the sixth frame shows the fade of 0.5 s";
    EXPECT_FLOAT_EQ(panel->getPortrait()->opacity, panel->getNameLabel()->opacity);

    // The level observer sets the same target again (the server shows the bar it shows).
    const float fade = panel->getFade();
    panel->setTarget(eng::Handle<GameClient::EntityNode>(boss.get()));
    EXPECT_FLOAT_EQ(fade, panel->getFade());
    frame(0.1f);
    EXPECT_NEAR(0.6f, panel->getPortrait()->opacity, 1e-4f) << "the fade goes on";

    // The server hides the bar while the panel still fades in: it fades out from there.
    panel->setTarget(eng::Handle<GameClient::EntityNode>());
    frame(0.1f);
    EXPECT_NEAR(0.7f, panel->getPortrait()->opacity, 1e-4f) << "the value the fade had reached";
    frames(5, 0.1f);
    EXPECT_NEAR(0.2f, panel->getPortrait()->opacity, 1e-4f);
    EXPECT_TRUE(panel->visible);
    frames(4, 0.1f);
    EXPECT_FLOAT_EQ(0.0f, panel->getPortrait()->opacity);
    EXPECT_FALSE(panel->visible) << "hidden once the fade ran out";
}

TEST_F(TargetHealthTest, TheServerHidingTheBarClearsTheTarget) {
    addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    const eng::Handle<MonsterNode> second = addMonster("monster.boss.02", "Queen of Thorns", true, 1000.0f, 1000.0f);
    GameClient::LevelObserverImpl observer("s:1", kit->scene.get(), nullptr, nullptr);
    GameContract::SAShowHealthBar hide;
    hide.id = "monster.boss.01";
    hide.enable = false;
    observer.update(new GameClient::StateChange<GameContract::SAShowHealthBar>(hide));
    EXPECT_EQ(second.get(), dynamic_cast<MonsterNode*>(panel->getTarget().get())) << "not the monster shown";
    hide.id = "monster.boss.02";
    observer.update(new GameClient::StateChange<GameContract::SAShowHealthBar>(hide));
    EXPECT_FALSE(panel->getTarget());
    EXPECT_FALSE(panel->isActive());
}

TEST_F(TargetHealthTest, TheTeardownLeavesTheSceneAndTheTarget) {
    const eng::Handle<MonsterNode> boss = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f);
    const eng::Handle<TargetHealth> gone = panel;
    destroyUi();
    EXPECT_EQ(0u, boss->healthListeners.count(GameClient::StatListenerPtr(gone.get())));
    boss->setHealth(100.0f, false);
    EXPECT_FALSE(gone->isLowHealth()) << "no notice reaches the panel";
    addMonster("monster.boss.02", "Queen of Thorns", true, 1000.0f, 1000.0f);
    EXPECT_EQ(boss.get(), dynamic_cast<MonsterNode*>(gone->getTarget().get())) << "the scene no longer tells it";
}

TEST_F(TargetHealthTest, ThePortraitIsDrawnWithTheFillAndThePulse) {
    const skintool::Rgba health = spriteFill("playerHud.boss.health");
    const skintool::Rgba frameFill = spriteFill("playerHud.boss.frame");
    const skintool::Rgba background = spriteFill("playerHud.boss.portrait.background");
    const skintool::Rgba portrait = spriteFill("announcer.glow");

    const eng::Handle<MonsterNode> boss = addMonster("monster.boss.01", "Ogre Chief", true, 1000.0f, 1000.0f, "announcer.glow");
    EXPECT_EQ("announcer.glow", panel->getPortrait()->getPortraitName());
    frames(12, 0.1f);
    ASSERT_FLOAT_EQ(1.0f, panel->getPortrait()->opacity);
    draw();
    // The fill runs from 75 to 203 across the plate, 35 to 51 down; the portrait's square from 4
    // to 68 both ways.
    EXPECT_TRUE(near(plate(80, 43), health)) << plate(80, 43)[0] << "," << plate(80, 43)[1] << "," << plate(80, 43)[2];
    EXPECT_TRUE(near(plate(198, 43), health));
    EXPECT_TRUE(near(plate(36, 36), portrait));
    EXPECT_TRUE(near(plate(230, 60), frameFill)) << "the plate itself";

    boss->setHealth(100.0f, false); // a tenth: drained after a second, and pulsing
    frames(19, 0.1f); // the pulse's second low, at 1.8 s
    ASSERT_NEAR(0.4f, panel->getPortrait()->getPortraitOpacity(), 1e-4f);
    draw();
    EXPECT_TRUE(near(plate(80, 43), health)) << "the first tenth";
    EXPECT_TRUE(near(plate(150, 43), frameFill.r * 0.35, frameFill.g * 0.35, frameFill.b * 0.35))
        << "the rest of the fill's place darkened";
    const std::vector<int> dimmed = plate(36, 36);
    EXPECT_TRUE(near(dimmed, background.r + (portrait.r - background.r) * 0.4, background.g + (portrait.g - background.g) * 0.4,
                     background.b + (portrait.b - background.b) * 0.4))
        << dimmed[0] << "," << dimmed[1] << "," << dimmed[2] << ": the portrait over its background at 0.4";

    // Faded out, nothing of the panel is drawn.
    kit->scene->removeMonster(boss);
    frames(13, 0.1f);
    draw();
    EXPECT_TRUE(near(plate(80, 43), 0, 0, 0));
}

} // namespace targethealthtest
